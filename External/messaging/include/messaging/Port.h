#pragma once
// Ports, protocols and messages. A port carries frames to and from the peer and owns the
// framing; up to 16 protocols are registered on a port, one per protocol id; every message
// belongs to one protocol and writes and reads its own fields between a prolog and an epilog
// that the port supplies.
//
// Threading: none of these classes locks; a port, its protocols and their messages are used
// from one thread (the program's GUI thread).

#include <messaging/BitStream.h>

#include <string>

namespace Tirra
{
namespace Port
{

// Protocol ids 0..15; a protocol's id is also its slot on the port.
enum EProtocolID : unsigned
{
    eProtocolDummy = 0, // reported by the placeholder that fills free slots
    eProtocolCtrl = 7,
    eProtocolProgDump = 8,
    eProtocolMax = 15,
};
constexpr unsigned kProtocolCount = 16;

// What the port learnt from the header of the frame being received.
struct SInfoI
{
    unsigned nProtocolID = 0;
    unsigned nVersion = 0; // the sender's protocol version
    unsigned nMsgID = 0;
    unsigned nDataSize = 0; // payload bytes between header and epilog
};

// A result code. 1..7 are the framework's own (texts from CPortBase::GetErrorString); every
// other code belongs to the concrete port (GetNativeErrorString).
struct SResult
{
    int nCode = 0;
};

enum EResultCode : int
{
    eResultOK = 0,
    eResultPortFailure = 1,
    eResultCRCError = 2,
    eResultBufferSizeError = 3,
    eResultUnknownProtocol = 4,
    eResultUnregisteredProtocol = 5,
    eResultSendFailed = 6,
    eResultUnknownMessage = 7,
};

class CPortBase;
class CProtocolBase;

// A message: a short-lived value built on the stack for one write or one read. It borrows its
// protocol and every buffer it points to.
class CMsgBase
{
public:
    explicit CMsgBase(CProtocolBase* protocol) : m_pProtocol(protocol) {}
    CMsgBase(const CMsgBase&) = default;
    CMsgBase& operator=(const CMsgBase&) = default;
    virtual ~CMsgBase() = default;

    // Writes the whole frame at the stream's cursor (a fresh stream: from the buffer start) and
    // returns the cursor after the epilog / 8, the frame length for a fresh stream. Returns 0
    // and writes nothing if the message refuses to be written (a data block that does not fit
    // the stream).
    virtual unsigned Write(CBitStreamO* stream) const = 0;
    // Reads the message from the frame being dispatched (the cursor stands on the first payload
    // byte) and returns the cursor after the epilog / 8. Returns 0, having read nothing beyond
    // the frame, if the payload is too short for the message's fields; such a message must not
    // be handed on.
    virtual unsigned Read(const CBitStreamI& stream) = 0;

    CProtocolBase* GetProtocol() const { return m_pProtocol; }

protected:
    void MsgProlog(CBitStreamO* stream, unsigned msgID) const;
    void MsgEpilog(CBitStreamO* stream) const;
    // Reads nothing: copies the port's SInfoI of the frame being dispatched (msgID is ignored).
    void MsgProlog(const CBitStreamI& stream, unsigned msgID, SInfoI* info);
    void MsgEpilog(const CBitStreamI& stream);

    CProtocolBase* m_pProtocol; // not owned
};

// A protocol bound to a port. Registration is up to the derived class: protocols register
// themselves in their constructors and unregister in their destructors, so that a port never
// holds a protocol that no longer exists.
class CProtocolBase
{
public:
    // port: not owned, may be null only for the placeholder.
    CProtocolBase(CPortBase* port, unsigned version) : m_nProtocolVersion(version), m_pPort(port) {}
    CProtocolBase(const CProtocolBase&) = delete;
    CProtocolBase& operator=(const CProtocolBase&) = delete;
    virtual ~CProtocolBase() = default;

    // An asynchronous send of this protocol has finished (called by the port only while this
    // protocol is registered).
    virtual void OnSendDone(int transactionID);
    // A frame for this protocol id; the stream's cursor stands on the first payload byte.
    virtual void OnReceive(const CBitStreamI& stream, const SInfoI& info) = 0;
    virtual void OnOpen();
    virtual void OnClose();
    virtual void OnError(const SResult& result);
    virtual EProtocolID GetProtocolID() const = 0;

    unsigned GetVersion() const { return m_nProtocolVersion; }
    CPortBase* GetPort() const { return m_pPort; }

    // Forwarders to the port, adding this protocol.
    int Send(const CBitStreamO& stream);
    int SendAsync(const CBitStreamO& stream);
    int Reply(const CBitStreamO& stream);
    int ReplyAsync(const CBitStreamO& stream);
    void ReplyVoid();
    void MsgProlog(CBitStreamO* stream, unsigned msgID) const;
    void MsgEpilog(CBitStreamO* stream) const;
    void MsgProlog(const CBitStreamI& stream, unsigned msgID, SInfoI* info) const;
    void MsgEpilog(const CBitStreamI& stream) const;
    std::string GetErrorString(const SResult& result) const;

protected:
    unsigned m_nProtocolVersion;
    CPortBase* m_pPort; // not owned
};

// Fills every free slot of every port; ignores every frame.
class CProtocolDummy : public CProtocolBase
{
public:
    CProtocolDummy() : CProtocolBase(nullptr, 0) {}
    void OnReceive(const CBitStreamI& stream, const SInfoI& info) override;
    EProtocolID GetProtocolID() const override { return eProtocolDummy; }
};
extern CProtocolDummy gDummyProtocol;

// The port: protocol registry, receive validation and dispatch. The framing (prolog, epilog,
// OnReceive) comes from CPortMIDIBase, the transport from the concrete port.
class CPortBase
{
public:
    CPortBase();
    CPortBase(const CPortBase&) = delete;
    CPortBase& operator=(const CPortBase&) = delete;
    virtual ~CPortBase() = default;

    // Puts the protocol into the slot of its id, replacing whatever was there. A null protocol
    // or an id above 15 is ignored.
    virtual void RegisterProtocol(CProtocolBase* protocol);
    // Frees the slot of the protocol's id, whoever occupies it.
    virtual void UnregisterProtocol(CProtocolBase* protocol);
    // Checks one complete received frame (size = frame length * 8 bits, starting at the buffer
    // start) and dispatches it; returns 0 or the code of the rejection.
    virtual int OnReceive(const CBitStreamI& stream) = 0;

    // Transport. The frame is the stream's buffer from its start up to the cursor (cursor / 8
    // bytes). SendAsync returns a transaction id (or -1); when it has finished the port calls
    // OnSendDone of the sending protocol if that is still registered.
    virtual int Send(CProtocolBase* protocol, const CBitStreamO& stream) = 0;
    virtual int SendAsync(CProtocolBase* protocol, const CBitStreamO& stream) = 0;
    virtual int Reply(CProtocolBase* protocol, const CBitStreamO& stream) = 0;
    virtual int ReplyAsync(CProtocolBase* protocol, const CBitStreamO& stream) = 0;
    // Ends a request without an answer; nothing to do for a port that keeps no request open.
    virtual void ReplyVoid() {}

    virtual unsigned GetPrologSize() const = 0; // bytes
    virtual unsigned GetEpilogSize() const = 0; // bytes
    virtual int GetPeerRecvBufferSize() const = 0;
    virtual std::string GetNativeErrorString(const SResult& result) const = 0;

    virtual void MsgProlog(const CProtocolBase* protocol, CBitStreamO* stream, unsigned msgID) = 0;
    virtual void MsgEpilog(const CProtocolBase* protocol, CBitStreamO* stream) = 0;
    virtual void MsgProlog(const CProtocolBase* protocol, const CBitStreamI& stream, unsigned msgID,
                           SInfoI* info) = 0;
    virtual void MsgEpilog(const CProtocolBase* protocol, const CBitStreamI& stream) = 0;

    // The slot holds something other than the placeholder (false for ids above 15).
    bool IsProtocolRegistered(EProtocolID id) const;
    // The protocol is in one of the 16 slots.
    bool IsProtocolHandlerRegistered(const CProtocolBase* protocol) const;
    // The version of the protocol in the slot; 0 for a free slot or an id above 15.
    unsigned GetProtocolVersion(EProtocolID id) const;

    // Call the same operation of every slot, 0..15.
    void OnOpen();
    void OnClose();
    void OnError(const SResult& result);

    // Codes 1..7: the framework's texts; any other code: GetNativeErrorString.
    std::string GetErrorString(const SResult& result) const;

    // For the concrete port when its transport reports an asynchronous send as finished: calls
    // the protocol's OnSendDone only if the protocol is still registered (one that has gone
    // away since the send is never touched).
    void OnSendDone(CProtocolBase* protocol, int transactionID);

protected:
    // Dispatches an accepted frame: stores its header and hands it to the slot's protocol.
    void Dispatch(const CBitStreamI& stream, const SInfoI& info);

    CProtocolBase* m_protocols[kProtocolCount]; // not owned
    SInfoI m_info;                              // header of the frame being dispatched
};

} // namespace Port
} // namespace Tirra

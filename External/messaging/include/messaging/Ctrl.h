#pragma once
// The control protocol (id 7, version 0): version specification, protocol list, version,
// reboot, boot and serial-number messages. Every payload is 7-bit clean: wide numbers go through
// the 7-bit packing.
//
// Messages are symmetrical: either side writes any message with Write() and receives any
// message through CCtrlBase::OnReceive, which calls the handler that takes it.

#include <messaging/Port.h>

namespace Tirra
{
namespace Protocol
{
namespace Ctrl
{

class CCtrlBase;

// Result of the version-specification reply. Values other than eResultNoVersion are the
// instrument's own and pass through unchanged.
enum EResult : unsigned char
{
    eResultOK = 0,
    eResultNoVersion = 3, // the instrument gives no version numbers
};

// Message ids.
enum EMsgID : unsigned
{
    eMsgQryVersion = 0,
    eMsgRpyVersion = 1,
    eMsgQryProtocol = 2,
    eMsgRpyProtocol = 3,
    eMsgReqReboot = 4,
    eMsgReqBoot = 5,
    eMsgQryVersionSpec = 6,
    eMsgRpyVersionSpec = 7,
    eMsgReqSetSerial = 8,
    eMsgAckSetSerial = 9,
};

// Id 0, no payload.
class CQryVersion : public Port::CMsgBase
{
public:
    explicit CQryVersion(CCtrlBase* protocol);
    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

// Id 1: eight numbers: byte7, byte7, p16, byte7, byte7, p16, p16, p32 (18 bytes). The program
// does not interpret them.
class CRpyVersion : public Port::CMsgBase
{
public:
    explicit CRpyVersion(CCtrlBase* protocol);
    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    unsigned char m_nProduct = 0;
    unsigned char m_nHardware = 0;
    unsigned short m_nBootVersion = 0;
    unsigned m_nMajor = 0; // carried as one byte
    unsigned m_nMinor = 1; // carried as one byte
    unsigned short m_nRevision = 0;
    unsigned short m_nBuild = 0;
    unsigned m_nSerial = 0;
};

// Id 2, no payload.
class CQryProtocol : public Port::CMsgBase
{
public:
    explicit CQryProtocol(CCtrlBase* protocol);
    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;
};

// Id 3: a count byte, then that many (protocol id, version) byte pairs, in increasing id order.
class CRpyProtocol : public Port::CMsgBase
{
public:
    explicit CRpyProtocol(CCtrlBase* protocol);
    unsigned Write(CBitStreamO* stream) const override;
    // Clears every flag, then sets those listed; pairs with an id above 15 are skipped.
    unsigned Read(const CBitStreamI& stream) override;

    // Ids above 15 are ignored by the setters and read as unsupported, version 0.
    void SetSupported(Port::EProtocolID id, bool supported);
    bool IsSupported(Port::EProtocolID id) const;
    // Carried as its low 8 bits.
    void SetVersion(Port::EProtocolID id, int version);
    int GetVersion(Port::EProtocolID id) const;

private:
    bool m_bSupported[Port::kProtocolCount] = {};
    int m_nVersion[Port::kProtocolCount] = {};
};

// Id 4: one number, byte7 / 8 bits.
class CReqReboot : public Port::CMsgBase
{
public:
    explicit CReqReboot(CCtrlBase* protocol);
    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    void SetValue(unsigned value) { m_nValue = value; }
    unsigned GetValue() const { return m_nValue; }

private:
    unsigned m_nValue = 0;
};

// Id 5: one 32-bit number, p32 / 32 bits.
class CReqBoot : public Port::CMsgBase
{
public:
    explicit CReqBoot(CCtrlBase* protocol);
    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    void SetValue(unsigned value) { m_nValue = value; }
    unsigned GetValue() const { return m_nValue; }

private:
    unsigned m_nValue = 0;
};

// Id 6: one number carried as one unmasked byte; the program sends 0.
class CQryVersionSpec : public Port::CMsgBase
{
public:
    explicit CQryVersionSpec(CCtrlBase* protocol, unsigned value = 0);
    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    void SetValue(unsigned value) { m_nValue = value; }
    unsigned GetValue() const { return m_nValue; }

private:
    unsigned m_nValue;
};

// Id 7: result byte, version p16, build p16.
class CRpyVersionSpec : public Port::CMsgBase
{
public:
    explicit CRpyVersionSpec(CCtrlBase* protocol);
    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    void SetResult(EResult result) { m_eResult = result; }
    EResult GetResult() const { return m_eResult; }
    void SetVersion(unsigned short version) { m_nVersion = version; }
    unsigned short GetVersion() const { return m_nVersion; }
    void SetBuild(unsigned short build) { m_nBuild = build; }
    unsigned short GetBuild() const { return m_nBuild; }

private:
    EResult m_eResult = eResultNoVersion;
    unsigned short m_nVersion = 0xFFFF;
    unsigned short m_nBuild = 0xFFFF;
};

// Id 8: one 32-bit number, p32 / 32 bits.
class CReqSetSerial : public Port::CMsgBase
{
public:
    explicit CReqSetSerial(CCtrlBase* protocol);
    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    void SetValue(unsigned value) { m_nValue = value; }
    unsigned GetValue() const { return m_nValue; }

private:
    unsigned m_nValue = 0;
};

// Id 9: one number carried as one unmasked byte.
class CAckSetSerial : public Port::CMsgBase
{
public:
    explicit CAckSetSerial(CCtrlBase* protocol);
    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    void SetValue(unsigned value) { m_nValue = value; }
    unsigned GetValue() const { return m_nValue; }

private:
    unsigned m_nValue = 0;
};

// The control protocol on a port. The derived class registers itself with the port and answers
// what it chooses to: nothing is answered automatically.
class CCtrlBase : public Port::CProtocolBase
{
public:
    static constexpr unsigned kVersion = 0;

    explicit CCtrlBase(Port::CPortBase* port) : CProtocolBase(port, kVersion) {}

    // Ignores frames of another protocol version, with a message id above 9, or whose payload
    // is too short for the message's fields; otherwise reads the message and calls its handler.
    // The message lives only for the duration of the call.
    void OnReceive(const CBitStreamI& stream, const Port::SInfoI& info) override;
    Port::EProtocolID GetProtocolID() const override { return Port::eProtocolCtrl; }

    // Handlers, one per message; a derived class overrides those it answers or awaits.
    virtual void OnRequest(const CQryVersion&) {}
    virtual void OnRequest(const CQryProtocol&) {}
    virtual void OnRequest(const CReqReboot&) {}
    virtual void OnRequest(const CReqBoot&) {}
    virtual void OnRequest(const CQryVersionSpec&) {}
    virtual void OnRequest(const CReqSetSerial&) {}
    virtual void OnReply(const CRpyVersion&) {}
    virtual void OnReply(const CRpyProtocol&) {}
    virtual void OnReply(const CRpyVersionSpec&) {}
    virtual void OnReply(const CAckSetSerial&) {}
};

} // namespace Ctrl
} // namespace Protocol
} // namespace Tirra

#pragma once
// The program-dump protocol (id 8, version 5): single program files between the program and
// the instrument. Kits are Perf messages, drums are Patch messages; the two families differ
// only in their message ids. Every payload is 7-bit clean: data blocks go through the 7-bit
// packing.
//
// Messages are symmetrical: either side writes any message with Write() and receives any
// message through CProgDumpBase::OnReceive, which calls the handler that takes it.

#include <messaging/Port.h>

#include <string>
#include <vector>

namespace Tirra
{
namespace Protocol
{
namespace ProgDump
{

class CProgDumpBase;

// Result code carried by the acknowledgements. Other values pass through unchanged.
enum EResult : unsigned char
{
    eSuccess = 0,
    eFileDoesNotExist = 1,
    eMemoryProtected = 2,
    eChecksumError = 3,
    eWriteError = 4,
    eReadError = 5,
};

// The text of an acknowledgement's result code; "Unknown error" for a code not listed above.
const char* GetResultText(unsigned result);

// How a data block is carried in MIDI form. Only the padded mode is built: it is the mode of
// protocol version 5 and above, and the program's protocol is always version 5.
enum EMode
{
    eModePadded = 0,
    eModeUnpadded = 1, // protocol versions below 5; not supported
};

// Which data-header fields a data message carries, always in this order.
enum EHeaderMask : unsigned
{
    eHeaderH1 = 0x01,
    eHeaderH2 = 0x02,
    eHeaderH3 = 0x04,
    eHeaderH4 = 0x08,
    eHeaderName = 0x10, // 32 bytes, one per character
};

// Message ids.
enum EMsgID : unsigned
{
    eMsgReqSendCC = 0,
    eMsgQryPatch_EditBuffer = 1,
    eMsgDtaPatch_EditBuffer = 2,
    eMsgQryPatch_File = 3,
    eMsgDtaPatch_File = 4,
    eMsgQryPerf_EditBuffer = 5,
    eMsgDtaPerf_EditBuffer = 6,
    eMsgQryPerf_File = 7,
    eMsgDtaPerf_File = 8,
    eMsgAckPerf_File = 9,
    eMsgAckPatch_File = 10,
};

constexpr unsigned kNameLength = 32;

// One number carried as one 7-bit byte: CReqSendCC and the edit-buffer queries.
class CValueMsgBase : public Port::CMsgBase
{
public:
    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    void SetValue(unsigned char value) { m_nValue = value; }
    unsigned char GetValue() const { return m_nValue; }

protected:
    CValueMsgBase(CProgDumpBase* protocol, unsigned msgID);

private:
    unsigned m_nMsgID;
    unsigned char m_nValue = 0;
};

// A file query: bank code (the bank number with bit 6 set) and entry, one 7-bit byte each.
class CQryFileBase : public Port::CMsgBase
{
public:
    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    void SetBankCode(unsigned char bankCode) { m_nBankCode = bankCode; }
    unsigned char GetBankCode() const { return m_nBankCode; }
    void SetEntry(unsigned char entry) { m_nEntry = entry; }
    unsigned char GetEntry() const { return m_nEntry; }

protected:
    CQryFileBase(CProgDumpBase* protocol, unsigned msgID);

private:
    unsigned m_nMsgID;
    unsigned char m_nBankCode = 0;
    unsigned char m_nEntry = 0;
};

// A file acknowledgement: three 7-bit bytes, bank code and entry of the file, then the result.
class CAckFileBase : public Port::CMsgBase
{
public:
    unsigned Write(CBitStreamO* stream) const override;
    unsigned Read(const CBitStreamI& stream) override;

    void SetBankCode(unsigned char bankCode) { m_nBankCode = bankCode; }
    unsigned char GetBankCode() const { return m_nBankCode; }
    void SetEntry(unsigned char entry) { m_nEntry = entry; }
    unsigned char GetEntry() const { return m_nEntry; }
    void SetResult(EResult result) { m_eResult = result; }
    EResult GetResult() const { return m_eResult; }

protected:
    CAckFileBase(CProgDumpBase* protocol, unsigned msgID);

private:
    unsigned m_nMsgID;
    unsigned char m_nBankCode = 0;
    unsigned char m_nEntry = 0;
    EResult m_eResult = eSuccess;
};

// A data message: the header fields chosen by the header mask, then the data block. Every header
// byte is and-ed with 0x7F and a block of n bytes takes ceil(8n / 7) packed bytes.
//
// File messages: H1 is the bank code, H2 the entry, H4 the version of the program file.
// Edit-buffer messages carry no H2: it is written as 0 and discarded when read.
class CDtaBase : public Port::CMsgBase
{
public:
    // Refuses (returns 0) a message whose frame would not fit the stream from its cursor to its
    // end, such as a block of more than 288 bytes with three header bytes in a 342-byte send
    // buffer; nothing is then written past the stream's end and its cursor is left as it was.
    unsigned Write(CBitStreamO* stream) const override;
    // Decodes the block into the conversion buffer of the message's protocol object and points
    // the data at it, valid until that object reads its next data message. Refuses (returns 0) a
    // frame whose payload is shorter than the header, or whose block is larger than the
    // conversion buffer; nothing is then written past the buffer.
    unsigned Read(const CBitStreamI& stream) override;

    void SetH1(unsigned char h1) { m_nH1 = h1; }
    unsigned char GetH1() const { return m_nH1; }
    void SetH2(unsigned char h2) { m_nH2 = h2; }
    unsigned char GetH2() const { return m_nH2; }
    void SetH3(unsigned char h3) { m_nH3 = h3; }
    unsigned char GetH3() const { return m_nH3; }
    void SetH4(unsigned char h4) { m_nH4 = h4; }
    unsigned char GetH4() const { return m_nH4; }
    // Up to 32 characters; a shorter name is padded with zero bytes.
    void SetName(const std::string& name);
    std::string GetName() const;
    // The block is not owned; it must stay alive until the message has been written.
    void SetData(const unsigned char* data, unsigned length)
    {
        m_pData = data;
        m_nLength = length;
    }
    const unsigned char* GetData() const { return m_pData; }
    unsigned GetLength() const { return m_nLength; }
    unsigned GetHeaderMask() const { return m_nHeaderMask; }

protected:
    CDtaBase(CProgDumpBase* protocol, unsigned headerMask, unsigned msgID, bool editBuffer);

private:
    CProgDumpBase* m_pProgDump; // not owned; its conversion buffer receives the block
    unsigned m_nMsgID;
    bool m_bEditBuffer;
    unsigned char m_nH1 = 0;
    unsigned char m_nH2 = 0;
    unsigned char m_nH3 = 0;
    unsigned char m_nH4 = 0;
    char m_name[kNameLength] = {};
    const unsigned char* m_pData = nullptr; // not owned
    unsigned m_nLength = 0;
    unsigned m_nHeaderMask;
};

// Id 0.
class CReqSendCC : public CValueMsgBase
{
public:
    explicit CReqSendCC(CProgDumpBase* protocol) : CValueMsgBase(protocol, eMsgReqSendCC) {}
};
// Id 1.
class CQryPatch_EditBuffer : public CValueMsgBase
{
public:
    explicit CQryPatch_EditBuffer(CProgDumpBase* protocol)
        : CValueMsgBase(protocol, eMsgQryPatch_EditBuffer)
    {
    }
};
// Id 2.
class CDtaPatch_EditBuffer : public CDtaBase
{
public:
    CDtaPatch_EditBuffer(CProgDumpBase* protocol, unsigned headerMask)
        : CDtaBase(protocol, headerMask, eMsgDtaPatch_EditBuffer, true)
    {
    }
};
// Id 3.
class CQryPatch_File : public CQryFileBase
{
public:
    explicit CQryPatch_File(CProgDumpBase* protocol) : CQryFileBase(protocol, eMsgQryPatch_File) {}
};
// Id 4.
class CDtaPatch_File : public CDtaBase
{
public:
    CDtaPatch_File(CProgDumpBase* protocol, unsigned headerMask)
        : CDtaBase(protocol, headerMask, eMsgDtaPatch_File, false)
    {
    }
};
// Id 5.
class CQryPerf_EditBuffer : public CValueMsgBase
{
public:
    explicit CQryPerf_EditBuffer(CProgDumpBase* protocol)
        : CValueMsgBase(protocol, eMsgQryPerf_EditBuffer)
    {
    }
};
// Id 6.
class CDtaPerf_EditBuffer : public CDtaBase
{
public:
    CDtaPerf_EditBuffer(CProgDumpBase* protocol, unsigned headerMask)
        : CDtaBase(protocol, headerMask, eMsgDtaPerf_EditBuffer, true)
    {
    }
};
// Id 7.
class CQryPerf_File : public CQryFileBase
{
public:
    explicit CQryPerf_File(CProgDumpBase* protocol) : CQryFileBase(protocol, eMsgQryPerf_File) {}
};
// Id 8.
class CDtaPerf_File : public CDtaBase
{
public:
    CDtaPerf_File(CProgDumpBase* protocol, unsigned headerMask)
        : CDtaBase(protocol, headerMask, eMsgDtaPerf_File, false)
    {
    }
};
// Id 9.
class CAckPerf_File : public CAckFileBase
{
public:
    explicit CAckPerf_File(CProgDumpBase* protocol) : CAckFileBase(protocol, eMsgAckPerf_File) {}
};
// Id 10.
class CAckPatch_File : public CAckFileBase
{
public:
    explicit CAckPatch_File(CProgDumpBase* protocol) : CAckFileBase(protocol, eMsgAckPatch_File) {}
};

// The program-dump protocol on a port. The derived class registers itself with the port and
// answers what it chooses to.
class CProgDumpBase : public Port::CProtocolBase
{
public:
    static constexpr unsigned kVersion = 5;

    // convBufferSize: bytes of this object's conversion buffer, into which the data messages it
    // reads decode their blocks (the program passes 300). headerMask: the header fields of every
    // data message it reads (the program passes 11: H1, H2, H4).
    CProgDumpBase(Port::CPortBase* port, unsigned convBufferSize, unsigned headerMask, int version);

    // Ignores frames of a protocol version outside 1..5, with a message id above 10, or whose
    // payload the message refuses; otherwise reads the message and calls its handler. The
    // message, and a received block, live only for the duration of the call.
    void OnReceive(const CBitStreamI& stream, const Port::SInfoI& info) override;
    Port::EProtocolID GetProtocolID() const override { return Port::eProtocolProgDump; }

    unsigned GetHeaderMask() const { return m_nHeaderMask; }

    // This object's conversion buffer and its size in bytes. Each object has its own, so
    // protocol objects on different threads never decode into the same memory.
    unsigned char* GetConvBuffer() { return m_convBuffer.data(); }
    const unsigned char* GetConvBuffer() const { return m_convBuffer.data(); }
    unsigned GetConvBufferSize() const { return static_cast<unsigned>(m_convBuffer.size()); }

    // Handlers, one per message; a derived class overrides those it answers or awaits.
    virtual void OnRequest(const CReqSendCC&) {}
    virtual void OnQuery(const CQryPatch_EditBuffer&) {}
    virtual void OnData(const CDtaPatch_EditBuffer&) {}
    virtual void OnQuery(const CQryPatch_File&) {}
    virtual void OnData(const CDtaPatch_File&) {}
    virtual void OnAck(const CAckPatch_File&) {}
    virtual void OnQuery(const CQryPerf_EditBuffer&) {}
    virtual void OnData(const CDtaPerf_EditBuffer&) {}
    virtual void OnQuery(const CQryPerf_File&) {}
    virtual void OnData(const CDtaPerf_File&) {}
    virtual void OnAck(const CAckPerf_File&) {}

private:
    unsigned m_nHeaderMask;
    std::vector<unsigned char> m_convBuffer;
};

} // namespace ProgDump
} // namespace Protocol
} // namespace Tirra

#include <messaging/ProgDump.h>

#include <messaging/MIDIStream.h>

#include <cstdint>
#include <cstring>

namespace Tirra
{
namespace Protocol
{
namespace ProgDump
{

const char* GetResultText(unsigned result)
{
    switch (result)
    {
    case eSuccess:
        return "Success";
    case eFileDoesNotExist:
        return "File does not exist";
    case eMemoryProtected:
        return "Memory is protected";
    case eChecksumError:
        return "Checksum error";
    case eWriteError:
        return "Write error";
    case eReadError:
        return "Read error";
    default:
        return "Unknown error";
    }
}

using Port::SInfoI;

namespace
{

unsigned HeaderSize(unsigned mask)
{
    unsigned size = 0;
    for (unsigned bit : {eHeaderH1, eHeaderH2, eHeaderH3, eHeaderH4})
        size += (mask & bit) != 0 ? 1 : 0;
    return size + ((mask & eHeaderName) != 0 ? kNameLength : 0);
}

// Every header byte and-ed with 0x7F.
void WriteHeader(CBitStreamO* stream, unsigned mask, unsigned char h1, unsigned char h2,
                 unsigned char h3, unsigned char h4, const char* name)
{
    const unsigned char valueMask = 0x7F;
    if ((mask & eHeaderH1) != 0)
        stream->Wr_U8(h1 & valueMask);
    if ((mask & eHeaderH2) != 0)
        stream->Wr_U8(h2 & valueMask);
    if ((mask & eHeaderH3) != 0)
        stream->Wr_U8(h3 & valueMask);
    if ((mask & eHeaderH4) != 0)
        stream->Wr_U8(h4 & valueMask);
    if ((mask & eHeaderName) != 0)
        for (unsigned i = 0; i < kNameLength; ++i)
            stream->Wr_U8(static_cast<unsigned char>(name[i]) & valueMask);
}

// Returns the number of header bytes read.
unsigned ReadHeader(const CBitStreamI& stream, unsigned mask, unsigned char* h1, unsigned char* h2,
                    unsigned char* h3, unsigned char* h4, char* name)
{
    if ((mask & eHeaderH1) != 0)
        *h1 = stream.Rd_U8();
    if ((mask & eHeaderH2) != 0)
        *h2 = stream.Rd_U8();
    if ((mask & eHeaderH3) != 0)
        *h3 = stream.Rd_U8();
    if ((mask & eHeaderH4) != 0)
        *h4 = stream.Rd_U8();
    if ((mask & eHeaderName) != 0)
        for (unsigned i = 0; i < kNameLength; ++i)
            name[i] = static_cast<char>(stream.Rd_U8());
    return HeaderSize(mask);
}

// The block as one 7-bit packed bit string, padded with zero bits to a whole byte; the bit
// stream's cursor moves past the packed bytes.
void WriteMIDIBuffer(EMode /*mode: always padded*/, CBitStreamO* stream, const unsigned char* data,
                     unsigned len)
{
    const unsigned start = stream->GetPos();
    CMIDIStreamO out(*stream);
    out.Wr_Buffer(data, len);
    while (out.GetBitPos() % 7 != 0)
        out.Wr_Bit(false);
    stream->SetPos(start + out.GetPos() * 8);
}

// Decodes floor(7 * packedBytes / 8) bytes into out, skips the padding bits and moves the bit
// stream's cursor past the packed bytes; returns the block length. The caller has checked that
// the packed bytes lie inside the frame and that out holds the block.
unsigned ReadMIDIBuffer(EMode /*mode: always padded*/, unsigned char* out,
                        const CBitStreamI& stream, unsigned packedBytes)
{
    const unsigned start = stream.GetPos();
    const unsigned length = static_cast<unsigned>((std::uint64_t{packedBytes} * 7) / 8);
    CMIDIStreamI in(stream);
    in.Rd_Buffer(out, length);
    stream.SetPos(start + packedBytes * 8);
    return length;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Messages. Every Read first compares the payload with the bytes its fields take and refuses
// (0) a payload too short for them, so nothing is read beyond the received frame.

CValueMsgBase::CValueMsgBase(CProgDumpBase* protocol, unsigned msgID)
    : CMsgBase(protocol), m_nMsgID(msgID)
{
}

unsigned CValueMsgBase::Write(CBitStreamO* stream) const
{
    MsgProlog(stream, m_nMsgID);
    const unsigned start = stream->GetPos();
    CMIDIStreamO out(*stream);
    out.Wr_U7(m_nValue);
    stream->SetPos(start + out.GetPos() * 8);
    MsgEpilog(stream);
    return stream->GetPos() / 8;
}

unsigned CValueMsgBase::Read(const CBitStreamI& stream)
{
    SInfoI info;
    MsgProlog(stream, m_nMsgID, &info);
    if (info.nDataSize < 1)
        return 0;
    const unsigned start = stream.GetPos();
    CMIDIStreamI in(stream);
    m_nValue = in.Rd_U7();
    stream.SetPos(start + in.GetPos() * 8);
    MsgEpilog(stream);
    return stream.GetPos() / 8;
}

CQryFileBase::CQryFileBase(CProgDumpBase* protocol, unsigned msgID)
    : CMsgBase(protocol), m_nMsgID(msgID)
{
}

unsigned CQryFileBase::Write(CBitStreamO* stream) const
{
    MsgProlog(stream, m_nMsgID);
    const unsigned char mask = 0x7F;
    stream->Wr_U8(m_nBankCode & mask);
    stream->Wr_U8(m_nEntry & mask);
    MsgEpilog(stream);
    return stream->GetPos() / 8;
}

unsigned CQryFileBase::Read(const CBitStreamI& stream)
{
    SInfoI info;
    MsgProlog(stream, m_nMsgID, &info);
    if (info.nDataSize < 2)
        return 0;
    m_nBankCode = stream.Rd_U8();
    m_nEntry = stream.Rd_U8();
    MsgEpilog(stream);
    return stream.GetPos() / 8;
}

CAckFileBase::CAckFileBase(CProgDumpBase* protocol, unsigned msgID)
    : CMsgBase(protocol), m_nMsgID(msgID)
{
}

unsigned CAckFileBase::Write(CBitStreamO* stream) const
{
    MsgProlog(stream, m_nMsgID);
    const unsigned char mask = 0x7F;
    stream->Wr_U8(m_nBankCode & mask);
    stream->Wr_U8(m_nEntry & mask);
    stream->Wr_U8(m_eResult & mask);
    MsgEpilog(stream);
    return stream->GetPos() / 8;
}

unsigned CAckFileBase::Read(const CBitStreamI& stream)
{
    SInfoI info;
    MsgProlog(stream, m_nMsgID, &info);
    if (info.nDataSize < 3)
        return 0;
    m_nBankCode = stream.Rd_U8();
    m_nEntry = stream.Rd_U8();
    m_eResult = static_cast<EResult>(stream.Rd_U8());
    MsgEpilog(stream);
    return stream.GetPos() / 8;
}

CDtaBase::CDtaBase(CProgDumpBase* protocol, unsigned headerMask, unsigned msgID, bool editBuffer)
    : CMsgBase(protocol), m_pProgDump(protocol), m_nMsgID(msgID), m_bEditBuffer(editBuffer),
      m_nHeaderMask(headerMask)
{
}

void CDtaBase::SetName(const std::string& name)
{
    std::memset(m_name, 0, kNameLength);
    std::memcpy(m_name, name.data(), name.size() < kNameLength ? name.size() : kNameLength);
}

std::string CDtaBase::GetName() const
{
    const void* end = std::memchr(m_name, 0, kNameLength);
    const size_t length = end != nullptr ? static_cast<const char*>(end) - m_name : kNameLength;
    return std::string(m_name, length);
}

unsigned CDtaBase::Write(CBitStreamO* stream) const
{
    // A block that does not fit the stream is refused with 0 rather than written past its end.
    const Port::CPortBase* port = m_pProtocol->GetPort();
    const unsigned start = stream->GetPos();
    const std::uint64_t end = stream->GetSize() / 8;
    if (start / 8 + std::uint64_t{port->GetPrologSize()} + port->GetEpilogSize() > end)
        return 0;

    MsgProlog(stream, m_nMsgID);
    const std::uint64_t blockBytes = (std::uint64_t{m_nLength} * 8 + 6) / 7;
    if (stream->GetPos() / 8 + HeaderSize(m_nHeaderMask) + blockBytes + port->GetEpilogSize() > end)
    {
        stream->SetPos(start);
        return 0;
    }

    const unsigned char h2 = m_bEditBuffer ? 0 : m_nH2;
    WriteHeader(stream, m_nHeaderMask, m_nH1, h2, m_nH3, m_nH4, m_name);
    WriteMIDIBuffer(eModePadded, stream, m_pData, m_nLength);
    MsgEpilog(stream);
    return stream->GetPos() / 8;
}

unsigned CDtaBase::Read(const CBitStreamI& stream)
{
    SInfoI info;
    MsgProlog(stream, m_nMsgID, &info);
    // A payload whose header is cut is refused.
    const unsigned headerBytes = HeaderSize(m_nHeaderMask);
    if (info.nDataSize < headerBytes)
        return 0;
    // A block larger than the conversion buffer is refused, never decoded past its end.
    const unsigned packedBytes = info.nDataSize - headerBytes;
    const std::uint64_t length = (std::uint64_t{packedBytes} * 7) / 8;
    if (length > m_pProgDump->GetConvBufferSize())
        return 0;

    unsigned char discardedH2 = 0;
    ReadHeader(stream, m_nHeaderMask, &m_nH1, m_bEditBuffer ? &discardedH2 : &m_nH2, &m_nH3, &m_nH4,
               m_name);
    unsigned char* out = m_pProgDump->GetConvBuffer();
    m_nLength = ReadMIDIBuffer(eModePadded, out, stream, packedBytes);
    m_pData = out;
    MsgEpilog(stream);
    return stream.GetPos() / 8;
}

// ---------------------------------------------------------------------------------------------
// CProgDumpBase

CProgDumpBase::CProgDumpBase(Port::CPortBase* port, unsigned convBufferSize, unsigned headerMask,
                             int version)
    : CProtocolBase(port, static_cast<unsigned>(version)), m_nHeaderMask(headerMask),
      m_convBuffer(convBufferSize)
{
}

namespace
{
// Reads the message and hands it on only if it was read whole: a message that refuses its
// payload is not dispatched (a client waiting for it runs into its time-out).
template <class Msg, class Handler>
void ReadAndHandle(Msg msg, const CBitStreamI& stream, Handler handler)
{
    if (msg.Read(stream) != 0)
        handler(msg);
}
} // namespace

void CProgDumpBase::OnReceive(const CBitStreamI& stream, const SInfoI& info)
{
    if (info.nVersion < 1 || info.nVersion > 5)
        return;
    const auto request = [this](const auto& m) { OnRequest(m); };
    const auto query = [this](const auto& m) { OnQuery(m); };
    const auto data = [this](const auto& m) { OnData(m); };
    const auto ack = [this](const auto& m) { OnAck(m); };
    switch (info.nMsgID)
    {
    case eMsgReqSendCC:
        ReadAndHandle(CReqSendCC(this), stream, request);
        break;
    case eMsgQryPatch_EditBuffer:
        ReadAndHandle(CQryPatch_EditBuffer(this), stream, query);
        break;
    case eMsgDtaPatch_EditBuffer:
        ReadAndHandle(CDtaPatch_EditBuffer(this, m_nHeaderMask), stream, data);
        break;
    case eMsgQryPatch_File:
        ReadAndHandle(CQryPatch_File(this), stream, query);
        break;
    case eMsgDtaPatch_File:
        ReadAndHandle(CDtaPatch_File(this, m_nHeaderMask), stream, data);
        break;
    case eMsgQryPerf_EditBuffer:
        ReadAndHandle(CQryPerf_EditBuffer(this), stream, query);
        break;
    case eMsgDtaPerf_EditBuffer:
        ReadAndHandle(CDtaPerf_EditBuffer(this, m_nHeaderMask), stream, data);
        break;
    case eMsgQryPerf_File:
        ReadAndHandle(CQryPerf_File(this), stream, query);
        break;
    case eMsgDtaPerf_File:
        ReadAndHandle(CDtaPerf_File(this, m_nHeaderMask), stream, data);
        break;
    case eMsgAckPerf_File:
        ReadAndHandle(CAckPerf_File(this), stream, ack);
        break;
    case eMsgAckPatch_File:
        ReadAndHandle(CAckPatch_File(this), stream, ack);
        break;
    default: // message id above 10
        break;
    }
}

} // namespace ProgDump
} // namespace Protocol
} // namespace Tirra

/*
 * Encodes and decodes the control messages and routes received ones to their handlers. Each Write
 * emits prolog, fields and epilog and returns the stream position in bytes; the matching Read
 * takes the fields in the same order and returns 0 when the payload is too short. Prolog and
 * epilog pass through CMsgBase and the protocol to the port, so the same message code works inside
 * MIDI and USB frames. CCtrlBase::OnReceive picks the message class by id, has it read the stream
 * and passes it to an OnRequest or OnReply overload.
 */
#include <messaging/Ctrl.h>

#include <messaging/MIDIStream.h>

namespace Tirra
{
namespace Protocol
{
namespace Ctrl
{

using Port::SInfoI;

namespace
{

// p16 and p32: a number in the 7-bit packing, padded to whole bytes (3 and 5 bytes).
void MIDIStream_Wr16(CBitStreamO* stream, unsigned short value)
{
    // The packer addresses the same buffer from byte GetPos() / 8, so the stream must stand on a
    // byte boundary here. Packing does not move the stream's own position, hence the SetPos at the
    // end.
    const unsigned start = stream->GetPos();
    CMIDIStreamO out(*stream);
    out.Wr_U16(value);
    // 16 bits end two bits into the third byte, so five zero bits fill it up to 21. For example
    // 0x1235 is stored as 09 0D 20.
    while (out.GetBitPos() % 7 != 0)
        out.Wr_Bit(false);
    stream->SetPos(start + out.GetPos() * 8);
}

// Works like MIDIStream_Wr16, but 32 bits end four bits into the fifth byte and three zero bits
// follow. The value 1 is stored as 00 00 00 00 08.
void MIDIStream_Wr32(CBitStreamO* stream, unsigned value)
{
    const unsigned start = stream->GetPos();
    CMIDIStreamO out(*stream);
    out.Wr_U32(value);
    while (out.GetBitPos() % 7 != 0)
        out.Wr_Bit(false);
    stream->SetPos(start + out.GetPos() * 8);
}

// Mirrors MIDIStream_Wr16 and leaves the stream just behind the three bytes. The position moves
// although the stream is const, so callers see the value as consumed.
unsigned short MIDIStream_Rd16(const CBitStreamI& stream)
{
    const unsigned start = stream.GetPos();
    CMIDIStreamI in(stream);
    const unsigned short value = in.Rd_U16();
    // Skips the five padding bits to reach the byte boundary; their content is ignored.
    while (in.GetBitPos() % 7 != 0)
        in.Rd_Bit();
    stream.SetPos(start + in.GetPos() * 8);
    return value;
}

// Needs five bytes from a byte boundary, which callers check against nDataSize beforehand. The
// last three bits are padding.
unsigned MIDIStream_Rd32(const CBitStreamI& stream)
{
    const unsigned start = stream.GetPos();
    CMIDIStreamI in(stream);
    const unsigned value = in.Rd_U32();
    while (in.GetBitPos() % 7 != 0)
        in.Rd_Bit();
    stream.SetPos(start + in.GetPos() * 8);
    return value;
}

// Field codecs, and the bytes each field takes on the wire.
void WrByte7(CBitStreamO* s, unsigned value)
{
    // The mask keeps bit 7 clear, because a data byte inside a MIDI SysEx frame must be below
    // 0x80. A value of 0x85 therefore goes out as 0x05.
    s->Wr_U8(static_cast<unsigned char>(value & 0x7F));
}
// Keeps eight bits, unlike WrByte7: 0x1FF goes out as 0xFF.
void WrByte(CBitStreamO* s, unsigned value)
{
    s->Wr_U8(static_cast<unsigned char>(value));
}

// 16 / 7 rounded up. The size checks in the Read methods rely on this matching what
// MIDIStream_Rd16 consumes.
constexpr unsigned kSize16 = 3; // p16
constexpr unsigned kSize32 = 5; // p32

} // namespace

// Every Read below first compares the payload with the bytes its fields take and refuses (0)
// a payload too short for them, so nothing is read beyond the received frame.

CQryVersion::CQryVersion(CCtrlBase* protocol) : CMsgBase(protocol) {}

// Has no fields, so the frame is just prolog and epilog: 9 bytes on the MIDI port and 18 on the
// USB port when the stream starts at 0.
unsigned CQryVersion::Write(CBitStreamO* stream) const
{
    MsgProlog(stream, eMsgQryVersion);
    MsgEpilog(stream);
    return stream->GetPos() / 8;
}

unsigned CQryVersion::Read(const CBitStreamI& stream)
{
    // With no fields there is no size to check, so no info is requested; both ports accept a null
    // pointer here.
    MsgProlog(stream, eMsgQryVersion, nullptr);
    MsgEpilog(stream);
    return stream.GetPos() / 8;
}

CRpyVersion::CRpyVersion(CCtrlBase* protocol) : CMsgBase(protocol) {}

// The order of these calls is the wire format, so a field added or moved here needs the same
// change in Read, along with its size check.
unsigned CRpyVersion::Write(CBitStreamO* stream) const
{
    MsgProlog(stream, eMsgRpyVersion);
    WrByte7(stream, m_nProduct);
    WrByte7(stream, m_nHardware);
    MIDIStream_Wr16(stream, m_nBootVersion);
    WrByte7(stream, m_nMajor);
    WrByte7(stream, m_nMinor);
    MIDIStream_Wr16(stream, m_nRevision);
    MIDIStream_Wr16(stream, m_nBuild);
    MIDIStream_Wr32(stream, m_nSerial);
    MsgEpilog(stream);
    return stream->GetPos() / 8;
}

unsigned CRpyVersion::Read(const CBitStreamI& stream)
{
    SInfoI info;
    // Consumes nothing from the stream. The port has already read the header and only hands back
    // the info it saved in Dispatch, so Read must run on the stream being dispatched, at its first
    // payload byte.
    MsgProlog(stream, eMsgRpyVersion, &info);
    // Four single bytes, three p16 and one p32 make 4 + 9 + 5 = 18 bytes. A longer payload passes,
    // and a refused one leaves the fields as they were.
    if (info.nDataSize < 4 + 3 * kSize16 + kSize32)
        return 0;
    m_nProduct = stream.Rd_U8();
    m_nHardware = stream.Rd_U8();
    m_nBootVersion = MIDIStream_Rd16(stream);
    m_nMajor = stream.Rd_U8();
    m_nMinor = stream.Rd_U8();
    m_nRevision = MIDIStream_Rd16(stream);
    m_nBuild = MIDIStream_Rd16(stream);
    m_nSerial = MIDIStream_Rd32(stream);
    MsgEpilog(stream);
    return stream.GetPos() / 8;
}

CQryProtocol::CQryProtocol(CCtrlBase* protocol) : CMsgBase(protocol) {}

unsigned CQryProtocol::Write(CBitStreamO* stream) const
{
    MsgProlog(stream, eMsgQryProtocol);
    MsgEpilog(stream);
    return stream->GetPos() / 8;
}

unsigned CQryProtocol::Read(const CBitStreamI& stream)
{
    MsgProlog(stream, eMsgQryProtocol, nullptr);
    MsgEpilog(stream);
    return stream.GetPos() / 8;
}

CRpyProtocol::CRpyProtocol(CCtrlBase* protocol) : CMsgBase(protocol) {}

void CRpyProtocol::SetSupported(Port::EProtocolID id, bool supported)
{
    // An id outside the table is ignored, which keeps the array access in range.
    if (id < Port::kProtocolCount)
        m_bSupported[id] = supported;
}

bool CRpyProtocol::IsSupported(Port::EProtocolID id) const
{
    return id < Port::kProtocolCount && m_bSupported[id];
}

void CRpyProtocol::SetVersion(Port::EProtocolID id, int version)
{
    if (id < Port::kProtocolCount)
        m_nVersion[id] = version;
}

// Returns the stored number whether or not the protocol is marked as supported; 0 also stands for
// an id out of range.
int CRpyProtocol::GetVersion(Port::EProtocolID id) const
{
    return id < Port::kProtocolCount ? m_nVersion[id] : 0;
}

unsigned CRpyProtocol::Write(CBitStreamO* stream) const
{
    MsgProlog(stream, eMsgRpyProtocol);
    // The number of entries is known only after the loop, so a placeholder byte is written and its
    // position kept.
    const unsigned countPos = stream->GetPos();
    stream->Wr_U8(0);
    unsigned count = 0;
    for (unsigned id = 0; id < Port::kProtocolCount; ++id)
    {
        if (!m_bSupported[id])
            continue;
        WrByte(stream, id);
        // Only the low eight bits travel: version 300 arrives as 44.
        WrByte(stream, static_cast<unsigned>(m_nVersion[id]) & 0xFF);
        ++count;
    }
    // Must come before the epilog, whose checksum covers the count byte. Two supported protocols
    // give count 2 and a payload of 5 bytes.
    stream->WrAtPos_U(countPos, count, 8);
    MsgEpilog(stream);
    return stream->GetPos() / 8;
}

unsigned CRpyProtocol::Read(const CBitStreamI& stream)
{
    SInfoI info;
    MsgProlog(stream, eMsgRpyProtocol, &info);
    // Cleared before the size checks, so even a refused payload leaves no protocol marked from an
    // earlier read. The version numbers are not cleared.
    for (bool& supported : m_bSupported)
        supported = false;
    if (info.nDataSize < 1)
        return 0;
    // Peeks at the count, so that the whole list can be checked before anything is consumed; a
    // count of 3 needs 7 payload bytes.
    const unsigned count = stream.Pk_U8();
    if (info.nDataSize < 1 + 2 * count)
        return 0;
    stream.Rd_U8();
    for (unsigned i = 0; i < count; ++i)
    {
        // Both bytes are read before the id is judged, which keeps the following pairs aligned
        // when an unknown id is skipped. If an id occurs twice, the later version wins.
        const unsigned id = stream.Rd_U8();
        const unsigned version = stream.Rd_U8();
        if (id < Port::kProtocolCount)
        {
            m_bSupported[id] = true;
            m_nVersion[id] = static_cast<int>(version);
        }
    }
    MsgEpilog(stream);
    return stream.GetPos() / 8;
}

CReqReboot::CReqReboot(CCtrlBase* protocol) : CMsgBase(protocol) {}

unsigned CReqReboot::Write(CBitStreamO* stream) const
{
    MsgProlog(stream, eMsgReqReboot);
    // Only seven bits of the value are sent, so 0x80 and above lose their top bit.
    WrByte7(stream, m_nValue);
    MsgEpilog(stream);
    return stream->GetPos() / 8;
}

unsigned CReqReboot::Read(const CBitStreamI& stream)
{
    SInfoI info;
    MsgProlog(stream, eMsgReqReboot, &info);
    if (info.nDataSize < 1)
        return 0;
    m_nValue = stream.Rd_U8();
    MsgEpilog(stream);
    return stream.GetPos() / 8;
}

CReqBoot::CReqBoot(CCtrlBase* protocol) : CMsgBase(protocol) {}

unsigned CReqBoot::Write(CBitStreamO* stream) const
{
    MsgProlog(stream, eMsgReqBoot);
    MIDIStream_Wr32(stream, m_nValue);
    MsgEpilog(stream);
    return stream->GetPos() / 8;
}

unsigned CReqBoot::Read(const CBitStreamI& stream)
{
    SInfoI info;
    MsgProlog(stream, eMsgReqBoot, &info);
    if (info.nDataSize < kSize32)
        return 0;
    m_nValue = MIDIStream_Rd32(stream);
    MsgEpilog(stream);
    return stream.GetPos() / 8;
}

CQryVersionSpec::CQryVersionSpec(CCtrlBase* protocol, unsigned value)
    : CMsgBase(protocol), m_nValue(value)
{
}

unsigned CQryVersionSpec::Write(CBitStreamO* stream) const
{
    MsgProlog(stream, eMsgQryVersionSpec);
    WrByte(stream, m_nValue);
    MsgEpilog(stream);
    return stream->GetPos() / 8;
}

unsigned CQryVersionSpec::Read(const CBitStreamI& stream)
{
    SInfoI info;
    MsgProlog(stream, eMsgQryVersionSpec, &info);
    if (info.nDataSize < 1)
        return 0;
    m_nValue = stream.Rd_U8();
    MsgEpilog(stream);
    return stream.GetPos() / 8;
}

CRpyVersionSpec::CRpyVersionSpec(CCtrlBase* protocol) : CMsgBase(protocol) {}

unsigned CRpyVersionSpec::Write(CBitStreamO* stream) const
{
    MsgProlog(stream, eMsgRpyVersionSpec);
    WrByte(stream, m_eResult);
    MIDIStream_Wr16(stream, m_nVersion);
    MIDIStream_Wr16(stream, m_nBuild);
    MsgEpilog(stream);
    return stream->GetPos() / 8;
}

unsigned CRpyVersionSpec::Read(const CBitStreamI& stream)
{
    SInfoI info;
    MsgProlog(stream, eMsgRpyVersionSpec, &info);
    // One result byte and two p16 make 7 bytes.
    if (info.nDataSize < 1 + 2 * kSize16)
        return 0;
    m_eResult = static_cast<EResult>(stream.Rd_U8());
    m_nVersion = MIDIStream_Rd16(stream);
    m_nBuild = MIDIStream_Rd16(stream);
    MsgEpilog(stream);
    return stream.GetPos() / 8;
}

CReqSetSerial::CReqSetSerial(CCtrlBase* protocol) : CMsgBase(protocol) {}

unsigned CReqSetSerial::Write(CBitStreamO* stream) const
{
    MsgProlog(stream, eMsgReqSetSerial);
    MIDIStream_Wr32(stream, m_nValue);
    MsgEpilog(stream);
    return stream->GetPos() / 8;
}

unsigned CReqSetSerial::Read(const CBitStreamI& stream)
{
    SInfoI info;
    MsgProlog(stream, eMsgReqSetSerial, &info);
    if (info.nDataSize < kSize32)
        return 0;
    m_nValue = MIDIStream_Rd32(stream);
    MsgEpilog(stream);
    return stream.GetPos() / 8;
}

CAckSetSerial::CAckSetSerial(CCtrlBase* protocol) : CMsgBase(protocol) {}

unsigned CAckSetSerial::Write(CBitStreamO* stream) const
{
    MsgProlog(stream, eMsgAckSetSerial);
    WrByte(stream, m_nValue);
    MsgEpilog(stream);
    return stream->GetPos() / 8;
}

unsigned CAckSetSerial::Read(const CBitStreamI& stream)
{
    SInfoI info;
    MsgProlog(stream, eMsgAckSetSerial, &info);
    if (info.nDataSize < 1)
        return 0;
    m_nValue = stream.Rd_U8();
    MsgEpilog(stream);
    return stream.GetPos() / 8;
}

// ---------------------------------------------------------------------------------------------
// Dispatch

namespace
{
// Reads the message and hands it on only if it was read whole: a payload shorter than the
// message's fields is not dispatched (a client waiting for it runs into its time-out).
template <class Msg, class Handler>
void ReadAndHandle(CCtrlBase* protocol, const CBitStreamI& stream, Handler handler)
{
    // The message lives only for the duration of the handler call; a handler that needs it later
    // must copy it.
    Msg msg(protocol);
    if (msg.Read(stream) != 0)
        handler(msg);
}
} // namespace

// Called by the port's Dispatch once the frame has passed its checks, with the stream at the first
// payload byte.
void CCtrlBase::OnReceive(const CBitStreamI& stream, const SInfoI& info)
{
    // A frame with another protocol version is dropped without a reply, since its field layout may
    // differ.
    if (info.nVersion != kVersion)
        return;
    switch (info.nMsgID)
    {
    case eMsgQryVersion:
        // The generic lambda defers the choice of overload to the message type, so each class
        // needs its own OnRequest or OnReply.
        ReadAndHandle<CQryVersion>(this, stream, [this](const auto& m) { OnRequest(m); });
        break;
    case eMsgRpyVersion:
        ReadAndHandle<CRpyVersion>(this, stream, [this](const auto& m) { OnReply(m); });
        break;
    case eMsgQryProtocol:
        ReadAndHandle<CQryProtocol>(this, stream, [this](const auto& m) { OnRequest(m); });
        break;
    case eMsgRpyProtocol:
        ReadAndHandle<CRpyProtocol>(this, stream, [this](const auto& m) { OnReply(m); });
        break;
    case eMsgReqReboot:
        ReadAndHandle<CReqReboot>(this, stream, [this](const auto& m) { OnRequest(m); });
        break;
    case eMsgReqBoot:
        ReadAndHandle<CReqBoot>(this, stream, [this](const auto& m) { OnRequest(m); });
        break;
    case eMsgQryVersionSpec:
        ReadAndHandle<CQryVersionSpec>(this, stream, [this](const auto& m) { OnRequest(m); });
        break;
    case eMsgRpyVersionSpec:
        ReadAndHandle<CRpyVersionSpec>(this, stream, [this](const auto& m) { OnReply(m); });
        break;
    case eMsgReqSetSerial:
        ReadAndHandle<CReqSetSerial>(this, stream, [this](const auto& m) { OnRequest(m); });
        break;
    case eMsgAckSetSerial:
        ReadAndHandle<CAckSetSerial>(this, stream, [this](const auto& m) { OnReply(m); });
        break;
    default: // message id above 9
        break;
    }
}

} // namespace Ctrl
} // namespace Protocol
} // namespace Tirra

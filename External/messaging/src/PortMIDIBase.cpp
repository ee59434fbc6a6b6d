#include <messaging/PortMIDIBase.h>

#include <messaging/CRC.h>

namespace Tirra
{
namespace Port
{

namespace
{
constexpr unsigned kMinFrameSize = 9; // F0 7D 7F model id version msg checksum F7

unsigned char Checksum(const unsigned char* frame, unsigned len)
{
    return static_cast<unsigned char>((CRC::CCRC16(frame, len).Get() >> 9) & 0x7F);
}
} // namespace

int CPortMIDIBase::OnReceive(const CBitStreamI& stream)
{
    const unsigned size = stream.GetSize() / 8;
    // A frame too short to hold header and epilog is dropped before any byte of it is read.
    if (size < kMinFrameSize)
        return eResultBufferSizeError;

    stream.SetPos(0);
    stream.Rd_U8(); // F0
    if (stream.Rd_U8() != kManufacturerID)
        return eResultNotVelmarMessage;
    stream.Rd_U8(); // 7F
    const unsigned char model = stream.Rd_U8();
    if (model != 0x7F && m_nModelID != 0x7F && model != m_nModelID)
        return eResultUnknownMIDIMessage;

    SInfoI info;
    info.nProtocolID = stream.Rd_U8();
    info.nVersion = stream.Rd_U8();
    info.nMsgID = stream.Rd_U8();

    const unsigned char* frame = stream.GetBuffer();
    if (frame[size - 2] != Checksum(frame, size - 2))
        return eResultCRCError;
    if (info.nProtocolID >= kProtocolCount)
        return eResultUnknownProtocol;

    info.nDataSize = size - kMinFrameSize;
    Dispatch(stream, info);
    return eResultOK;
}

void CPortMIDIBase::MsgProlog(const CProtocolBase* protocol, CBitStreamO* stream, unsigned msgID)
{
    stream->Wr_U8(0xF0);
    stream->Wr_U8(kManufacturerID);
    stream->Wr_U8(0x7F);
    stream->Wr_U8(m_nModelID);
    stream->Wr_U8(static_cast<unsigned char>(protocol->GetProtocolID()));
    stream->Wr_U8(static_cast<unsigned char>(protocol->GetVersion()));
    stream->Wr_U8(static_cast<unsigned char>(msgID));
}

void CPortMIDIBase::MsgEpilog(const CProtocolBase* /*protocol*/, CBitStreamO* stream)
{
    stream->Wr_U8(Checksum(stream->GetBuffer(), stream->GetPos() / 8));
    stream->Wr_U8(0xF7);
}

void CPortMIDIBase::MsgProlog(const CProtocolBase* /*protocol*/, const CBitStreamI& /*stream*/,
                              unsigned /*msgID*/, SInfoI* info)
{
    if (info != nullptr)
        *info = m_info;
}

void CPortMIDIBase::MsgEpilog(const CProtocolBase* /*protocol*/, const CBitStreamI& stream)
{
    stream.Rd_U8(); // checksum, checked before dispatch
    stream.Rd_U8(); // F7
}

} // namespace Port
} // namespace Tirra

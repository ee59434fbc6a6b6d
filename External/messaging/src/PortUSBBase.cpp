#include <messaging/PortUSBBase.h>

#include <messaging/CRC.h>

namespace Tirra
{
namespace Port
{

namespace
{
constexpr unsigned kMinFrameSize = 18; // length, protocol id, version, message id, CRC
}

int CPortUSBBase::OnReceive(const CBitStreamI& stream)
{
    const unsigned size = stream.GetSize() / 8;
    // A frame too short to hold header and CRC is dropped before any byte of it is read.
    if (size < kMinFrameSize)
        return eResultBufferSizeError;

    stream.SetPos(0);
    const unsigned length = stream.Rd_U32();
    if (length != size)
        return eResultBufferSizeError;
    const unsigned crc = stream.RdAtPos_U((length - 2) * 8, 16);
    if (crc != CRC::CCRC16(stream.GetBuffer(), length - 2).Get())
        return eResultCRCError;

    SInfoI info;
    info.nProtocolID = stream.Rd_U32();
    if (info.nProtocolID >= kProtocolCount)
        return eResultUnknownProtocol;
    info.nVersion = stream.Rd_U32();
    info.nMsgID = stream.Rd_U32();
    info.bMIDI = false;
    info.nDataSize = length - kMinFrameSize;
    Dispatch(stream, info);
    return eResultOK;
}

void CPortUSBBase::MsgProlog(const CProtocolBase* protocol, CBitStreamO* stream, unsigned msgID,
                             SInfoO* info)
{
    stream->SetPos(32); // the length is written by the epilog
    stream->Wr_U32(protocol->GetProtocolID());
    stream->Wr_U32(protocol->GetVersion());
    stream->Wr_U32(msgID);
    if (info != nullptr)
        info->bMIDI = false;
}

void CPortUSBBase::MsgEpilog(const CProtocolBase* /*protocol*/, CBitStreamO* stream)
{
    const unsigned length = stream->GetPos() / 8;
    stream->WrAtPos_U(0, length + 2, 32);
    stream->Wr_U16(CRC::CCRC16(stream->GetBuffer(), length).Get());
}

void CPortUSBBase::MsgProlog(const CProtocolBase* /*protocol*/, const CBitStreamI& /*stream*/,
                             unsigned /*msgID*/, SInfoI* info)
{
    if (info != nullptr)
        *info = m_info;
}

void CPortUSBBase::MsgEpilog(const CProtocolBase* /*protocol*/, const CBitStreamI& stream)
{
    stream.Rd_U16(); // CRC, checked before dispatch
}

} // namespace Port
} // namespace Tirra

#include "TransmitBase.h"

#include <wx/utils.h>

#include <messaging/BitStream.h>
#include <messaging/Port.h>

CTransmitBase::CTransmitBase() : m_pBuffer(std::make_unique<unsigned char[]>(s_kBufferSize)) {}

CTransmitBase::~CTransmitBase() = default;

Tirra::CBitStreamO* CTransmitBase::GetStream()
{
    m_pStream = std::make_unique<Tirra::CBitStreamO>(m_pBuffer.get(), m_nBufferSize * 8);
    return m_pStream.get();
}

Tirra::CBitStreamO* CTransmitBase::Prepare(const Tirra::Port::CMsgBase& msg)
{
    // Successive requests are at least this far apart; the instrument needs the gap.
    wxMilliSleep(s_kPauseMs);
    Tirra::CBitStreamO* stream = GetStream();
    msg.Write(stream);
    return stream;
}

int CTransmitBase::SendAsyncTimeout(const Tirra::Port::CMsgBase& msg)
{
    Tirra::CBitStreamO* stream = Prepare(msg);
    StartTimer(s_kReplyTimeoutMs);
    return SendAsync(*stream);
}

int CTransmitBase::SendSync(const Tirra::Port::CMsgBase& msg)
{
    return Send(*Prepare(msg));
}

int CTransmitBase::Send(const Tirra::CBitStreamO&)
{
    return 0;
}

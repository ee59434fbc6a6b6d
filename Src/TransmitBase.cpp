/*
 * Encodes a request at once, holds it for a pause on the second timer, then starts the reply timer
 * and hands the frame to SendAsync; the stream is kept so that ResendAsyncTimeout can send the
 * same frame again.
 */
#include "TransmitBase.h"

#include <messaging/BitStream.h>
#include <messaging/Port.h>

CTransmitBase::CTransmitBase() : m_pBuffer(std::make_unique<unsigned char[]>(s_kBufferSize)) {}

CTransmitBase::~CTransmitBase()
{
    CancelSend();
}

Tirra::CBitStreamO* CTransmitBase::GetStream()
{
    // The stream takes its size in bits: 342 bytes make 2736.
    m_pStream = std::make_unique<Tirra::CBitStreamO>(m_pBuffer.get(), m_nBufferSize * 8);
    return m_pStream.get();
}

void CTransmitBase::SendAsyncTimeout(const Tirra::Port::CMsgBase& msg)
{
    CancelSend();
    msg.Write(GetStream());
    StartPause();
}

void CTransmitBase::ResendAsyncTimeout()
{
    CancelSend();
    if (m_pStream)
        StartPause();
}

void CTransmitBase::CancelSend()
{
    StopTimerSecond();
    StopTimer();
    m_bPausing = false;
}

void CTransmitBase::StartPause()
{
    // Successive requests are at least this far apart; the instrument needs the gap.
    m_bPausing = true;
    StartTimerSecond(s_kPauseMs);
}

void CTransmitBase::OnTimeoutSecond()
{
    // A late tick after CancelSend finds m_bPausing cleared.
    if (!m_bPausing || !m_pStream)
        return;
    m_bPausing = false;
    StartTimer(m_nReplyTimeoutMs);
    SendAsync(*m_pStream);
    OnSent();
}

#include "TransmitBase.h"

#include <messaging/BitStream.h>
#include <messaging/Port.h>

// A new client's first request also waits the whole pause.
CTransmitBase::CTransmitBase(Oskel::Port::CPortMIDI& port)
    : m_holdPort(port), m_pBuffer(std::make_unique<unsigned char[]>(s_kBufferSize)),
      m_tLastSent(std::chrono::steady_clock::now())
{
}

CTransmitBase::~CTransmitBase()
{
    CancelSend();
}

Tirra::CBitStreamO* CTransmitBase::GetStream()
{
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
    m_hold.Reset();
}

void CTransmitBase::Expire()
{
    m_hold.Reset();
    Oskel::Port::CTimeoutHandler::Expire();
}

void CTransmitBase::StartPause()
{
    // Successive requests are at least this far apart; the instrument needs the gap. The
    // request still leaves from the event loop, never from inside the caller.
    using namespace std::chrono;
    const auto since = duration_cast<milliseconds>(steady_clock::now() - m_tLastSent).count();
    const long long wait = static_cast<long long>(s_kPauseMs) - since;
    m_bPausing = true;
    if (!m_hold)
        m_hold = m_holdPort.Hold();
    StartTimerSecond(wait > 1 ? static_cast<unsigned int>(wait) : 1u);
}

void CTransmitBase::OnTimeoutSecond()
{
    if (!m_bPausing || !m_pStream)
        return;
    m_bPausing = false;
    SendAsync(*m_pStream);
    // Taken once the request has left: the next one's pause and this one's wait for its answer
    // count from here, so that on a busy machine a slow send never shortens either.
    m_tLastSent = std::chrono::steady_clock::now();
    StartTimer(m_nReplyTimeoutMs);
    OnSent();
}

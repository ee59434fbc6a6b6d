#include "Oskel/Port/TimeoutHandler.h"

namespace Oskel::Port
{
CTimeoutHandler::~CTimeoutHandler()
{
    Stop();
}

void CTimeoutHandler::StartTimer(unsigned int ms)
{
    Start(int(ms), wxTIMER_ONE_SHOT);
}

void CTimeoutHandler::StopTimer()
{
    if (IsRunning())
        Stop();
}

void CTimeoutHandler::StopTimerIfRunning()
{
    StopTimer();
}

void CTimeoutHandler::Notify()
{
    OnTimeout();
}

CTimeoutHandlerEx::CTimeoutHandlerEx() : m_pSecondTimer(std::make_unique<wxTimer>(this))
{
    Bind(wxEVT_TIMER, &CTimeoutHandlerEx::OnSecondTimerEvent, this, m_pSecondTimer->GetId());
}

CTimeoutHandlerEx::~CTimeoutHandlerEx()
{
    m_pSecondTimer->Stop();
}

bool CTimeoutHandlerEx::StartTimerSecond(unsigned int ms)
{
    if (m_pSecondTimer->IsRunning())
        return false;
    return m_pSecondTimer->Start(int(ms), wxTIMER_ONE_SHOT);
}

void CTimeoutHandlerEx::StopTimerSecond()
{
    if (m_pSecondTimer->IsRunning())
        m_pSecondTimer->Stop();
}

void CTimeoutHandlerEx::StopTimerSecondIfRunning()
{
    StopTimerSecond();
}

void CTimeoutHandlerEx::OnSecondTimerEvent(wxTimerEvent&)
{
    OnTimeoutSecond();
}
} // namespace Oskel::Port

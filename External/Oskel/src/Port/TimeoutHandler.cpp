/*
 * Runs one-shot timeouts on wxTimer and keeps them from firing early. A start records the due
 * time; on expiry WaitRest compares it with the clock and restarts the timer for any remainder
 * before the timeout is passed on. The second timer works the same way through a bound event.
 */
#include "Oskel/Port/TimeoutHandler.h"

namespace Oskel::Port
{
CTimeoutHandler::~CTimeoutHandler()
{
    Stop();
}

void CTimeoutHandler::StartTimer(unsigned int ms)
{
    m_due = TClock::now() + std::chrono::milliseconds(ms);
    Start(int(ms), wxTIMER_ONE_SHOT);
}

void CTimeoutHandler::StopTimer()
{
    m_due.reset();
    if (IsRunning())
        Stop();
}

void CTimeoutHandler::StopTimerIfRunning()
{
    StopTimer();
}

void CTimeoutHandler::Notify()
{
    if (WaitRest(*this, m_due))
        return;
    Expire();
}

bool CTimeoutHandler::WaitRest(wxTimer& timer, std::optional<TClock::time_point>& due)
{
    if (!due)
        return false;
    // Rounded up, so 0.3 ms left waits 1 ms more instead of counting as due.
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(*due - TClock::now());
    if (rest.count() > 0)
    {
        timer.Start(int(rest.count()), wxTIMER_ONE_SHOT);
        return true;
    }
    due.reset();
    return false;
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
    // A running second timer keeps its due time; stop it first to start it anew.
    if (m_pSecondTimer->IsRunning())
        return false;
    m_secondDue = TClock::now() + std::chrono::milliseconds(ms);
    return m_pSecondTimer->Start(int(ms), wxTIMER_ONE_SHOT);
}

void CTimeoutHandlerEx::StopTimerSecond()
{
    m_secondDue.reset();
    if (m_pSecondTimer->IsRunning())
        m_pSecondTimer->Stop();
}

void CTimeoutHandlerEx::StopTimerSecondIfRunning()
{
    StopTimerSecond();
}

void CTimeoutHandlerEx::OnSecondTimerEvent(wxTimerEvent&)
{
    if (WaitRest(*m_pSecondTimer, m_secondDue))
        return;
    OnTimeoutSecond();
}
} // namespace Oskel::Port

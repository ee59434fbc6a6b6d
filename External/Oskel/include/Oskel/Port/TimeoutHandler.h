// One-shot reply timers for protocol clients. Both timers fire on the GUI thread, never before
// their time has passed on the steady clock.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <wx/timer.h>

namespace Oskel::Port
{
// A one-shot timer that calls OnTimeout() when it expires.
class CTimeoutHandler : public wxTimer
{
public:
    CTimeoutHandler() = default;
    CTimeoutHandler(const CTimeoutHandler&) = delete;
    CTimeoutHandler& operator=(const CTimeoutHandler&) = delete;
    ~CTimeoutHandler() override;

    // Starts a one-shot timer of ms milliseconds; a running timer is restarted.
    void StartTimer(unsigned int ms);
    // Both stop the timer if it runs and otherwise do nothing.
    void StopTimer();
    void StopTimerIfRunning();

    // The toolkit's timer event: Expire once the time has passed. A call from outside (a test
    // standing in for the time passing) expires at once when the timer was stopped first.
    void Notify() override;

protected:
    // The time has passed: OnTimeout.
    virtual void Expire() { OnTimeout(); }
    virtual void OnTimeout() = 0;

    using TClock = std::chrono::steady_clock;
    // Started again for the time left until due, when the toolkit's timer came before it (its
    // timers follow the wall clock, which a loaded virtual machine's clock corrections move on
    // ahead of the steady one); false when due has come. Clears due then.
    static bool WaitRest(wxTimer& timer, std::optional<TClock::time_point>& due);

private:
    std::optional<TClock::time_point> m_due; // while the timer runs
};

// Adds a second, independent one-shot timer that calls OnTimeoutSecond().
class CTimeoutHandlerEx : public CTimeoutHandler
{
public:
    CTimeoutHandlerEx();
    ~CTimeoutHandlerEx() override;

    // Starts the second timer only when it is not running; false when it was left alone.
    bool StartTimerSecond(unsigned int ms);
    void StopTimerSecond();
    void StopTimerSecondIfRunning();

protected:
    virtual void OnTimeoutSecond() = 0;

private:
    void OnSecondTimerEvent(wxTimerEvent& event);

    std::unique_ptr<wxTimer> m_pSecondTimer;
    std::optional<TClock::time_point> m_secondDue; // while the second timer runs
};
} // namespace Oskel::Port

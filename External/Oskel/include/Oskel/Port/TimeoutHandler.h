// One-shot reply timers for protocol clients. Both timers fire on the GUI thread.
#pragma once

#include <memory>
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

    void Notify() override;

protected:
    virtual void OnTimeout() = 0;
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
};
} // namespace Oskel::Port

/*
 * Turns the wx event loop by hand inside a test process. The constructor initialises wx on its
 * first use in the process, then creates a loop and makes it the active one. RunUntil and RunFor
 * both repeat DispatchOnce, which waits up to 5 ms for an event and delivers the queued ones
 * before and after that wait.
 */
#include "EventLoop.h"

#include <chrono>

#include <wx/app.h>
#include <wx/apptrait.h>

namespace
{
// One toolkit initialisation per test process, the console application it creates included.
struct SToolkit
{
    SToolkit() { wxInitialize(); }
    ~SToolkit() { wxUninitialize(); }
};

void EnsureToolkit()
{
    static SToolkit s_toolkit;
}
} // namespace

CTestEventLoop::CTestEventLoop()
{
    EnsureToolkit();
    m_pLoop.reset(wxAppConsole::GetInstance()->GetTraits()->CreateEventLoop());
    m_pActivator = std::make_unique<wxEventLoopActivator>(m_pLoop.get());
}

CTestEventLoop::~CTestEventLoop()
{
    // Leave nothing queued for the next test.
    if (wxAppConsole::GetInstance())
        wxAppConsole::GetInstance()->ProcessPendingEvents();
    // The activator goes first: its destructor puts back the previously active loop and must not
    // outlive the loop it refers to.
    m_pActivator.reset();
    m_pLoop.reset();
}

void CTestEventLoop::DispatchOnce(int ms)
{
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    m_pLoop->DispatchTimeout(unsigned(ms));
    wxAppConsole::GetInstance()->ProcessPendingEvents();
}

bool CTestEventLoop::RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done())
    {
        // The deadline is read only after done() has failed, so a condition that already holds
        // gives true even with timeoutMs 0.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        DispatchOnce(5);
    }
    return true;
}

void CTestEventLoop::RunFor(int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline)
        DispatchOnce(5);
}

// A headless wx console event loop for tests: drives timers and pending events until a
// condition holds or a deadline passes.
#pragma once

#include <functional>
#include <memory>

#include <wx/evtloop.h>
#include <wx/init.h>

class CTestEventLoop
{
public:
    CTestEventLoop();
    ~CTestEventLoop();
    CTestEventLoop(const CTestEventLoop&) = delete;
    CTestEventLoop& operator=(const CTestEventLoop&) = delete;

    // Runs the loop until done() is true; false when timeoutMs passed first.
    bool RunUntil(const std::function<bool()>& done, int timeoutMs);
    // Runs the loop for ms milliseconds.
    void RunFor(int ms);

private:
    void DispatchOnce(int ms);

    std::unique_ptr<wxEventLoopBase> m_pLoop;
    std::unique_ptr<wxEventLoopActivator> m_pActivator;
};

// The toolkit for test programs: one gtest environment that starts and ends it, and one event
// pump that handles queued events (and, where an event loop runs, timers and display events)
// until a condition holds.
#pragma once

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/string.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class wxEventLoopBase;
class wxEventLoopActivator;

namespace Kettro::Test
{

// Starts the toolkit before the first test of the program and ends it after the last:
//   const auto* const g_wx = ::testing::AddGlobalTestEnvironment(new CWxEnvironment);
// eConsole needs no display. The GUI kinds need one ($DISPLAY, e.g. under xvfb-run); they give
// the process a private home and configuration folder (tests never touch the user's settings),
// switch the accessibility bus off and send log messages to stderr (a message box would wait for
// a click that never comes).
class CWxEnvironment : public ::testing::Environment
{
public:
    enum EKind
    {
        eConsole,
        eGui, // a plain wxApp, initialised (OnInit) here
    };

    explicit CWxEnvironment(EKind kind = eConsole) : m_kind(kind) {}
    // A GUI toolkit with the application object the factory makes (the toolkit owns it). The
    // test runs the application's OnInit itself where it needs it.
    explicit CWxEnvironment(std::function<wxAppConsole*()> makeApp)
        : m_kind(eGui), m_makeApp(std::move(makeApp))
    {
    }

    void SetUp() override;
    void TearDown() override;

    // The private home folder of a GUI toolkit; empty for a console one.
    const std::string& Home() const { return m_strHome; }

private:
    EKind m_kind;
    std::function<wxAppConsole*()> m_makeApp;
    std::string m_strHome;
    bool m_bStarted = false;
};

// A plain GUI application object. The toolkit support is built on the toolkit's base library
// alone (tests of the core link no GUI library); GUI test programs get this from
// kettro-test-support-gui, which kettro_add_test links for the "gui" label.
wxAppConsole* NewGuiApp() __attribute__((weak));

// Registers a console toolkit for the whole test program the first time it is called; later
// calls (from the other files of the program) return the same environment:
//   const auto& g_wx = UseWx();
CWxEnvironment& UseWx();

// A path as the toolkit's string.
inline wxString Wx(const std::string& utf8)
{
    return wxString::FromUTF8(utf8);
}

// Handles events on this (the GUI) thread until pred() holds; false when the time runs out
// first. Each round handles the queued events, then waits up to 5 ms for more: in a GUI
// program through the toolkit's Yield (display events too), with an active event loop
// (CEventLoop) through that loop (timers too), otherwise by sleeping for poll.
bool PumpUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds timeout = std::chrono::seconds(5),
               std::chrono::microseconds poll = std::chrono::microseconds(200));
// Handles events for a while, for checks that nothing arrives.
void PumpFor(std::chrono::milliseconds duration);
// Handles what is queued now, so that shows, moves and paints take effect.
void PumpPending();

// An active console event loop for the lifetime of the object, so that timers fire while
// PumpUntil runs. Needs the toolkit (CWxEnvironment). Leaves nothing queued when it goes.
class CEventLoop
{
public:
    CEventLoop();
    ~CEventLoop();
    CEventLoop(const CEventLoop&) = delete;
    CEventLoop& operator=(const CEventLoop&) = delete;

    bool RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
    {
        return PumpUntil(pred, timeout);
    }
    void RunFor(std::chrono::milliseconds duration) { PumpFor(duration); }

private:
    std::unique_ptr<wxEventLoopBase> m_pLoop;
    std::unique_ptr<wxEventLoopActivator> m_pActivator;
};

} // namespace Kettro::Test

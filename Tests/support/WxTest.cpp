/*
 * Starts and ends wxWidgets around a test run and drives its events from test code that has no
 * main loop. PumpUntil alternates between checking a condition and one PumpOnce round, which picks
 * its way of waiting from the kind of application and whether an event loop is active. CEventLoop
 * supplies such a loop to console programs, and PumpFor is PumpUntil with a condition that never
 * holds.
 */
#include "WxTest.h"

#include "ScratchDir.h"

#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

namespace Kettro::Test
{

void CWxEnvironment::SetUp()
{
    if (m_kind == eConsole)
    {
        ASSERT_TRUE(wxInitialize()) << "the toolkit could not be initialised";
        m_bStarted = true;
        return;
    }
#ifndef _WIN32
    // A home of the program's own: settings and data folders follow it. (Windows keeps them in
    // the user's profile and registry, which the test run's Wine prefix makes private.)
    std::string pattern = std::filesystem::temp_directory_path() / "kettro-home-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_strHome = pattern;
    ::setenv("HOME", m_strHome.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (m_strHome + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (m_strHome + "/.local/share").c_str(), 1);
    ::setenv("NO_AT_BRIDGE", "1", 1); // no accessibility bus: nothing here reads it
#endif

    const bool bPlainApp = !m_makeApp;
    // NewGuiApp is a weak symbol: its address is null when no linked library defines it, and
    // calling it then would crash.
    if (bPlainApp && NewGuiApp == nullptr)
    {
        FAIL() << "a GUI test program must link kettro-test-support-gui";
    }
    wxApp::SetInstance(bPlainApp ? NewGuiApp() : m_makeApp()); // the toolkit owns it
    static char arg0[] = "kettro-test";
    static char* argv[] = {arg0, nullptr};
    int argc = 1;
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display? run under xvfb-run";
    m_bStarted = true;
    // SetActiveTarget hands back the previous target, which the caller must delete.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    if (bPlainApp)
    {
        // wxEntryStart does not run OnInit, so a plain application gets it here.
        ASSERT_TRUE(wxTheApp->CallOnInit());
    }
}

void CWxEnvironment::TearDown()
{
    // gtest calls TearDown even after a failed SetUp, so only a toolkit that did start is shut
    // down; the home folder goes either way.
    if (m_bStarted)
    {
        if (m_kind == eConsole)
            wxUninitialize();
        else
            wxEntryCleanup();
    }
    m_bStarted = false;
    if (!m_strHome.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_strHome, ignored);
    }
}

CWxEnvironment& UseWx()
{
    // The static makes registration happen once. gtest owns the environment and deletes it, and
    // the first call must come before RUN_ALL_TESTS for SetUp to run.
    static CWxEnvironment* const s_pEnvironment = static_cast<CWxEnvironment*>(
        ::testing::AddGlobalTestEnvironment(new CWxEnvironment(CWxEnvironment::eConsole)));
    return *s_pEnvironment;
}

namespace
{

// The GUI application, or null in a console program.
wxApp* GuiApp()
{
    wxAppConsole* const pApp = wxAppConsole::GetInstance();
    return pApp != nullptr && pApp->IsGUI() ? static_cast<wxApp*>(pApp) : nullptr;
}

// The toolkit's Yield. wxMSW's dispatches through the active event loop, and nothing without
// one: there it gets a loop of its own when none is active.
void Yield(wxApp& app)
{
#ifdef __WXMSW__
    // Declared before the activator so that it is destroyed after it: the activator restores the
    // previous active loop while this one still exists.
    std::unique_ptr<wxEventLoopBase> loop;
    std::unique_ptr<wxEventLoopActivator> activator;
    if (wxEventLoopBase::GetActive() == nullptr)
    {
        loop.reset(app.GetTraits()->CreateEventLoop());
        activator = std::make_unique<wxEventLoopActivator>(loop.get());
    }
#endif
    // With true, a call made while a yield is already running returns quietly instead of raising
    // an assertion.
    app.Yield(true);
}

void PumpOnce(std::chrono::microseconds poll)
{
    wxAppConsole* const pApp = wxAppConsole::GetInstance();
    if (pApp == nullptr)
    {
        std::this_thread::sleep_for(poll);
        return;
    }
    if (wxApp* const pGui = GuiApp())
    {
        Yield(*pGui);
        wxMilliSleep(5);
        return;
    }
    pApp->ProcessPendingEvents();
    if (wxEventLoopBase* const pLoop = wxEventLoopBase::GetActive())
    {
        // Returns early when an event comes; what its handlers queue is processed straight after.
        pLoop->DispatchTimeout(5);
        pApp->ProcessPendingEvents();
    }
    else
    {
        std::this_thread::sleep_for(poll);
    }
}

} // namespace

bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout,
               std::chrono::microseconds poll)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        if (wxAppConsole* const pApp = wxAppConsole::GetInstance())
            pApp->ProcessPendingEvents();
        // Checked before the deadline, so even a timeout of 0 handles the queue once and tests the
        // condition once.
        if (pred())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        PumpOnce(poll);
    }
}

void PumpFor(std::chrono::milliseconds duration)
{
    PumpUntil([] { return false; }, duration);
}

void PumpPending()
{
    if (wxApp* const pGui = GuiApp())
    {
        // Handlers may queue further events; repeated passes pick those up, and the fixed number
        // ends the loop even if they keep queueing.
        for (int i = 0; i < 5; ++i)
            Yield(*pGui);
    }
    else if (wxAppConsole* const pApp = wxAppConsole::GetInstance())
    {
        pApp->ProcessPendingEvents();
    }
}

CEventLoop::CEventLoop()
{
    wxAppConsole* const pApp = wxAppConsole::GetInstance();
    if (pApp == nullptr)
        throw std::logic_error("CEventLoop needs the toolkit: register a CWxEnvironment");
    m_pLoop.reset(pApp->GetTraits()->CreateEventLoop());
    m_pActivator = std::make_unique<wxEventLoopActivator>(m_pLoop.get());
}

CEventLoop::~CEventLoop()
{
    if (wxAppConsole* const pApp = wxAppConsole::GetInstance())
        pApp->ProcessPendingEvents();
    // The activator goes first, since it puts back the loop that was active before; the other
    // order would leave a deleted loop active.
    m_pActivator.reset();
    m_pLoop.reset();
}

} // namespace Kettro::Test

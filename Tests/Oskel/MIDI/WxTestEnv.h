// wxWidgets set-up for test programs, and pumping of queued events on the GUI thread.
#pragma once

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

#include <chrono>
#include <thread>

namespace Kettro::Test
{

// Initialises wxWidgets for the whole test program: a console application, or the application
// that makeApp makes (a GUI one needs a display, e.g. under xvfb-run; only GUI tests pass one,
// so the others link no GUI library). Register it with
//   ::testing::AddGlobalTestEnvironment(new CWxEnvironment(makeApp));
class CWxEnvironment : public ::testing::Environment
{
public:
    using MakeAppFn = wxAppConsole* (*)();
    explicit CWxEnvironment(MakeAppFn makeApp = nullptr) : m_makeApp(makeApp) {}

    void SetUp() override
    {
        if (m_makeApp != nullptr)
            wxAppConsole::SetInstance(m_makeApp()); // owned by wxWidgets; freed by wxEntryCleanup
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "wxWidgets could not be initialised";
        if (m_makeApp != nullptr)
        {
            ASSERT_TRUE(wxTheApp->CallOnInit());
        }
    }
    void TearDown() override { wxEntryCleanup(); }

private:
    MakeAppFn m_makeApp;
};

// Handles queued events on this thread until pred() holds; false after the timeout.
template <class TPred>
bool PumpUntil(TPred pred, std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        if (wxAppConsole* pApp = wxAppConsole::GetInstance())
            pApp->ProcessPendingEvents();
        if (pred())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Handles queued events for a while, for checks that nothing arrives.
inline void PumpFor(std::chrono::milliseconds duration)
{
    PumpUntil([] { return false; }, duration);
}

} // namespace Kettro::Test

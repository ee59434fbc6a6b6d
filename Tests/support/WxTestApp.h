// Runs the toolkit for a GUI test program: gives the process a private home and configuration
// folder (so tests never touch the user's settings), starts the toolkit on the display given
// by $DISPLAY with the application object the program chooses, and shuts it down after the
// last test. Each test case runs in a process of its own (gtest_discover_tests).
#pragma once

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

namespace KettroTest
{

// A fresh folder under $TMPDIR (or /tmp) for this process; HOME and XDG_CONFIG_HOME point
// into it.
inline std::string MakePrivateHome()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/kettro-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return std::string();
    setenv("HOME", pattern.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);
    return pattern;
}

class CWxEnvironment : public ::testing::Environment
{
public:
    explicit CWxEnvironment(std::function<wxApp*()> makeApp) : m_makeApp(std::move(makeApp)) {}

    void SetUp() override
    {
        m_home = MakePrivateHome();
        ASSERT_FALSE(m_home.empty());
        setenv("NO_AT_BRIDGE", "1", 1); // no accessibility bus: nothing here reads it
        wxApp::SetInstance(m_makeApp());
        static char arg0[] = "kettro-test";
        static char* argv[] = {arg0, nullptr};
        int argc = 1;
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display? run under xvfb-run";
        m_started = true;
        // Log messages go to stderr: a message box would wait for a click that never comes.
        delete wxLog::SetActiveTarget(new wxLogStderr);
    }

    void TearDown() override
    {
        if (m_started)
            wxEntryCleanup();
        if (!m_home.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_home, ignored);
        }
    }

    const std::string& Home() const { return m_home; }

private:
    std::function<wxApp*()> m_makeApp;
    std::string m_home;
    bool m_started = false;
};

// Runs pending events until the queue is empty, so shows, moves and paints take effect.
inline void Yield()
{
    for (int i = 0; i < 5; ++i)
        wxTheApp->Yield(true);
}

} // namespace KettroTest

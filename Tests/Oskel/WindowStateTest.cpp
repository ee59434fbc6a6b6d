// Window-state rules against the real display of the X server the test runs on.
#include "Oskel/Application.h"

#include "WxTest.h"

#include <wx/config.h>
#include <wx/display.h>
#include <wx/filefn.h>

#include <optional>

namespace
{
// Null until the factory below has run, so code inside a test may use it but another static
// initialiser may not.
Oskel::CApplication* g_app = nullptr;

// Registered by a static initialiser because googletest must know an environment before
// RUN_ALL_TESTS starts; googletest then owns and deletes the object.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new Kettro::Test::CWxEnvironment(
    []
    {
        g_app = new Oskel::CApplication("Kettro Window Test");
        return g_app;
    }));

// A point that lies on no display of any sane arrangement.
const wxPoint kOffDisplay(-30000, -30000);

class WindowStateTest : public ::testing::Test
{
protected:
    // Each test runs between its own OnInit and OnExit. A failed ASSERT here skips the test body,
    // but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(g_app->OnInit());
        m_config = g_app->GetConfig();
        ASSERT_NE(m_config, nullptr);
        // Settings outlive OnExit in the store, so a window state left by an earlier test would
        // otherwise be loaded by this one.
        m_config->DeleteGroup(Oskel::s_kWinRegPath);
        // The fallback position (44, 22) has to lie on a display, as the expected values are
        // measured on the one that holds it. wxNOT_FOUND is -1 and would become a huge index in
        // the cast below.
        ASSERT_NE(wxDisplay::GetFromPoint(wxPoint(44, 22)), wxNOT_FOUND) << "needs a display";
        m_display = wxDisplay(static_cast<unsigned>(wxDisplay::GetFromPoint(wxPoint(44, 22))))
                        .GetGeometry();
    }

    void TearDown() override { g_app->OnExit(); }

    // An empty optional leaves its key out of the store, which is a different case from a stored 0
    // or false.
    struct SStored
    {
        std::optional<long> x, y, width, height;
        std::optional<bool> maximized;
    };

    void Store(const SStored& s)
    {
        // Without this, a key that the row leaves empty would keep the value of the row before.
        m_config->DeleteGroup(Oskel::s_kWinRegPath);
        m_config->SetPath(Oskel::s_kWinRegPath);
        if (s.x)
            m_config->Write(Oskel::s_kWinPosX, *s.x);
        if (s.y)
            m_config->Write(Oskel::s_kWinPosY, *s.y);
        if (s.width)
            m_config->Write(Oskel::s_kWinSizeX, *s.width);
        if (s.height)
            m_config->Write(Oskel::s_kWinSizeY, *s.height);
        if (s.maximized)
            m_config->Write(Oskel::s_kWinMaximize, *s.maximized);
        // The current path is a state of the shared config object, so it goes back to the root for
        // the next user.
        m_config->SetPath("/");
    }

    long ReadLong(const wxString& key) const
    {
        // A missing key is reported without ending the test, and the caller's other comparisons
        // still run against -1.
        long value = -1;
        EXPECT_TRUE(m_config->Read(wxString(Oskel::s_kWinRegPath) + "/" + key, &value)) << key;
        return value;
    }

    // Default 800 × 600 centred on the display that holds (44, 22), never above y 22.
    wxPoint CentredDefault() const
    {
        // On a 1920 × 1080 display at (0, 0) this gives (560, 240). On one only 600 high the
        // centred y would be 0, so 22 is used.
        return wxPoint(m_display.x + (m_display.width - 800) / 2,
                       std::max(22, m_display.y + (m_display.height - 600) / 2));
    }

    // Borrowed from the application, so not deleted here; SetUp fetches it again because each test
    // reopens the application.
    wxConfigBase* m_config = nullptr;
    wxRect m_display;
};

TEST_F(WindowStateTest, LoadAppliesTheScreenRules)
{
    const wxRect& d = m_display;
    // The row "y 21" stores no maximised flag and expects false, so a complete state without the
    // flag loads as not maximised. In "three of four keys" the stored false is not read at all.
    // The row that expects 900 × 800 needs a display at least that large, or the size would be cut
    // to it.
    const struct
    {
        const char* what;
        SStored stored;
        wxPoint defaultPos; // (44, 22) unless a row changes it
        wxSize maxSize;     // (-1, -1): no maximum
        wxPoint pos;
        wxSize size;
        bool maximized; // the flag starts true; rows without a complete state leave it
    } cases[] = {
        {"nothing stored", {}, {44, 22}, {-1, -1}, CentredDefault(), {800, 600}, true},
        {"three of four keys",
         {100, 100, 640, std::nullopt, false},
         {44, 22},
         {-1, -1},
         CentredDefault(),
         {800, 600},
         true},
        {"complete state kept",
         {100, 120, 640, 480, false},
         {44, 22},
         {-1, -1},
         {100, 120},
         {640, 480},
         false},
        {"position on no display",
         {kOffDisplay.x, kOffDisplay.y, 640, 480, false},
         {44, 22},
         {-1, -1},
         {44, 22},
         {640, 480},
         false},
        {"position on no display, other default",
         {kOffDisplay.x, kOffDisplay.y, 640, 480, false},
         {300, 300},
         {-1, -1},
         {44, 22},
         {640, 480},
         false},
        {"too small", {100, 100, 50, 20, false}, {44, 22}, {-1, -1}, {100, 100}, {100, 50}, false},
        {"larger than the display",
         {100, 100, d.width + 500, d.height + 500, false},
         {44, 22},
         {-1, -1},
         {100, 100},
         {d.width, d.height},
         false},
        {"maximum size wins over a larger display",
         {100, 100, 900, 800, false},
         {44, 22},
         {700, 500},
         {100, 100},
         {700, 500},
         false},
        {"maximum with one -1 component is no maximum",
         {100, 100, 900, 800, false},
         {44, 22},
         {700, -1},
         {100, 100},
         {900, 800},
         false},
        {"y 0 moves to 22",
         {100, 0, 640, 480, false},
         {44, 22},
         {-1, -1},
         {100, 22},
         {640, 480},
         false},
        {"y 21 moves to 22",
         {100, 21, 640, 480, std::nullopt},
         {44, 22},
         {-1, -1},
         {100, 22},
         {640, 480},
         false},
        {"y 22 stays",
         {100, 22, 640, 480, false},
         {44, 22},
         {-1, -1},
         {100, 22},
         {640, 480},
         false},
        {"maximised keeps y 0",
         {100, 0, 640, 480, true},
         {44, 22},
         {-1, -1},
         {100, 0},
         {640, 480},
         true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Store(c.stored);
        g_app->SetDefaultPosition(c.defaultPos);
        g_app->SetMaxSize(c.maxSize);
        // Four numbers make a state complete; the maximised flag does not count.
        const bool complete = c.stored.x && c.stored.y && c.stored.width && c.stored.height;
        EXPECT_EQ(g_app->IsWindowStateValid(), complete);

        // None of the rows expects (-1, -1), so a value that the load leaves untouched shows up.
        wxPoint pos(-1, -1);
        wxSize size(-1, -1);
        bool maximized = true;
        g_app->LoadWindowState(pos, size, &maximized);
        EXPECT_EQ(pos, c.pos);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(maximized, c.maximized);

        g_app->LoadWindowState(pos, size, nullptr); // no flag wanted: must not crash
    }
}

TEST_F(WindowStateTest, SaveKeepsTheWindowOnADisplayButIgnoresTheMaximum)
{
    const wxRect& d = m_display;
    // Smaller than the 900 × 800 row below, so a save that applied the maximum would store 700 ×
    // 500 and fail.
    g_app->SetMaxSize(wxSize(700, 500));
    // The row at (0, 0) expects y 0 in the store: the move to y 22 belongs to loading, not to
    // saving.
    const struct
    {
        const char* what;
        wxPoint pos;
        wxSize size;
        bool maximized;
        long x, y, width, height;
    } cases[] = {
        {"plain", {100, 120}, {640, 480}, false, 100, 120, 640, 480},
        {"maximum not applied", {100, 120}, {900, 800}, true, 100, 120, 900, 800},
        {"too small", {100, 120}, {10, 10}, false, 100, 120, 100, 50},
        {"larger than the display",
         {0, 0},
         {d.width + 1, d.height + 1},
         false,
         0,
         0,
         d.width,
         d.height},
        // Stored where the window will reappear, sized for the display there.
        {"position on no display", kOffDisplay, {640, 480}, false, 44, 22, 640, 480},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Removes the row before, so a key that the save forgets is missing instead of holding an
        // old value.
        m_config->DeleteGroup(Oskel::s_kWinRegPath);
        g_app->SaveWindowState(c.pos, c.size, c.maximized);
        EXPECT_EQ(ReadLong(Oskel::s_kWinPosX), c.x);
        EXPECT_EQ(ReadLong(Oskel::s_kWinPosY), c.y);
        EXPECT_EQ(ReadLong(Oskel::s_kWinSizeX), c.width);
        EXPECT_EQ(ReadLong(Oskel::s_kWinSizeY), c.height);
        // Starts as the opposite of the expected flag, so the comparison passes only if Read has
        // really changed it.
        bool maximized = !c.maximized;
        EXPECT_TRUE(m_config->Read(wxString(Oskel::s_kWinRegPath) + "/" + Oskel::s_kWinMaximize,
                                   &maximized));
        EXPECT_EQ(maximized, c.maximized);
    }
}

TEST_F(WindowStateTest, HelpersCentreAndRestrictOnTheDisplay)
{
    const wxRect& d = m_display;
    wxPoint pos(44, 22);
    // Odd sizes pin down the rounding: on a display 1920 wide, (1920 - 301) / 2 gives 809.
    g_app->CenterInScreen(pos, wxSize(301, 201));
    EXPECT_EQ(pos, wxPoint(d.x + (d.width - 301) / 2, d.y + (d.height - 201) / 2));

    // Centring has no display to measure here and leaves the point alone; only RestrictPosToScreen
    // brings it back.
    pos = kOffDisplay;
    g_app->CenterInScreen(pos, wxSize(301, 201));
    EXPECT_EQ(pos, kOffDisplay);
    g_app->RestrictPosToScreen(pos);
    EXPECT_EQ(pos, wxPoint(44, 22));

    // One component breaks the upper bound and the other the lower one, so a single call shows
    // that each is corrected by itself.
    wxSize size(d.width * 2, 10);
    g_app->RestrictSizeToScreen(wxPoint(0, 0), size);
    EXPECT_EQ(size, wxSize(d.width, 50));
    // With no display under the point the size passed in does not matter: the default 800 × 600
    // replaces it.
    g_app->RestrictSizeToScreen(kOffDisplay, size);
    EXPECT_EQ(size, wxSize(800, 600));
}

// The toolkit's file store of Linux; on Windows the settings are in the registry.
#ifndef _WIN32
// Regression: the store did not create a missing config folder, so nothing was ever saved.
TEST_F(WindowStateTest, SettingsAreWrittenToTheXdgConfigFolderEvenWhenItIsMissing)
{
    m_config->Write("/Probe/Value", 7L);
    g_app->OnExit(); // writes the store
    // The environment of the test run must set this variable; without it there is no folder to
    // look in.
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(configHome, nullptr);
    // The file name is the name given to CApplication at the top plus ".conf", so the two must
    // change together.
    const wxString expected = wxString(configHome) + "/Kettro Window Test.conf";
    EXPECT_TRUE(wxFileExists(expected)) << expected;
    ASSERT_TRUE(g_app->OnInit()); // TearDown closes it again
}
#endif

} // namespace

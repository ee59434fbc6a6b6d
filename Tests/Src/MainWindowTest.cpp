// The main window as the real start-up leaves it, driven through its public interfaces.
#include "App.h"
#include "FrmMain.h"

#include "WxTestApp.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <cmath>
#include <limits>

namespace
{
// Starts the real application object once per test, finds its main frame and checks the controls
// after calls such as OnConnect, OnBusy and SetProgress. One application object, made by the
// environment's factory below, serves all tests, while the frame is new for each. The fixture's
// helpers look controls up by resource name and compare their state, so the tests read as short
// sequences of state changes.
CApp* g_app = nullptr;

// Registration happens during static initialisation, before the tests run, and googletest takes
// ownership of the environment. The lambda captures nothing and hands the application over through
// g_app.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new KettroTest::CWxEnvironment(
    []
    {
        g_app = new CApp;
        return g_app;
    }));

const char* const kBankCommands[] = {"PERF_BANK_DOWNLOAD", "PATCH_BANK_DOWNLOAD",
                                     "PERF_BANK_UPLOAD", "PATCH_BANK_UPLOAD"};
const char* const kMidiCommands[] = {"MIDI_PORTS", "MIDI_TEST"};

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body but not TearDown, which therefore has to
        // cope with a null m_frame.
        ASSERT_TRUE(g_app->OnInit());
        m_frame = dynamic_cast<CFrmMain*>(g_app->GetTopWindow());
        ASSERT_NE(m_frame, nullptr);
        KettroTest::Yield();
    }

    void TearDown() override
    {
        // Destroy only queues a top-level window for deletion. The Yield that follows gives the
        // event loop a turn before OnExit ends the application.
        if (m_frame != nullptr)
            m_frame->Destroy();
        KettroTest::Yield();
        g_app->OnExit();
    }

    // The ASSERT macros need a function returning void, so a missing control or one of the wrong
    // class is recorded here and null is returned.
    template <typename T> T* Control(const char* name) const
    {
        T* control = dynamic_cast<T*>(m_frame->FindWindow(XRCID(name)));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    // Menu item and button of one command, e.g. "MIDI_TEST".
    void ExpectCommand(const char* command, bool enabled) const
    {
        const wxString menuName = wxString("ID_MENUITEM_") + command;
        const wxString buttonName = wxString("ID_TOOL_") + command;
        SCOPED_TRACE(command);
        // XRCID gives an unknown name a new id instead of failing, so a misspelt command shows up
        // as a missing item or button. A failed ASSERT leaves only this helper; the calling test
        // goes on.
        wxMenuItem* item = m_frame->GetMenuBar()->FindItem(XRCID(menuName));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->IsEnabled(), enabled);
        wxWindow* button = m_frame->FindWindow(XRCID(buttonName));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->IsEnabled(), enabled);
    }

    void ExpectCommands(bool midi, bool bank) const
    {
        for (const char* command : kMidiCommands)
            ExpectCommand(command, midi);
        for (const char* command : kBankCommands)
            ExpectCommand(command, bank);
    }

    void ExpectIndicator(bool connected) const
    {
        EXPECT_EQ(Control<wxStaticText>("ID_TEXT_CONNECTED")->GetLabel(),
                  connected ? "Connected" : "Disconnected");
        // Exactly one of the two bitmaps may be shown, so both are checked against the same flag.
        EXPECT_EQ(Control<wxStaticBitmap>("ID_BITMAP_CONNECTED")->IsShown(), connected);
        EXPECT_EQ(Control<wxStaticBitmap>("ID_BITMAP_NOT_CONNECTED")->IsShown(), !connected);
    }

    void PressCancel() const
    {
        auto* cancel = Control<wxButton>("ID_BUTTON_CANCEL");
        wxCommandEvent click(wxEVT_BUTTON, cancel->GetId());
        click.SetEventObject(cancel);
        // ProcessEvent runs the handlers before it returns, so no Yield is needed. As a command
        // event, the click can also travel up to handlers in the parent windows.
        cancel->GetEventHandler()->ProcessEvent(click);
    }

    CFrmMain* m_frame = nullptr;
};

TEST_F(MainWindowTest, AfterStartWaitsDisconnectedWithOnlyMidiCommands)
{
    EXPECT_EQ(m_frame->GetTitle(), "Kettro Manager");
    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_EQ(m_frame->GetClientSize(), wxSize(510, 290));
    EXPECT_EQ(Control<wxStaticText>("ID_TEXT_STATUS")->GetLabel(),
              "Please select MIDI ports to get started");
    ExpectIndicator(false);
    EXPECT_FALSE(Control<wxButton>("ID_BUTTON_CANCEL")->IsEnabled());
    EXPECT_EQ(Control<wxGauge>("ID_GAUGE")->GetValue(), 0);
    ExpectCommands(true, false);
}

TEST_F(MainWindowTest, ConnectionStateDrivesIndicatorAndCommands)
{
    m_frame->OnConnect(true);
    ExpectIndicator(true);
    ExpectCommands(true, true);

    m_frame->OnConnect(false);
    ExpectIndicator(false);
    ExpectCommands(true, false);
}

TEST_F(MainWindowTest, TransferDisablesEverythingAndOnlyCancelWhileBusy)
{
    m_frame->OnConnect(true);
    m_frame->OnBusy();
    EXPECT_TRUE(Control<wxButton>("ID_BUTTON_CANCEL")->IsEnabled());
    ExpectCommands(false, false);

    m_frame->OnReady();
    EXPECT_FALSE(Control<wxButton>("ID_BUTTON_CANCEL")->IsEnabled());
    // The bank commands come back without a second OnConnect, so the frame must remember the
    // connection while it is busy.
    ExpectCommands(true, true);
}

TEST_F(MainWindowTest, SetProgressTruncatesToWholePercentInsideTheGauge)
{
    const struct
    {
        float percent;
        int value;
    } cases[] = {
        {0.0f, 0},
        {100.0f, 100},
        {99.9f, 99},
        {50.5f, 50},
        {0.99f, 0},
        {-5.0f, 0},    // below the range: empty, not a toolkit assertion
        {250.0f, 100}, // above the range: full
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    auto* gauge = Control<wxGauge>("ID_GAUGE");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.percent);
        EXPECT_FALSE(m_frame->SetProgress(c.percent));
        EXPECT_EQ(gauge->GetValue(), c.value);
    }
}

// SetProgress carries the cancel request back to the caller. Both presses fall between the calls
// with 10 and 20, so the call with 20 returns true and uses the request up, and the call with 30
// returns false.
TEST_F(MainWindowTest, CancelIsReportedExactlyOnce)
{
    m_frame->OnConnect(true);
    m_frame->OnBusy();
    EXPECT_FALSE(m_frame->SetProgress(10));

    PressCancel();
    PressCancel(); // a double click is still one request
    EXPECT_TRUE(m_frame->SetProgress(20));
    EXPECT_FALSE(m_frame->SetProgress(30));
}

TEST_F(MainWindowTest, DumpLayout)
{
    // Prints the direct children only and compares nothing. The casts are needed because printf
    // cannot take wx buffer objects, and the temporary buffers live until the call is over.
    for (wxWindow* child : m_frame->GetChildren())
        std::printf("%s %s %d,%d %dx%d shown=%d\n", (const char*)child->GetName().mb_str(),
                    (const char*)wxString(child->GetClassInfo()->GetClassName()).mb_str(),
                    child->GetPosition().x, child->GetPosition().y, child->GetSize().x,
                    child->GetSize().y, child->IsShown());
}

} // namespace

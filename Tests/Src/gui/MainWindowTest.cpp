// The main window as the real start-up leaves it, driven through its public interfaces.
#include "App.h"
#include "FrmMain.h"
#include "FrmMidiMonitor.h"
#include "MidiMonitor.h"
#include "ToolBarHandler.h"

#include "WxTest.h"

#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/dcmemory.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// Runs the real start-up before each test, takes the application's top window as the main frame,
// and checks what its controls, menus, message boxes and stored settings show after calls to
// public methods or events sent to it. One application object serves all the tests through g_app,
// while the frame is made in SetUp and destroyed in TearDown. Dialog hooks answer the modal
// dialogs, since a test has no user to close them. Events are pumped where work finishes only in
// the event loop, such as the deletion of a window. The last tests drive CToolBarHandler on the
// same frame's buttons, and the bitmap list behind it directly.
CApp* g_app = nullptr;

// Registered during static initialisation, before any test runs. The lambda puts off making the
// CApp until the environment calls it and leaves the pointer in g_app. GoogleTest owns the
// registered environment, so nothing here deletes it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new Kettro::Test::CWxEnvironment(
    []
    {
        g_app = new CApp;
        return g_app;
    }));

const char* const kBankCommands[] = {"PERF_BANK_DOWNLOAD", "PATCH_BANK_DOWNLOAD",
                                     "PERF_BANK_UPLOAD", "PATCH_BANK_UPLOAD"};
const char* const kMidiCommands[] = {"MIDI_PORTS", "MIDI_TEST"};

// Cancels the MIDI port dialog, which a start without remembered ports offers, and counts it.
class CPortDialogCanceller : public wxModalDialogHook
{
public:
    // The hook is active exactly as long as the object lives.
    CPortDialogCanceller() { Register(); }
    ~CPortDialogCanceller() override { Unregister(); }
    // A copy would never have been registered, yet its destructor would unregister it.
    CPortDialogCanceller(const CPortDialogCanceller&) = delete;
    CPortDialogCanceller& operator=(const CPortDialogCanceller&) = delete;

    int count = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        // wxID_NONE lets ShowModal carry on as usual, so a dialog with another title really opens.
        // Any other value becomes the result of ShowModal without the dialog being shown.
        if (dialog->GetTitle() != "MIDI Interfaces")
            return wxID_NONE;
        ++count;
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hook has to exist before OnInit: a port dialog offered with no hook in place would
        // sit in its own modal loop and the test would hang.
        m_pPortDialog = std::make_unique<CPortDialogCanceller>();
        ASSERT_TRUE(g_app->OnInit());
        m_frame = dynamic_cast<CFrmMain*>(g_app->GetTopWindow());
        // A failed ASSERT here skips the test body, but TearDown still runs, which is why it has
        // to cope with a null frame.
        ASSERT_NE(m_frame, nullptr);
        Kettro::Test::PumpPending();
    }

    void TearDown() override
    {
        // Null when SetUp failed, or when the test closed the window itself and cleared the
        // pointer.
        if (m_frame != nullptr)
            m_frame->Destroy();
        // Destroy on a top-level window only queues the deletion, so the events are pumped to
        // carry it out before OnExit.
        Kettro::Test::PumpPending();
        g_app->OnExit();
        // The hook goes last, so a port dialog that comes up while the window is closing is still
        // cancelled.
        m_pPortDialog.reset();
    }

    // Looks a control up by its resource name. The cast makes a missing control and one of another
    // class both come back as null. EXPECT is used because ASSERT works only in functions that
    // return void.
    template <typename T> T* Control(const char* name) const
    {
        T* control = dynamic_cast<T*>(m_frame->FindWindow(XRCID(name)));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    // Menu item and button of one command, e.g. "MIDI_TEST".
    void ExpectCommand(const char* command, bool enabled) const
    {
        // "MIDI_TEST" becomes ID_MENUITEM_MIDI_TEST for the menu and ID_TOOL_MIDI_TEST for the
        // button. The two must agree, so both are held to the same flag.
        const wxString menuName = wxString("ID_MENUITEM_") + command;
        const wxString buttonName = wxString("ID_TOOL_") + command;
        SCOPED_TRACE(command);
        wxMenuItem* item = m_frame->GetMenuBar()->FindItem(XRCID(menuName));
        // ASSERT leaves only this helper, so the caller's loop still checks the remaining
        // commands.
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->IsEnabled(), enabled);
        wxWindow* button = m_frame->FindWindow(XRCID(buttonName));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->IsEnabled(), enabled);
    }

    // The two groups switch separately. The tests expect (true, false) when disconnected, (true,
    // true) when connected and (false, false) during a transfer.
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
        // Two bitmaps take turns: exactly one of them may be shown in either state.
        EXPECT_EQ(Control<wxStaticBitmap>("ID_BITMAP_CONNECTED")->IsShown(), connected);
        EXPECT_EQ(Control<wxStaticBitmap>("ID_BITMAP_NOT_CONNECTED")->IsShown(), !connected);
        // The label shows whole inside its box on the backdrop (whose border is at x = 155),
        // whatever the system's font.
        const auto* label = Control<wxStaticText>("ID_TEXT_CONNECTED");
        EXPECT_LE(label->GetTextExtent(label->GetLabel()).x, label->GetSize().x);
        // GetRight is the last pixel inside the rectangle, counted from the parent's left edge. A
        // label at x = 100 that is 55 wide ends at 154 and passes; one pixel more touches the
        // border and fails.
        EXPECT_LT(label->GetRect().GetRight(), 155);
    }

    // ProcessEvent handles the click before it returns, so the caller can check its effect at once
    // without pumping. As a command event it also climbs to the parent windows if the button does
    // not handle it.
    void PressCancel() const
    {
        auto* cancel = Control<wxButton>("ID_BUTTON_CANCEL");
        wxCommandEvent click(wxEVT_BUTTON, cancel->GetId());
        click.SetEventObject(cancel);
        cancel->GetEventHandler()->ProcessEvent(click);
    }

    // Not owned: the toolkit deletes the window after Destroy. A test that closes the window must
    // set this to null, or TearDown would use a dead pointer.
    CFrmMain* m_frame = nullptr;
    std::unique_ptr<CPortDialogCanceller> m_pPortDialog;
};

TEST_F(MainWindowTest, AfterStartWaitsDisconnectedWithOnlyMidiCommands)
{
    // No ports remembered: the port dialog was offered once, and cancelled. The search starts
    // when the window is first painted, which may come after the start's pending events.
    EXPECT_TRUE(Kettro::Test::PumpUntil([this] { return m_pPortDialog->count > 0; },
                                        std::chrono::seconds(10)));
    // Pumped once more after the first offer, so that a second one already waiting would be
    // counted before the check for exactly one.
    Kettro::Test::PumpPending();
    EXPECT_EQ(m_pPortDialog->count, 1);
    EXPECT_EQ(m_frame->GetEngine(), nullptr);
    EXPECT_EQ(m_frame->GetTitle(), "Kettro Manager");
    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_EQ(m_frame->GetClientSize(), wxSize(510, 290));
    EXPECT_EQ(Control<wxStaticText>("ID_TEXT_STATUS")->GetLabel(),
              "Please select MIDI ports to get started");
    ExpectIndicator(false);
    EXPECT_FALSE(Control<wxButton>("ID_BUTTON_CANCEL")->IsEnabled());
    EXPECT_EQ(Control<wxGauge>("ID_GAUGE")->GetValue(), 0);
    // No transfer: its place beside Cancel shows nothing, not even an empty box.
    EXPECT_FALSE(Control<wxStaticText>("ID_TEXT_POSITION_BANK")->IsShown());
    EXPECT_FALSE(Control<wxStaticText>("ID_TEXT_POSITION_PROGRAM")->IsShown());
    ExpectCommands(true, false);
}

TEST_F(MainWindowTest, MainWindowVisibilityIsTheTopWindows)
{
    EXPECT_TRUE(g_app->IsMainWindowVisible());
    m_frame->Hide();
    EXPECT_FALSE(g_app->IsMainWindowVisible());
    m_frame->Show();
    // Called on a window that is already visible, this must leave it visible.
    CApp::BringToFront();
    EXPECT_TRUE(g_app->IsMainWindowVisible());
}

// Regression: the working folder was read and written in whatever group the store was in, so
// it was found only after the MIDI settings had left the store in "/MIDI/Out/". Its key is
// absolute now, where earlier versions stored it, whatever the current group.
TEST_F(MainWindowTest, WorkingDirIsStoredUnderItsOwnKeyWhateverTheStoresCurrentGroup)
{
    wxConfigBase* config = g_app->GetConfig();
    for (const char* group : {"/", "/MIDI/In", "/MIDI/Out"})
    {
        SCOPED_TRACE(group);
        config->SetPath(group);
        // Each round stores a different folder, "/data/", "/data/MIDI/In" and "/data/MIDI/Out", so
        // a value left from the round before cannot pass for the new one.
        const wxString folder = wxString("/data") + group;
        g_app->SaveWorkingDir(folder);
        // The root is "" in the file store (Linux) and "/" in the registry's (Windows).
        const wxString path = config->GetPath();
        // Saving must leave the store in the group it was in. Both sides turn "/" into an empty
        // string, so either spelling of the root compares equal.
        EXPECT_EQ(path == "/" ? wxString() : path,
                  wxString(group) == "/" ? wxString() : wxString(group));
        EXPECT_EQ(config->Read("/MIDI/Out/WorkingDir", ""), folder);
        // The load runs from the root, a different group from the one the save ran in for two of
        // the three rounds, so neither may depend on the current group.
        config->SetPath("/");
        EXPECT_EQ(g_app->LoadWorkingDir(), folder);
    }
    // A relative key written while the root was current would have left this entry behind.
    EXPECT_FALSE(config->HasEntry("/WorkingDir"));
}

TEST_F(MainWindowTest, ConnectionStateDrivesIndicatorAndCommands)
{
    m_frame->OnConnect(true);
    ExpectIndicator(true);
    ExpectCommands(true, true);

    // Going back proves that the state is followed both ways, not only switched on.
    m_frame->OnConnect(false);
    ExpectIndicator(false);
    ExpectCommands(true, false);
}

TEST_F(MainWindowTest, TransferDisablesEverythingAndOnlyCancelWhileBusy)
{
    // Connected first, so that all commands are on before the transfer and OnReady has both groups
    // to bring back.
    m_frame->OnConnect(true);
    m_frame->OnBusy();
    EXPECT_TRUE(Control<wxButton>("ID_BUTTON_CANCEL")->IsEnabled());
    ExpectCommands(false, false);

    m_frame->OnReady();
    EXPECT_FALSE(Control<wxButton>("ID_BUTTON_CANCEL")->IsEnabled());
    ExpectCommands(true, true);
}

TEST_F(MainWindowTest, SetProgressTruncatesToWholePercentInsideTheGauge)
{
    // Fractions are cut off, not rounded: 99.9 gives 99, so the gauge reads full only from 100 on.
    // NaN compares false with both limits and has no defined conversion to int, so it needs its
    // own row.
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
    // The gauge keeps its value between rounds, so the order matters. The NaN row follows 250,
    // which left the gauge at 100; a call that merely ignored NaN would leave it there and fail.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.percent);
        // The return value tells whether Cancel was pressed, not whether the percentage was in
        // range.
        EXPECT_FALSE(m_frame->SetProgress(c.percent));
        EXPECT_EQ(gauge->GetValue(), c.value);
    }
}

TEST_F(MainWindowTest, CancelIsReportedExactlyOnce)
{
    m_frame->OnConnect(true);
    m_frame->OnBusy();
    EXPECT_FALSE(m_frame->SetProgress(10));

    PressCancel();
    PressCancel(); // a double click is still one request
    // Reporting the request also uses it up, so the next call returns false although Cancel was
    // pressed twice.
    EXPECT_TRUE(m_frame->SetProgress(20));
    EXPECT_FALSE(m_frame->SetProgress(30));
}

// Regression: a Cancel stayed set for the next transfer when the one it was meant for ended
// without asking again.
TEST_F(MainWindowTest, ACancelBelongsToOneTransfer)
{
    m_frame->OnConnect(true);
    m_frame->OnBusy();
    PressCancel();
    m_frame->OnReady(); // the transfer failed before it noticed
    m_frame->OnBusy();
    EXPECT_FALSE(m_frame->SetProgress(10)) << "the next transfer is not cancelled";
}

// Answers every modal message box with OK and keeps what it showed.
class CMessageBoxRecorder : public wxModalDialogHook
{
public:
    struct SShown
    {
        wxString caption;
        wxString message;
        long style;
    };

    CMessageBoxRecorder() { Register(); }
    ~CMessageBoxRecorder() override { Unregister(); }

    std::vector<SShown> shown;

protected:
    // Returning wxID_OK keeps the dialog from opening at all. A dialog that is not a message box
    // gets the same answer but leaves no entry in the list.
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            shown.push_back({box->GetTitle(), box->GetMessage(), box->GetMessageDialogStyle()});
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// Regression: the status line dropped an '&' (taken for a mnemonic) and clipped long texts, and
// a long message could be read whole only in its tooltip.
TEST_F(MainWindowTest, StatusLineShowsTextLiterallyOverTwoLinesAndWholeOnAClick)
{
    auto* status = Control<wxStaticText>("ID_TEXT_STATUS");
    // The event goes straight to the control and is handled before the call returns, so the
    // recorder can be checked right after a click.
    auto click = [status]
    {
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.SetEventObject(status);
        status->ProcessWindowEvent(up);
    };
    auto fits = [status](const wxString& shown)
    {
        // The '\0' turns off the escape character, which is a backslash by default, so a backslash
        // in a message would stay as it is.
        for (const wxString& line : wxSplit(shown, '\n', '\0'))
            if (status->GetTextExtent(line).x > status->GetClientSize().x)
                return false;
        return true;
    };
    CMessageBoxRecorder recorder;
    const wxString ampersand = "Kit Bank B saved to file Rock & Roll.";
    m_frame->SetStatusLabel(ampersand);
    // GetLabelText strips mnemonics: a lone '&' in the label would vanish here, while a doubled
    // one reads back as a single '&'.
    EXPECT_EQ(status->GetLabelText(), ampersand);
    EXPECT_EQ(status->GetToolTipText(), "") << "a text that fits needs no tooltip";

    // Too long for one line, not for two: broken between words, nothing cut.
    const wxString twoLines = "Send Bank failed: The drum stopped answering or was unplugged.";
    m_frame->SetStatusLabel(twoLines);
    wxString shown = status->GetLabelText();
    EXPECT_NE(shown.Find('\n'), wxNOT_FOUND) << shown;
    // Joining the lines with a space gives back the original only if each break replaced exactly
    // one space.
    EXPECT_EQ(wxJoin(wxSplit(shown, '\n', '\0'), ' ', '\0'), twoLines);
    EXPECT_TRUE(fits(shown)) << shown;
    click();
    EXPECT_TRUE(recorder.shown.empty()) << "the line shows it whole";

    // The run of 300 letters has no space to break at, so the text can fit only by being
    // shortened.
    const wxString longText = "Bank archive seems corrupt: " + wxString('x', 300);
    m_frame->SetStatusLabel(longText);
    shown = status->GetLabelText();
    EXPECT_TRUE(shown.StartsWith("Bank archive seems corrupt")) << shown;
    EXPECT_TRUE(shown.EndsWith("...")) << shown;
    EXPECT_TRUE(fits(shown)) << shown;
    EXPECT_EQ(status->GetToolTipText(), longText);
    click();
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(recorder.shown[0].message, longText);

    // A short text after a long one must clear the tooltip, or the old message would still show
    // under the new one.
    m_frame->SetStatusLabel("Ready to roll");
    EXPECT_EQ(status->GetToolTipText(), "");
}

TEST_F(MainWindowTest, MenuItemsCarryLabelAcceleratorAndHelp)
{
    const struct
    {
        const char* name;
        int id; // for the stock items
        const char* label;
        const char* help;
    } items[] = {
        {"ID_MENUITEM_PATCH_BANK_UPLOAD", 0, "&Get Sound Bank From Drum..\tCtrl+G",
         "Get Sound bank from drum and save as a bank file"},
        {"ID_MENUITEM_PATCH_BANK_DOWNLOAD", 0, "&Send Sound Bank To Drum...\tCtrl+S",
         "Send Sound bank file to drum"},
        {"ID_MENUITEM_PERF_BANK_UPLOAD", 0, "&Get Kit Bank From Drum..\tCtrl+Shift+G",
         "Get Kit bank from drum and save as a bank file"},
        {"ID_MENUITEM_PERF_BANK_DOWNLOAD", 0, "&Send Kit Bank To Drum...\tCtrl+Shift+S",
         "Send Kit bank file to drum"},
        {"ID_MENUITEM_OPEN_BANK_FILE", 0, "&Open Bank File\u2026\tCtrl+O",
         "Show what a bank file holds"},
        {"ID_MENUITEM_UNDO_SEND", 0, "&Undo Last Send",
         "Send the safety copy of the last Send back to its bank"},
        {"ID_MENUITEM_BACKUP_ALL", 0, "&Back Up All Banks\u2026",
         "Get every kit and every drum bank into one folder"},
        {nullptr, wxID_EXIT, "E&xit\tCtrl+Q", "Exit Manager"},
        {"ID_MENUITEM_MIDI_PORTS", 0, "&Setup...", "Select MIDI Ports"},
        {"ID_MENUITEM_MIDI_TEST", 0, "&Test Connection", "Test MIDI connection"},
        {"ID_MENUITEM_MIDI_MONITOR", 0, "MIDI &Monitor", "Show every SysEx message in and out"},
        {nullptr, wxID_ABOUT, "&About...", nullptr}, // no help of its own: the toolkit's
    };
    wxMenuBar* bar = m_frame->GetMenuBar();
    // Fatal on a mismatch, because the labels below are read by index.
    ASSERT_EQ(bar->GetMenuCount(), 4u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    EXPECT_EQ(bar->GetMenuLabel(1), "&MIDI");
    EXPECT_EQ(bar->GetMenuLabel(2), "&View");
    EXPECT_EQ(bar->GetMenuLabel(3), "&Help");
    for (const auto& item : items)
    {
        // XRCID hands out its numbers at run time, so the table holds names. A null name selects
        // the stock id, such as wxID_EXIT.
        const int id = item.name != nullptr ? XRCID(item.name) : item.id;
        SCOPED_TRACE(item.label);
        wxMenuItem* menuItem = bar->FindItem(id);
        ASSERT_NE(menuItem, nullptr);
        // The ellipsis in some labels is not ASCII. FromUTF8 decodes it whatever the locale, while
        // a plain char string would go through the locale's own conversion.
        EXPECT_EQ(menuItem->GetItemLabel(), wxString::FromUTF8(item.label));
        if (item.help != nullptr)
        {
            EXPECT_EQ(menuItem->GetHelp(), item.help);
        }
    }
}

TEST_F(MainWindowTest, AboutAndDialogsShowTheirTextWithTheRightIcon)
{
    CMessageBoxRecorder recorder;
    wxCommandEvent about(wxEVT_MENU, wxID_ABOUT);
    // Each call returns only after its box was answered, so the entries are in call order: About,
    // the error, then the information.
    m_frame->GetEventHandler()->ProcessEvent(about);
    m_frame->ShowDialog("Get Bank", "Get Bank failed: no reply", CFrmMain::eDlgError);
    m_frame->ShowDialog("Send Bank", "Done", CFrmMain::eDlgInfo);

    ASSERT_EQ(recorder.shown.size(), 3u);
    EXPECT_EQ(recorder.shown[0].caption, "About Kettro Manager");
    EXPECT_TRUE(recorder.shown[0].message.StartsWith("Kettro Manager v1.26 build 70.\n\n"))
        << recorder.shown[0].message;
    // Regression: the notice, with its non-ASCII sign, vanished in the C locale.
    EXPECT_TRUE(recorder.shown[0].message.Contains(wxString::FromUTF8("Copyright \u00a9 Velmar")))
        << recorder.shown[0].message;
    // The style is a set of flags, so single bits are tested instead of the whole value.
    EXPECT_TRUE(recorder.shown[0].style & wxICON_INFORMATION);

    EXPECT_EQ(recorder.shown[1].caption, "Get Bank");
    EXPECT_EQ(recorder.shown[1].message, "Get Bank failed: no reply");
    EXPECT_TRUE(recorder.shown[1].style & wxICON_ERROR);
    EXPECT_TRUE(recorder.shown[1].style & wxOK);

    EXPECT_EQ(recorder.shown[2].caption, "Send Bank");
    EXPECT_TRUE(recorder.shown[2].style & wxICON_INFORMATION);
}

// The monitor window is a view of the application's log: it shows what was recorded before it
// opened and what comes later, and the command raises the open window instead of a second one.
TEST_F(MainWindowTest, MidiMonitorCommandShowsTheLogInOneWindow)
{
    // A frame of another maker: the monitor names the reason it is refused.
    const uint8_t otherMaker[] = {0xF0, 0x41, 0x7F, 0x1A, 0x08, 0x05, 0x07, 0x40, 0x04, 0x00, 0xF7};
    CMidiMonitor& log = g_app->GetMidiMonitor();
    // The log belongs to the application, which outlives each test's window, so frames from
    // earlier tests could still be in it.
    log.Clear();
    // False marks a received frame, listed as "in" below. It is recorded before the window exists,
    // so its row proves that the window loads earlier entries.
    log.OnFrame(false, otherMaker, sizeof(otherMaker));

    // Searches afresh on each call, so it reflects the windows that exist at that moment.
    const auto monitors = []
    {
        std::vector<CFrmMidiMonitor*> found;
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* monitor = dynamic_cast<CFrmMidiMonitor*>(window))
                found.push_back(monitor);
        return found;
    };
    wxCommandEvent open(wxEVT_MENU, XRCID("ID_MENUITEM_MIDI_MONITOR"));
    m_frame->GetEventHandler()->ProcessEvent(open);
    m_frame->GetEventHandler()->ProcessEvent(open);
    Kettro::Test::PumpPending();
    ASSERT_EQ(monitors().size(), 1u);
    CFrmMidiMonitor* monitor = monitors().front();
    EXPECT_EQ(monitor->GetTitle(), "MIDI Monitor");

    wxListCtrl* list = nullptr;
    // The list is a grandchild of the window: frame, panel, list.
    for (wxWindow* panel : monitor->GetChildren())
        for (wxWindow* child : panel->GetChildren())
            if (auto* found = dynamic_cast<wxListCtrl*>(child))
                list = found;
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(list->GetItemText(0, 1), "in");
    // In a SysEx frame the byte after F0 names the maker, here 0x41, and the reason quotes it.
    EXPECT_EQ(list->GetItemText(0, 2), "rejected: wrong maker 0x41");
    EXPECT_EQ(list->GetItemText(0, 3), "F0 41 7F 1A 08 05 07 40 04 00 F7");

    log.OnFrame(true, otherMaker, sizeof(otherMaker));
    // The row may appear only once events have run, so this waits for it instead of checking at
    // once.
    EXPECT_TRUE(Kettro::Test::PumpUntil([list] { return list->GetItemCount() == 2; }));
    EXPECT_EQ(list->GetItemText(1, 1), "out");
    // The monitor is a top-level window of its own. It is removed here so that it is gone before
    // later tests look through the top-level windows.
    monitor->Destroy();
    Kettro::Test::PumpPending();
}

TEST_F(MainWindowTest, ExitMenuClosesTheWindow)
{
    wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
    m_frame->GetEventHandler()->ProcessEvent(exit);
    Kettro::Test::PumpPending();
    // Counts top-level windows of every kind, so a leftover dialog would fail this as well.
    EXPECT_EQ(wxTopLevelWindows.GetCount(), 0u);
    m_frame = nullptr; // already destroyed
}

using ToolBarHandlerTest = MainWindowTest;

wxBitmap FilledBitmap(const wxSize& size, const wxColour& colour)
{
    wxBitmap bitmap(size, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(colour));
    dc.Clear();
    // The bitmap has to be released from the DC before it is used elsewhere; Windows, for one,
    // does not let a selected bitmap be used by another DC.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

wxColour PixelAt(const wxBitmap& bitmap, int x, int y)
{
    const wxImage image = bitmap.ConvertToImage();
    // Built from red, green and blue alone, the colour is opaque and compares equal to a plain
    // wxColour.
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

TEST_F(ToolBarHandlerTest, EnableShowAndTooltipReachTheButtonAndSkipUnknownIds)
{
    // A handler of the test's own, not the frame's: it is given only ids, yet reaches the frame's
    // buttons.
    CToolBarHandler toolBar;
    auto* test = Control<wxButton>("ID_TOOL_MIDI_TEST");

    toolBar.ToolEnable(XRCID("ID_TOOL_MIDI_TEST"), false);
    EXPECT_FALSE(test->IsEnabled());
    toolBar.ToolSetToolTip(XRCID("ID_TOOL_MIDI_TEST"), "Ask the drum");
    EXPECT_EQ(test->GetToolTipText(), "Ask the drum");
    toolBar.ToolShow(XRCID("ID_TOOL_MIDI_TEST"), false);
    EXPECT_FALSE(test->IsShown());
    toolBar.ToolShow(XRCID("ID_TOOL_MIDI_TEST"), true);
    EXPECT_TRUE(test->IsShown());

    // A freshly reserved id belongs to no window, so each call below must find nothing and return
    // quietly.
    const int unknown = wxWindow::NewControlId();
    toolBar.ToolEnable(unknown, false);
    toolBar.ToolSetToolTip(unknown, "nobody");
    toolBar.ToolShow(unknown, false);
    toolBar.ToolCheck(unknown, true);
    EXPECT_TRUE(Control<wxButton>("ID_TOOL_MIDI_PORTS")->IsEnabled());
}

TEST_F(ToolBarHandlerTest, CheckMarksTheBottomRightCornerAndUncheckRestoresThePlainBitmap)
{
    CToolBarHandler toolBar;
    const int id = XRCID("ID_TOOL_MIDI_TEST");
    auto* button = Control<wxButton>("ID_TOOL_MIDI_TEST");
    const wxColour blue(0, 0, 255);
    // The plain bitmap has to be set before the first ToolCheck, which records it.
    button->SetBitmap(FilledBitmap(wxSize(32, 32), blue));
    const wxBitmap mark = wxXmlResource::Get()->LoadBitmap("ID_BITMAP_CHECK_MARK");
    ASSERT_TRUE(mark.IsOk());
    const int w = mark.GetWidth();
    ASSERT_LT(w, 32);

    toolBar.ToolCheck(id, true);
    wxBitmap shown = button->GetBitmap();
    ASSERT_TRUE(shown.IsOk());
    EXPECT_EQ(PixelAt(shown, 0, 0), blue);
    // With a mark 12 pixels wide, the mark would cover 20 to 31 in both directions and 31 - 12 =
    // 19 would be the last plain pixel on the diagonal.
    EXPECT_EQ(PixelAt(shown, 31 - w, 31 - w), blue) << "just outside the mark";
    // The width serves as the height too, so the mark is taken to be square.
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(PixelAt(shown, 32 - w + x, 32 - w + y), PixelAt(mark, x, y)) << x << "," << y;

    toolBar.ToolCheck(id, false);
    // The last corner pixel lay under the mark, so blue here means the mark is gone.
    EXPECT_EQ(PixelAt(button->GetBitmap(), 31, 31), blue);

    // The first call fixed both bitmaps: a new plain bitmap is not taken over.
    button->SetBitmap(FilledBitmap(wxSize(32, 32), *wxRED));
    toolBar.ToolCheck(id, false);
    EXPECT_EQ(PixelAt(button->GetBitmap(), 0, 0), blue);

    // A button that shows only text keeps showing only text.
    auto* ports = Control<wxButton>("ID_TOOL_MIDI_PORTS");
    toolBar.ToolCheck(XRCID("ID_TOOL_MIDI_PORTS"), true);
    EXPECT_FALSE(ports->GetBitmap().IsOk());
}

TEST_F(ToolBarHandlerTest, BitmapListKeepsTheFirstRecordPerButtonAndState)
{
    CToolBarHandler toolBar; // empties the list when it goes
    const wxBitmap first = FilledBitmap(wxSize(4, 4), *wxGREEN);
    const wxBitmap second = FilledBitmap(wxSize(4, 4), *wxRED);
    // The number and the state together form the key, so (7, false) and (7, true) are separate
    // entries. No window with that id is needed.
    EXPECT_TRUE(SetBitmap(7, false, first));
    // False means the key was already taken and the first bitmap stays, as the green pixel below
    // confirms.
    EXPECT_FALSE(SetBitmap(7, false, second));
    EXPECT_TRUE(SetBitmap(7, true, second));

    wxBitmap got;
    ASSERT_TRUE(GetBitmap(7, false, got));
    EXPECT_EQ(PixelAt(got, 0, 0), *wxGREEN);
    ASSERT_TRUE(GetBitmap(7, true, got));
    EXPECT_EQ(PixelAt(got, 0, 0), *wxRED);
    EXPECT_FALSE(GetBitmap(8, false, got));
}

} // namespace

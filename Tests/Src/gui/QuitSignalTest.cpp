// A quit signal (SIGTERM, SIGINT, SIGHUP; on Windows the end of the session) ends the real
// program's main loop whatever dialog is open, opening or closing: the application as the real
// start-up leaves it, its own main loop, and the signal raised in the process.
#include "App.h"
#include "Dialog/DialogConfig.h"
#include "FrmMain.h"

#include "WxTest.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#ifdef _WIN32
#include <wx/msw/wrapwin.h>
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <string>

namespace
{
CApp* g_app = nullptr;

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new Kettro::Test::CWxEnvironment(
    []
    {
        g_app = new CApp;
        return g_app;
    }));

// How long a quit may take before it counts as lost; a lost one would leave the program
// running for good.
const int kQuitTimeoutMs = 20000;

const char* const kPortDialog = "MIDI Interfaces";
const char* const kSendDialog = "Send Kettro Kit Bank";
const char* const kFileDialog = "Please select a bank file to send";
const char* const kBoxCaption = "Question";

// Runs an action from the event loop once a modal dialog of a given title has started its own
// loop, or (OnOpening) at once as it opens, before it shows; every other dialog (the port dialog
// at start-up) is cancelled before it shows.
class CDialogScript : public wxModalDialogHook
{
public:
    CDialogScript() { Register(); }
    ~CDialogScript() override { Unregister(); }
    CDialogScript(const CDialogScript&) = delete;
    CDialogScript& operator=(const CDialogScript&) = delete;

    void On(const wxString& title, std::function<void(wxDialog&)> action)
    {
        m_actions[title] = std::move(action);
    }
    void OnOpening(const wxString& title, std::function<void(wxDialog&)> action)
    {
        m_opening[title] = std::move(action);
    }

protected:
    int Enter(wxDialog* dialog) override
    {
        const auto opening = m_opening.find(Title(*dialog));
        if (opening != m_opening.end())
        {
            auto action = std::move(opening->second);
            m_opening.erase(opening);
            action(*dialog);
            return wxID_NONE;
        }
        const auto it = m_actions.find(Title(*dialog));
        if (it == m_actions.end())
            return wxID_CANCEL;
        auto action = std::move(it->second);
        m_actions.erase(it);
        // Queued: it runs once the dialog's own loop handles events.
        wxTheApp->CallAfter([dialog, action] { action(*dialog); });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    static wxString Title(wxDialog& dialog)
    {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(&dialog))
            return box->GetCaption();
        if (auto* files = dynamic_cast<wxFileDialogBase*>(&dialog))
            return files->GetMessage();
        return dialog.GetTitle();
    }

    std::map<wxString, std::function<void(wxDialog&)>> m_actions;
    std::map<wxString, std::function<void(wxDialog&)>> m_opening;
};

void Press(wxDialog& dialog, const char* name)
{
    auto* button = dynamic_cast<wxButton*>(dialog.FindWindow(XRCID(name)));
    ASSERT_NE(button, nullptr) << name;
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

#ifdef _WIN32
// Windows has no quit signals: every request is the end of the session, as the system tells
// each top-level window of the program (the quit watch's own window hears it).
const int kHangUp = 0;
const int kInterrupt = 0;
void RaiseQuit(int = 0)
{
    const HWND watch = ::FindWindowW(L"OskelQuitWatch", nullptr);
    ASSERT_NE(watch, nullptr) << "no window of the quit watch";
    ::PostMessageW(watch, WM_ENDSESSION, TRUE, 0);
}
#else
const int kHangUp = SIGHUP;
const int kInterrupt = SIGINT;
void RaiseQuit(int signal = SIGTERM)
{
    std::raise(signal);
}
#endif

struct SCase
{
    const char* name;
    // Started from the main loop; opens whatever the case needs and arranges the signal.
    std::function<void(CFrmMain&, CDialogScript&)> start;
};

void PrintTo(const SCase& c, std::ostream* os)
{
    *os << c.name;
}

void OpenSendDialog(CFrmMain& frame)
{
    SConfig config = S_PerfGetConfig(Product::SModel());
    frame.ChooseBankDownload(config);
}

const SCase kCases[] = {
    // Nothing open; a closed terminal.
    {"NoDialog", [](CFrmMain&, CDialogScript&) { RaiseQuit(kHangUp); }},
    // The Send dialog waits for the user.
    {"SendDialogOpen",
     [](CFrmMain& frame, CDialogScript& script)
     {
         script.On(kSendDialog, [](wxDialog&) { RaiseQuit(); });
         OpenSendDialog(frame);
     }},
    // Cancel ends the Send dialog, and the signal is handled before the dialog's ShowModal has
    // returned: in the same round of the event loop as the click, as when the click and the
    // signal are read together. The window must not go while the dialog still runs on it.
    {"SendDialogCancelledSignalWhileUnwinding",
     [](CFrmMain& frame, CDialogScript& script)
     {
         script.On(kSendDialog,
                   [](wxDialog& dialog)
                   {
                       Press(dialog, "ID_BUTTON_CANCEL");
                       RaiseQuit();
#ifndef _WIN32
                       wxTheApp->CheckSignal();
#endif
                   });
         OpenSendDialog(frame);
     }},
    // Cancel ends the Send dialog; the signal arrives right after.
    {"SendDialogCancelledSignalAfter",
     [](CFrmMain& frame, CDialogScript& script)
     {
         script.On(kSendDialog,
                   [](wxDialog& dialog)
                   {
                       Press(dialog, "ID_BUTTON_CANCEL");
                       RaiseQuit();
                   });
         OpenSendDialog(frame);
     }},
    // A question of the window (the toolkit's own message box): the quit answers it No.
    {"MessageBox",
     [](CFrmMain& frame, CDialogScript& script)
     {
         script.On(kBoxCaption, [](wxDialog&) { RaiseQuit(); });
         EXPECT_FALSE(frame.Confirm(kBoxCaption, "Go on?"));
     }},
    // A message box over the Send dialog.
    {"MessageBoxOverDialog",
     [](CFrmMain& frame, CDialogScript& script)
     {
         script.On(kSendDialog,
                   [](wxDialog& dialog)
                   {
                       wxMessageDialog box(&dialog, "Go on?", kBoxCaption, wxYES_NO);
                       box.ShowModal();
                   });
         script.On(kBoxCaption, [](wxDialog&) { RaiseQuit(); });
         OpenSendDialog(frame);
     }},
    // The file dialog that the Send dialog opens.
    {"FileDialogOverDialog",
     [](CFrmMain& frame, CDialogScript& script)
     {
         script.On(kSendDialog, [](wxDialog& dialog) { Press(dialog, "ID_BUTTON_SELECT_FILE"); });
         script.On(kFileDialog, [](wxDialog&) { RaiseQuit(); });
         OpenSendDialog(frame);
     }},
    // The quit is handled as the dialog opens, before it shows (its own loop may run events
    // before then): it must still be ended once it shows. A message box, a file dialog, and a
    // dialog of the program's own.
    {"MessageBoxOpening",
     [](CFrmMain& frame, CDialogScript& script)
     {
         script.OnOpening(kBoxCaption, [&frame](wxDialog&) { frame.QuitNow(); });
         EXPECT_FALSE(frame.Confirm(kBoxCaption, "Go on?"));
     }},
    {"FileDialogOpening",
     [](CFrmMain& frame, CDialogScript& script)
     {
         script.On(kSendDialog, [](wxDialog& dialog) { Press(dialog, "ID_BUTTON_SELECT_FILE"); });
         script.OnOpening(kFileDialog, [&frame](wxDialog&) { frame.QuitNow(); });
         OpenSendDialog(frame);
     }},
    {"SendDialogOpening",
     [](CFrmMain& frame, CDialogScript& script)
     {
         script.OnOpening(kSendDialog, [&frame](wxDialog&) { frame.QuitNow(); });
         OpenSendDialog(frame);
     }},
    // The port dialog, from MIDI > Setup; Ctrl+C in the terminal.
    {"PortDialog",
     [](CFrmMain& frame, CDialogScript& script)
     {
         script.On(kPortDialog, [](wxDialog&) { RaiseQuit(kInterrupt); });
         frame.ProcessCommand(XRCID("ID_MENUITEM_MIDI_PORTS"));
     }},
};

class QuitSignalTest : public ::testing::TestWithParam<SCase>
{
protected:
    void SetUp() override
    {
        m_pScript = std::make_unique<CDialogScript>();
        ASSERT_TRUE(g_app->OnInit());
        m_frame = dynamic_cast<CFrmMain*>(g_app->GetTopWindow());
        ASSERT_NE(m_frame.get(), nullptr);
        // The start-up's own work (the search for the instrument, the port dialog) is done.
        Kettro::Test::PumpPending();
    }

    void TearDown() override
    {
        if (m_frame)
            m_frame->Destroy();
        Kettro::Test::PumpPending();
        g_app->OnExit();
        m_pScript.reset();
    }

    wxWeakRef<CFrmMain> m_frame;
    std::unique_ptr<CDialogScript> m_pScript;
};

TEST_P(QuitSignalTest, EndsTheMainLoopAndClosesTheWindow)
{
    wxTimer guard;
    guard.Bind(wxEVT_TIMER,
               [](wxTimerEvent&)
               {
                   // The quit was lost. A dialog's loop may still run on top of the main loop,
                   // so the test could not return from here: it ends the program.
                   std::fprintf(stderr, "FAIL: the quit signal was lost; the program runs on\n");
                   std::fflush(stderr);
                   std::_Exit(EXIT_FAILURE);
               });
    guard.StartOnce(kQuitTimeoutMs);
    CFrmMain& frame = *m_frame;
    g_app->CallAfter([&] { GetParam().start(frame, *m_pScript); });
    g_app->OnRun();
    guard.Stop();
    EXPECT_FALSE(m_frame) << "the window is still there";
}

INSTANTIATE_TEST_SUITE_P(Cases, QuitSignalTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SCase>& info)
                         { return std::string(info.param.name); });
} // namespace

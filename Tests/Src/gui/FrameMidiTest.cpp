// The main window connected to the stand-in instrument, in-process under Xvfb over a private
// JACK server: the bank commands reach the engine's dialogs, the dialogs share folder and bank,
// dropped files open the Send dialog, the bank-file view or the "Download Failed" box, and a
// transfer shows where it stands. A drop is delivered by calling the window's drop target as
// the toolkit does when a file is let go over it.
#include "FrameFixture.h"
#include "TempDir.h"

#include "JackServer.h"
#include "ScratchDir.h"
#include "WxTest.h"

#include "BankFiles.h"
#include "kettro-sim/Simulator.h"

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/gauge.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
using namespace Kettro::Test;
using namespace std::chrono_literals;

// The JACK server first: the window opens its ports while the toolkit environment is up.
const auto& g_jack = UseJackServer("kettro-frame", 1024);
const auto* const g_env = UseFrameApp();

class FrameMidiTest : public CFrameFixture
{
};

TEST_F(FrameMidiTest, EveryBankCommandOpensItsDialogAndACancelSendsNothing)
{
    const struct
    {
        wxEventType type;
        const char* source;
        const char* kind;
        const char* title;
    } cases[] = {
        {wxEVT_MENU, "ID_MENUITEM_PERF_BANK_UPLOAD", "get", "Get Kettro Kit Bank"},
        {wxEVT_BUTTON, "ID_TOOL_PERF_BANK_UPLOAD", "get", "Get Kettro Kit Bank"},
        {wxEVT_MENU, "ID_MENUITEM_PERF_BANK_DOWNLOAD", "send", "Send Kettro Kit Bank"},
        {wxEVT_BUTTON, "ID_TOOL_PERF_BANK_DOWNLOAD", "send", "Send Kettro Kit Bank"},
        {wxEVT_MENU, "ID_MENUITEM_PATCH_BANK_UPLOAD", "get", "Get Kettro Drum Bank"},
        {wxEVT_BUTTON, "ID_TOOL_PATCH_BANK_UPLOAD", "get", "Get Kettro Drum Bank"},
        {wxEVT_MENU, "ID_MENUITEM_PATCH_BANK_DOWNLOAD", "send", "Send Kettro Drum Bank"},
        {wxEVT_BUTTON, "ID_TOOL_PATCH_BANK_DOWNLOAD", "send", "Send Kettro Drum Bank"},
    };
    const unsigned requests = m_pSim->GetInstrument().GetRequestCnt();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.source);
        CDialogAnswerer answerer(*m_frame, Cancel);
        Command(c.type, c.source);
        ASSERT_EQ(answerer.shown.size(), 1u);
        EXPECT_EQ(answerer.shown[0].kind, c.kind);
        EXPECT_EQ(answerer.shown[0].title, c.title);
        EXPECT_EQ(answerer.shown[0].path, m_strFolder); // the stored working folder
        EXPECT_TRUE(answerer.shown[0].file.empty());
    }
    PumpFor(300ms);
    EXPECT_EQ(m_pSim->GetInstrument().GetRequestCnt(), requests);
    EXPECT_EQ(Status(), "Ready to roll");
}

TEST_F(FrameMidiTest, DialogsShareFolderAndBankAndACancelledOneChangesNeither)
{
    const wxString other = MakeFolder("elsewhere");
    const wxString bad = MakeFile("kits.kxr_kitbank");
    {
        // Confirmed: Send Kit Bank to bank F from another folder.
        CDialogAnswerer answerer(*m_frame, Confirm,
                                 [&](CDialogBase& dialog)
                                 {
                                     dialog.SetBank(5);
                                     dialog.SetFile(bad);
                                     dialog.SetPath(other);
                                 });
        Command(wxEVT_MENU, "ID_MENUITEM_PERF_BANK_DOWNLOAD");
        PumpUntil([&] { return answerer.shown.size() >= 2; }, 2s);
        ASSERT_EQ(answerer.shown.size(), 2u);
        EXPECT_EQ(answerer.shown[1].kind, "box"); // the file is no archive
        EXPECT_EQ(answerer.shown[1].title, "Send Bank");
        EXPECT_EQ(m_frame->GetWorkingDir(), other);
    }
    {
        // Cancelled: the Drum dialog starts there, on U6, and changes nothing.
        CDialogAnswerer answerer(*m_frame, Cancel,
                                 [&](CDialogBase& dialog)
                                 {
                                     dialog.SetBank(1);
                                     dialog.SetPath(m_strFolder);
                                 });
        Command(wxEVT_MENU, "ID_MENUITEM_PATCH_BANK_UPLOAD");
        ASSERT_EQ(answerer.shown.size(), 1u);
        EXPECT_EQ(answerer.shown[0].path, other);
        EXPECT_EQ(answerer.shown[0].bank, 5u);
    }
    CDialogAnswerer answerer(*m_frame, Cancel);
    Command(wxEVT_MENU, "ID_MENUITEM_PATCH_BANK_DOWNLOAD");
    ASSERT_EQ(answerer.shown.size(), 1u);
    EXPECT_EQ(answerer.shown[0].path, other);
    EXPECT_EQ(answerer.shown[0].bank, 5u);
    EXPECT_EQ(m_frame->GetWorkingDir(), other);

    // Regression: Test Connection replaced the engine and forgot the folder.
    Command(wxEVT_BUTTON, "ID_TOOL_MIDI_TEST");
    ASSERT_NE(m_frame->GetEngine(), nullptr);
    EXPECT_EQ(m_frame->GetWorkingDir(), other);
}

TEST_F(FrameMidiTest, FileDroppedOnASendButtonOpensItsSendDialogPreselectedAndSendsOnlyAfterSend)
{
    const struct
    {
        const char* name;
        const char* window; // where it is let go
        const char* title;
    } cases[] = {
        // The kind comes from the file, not from the button's column.
        {"more kits.kxr_kitbank", "ID_TOOL_PATCH_BANK_DOWNLOAD", "Send Kettro Kit Bank"},
        {"x.y.kxr_drumbank", "ID_TOOL_PERF_BANK_DOWNLOAD", "Send Kettro Drum Bank"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const wxString path = MakeFile(c.name);
        const unsigned requests = m_pSim->GetInstrument().GetRequestCnt();
        CDialogAnswerer answerer(*m_frame, Confirm);
        EXPECT_TRUE(Drop(wxArrayString(1, &path), c.window));
        PumpUntil([&] { return answerer.shown.size() >= 2; }, 2s);
        ASSERT_EQ(answerer.shown.size(), 2u);
        const SShown& dialog = answerer.shown[0];
        EXPECT_EQ(dialog.kind, "send");
        EXPECT_EQ(dialog.title, c.title);
        EXPECT_EQ(dialog.file, path);
        EXPECT_EQ(dialog.fileLabel, c.name);
        EXPECT_TRUE(dialog.bSendEnabled);
        EXPECT_EQ(dialog.managerState, CManager::eIdle); // nothing runs before Send
        EXPECT_EQ(m_pSim->GetInstrument().GetRequestCnt(), requests);
        // Send went to the bank manager with the dropped file: it is no archive, and the box
        // names it.
        EXPECT_EQ(answerer.shown[1].kind, "box");
        EXPECT_EQ(answerer.shown[1].message,
                  "Bank archive seems corrupt\n" + path +
                      ": not a bank archive (not a zip archive or damaged: too small for a zip "
                      "archive)");
    }
}

TEST_F(FrameMidiTest, FileDroppedElsewhereIsShownAndGoesToTheSendDialogOnlyWhenAsked)
{
    // 47 kits: slots 47 to 49 are left empty.
    std::vector<std::pair<std::string, Bytes>> files;
    for (unsigned entry = 0; entry < 47; ++entry)
        files.emplace_back(wxString::Format("Kit %03u.kxrk", entry).ToStdString(),
                           MakeBin({"kxrk", 0, entry, 1, Bytes(247, entry)}));
    const wxString archive = m_strFolder + "/set.kxr_kitbank";
    ASSERT_TRUE(MakeZip(archive.ToStdString(), files));
    const wxString junk = MakeFile("junk.kxr_drumbank");

    const struct
    {
        const char* name;
        wxString path;
        const char* window;
        CDialogAnswerer::TAnswer answer;
        int rows;
        bool sendable;
        int shown; // dialogs in all: the view, then the Send dialog when it was asked for
    } cases[] = {
        {"closed again", archive, "", Cancel, 47, true, 1},
        {"sent on", archive, "ID_TEXT_STATUS", Confirm, 47, true, 2},
        {"no archive: nothing to send", junk, "ID_TOOL_PERF_BANK_UPLOAD", Confirm, 0, false, 1},
    };
    const unsigned requests = m_pSim->GetInstrument().GetRequestCnt();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The Send dialog is cancelled: nothing is sent in any case.
        CDialogAnswerer answerer(*m_frame, [&c](const SShown& s)
                                 { return s.kind == "send" ? 1 : c.answer(s); });
        EXPECT_TRUE(Drop(wxArrayString(1, &c.path), c.window));
        ASSERT_EQ(answerer.shown.size(), size_t(c.shown));
        EXPECT_EQ(answerer.shown[0].kind, "view");
        EXPECT_EQ(answerer.shown[0].rows, c.rows);
        EXPECT_EQ(answerer.shown[0].bSendEnabled, c.sendable);
        if (c.shown == 2)
        {
            EXPECT_EQ(answerer.shown[1].kind, "send");
            EXPECT_EQ(answerer.shown[1].title, "Send Kettro Kit Bank");
            EXPECT_EQ(answerer.shown[1].file, c.path);
            EXPECT_TRUE(answerer.shown[1].bSendEnabled);
        }
    }
    PumpFor(300ms);
    EXPECT_EQ(m_pSim->GetInstrument().GetRequestCnt(), requests);

    // Disconnected, the file is still shown, without Send; a Send button takes no drop.
    m_frame->OnConnect(false);
    CDialogAnswerer answerer(*m_frame, Confirm);
    EXPECT_TRUE(Drop(wxArrayString(1, &archive), "ID_TOOL_MIDI_PORTS"));
    EXPECT_TRUE(Drop(wxArrayString(1, &archive), "ID_TOOL_PERF_BANK_DOWNLOAD"));
    ASSERT_EQ(answerer.shown.size(), 1u);
    EXPECT_EQ(answerer.shown[0].kind, "view");
    EXPECT_EQ(answerer.shown[0].rows, 47);
    EXPECT_FALSE(answerer.shown[0].bSendEnabled);
}

// A file named after a bank (a backup, a safety copy) goes to that bank, not to the last one:
// Return in the dialog must not send it elsewhere. Each transfer of the Send (its safety copy,
// the Send, the read-back) shows its position beside Cancel.
TEST_F(FrameMidiTest, ASendStartsAtTheBankTheFileIsNamedAfterAndEachTransferShowsItsPosition)
{
    auto text = [this](const char* name)
    { return dynamic_cast<wxStaticText*>(m_frame->FindWindow(XRCID(name)))->GetLabelText(); };
    std::vector<std::pair<std::string, Bytes>> files;
    for (unsigned entry = 0; entry < 50; ++entry)
        files.emplace_back(wxString::Format("Kit %03u.kxrk", entry).ToStdString(),
                           MakeBin({"kxrk", 0, entry, 1, Bytes(247, entry)}));
    const wxString named = m_strFolder + "/Kit Bank C.kxr_kitbank";
    const wxString plain = m_strFolder + "/set.kxr_kitbank";
    ASSERT_TRUE(MakeZip(named.ToStdString(), files));
    ASSERT_TRUE(MakeZip(plain.ToStdString(), files));

    // Cancelled in the dialog: where it starts is all that counts.
    for (const auto& [path, bank] : {std::pair{named, 2u}, std::pair{plain, 0u}})
    {
        SCOPED_TRACE(path.ToStdString());
        CDialogAnswerer answerer(*m_frame, [](const SShown&) { return 1; });
        EXPECT_TRUE(Drop(wxArrayString(1, &path), "ID_TOOL_PERF_BANK_DOWNLOAD"));
        ASSERT_EQ(answerer.shown.size(), 1u);
        EXPECT_EQ(answerer.shown[0].kind, "send");
        EXPECT_EQ(answerer.shown[0].bank, bank);
    }

    // Sent, with the safety copy and the read-back (both start on).
    CDialogAnswerer answerer(*m_frame,
                             [](const SShown& s) { return s.kind == "box" ? int(wxID_YES) : 0; });
    EXPECT_TRUE(Drop(wxArrayString(1, &named), "ID_TOOL_PERF_BANK_DOWNLOAD"));
    std::vector<wxString> doing; // the status of each transfer while its position showed
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            if (text("ID_TEXT_POSITION_BANK") == "Kit Bank C" &&
                text("ID_TEXT_POSITION_PROGRAM").StartsWith("program ") &&
                (doing.empty() || doing.back() != Status()))
                doing.push_back(Status());
            return Status() == "50 Kits sent to Bank C and verified.";
        },
        60s))
        << Status();
    EXPECT_EQ(doing,
              (std::vector<wxString>{"Keeping a safety copy of Kit Bank C...",
                                     "Sending to Kit Bank C...", "Verifying Kit Bank C..."}));
    EXPECT_EQ(text("ID_TEXT_POSITION_BANK"), "");
}

TEST_F(FrameMidiTest, ATransferShowsItsBankAndProgramAndEscapeCancelsItAsCancelDoes)
{
    auto text = [this](const char* name)
    { return dynamic_cast<wxStaticText*>(m_frame->FindWindow(XRCID(name)))->GetLabelText(); };
    auto shown = [this](const char* name) { return m_frame->FindWindow(XRCID(name))->IsShown(); };
    auto escape = [this]
    {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_ESCAPE;
        key.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(key);
    };
    auto* gauge = dynamic_cast<wxGauge*>(m_frame->FindWindow(XRCID("ID_GAUGE")));
    ASSERT_NE(gauge, nullptr);
    escape(); // idle: nothing to cancel
    EXPECT_EQ(Status(), "Ready to roll");

    m_frame->GetEngine()->GetManager()->PerfBankUpload(2, m_strFolder + "/c.kxr_kitbank");
    ASSERT_TRUE(
        PumpUntil([&] { return text("ID_TEXT_POSITION_PROGRAM") == "program 3 of 50"; }, 20s))
        << text("ID_TEXT_POSITION_PROGRAM");
    EXPECT_EQ(text("ID_TEXT_POSITION_BANK"), "Kit Bank C");
    EXPECT_TRUE(shown("ID_TEXT_POSITION_BANK"));
    EXPECT_TRUE(shown("ID_TEXT_POSITION_PROGRAM"));
    ASSERT_NE(gauge->GetToolTip(), nullptr);
    EXPECT_EQ(gauge->GetToolTip()->GetTip(), "Kit Bank C: program 3 of 50");

    escape();
    EXPECT_TRUE(PumpUntil([this] { return Status() == "Get Bank cancelled"; }, 5s)) << Status();
    EXPECT_FALSE(m_frame->GetEngine()->IsBusy());
    EXPECT_EQ(text("ID_TEXT_POSITION_BANK"), "");
    EXPECT_EQ(text("ID_TEXT_POSITION_PROGRAM"), "");
    EXPECT_FALSE(shown("ID_TEXT_POSITION_BANK"));
    EXPECT_FALSE(shown("ID_TEXT_POSITION_PROGRAM"));
    EXPECT_EQ(gauge->GetToolTip(), nullptr);
    EXPECT_FALSE(wxFileName::FileExists(m_strFolder + "/c.kxr_kitbank"));
}

TEST_F(FrameMidiTest, DroppedFileOfAnotherExtensionShowsDownloadFailed)
{
    const struct
    {
        const char* name;
        const char* message;
    } cases[] = {
        {"bank.KXR_KITBANK", "Unrecognized file extension: KXR_KITBANK"}, // case counts
        {"bank.Kxr_Drumbank", "Unrecognized file extension: Kxr_Drumbank"},
        {"Kit 000.kxrk", "Unrecognized file extension: kxrk"}, // a program, not a bank
        {"bank", "Unrecognized file extension: "},
        {"bank.kxr_kitbank.zip", "Unrecognized file extension: zip"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const wxString path = MakeFile(c.name);
        CDialogAnswerer answerer(*m_frame, Confirm);
        EXPECT_TRUE(Drop(wxArrayString(1, &path), "ID_BITMAP_CONNECTED"));
        ASSERT_EQ(answerer.shown.size(), 1u);
        EXPECT_EQ(answerer.shown[0].kind, "box");
        EXPECT_EQ(answerer.shown[0].title, "Download Failed");
        EXPECT_EQ(answerer.shown[0].message, c.message);
        EXPECT_TRUE(answerer.shown[0].style & wxOK);
        EXPECT_FALSE(answerer.shown[0].style &
                     (wxICON_ERROR | wxICON_WARNING | wxICON_INFORMATION | wxICON_QUESTION));
        EXPECT_EQ(Status(), "Ready to roll");
    }
}

TEST_F(FrameMidiTest, DropsOfTwoFilesOrWhileBusyDoNothing)
{
    const wxString kits = MakeFile("kits.kxr_kitbank");
    const wxString drums = MakeFile("drums.kxr_drumbank");
    CDialogAnswerer answerer(*m_frame, Cancel);
    wxArrayString two;
    two.Add(kits);
    two.Add(drums);
    EXPECT_FALSE(Drop(two));
    EXPECT_FALSE(Drop(wxArrayString()));

    m_frame->OnBusy();
    EXPECT_TRUE(Drop(wxArrayString(1, &kits), "ID_GAUGE"));
    EXPECT_TRUE(Drop(wxArrayString(1, &kits), "ID_TOOL_PERF_BANK_DOWNLOAD"));
    const wxString other = MakeFile("bank.txt");
    EXPECT_TRUE(Drop(wxArrayString(1, &other), "ID_TOOL_MIDI_TEST"));
    m_frame->OnReady();
    EXPECT_TRUE(answerer.shown.empty());
}

TEST_F(FrameMidiTest, SetupCancelledReopensTheRememberedPortsAndHandshakesAgain)
{
    CDialogAnswerer answerer(*m_frame, [](const SShown&) { return wxID_CANCEL; });
    Command(wxEVT_MENU, "ID_MENUITEM_MIDI_PORTS");
    ASSERT_EQ(answerer.shown.size(), 1u);
    EXPECT_EQ(answerer.shown[0].title, "MIDI Interfaces");
    // A new engine: its handshake has only begun.
    ASSERT_NE(m_frame->GetEngine(), nullptr);
    EXPECT_EQ(Status(), "Handshaking...");
    EXPECT_TRUE(PumpUntil([this] { return Status() == "Ready to roll"; }, 10s)) << Status();
}

TEST_F(FrameMidiTest, TestStartsANewHandshakeAndClosingStoresTheWorkingFolder)
{
    Command(wxEVT_BUTTON, "ID_TOOL_MIDI_TEST");
    EXPECT_EQ(Status(), "Handshaking...");
    EXPECT_EQ(
        dynamic_cast<wxStaticText*>(m_frame->FindWindow(XRCID("ID_TEXT_CONNECTED")))->GetLabel(),
        "Disconnected");
    ASSERT_TRUE(PumpUntil([this] { return Status() == "Ready to roll"; }, 10s));

    // Closing while a Get runs asks first. "No" keeps the transfer; "Yes" cancels it, the
    // window goes, the folder is stored, and the transfer's working folder goes with it.
    const wxString other = MakeFolder("elsewhere");
    int quitAnswer = wxID_NO;
    CDialogAnswerer answerer(
        *m_frame,
        [&quitAnswer](const SShown& s)
        {
            if (s.kind != "box")
                return 0;
            return s.message.Contains("Quit anyway?") ? quitAnswer : int(wxID_OK);
        },
        [&](CDialogBase& dialog)
        {
            dialog.SetFile(other + "/kits.kxr_kitbank");
            dialog.SetPath(other);
        });
    Command(wxEVT_MENU, "ID_MENUITEM_PERF_BANK_UPLOAD");
    ASSERT_TRUE(PumpUntil([this] { return Status() == "Getting Kit Bank..."; }, 2s));
    const wxString temp = m_frame->GetEngine()->GetManager()->GetWorkDir();
    EXPECT_TRUE(wxFileName::DirExists(temp));

    EXPECT_FALSE(m_frame->Close());
    ASSERT_EQ(answerer.shown.back().kind, "box");
    EXPECT_TRUE(answerer.shown.back().message.StartsWith("A Get is running."));
    ASSERT_NE(m_frame->GetEngine(), nullptr);
    EXPECT_TRUE(m_frame->GetEngine()->IsBusy()) << "No keeps the transfer running";

    quitAnswer = wxID_YES;
    m_frame->Close();
    PumpPending();
    m_frame = nullptr;
    EXPECT_EQ(g_pApp->LoadWorkingDir(), other);
    EXPECT_FALSE(wxFileName::DirExists(temp));
    EXPECT_FALSE(wxFileName::Exists(other + "/kits.kxr_kitbank"));
}

} // namespace

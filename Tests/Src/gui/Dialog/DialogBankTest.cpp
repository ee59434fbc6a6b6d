// The bank dialogs, loaded from the real embedded UI resource and driven in-process under
// Xvfb. The file dialog and the "File Exists" question are replaced by scripted answers
// through the two protected virtuals of CDialogBase.
#include "Dialog/DialogBankDownload.h"
#include "Dialog/DialogBankUpload.h"
#include "Dialog/DialogBankView.h"
#include "Product.h"
#include "WxTest.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dataview.h>
#include <wx/ffile.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/tooltip.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

void KettroManagerInitXML();

namespace
{

// Records what the toolkit logs, so a test can look for a message.
class CLogRecorder : public wxLog
{
public:
    wxArrayString m_arrMessages;

protected:
    void DoLogRecord(wxLogLevel /*level*/, const wxString& msg,
                     const wxLogRecordInfo& /*info*/) override
    {
        m_arrMessages.push_back(msg);
    }
};

CLogRecorder* g_pLog = nullptr; // owned by wxLog once active

// A toolkit assertion (wrong sizer flags, a bad index) fails the running test.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE() << "wx assertion " << cond << " in " << func << " at " << file << ":" << line
                  << ": " << msg;
}

// The program's UI resource and pictures, after the toolkit has started (the shared
// environment registered first starts it in a private home and stops it at the end).
class CResourceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_NE(wxTheApp, nullptr);
        wxSetAssertHandler(FailOnAssert);
        g_pLog = new CLogRecorder();
        delete wxLog::SetActiveTarget(g_pLog);
        wxInitAllImageHandlers();
        wxXmlResource::Get()->InitAllHandlers();
        KettroManagerInitXML();
    }
};

// The toolkit owns the application object and deletes it when it stops.
const auto* const g_pWxEnv = ::testing::AddGlobalTestEnvironment(
    new Kettro::Test::CWxEnvironment([] { return new wxApp(); }));
const auto* const g_pResourceEnv = ::testing::AddGlobalTestEnvironment(new CResourceEnvironment());

// The configurations as the engine builds them, for an instrument with four kit banks (build
// 128) or eight (build 129). Drum banks do not depend on the build.
SConfig KitConfig(unsigned int bankCnt)
{
    return S_PerfGetConfig(Product::SModel{bankCnt == 4 ? 128u : 129u});
}

SConfig DrumConfig()
{
    return S_PatchGetConfig(Product::SModel());
}

// One call of the file dialog, as BrowseForFile asked for it.
struct SFileCall
{
    wxString strMessage, strDir, strName, strWildcard;
    long nStyle;
};

// A bank dialog whose file dialog and question answer from a script. An empty answer in
// `m_answers` (or a script run dry) cancels the file dialog; `m_replies` answers the
// question (wxID_YES, wxID_NO, ...; run dry it says No).
template <class TDialog> class CScripted : public TDialog
{
public:
    using TDialog::TDialog;

    std::deque<wxString> m_answers;
    std::deque<int> m_replies;
    std::vector<SFileCall> m_fileCalls;
    std::vector<std::pair<wxString, wxString>> m_questions; // caption, text
    std::vector<long> m_questionStyles;

    using TDialog::BrowseForFile;
    using TDialog::eBrowseOpen;
    using TDialog::eBrowseSave;

protected:
    int ShowFileDialog(const wxString& message, const wxString& dir, const wxString& name,
                       const wxString& wildcard, long style, wxString& chosen) override
    {
        m_fileCalls.push_back({message, dir, name, wildcard, style});
        if (m_answers.empty() || m_answers.front().empty())
        {
            if (!m_answers.empty())
            {
                m_answers.pop_front();
            }
            return wxID_CANCEL;
        }
        chosen = m_answers.front();
        m_answers.pop_front();
        return wxID_OK;
    }

    int AskQuestion(const wxString& message, const wxString& caption, long style) override
    {
        m_questions.emplace_back(caption, message);
        m_questionStyles.push_back(style);
        if (m_replies.empty())
        {
            return wxID_NO;
        }
        const int reply = m_replies.front();
        m_replies.pop_front();
        return reply;
    }
};

using CUpload = CScripted<CDialogBankUpload>;
using CDownload = CScripted<CDialogBankDownload>;

template <class T> T* Find(wxWindow& dialog, const char* name)
{
    return wxDynamicCast(dialog.FindWindow(XRCID(name)), T);
}

// Clicks a button as the toolkit would: a button event from the button, handed upward.
void Click(wxWindow& dialog, const char* name)
{
    wxButton* pButton = Find<wxButton>(dialog, name);
    ASSERT_NE(pButton, nullptr) << name;
    wxCommandEvent event(wxEVT_BUTTON, pButton->GetId());
    event.SetEventObject(pButton);
    pButton->ProcessWindowEvent(event);
}

constexpr int kTimedOut = 99;

// Shows `dialog` modally and runs `action` inside its modal loop; returns what ShowModal
// returned, or kTimedOut when `action` did not end the dialog within five seconds.
int RunModal(wxDialog& dialog, const std::function<void()>& action)
{
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [&dialog](wxTimerEvent&) { dialog.EndModal(kTimedOut); });
    guard.StartOnce(5000);
    dialog.CallAfter(action);
    return dialog.ShowModal();
}

// A fresh folder under the system's temporary folder, removed again afterwards.
class CTempFolder
{
public:
    CTempFolder()
    {
        m_strPath = wxFileName::CreateTempFileName("kettro-dialog");
        wxRemoveFile(m_strPath);
        wxFileName::Mkdir(m_strPath);
    }
    ~CTempFolder() { wxFileName::Rmdir(m_strPath, wxPATH_RMDIR_RECURSIVE); }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    wxString File(const wxString& name) const { return m_strPath + "/" + name; }
    wxString Touch(const wxString& name) const
    {
        wxFFile file(File(name), "w");
        return File(name);
    }
    const wxString& Path() const { return m_strPath; }

private:
    wxString m_strPath;
};

wxArrayString Entries(wxWindow& dialog)
{
    return Find<wxComboBox>(dialog, "ID_COMBOBOX_BANK")->GetStrings();
}

TEST(DialogBank, BankChooserListsEveryBankOfTheKindAndHidesTheProgramChooser)
{
    struct SCase
    {
        const char* what;
        SConfig config;
        wxArrayString expected;
    };
    auto list = [](std::initializer_list<const char*> items)
    {
        wxArrayString out;
        for (const char* item : items)
        {
            out.push_back(item);
        }
        return out;
    };
    const SCase cases[] = {
        // builds up to 128 have four kit banks
        {"4 kit banks", KitConfig(4), list({"Bank A", "Bank B", "Bank C", "Bank D"})},
        {"8 kit banks", KitConfig(8),
         list({"Bank A", "Bank B", "Bank C", "Bank D", "Bank E", "Bank F", "Bank G", "Bank H"})},
        {"drum banks", DrumConfig(),
         list({"Bank U1", "Bank U2", "Bank U3", "Bank U4", "Bank U5", "Bank U6", "Bank U7",
               "Bank U8"})},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CUpload get(c.config);
        CDownload send(c.config);
        const std::pair<wxDialog*, wxString> dialogs[] = {
            {&get, "Get " + c.config.strDescription}, {&send, "Send " + c.config.strDescription}};
        for (const auto& [pDialog, title] : dialogs)
        {
            SCOPED_TRACE(title);
            EXPECT_EQ(pDialog->GetTitle(), title);
            EXPECT_EQ(Entries(*pDialog), c.expected);
            auto* pBank = Find<wxComboBox>(*pDialog, "ID_COMBOBOX_BANK");
            EXPECT_EQ(pBank->GetSelection(), 0);
            // 125 pixels in the resource, widened by 60
            EXPECT_EQ(pBank->GetMinSize().x, 185);
            EXPECT_FALSE(Find<wxComboBox>(*pDialog, "ID_COMBOBOX_PROGRAM")->IsShown());
            EXPECT_FALSE(Find<wxStaticText>(*pDialog, "ID_STATIC_PROGRAM")->IsShown());
        }
        EXPECT_EQ(get.GetBank(), 0u);
        EXPECT_EQ(get.GetDefaultItem(), Find<wxButton>(get, "ID_BUTTON_UPLOAD"));
    }
}

TEST(DialogBank, DialogsAreChildrenOfTheApplicationsTopWindow)
{
    auto* pMain = new wxFrame(nullptr, wxID_ANY, "main"); // destroyed below by the toolkit
    wxTheApp->SetTopWindow(pMain);
    {
        CUpload get(KitConfig(8));
        CDownload send(DrumConfig());
        EXPECT_EQ(get.GetParent(), pMain);
        EXPECT_EQ(send.GetParent(), pMain);
        EXPECT_EQ(RunModal(send, [&send] { Click(send, "ID_BUTTON_CANCEL"); }), 1);
    }
    EXPECT_TRUE(pMain->GetChildren().empty());
    wxTheApp->SetTopWindow(nullptr);
    pMain->Destroy();
    wxTheApp->ProcessIdle();
}

TEST(DialogBank, PreselectedBankIsSelectedUnlessItLiesBeyondTheList)
{
    struct SCase
    {
        const char* what;
        SConfig config;
        unsigned int nBank;
        unsigned int nExpected;
    };
    const SCase cases[] = {
        {"kit bank F of eight", KitConfig(8), 5, 5},
        {"last kit bank of four", KitConfig(4), 3, 3},
        // left by a drum dialog: U5 has no kit bank when there are four
        {"drum index 4 in a four-bank kit dialog", KitConfig(4), 4, 0},
        {"drum bank U6", DrumConfig(), 5, 5},
        {"far beyond", DrumConfig(), 1000, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SConfig config = c.config;
        config.nBank = c.nBank;
        CUpload get(config);
        CDownload send(config);
        EXPECT_EQ(get.GetBank(), c.nExpected);
        EXPECT_EQ(send.GetBank(), c.nExpected);
    }
}

TEST(DialogBank, SaveDialogOffersTheBankNameAndTheChosenFileGetsTheExtensionOnce)
{
    CTempFolder folder;
    struct SCase
    {
        const char* what;
        SConfig config;
        wxString typed;    // what the user chose in the save dialog (a name in `folder`)
        wxString expected; // the bank file the dialog hands over
    };
    const SCase cases[] = {
        {"no extension", KitConfig(8), "Mine", "Mine.kxr_kitbank"},
        {"the extension", KitConfig(8), "Mine.kxr_kitbank", "Mine.kxr_kitbank"},
        // the rule is case-sensitive: capitals get the real extension appended once more
        {"capital extension", KitConfig(8), "Mine.KXR_KITBANK", "Mine.KXR_KITBANK.kxr_kitbank"},
        {"another extension", KitConfig(8), "Mine.zip", "Mine.zip.kxr_kitbank"},
        {"kit extension in a drum dialog", DrumConfig(), "Mine.kxr_kitbank",
         "Mine.kxr_kitbank.kxr_drumbank"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SConfig config = c.config;
        config.strPath = folder.Path();
        config.nBank = 2;
        CUpload get(config);
        get.m_answers = {folder.File(c.typed)};

        EXPECT_TRUE(get.BrowseForFile(CUpload::eBrowseSave, "Save file as..."));

        EXPECT_EQ(get.GetFile(), folder.File(c.expected));
        EXPECT_EQ(get.GetPath(), folder.Path());
        ASSERT_EQ(get.m_fileCalls.size(), 1u);
        const SFileCall& call = get.m_fileCalls[0];
        EXPECT_EQ(call.strMessage, "Save file as...");
        EXPECT_EQ(call.strDir, folder.Path());
        EXPECT_EQ(call.strName, "Bank " + config.arrBankNames[2] + "." + config.strExt);
        EXPECT_EQ(call.strWildcard, wxString::Format("%s (*.%s)|*.%s", config.strDescription,
                                                     config.strExt, config.strExt));
        EXPECT_EQ(call.nStyle, wxFD_SAVE | wxFD_CHANGE_DIR) << "one overwrite question, ours";
        EXPECT_TRUE(get.m_questions.empty());
    }
}

TEST(DialogBank, GetDialogEndsWithZeroOnceAFileIsChosenAndWithOneWhenTheSaveDialogIsCancelled)
{
    CTempFolder folder;
    SConfig config = KitConfig(8);
    config.strPath = "/somewhere/else";
    {
        CUpload get(config);
        get.m_answers = {folder.File("Chosen")};
        EXPECT_EQ(RunModal(get, [&get] { Click(get, "ID_BUTTON_UPLOAD"); }), 0);
        EXPECT_EQ(get.GetFile(), folder.File("Chosen.kxr_kitbank"));
        EXPECT_EQ(get.GetPath(), folder.Path()); // the next dialog starts here
    }
    {
        CUpload get(config);
        get.m_answers = {""};
        EXPECT_EQ(RunModal(get, [&get] { Click(get, "ID_BUTTON_UPLOAD"); }), 1);
        EXPECT_EQ(get.GetFile(), "");
        EXPECT_EQ(get.GetPath(), "/somewhere/else");
    }
}

TEST(DialogBank, ExistingFileNeedsAnExplicitYesAndNoShowsTheSaveDialogAgain)
{
    CTempFolder folder;
    const wxString existing = folder.Touch("Bank A.kxr_kitbank");
    const wxString question = "\"Bank A.kxr_kitbank\" already exists. Do you want to replace it?";
    SConfig config = KitConfig(4);
    config.strPath = folder.Path();

    {
        SCOPED_TRACE("No, then cancel: the Get dialog ends with 1");
        CUpload get(config);
        // typed without extension: the file dialog could not have seen the clash
        get.m_answers = {folder.File("Bank A"), ""};
        get.m_replies = {wxID_NO};
        EXPECT_EQ(RunModal(get, [&get] { Click(get, "ID_BUTTON_UPLOAD"); }), 1);
        ASSERT_EQ(get.m_questions.size(), 1u);
        EXPECT_EQ(get.m_questions[0].first, "File Exists");
        EXPECT_EQ(get.m_questions[0].second, question);
        EXPECT_EQ(get.m_questionStyles[0], wxYES_NO | wxICON_QUESTION);
        EXPECT_EQ(get.m_questionStyles[0], 0x40A);
        ASSERT_EQ(get.m_fileCalls.size(), 2u);
        // shown again with the same start folder and name
        EXPECT_EQ(get.m_fileCalls[1].strDir, folder.Path());
        EXPECT_EQ(get.m_fileCalls[1].strName, "Bank A.kxr_kitbank");
        EXPECT_EQ(get.GetFile(), "");
    }
    {
        SCOPED_TRACE("No, then another name");
        CUpload get(config);
        get.m_answers = {existing, folder.File("Other")};
        get.m_replies = {wxID_NO};
        EXPECT_TRUE(get.BrowseForFile(CUpload::eBrowseSave, "Save file as..."));
        EXPECT_EQ(get.GetFile(), folder.File("Other.kxr_kitbank"));
        EXPECT_EQ(get.m_fileCalls.size(), 2u);
    }
    {
        SCOPED_TRACE("Yes");
        CUpload get(config);
        get.m_answers = {existing};
        get.m_replies = {wxID_YES};
        EXPECT_TRUE(get.BrowseForFile(CUpload::eBrowseSave, "Save file as..."));
        EXPECT_EQ(get.GetFile(), existing);
        EXPECT_EQ(get.m_fileCalls.size(), 1u);
    }
}

TEST(DialogBank, SendButtonAndFileLabelFollowTheChosenFile)
{
    CTempFolder folder;
    const wxString bank = folder.Touch("Rock & Roll.kxr_kitbank");
    SConfig config = KitConfig(8);
    config.strPath = folder.Path();
    CDownload send(config);
    auto* pSend = Find<wxButton>(send, "ID_BUTTON_DOWNLOAD");
    auto* pLabel = Find<wxStaticText>(send, "ID_STATIC_FILE");

    EXPECT_FALSE(pSend->IsEnabled());
    EXPECT_EQ(pLabel->GetLabelText(), "No file selected");

    send.m_answers = {bank};
    Click(send, "ID_BUTTON_SELECT_FILE");
    EXPECT_TRUE(pSend->IsEnabled());
    EXPECT_EQ(pLabel->GetLabelText(), "Rock & Roll.kxr_kitbank");
    EXPECT_EQ(send.GetFile(), bank);
    ASSERT_EQ(send.m_fileCalls.size(), 1u);
    const SFileCall& call = send.m_fileCalls[0];
    EXPECT_EQ(call.strMessage, "Please select a bank file to send");
    EXPECT_EQ(call.strName, ".kxr_kitbank");
    EXPECT_EQ(call.strDir, folder.Path());
    EXPECT_EQ(call.nStyle, wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR);
    EXPECT_EQ(call.nStyle, 0x91);
    EXPECT_TRUE(send.m_questions.empty()); // reading a file asks nothing

    // a cancelled file dialog forgets the file chosen before
    send.m_answers = {""};
    Click(send, "ID_BUTTON_SELECT_FILE");
    EXPECT_FALSE(pSend->IsEnabled());
    EXPECT_EQ(pLabel->GetLabelText(), "No file selected");
    EXPECT_EQ(send.GetFile(), "");
}

TEST(DialogBank, DroppedFileArrivesSelectedAndSendEndsTheDialogWithZero)
{
    SConfig config = DrumConfig();
    config.strFile = "/data/banks/Live Set.kxr_drumbank";
    config.nBank = 6;
    CDownload send(config);
    EXPECT_TRUE(Find<wxButton>(send, "ID_BUTTON_DOWNLOAD")->IsEnabled());
    EXPECT_EQ(Find<wxStaticText>(send, "ID_STATIC_FILE")->GetLabelText(), "Live Set.kxr_drumbank");

    EXPECT_EQ(RunModal(send, [&send] { Click(send, "ID_BUTTON_DOWNLOAD"); }), 0);
    EXPECT_EQ(send.GetFile(), "/data/banks/Live Set.kxr_drumbank");
    EXPECT_EQ(send.GetBank(), 6u);
    EXPECT_TRUE(send.m_fileCalls.empty());
}

TEST(DialogBank, DroppedFileIsForgottenWhenTheFileDialogIsCancelled)
{
    SConfig config = KitConfig(8);
    config.strFile = "/data/banks/Dropped.kxr_kitbank";
    CDownload send(config);
    send.m_answers = {""};
    Click(send, "ID_BUTTON_SELECT_FILE");
    EXPECT_EQ(send.GetFile(), "");
    EXPECT_FALSE(Find<wxButton>(send, "ID_BUTTON_DOWNLOAD")->IsEnabled());
    EXPECT_EQ(Find<wxStaticText>(send, "ID_STATIC_FILE")->GetLabelText(), "No file selected");
}

TEST(DialogBank, CancelEscapeAndCloseBoxEndBothDialogsWithOne)
{
    auto escape = [](wxDialog& dialog)
    {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_ESCAPE;
        key.SetEventObject(&dialog);
        dialog.ProcessWindowEvent(key);
    };
    const std::pair<const char*, std::function<void(wxDialog&)>> ways[] = {
        {"Cancel button", [](wxDialog& dialog) { Click(dialog, "ID_BUTTON_CANCEL"); }},
        {"Escape key", escape},
        {"close box", [](wxDialog& dialog) { dialog.Close(); }},
    };
    SConfig config = KitConfig(8);
    config.strFile = "/data/banks/Dropped.kxr_kitbank";
    for (const auto& [what, act] : ways)
    {
        SCOPED_TRACE(what);
        CUpload get(config);
        // A lambda captures a structured binding only through an init-capture (C++17).
        EXPECT_EQ(RunModal(get, [&get, &fn = act] { fn(get); }), 1);
        CDownload send(config);
        EXPECT_EQ(RunModal(send, [&send, &fn = act] { fn(send); }), 1);
        EXPECT_TRUE(get.m_fileCalls.empty());
        EXPECT_TRUE(send.m_fileCalls.empty());
    }
}

// A key as the toolkit hands it to a dialog before any control sees it.
void PressKey(wxDialog& dialog, int key)
{
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.SetEventObject(&dialog);
    dialog.ProcessWindowEvent(event);
}

constexpr int kNotEnded = 77;

// Presses `key` inside the dialog's modal loop; what ShowModal returned, or kNotEnded when
// the key left the dialog open.
int PressModal(wxDialog& dialog, int key)
{
    return RunModal(dialog,
                    [&dialog, key]
                    {
                        PressKey(dialog, key);
                        dialog.CallAfter(
                            [&dialog]
                            {
                                // Still shown: the key left it open. (wxMSW calls a dialog
                                // modal until its ShowModal returns, also after EndModal.)
                                if (dialog.IsModal() && dialog.IsShown())
                                    dialog.EndModal(kNotEnded);
                            });
                    });
}

TEST(DialogBank, ReturnPressesTheMainButtonWhileItIsEnabled)
{
    SConfig config = KitConfig(8);
    config.strFile = "/data/banks/Dropped.kxr_kitbank";
    SConfig none = KitConfig(8);

    // Wherever the focus is: Select File... has it at first.
    CDownload send(config);
    EXPECT_EQ(PressModal(send, WXK_RETURN), 0);
    CDownload keypad(config);
    EXPECT_EQ(PressModal(keypad, WXK_NUMPAD_ENTER), 0);
    // A focused Cancel keeps Return for itself.
    CDownload cancel(config);
    EXPECT_EQ(RunModal(cancel,
                       [&cancel]
                       {
                           Find<wxButton>(cancel, "ID_BUTTON_CANCEL")->SetFocus();
                           PressKey(cancel, WXK_RETURN);
                           cancel.CallAfter([&cancel] { cancel.EndModal(kNotEnded); });
                       }),
              kNotEnded);
    // Without a file Send is off, and so is Return.
    CDownload off(none);
    EXPECT_EQ(PressModal(off, WXK_RETURN), kNotEnded);
    // Get: Return is "Save To File...", which asks for the file first.
    CUpload get(none);
    get.m_answers = {"/data/banks/new.kxr_kitbank"};
    EXPECT_EQ(PressModal(get, WXK_RETURN), 0);
    EXPECT_EQ(get.m_fileCalls.size(), 1u);
    EXPECT_EQ(get.GetFile(), "/data/banks/new.kxr_kitbank");
}

TEST(DialogBank, ALongFileNameIsShortenedInTheMiddleWithTheWholePathAsTooltip)
{
    const wxString folder = "/data/banks/2026/";
    const wxString longName = "Live Set for the December Club Tour, second night, final mix with "
                              "the extra toms and the new snare.kxr_kitbank";
    SConfig config = KitConfig(8);
    config.strFile = folder + longName;
    CDownload send(config);
    wxStaticText* label = Find<wxStaticText>(send, "ID_STATIC_FILE");
    ASSERT_NE(label, nullptr);
    const wxString shown = label->GetLabelText();
    EXPECT_TRUE(shown.StartsWith("Live Set")) << shown;
    EXPECT_TRUE(shown.EndsWith(".kxr_kitbank")) << shown;
    EXPECT_NE(shown.Find("..."), wxNOT_FOUND) << shown;
    EXPECT_LT(shown.length(), longName.length());
    // The label's size is fixed in the resource: it grows to the name, which would otherwise
    // be cut at its end after all.
    EXPECT_GE(label->GetSize().x, label->GetTextExtent(shown).x) << shown;
    ASSERT_NE(label->GetToolTip(), nullptr);
    EXPECT_EQ(label->GetToolTip()->GetTip(), folder + longName);

    // A short name is shown whole; no file, no tooltip.
    send.SetFile(folder + "Short & sweet.kxr_kitbank");
    EXPECT_EQ(label->GetLabelText(), "Short & sweet.kxr_kitbank");
    EXPECT_EQ(label->GetToolTip()->GetTip(), folder + "Short & sweet.kxr_kitbank");
    send.SetFile("");
    EXPECT_EQ(label->GetLabelText(), "No file selected");
    EXPECT_EQ(label->GetToolTip(), nullptr);
}

// A kit archive as the reader gives it: programs at the entries given, the one at `damaged`
// (if any) failing its checksum.
Bank::SArchive KitArchive(const std::vector<unsigned>& entries, int damaged = -1)
{
    Bank::SArchive archive;
    archive.bKnownKind = true;
    archive.eKind = Bank::eKit;
    archive.nEntryCnt = 50;
    archive.bOk = damaged < 0;
    for (unsigned entry : entries)
    {
        Bank::SProgram program;
        program.strName = wxString::Format("Kit %03u.kxrk", entry);
        program.nEntry = entry;
        program.nVersion = 2;
        program.data.assign(247, 0x11);
        if (int(entry) == damaged)
        {
            program.bChecksumOk = false;
            program.strProblem = "Unable to open file " + program.strName + ": checksum error";
            archive.strError = program.strProblem;
        }
        archive.programs.push_back(program);
    }
    return archive;
}

wxDataViewListCtrl* FindList(wxWindow& dialog)
{
    for (wxWindow* child : dialog.GetChildren())
        if (auto* list = dynamic_cast<wxDataViewListCtrl*>(child))
            return list;
    return nullptr;
}

TEST(DialogBankView, EveryProgramIsARowAndADamagedOneIsMarkedWithItsReason)
{
    CDialogBankView view(nullptr, "/data/banks/Kits.kxr_kitbank", KitArchive({0, 3, 12}, 3), true);
    wxDataViewListCtrl* list = FindList(view);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 3);
    const char* const expected[][5] = {
        {"000", "2", "247", "OK", ""},
        {"003", "2", "247", "damaged", "Unable to open file Kit 003.kxrk: checksum error"},
        {"012", "2", "247", "OK", ""},
    };
    for (int row = 0; row < 3; ++row)
        for (unsigned column = 0; column < 5; ++column)
        {
            SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
            EXPECT_EQ(list->GetTextValue(row, column), expected[row][column]);
        }
    EXPECT_EQ(CDialogBankView::S_Summary(KitArchive({0, 3, 12}, 3)),
              "Kit bank archive: 3 programs");
}

TEST(DialogBankView, SendToDrumIsOfferedOnlyForASendableFileWhileTheWindowCanSend)
{
    const struct
    {
        const char* name;
        int damaged;
        bool canSend;
        int returned; // what Return ends the dialog with
    } cases[] = {
        {"sendable and connected", -1, true, wxID_OK},
        {"not connected or busy", -1, false, kNotEnded},
        {"a damaged program", 3, true, kNotEnded},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CDialogBankView view(nullptr, "/data/banks/Kits.kxr_kitbank",
                             KitArchive({0, 3, 12}, c.damaged), c.canSend);
        wxWindow* send = view.FindWindow(wxID_OK);
        ASSERT_NE(send, nullptr);
        EXPECT_EQ(send->IsEnabled(), c.returned == wxID_OK);
        EXPECT_EQ(PressModal(view, WXK_RETURN), c.returned);
    }
    CDialogBankView view(nullptr, "/data/banks/Kits.kxr_kitbank", KitArchive({0}), true);
    EXPECT_EQ(PressModal(view, WXK_ESCAPE), wxID_CANCEL);
}

// A slot's history needs the bank the file's name names; a file named otherwise says so in the
// slot's menu instead of offering nothing, and choosing restores nothing.
TEST(DialogBankView, HistoryOfASlotOfAFileNamingNoBankSaysWhy)
{
    CDialogBankView view(nullptr, "/data/banks/Kits.kxr_kitbank", KitArchive({0, 3}), true);
    std::unique_ptr<wxMenu> menu = view.SlotMenu(3);
    const wxMenuItem* history = menu->FindItemByPosition(menu->GetMenuItemCount() - 1);
    ASSERT_TRUE(history->IsSubMenu());
    EXPECT_EQ(history->GetItemLabelText(), "History of Kit 003");
    ASSERT_EQ(history->GetSubMenu()->GetMenuItemCount(), 1u);
    const wxMenuItem* why = history->GetSubMenu()->FindItemByPosition(0);
    EXPECT_EQ(why->GetItemLabelText(), "No history: the file's name names no bank");
    EXPECT_FALSE(why->IsEnabled());
    unsigned int slot = 0;
    History::SEntry entry;
    EXPECT_FALSE(view.GetRestore(slot, entry));
}

TEST(DialogBank, MissingResourceIsLoggedAndTheDialogEndsWithOneWithoutShowing)
{
    // an empty resource in place of the program's for the time of this test
    std::unique_ptr<wxXmlResource> pOwn(wxXmlResource::Set(new wxXmlResource()));
    g_pLog->m_arrMessages.clear();
    {
        CDialogBankUpload get(KitConfig(8));
        EXPECT_EQ(get.ShowModal(), 1);
        EXPECT_EQ(get.GetBank(), 0u);
        CDialogBankDownload send(KitConfig(8));
        EXPECT_EQ(send.ShowModal(), 1);
        EXPECT_EQ(send.GetFile(), "");
    }
    std::unique_ptr<wxXmlResource> pEmpty(wxXmlResource::Set(pOwn.release()));
    wxLog::FlushActive();
    // once per dialog, beside what the toolkit itself logs about the missing object
    const wxArrayString& logged = g_pLog->m_arrMessages;
    EXPECT_EQ(std::count(logged.begin(), logged.end(),
                         "Missing wxXmlResource::Get()->Load() in OnInit()?"),
              2)
        << wxJoin(logged, '\n');
}

} // namespace

TEST(DialogBank, SendDialogCheckBoxesStartAsConfiguredAndGiveTheUsersChoice)
{
    const struct
    {
        bool safetyCopy;
        bool verify;
    } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "safety copy " << c.safetyCopy << ", verify " << c.verify);
        SConfig config = KitConfig(8);
        config.bSafetyCopy = c.safetyCopy;
        config.bVerify = c.verify;
        CDownload send(config);
        auto* pSafety = Find<wxCheckBox>(send, "ID_CHECKBOX_SAFETY_COPY");
        auto* pVerify = Find<wxCheckBox>(send, "ID_CHECKBOX_VERIFY");
        ASSERT_NE(pSafety, nullptr);
        ASSERT_NE(pVerify, nullptr);
        EXPECT_EQ(pSafety->GetLabel(), "Keep a safety copy first");
        EXPECT_EQ(pVerify->GetLabel(), "Verify after sending");
        EXPECT_EQ(pSafety->GetValue(), c.safetyCopy);
        EXPECT_EQ(pVerify->GetValue(), c.verify);
        // The user turns both over.
        pSafety->SetValue(!c.safetyCopy);
        pVerify->SetValue(!c.verify);
        EXPECT_EQ(send.GetSafetyCopy(), !c.safetyCopy);
        EXPECT_EQ(send.GetVerify(), !c.verify);
    }
}

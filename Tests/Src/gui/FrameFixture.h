// The main window connected to the stand-in instrument, in-process under Xvfb over a private
// JACK server, for the tests of the window's bank commands: a fixture that starts the window on
// the stand-in's remembered ports, and a hook that answers every modal dialog without showing
// it. The test program registers the toolkit environment with UseFrameApp.
#pragma once

#include "App.h"
#include "Dialog/DialogBankDownload.h"
#include "Dialog/DialogBankUpload.h"
#include "Dialog/DialogBankView.h"
#include "DropTarget.h"
#include "Engine.h"
#include "FrmMain.h"
#include "Manager.h"

#include "JackServer.h"
#include "ScratchDir.h"
#include "WxTest.h"

#include "kettro-sim/Simulator.h"

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>
#include <wx/xrc/xmlres.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Kettro::Test
{
using namespace std::chrono_literals;

// The application object the test program's toolkit environment made.
inline CApp* g_pApp = nullptr;

// Registers the toolkit environment that makes the application object (g_pApp). A test program
// calls it once, after UseJackServer: the window opens its ports while the environment is up.
inline const ::testing::Environment* UseFrameApp()
{
    return ::testing::AddGlobalTestEnvironment(new CWxEnvironment(
        []
        {
            g_pApp = new CApp;
            return g_pApp;
        }));
}

// What a modal dialog showed when it came up.
struct SShown
{
    wxString kind; // "send", "get", "view", "box" or "other"
    wxString title;
    wxString message; // message boxes
    long style = 0;   // message boxes
    wxString file;    // bank dialogs
    wxString path;    // bank dialogs
    unsigned int bank = 0;
    bool bSendEnabled = false;
    wxString fileLabel;
    CManager::EState managerState = CManager::eIdle;
    int rows = 0; // bank-file view
};

// Answers every modal dialog without showing it: records it, lets `act` change a bank dialog,
// and ends it with `answer(shown)`.
class CDialogAnswerer : public wxModalDialogHook
{
public:
    using TAct = std::function<void(CDialogBase&)>;
    using TAnswer = std::function<int(const SShown&)>;

    CDialogAnswerer(CFrmMain& frame, TAnswer answer, TAct act = {})
        : m_frame(frame), m_answer(std::move(answer)), m_act(std::move(act))
    {
        Register();
    }
    ~CDialogAnswerer() override { Unregister(); }

    std::vector<SShown> shown;

protected:
    int Enter(wxDialog* dialog) override
    {
        SShown s;
        s.title = dialog->GetTitle();
        if (const CEngine* engine = m_frame.GetEngine(); engine && engine->GetManager())
            s.managerState = engine->GetManager()->GetState();
        CDialogBase* bank = nullptr;
        if (auto* send = dynamic_cast<CDialogBankDownload*>(dialog))
        {
            s.kind = "send";
            bank = send;
            auto* button = dynamic_cast<wxButton*>(send->FindWindow(XRCID("ID_BUTTON_DOWNLOAD")));
            s.bSendEnabled = button != nullptr && button->IsEnabled();
            auto* label = dynamic_cast<wxStaticText*>(send->FindWindow(XRCID("ID_STATIC_FILE")));
            s.fileLabel = label != nullptr ? label->GetLabel() : wxString();
        }
        else if (auto* get = dynamic_cast<CDialogBankUpload*>(dialog))
        {
            s.kind = "get";
            bank = get;
        }
        else if (auto* view = dynamic_cast<CDialogBankView*>(dialog))
        {
            s.kind = "view";
            const wxWindow* send = view->FindWindow(wxID_OK);
            s.bSendEnabled = send != nullptr && send->IsEnabled();
            for (wxWindow* child : view->GetChildren())
                if (auto* list = dynamic_cast<wxDataViewListCtrl*>(child))
                    s.rows = list->GetItemCount();
        }
        else if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        {
            s.kind = "box";
            s.message = box->GetMessage();
            s.style = box->GetMessageDialogStyle();
        }
        else
            s.kind = "other";
        if (bank != nullptr)
        {
            s.file = bank->GetFile();
            s.path = bank->GetPath();
            s.bank = bank->GetBank();
            if (m_act)
                m_act(*bank);
        }
        shown.push_back(s);
        return m_answer(s);
    }
    void Exit(wxDialog*) override {}

private:
    CFrmMain& m_frame;
    TAnswer m_answer;
    TAct m_act;
};

inline int Confirm(const SShown& s)
{
    return s.kind == "box" || s.kind == "view" ? wxID_OK : 0;
}

inline int Cancel(const SShown& s)
{
    return s.kind == "box" ? wxID_OK : 1;
}

class CFrameFixture : public ::testing::Test
{
protected:
    // Before the stand-in opens: a fixture may change how it starts.
    virtual void Configure(Sim::SOptions& options) { (void)options; }

    void SetUp() override
    {
        m_simOptions.strName = UniqueName("Kettro");
        m_simOptions.strApi = "jack";
        Configure(m_simOptions);
        m_pSim = std::make_unique<Sim::CSimulator>(m_simOptions);
        std::string error;
        ASSERT_TRUE(m_pSim->Open(&error)) << error;

        // The stand-in's ports are remembered, so the window connects without the port dialog.
        m_strFolder = MakeFolder("work");
        const wxString config =
            wxString::FromUTF8(std::getenv("XDG_CONFIG_HOME")) + "/Kettro Manager.conf";
        ASSERT_TRUE(wxFileName::Mkdir(wxFileName(config).GetPath(), 0700, wxPATH_MKDIR_FULL));
        wxFFile file(config, "w");
        ASSERT_TRUE(file.IsOpened());
        file.Write("[MIDI/In]\nName=" + wxString::FromUTF8(m_pSim->GetOutputPortName()) +
                   "\n[MIDI/Out]\nName=" + wxString::FromUTF8(m_pSim->GetInputPortName()) +
                   "\nWorkingDir=" + m_strFolder + "\n");
        file.Close();

        ASSERT_TRUE(g_pApp->OnInit());
        m_frame = dynamic_cast<CFrmMain*>(g_pApp->GetTopWindow());
        ASSERT_NE(m_frame, nullptr);
        ASSERT_TRUE(PumpUntil([this] { return Status() == "Ready to roll"; }, 10s))
            << "status: " << Status();
        ASSERT_NE(m_frame->GetEngine(), nullptr);
        ASSERT_NE(m_frame->GetEngine()->GetManager(), nullptr);
    }

    void TearDown() override
    {
        if (m_frame != nullptr)
            m_frame->Destroy();
        PumpPending();
        g_pApp->OnExit();
        m_pSim.reset();
    }

    // The instrument goes (its ports close) and the window notices it.
    bool Unplug()
    {
        m_pSim.reset();
        return PumpUntil([this] { return Connected() == "Disconnected"; }, 5s);
    }
    // It comes back under the same port names, and the window connects again.
    bool Replug()
    {
        m_pSim = std::make_unique<Sim::CSimulator>(m_simOptions);
        std::string error;
        return m_pSim->Open(&error) &&
               PumpUntil([this] { return Connected() == "Connected"; }, 10s);
    }

    wxString Connected() const
    {
        return dynamic_cast<wxStaticText*>(m_frame->FindWindow(XRCID("ID_TEXT_CONNECTED")))
            ->GetLabel();
    }

    // The status as the window was told it: a text too long for the line is cut there, and
    // whole in its tooltip.
    wxString Status() const
    {
        const auto* status =
            dynamic_cast<wxStaticText*>(m_frame->FindWindow(XRCID("ID_TEXT_STATUS")));
        const wxToolTip* tip = status->GetToolTip();
        return tip != nullptr ? tip->GetTip() : status->GetLabelText();
    }

    // A folder under the private home.
    static wxString MakeFolder(const wxString& name)
    {
        const wxString path = wxString::FromUTF8(std::getenv("HOME")) + "/" + name;
        wxFileName::Mkdir(path, 0700, wxPATH_MKDIR_FULL);
        return path;
    }

    // A file that is no bank archive, under any name.
    wxString MakeFile(const wxString& name) const
    {
        const wxString path = m_strFolder + "/" + name;
        wxFFile file(path, "w");
        file.Write("not a zip archive");
        return path;
    }

    // Lets go of `files` over the window of that resource name ("" for the frame).
    bool Drop(const wxArrayString& files, const char* window = "")
    {
        wxWindow* target = *window != '\0' ? m_frame->FindWindow(XRCID(window)) : m_frame;
        EXPECT_NE(target, nullptr) << window;
        if (target == nullptr)
            return false;
        auto* drop = dynamic_cast<CDropTarget*>(target->GetDropTarget());
        EXPECT_NE(drop, nullptr) << window;
        return drop != nullptr && drop->OnDropFiles(10, 10, files);
    }

    void Command(wxEventType type, const char* name)
    {
        wxCommandEvent event(type, XRCID(name));
        if (type == wxEVT_BUTTON)
            event.SetEventObject(m_frame->FindWindow(XRCID(name)));
        m_frame->GetEventHandler()->ProcessEvent(event);
    }

    Sim::SOptions m_simOptions;
    std::unique_ptr<Sim::CSimulator> m_pSim;
    CFrmMain* m_frame = nullptr;
    wxString m_strFolder;
};

} // namespace Kettro::Test

// The main window's bank operations, each a session on the window's one connection (the engine):
// Get, Send (with its safety copy and verify), Undo Last Send and Back Up All Banks. The window
// asks its questions before an operation starts and shows its boxes after it ended; meanwhile
// the instrument may go away, so what a dialog returns is checked against the window's state
// as it is then.
#include "FrmMain.h"

#include "Engine.h"
#include "MIDIHandler.h"
#include "Manager.h"
#include "SafetyCopy.h"
#include "Texts.h"

#include <wx/config.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/xrc/xmlres.h>

namespace
{
const char* const kKeyBackupDir = "/Backup/Folder";

wxString DescribeCopy(const Safety::SCopy& copy)
{
    return Texts::SafetyCopyOf(Texts::BankLabel(copy.eKind, copy.nBank),
                               copy.when.Format("%Y-%m-%d"), copy.when.Format("%H:%M:%S"));
}

SConfig ConfigOf(Bank::EKind kind, const Product::SModel& model)
{
    return kind == Bank::eKit ? S_PerfGetConfig(model) : S_PatchGetConfig(model);
}
} // namespace

void CFrmMain::BindSessionCommands()
{
    Bind(wxEVT_MENU, &CFrmMain::OnUndoSend, this, XRCID("ID_MENUITEM_UNDO_SEND"));
    Bind(wxEVT_MENU, &CFrmMain::OnBackupAll, this, XRCID("ID_MENUITEM_BACKUP_ALL"));
}

void CFrmMain::UpdateSessionCommands()
{
    wxMenuBar* bar = GetMenuBar();
    if (bar == nullptr)
        return;
    const bool usable = CanTransfer();
    Safety::SCopy copy;
    const int undo = XRCID("ID_MENUITEM_UNDO_SEND");
    const int backup = XRCID("ID_MENUITEM_BACKUP_ALL");
    if (bar->FindItem(undo) != nullptr)
        bar->Enable(undo, usable && Safety::FindNewest(Safety::GetDefaultDir(), copy));
    if (bar->FindItem(backup) != nullptr)
        bar->Enable(backup, usable);
    for (CFrmBankEditor* editor : CFrmBankEditor::S_Editors())
        editor->UpdateCommands();
}

bool CFrmMain::CanTransfer() const
{
    return m_bConnected && !m_bBusy && !m_pSession && m_pEngine != nullptr &&
           m_pEngine->GetManager() != nullptr;
}

bool CFrmMain::StillCanTransfer()
{
    if (CanTransfer())
        return true;
    // The status already names what happened to the instrument; a transfer that started
    // meanwhile speaks for itself.
    if (!m_bConnected)
        SetStatusLabel(Texts::NothingFetchedOrSent());
    return false;
}

bool CFrmMain::ChooseBank(Bank::EKind kind, bool send, const wxString& file, SConfig& config)
{
    config = ConfigOf(kind, m_pEngine->GetModel());
    config.strPath = m_strWorkingDir;
    config.nBank = m_nBank;
    if (!file.empty())
    {
        config.strFile = file;
        // A file opened from the desktop or dropped goes to the bank its name names, if any.
        unsigned int named = 0;
        if (Bank::BankNamedBy(m_pEngine->GetModel(), kind, file, named))
            config.nBank = named;
    }
    if (!(send ? ChooseBankDownload(config) : ChooseBankUpload(config)))
        return false;
    m_strWorkingDir = config.strPath;
    m_nBank = config.nBank;
    return StillCanTransfer();
}

void CFrmMain::BankGet(Bank::EKind kind)
{
    SConfig config;
    if (!CanTransfer() || !ChooseBank(kind, false, wxEmptyString, config))
        return;
    const unsigned int bank = config.nBank;
    const wxString file = config.strFile;
    // The dialog asked before an existing file is replaced; a file that appears only later is
    // left alone.
    const bool replace = wxFileName::FileExists(file);
    RunSession(
        eOpGet, [=](CSession& session) { session.Get(kind, bank, file, replace); },
        [this](CSession& session)
        {
            if (session.GetResult() == CSession::eFailed)
                ShowDialog(Texts::GetCaption(), session.GetErrors().back(), eDlgError);
        });
}

void CFrmMain::BankSend(Bank::EKind kind, const wxString& chosen)
{
    SConfig config;
    if (!CanTransfer() || !ChooseBank(kind, true, chosen, config))
        return;
    const unsigned int bank = config.nBank;
    const wxString file = config.strFile;
    // Asked before anything is fetched or sent: slots the archive leaves out keep what they
    // hold. An archive unfit for the bank is the session's to refuse, with what is wrong.
    const Bank::SArchive archive = Bank::ReadArchive(file);
    if (Bank::CheckForSend(archive, kind).empty())
    {
        const std::vector<unsigned int> missing = Bank::MissingSlots(archive, kind);
        if (!missing.empty())
        {
            const auto programs = static_cast<unsigned int>(archive.programs.size());
            if (!Confirm(Texts::SendCaption(),
                         Texts::SendLeavesSlotsOut(kind, bank, programs, missing)))
            {
                SetStatusLabel(Texts::Cancelled(Texts::SendCaption()));
                return;
            }
            if (!StillCanTransfer())
                return;
        }
    }
    const bool verify = config.bVerify;
    const wxString safetyDir = config.bSafetyCopy ? Safety::GetDefaultDir() : wxString();
    RunSession(
        eOpSend, [=](CSession& session) { session.Send(kind, file, bank, verify, safetyDir); },
        [this](CSession& session)
        {
            if (session.GetResult() == CSession::eFailed)
                ReportFailedSend(session);
        });
}

void CFrmMain::OnUndoSend(wxCommandEvent& /*event*/)
{
    Safety::SCopy copy;
    if (!CanTransfer() || !Safety::FindNewest(Safety::GetDefaultDir(), copy))
        return;
    const wxString label = Texts::BankLabel(copy.eKind, copy.nBank);
    const wxString question = Texts::UndoQuestion(DescribeCopy(copy), label);
    if (Confirm(Texts::UndoCaption(), question) && StillCanTransfer())
        UndoFrom(copy);
}

void CFrmMain::UndoFrom(const Safety::SCopy& copy)
{
    // The copy goes back read back and compared, and makes no safety copy of its own: a
    // second undo would otherwise send back what the first one replaced. Its own question was
    // the only one: slots the copy leaves out were empty before the Send.
    RunSession(
        eOpUndo,
        [copy](CSession& session) { session.Undo(copy.eKind, copy.strPath, copy.nBank, true); },
        [this](CSession& session)
        {
            if (session.GetResult() == CSession::eFailed)
                ShowDialog(Texts::UndoCaption(), session.GetErrors().back(), eDlgError);
        });
}

wxString CFrmMain::BankEditor_BackupDir() const
{
    const wxConfigBase* store = wxConfigBase::Get(false);
    return store != nullptr ? store->Read(kKeyBackupDir, wxEmptyString) : wxString();
}

void CFrmMain::OnBackupAll(wxCommandEvent& /*event*/)
{
    if (!CanTransfer())
        return;
    wxConfigBase* store = wxConfigBase::Get(false);
    wxString dir = BankEditor_BackupDir();
    if (dir.empty() || !wxFileName::DirExists(dir))
        dir = wxStandardPaths::Get().GetDocumentsDir();
    wxDirDialog chooser(this, Texts::ChooseBackupFolder(), dir, wxDD_DEFAULT_STYLE);
    if (chooser.ShowModal() != wxID_OK)
        return;
    dir = chooser.GetPath();
    if (dir.empty())
        return;
    if (store != nullptr)
    {
        store->Write(kKeyBackupDir, dir);
        store->Flush();
    }
    BackUpInto(dir);
}

void CFrmMain::BackUpInto(const wxString& dir)
{
    if (!CanTransfer())
        return;
    const std::vector<wxString> existing = CSession::S_ExistingBackups(dir, m_pEngine->GetModel());
    if (!existing.empty())
    {
        wxString names;
        for (const wxString& name : existing)
            names += "\n" + name;
        const wxString question = Texts::ReplaceBackups(existing.size(), dir, names);
        if (!Confirm(Texts::BackupCaption(), question))
            return;
    }
    if (!StillCanTransfer())
        return;
    RunSession(
        eOpBackup, [dir](CSession& session) { session.Backup(dir); },
        [this, dir](CSession& session)
        {
            const bool started = session.GetReason() != CSession::eTarget;
            const wxString outcome =
                started ? session.DescribeBackup(dir) : session.GetErrors().back();
            SetStatusLabel(outcome);
            if (!session.GetErrors().empty())
            {
                wxString details;
                for (const wxString& error : session.GetErrors())
                    details += "\n" + error;
                ShowDialog(Texts::BackupCaption(), started ? outcome + "\n" + details : outcome,
                           eDlgError);
            }
        });
}

wxString CFrmMain::SessionCaption() const
{
    switch (m_eSessionOp)
    {
    case eOpGet:
        return Texts::GetCaption();
    case eOpSend:
        return Texts::SendCaption();
    case eOpUndo:
        return Texts::UndoCaption();
    case eOpBackup:
        return Texts::BackupCaption();
    }
    return wxEmptyString;
}

bool CFrmMain::RunSession(EOperation operation, const std::function<void(CSession&)>& op,
                          std::function<void(CSession&)> done)
{
    if (!CanTransfer())
        return false;
    m_eSessionOp = operation;
    m_fnSessionDone = std::move(done);
    m_nTransfer = 0;
    m_nTransfers = 1;
    m_pSession = std::make_unique<CSession>(*m_pEngine, *this);
    OnBusy();
    SetProgress(0);
    op(*m_pSession);
    return true;
}

void CFrmMain::EndSession()
{
    if (!m_pSession || m_pSession->IsRunning())
        return;
    // The window is ready again before anything is shown: a box runs an event loop of its own,
    // in which the instrument may go or the next operation start. The session lives on here
    // for done alone; it no longer touches the engine.
    const std::unique_ptr<CSession> session = std::move(m_pSession);
    const std::function<void(CSession&)> done = std::move(m_fnSessionDone);
    m_fnSessionDone = nullptr;
    if (session->GetResult() != CSession::eDone)
        SetProgress(0);
    OnReady();
    if (done)
        done(*session);
}

void CFrmMain::ReportFailedSend(const CSession& session)
{
    const wxString failure = session.GetErrors().empty()
                                 ? Texts::Failed(Texts::SendCaption(), Texts::UnknownError())
                                 : session.GetErrors().back();
    wxString message = failure;
    if (!session.GetDifferences().empty())
    {
        message += Texts::DifferAfterSendingList();
        for (const wxString& difference : session.GetDifferences())
            message += "\n" + difference;
    }
    Safety::SCopy copy;
    const wxString& path = session.GetSafetyCopy();
    // Nothing to undo when nothing was sent.
    if (path.empty() || !session.HasSent() ||
        !Safety::ParseFileName(wxFileName(path).GetFullName(), copy))
    {
        ShowDialog(Texts::SendCaption(), message, eDlgError);
        return;
    }
    copy.strPath = path;
    message += Texts::CopyHoldsBankBefore(DescribeCopy(copy));
    if (!CanTransfer())
    {
        // File > Undo Last Send sends it back once the instrument is connected again.
        ShowDialog(Texts::SendCaption(), message, eDlgError);
        return;
    }
    wxMessageDialog box(this, message, Texts::SendCaption(),
                        wxYES_NO | wxNO_DEFAULT | wxICON_ERROR);
    box.SetYesNoLabels(Texts::UndoCaption(), Texts::KeepButton());
    if (box.ShowModal() == wxID_YES && StillCanTransfer())
        UndoFrom(copy);
}

// ---- ISession ----------------------------------------------------------------------------

bool CFrmMain::Session_OnProgress(const wxString& /*bank*/, unsigned int done, unsigned int total)
{
    const double share = total == 0 ? 0.0 : double(done) / double(total);
    const double percent = 100.0 * (double(m_nTransfer) + share) / double(m_nTransfers);
    const int range = m_pGauge->GetRange();
    m_pGauge->SetValue(std::min(range, static_cast<int>(range / 100.0 * percent)));
    ShowPosition();
    return false; // Cancel reaches the session directly
}

void CFrmMain::Session_OnStatus(const wxString& text, bool /*failed*/, const wxString& /*detail*/)
{
    SetStatusLabel(text);
}

void CFrmMain::Session_OnTransfer(const wxString& text, unsigned int index, unsigned int count)
{
    m_nTransfer = index;
    m_nTransfers = std::max(count, 1U);
    SetStatusLabel(text);
}

void CFrmMain::Session_OnEnd()
{
    // The session may be replaced or destroyed: never inside its own report.
    CallAfter([this] { EndSession(); });
}

// The main window's operations that run on a session of their own instead of the engine: a Send
// with a safety copy or a verify, Undo Last Send and Back Up All Banks. The session makes its
// own handshake on the window's port pair; the engine is put aside meanwhile and comes back
// with a fresh handshake afterwards.
#include "FrmMain.h"

#include "Engine.h"
#include "MIDIHandler.h"
#include "SafetyCopy.h"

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
// Config key under which OnBackupAll keeps the last chosen folder, so that the next backup starts
// there.
const char* const kKeyBackupDir = "/Backup/Folder";
const char* const kUndoCaption = "Undo Last Send";
const char* const kBackupCaption = "Back Up All Banks";
// The texts of the engine's handshake.
const char* const kHandshaking = "Handshaking...";
const char* const kReady = "Ready to roll";

// Starts in lower case and without an article because callers set it inside a sentence: "Send the
// safety copy of ... back" in OnUndoSend, "The safety copy of ... holds the bank" in
// ReportFailedSend.
wxString DescribeCopy(const Safety::SCopy& copy)
{
    return wxString::Format("safety copy of %s made on %s at %s",
                            Bank::GetBankLabel(copy.eKind, copy.nBank),
                            copy.when.Format("%Y-%m-%d"), copy.when.Format("%H:%M:%S"));
}
} // namespace

void CFrmMain::BindSessionCommands()
{
    Bind(wxEVT_MENU, &CFrmMain::OnUndoSend, this, XRCID("ID_MENUITEM_UNDO_SEND"));
    Bind(wxEVT_MENU, &CFrmMain::OnBackupAll, this, XRCID("ID_MENUITEM_BACKUP_ALL"));
}

// Greys both menu items while there is no connection, an operation is running or a session exists.
// Undo also needs a safety copy on disk, and the folder is searched only once the other conditions
// hold.
void CFrmMain::UpdateSessionCommands()
{
    wxMenuBar* bar = GetMenuBar();
    if (bar == nullptr)
        return;
    const bool usable = m_bConnected && !m_bBusy && !m_pSession;
    Safety::SCopy copy;
    const int undo = XRCID("ID_MENUITEM_UNDO_SEND");
    const int backup = XRCID("ID_MENUITEM_BACKUP_ALL");
    // wxMenuBar::Enable asserts on an id the bar does not have, hence the lookup first.
    if (bar->FindItem(undo) != nullptr)
        bar->Enable(undo, usable && Safety::FindNewest(Safety::GetDefaultDir(), copy));
    if (bar->FindItem(backup) != nullptr)
        bar->Enable(backup, usable);
}

// True means the label is to be held back, so that the outcome of a finished session stays
// readable while the new engine makes its handshake. The texts are compared exactly: if the
// engine's wording changes, the constants above must follow, or its handshake label ends the hold.
bool CFrmMain::HoldsStatus(const wxString& label)
{
    if (!m_bHoldStatus)
        return false;
    if (label == kHandshaking || label == kReady)
        return true;
    m_bHoldStatus = false; // the handshake failed: that is news
    return false;
}

bool CFrmMain::TakeOverSend(Bank::EKind kind, const SConfig& config)
{
    // An archive that cannot be sent is the bank manager's to refuse, with its own message.
    if (!Bank::CheckForSend(Bank::ReadArchive(config.strFile), kind).empty())
        return false;
    // Plain copies, because the lambda runs after this call has returned and the config reference
    // may no longer be valid by then.
    const wxString file = config.strFile;
    const unsigned int bank = config.nBank;
    const bool verify = config.bVerify;
    const wxString safetyDir = config.bSafetyCopy ? Safety::GetDefaultDir() : wxString();
    // The engine asks from inside its own call: it is put aside once that call returned.
    CallAfter(
        [=]
        {
            RunSession(
                "Send Bank",
                [=](CSession& session) { session.Send(kind, file, bank, verify, safetyDir); },
                [this](CSession& session)
                {
                    // A cancelled Send gets no box here; a box appears for eFailed alone.
                    if (session.GetResult() == CSession::eFailed)
                        ReportFailedSend(session);
                });
        });
    return true;
}

void CFrmMain::OnUndoSend(wxCommandEvent& /*event*/)
{
    Safety::SCopy copy;
    // The menu state may be out of date by the time of the click, so the conditions and the newest
    // copy are looked up again.
    if (m_pSession || m_bBusy || !Safety::FindNewest(Safety::GetDefaultDir(), copy))
        return;
    const wxString label = Bank::GetBankLabel(copy.eKind, copy.nBank);
    const wxString question =
        wxString::Format("Send the %s back to %s?\n\nWhat %s holds now is replaced.",
                         DescribeCopy(copy), label, label);
    if (Confirm(kUndoCaption, question))
        UndoFrom(copy);
}

// Reached from the menu and, through m_fnAfterSession, from a failed Send. The copy is captured by
// value because the operation starts after the handshake, when the caller's object is gone.
void CFrmMain::UndoFrom(const Safety::SCopy& copy)
{
    // The copy goes back read back and compared, and makes no safety copy of its own: a
    // second undo would otherwise send back what the first one replaced.
    RunSession(
        kUndoCaption,
        [copy](CSession& session) { session.Send(copy.eKind, copy.strPath, copy.nBank, true); },
        [this](CSession& session)
        {
            if (session.GetResult() == CSession::eFailed)
                ShowDialog(kUndoCaption, session.GetErrors().back(), eDlgError);
        });
}

void CFrmMain::OnBackupAll(wxCommandEvent& /*event*/)
{
    if (m_pSession || m_bBusy)
        return;
    // Get(false) does not create a config object on demand; without one the folder is simply not
    // remembered.
    wxConfigBase* store = wxConfigBase::Get(false);
    wxString dir = store != nullptr ? store->Read(kKeyBackupDir, wxEmptyString) : wxString();
    // A remembered folder that was removed since falls back to the documents folder.
    if (dir.empty() || !wxFileName::DirExists(dir))
        dir = wxStandardPaths::Get().GetDocumentsDir();
    wxDirDialog chooser(this, "Choose a folder for the backup of every bank", dir,
                        wxDD_DEFAULT_STYLE);
    if (chooser.ShowModal() != wxID_OK)
        return;
    dir = chooser.GetPath();
    // Stored before the question about replacing files, so the choice is remembered even if the
    // user then declines.
    if (store != nullptr)
    {
        store->Write(kKeyBackupDir, dir);
        store->Flush();
    }
    const std::vector<wxString> existing = CSession::S_ExistingBackups(dir);
    if (!existing.empty())
    {
        wxString names;
        for (const wxString& name : existing)
            names += "\n" + name;
        const wxString question =
            wxString::Format("%zu bank files in %s will be replaced:\n%s\n\nReplace them?",
                             existing.size(), dir, names);
        if (!Confirm(kBackupCaption, question))
            return;
    }
    RunSession(
        kBackupCaption, [dir](CSession& session) { session.Backup(dir); },
        [this, dir](CSession& session)
        {
            // The summary goes to the status line in each case; the box with the single errors
            // opens only when there are some.
            const wxString outcome = session.DescribeBackup(dir);
            SetStatusLabel(outcome);
            if (!session.GetErrors().empty())
            {
                wxString details;
                for (const wxString& error : session.GetErrors())
                    details += "\n" + error;
                ShowDialog(kBackupCaption, outcome + "\n" + details, eDlgError);
            }
        });
}

// Starts a session and returns at once; false means nothing was started and neither callback will
// run. The handshake's end brings EndSession, which runs op; the end of op brings EndSession
// again, which runs done.
bool CFrmMain::RunSession(const wxString& caption, std::function<void(CSession&)> op,
                          std::function<void(CSession&)> done)
{
    // Checked again although the callers did so, because their dialogs run the event loop and
    // TakeOverSend's request arrives delayed.
    if (m_pSession || m_bBusy || !m_pMIDIHandler || !m_pMIDIHandler->IsPortSelected())
        return false;
    // The engine goes before the session is built, since both work on the same port.
    EngineDelete();
    m_strSessionCaption = caption;
    m_bHoldStatus = false;
    m_fnSessionOp = std::move(op);
    m_fnSessionDone = std::move(done);
    // Marks the handshake phase for EndSession and Session_OnStatus.
    m_bSessionOpStarted = false;
    // One transfer, none finished: a divisor that holds until Session_OnTransfer reports the real
    // numbers.
    m_nTransfer = 0;
    m_nTransfers = 1;
    m_pSession = std::make_unique<CSession>(m_pMIDIHandler->GetPort(), *this);
    OnBusy();
    SetProgress(0);
    m_pSession->Connect();
    return true;
}

// Abandons the session without running done or the follow-up, and without creating an engine or
// calling OnReady; those are left to the caller. True if there was a session to drop.
bool CFrmMain::DropSession()
{
    if (!m_pSession)
        return false;
    m_pSession.reset();
    m_fnSessionOp = nullptr;
    m_fnSessionDone = nullptr;
    m_fnAfterSession = nullptr;
    m_bHoldStatus = false;
    return true;
}

void CFrmMain::EndSession()
{
    // A call queued by Session_OnEnd can arrive after DropSession.
    if (!m_pSession)
        return;
    // The first successful end is that of the handshake: now the real operation starts, and its
    // own end brings control back here.
    if (!m_bSessionOpStarted && m_pSession->GetResult() == CSession::eDone)
    {
        m_bSessionOpStarted = true;
        m_fnSessionOp(*m_pSession);
        return;
    }
    const bool done = m_pSession->GetResult() == CSession::eDone;
    // After a failed handshake op never ran, so done has nothing to report and is skipped.
    if (m_bSessionOpStarted && m_fnSessionDone)
        m_fnSessionDone(*m_pSession);
    // Must precede next(), because RunSession refuses to start while m_pSession is set.
    m_pSession.reset();
    m_fnSessionOp = nullptr;
    m_fnSessionDone = nullptr;
    if (!done)
        SetProgress(0);
    OnReady();
    // Taken out of the member before the call, so that a follow-up session starts with an empty
    // slot and may set its own.
    std::function<void()> next = std::move(m_fnAfterSession);
    m_fnAfterSession = nullptr;
    if (next)
    {
        next();
        return;
    }
    // Set before the engine exists, so that its first handshake label is already held back.
    m_bHoldStatus = true;
    EngineCreate();
}

void CFrmMain::ReportFailedSend(const CSession& session)
{
    const wxString failure =
        session.GetErrors().empty() ? wxString("Send Bank failed") : session.GetErrors().back();
    wxString message = failure;
    if (!session.GetDifferences().empty())
    {
        message += "\n\nThese slots differ after sending:";
        for (const wxString& difference : session.GetDifferences())
            message += "\n" + difference;
    }
    // The file name alone yields the kind, bank and time of the copy; the path is filled in
    // separately below.
    Safety::SCopy copy;
    const wxString& path = session.GetSafetyCopy();
    if (path.empty() || !Safety::ParseFileName(wxFileName(path).GetFullName(), copy))
    {
        ShowDialog("Send Bank", message, eDlgError);
        return;
    }
    copy.strPath = path;
    message += "\n\nThe " + DescribeCopy(copy) + " holds the bank as it was before this Send.";
    wxMessageDialog box(this, message, "Send Bank", wxYES_NO | wxNO_DEFAULT | wxICON_ERROR);
    box.SetYesNoLabels(kUndoCaption, "Keep");
    if (box.ShowModal() != wxID_YES)
        return;
    // Only noted here: this runs inside the done callback while the session still exists, so
    // RunSession would refuse. EndSession calls it once the session is gone.
    m_fnAfterSession = [this, copy] { UndoFrom(copy); };
}

// ---- ISession ----------------------------------------------------------------------------

bool CFrmMain::Session_OnProgress(const wxString& /*bank*/, unsigned int done, unsigned int total)
{
    // Example: with one of four transfers finished and the second half done, 100 * (1 + 0.5) / 4
    // gives 37.5 percent, which is 75 on a gauge with range 200. A total of 0 counts as nothing
    // done.
    const double share = total == 0 ? 0.0 : double(done) / double(total);
    const double percent = 100.0 * (double(m_nTransfer) + share) / double(m_nTransfers);
    const int range = m_pGauge->GetRange();
    m_pGauge->SetValue(std::min(range, static_cast<int>(range / 100.0 * percent)));
    return false; // Cancel reaches the session directly
}

void CFrmMain::Session_OnStatus(const wxString& text, bool failed)
{
    // The session's handshake is no news unless it failed.
    if (!m_bSessionOpStarted && !failed)
        return;
    SetStatusLabel(text);
}

void CFrmMain::Session_OnTransfer(const wxString& text, unsigned int index, unsigned int count)
{
    // The index is zero-based and so equals the number of transfers already finished.
    m_nTransfer = index;
    m_nTransfers = std::max(count, 1U);
    SetStatusLabel(text);
}

bool CFrmMain::Session_Confirm(const wxString& caption, const wxString& message)
{
    return Confirm(caption, message);
}

void CFrmMain::Session_OnEnd()
{
    // The session may be replaced or destroyed: never inside its own report.
    CallAfter([this] { EndSession(); });
}

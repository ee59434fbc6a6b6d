// The main window: laid out by the embedded UI resource, painted over a backdrop; owner of the one
// connection (the engine, whose handshake it shows through IProgress) and front end of the bank
// operations that run on it (ISession); receiver of dropped bank files (IEngine). Every question
// and every box is the window's own, asked before an operation starts or shown after it ended.
#pragma once

#include "BankArchive.h"
#include "CmdLine.h"
#include "Dialog/DialogConfig.h"
#include "FrmBankEditor.h"
#include "IEngine.h"
#include "IProgress.h"
#include "PortFollow.h"
#include "Session.h"

#include <wx/frame.h>
#include <wx/timer.h>

#include <functional>
#include <memory>

class CEngine;
class CUniqueDir;
class CMenuHandler;
class CMIDIHandler;
class CQuitRequest;
class CToolBarHandler;
class wxBitmap;
class wxButton;
class wxGauge;
class wxStaticBitmap;
class wxStaticText;
namespace Safety
{
struct SCopy;
}

class CFrmMain : public wxFrame,
                 public IProgress,
                 public IEngine,
                 public IPortFollow,
                 public ISession,
                 public IBankEditorHost
{
public:
    // Only initialises the members (for the toolkit's class system).
    CFrmMain();
    // Builds the window from the resource object "ID_CFRMMAIN"; the resource fixes the style
    // and the size, the title is the one given.
    CFrmMain(wxWindow* parent, int id, const wxString& title, const wxPoint& pos,
             const wxSize& size, long style);
    ~CFrmMain() override;

    bool Create(wxWindow* parent, int id, const wxString& title, const wxPoint& pos,
                const wxSize& size, long style);

    void SetConfig(const CCmdLine::SConfig& config);
    // Bank commands off, empty gauge. Call once, before Run.
    void PreRun();
    // Opens the remembered MIDI ports and creates the first engine. When there is no usable
    // port pair, the port dialog is offered once; without a choice the window waits,
    // disconnected, for Setup.
    void Run();
    // Run from the event loop once the window has been painted first (at the latest after a
    // short while), so that opening the ports never holds up the window's first showing.
    // first, if given, runs just before (work the first showing need not wait for).
    void RunWhenShown(std::function<void()> first = {});
    // Discards the engine, then the MIDI port handler, the menu and toolbar handlers and the
    // backdrop; the window stays usable only for destruction.
    void Dispose();

    // Replaces the engine by a new one on the open port pair, which starts a handshake; the
    // window shows itself disconnected until the handshake succeeds. True when an engine
    // exists afterwards (false: no open port pair).
    bool EngineCreate();
    // Discards the engine, if any; it reports nothing more. An operation running on it ends as
    // failed first.
    void EngineDelete();
    // For a request to end the program from outside (a signal): cancels a running transfer,
    // stores the settings, ends open dialogs and closes the window without asking, once the
    // last dialog has returned (CQuitRequest).
    void QuitNow();
    // The engine; null while no port pair is open.
    CEngine* GetEngine() const { return m_pEngine.get(); }
    // The folder the bank dialogs start in, kept across engines.
    const wxString& GetWorkingDir() const { return m_strWorkingDir; }

    enum EDlgMode
    {
        eDlgError = 0, // error icon
        eDlgInfo = 1   // information icon
    };
    // A modal message box with an OK button; a yes/no question (true: yes). The window's own:
    // never called from inside the engine or a session.
    void ShowDialog(const wxString& caption, const wxString& message, EDlgMode mode);
    bool Confirm(const wxString& caption, const wxString& message);
    // The status line's text in a message box, when the line shows it cut.
    void ShowWholeStatus();

    // IProgress, for the engine's handshake.
    void SetStatusLabel(const wxString& label) override;
    bool SetProgress(float percent) override;
    void OnConnect(bool connected) override;
    void OnBusy() override;
    void OnReady() override;

    // The bank dialogs (FrmMainBankDialogs.cpp), modal. True when the user confirmed a choice:
    // config's strPath, nBank and strFile (and the Send's check boxes) then hold it.
    bool ChooseBankUpload(SConfig& config);
    bool ChooseBankDownload(SConfig& config);

    // ISession (FrmMainSession.cpp)
    bool Session_OnProgress(const wxString& bank, unsigned int done, unsigned int total) override;
    void Session_OnStatus(const wxString& text, bool failed, const wxString& detail) override;
    void Session_OnTransfer(const wxString& text, unsigned int index, unsigned int count) override;
    void Session_OnEnd() override;

    // IEngine
    void IEngine_OnDropBank(const wxString& path) override;
    void IEngine_OnViewBank(const wxString& path) override;

    // Shows what the bank file holds (FrmMainBankView.cpp); from there the user may send it
    // on to the Send dialog of its kind, while connected and idle.
    void ViewBankFile(const wxString& path);

    // The bank editor (FrmMainBankEditor.cpp): a new one on the archive at path, or on a new
    // bank of kind; null (after telling why) when the file cannot be edited.
    CFrmBankEditor* EditBankFile(const wxString& path);
    CFrmBankEditor* NewBankFile(Bank::EKind kind);

    // IBankEditorHost (FrmMainBankEditor.cpp)
    bool BankEditor_CanSend() const override;
    void BankEditor_SendBank(Bank::EKind kind, const wxString& path) override;
    void BankEditor_SendSelected(Bank::CBankEdit& selection) override;
    void BankEditor_GetSelected(CFrmBankEditor& editor,
                                const std::vector<unsigned int>& slots) override;
    void BankEditor_CompareWithDrum(CFrmBankEditor& editor) override;
    Product::SModel BankEditor_Model() const override;
    wxString BankEditor_BackupDir() const override; // FrmMainSession.cpp

    // IPortFollow (FrmMainConnect.cpp)
    void PortFollow_OnGone(const wxString& missing) override;
    void PortFollow_OnBack() override;

    // Back Up All Banks into dir, once the folder was chosen: asks before bank files there are
    // replaced.
    void BackUpInto(const wxString& dir);

    // Opens the Send dialog of the bank file's kind with the file chosen, as a drop does, once
    // the window is connected and no transfer runs (at once when it already is). A later call
    // before then replaces the file.
    void OpenBankWhenReady(const wxString& path);

private:
    // FrmMainConnect.cpp: the search for the instrument when no remembered pair can be
    // opened; exactly one answer connects, anything else opens the port dialog with it.
    void SearchAtStart();
    // The port dialog with "Find Drum", then a new engine; the follower rests meanwhile.
    void ChoosePorts(const wxString& in, const wxString& out, const wxString& note);
    // The status when no engine could be made: the missing remembered ports, if any.
    void ShowNotConnected();
    // Run, from the event loop, if RunWhenShown asked for it and it has not run yet.
    void RunPending();
    // "In: A · Out: B · software 2.60 build 129" for the open pair; "" when not connected.
    wxString PortsInUse() const;
    // Shows PortsInUse (or that there is no connection) as the indicator's tooltip.
    void UpdatePortsShown();

    // The folder a new engine starts in: the stored working folder when it still exists,
    // else the user's documents folder when it exists, else the current folder.
    wxString ResolveWorkingDir() const;
    // Gives the frame, its status controls and its buttons a drop target each.
    void AttachDropTargets();
    // True for a file with a bank file's extension; else says so in a box.
    bool IsBankFile(const wxString& path);
    // The texts beside Cancel during a transfer: its bank, and "program 12 of 47"
    // (FrmMainBankView.cpp); also the gauge's tooltip. Empty while idle.
    void CreatePositionLabels();
    void ShowPosition();

    void OnSelectMIDIPorts(wxCommandEvent& event);
    void OnTestMIDIConnection(wxCommandEvent& event);
    void OnPerfBankUpload(wxCommandEvent& event);
    void OnPerfBankDownload(wxCommandEvent& event);
    void OnPatchBankUpload(wxCommandEvent& event);
    void OnPatchBankDownload(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnMenuExit(wxCommandEvent& event);
    void OnButtonCancel(wxCommandEvent& event);
    void OnOpenBankFile(wxCommandEvent& event);
    void OnEditBankFile(wxCommandEvent& event);
    void OnNewBankFile(wxCommandEvent& event);
    // Escape during a transfer cancels it, as the Cancel button does.
    void OnCharHook(wxKeyEvent& event);
    void OnPaint(wxPaintEvent& event);

    // FrmMainSession.cpp
    void BindSessionCommands();
    void OnUndoSend(wxCommandEvent& event);
    void OnBackupAll(wxCommandEvent& event);
    // True while a bank operation can start: connected, no transfer running.
    bool CanTransfer() const;
    // After a dialog or a question: true when an operation can still start, else the status
    // says why not (the instrument went away meanwhile).
    bool StillCanTransfer();
    // The Get or the Send dialog of kind (send), starting in the working folder on the last
    // bank, with file chosen when not empty; both are remembered once confirmed. True when the
    // user confirmed and an operation can still start. Call only while CanTransfer().
    bool ChooseBank(Bank::EKind kind, bool send, const wxString& file, SConfig& config);
    // Get: the Get dialog, then the operation.
    void BankGet(Bank::EKind kind);
    // Send: the Send dialog (with file chosen when not empty), the question about slots the
    // archive leaves out, then the operation with its safety copy and verify as chosen.
    void BankSend(Bank::EKind kind, const wxString& file);
    // Runs op on a new session on the engine; done runs once it ended, after the window is
    // ready again. False when no operation can start.
    enum EOperation
    {
        eOpGet,
        eOpSend,
        eOpUndo,
        eOpBackup
    };
    bool RunSession(EOperation operation, const std::function<void(CSession&)>& op,
                    std::function<void(CSession&)> done);
    void EndSession();
    // The session's operation as its failure texts name it ("Get Bank").
    wxString SessionCaption() const;
    // Sends the safety copy back to its bank.
    void UndoFrom(const Safety::SCopy& copy);
    // A Send that failed, in a message box that offers to undo it from its safety copy.
    void ReportFailedSend(const CSession& session);
    // Undo Last Send and Back Up All Banks on or off by connection, transfer and safety copies.
    void UpdateSessionCommands();
    void OnClose(wxCloseEvent& event);

    std::unique_ptr<CMenuHandler> m_pMenuHandler;
    std::unique_ptr<CToolBarHandler> m_pToolBarHandler;
    std::unique_ptr<CMIDIHandler> m_pMIDIHandler; // created by Run
    std::unique_ptr<CEngine> m_pEngine;           // exists while a port pair is open
    std::unique_ptr<CDrumFinder> m_pFinder;       // created by Run
    std::unique_ptr<CPortFollow> m_pFollow;       // created by Run
    // The controls belong to the frame.
    wxGauge* m_pGauge = nullptr;
    wxButton* m_pButtonCancel = nullptr;
    wxStaticText* m_pTextStatus = nullptr;
    wxString m_strStatus;                   // the status line's whole text
    bool m_bStatusCut = false;              // and the line shows it cut
    wxStaticText* m_pTextBank = nullptr;    // the transfer's bank, left of Cancel
    wxStaticText* m_pTextProgram = nullptr; // "program 12 of 47", right of Cancel
    wxStaticText* m_pTextConnected = nullptr;
    wxStaticBitmap* m_pBitmapConnected = nullptr;
    wxStaticBitmap* m_pBitmapNotConnected = nullptr;
    std::unique_ptr<wxBitmap> m_pBackdrop; // 510 × 290, painted at the client origin
    bool m_bDisposed = false;              // Dispose has run
    bool m_bCancel = false;                // Cancel pressed and not yet reported by SetProgress
    wxString m_strWorkingDir;              // the bank dialogs' folder, kept across engines
    bool m_bConnected = false;             // handshake succeeded
    bool m_bBusy = false;                  // a bank transfer runs
    bool m_bRunPending = false;            // RunWhenShown called, Run not yet
    std::function<void()> m_beforeRun;     // RunWhenShown's work before Run
    wxTimer m_runTimer;                    // RunWhenShown's latest moment
    CCmdLine::SConfig m_config;
    wxString m_strPendingBank; // the file OpenBankWhenReady still has to open
    // Holds the archive of an editor's Send Selected until the next one.
    std::unique_ptr<CUniqueDir> m_pSelectionDir;

    // A bank of kind on the instrument, chosen in a list over parent; false when cancelled or
    // when no operation can start any more.
    bool ChooseDrumBank(wxWindow* parent, Bank::EKind kind, const wxString& question,
                        unsigned int& bank);

    // OpenBankWhenReady's file, if the window is ready for it now.
    void OpenPendingBank();

    std::unique_ptr<CQuitRequest> m_pQuit;          // follows the dialogs for QuitNow
    std::unique_ptr<CSession> m_pSession;           // exists while an operation runs
    std::function<void(CSession&)> m_fnSessionDone; // runs when the operation ended
    unsigned int m_nTransfer = 0;                   // the session's running transfer, from 0
    unsigned int m_nTransfers = 1;                  // transfers the session's operation plans
    EOperation m_eSessionOp = eOpGet;               // the session's operation
    unsigned int m_nBank = 0;                       // the bank of the last confirmed bank dialog

    wxDECLARE_CLASS(CFrmMain);
    wxDECLARE_EVENT_TABLE();
};

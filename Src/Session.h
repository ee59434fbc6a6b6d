// A session with the instrument for a front end that runs one bank operation at a time and
// waits for its outcome (the command line; later window features that chain operations): the
// engine's handshake on an open port, then Get, Send (optionally verified), Verify or Backup,
// all through the engine's bank manager. Written once here; the front end only shows what it
// is told. Core layer. GUI thread only: everything advances in the toolkit's event loop,
// which the front end runs until IsRunning() is false.
#pragma once

#include <memory>
#include <vector>

#include <wx/event.h>
#include <wx/string.h>

#include "BankArchive.h"
#include "IProgress.h"

class CEngine;
class CUniqueDir;

namespace Oskel::Port
{
class CPortMIDI;
}

// What a session tells its front end.
class ISession
{
public:
    virtual ~ISession() = default;
    ISession(const ISession&) = delete;
    ISession& operator=(const ISession&) = delete;

    // A bank transfer advanced: bank is its label ("Kit Bank A"), done of total programs
    // handled. True asks to cancel (between programs).
    virtual bool Session_OnProgress(const wxString& bank, unsigned int done,
                                    unsigned int total) = 0;
    // A step ended with the window's status text ("Ready to roll", "50 Kits stored in bank
    // archive.", "Get Bank failed: No reply from drum"); failed tells which it was.
    virtual void Session_OnStatus(const wxString& text, bool failed) = 0;
    // A bank transfer of the operation begins: what it does ("Getting Kit Bank A...",
    // "Keeping a safety copy of Kit Bank B...", "Verifying Kit Bank B..."), and which it is,
    // index (from 0) of count transfers the operation plans.
    virtual void Session_OnTransfer(const wxString& text, unsigned int index, unsigned int count)
    {
        (void)text;
        (void)index;
        (void)count;
    }
    // A question before a Send goes ahead (slots the archive leaves out); true to go ahead.
    virtual bool Session_Confirm(const wxString& caption, const wxString& message)
    {
        (void)caption;
        (void)message;
        return true;
    }
    // The operation ended (GetResult() says how). Called from the event loop, never from inside
    // a session call, so the listener may start the next operation or destroy the session.
    virtual void Session_OnEnd() {}

protected:
    ISession() = default;
};

class CSession : private IProgress
{
public:
    enum EResult
    {
        eRunning = 0,
        eDone = 1,        // everything asked for was done (and matched, for a verify)
        eFailed = 2,      // something failed or differed: GetErrors() says what
        eCancelled = 3,   // Cancel(), or the front end's answer to a progress report
        eNoInstrument = 4 // no answer to the handshake
    };

    // port and listener are borrowed and must outlive the session.
    CSession(Oskel::Port::CPortMIDI& port, ISession& listener);
    ~CSession() override;
    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    // Each starts one operation; the session must not be running. Connect first: the others
    // fail without a successful handshake.
    void Connect();
    // One bank into the archive file.
    void Get(Bank::EKind kind, unsigned int bank, const wxString& file);
    // The archive into the bank. The archive is read and checked first (ReadArchive,
    // CheckForSend): a damaged or wrong-kind archive sends nothing. With safetyDir the bank is
    // first fetched into a safety copy there (the folder is made when missing; older copies of
    // the bank beyond Safety::s_kKeep are removed), and a failed fetch sends nothing. With
    // verify the bank is fetched afterwards and compared with the archive: "47 Kits sent to
    // Bank B and verified." or "Send Bank failed: Kit 012 differs after sending", every
    // difference in GetDifferences().
    void Send(Bank::EKind kind, const wxString& file, unsigned int bank, bool verify,
              const wxString& safetyDir = wxEmptyString);
    // Fetches the bank into a private folder and compares it with the archive.
    void Verify(Bank::EKind kind, const wxString& file, unsigned int bank);
    // Every kit and every drum bank of the instrument into dir, named by GetBackupFileName. A
    // bank that fails is named in the errors; the others are still fetched.
    void Backup(const wxString& dir);

    // Stops the operation at once, also a transfer whose request waits for its answer. A
    // transfer cancelled writes no archive.
    void Cancel();

    bool IsRunning() const { return m_eResult == eRunning; }
    EResult GetResult() const { return m_eResult; }
    // Why the operation failed, one reason a line, in the window's texts where it has one.
    const std::vector<wxString>& GetErrors() const { return m_errors; }
    // Banks a Backup wrote, full paths.
    const std::vector<wxString>& GetWritten() const { return m_written; }
    // The last Verify's or verified Send's differences, one line per differing program.
    const std::vector<wxString>& GetDifferences() const { return m_differences; }
    // The safety copy the last Send made, full path; "" when it made none.
    const wxString& GetSafetyCopy() const { return m_strSafetyCopy; }
    // The outcome of the last Backup into dir, for the user: "16 banks backed up to <dir>.",
    // or what failed or that it was cancelled, with the banks that were kept.
    wxString DescribeBackup(const wxString& dir) const;
    // The files in dir that a Backup would replace, names only.
    static std::vector<wxString> S_ExistingBackups(const wxString& dir);
    // The engine after Connect (its handshake's findings); null before.
    const CEngine* GetEngine() const { return m_pEngine.get(); }

private:
    struct SStep;

    // IProgress, for the engine and its bank manager.
    void SetStatusLabel(const wxString& label) override;
    void ShowDialog(const wxString& caption, const wxString& message, EDlgMode mode) override;
    bool Confirm(const wxString& caption, const wxString& message) override;
    bool SetProgress(float percent) override;
    void OnConnect(bool connected) override;
    void OnBusy() override;
    void OnReady() override;

    // A fetch of the bank into a private folder and its comparison with the archive file.
    std::vector<SStep> ReadBackSteps(Bank::EKind kind, const wxString& file, unsigned int bank);
    void Start(std::vector<SStep> steps);
    void RunNext();
    void RunStep(SStep& step);
    void EndStep(bool failed, const wxString& message);
    void Finish(EResult result);
    // Ends an operation that failed before its first step.
    void FailAtOnce(const wxString& problem);
    void CheckHandshake();

    Oskel::Port::CPortMIDI& m_port;
    ISession& m_listener;
    std::unique_ptr<CEngine> m_pEngine;
    std::vector<SStep> m_steps;
    size_t m_nStep = 0;
    EResult m_eResult = eDone;
    std::vector<wxString> m_errors;
    std::vector<wxString> m_written;
    std::vector<wxString> m_differences;
    wxString m_strSafetyCopy;
    wxEvtHandler m_deferred; // runs the next step from the event loop, never from a callback
    bool m_bConnecting = false;
    bool m_bInTransfer = false; // a bank manager operation runs
    bool m_bBusy = false;       // the bank manager reported it started
    bool m_bCancel = false;
    bool m_bAnyFailed = false;
    bool m_bNoReply = false;                // the last handshake got no reply
    wxString m_strStatus;                   // the last status text
    wxString m_strFailure;                  // the failure message of the running transfer, if any
    unsigned int m_nSteps = 0;              // queue steps of the running transfer
    unsigned int m_nPrograms = 0;           // programs of the running transfer
    wxString m_strLabel;                    // bank label of the running transfer
    std::unique_ptr<CUniqueDir> m_pScratch; // where a verify's fetched bank goes
};

// The bank operations both front ends run, written once: Get, Send (optionally with a safety
// copy first and verified after), Verify and Backup, each on the front end's one connection
// (CEngine) and its bank manager. An operation reports structured progress and ends in one
// typed outcome; it never asks the user anything (the front end asks before it starts one).
// Core layer. GUI thread only: everything advances in the toolkit's event loop, which the
// front end runs until IsRunning() is false.
#pragma once

#include <memory>
#include <vector>

#include <wx/event.h>
#include <wx/string.h>

#include "BankArchive.h"
#include "IProgress.h"

class CEngine;
class CUniqueDir;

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
    // A step ended with the window's status text ("50 Kits stored in bank archive.", "Get Bank
    // failed: No reply from drum"); failed tells a failure, and also a cancel that may have left
    // the bank partly written (a warning that a front end never keeps quiet). detail follows
    // the text on a line of its own: where a failure happened ("Kit 012, Bank A"), or the file
    // a Get wrote ("Written to <file>"); usually empty.
    virtual void Session_OnStatus(const wxString& text, bool failed, const wxString& detail) = 0;
    // A bank transfer of the operation begins: what it does ("Getting Kit Bank A...",
    // "Keeping a safety copy of Kit Bank B...", "Verifying Kit Bank B..."), and which it is,
    // index (from 0) of count transfers the operation plans.
    virtual void Session_OnTransfer(const wxString& text, unsigned int index, unsigned int count)
    {
        (void)text;
        (void)index;
        (void)count;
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
        eDone = 1,     // everything asked for was done (and matched, for a verify)
        eFailed = 2,   // something failed or differed: GetReason() and GetErrors() say what
        eCancelled = 3 // Cancel(), or the front end's answer to a progress report
    };
    // Why an operation failed: the first failure's reason.
    enum EReason
    {
        eNone = 0,
        eNoReply = 1,      // the instrument did not answer
        eRefused = 2,      // the instrument answered with an error code
        eArchive = 3,      // the archive to send or compare is unfit
        eWrite = 4,        // an archive could not be written
        eTarget = 5,       // the file or folder to write cannot be written (checked first)
        eBankRange = 6,    // the bank is not on this instrument
        eDiffers = 7,      // the bank differs from the archive (verify)
        eNotConnected = 8, // no handshake has succeeded on the connection
        eGone = 9,         // the instrument's ports went away (Lose)
        eOther = 10        // no working folder, a transfer already running
    };

    // engine (the front end's connection) and listener are borrowed. The engine must outlive
    // every call that starts or runs an operation; once the operation ended (or Lose was
    // called) the session never touches it again, so a front end may discard its engine then.
    CSession(CEngine& engine, ISession& listener);
    ~CSession() override;
    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    // Each starts one operation; the session must not be running. A failure found before the
    // first request (an unfit archive, a target that cannot be written) ends it at once.
    //
    // One bank into the archive file. Without replace, an existing file is refused before the
    // first request, and a file that appears meanwhile is left alone (the Get fails).
    void Get(Bank::EKind kind, unsigned int bank, const wxString& file, bool replace);
    // The archive into the bank. The bank manager checks the whole archive first: a damaged or
    // wrong-kind archive fetches and sends nothing. With safetyDir the bank is
    // first fetched into a safety copy there (the folder is made when missing; older copies of
    // the bank beyond Safety::s_kKeep are removed), and a failed fetch sends nothing. With
    // verify the bank is fetched afterwards and compared with the archive: "47 Kits sent to
    // Bank B and verified." or "Send Bank failed: Kit 012 differs after sending", every
    // difference in GetDifferences().
    void Send(Bank::EKind kind, const wxString& file, unsigned int bank, bool verify,
              const wxString& safetyDir = wxEmptyString);
    // Sends a safety copy back to its bank (the window's Undo Last Send, kettro-cli undo): a
    // Send that makes no safety copy of its own (a second undo would send back what the first
    // replaced), read back and compared with verify, whose success says "restored".
    void Undo(Bank::EKind kind, const wxString& copy, unsigned int bank, bool verify);
    // Fetches the bank into a private folder and compares it with the archive.
    void Verify(Bank::EKind kind, const wxString& file, unsigned int bank);
    // Every kit and every drum bank of the instrument into dir, named by GetBackupFileName. A
    // bank that fails is named in the errors; the others are still fetched. dir is made when
    // missing and must be writable before the first request.
    void Backup(const wxString& dir);

    // Stops the operation at once, also a transfer whose request waits for its answer. A
    // transfer cancelled writes no archive.
    void Cancel();
    // The instrument went away (why: the status line's text, to which the session adds what
    // the operation left: a bank that may be partly written, nothing sent, no archive): the
    // running operation ends at once as failed with eGone, without another request and without
    // touching the engine again. Nothing happens when no operation runs.
    void Lose(const wxString& why);

    bool IsRunning() const { return m_eResult == eRunning; }
    EResult GetResult() const { return m_eResult; }
    EReason GetReason() const { return m_eReason; }
    // Why the operation failed, one reason each (its detail on a second line), in the window's
    // texts where it has one.
    const std::vector<wxString>& GetErrors() const { return m_errors; }
    // Banks a Backup wrote, full paths.
    const std::vector<wxString>& GetWritten() const { return m_written; }
    // The last Verify's or verified Send's differences, one line per differing program, and
    // their slots.
    const std::vector<wxString>& GetDifferences() const { return m_differences; }
    const std::vector<unsigned int>& GetDifferingSlots() const { return m_differingSlots; }
    // The safety copy the last Send made, full path; "" when it made none.
    const wxString& GetSafetyCopy() const { return m_strSafetyCopy; }
    // True when the last Send may have stored at least one program.
    bool HasSent() const { return m_bSent; }
    // The outcome of the last Backup into dir, for the user: "16 banks backed up to <dir>.",
    // or what failed or that it was cancelled, with the banks that were kept.
    wxString DescribeBackup(const wxString& dir) const;
    // The files in dir that a Backup of the instrument model would replace, names only.
    static std::vector<wxString> S_ExistingBackups(const wxString& dir,
                                                   const Product::SModel& model);

private:
    struct SStep;

    // IProgress, for the bank manager.
    void SetStatusLabel(const wxString& label) override;
    bool SetProgress(float percent) override;
    void OnConnect(bool connected) override;
    void OnBusy() override;
    void OnOutcome(const STransferOutcome& outcome) override;
    void OnReady() override;

    // A fetch of the bank into a private folder and its comparison with the archive file.
    std::vector<SStep> ReadBackSteps(Bank::EKind kind, const wxString& file, unsigned int bank);
    void StartSend(Bank::EKind kind, const wxString& file, unsigned int bank, bool verify,
                   const wxString& safetyDir, bool restore);
    void Start(std::vector<SStep> steps);
    void RunNext();
    void RunStep(SStep& step);
    void Compare(const SStep& step);
    void EndStep(EReason reason, const wxString& message, const wxString& detail = wxString());
    void Finish(EResult result);
    // Ends an operation that failed before its first step.
    void FailAtOnce(EReason reason, const wxString& problem);

    CEngine& m_engine;
    ISession& m_listener;
    std::vector<SStep> m_steps;
    size_t m_nStep = 0;
    EResult m_eResult = eDone;
    EReason m_eReason = eNone;
    std::vector<wxString> m_errors;
    std::vector<wxString> m_failedBanks; // labels of the banks a Backup could not fetch
    std::vector<wxString> m_written;
    std::vector<wxString> m_differences;
    std::vector<unsigned int> m_differingSlots;
    wxString m_strSafetyCopy;
    bool m_bSent = false;
    unsigned int m_nBackupBanks = 0; // banks the last Backup planned
    wxEvtHandler m_deferred;    // runs the next step from the event loop, never from a callback
    bool m_bInTransfer = false; // a bank manager operation runs
    bool m_bCancel = false;
    STransferOutcome m_outcome;             // the running transfer's, once it ended
    bool m_bOutcome = false;                // m_outcome holds the running transfer's
    unsigned int m_nSteps = 0;              // queue steps of the running transfer
    unsigned int m_nPrograms = 0;           // programs of the running transfer
    wxString m_strLabel;                    // bank label of the running transfer
    std::unique_ptr<CUniqueDir> m_pScratch; // where a verify's fetched bank goes
};

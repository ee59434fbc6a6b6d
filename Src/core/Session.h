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
        eOther = 10,       // no working folder, a transfer already running
        eEmptySlot = 11    // the slot to get holds no program (GetProgram)
    };

    // One program to send (SendPrograms): a program file (nFrom -1) or the program in slot
    // nFrom of a bank archive, and the slot of the bank it goes to.
    struct SProgramSource
    {
        wxString strFile;
        int nFrom = -1;
        unsigned int nSlot = 0;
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
    // replaced), read back and compared with verify, whose success says "restored". A copy
    // that is a program file (the safety copy of one slot) goes back to the slot its header
    // names; a bank archive of chosen slots writes those slots only.
    void Undo(Bank::EKind kind, const wxString& copy, unsigned int bank, bool verify);

    // ---- Single programs and chosen slots ----
    // One program of the bank into a program file (.kxrk / .kxrd), byte for byte as a Get of
    // the bank stores that program in its archive: its header names the bank and the slot it
    // came from. An empty slot writes nothing and fails with eEmptySlot. replace as for Get.
    void GetProgram(Bank::EKind kind, unsigned int bank, unsigned int slot, const wxString& file,
                    bool replace);
    // The chosen slots (from 0, each once) of the bank into a bank archive that holds only
    // them, each program as a Get of the whole bank stores it; empty slots are left out (all
    // empty fails with eEmptySlot). replace as for Get.
    void GetSlots(Bank::EKind kind, unsigned int bank, const std::vector<unsigned int>& slots,
                  const wxString& file, bool replace);
    // The programs into their slots of the bank, and nothing else is written. Every source is
    // read and checked before anything is fetched or sent (a damaged file, one of the other
    // kind, a slot an archive leaves empty, two programs for one slot: eArchive, nothing
    // sent); each goes out under a header that names its target slot. With safetyDir the old
    // programs of those slots are first fetched into a safety copy there (GetSafetyCopy): one
    // slot as a program file ("Kit Bank B 012 2026-12-15 21-04-33.kxrk"), several as a bank
    // archive of those slots only; empty slots have nothing to keep (no copy when all are),
    // and a failed fetch sends nothing. With verify the slots are read back and compared as
    // Verify compares (a kit program that comes back one trailing byte longer is the same);
    // differences in GetDifferences() and GetDifferingSlots(). Send Selected of an archive is
    // one source {archive, slot, slot} per chosen slot.
    void SendPrograms(Bank::EKind kind, const std::vector<SProgramSource>& programs,
                      unsigned int bank, bool verify, const wxString& safetyDir = wxEmptyString);
    // Compares the bank archive (A) with a bank of the instrument (B, fetched into a private
    // folder) slot by slot: eDone once compared, whether or not they differ; the differences
    // in GetSlotDifferences(). An unfit archive or one of the other kind fails with eArchive
    // before the first request.
    void Compare(Bank::EKind kind, const wxString& file, unsigned int bank);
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
    // The last Compare's differences, in slot order (empty when the same).
    const std::vector<Bank::SSlotDifference>& GetSlotDifferences() const
    {
        return m_slotDifferences;
    }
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

    // A fetch of the bank (or of the slots only, when given) into the private folder
    // m_pScratch, which the caller makes first, and its comparison with the archive file.
    std::vector<SStep> ReadBackSteps(Bank::EKind kind, const wxString& file, unsigned int bank,
                                     const std::vector<unsigned int>& slots);
    void StartSend(Bank::EKind kind, const wxString& file, unsigned int bank, bool verify,
                   const wxString& safetyDir, bool restore);
    void StartSendPrograms(Bank::EKind kind, const std::vector<SProgramSource>& sources,
                           unsigned int bank, bool verify, const wxString& safetyDir, bool restore);
    // Verify (slotBySlot false) or Compare of the archive with the bank.
    void StartReadBack(Bank::EKind kind, const wxString& file, unsigned int bank, bool slotBySlot);
    // Adds to steps those of a Send: a safety copy first (of send.slots, or of the whole bank),
    // the Send, the read-back into m_pScratch. False when the operation failed at once.
    bool AddSendSteps(const SStep& send, const wxString& safetyDir, bool verify, bool restore,
                      std::vector<SStep>& steps);
    // Makes the safety folder when missing; false (the operation failed at once) when it cannot
    // take a copy.
    bool MakeSafetyDir(const wxString& dir);
    void GetInto(Bank::EKind kind, unsigned int bank, const std::vector<unsigned int>& slots,
                 const wxString& file, bool replace, bool programFile);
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
    std::vector<Bank::SSlotDifference> m_slotDifferences;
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

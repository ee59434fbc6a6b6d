/*
 * Runs one bank operation at a time as a list of steps: handshake, fetch, send and compare. The
 * public calls build the list, Start clears the previous results, and RunNext hands one step after
 * another to RunStep. Transfers run in the engine's bank manager, whose progress callbacks come
 * back here and lead to EndStep or Finish. Both continue through m_deferred, so the next step and
 * the end report come from the event loop. Connect has to succeed first, because the transfer and
 * compare steps need the manager it creates.
 */
#include "Session.h"

#include <algorithm>

#include <wx/filename.h>

#include "Engine.h"
#include "Manager.h"
#include "SafetyCopy.h"
#include "UniqueDir.h"

namespace
{
// The queue reports the share of its steps started as a whole percent (CQueue::GetProgress:
// single-precision share times 100, truncated). With at most 100 steps every count gives its
// own percent, so the count is found again from the percent.
unsigned int StepsStarted(float percent, unsigned int steps)
{
    // Returns the first count whose percent reaches the reported one. With 51 steps and 13
    // percent, k = 6 gives 11 and k = 7 gives 13, so the result is 7. At 100 percent no k below
    // steps matches and steps itself is returned; zero steps give 0.
    for (unsigned int k = 0; k < steps; ++k)
    {
        // The division stays in single precision to repeat the queue's rounding; a different
        // precision could truncate to a neighbouring percent and find the wrong count.
        const float share = float(k) / float(steps);
        if (static_cast<unsigned int>(double(share) * 100.0) >= static_cast<unsigned int>(percent))
            return k;
    }
    return steps;
}
} // namespace

// One unit of work. The type decides which fields count: a handshake uses neither file nor bank,
// and only a comparison uses strFetched.
struct CSession::SStep
{
    enum EType
    {
        eConnect,
        eGet,
        eSend,
        eCompare // the archive file against the bank fetched into fetched
    };
    EType eType = eConnect;
    Bank::EKind eKind = Bank::eKit;
    unsigned int nBank = 0;
    // The file written by a fetch, but the file read by a send or a comparison.
    wxString strFile;
    wxString strFetched;
    bool bQuiet = false;        // a fetch for a comparison: its own success is not news
    bool bNameBank = false;     // errors start with the bank's label (a backup)
    bool bStopOnFailure = true; // the remaining steps depend on this one
    bool bSafety = false;       // a fetch into a safety copy before a Send
    bool bAfterSend = false;    // a comparison that verifies a Send
};

CSession::CSession(Oskel::Port::CPortMIDI& port, ISession& listener)
    : m_port(port), m_listener(listener)
{
}

// Members are destroyed in reverse order of declaration, so without the explicit reset m_deferred
// and the status strings would be gone before the engine that can still report into them. Calls
// still pending in m_deferred are dropped with it.
CSession::~CSession()
{
    // The engine's bank manager reports into this object until it is gone.
    m_pEngine.reset();
}

void CSession::Connect()
{
    SStep step;
    step.eType = SStep::eConnect;
    Start({step});
}

void CSession::Get(Bank::EKind kind, unsigned int bank, const wxString& file)
{
    SStep step;
    step.eType = SStep::eGet;
    step.eKind = kind;
    step.nBank = bank;
    step.strFile = file;
    Start({step});
}

void CSession::Send(Bank::EKind kind, const wxString& file, unsigned int bank, bool verify,
                    const wxString& safetyDir)
{
    // Cleared here and not in Start, so a later Get or Verify leaves the path of the last Send's
    // copy readable, while a Send that fails early shows none.
    m_strSafetyCopy.clear();
    // The archive is checked before anything is fetched or sent.
    const wxString problem = Bank::CheckForSend(Bank::ReadArchive(file), kind);
    if (!problem.empty())
    {
        FailAtOnce(problem);
        return;
    }
    std::vector<SStep> steps;
    SStep send;
    send.eType = SStep::eSend;
    send.eKind = kind;
    send.nBank = bank;
    send.strFile = file;
    send.bQuiet = verify; // the comparison tells the outcome
    if (!safetyDir.empty())
    {
        if (!wxFileName::DirExists(safetyDir) &&
            !wxFileName::Mkdir(safetyDir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
        {
            FailAtOnce("Send Bank failed: unable to create folder " + safetyDir);
            return;
        }
        // Copying the send step takes over its kind and bank, and also the default bStopOnFailure,
        // which is what keeps the send from running when the safety fetch fails.
        SStep safety = send;
        safety.eType = SStep::eGet;
        safety.bQuiet = true;
        safety.bSafety = true;
        safety.strFile =
            wxFileName(safetyDir, Safety::GetFileName(kind, bank, wxDateTime::Now())).GetFullPath();
        steps.push_back(safety);
    }
    steps.push_back(send);
    if (verify)
    {
        for (SStep& step : ReadBackSteps(kind, file, bank))
            steps.push_back(step);
        // Relies on ReadBackSteps putting the comparison last. With a safety copy and verify the
        // list is fetch, send, fetch, compare.
        steps.back().bAfterSend = true;
    }
    Start(std::move(steps));
}

void CSession::Verify(Bank::EKind kind, const wxString& file, unsigned int bank)
{
    // The archive is checked before anything is fetched.
    const wxString problem = Bank::CheckForSend(Bank::ReadArchive(file), kind);
    if (!problem.empty())
    {
        FailAtOnce(problem);
        return;
    }
    Start(ReadBackSteps(kind, file, bank));
}

std::vector<CSession::SStep> CSession::ReadBackSteps(Bank::EKind kind, const wxString& file,
                                                     unsigned int bank)
{
    // Held in a member because the steps that write and read the fetched file run after this
    // function has returned. A new folder replaces the one from the previous verify.
    m_pScratch = std::make_unique<CUniqueDir>();
    SStep fetch;
    fetch.eType = SStep::eGet;
    fetch.eKind = kind;
    fetch.nBank = bank;
    fetch.bQuiet = true;
    fetch.strFile = m_pScratch->GetPath("fetched." + Bank::GetArchiveExt(kind));
    // The copy shares kind and bank with the fetch, but must be made audible again and given the
    // two files: the user's archive as strFile and the fetched one as strFetched.
    SStep compare = fetch;
    compare.eType = SStep::eCompare;
    compare.bQuiet = false;
    compare.strFile = file;
    compare.strFetched = fetch.strFile;
    return {fetch, compare};
}

void CSession::Backup(const wxString& dir)
{
    std::vector<SStep> steps;
    for (Bank::EKind kind : {Bank::eKit, Bank::eDrum})
        for (unsigned int bank = 0; bank < Bank::GetBankCnt(kind); ++bank)
        {
            SStep step;
            step.eType = SStep::eGet;
            step.eKind = kind;
            step.nBank = bank;
            step.strFile = wxFileName(dir, Bank::GetBackupFileName(kind, bank)).GetFullPath();
            step.bNameBank = true;
            // Lets the remaining banks run after a failure; m_bAnyFailed then turns the final
            // result into eFailed.
            step.bStopOnFailure = false;
            steps.push_back(step);
        }
    Start(std::move(steps));
}

wxString CSession::DescribeBackup(const wxString& dir) const
{
    const size_t kept = m_written.size();
    const wxString keptText =
        wxString::Format("%zu %s backed up to %s.", kept, kept == 1 ? "bank" : "banks", dir);
    if (m_eResult == eCancelled)
        return "Back Up All Banks cancelled. " + keptText;
    if (m_errors.empty() && m_eResult == eDone)
        return keptText;
    wxString banks;
    // Backup errors start with the bank label and a colon because of bNameBank, so "Kit Bank A: No
    // reply from drum" contributes "Kit Bank A" to the list.
    for (const wxString& error : m_errors)
        banks += (banks.empty() ? "" : ", ") + error.BeforeFirst(':');
    return wxString::Format("Backup incomplete: %zu of %u banks failed (%s). ", m_errors.size(),
                            Bank::GetBankCnt(Bank::eKit) + Bank::GetBankCnt(Bank::eDrum), banks) +
           keptText;
}

// Walks the same kinds, banks and file names as Backup; the two must stay in step or a file about
// to be replaced would be missing from the list.
std::vector<wxString> CSession::S_ExistingBackups(const wxString& dir)
{
    std::vector<wxString> existing;
    for (Bank::EKind kind : {Bank::eKit, Bank::eDrum})
        for (unsigned int bank = 0; bank < Bank::GetBankCnt(kind); ++bank)
        {
            const wxString name = Bank::GetBackupFileName(kind, bank);
            if (wxFileName::Exists(wxFileName(dir, name).GetFullPath()))
                existing.push_back(name);
        }
    return existing;
}

// During a transfer the operation is not finished here: OnReady sees m_bCancel and ends it as
// cancelled. In other phases Finish changes the result at once, and a RunNext still queued finds
// nothing running.
void CSession::Cancel()
{
    m_bCancel = true;
    // A transfer ends at once, also while a request waits for its answer; anything else
    // stops now.
    if (IsRunning() && m_bInTransfer && m_pEngine)
        m_pEngine->Abort();
    else if (IsRunning())
        Finish(eCancelled);
}

// The first step runs inside this call, so status texts can reach the listener before it returns;
// only the end report is deferred. Clearing m_bCancel keeps an earlier cancel from stopping this
// operation.
void CSession::Start(std::vector<SStep> steps)
{
    m_steps = std::move(steps);
    m_nStep = 0;
    m_errors.clear();
    m_written.clear();
    m_differences.clear();
    m_bCancel = false;
    m_bAnyFailed = false;
    m_eResult = eRunning;
    RunNext();
}

void CSession::RunNext()
{
    if (!IsRunning())
        return;
    if (m_bCancel)
    {
        Finish(eCancelled);
        return;
    }
    if (m_nStep >= m_steps.size())
    {
        Finish(m_bAnyFailed ? eFailed : eDone);
        return;
    }
    // The index moves on before the step runs, so during a step m_nStep is one past it. EndStep
    // and the transfer count in RunStep depend on that.
    RunStep(m_steps[m_nStep++]);
}

void CSession::RunStep(SStep& step)
{
    m_strFailure.clear();
    m_strLabel = Bank::GetBankLabel(step.eKind, step.nBank);
    if (step.eType == SStep::eConnect)
    {
        // Both flags are set before the engine is built, so a report made during its construction
        // already counts towards this handshake.
        m_bConnecting = true;
        m_bNoReply = false;
        // The old engine goes first; the assignment alone would construct the new one while the
        // old one still held the port.
        m_pEngine.reset();
        m_pEngine = std::make_unique<CEngine>(nullptr, m_port, static_cast<IProgress&>(*this),
                                              wxEmptyString);
        return;
    }
    CManager* manager = m_pEngine ? m_pEngine->GetManager() : nullptr;
    if (manager == nullptr)
    {
        EndStep(true, "Not connected to the drum");
        return;
    }
    if (step.eType == SStep::eCompare)
    {
        const Bank::SArchive sent = Bank::ReadArchive(step.strFile);
        const Bank::SArchive got = Bank::ReadArchive(step.strFetched);
        wxString problem = Bank::CheckForSend(sent, step.eKind);
        if (problem.empty() && !got.bOk)
            problem = "The bank fetched for comparison cannot be read: " + got.strError;
        if (!problem.empty())
        {
            EndStep(true, problem);
            return;
        }
        const std::vector<Bank::SDifference> differences =
            Bank::CompareBanks(step.eKind, sent, got);
        // Each difference is also an error, and EndStep adds its summary after them: two differing
        // programs leave two entries in m_differences and three in m_errors.
        for (const Bank::SDifference& difference : differences)
        {
            m_differences.push_back(difference.strText);
            m_errors.push_back(difference.strText);
            m_listener.Session_OnStatus(difference.strText, true);
        }
        const auto count = static_cast<unsigned int>(sent.programs.size());
        if (step.bAfterSend && differences.empty())
            EndStep(false, wxString::Format("%u %s%s sent to Bank %s and verified.", count,
                                            Bank::GetEntityName(step.eKind), count == 1 ? "" : "s",
                                            Bank::GetBankName(step.eKind, step.nBank)));
        else if (step.bAfterSend)
            EndStep(true, "Send Bank failed: " +
                              Bank::GetSlotName(step.eKind, differences.front().nEntry) +
                              " differs after sending");
        else if (differences.empty())
            EndStep(false,
                    wxString::Format("%s matches %s (%zu programs compared).", m_strLabel,
                                     wxFileName(step.strFile).GetFullName(), sent.programs.size()));
        else
            EndStep(true, wxString::Format("%s differs from %s in %zu of %zu programs.", m_strLabel,
                                           wxFileName(step.strFile).GetFullName(),
                                           differences.size(), sent.programs.size()));
        return;
    }

    // Counts fetches and sends only, so handshakes and comparisons don't shift the numbers. In
    // fetch, send, fetch, compare the read-back runs with m_nStep at 3: two transfers lie before
    // it, giving index 2 of count 3.
    unsigned int index = 0;
    unsigned int count = 0;
    for (size_t i = 0; i < m_steps.size(); ++i)
        if (m_steps[i].eType == SStep::eGet || m_steps[i].eType == SStep::eSend)
        {
            index += i + 1 < m_nStep ? 1 : 0;
            ++count;
        }
    // The order of the tests matters: a safety fetch and a verified send are quiet too, so bQuiet
    // can only identify a read-back once those two are ruled out.
    wxString doing = "Getting " + m_strLabel + "...";
    if (step.bSafety)
        doing = "Keeping a safety copy of " + m_strLabel + "...";
    else if (step.eType == SStep::eSend)
        doing = "Sending to " + m_strLabel + "...";
    else if (step.bQuiet)
        doing = "Verifying " + m_strLabel + "...";
    m_listener.Session_OnTransfer(doing, index, count);

    m_bInTransfer = true;
    m_bBusy = false;
    const bool kit = step.eKind == Bank::eKit;
    if (step.eType == SStep::eGet)
    {
        m_nPrograms = Bank::GetEntryCnt(step.eKind);
        m_nSteps = m_nPrograms + 1; // every entry, then the archive
        if (kit)
            manager->PerfBankUpload(step.nBank, step.strFile);
        else
            manager->PatchBankUpload(step.nBank, step.strFile);
    }
    else
    {
        // Nothing is sent unless the whole archive is fit for this bank.
        const Bank::SArchive archive = Bank::ReadArchive(step.strFile);
        // Send made this check before the first step, but a safety fetch may have run since and
        // the file is read afresh here.
        const wxString problem = Bank::CheckForSend(archive, step.eKind);
        if (!problem.empty())
        {
            m_bInTransfer = false;
            EndStep(true, problem);
            return;
        }
        m_nPrograms = static_cast<unsigned int>(archive.programs.size());
        m_nSteps = m_nPrograms;
        if (kit)
            manager->PerfBankDownload(step.strFile, step.nBank);
        else
            manager->PatchBankDownload(step.strFile, step.nBank);
    }
    // A refusal before the transfer started reports neither busy nor ready.
    if (m_bInTransfer && !m_bBusy)
    {
        m_bInTransfer = false;
        EndStep(true, m_strFailure.empty() ? m_strStatus : m_strFailure);
    }
}

// Closes the running step: words its outcome, records it, and either finishes the operation or
// queues the next step. A failure is reported even for a quiet step.
void CSession::EndStep(bool failed, const wxString& message)
{
    const SStep step = m_steps[m_nStep - 1];
    wxString text = failed && step.bNameBank ? m_strLabel + ": " + message : message;
    if (failed && step.bSafety)
        text = "Send Bank failed: no safety copy of " + m_strLabel + " (" + message + ")";
    if (!failed && step.bSafety)
    {
        m_strSafetyCopy = step.strFile;
        // Pruning waits for a successful fetch, so a failed one costs no older copy.
        Safety::Prune(wxFileName(step.strFile).GetPath(), step.eKind, step.nBank);
    }
    if (failed || !step.bQuiet)
        m_listener.Session_OnStatus(text, failed);
    // A handshake between the banks of a backup is no bank of its own: when it fails, the
    // next bank fails for want of a connection and is named then.
    const bool reconnect = step.eType == SStep::eConnect && !step.bStopOnFailure;
    if (failed && !reconnect)
    {
        m_bAnyFailed = true;
        m_errors.push_back(text);
        if (step.bStopOnFailure)
        {
            Finish(step.eType == SStep::eConnect && m_bNoReply ? eNoInstrument : eFailed);
            return;
        }
    }
    else if (!failed && step.eType == SStep::eGet && !step.bQuiet)
        m_written.push_back(step.strFile);
    // After a failed bank the protocol client may still wait for an answer that never comes:
    // the next bank starts on a fresh handshake and a fresh bank manager.
    if (failed && step.eType == SStep::eGet && m_nStep < m_steps.size())
    {
        SStep connect;
        connect.eType = SStep::eConnect;
        connect.bQuiet = true;
        connect.bStopOnFailure = false;
        m_steps.insert(m_steps.begin() + static_cast<std::ptrdiff_t>(m_nStep), connect);
    }
    // Never from inside the bank manager's report: the next step starts from the event loop.
    m_deferred.CallAfter([this] { RunNext(); });
}

// The result is set at once, so IsRunning() is false before the listener hears of the end.
// Clearing both flags makes late OnConnect and OnReady reports have no effect.
void CSession::Finish(EResult result)
{
    m_bInTransfer = false;
    m_bConnecting = false;
    m_eResult = result;
    m_deferred.CallAfter([this] { m_listener.Session_OnEnd(); });
}

// Bypasses Start, so it has to clear the previous operation's results itself.
void CSession::FailAtOnce(const wxString& problem)
{
    m_errors.clear();
    m_written.clear();
    m_differences.clear();
    m_errors.push_back(problem);
    m_listener.Session_OnStatus(problem, true);
    Finish(eFailed);
}

// Runs later than the status text that queued it. If OnConnect came in between, or an earlier
// queued check ended the step, m_bConnecting is already false and nothing happens.
void CSession::CheckHandshake()
{
    if (!m_bConnecting || !IsRunning())
        return;
    m_bConnecting = false;
    m_bNoReply = m_strStatus == CEngine::s_kNoReplyText;
    EndStep(true, m_strStatus);
}

// ---- IProgress ---------------------------------------------------------------------------

void CSession::SetStatusLabel(const wxString& label)
{
    m_strStatus = label;
    // A handshake that ends without a connection report (no reply, a refusal) ends here.
    if (m_bConnecting && label != "Handshaking...")
        m_deferred.CallAfter([this] { CheckHandshake(); });
}

// Only remembers the error; the step is ended by OnReady or by the refusal check in RunStep, which
// both prefer this text to the status.
void CSession::ShowDialog(const wxString&, const wxString& message, EDlgMode mode)
{
    if (mode == eDlgError)
        m_strFailure = message;
}

bool CSession::Confirm(const wxString& caption, const wxString& message)
{
    return m_listener.Session_Confirm(caption, message);
}

bool CSession::SetProgress(float percent)
{
    if (!m_bInTransfer)
        return m_bCancel;
    // A fetch has one queue step more than it has programs, so the count is capped: with 50
    // programs, 100 percent means step 51 and is shown as 50.
    const unsigned int done = std::min(StepsStarted(percent, m_nSteps), m_nPrograms);
    if (m_listener.Session_OnProgress(m_strLabel, done, m_nPrograms))
        m_bCancel = true;
    return m_bCancel;
}

void CSession::OnConnect(bool connected)
{
    if (!m_bConnecting)
        return;
    m_bConnecting = false;
    if (connected)
        EndStep(false, m_strStatus);
    else
        EndStep(true, m_strStatus);
}

void CSession::OnBusy()
{
    m_bBusy = true;
}

void CSession::OnReady()
{
    if (!m_bInTransfer)
        return;
    m_bInTransfer = false;
    // A recorded failure outranks a cancel. The step then ends as failed, and if others remain,
    // RunNext still sees m_bCancel and finishes as cancelled.
    const bool cancelled = m_strFailure.empty() && m_bCancel;
    if (cancelled)
    {
        m_listener.Session_OnStatus(m_strStatus, false);
        Finish(eCancelled);
        return;
    }
    EndStep(!m_strFailure.empty(), m_strFailure.empty() ? m_strStatus : m_strFailure);
}

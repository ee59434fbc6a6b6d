#include "Session.h"

#include <algorithm>

#include <wx/filename.h>
#include <wx/log.h>

#include <Oskel/FileSystem/FileSystem.h>
#include <Oskel/Zip/Archive.h>

#include "Engine.h"
#include "Manager.h"
#include "SafetyCopy.h"
#include "Texts.h"
#include "UniqueDir.h"

namespace
{
// The queue reports the share of its steps started as a whole percent (CQueue::GetProgress:
// single-precision share times 100, truncated). With at most 100 steps every count gives its
// own percent, so the count is found again from the percent.
unsigned int StepsStarted(float percent, unsigned int steps)
{
    for (unsigned int k = 0; k < steps; ++k)
    {
        const float share = float(k) / float(steps);
        if (static_cast<unsigned int>(double(share) * 100.0) >= static_cast<unsigned int>(percent))
            return k;
    }
    return steps;
}
} // namespace

struct CSession::SStep
{
    enum EType
    {
        eGet,
        eSend,
        eCompare,     // the archive file against the bank fetched into fetched (verify)
        eCompareSlots // the same, slot by slot in both directions (Compare)
    };
    EType eType = eGet;
    Bank::EKind eKind = Bank::eKit;
    unsigned int nBank = 0;
    wxString strFile;
    wxString strFetched;
    bool bQuiet = false;        // a fetch for a comparison: its own success is not news
    bool bNameBank = false;     // errors start with the bank's label (a backup)
    bool bStopOnFailure = true; // the remaining steps depend on this one
    bool bSafety = false;       // a fetch into a safety copy before a Send
    bool bAfterSend = false;    // a comparison that verifies a Send
    bool bReplace = true;       // a fetch may replace an existing archive
    bool bRestore = false;      // a Send of a safety copy back to its bank
    unsigned int nPrograms = 0; // the programs a Send moves
    // A Get of these slots only (empty: the whole bank); a Send of chosen programs.
    std::vector<unsigned int> slots;
    bool bChosen = false;
    bool bAllowEmpty = false;  // a Get of chosen slots that all hold nothing succeeds
    bool bProgramFile = false; // a Get of one slot into a program file
    wxString strShown;         // the file the user gave, when strFile is one made from it
};

namespace
{
CSession::EReason ReasonOf(STransferOutcome::EReason reason)
{
    switch (reason)
    {
    case STransferOutcome::eNone:
        return CSession::eNone;
    case STransferOutcome::eNoReply:
        return CSession::eNoReply;
    case STransferOutcome::eRefused:
        return CSession::eRefused;
    case STransferOutcome::eArchive:
        return CSession::eArchive;
    case STransferOutcome::eWrite:
        return CSession::eWrite;
    case STransferOutcome::eBankRange:
        return CSession::eBankRange;
    case STransferOutcome::eEmpty:
        return CSession::eEmptySlot;
    case STransferOutcome::eTempDir:
    case STransferOutcome::eBusy:
        break;
    }
    return CSession::eOther;
}
} // namespace

CSession::CSession(CEngine& engine, ISession& listener) : m_engine(engine), m_listener(listener) {}

CSession::~CSession()
{
    // A transfer still running reports into this object: it ends without a word.
    if (IsRunning() && m_bInTransfer)
    {
        if (CManager* manager = m_engine.GetManager())
            manager->Abandon();
    }
}

void CSession::Get(Bank::EKind kind, unsigned int bank, const wxString& file, bool replace)
{
    GetInto(kind, bank, {}, file, replace, false);
}

void CSession::Send(Bank::EKind kind, const wxString& file, unsigned int bank, bool verify,
                    const wxString& safetyDir)
{
    StartSend(kind, file, bank, verify, safetyDir, false);
}

void CSession::StartSend(Bank::EKind kind, const wxString& file, unsigned int bank, bool verify,
                         const wxString& safetyDir, bool restore)
{
    m_strSafetyCopy.clear();
    m_bSent = false;
    std::vector<SStep> steps;
    SStep send;
    send.eType = SStep::eSend;
    send.eKind = kind;
    send.nBank = bank;
    send.strFile = file;
    const Bank::SArchive archive = Bank::ReadArchive(file);
    send.nPrograms = static_cast<unsigned int>(archive.programs.size());
    // An archive unfit for the bank goes straight to the bank manager, which refuses it with
    // what is wrong before anything is fetched or sent.
    if (!Bank::CheckForSend(archive, kind).empty())
    {
        Start({send});
        return;
    }
    send.bQuiet = verify; // the comparison tells the outcome
    m_pScratch = std::make_unique<CUniqueDir>();
    if (AddSendSteps(send, safetyDir, verify, restore, steps))
        Start(std::move(steps));
}

bool CSession::AddSendSteps(const SStep& send, const wxString& safetyDir, bool verify, bool restore,
                            std::vector<SStep>& steps)
{
    if (!safetyDir.empty())
    {
        if (!MakeSafetyDir(safetyDir))
            return false;
        SStep safety = send;
        safety.eType = SStep::eGet;
        safety.bQuiet = true;
        safety.bSafety = true;
        // Chosen slots: an empty one has nothing to keep; one slot is kept as a program file.
        safety.bAllowEmpty = !send.slots.empty();
        safety.bProgramFile = send.slots.size() == 1;
        const wxDateTime now = wxDateTime::Now();
        safety.strFile =
            wxFileName(safetyDir,
                       safety.bProgramFile
                           ? Safety::GetProgramFileName(send.eKind, send.nBank, send.slots[0], now)
                           : Safety::GetFileName(send.eKind, send.nBank, now))
                .GetFullPath();
        steps.push_back(safety);
    }
    steps.push_back(send);
    if (verify)
    {
        for (SStep& step : ReadBackSteps(send.eKind, send.strFile, send.nBank, send.slots))
        {
            step.strShown = send.strShown;
            steps.push_back(step);
        }
        steps.back().bAfterSend = true;
    }
    steps.back().bRestore = restore; // the step whose success tells the outcome
    return true;
}

bool CSession::MakeSafetyDir(const wxString& dir)
{
    wxString why;
    if ((!wxFileName::DirExists(dir) &&
         !wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL)) ||
        !Oskel::FileSystem::CheckWritableFolder(dir, why))
    {
        FailAtOnce(eTarget, Texts::Failed(Texts::SendCaption(), Texts::UnableToCreateFolder(dir)));
        return false;
    }
    return true;
}

void CSession::Undo(Bank::EKind kind, const wxString& copy, unsigned int bank, bool verify)
{
    // The copy of one slot goes back to the slot its header names.
    if (wxFileName(copy).GetExt() == Bank::GetProgramExt(kind))
    {
        SProgramSource source;
        source.strFile = copy;
        const Bank::SProgram program = Bank::ReadProgramFile(kind, copy);
        source.nSlot = program.strProblem.empty() ? program.nEntry : 0;
        StartSendPrograms(kind, {source}, bank, verify, wxEmptyString, true);
        return;
    }
    StartSend(kind, copy, bank, verify, wxEmptyString, true);
}

void CSession::GetProgram(Bank::EKind kind, unsigned int bank, unsigned int slot,
                          const wxString& file, bool replace)
{
    GetInto(kind, bank, {slot}, file, replace, true);
}

void CSession::GetSlots(Bank::EKind kind, unsigned int bank, const std::vector<unsigned int>& slots,
                        const wxString& file, bool replace)
{
    GetInto(kind, bank, slots, file, replace, false);
}

void CSession::GetInto(Bank::EKind kind, unsigned int bank, const std::vector<unsigned int>& slots,
                       const wxString& file, bool replace, bool programFile)
{
    wxString why;
    if (!Oskel::Zip::CheckArchiveTarget(
            file, replace ? Oskel::Zip::EReplace::eAllowed : Oskel::Zip::EReplace::eRefused, why))
    {
        FailAtOnce(eTarget, Texts::Failed(Texts::GetCaption(), why));
        return;
    }
    SStep step;
    step.eType = SStep::eGet;
    step.eKind = kind;
    step.nBank = bank;
    step.strFile = file;
    step.bReplace = replace;
    step.slots = slots;
    step.bProgramFile = programFile;
    Start({step});
}

void CSession::SendPrograms(Bank::EKind kind, const std::vector<SProgramSource>& programs,
                            unsigned int bank, bool verify, const wxString& safetyDir)
{
    StartSendPrograms(kind, programs, bank, verify, safetyDir, false);
}

void CSession::StartSendPrograms(Bank::EKind kind, const std::vector<SProgramSource>& sources,
                                 unsigned int bank, bool verify, const wxString& safetyDir,
                                 bool restore)
{
    m_strSafetyCopy.clear();
    m_bSent = false;
    // Every program is read, checked and given its target slot before anything is fetched.
    std::vector<Bank::SProgram> programs;
    std::vector<unsigned int> slots;
    for (const SProgramSource& source : sources)
    {
        Bank::SProgram program;
        if (source.nFrom < 0)
            program = Bank::ReadProgramFile(kind, source.strFile);
        else
        {
            const Bank::SArchive archive = Bank::ReadArchive(source.strFile);
            wxString problem = Bank::CheckForSend(archive, kind);
            const auto it = std::find_if(archive.programs.begin(), archive.programs.end(),
                                         [&](const Bank::SProgram& held)
                                         { return held.nEntry == unsigned(source.nFrom); });
            if (problem.empty() && it == archive.programs.end())
                problem = Texts::NotInArchive(wxFileName(source.strFile).GetFullName(), kind,
                                              unsigned(source.nFrom));
            if (!problem.empty())
            {
                FailAtOnce(eArchive, Texts::Failed(Texts::SendCaption(), problem));
                return;
            }
            program = *it;
        }
        wxString why = program.strProblem;
        if (why.empty() && std::find(slots.begin(), slots.end(), source.nSlot) != slots.end())
            why = Texts::TwoForOneSlot(kind, source.nSlot);
        if (why.empty() && source.nSlot >= Bank::GetEntryCnt(kind))
            why = Texts::NoSuchSlot(kind, wxString::Format("%u", source.nSlot),
                                    Bank::GetEntryCnt(kind));
        if (why.empty())
            Bank::MoveProgram(kind, program, source.nSlot, why, static_cast<int>(bank));
        if (!why.empty())
        {
            FailAtOnce(eArchive, Texts::Failed(Texts::SendCaption(), why));
            return;
        }
        slots.push_back(source.nSlot);
        programs.push_back(std::move(program));
    }
    if (programs.empty())
    {
        FailAtOnce(eArchive, Texts::Failed(Texts::SendCaption(), Texts::NoProgramsInIt()));
        return;
    }
    std::sort(slots.begin(), slots.end());

    // The programs go out as an archive of their own, in a private folder.
    m_pScratch = std::make_unique<CUniqueDir>();
    const wxString chosen = m_pScratch->GetPath("chosen." + Bank::GetArchiveExt(kind));
    wxString why;
    if (!m_pScratch->IsOk() || !Bank::WriteArchive(chosen, programs, true, why))
    {
        FailAtOnce(eOther, Texts::Failed(Texts::SendCaption(),
                                         why.empty() ? Texts::NoWorkingFolder() : why));
        return;
    }

    std::vector<SStep> steps;
    SStep send;
    send.eType = SStep::eSend;
    send.eKind = kind;
    send.nBank = bank;
    send.strFile = chosen;
    send.nPrograms = static_cast<unsigned int>(programs.size());
    send.bChosen = true;
    send.bQuiet = verify; // the comparison tells the outcome
    send.slots = slots;
    if (restore && sources.size() == 1)
        send.strShown = sources[0].strFile;
    if (AddSendSteps(send, safetyDir, verify, restore, steps))
        Start(std::move(steps));
}

void CSession::Compare(Bank::EKind kind, const wxString& file, unsigned int bank)
{
    StartReadBack(kind, file, bank, true);
}

void CSession::Verify(Bank::EKind kind, const wxString& file, unsigned int bank)
{
    StartReadBack(kind, file, bank, false);
}

void CSession::StartReadBack(Bank::EKind kind, const wxString& file, unsigned int bank,
                             bool slotBySlot)
{
    // The archive is checked before anything is fetched.
    const wxString problem = Bank::CheckForSend(Bank::ReadArchive(file), kind);
    if (!problem.empty())
    {
        FailAtOnce(eArchive, problem);
        return;
    }
    m_pScratch = std::make_unique<CUniqueDir>();
    if (!slotBySlot)
    {
        Start(ReadBackSteps(kind, file, bank, {}));
        return;
    }
    std::vector<SStep> steps = ReadBackSteps(kind, file, bank, Bank::AllSlots(kind));
    steps.front().bAllowEmpty = true; // a bank of empty slots is compared too
    steps.back().eType = SStep::eCompareSlots;
    Start(std::move(steps));
}

std::vector<CSession::SStep> CSession::ReadBackSteps(Bank::EKind kind, const wxString& file,
                                                     unsigned int bank,
                                                     const std::vector<unsigned int>& slots)
{
    SStep fetch;
    fetch.eType = SStep::eGet;
    fetch.eKind = kind;
    fetch.nBank = bank;
    fetch.slots = slots;
    fetch.bQuiet = true;
    fetch.strFile = m_pScratch->GetPath("fetched." + Bank::GetArchiveExt(kind));
    SStep compare = fetch;
    compare.eType = SStep::eCompare;
    compare.bQuiet = false;
    compare.strFile = file;
    compare.strFetched = fetch.strFile;
    return {fetch, compare};
}

void CSession::Backup(const wxString& dir)
{
    // A folder that cannot take the archives fails before the first bank is fetched.
    wxString why;
    bool made = false;
    {
        wxLogNull quiet; // the reason is told in the outcome
        made = wxFileName::DirExists(dir) ||
               wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    }
    if (!made)
    {
        FailAtOnce(eTarget, Texts::UnableToCreateFolder(dir));
        return;
    }
    if (!Oskel::FileSystem::CheckWritableFolder(dir, why))
    {
        FailAtOnce(eTarget, Texts::Failed(Texts::BackupCaption(), why));
        return;
    }
    std::vector<SStep> steps;
    const Product::SModel& model = m_engine.GetModel();
    for (Bank::EKind kind : {Bank::eKit, Bank::eDrum})
        for (unsigned int bank = 0; bank < Bank::GetBankCnt(model, kind); ++bank)
        {
            SStep step;
            step.eType = SStep::eGet;
            step.eKind = kind;
            step.nBank = bank;
            step.strFile = wxFileName(dir, Bank::GetBackupFileName(kind, bank)).GetFullPath();
            step.bNameBank = true;
            step.bStopOnFailure = false;
            steps.push_back(step);
        }
    m_nBackupBanks = static_cast<unsigned int>(steps.size());
    Start(std::move(steps));
}

wxString CSession::DescribeBackup(const wxString& dir) const
{
    const size_t kept = m_written.size();
    const wxString keptText = Texts::BackedUp(kept, dir);
    if (m_eResult == eCancelled)
        return Texts::Cancelled(Texts::BackupCaption()) + ". " + keptText;
    // The instrument went: the banks not fetched yet did not fail, they were never asked for.
    if (m_eReason == eGone && !m_errors.empty())
        return m_errors.back() + (m_errors.back().EndsWith(".") ? " " : ". ") + keptText;
    if (m_errors.empty() && m_eResult == eDone)
        return keptText;
    wxString banks;
    for (const wxString& label : m_failedBanks)
        banks += (banks.empty() ? "" : ", ") + label;
    return Texts::BackupIncomplete(m_failedBanks.size(), m_nBackupBanks, banks) + keptText;
}

std::vector<wxString> CSession::S_ExistingBackups(const wxString& dir, const Product::SModel& model)
{
    std::vector<wxString> existing;
    for (Bank::EKind kind : {Bank::eKit, Bank::eDrum})
        for (unsigned int bank = 0; bank < Bank::GetBankCnt(model, kind); ++bank)
        {
            const wxString name = Bank::GetBackupFileName(kind, bank);
            if (wxFileName::Exists(wxFileName(dir, name).GetFullPath()))
                existing.push_back(name);
        }
    return existing;
}

void CSession::Cancel()
{
    m_bCancel = true;
    if (!IsRunning())
        return;
    // A transfer ends at once, also while a request waits for its answer; its outcome ends the
    // operation. Anything else stops now.
    CManager* manager = m_engine.GetManager();
    if (m_bInTransfer && manager != nullptr)
        manager->Cancel();
    else
        Finish(eCancelled);
}

void CSession::Lose(const wxString& why)
{
    if (!IsRunning())
        return;
    if (m_bInTransfer)
    {
        if (CManager* manager = m_engine.GetManager())
            m_bSent = manager->Abandon() || m_bSent;
    }
    m_bInTransfer = false;
    m_eReason = eGone;
    // What the operation left: the bank of a Send that may have stored a program, nothing at
    // all when its Send had not begun, no archive from a Get.
    wxString left;
    const SStep* send = nullptr;
    for (const SStep& step : m_steps)
        if (step.eType == SStep::eSend)
            send = &step;
    if (send != nullptr && m_bSent)
        left = Texts::LeftPartlyWritten(send->eKind, send->nBank);
    else if (send != nullptr)
        left = Texts::LeftNothingSent();
    else if (m_nStep > 0 && m_steps[m_nStep - 1].eType == SStep::eGet &&
             !m_steps[m_nStep - 1].bNameBank && // a backup tells the banks it kept
             !m_steps[m_nStep - 1].bQuiet)      // a verify's fetch is no archive of the user's
        left = Texts::LeftNoArchive();
    m_errors.push_back(why + left);
    m_listener.Session_OnStatus(why + left, true, wxString());
    Finish(eFailed);
}

void CSession::Start(std::vector<SStep> steps)
{
    m_steps = std::move(steps);
    m_nStep = 0;
    m_errors.clear();
    m_failedBanks.clear();
    m_written.clear();
    m_differences.clear();
    m_differingSlots.clear();
    m_slotDifferences.clear();
    m_bCancel = false;
    m_eReason = eNone;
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
        Finish(m_errors.empty() ? eDone : eFailed);
        return;
    }
    RunStep(m_steps[m_nStep++]);
}

void CSession::RunStep(SStep& step)
{
    m_strLabel = Texts::BankLabel(step.eKind, step.nBank);
    CManager* manager = m_engine.GetManager();
    if (manager == nullptr)
    {
        EndStep(eNotConnected, Texts::NotConnected());
        return;
    }
    if (step.eType == SStep::eCompare || step.eType == SStep::eCompareSlots)
    {
        Compare(step);
        return;
    }

    unsigned int index = 0;
    unsigned int count = 0;
    for (size_t i = 0; i < m_steps.size(); ++i)
        if (m_steps[i].eType == SStep::eGet || m_steps[i].eType == SStep::eSend)
        {
            index += i + 1 < m_nStep ? 1 : 0;
            ++count;
        }
    wxString doing = Texts::GettingBank(m_strLabel);
    if (step.bSafety)
        doing = Texts::KeepingSafetyCopy(m_strLabel);
    else if (step.eType == SStep::eSend)
        doing = Texts::SendingTo(m_strLabel);
    else if (step.bQuiet)
        doing = Texts::Verifying(m_strLabel);
    // An operation of one transfer says what the window always said of a Get and a Send.
    if (count == 1 && !step.bQuiet)
        doing = step.eType == SStep::eGet ? Texts::Getting(step.eKind) : Texts::Sending(step.eKind);
    m_listener.Session_OnTransfer(doing, index, count);

    m_bInTransfer = true;
    m_bOutcome = false;
    manager->ReportTo(*this);
    const bool kit = step.eKind == Bank::eKit;
    if (step.eType == SStep::eGet && !step.slots.empty())
    {
        m_nPrograms = static_cast<unsigned int>(step.slots.size());
        m_nSteps = m_nPrograms + 1; // every slot, then the file
        manager->SlotsUpload(step.eKind, step.nBank, step.slots, step.strFile, step.bReplace,
                             step.bAllowEmpty, step.bProgramFile);
    }
    else if (step.eType == SStep::eGet)
    {
        m_nPrograms = Bank::GetEntryCnt(step.eKind);
        m_nSteps = m_nPrograms + 1; // every entry, then the archive
        if (kit)
            manager->PerfBankUpload(step.nBank, step.strFile, step.bReplace);
        else
            manager->PatchBankUpload(step.nBank, step.strFile, step.bReplace);
    }
    else
    {
        // The bank manager checks the whole archive before it sends anything.
        m_nPrograms = step.nPrograms;
        m_nSteps = m_nPrograms;
        if (step.bChosen)
            manager->SlotsDownload(step.eKind, step.strFile, step.nBank);
        else if (kit)
            manager->PerfBankDownload(step.strFile, step.nBank);
        else
            manager->PatchBankDownload(step.strFile, step.nBank);
    }
    // A refusal before the transfer started reports its outcome without busy and ready.
    if (m_bInTransfer && m_bOutcome && !manager->IsBusy())
    {
        m_bInTransfer = false;
        EndStep(ReasonOf(m_outcome.eReason), m_outcome.strText, m_outcome.strDetail);
    }
}

void CSession::Compare(const SStep& step)
{
    const Bank::SArchive sent = Bank::ReadArchive(step.strFile);
    // A bank whose slots are all empty was fetched into no archive at all (Compare).
    Bank::SArchive got;
    got.bOk = true;
    if (step.eType == SStep::eCompare || wxFileName::FileExists(step.strFetched))
        got = Bank::ReadArchive(step.strFetched);
    wxString problem = Bank::CheckForSend(sent, step.eKind);
    if (problem.empty() && !got.bOk)
        problem = Texts::FetchedUnreadable(got.strError);
    if (!problem.empty())
    {
        EndStep(eArchive, problem);
        return;
    }
    const wxString name = wxFileName(step.strFile).GetFullName();
    if (step.eType == SStep::eCompareSlots)
    {
        m_slotDifferences = Bank::CompareArchives(step.eKind, sent, got);
        EndStep(eNone, m_slotDifferences.empty()
                           ? Texts::SameBanks(name, m_strLabel)
                           : Texts::BanksDiffer(name, m_strLabel, m_slotDifferences.size()));
        return;
    }
    const std::vector<Bank::SDifference> differences = Bank::CompareBanks(step.eKind, sent, got);
    for (const Bank::SDifference& difference : differences)
    {
        m_differences.push_back(difference.strText);
        m_differingSlots.push_back(difference.nEntry);
        m_errors.push_back(difference.strText);
        m_listener.Session_OnStatus(difference.strText, true, wxString());
    }
    const auto count = static_cast<unsigned int>(sent.programs.size());
    if (step.bAfterSend && differences.empty())
        EndStep(eNone, Texts::SentAndVerified(step.eKind, step.nBank, count));
    else if (step.bAfterSend)
        EndStep(eDiffers, Texts::DiffersAfterSending(step.eKind, differences.front().nEntry));
    else if (differences.empty())
        EndStep(eNone, Texts::Matches(m_strLabel, name, sent.programs.size()));
    else
        EndStep(eDiffers,
                Texts::Differs(m_strLabel, name, differences.size(), sent.programs.size()));
}

void CSession::EndStep(EReason reason, const wxString& message, const wxString& detail)
{
    const bool failed = reason != eNone;
    const SStep step = m_steps[m_nStep - 1];
    // A backup names the bank on each line, the banks that worked too.
    wxString text = step.bNameBank ? m_strLabel + ": " + message : message;
    wxString said = detail;
    if (!failed && step.bRestore)
        text = Texts::Restored(
            m_strLabel,
            wxFileName(step.strShown.empty() ? step.strFile : step.strShown).GetFullName());
    else if (!failed && step.eType == SStep::eGet && !step.bNameBank)
        said = Texts::WrittenTo(step.strFile);
    if (failed && step.bSafety)
        text = Texts::NoSafetyCopy(m_strLabel, message);
    // A copy of chosen slots that were all empty was never written: there is nothing to keep.
    if (!failed && step.bSafety && wxFileName::FileExists(step.strFile))
    {
        m_strSafetyCopy = step.strFile;
        Safety::Prune(wxFileName(step.strFile).GetPath(), step.eKind, step.nBank);
    }
    if (failed || !step.bQuiet)
        m_listener.Session_OnStatus(text, failed, said);
    if (failed)
    {
        if (m_eReason == eNone)
            m_eReason = reason;
        m_errors.push_back(detail.empty() ? text : text + "\n" + detail);
        if (step.bNameBank)
            m_failedBanks.push_back(m_strLabel);
        if (step.bStopOnFailure)
        {
            Finish(eFailed);
            return;
        }
    }
    else if (step.eType == SStep::eGet && !step.bQuiet)
        m_written.push_back(step.strFile);
    // Never from inside the bank manager's report: the next step starts from the event loop.
    m_deferred.CallAfter([this] { RunNext(); });
}

void CSession::Finish(EResult result)
{
    m_bInTransfer = false;
    m_eResult = result;
    if (result == eFailed && m_eReason == eNone)
        m_eReason = eOther;
    m_deferred.CallAfter([this] { m_listener.Session_OnEnd(); });
}

void CSession::FailAtOnce(EReason reason, const wxString& problem)
{
    m_errors.clear();
    m_failedBanks.clear();
    m_written.clear();
    m_differences.clear();
    m_differingSlots.clear();
    m_slotDifferences.clear();
    m_errors.push_back(problem);
    m_eReason = reason;
    m_listener.Session_OnStatus(problem, true, wxString());
    Finish(eFailed);
}

// ---- IProgress ---------------------------------------------------------------------------

void CSession::SetStatusLabel(const wxString& /*label*/)
{
    // The bank manager's own status texts are told through the outcome and OnTransfer.
}

bool CSession::SetProgress(float percent)
{
    if (!m_bInTransfer)
        return m_bCancel;
    const unsigned int done = std::min(StepsStarted(percent, m_nSteps), m_nPrograms);
    if (m_listener.Session_OnProgress(m_strLabel, done, m_nPrograms))
        m_bCancel = true;
    return m_bCancel;
}

void CSession::OnConnect(bool /*connected*/) {}

void CSession::OnBusy() {}

void CSession::OnOutcome(const STransferOutcome& outcome)
{
    m_outcome = outcome;
    m_bOutcome = true;
}

void CSession::OnReady()
{
    if (!m_bInTransfer || !m_bOutcome)
        return;
    m_bInTransfer = false;
    const SStep& step = m_steps[m_nStep - 1];
    if (step.eType == SStep::eSend)
        m_bSent =
            m_bSent || m_outcome.eResult == STransferOutcome::eDone || m_outcome.bPartlyWritten;
    if (m_outcome.eResult == STransferOutcome::eCancelled)
    {
        // A bank left partly written is a warning, never news to keep quiet.
        m_listener.Session_OnStatus(m_outcome.strText, m_outcome.bPartlyWritten, wxString());
        Finish(eCancelled);
        return;
    }
    if (m_outcome.IsFailed())
        EndStep(ReasonOf(m_outcome.eReason), m_outcome.strText, m_outcome.strDetail);
    else
        EndStep(eNone, m_outcome.strText);
}

/*
 * Moves programs between the instrument and files on disk, one transfer at a time, as a queue of
 * entries that work in a temporary folder. A Get queues one fetch per slot and a last entry that
 * turns the folder into the result; a Send unpacks and checks the archive first, then queues one
 * entry per program. QueueStart enters QueueProcess, which runs entries until one must wait for
 * the instrument; ProgDump_OnData or ProgDump_OnDone then enters it again. QueueCompleted reports
 * the end of a started transfer, Refuse that of a request turned down before its start.
 */
#include "Manager.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <wx/filename.h>

#include <Oskel/FileStream/BINFileStream.h>
#include <Oskel/Port/PortMIDI.h>

#include "BankArchive.h"
#include "IProgress.h"
#include "Queue/Entries.h"
#include "TempDir.h"
#include "Texts.h"

// The program-dump client gets this manager as its listener, so its answers arrive in
// ProgDump_OnData and ProgDump_OnDone. The owner doubles as the first listener until ReportTo
// names another.
CManager::CManager(Oskel::Port::CPortMIDI& port, IProgress& progress, const Product::SModel& model)
    : m_port(port), m_model(model), m_owner(progress), m_pProgress(&progress),
      m_pProgDump(std::make_unique<Protocol::ProgDump::CProgDump>(port, *this))
{
}

CManager::~CManager()
{
    // The queue's entries hold references to the program-dump client, so the queue must go before
    // the client does.
    m_pTempDir.reset();
    m_pQueue.reset();
    m_pProgDump.reset();
}

// Upload is meant from the instrument's side: it is a Get. Passing all slots is what makes
// BankUpload treat the request as a whole bank.
void CManager::PerfBankUpload(unsigned int bank, const wxString& file, bool replace)
{
    BankUpload(Bank::eKit, bank, file, replace, Bank::AllSlots(Bank::eKit), false, false);
}

void CManager::PatchBankUpload(unsigned int bank, const wxString& file, bool replace)
{
    BankUpload(Bank::eDrum, bank, file, replace, Bank::AllSlots(Bank::eDrum), false, false);
}

void CManager::PerfBankDownload(const wxString& file, unsigned int bank)
{
    BankDownload(Bank::eKit, file, bank, false);
}

void CManager::PatchBankDownload(const wxString& file, unsigned int bank)
{
    BankDownload(Bank::eDrum, file, bank, false);
}

void CManager::SlotsUpload(Bank::EKind kind, unsigned int bank,
                           const std::vector<unsigned int>& slots, const wxString& file,
                           bool replace, bool allowEmpty, bool programFile)
{
    BankUpload(kind, bank, file, replace, slots, allowEmpty, programFile);
}

// The last argument marks the programs as chosen. It changes only the closing texts; checking and
// sending are those of a whole bank.
void CManager::SlotsDownload(Bank::EKind kind, const wxString& file, unsigned int bank)
{
    BankDownload(kind, file, bank, true);
}

// Still right after a transfer has ended, because QueueDelete leaves the kind and bank as they
// were.
wxString CManager::GetBankName() const
{
    return "Bank " + Texts::BankName(m_eKind, m_nBank);
}

bool CManager::GetPosition(wxString& bank, unsigned int& program, unsigned int& count) const
{
    // A Get of an empty slot list has no program in hand, so it gives no position even while it
    // runs.
    if (m_eState == eIdle || !m_pQueue || m_nPrograms == 0)
        return false;
    bank = Texts::BankLabel(m_eKind, m_nBank);
    count = m_nPrograms;
    // Between two steps the queue has started the programs done so far: the next is in hand.
    program = std::min(m_pQueue->GetStarted() + 1, m_nPrograms);
    return true;
}

wxString CManager::GetWorkDir() const
{
    return m_pTempDir ? m_pTempDir->GetDir() : wxString();
}

namespace
{
// Why the bank is not on the instrument, or "" when it is.
wxString CheckBankInRange(const Product::SModel& model, Bank::EKind kind, unsigned int bank)
{
    // The bank index counts from 0: with 2 banks, 0 and 1 pass and 2 gets the error text.
    const unsigned int count = Bank::GetBankCnt(model, kind);
    return bank < count ? wxString() : Texts::BankNotOnInstrument(kind, bank, count);
}
} // namespace

void CManager::BankUpload(Bank::EKind kind, unsigned int bank, const wxString& file, bool replace,
                          const std::vector<unsigned int>& slots, bool allowEmpty, bool programFile)
{
    if (m_eState != eIdle)
    {
        Refuse(STransferOutcome::eBusy, Texts::GetCaption(), Texts::Busy());
        return;
    }
    const wxString error = CheckBankInRange(m_model, kind, bank);
    if (!error.empty())
    {
        Refuse(STransferOutcome::eBankRange, Texts::GetCaption(), error);
        return;
    }
    // TempDirCreate has already reported its refusal when it returns false; a second report here
    // would break the rule of one outcome per request.
    if (!TempDirCreate(Texts::GetCaption()))
        return;
    m_pProgress->SetStatusLabel(Texts::Getting(kind));

    // A program file can hold just one program, so with several slots the wish is dropped and an
    // archive is written.
    m_bProgramFile = programFile && slots.size() == 1;
    // Whole bank or chosen slots is decided by number alone: in a bank of 50, a list of 50 slots
    // is a whole bank and one of 49 is a choice.
    m_bChosen = slots.size() != Bank::GetEntryCnt(kind);
    const wxString fileName = wxFileName(file).GetName();
    QueueCreate(Texts::GetCaption(), m_bProgramFile
                                         ? Texts::ProgramSavedToFile(kind, slots[0], bank, fileName)
                                         : Texts::SavedToFile(kind, bank, fileName));
    // These fields must be set before QueueStart: its OnBusy call may already ask for the
    // position, and every later text names the bank from them.
    m_eKind = kind;
    m_nBank = bank;
    m_nPrograms = static_cast<unsigned int>(slots.size());
    m_nFirstSlot = slots.empty() ? 0 : slots[0];
    const wxString folder = m_pTempDir->GetDir();
    // Each fetch gets its own file name in the temporary folder, so that the last entry finds the
    // programs there.
    for (const unsigned int slot : slots)
    {
        const wxString path =
            wxFileName(folder, Bank::GetProgramFileName(kind, slot)).GetFullPath();
        if (kind == Bank::eKit)
            QueueAdd(std::make_unique<Queue::CPerfUpload>(*m_pProgDump, *this, bank, slot, path));
        else
            QueueAdd(std::make_unique<Queue::CPatchUpload>(*m_pProgDump, *this, bank, slot, path));
    }
    const auto replaceMode =
        replace ? Oskel::Zip::EReplace::eAllowed : Oskel::Zip::EReplace::eRefused;
    // This entry has to be queued last, since it works on what the fetches left in the folder. It
    // makes the queue one longer than m_nPrograms, which QueueProcess uses to recognise a failure
    // of this step.
    if (m_bProgramFile)
        QueueAdd(std::make_unique<Queue::CProgramPlace>(
            wxFileName(folder, Bank::GetProgramFileName(kind, slots[0])).GetFullPath(), file,
            replaceMode, allowEmpty));
    else
        QueueAdd(std::make_unique<Queue::CFolderZip>(folder, file, replaceMode, allowEmpty));
    QueueStart(kind == Bank::eKit ? ePerfUpload : ePatchUpload);
}

bool CManager::CheckArchive(Bank::EKind kind, const wxString& file, const wxArrayString& files)
{
    const wxString extension = Bank::GetProgramExt(kind);
    const Oskel::FileSystem::CFileType fileType(extension);
    const wxString folder = m_pTempDir->GetDir();
    const wxString notOurs = Texts::NotAProgram(kind);
    // Reports the refusal and returns false, so that each check below can end the function in one
    // statement. Removing the folder is left to BankDownload.
    auto refuse = [&](const wxString& why)
    {
        Refuse(STransferOutcome::eArchive, Texts::SendCaption(), Texts::ArchiveCorrupt(),
               file + ": " + why);
        return false;
    };

    // One enclosing folder is accepted (archives made by zipping a folder); programs must all
    // sit at the same depth.
    int depth = -1;
    for (const wxString& path : files)
    {
        // The depth is counted from the temporary folder: "a.x" is level 0, "f/a.x" level 1,
        // "f/g/a.x" level 2 and refused. The first file sets the depth, so "a.x" followed by
        // "f/b.x" is refused as well.
        wxFileName relative(path);
        relative.MakeRelativeTo(folder);
        const wxString name = relative.GetFullPath(wxPATH_UNIX);
        const int level = static_cast<int>(relative.GetDirCount());
        if (level > 1 || (depth >= 0 && level != depth))
            return refuse(name + " is " + notOurs + " " + Texts::InFolderOfItsOwn());
        depth = level;
        if (relative.GetExt() != extension)
            return refuse(name + " is " + notOurs);

        Oskel::FileStream::CMetaData meta;
        // The file is opened in verifying mode, so damaged content shows up here as a stream
        // error, before anything is sent.
        Oskel::FileStream::CBINFileInputStream in(path, meta, Oskel::FileStream::eVerify);
        if (!in.IsOk())
            return refuse(name + ": " + Oskel::FileStream::GetErrorString(in.GetLastError()));
        // The extension is only a name; the type stored in the file decides, so a renamed program
        // of another kind is refused here.
        if (!(meta.GetFileType() == fileType))
            return refuse(name + " is " + notOurs + " " +
                          Texts::HoldsOtherProgram(meta.GetFileType().GetString()));
    }
    return true;
}

void CManager::BankDownload(Bank::EKind kind, const wxString& file, unsigned int bank, bool chosen)
{
    if (m_eState != eIdle)
    {
        Refuse(STransferOutcome::eBusy, Texts::SendCaption(), Texts::Busy());
        return;
    }
    const wxString error = CheckBankInRange(m_model, kind, bank);
    if (!error.empty())
    {
        Refuse(STransferOutcome::eBankRange, Texts::SendCaption(), error);
        return;
    }
    if (!TempDirCreate(Texts::SendCaption()))
        return;
    const unsigned int entries = Bank::GetEntryCnt(kind);
    m_pProgress->SetStatusLabel(Texts::Sending(kind));

    // Unpacking runs at once instead of as a queue entry, because the list of files is needed to
    // check the programs and to build the queue.
    Queue::CFolderUnzip unzip(file, m_pTempDir->GetDir());
    if (unzip.Execute() != Queue::eSuccess)
    {
        Refuse(STransferOutcome::eArchive, Texts::SendCaption(), Texts::ArchiveCorrupt(),
               file + ": " + Texts::NotABankArchive(unzip.GetResultString()));
        TempDirDelete();
        return;
    }
    const wxArrayString& files = unzip.GetFiles();
    const unsigned int count = static_cast<unsigned int>(files.GetCount());
    // Each program needs a slot of its own, so with 50 slots a 51st file can never fit.
    if (count > entries)
    {
        Refuse(STransferOutcome::eArchive, Texts::SendCaption(),
               Texts::TooManyFiles(count, entries), file);
        TempDirDelete();
        return;
    }
    if (!CheckArchive(kind, file, files))
    {
        TempDirDelete();
        return;
    }

    // Every file is checked before the first program is sent, so a bad archive changes
    // nothing in the instrument.
    CDestCheck check(entries);
    std::vector<bool> covered(entries, false);
    QueueCreate(Texts::SendCaption(), Texts::Sent(kind, bank, count));
    for (const wxString& path : files)
    {
        const Bank::SProgramCheck program =
            Bank::CheckProgram(Oskel::FileStream::CInputSource(path), check);
        if (program.eProblem != Bank::SProgramCheck::eNone)
        {
            // The queue may already hold entries for earlier files. It was never started, so it is
            // dropped without a report and Refuse gives the only one.
            const wxString name = wxFileName(path).GetFullName();
            QueueDelete();
            TempDirDelete();
            if (program.eProblem == Bank::SProgramCheck::eUnreadable)
                Refuse(STransferOutcome::eArchive, Texts::SendCaption(),
                       Texts::UnableToOpenFile(name, program.strReason), file);
            else if (program.eProblem == Bank::SProgramCheck::eTooLarge)
                Refuse(STransferOutcome::eArchive, Texts::SendCaption(),
                       Texts::TooLarge(name, program.nSize), file);
            else
                Refuse(STransferOutcome::eArchive, Texts::SendCaption(),
                       Texts::ArchiveProblem(program.strReason), file + ": " + name);
            return;
        }
        // The slot comes from the program itself, not from its place in the archive. The index
        // relies on an accepted program naming a slot below entries.
        covered[program.nEntry] = true;
        if (kind == Bank::eKit)
            QueueAdd(
                std::make_unique<Queue::CPerfDownload>(*m_pProgDump, path, bank, program.nEntry));
        else
            QueueAdd(
                std::make_unique<Queue::CPatchDownload>(*m_pProgDump, path, bank, program.nEntry));
    }

    // The protocol cannot clear a slot: the ones the archive leaves out keep what they hold.
    // Chosen programs leave the other slots alone by intent: nothing to say of them.
    const auto missing =
        static_cast<unsigned int>(std::count(covered.begin(), covered.end(), false));
    // With 48 programs for 50 slots, missing is 2 and the note speaks of 2 kept slots.
    // QueueCompleted appends it only when the Send succeeds.
    m_strEmptyNote = missing == 0 || chosen ? wxString() : Texts::SlotsKept(missing);
    // With a single program, exactly one element of covered is true, and its index is the slot: if
    // only covered[7] is set, the text names slot 7 (from 0).
    if (chosen && count == 1)
        m_strSuccess = Texts::ProgramSent(
            kind,
            static_cast<unsigned int>(std::find(covered.begin(), covered.end(), true) -
                                      covered.begin()),
            bank);
    m_eKind = kind;
    m_nBank = bank;
    m_nPrograms = count;
    // Both flags keep their values from the previous Send; left set, they would make a failure
    // before the first program look like a partly written bank.
    m_bWritten = false;
    m_bWriteInFlight = false;
    QueueStart(kind == Bank::eKit ? ePerfDownload : ePatchDownload);
}

void CManager::Cancel()
{
    if (!m_pQueue || m_eState == eIdle)
        return;
    // The client is stopped while the queue still exists, because QueueCompleted deletes the entry
    // whose request is waiting.
    m_pProgDump->Abort();
    QueueCompleted(STransferOutcome::eCancelled, STransferOutcome::eNone,
                   Texts::Cancelled(m_strTitle));
}

bool CManager::Abandon()
{
    // Must be read before QueueDelete, which sets the state to idle and so makes IsSending false.
    const bool sending = IsSending();
    const bool written = sending && (m_bWritten || m_bWriteInFlight);
    m_pProgDump->Abort();
    TempDirDelete();
    QueueDelete();
    // The returned listener is ignored on purpose: the call only puts the owner back, so the
    // listener that is going away is no longer referred to.
    TakeListener();
    return written;
}

void CManager::ReportTo(IProgress& progress)
{
    m_pProgress = &progress;
}

IProgress& CManager::TakeListener()
{
    // Hands out the current listener and installs the owner in one step. Callers do this before
    // they report, so a ReportTo made from inside a report stays in force for the next request.
    return *std::exchange(m_pProgress, &m_owner);
}

void CManager::QueueCreate(const wxString& title, const wxString& success)
{
    m_pQueue = std::make_unique<Queue::CQueue>();
    m_strTitle = title;
    m_strSuccess = success;
}

void CManager::QueueAdd(std::unique_ptr<Queue::CQueueEntryBase> entry)
{
    m_pQueue->Add(std::move(entry));
}

void CManager::QueueStart(EState state)
{
    m_eState = state;
    m_nCount = 0;
    // Remembered so that ClientFailed can tell frames that came during this transfer from earlier
    // ones.
    m_nOtherModelAtStart = m_port.GetOtherModelCnt();
    // OnBusy has to come before QueueProcess, which may run the whole transfer to its end, OnReady
    // included, before it returns.
    m_pProgress->OnBusy();
    QueueProcess();
}

void CManager::QueueProcess()
{
    // A cancel request is consumed by the call that returns it, so the result must be kept; if it
    // is true here, no further entry is started.
    bool cancel = m_pProgress->SetProgress(float(m_pQueue->GetProgress()));
    while (!cancel)
    {
        const Queue::EResult result = m_pQueue->Process();
        if (result == Queue::eQueueEmpty)
        {
            QueueCompleted(STransferOutcome::eDone, STransferOutcome::eNone, m_strSuccess);
            return;
        }
        // Tells "nothing to write" from a real write failure. For 3 chosen slots the queue has 4
        // entries: 4 started means that the last one failed, and a count of 0 means that no fetch
        // gave a program.
        if (result != Queue::eSuccess && !IsSending() && m_bChosen && m_nCount == 0 &&
            m_pQueue->GetStarted() == m_nPrograms + 1)
        {
            // The chosen slots held no program: nothing to write.
            QueueCompleted(
                STransferOutcome::eFailed, STransferOutcome::eEmpty,
                Texts::Failed(m_strTitle, m_nPrograms == 1
                                              ? Texts::SlotEmpty(m_eKind, m_nFirstSlot, m_nBank)
                                              : Texts::BankHasNoFiles()));
            return;
        }
        if (result != Queue::eSuccess)
        {
            // A fetch writes program files and the archive; a Send reads the archive's files.
            const bool sending = IsSending();
            QueueCompleted(STransferOutcome::eFailed,
                           sending ? STransferOutcome::eArchive : STransferOutcome::eWrite,
                           Texts::Failed(m_strTitle, m_pQueue->GetExecuteResultString()),
                           m_pQueue->GetExecuteDetailString());
            return;
        }
        if (!m_pQueue->IsActionCompleted())
        {
            // From here until ProgDump_OnDone it is unknown whether the instrument stored the
            // program, so an end in between counts as partly written.
            if (IsSending())
                m_bWriteInFlight = true;
            return; // the program-dump client's answer drives the next step
        }
        cancel = m_pProgress->SetProgress(float(m_pQueue->GetProgress()));
    }
    m_pProgDump->Abort();
    QueueCompleted(STransferOutcome::eCancelled, STransferOutcome::eNone,
                   Texts::Cancelled(m_strTitle));
}

void CManager::QueueCompleted(STransferOutcome::EResult result, STransferOutcome::EReason reason,
                              const wxString& message, const wxString& detail, int slot)
{
    // Read before QueueDelete below, after which the state no longer tells a Send from a Get.
    const bool sending = IsSending();
    const bool done = result == STransferOutcome::eDone;
    STransferOutcome outcome;
    outcome.eResult = result;
    outcome.eReason = reason;
    outcome.nSlot = slot;
    outcome.strCaption = m_strTitle;
    // The texts are copied into the outcome because message can refer to m_strSuccess, which a
    // transfer started by the listener would overwrite.
    outcome.strText = message;
    outcome.strDetail = detail;
    outcome.bPartlyWritten = sending && !done && (m_bWritten || m_bWriteInFlight);
    if (sending && done)
        outcome.strText += m_strEmptyNote;
    else if (outcome.bPartlyWritten)
        outcome.strText += Texts::PartlyWritten(m_eKind, m_nBank);
    IProgress& listener = TakeListener();
    listener.SetStatusLabel(outcome.strText);
    // The operation ends before anyone hears of it: whoever is told may start the next one.
    TempDirDelete();
    QueueDelete();
    // Only a transfer that did not finish sets the bar back to 0. A cancel request returned here
    // is ignored, as nothing is left to cancel.
    if (!done)
        listener.SetProgress(0);
    listener.OnOutcome(outcome);
    listener.OnReady();
}

void CManager::QueueDelete()
{
    // Once the queue is gone, answers that still arrive are dropped by the null checks in
    // ProgDump_OnData and ProgDump_OnDone. Code that runs after this must not use m_pQueue.
    m_eState = eIdle;
    m_pQueue.reset();
}

bool CManager::TempDirCreate(const wxString& caption)
{
    // An earlier folder is released before the new one is made; assigning alone would create the
    // new one first.
    m_pTempDir.reset();
    m_pTempDir = std::make_unique<CTempDir>();
    if (!m_pTempDir->IsOk())
    {
        // Dropping the unusable object keeps m_pTempDir either null or usable, which GetWorkDir
        // relies on.
        m_pTempDir.reset();
        Refuse(STransferOutcome::eTempDir, caption, Texts::NoWorkingFolder());
        return false;
    }
    return true;
}

void CManager::TempDirDelete()
{
    m_pTempDir.reset();
}

// Leaves m_eState and the queue alone, so a request refused as busy does not stop the transfer
// that runs.
void CManager::Refuse(STransferOutcome::EReason reason, const wxString& caption,
                      const wxString& message, const wxString& detail)
{
    STransferOutcome outcome;
    outcome.eResult = STransferOutcome::eFailed;
    outcome.eReason = reason;
    outcome.strCaption = caption;
    outcome.strText = message;
    outcome.strDetail = detail;
    IProgress& listener = TakeListener();
    listener.SetStatusLabel(message);
    listener.SetProgress(0);
    listener.OnOutcome(outcome);
}

void CManager::ClientFailed(STransferOutcome::EReason reason, const wxString& why)
{
    // Fetched first, since the slot is needed both for the detail text and as the outcome's
    // number.
    const unsigned int entry = m_pProgDump->GetEntry();
    // No answer, but frames addressed to another model came meanwhile: that is what went wrong.
    const wxString said =
        reason == STransferOutcome::eNoReply && m_port.GetOtherModelCnt() != m_nOtherModelAtStart
            ? Texts::AnsweredAsOtherModel(m_port.GetOtherModel(), Product::kModelID)
            : why;
    // Only the text changes when another model answered; the reason stays eNoReply for whoever
    // decides by it.
    QueueCompleted(STransferOutcome::eFailed, reason, Texts::Failed(m_strTitle, said),
                   Texts::SlotOfBank(m_eKind, entry, m_nBank), static_cast<int>(entry));
}

void CManager::ProgDump_OnData(Protocol::ProgDump::EResult result, const SData& data)
{
    if (!m_pQueue)
        return;
    if (result == Protocol::ProgDump::eSuccess)
    {
        // The entry handles the data first, and only its success moves the queue on. A failure
        // here is on this side, not the instrument's, hence eWrite.
        if (m_pQueue->OnData(data) == Queue::eSuccess)
            QueueProcess();
        else
            QueueCompleted(STransferOutcome::eFailed, STransferOutcome::eWrite,
                           Texts::Failed(m_strTitle, m_pQueue->GetExecuteResultString()));
    }
    else if (result == Protocol::ProgDump::eNoReply)
        ClientFailed(STransferOutcome::eNoReply, Texts::NoReplyFromDrum());
    else
        ClientFailed(STransferOutcome::eRefused, m_pQueue->GetExecuteResultString());
}

void CManager::ProgDump_OnDone(Protocol::ProgDump::EResult result)
{
    if (!m_pQueue)
        return;
    // Settled before QueueProcess, which may put the next program on the wire and set the flag
    // again. Without a reply the flag stays set, so ClientFailed reports the bank as perhaps
    // partly written.
    if (m_bWriteInFlight && result != Protocol::ProgDump::eNoReply)
    {
        // Acknowledged: stored, or refused and left as it was.
        m_bWriteInFlight = false;
        // Once true it stays true for the whole Send: a refusal of the third program does not undo
        // the two already stored.
        m_bWritten = m_bWritten || result == Protocol::ProgDump::eSuccess;
    }
    if (result == Protocol::ProgDump::eSuccess)
        QueueProcess();
    else
        ClientFailed(result == Protocol::ProgDump::eNoReply ? STransferOutcome::eNoReply
                                                            : STransferOutcome::eRefused,
                     m_pProgDump->GetDetailedResultString());
}

void CManager::Upload_OnCompleted(Queue::EResult result)
{
    // Unsuccessful fetches are not counted, so a bank of 50 with 3 of them ends with 47 in its
    // text.
    if (result != Queue::eSuccess)
        return;
    ++m_nCount;
    // The success text is renewed with each program, so it holds the final count when the queue
    // runs empty. A program file keeps the text that names its slot and file.
    if ((m_eState == ePerfUpload || m_eState == ePatchUpload) && !m_bProgramFile)
    {
        m_strSuccess = Texts::Stored(m_eKind, m_nCount);
    }
}

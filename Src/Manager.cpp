/*
 * Moves a whole bank between instrument and archive file as a queue of single-program steps. Get
 * queues one upload per program into a temporary folder and then a step that zips the folder; Send
 * unzips first, checks the files, asks about gaps and then queues one download per program.
 * QueueProcess runs steps until one has to wait for the instrument, and the ProgDump callbacks
 * resume it. A started operation ends in QueueCompleted, which removes queue and folder before
 * reporting. The state, the queue pointer and the two write flags tell callbacks and messages
 * where the operation stands.
 */
#include "Manager.h"

#include <algorithm>
#include <vector>

#include <wx/filename.h>

#include <Oskel/FileStream/BINFileStream.h>
#include <Oskel/Port/PortMIDI.h>

#include "BankArchive.h"
#include "IProgress.h"
#include "Product.h"
#include "Queue/Entries.h"
#include "TempDir.h"

namespace
{
const char* const kGetTitle = "Get Bank";
const char* const kSendTitle = "Send Bank";
const char* const kPerfExt = "kxrk";
const char* const kPatchExt = "kxrd";

// What differs between the two kinds of program, so that the bank code below can be written once
// for both.
struct SEntity
{
    unsigned int nEntryCnt;
    wxString strName;
    wxString strBank;
    const char* szExt;
};

// The bank matters only for strBank; CheckArchive passes 0 because it uses just the name and the
// extension.
SEntity DescribeEntity(CManager::EEntity entity, unsigned int bank)
{
    if (entity == CManager::ePerf)
        return {Product::GetEntryCnt_Perf(), Product::GetEntityName_Perf(),
                Product::GetBankName_Perf(int(bank)), kPerfExt};
    return {Product::GetEntryCnt_Patch(), Product::GetEntityName_Patch(),
            Product::GetBankName_Patch(int(bank)), kPatchExt};
}

// "012, 031 and 044"; a long list is cut after 12 slots.
wxString JoinSlots(const wxArrayString& slots)
{
    constexpr size_t kShown = 12;
    wxString text;
    const size_t n = slots.size();
    // Three slots read "a, b and c": the last one gets " and ". With 15 slots, the 12 shown are
    // joined by commas, as i + 1 never reaches n, and " and 3 more" follows.
    for (size_t i = 0; i < n && i < kShown; ++i)
    {
        if (i > 0)
            text += (i + 1 == n) ? " and " : ", ";
        text += slots[i];
    }
    if (n > kShown)
        text += wxString::Format(" and %zu more", n - kShown);
    return text;
}

// Zero takes the plural too.
const char* Plural(unsigned int n)
{
    return n == 1 ? "" : "s";
}
} // namespace

CManager::CManager(Oskel::Port::CPortMIDI& port, IProgress& progress)
    : m_port(port), m_progress(progress),
      m_pProgDump(std::make_unique<Protocol::ProgDump::CProgDump>(port, *this))
{
}

// The queue goes before the program-dump client because its entries were built with a reference to
// that client.
CManager::~CManager()
{
    m_pTempDir.reset();
    m_pQueue.reset();
    m_pProgDump.reset();
}

void CManager::PerfBankUpload(unsigned int bank, const wxString& file)
{
    BankUpload(ePerf, bank, file);
}

void CManager::PatchBankUpload(unsigned int bank, const wxString& file)
{
    BankUpload(ePatch, bank, file);
}

void CManager::PerfBankDownload(const wxString& file, unsigned int bank)
{
    BankDownload(ePerf, file, bank);
}

void CManager::PatchBankDownload(const wxString& file, unsigned int bank)
{
    BankDownload(ePatch, file, bank);
}

// The number is padded to three digits: entry 7 reads as the entity name followed by 007.
wxString CManager::S_SlotName(EEntity entity, unsigned int entry)
{
    return wxString::Format(
        "%s %03u", entity == ePerf ? Product::GetEntityName_Perf() : Product::GetEntityName_Patch(),
        entry);
}

wxString CManager::GetBankName() const
{
    return "Bank " + DescribeEntity(m_eEntity, m_nBank).strBank;
}

// False, with the arguments untouched, when no operation is running.
bool CManager::GetPosition(wxString& bank, unsigned int& program, unsigned int& count) const
{
    if (m_eState == eIdle || !m_pQueue || m_nPrograms == 0)
        return false;
    const SEntity info = DescribeEntity(m_eEntity, m_nBank);
    bank = info.strName + " Bank " + info.strBank;
    count = m_nPrograms;
    // Between two steps the queue has started the programs done so far: the next is in hand.
    program = std::min(m_pQueue->GetStarted() + 1, m_nPrograms);
    return true;
}

// Empty while no operation has a folder.
wxString CManager::GetWorkDir() const
{
    return m_pTempDir ? m_pTempDir->GetDir() : wxString();
}

namespace
{
unsigned int BankCnt(CManager::EEntity entity)
{
    return entity == CManager::ePerf ? Product::GetBankCnt_Perf() : Product::GetBankCnt_Patch();
}

// "Bank 9 is not on this instrument: it has 8 Kit banks." for a bank beyond the count.
bool BankInRange(CManager::EEntity entity, unsigned int bank, wxString* error)
{
    // The index is zero-based while the message counts from one: with 8 banks, index 7 passes and
    // index 8 is refused as Bank 9.
    const unsigned int count = BankCnt(entity);
    if (bank < count)
        return true;
    *error = wxString::Format(
        "Bank %u is not on this instrument: it has %u %s banks.", bank + 1, count,
        entity == CManager::ePerf ? Product::GetEntityName_Perf() : Product::GetEntityName_Patch());
    return false;
}
} // namespace

// A call during a running operation is ignored without a message. Otherwise the work is only
// queued here; the first step runs from QueueStart.
void CManager::BankUpload(EEntity entity, unsigned int bank, const wxString& file)
{
    if (m_eState != eIdle)
        return;
    wxString error;
    if (!BankInRange(entity, bank, &error))
    {
        ShowError(kGetTitle, error);
        return;
    }
    if (!TempDirCreate())
        return;
    const SEntity info = DescribeEntity(entity, bank);
    m_progress.SetStatusLabel("Getting " + info.strName + " Bank...");

    // A provisional success text: Upload_OnCompleted replaces it with the number of programs
    // stored.
    QueueCreate(kGetTitle, wxString::Format("%s Bank %s saved to file %s.", info.strName,
                                            info.strBank, wxFileName(file).GetName()));
    // Set before QueueStart, which runs the first step at once; GetPosition and the error texts
    // read these members.
    m_eEntity = entity;
    m_nBank = bank;
    m_nPrograms = info.nEntryCnt;
    const wxString folder = m_pTempDir->GetDir();
    for (unsigned int i = 0; i < info.nEntryCnt; ++i)
    {
        const wxString path =
            wxString::Format("%s%c%s %03d.%s", folder, wxFileName::GetPathSeparator(), info.strName,
                             int(i), info.szExt);
        if (entity == ePerf)
            QueueAdd(std::make_unique<Queue::CPerfUpload>(*m_pProgDump, *this, bank, i, path));
        else
            QueueAdd(std::make_unique<Queue::CPatchUpload>(*m_pProgDump, *this, bank, i, path));
    }
    // Added last so that it packs a complete folder. A program that fails ends the queue earlier,
    // and the zip step is then not run.
    QueueAdd(std::make_unique<Queue::CFolderZip>(folder, file));
    QueueStart(entity == ePerf ? ePerfUpload : ePatchUpload);
}

// Checks each unpacked file for its place, extension, integrity and the type recorded inside it.
// The first refusal is shown to the user here, so the caller has only to clean up.
bool CManager::CheckArchive(EEntity entity, const wxString& file, const wxArrayString& files)
{
    const SEntity info = DescribeEntity(entity, 0);
    const Oskel::FileSystem::CFileType kind(info.szExt);
    const wxString folder = m_pTempDir->GetDir();
    const wxString notOurs = wxString::Format("not a %s program", wxString(info.strName).Lower());
    auto refuse = [&](const wxString& why)
    {
        ShowError(kSendTitle, "Bank archive seems corrupt", file + ": " + why);
        return false;
    };

    // One enclosing folder is accepted (archives made by zipping a folder); programs must all
    // sit at the same depth.
    int depth = -1;
    for (const wxString& path : files)
    {
        wxFileName relative(path);
        relative.MakeRelativeTo(folder);
        const wxString name = relative.GetFullPath(wxPATH_UNIX);
        const int level = static_cast<int>(relative.GetDirCount());
        // The first file sets the depth. A file at the top and another inside a folder do not go
        // together, and two nested folders are refused outright.
        if (level > 1 || (depth >= 0 && level != depth))
            return refuse(name + " is " + notOurs + " (in a folder of its own)");
        depth = level;
        // An exact comparison, so an extension in capitals is refused.
        if (relative.GetExt() != info.szExt)
            return refuse(name + " is " + notOurs);

        Oskel::FileStream::CMetaData meta;
        Oskel::FileStream::CBINFileInputStream in(path, meta, Oskel::FileStream::eVerify);
        // The metadata is looked at only after the stream opened without error in verify mode.
        if (!in.IsOk())
            return refuse(name + ": " + Oskel::FileStream::GetErrorString(in.GetLastError()));
        if (!(meta.GetFileType() == kind))
            return refuse(name + " is " + notOurs + " (it holds a " +
                          meta.GetFileType().GetString() + " program)");
    }
    return true;
}

// Everything up to QueueStart is preparation and sends nothing, so each early return leaves the
// instrument's bank as it was. An early return after the folder was made also has to delete it.
void CManager::BankDownload(EEntity entity, const wxString& file, unsigned int bank)
{
    if (m_eState != eIdle)
        return;
    wxString error;
    if (!BankInRange(entity, bank, &error))
    {
        ShowError(kSendTitle, error);
        return;
    }
    if (!TempDirCreate())
        return;
    const SEntity info = DescribeEntity(entity, bank);
    m_progress.SetStatusLabel("Sending " + info.strName + " Bank...");

    // Run directly and not through the queue, because the list of files is needed to build the
    // queue.
    Queue::CFolderUnzip unzip(file, m_pTempDir->GetDir());
    if (unzip.Execute() != Queue::eSuccess)
    {
        ShowError(kSendTitle, "Bank archive seems corrupt",
                  file + ": not a bank archive (" + unzip.GetResultString() + ")");
        TempDirDelete();
        return;
    }
    const wxArrayString& files = unzip.GetFiles();
    const unsigned int count = static_cast<unsigned int>(files.GetCount());
    // Checked before the files are opened, as an archive with more files than the bank has slots
    // cannot fit.
    if (count > info.nEntryCnt)
    {
        ShowError(kSendTitle,
                  wxString::Format("Bank archive contains too many files (%d, max is %d)",
                                   int(count), int(info.nEntryCnt)),
                  file);
        TempDirDelete();
        return;
    }
    if (!CheckArchive(entity, file, files))
    {
        TempDirDelete();
        return;
    }

    // Every file is checked before the first program is sent, so a bad archive changes
    // nothing in the instrument.
    CDestCheck check(info.nEntryCnt);
    // One flag per slot, set below; the slots still false at the end are those the archive leaves
    // out.
    std::vector<bool> covered(info.nEntryCnt, false);
    QueueCreate(kSendTitle, wxString::Format("%d %s%s sent to Bank %s.", int(count), info.strName,
                                             Plural(count), info.strBank));
    for (const wxString& path : files)
    {
        const Bank::SProgramCheck program =
            Bank::CheckProgram(Oskel::FileStream::CInputSource(path), check);
        if (program.eProblem != Bank::SProgramCheck::eNone)
        {
            // Queue and folder go before the message box, whose event loop could otherwise deliver
            // an answer to a half-built queue. The name is taken first for the message.
            const wxString name = wxFileName(path).GetFullName();
            QueueDelete();
            TempDirDelete();
            if (program.eProblem == Bank::SProgramCheck::eUnreadable)
                ShowError(kSendTitle, "Unable to open file " + name + ": " + program.strReason,
                          file);
            else if (program.eProblem == Bank::SProgramCheck::eTooLarge)
                ShowError(kSendTitle, Bank::TooLargeText(name, program.nSize), file);
            else
                ShowError(kSendTitle,
                          "There was a problem with the bank archive:\n\n" + program.strReason,
                          file + ": " + name);
            return;
        }
        // The destination is the slot that CheckProgram reports, not the file's position in the
        // list.
        covered[program.nEntry] = true;
        if (entity == ePerf)
            QueueAdd(
                std::make_unique<Queue::CPerfDownload>(*m_pProgDump, path, bank, program.nEntry));
        else
            QueueAdd(
                std::make_unique<Queue::CPatchDownload>(*m_pProgDump, path, bank, program.nEntry));
    }

    // The protocol cannot clear a slot: the ones the archive leaves out keep what they hold.
    wxArrayString missing;
    for (unsigned int i = 0; i < info.nEntryCnt; ++i)
    {
        if (!covered[i])
            missing.Add(wxString::Format("%03u", i));
    }
    // Cleared for each Send, or a complete archive would inherit the note of an earlier, partial
    // one.
    m_strEmptyNote.clear();
    if (!missing.IsEmpty())
    {
        // Example: 125 programs for a bank of 128 give n = 3 and the note " 3 slots not in the
        // archive kept what they held.", which QueueCompleted appends to the success message.
        const unsigned int n = static_cast<unsigned int>(missing.GetCount());
        m_strEmptyNote = wxString::Format(" %u slot%s not in the archive kept what %s held.", n,
                                          Plural(n), n == 1 ? "it" : "they");
        const wxString question = wxString::Format(
            "The archive holds %u of the %u %ss of Bank %s.\n\n"
            "%s %s %s not in it. A slot cannot be cleared, so %s will keep what %s holds now.\n\n"
            "Send the %u %s%s?",
            count, info.nEntryCnt, info.strName, info.strBank, n == 1 ? "Slot" : "Slots",
            JoinSlots(missing), n == 1 ? "is" : "are", n == 1 ? "it" : "they",
            n == 1 ? "it" : "each", count, info.strName, Plural(count));
        // Declining costs nothing, as no program has been sent yet; it is reported on the status
        // line without a box.
        if (!m_progress.Confirm(kSendTitle, question))
        {
            QueueDelete();
            TempDirDelete();
            m_progress.SetStatusLabel(wxString(kSendTitle) + " cancelled");
            return;
        }
    }
    m_eEntity = entity;
    m_nBank = bank;
    m_nPrograms = count;
    // m_bWritten means that at least one program was acknowledged as stored, m_bWriteInFlight that
    // one was sent and is still unanswered. Both must describe this Send alone.
    m_bWritten = false;
    m_bWriteInFlight = false;
    QueueStart(entity == ePerf ? ePerfDownload : ePatchDownload);
}

// Does nothing when idle. The client is stopped before the queue it works for is deleted.
void CManager::Cancel()
{
    if (!m_pQueue || m_eState == eIdle)
        return;
    m_pProgDump->Abort();
    QueueCompleted(m_strTitle + " cancelled", eQueueCancelled);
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
    // The state comes first because QueueProcess may finish the operation within this very call,
    // and it reads the state to tell Send from Get.
    m_eState = state;
    m_nCount = 0;
    m_progress.OnBusy();
    QueueProcess();
}

// Runs steps in a loop as long as they complete at once, and returns when one waits for the
// instrument. The other exits go through QueueCompleted, which deletes the queue, so m_pQueue must
// not be used after that call.
void CManager::QueueProcess()
{
    // SetProgress also carries the user's cancel request, so it is asked before the first step and
    // again after each completed one.
    bool cancel = m_progress.SetProgress(float(m_pQueue->GetProgress()));
    while (!cancel)
    {
        const Queue::EResult result = m_pQueue->Process();
        if (result == Queue::eQueueEmpty)
        {
            QueueCompleted(m_strSuccess, eQueueDone);
            return;
        }
        if (result != Queue::eSuccess)
        {
            QueueCompleted(m_strTitle + " failed: " + m_pQueue->GetExecuteResultString(),
                           eQueueFailed, m_pQueue->GetExecuteDetailString());
            return;
        }
        if (!m_pQueue->IsActionCompleted())
        {
            // From here until the acknowledgement it is unknown whether the slot has been
            // overwritten.
            if (m_eState == ePerfDownload || m_eState == ePatchDownload)
                m_bWriteInFlight = true;
            return; // the program-dump client's answer drives the next step
        }
        cancel = m_progress.SetProgress(float(m_pQueue->GetProgress()));
    }
    m_pProgDump->Abort();
    QueueCompleted(m_strTitle + " cancelled", eQueueCancelled);
}

// The common end of a started operation, whether done, failed or cancelled.
void CManager::QueueCompleted(const wxString& message, EQueueResult result, const wxString& detail)
{
    const wxString caption = m_strTitle;
    // Read before QueueDelete sets the state back to idle.
    const bool sending = m_eState == ePerfDownload || m_eState == ePatchDownload;
    const bool done = result == eQueueDone;
    wxString status = message;
    if (sending && done)
        status += m_strEmptyNote;
    else if (sending && (m_bWritten || m_bWriteInFlight))
        status += wxString::Format(". Bank %s may now be partly written.",
                                   DescribeEntity(m_eEntity, m_nBank).strBank);
    m_progress.SetStatusLabel(status);
    // The operation ends before the message box opens: the box runs a nested event loop in
    // which a late answer from the instrument may arrive, and it must find no queue to drive.
    TempDirDelete();
    QueueDelete();
    // A finished operation leaves the gauge where it is; a failed or cancelled one resets it.
    if (!done)
        m_progress.SetProgress(0);
    if (result == eQueueFailed)
        m_progress.ShowDialog(caption, detail.empty() ? status : status + "\n" + detail,
                              IProgress::eDlgError);
    // Comes after the box is closed, so the window is still told nothing of the end while the box
    // is open.
    m_progress.OnReady();
}

// Idle state and missing queue go together: Cancel and GetPosition test both, the ProgDump
// callbacks the queue.
void CManager::QueueDelete()
{
    m_eState = eIdle;
    m_pQueue.reset();
}

bool CManager::TempDirCreate()
{
    // A leftover folder is removed before the new one is made, so the manager holds at most one.
    m_pTempDir.reset();
    m_pTempDir = std::make_unique<CTempDir>();
    if (!m_pTempDir->IsOk())
    {
        m_pTempDir.reset();
        m_progress.SetStatusLabel("Unable to create temp dir");
        return false;
    }
    return true;
}

void CManager::TempDirDelete()
{
    m_pTempDir.reset();
}

// For failures before QueueStart: OnBusy has not been called then, so no OnReady follows. The
// detail appears in the box but not on the status line.
void CManager::ShowError(const wxString& caption, const wxString& message, const wxString& detail)
{
    m_progress.SetStatusLabel(message);
    m_progress.SetProgress(0);
    m_progress.ShowDialog(caption, detail.empty() ? message : message + "\n" + detail,
                          IProgress::eDlgError);
}

void CManager::ClientFailed(const wxString& why)
{
    // Built before QueueCompleted deletes the queue; it tells the user which slot the client was
    // working on.
    const wxString slot = S_SlotName(m_eEntity, m_pProgDump->GetEntry()) + ", Bank " +
                          DescribeEntity(m_eEntity, m_nBank).strBank;
    QueueCompleted(m_strTitle + " failed: " + why, eQueueFailed, slot);
}

// The answer to a Get step. An answer that comes after the operation has ended finds no queue and
// is dropped.
void CManager::ProgDump_OnData(Protocol::ProgDump::EResult result, const SData& data)
{
    if (!m_pQueue)
        return;
    if (result == Protocol::ProgDump::eSuccess)
    {
        // The waiting step takes the data first; the next one starts only if that succeeded.
        if (m_pQueue->OnData(data) == Queue::eSuccess)
            QueueProcess();
        else
            QueueCompleted(m_strTitle + " failed: " + m_pQueue->GetExecuteResultString(),
                           eQueueFailed);
    }
    else if (result == Protocol::ProgDump::eNoReply)
        ClientFailed("No reply from drum");
    else
        ClientFailed(m_pQueue->GetExecuteResultString());
}

// The answer to a Send step.
void CManager::ProgDump_OnDone(Protocol::ProgDump::EResult result)
{
    if (!m_pQueue)
        return;
    // With no reply the flag stays set, so QueueCompleted still warns of a partly written bank.
    // Example: if the first program is refused, both flags are false and no warning appears; if
    // the first is stored and the second refused, m_bWritten stays true and it does.
    if (m_bWriteInFlight && result != Protocol::ProgDump::eNoReply)
    {
        // Acknowledged: stored, or refused and left as it was.
        m_bWriteInFlight = false;
        m_bWritten = m_bWritten || result == Protocol::ProgDump::eSuccess;
    }
    if (result == Protocol::ProgDump::eSuccess)
        QueueProcess();
    else
        ClientFailed(m_pProgDump->GetDetailedResultString());
}

void CManager::Upload_OnCompleted(Queue::EResult result)
{
    if (result != Queue::eSuccess)
        return;
    // Failed uploads are not counted. The success text is rewritten after each stored program, so
    // at the end it gives the final number.
    ++m_nCount;
    if (m_eState == ePerfUpload || m_eState == ePatchUpload)
    {
        const char* entity = m_eState == ePerfUpload ? Product::GetEntityName_Perf()
                                                     : Product::GetEntityName_Patch();
        m_strSuccess = wxString::Format("%d %s%s stored in bank archive.", int(m_nCount), entity,
                                        Plural(m_nCount));
    }
}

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

namespace
{
const char* const kGetTitle = "Get Bank";
const char* const kSendTitle = "Send Bank";

struct SEntity
{
    unsigned int nEntryCnt;
    wxString strName;
    wxString strBank;
    const char* szExt;
};

SEntity DescribeEntity(Bank::EKind kind, unsigned int bank)
{
    return {Bank::GetEntryCnt(kind), Bank::GetEntityName(kind), Bank::GetBankName(kind, bank),
            Bank::ProgramExtension(kind)};
}

const char* Plural(unsigned int n)
{
    return n == 1 ? "" : "s";
}
} // namespace

CManager::CManager(Oskel::Port::CPortMIDI& port, IProgress& progress, const Product::SModel& model)
    : m_port(port), m_model(model), m_owner(progress), m_pProgress(&progress),
      m_pProgDump(std::make_unique<Protocol::ProgDump::CProgDump>(port, *this))
{
}

CManager::~CManager()
{
    m_pTempDir.reset();
    m_pQueue.reset();
    m_pProgDump.reset();
}

void CManager::PerfBankUpload(unsigned int bank, const wxString& file, bool replace)
{
    BankUpload(Bank::eKit, bank, file, replace);
}

void CManager::PatchBankUpload(unsigned int bank, const wxString& file, bool replace)
{
    BankUpload(Bank::eDrum, bank, file, replace);
}

void CManager::PerfBankDownload(const wxString& file, unsigned int bank)
{
    BankDownload(Bank::eKit, file, bank);
}

void CManager::PatchBankDownload(const wxString& file, unsigned int bank)
{
    BankDownload(Bank::eDrum, file, bank);
}

wxString CManager::S_SlotName(Bank::EKind kind, unsigned int entry)
{
    return Bank::GetSlotName(kind, entry);
}

wxString CManager::GetBankName() const
{
    return "Bank " + DescribeEntity(m_eKind, m_nBank).strBank;
}

bool CManager::GetPosition(wxString& bank, unsigned int& program, unsigned int& count) const
{
    if (m_eState == eIdle || !m_pQueue || m_nPrograms == 0)
        return false;
    const SEntity info = DescribeEntity(m_eKind, m_nBank);
    bank = info.strName + " Bank " + info.strBank;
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
// "Bank 9 is not on this instrument: it has 8 Kit banks." for a bank beyond the count.
bool BankInRange(const Product::SModel& model, Bank::EKind kind, unsigned int bank, wxString* error)
{
    const unsigned int count = Bank::GetBankCnt(model, kind);
    if (bank < count)
        return true;
    *error = wxString::Format("Bank %u is not on this instrument: it has %u %s banks.", bank + 1,
                              count, Bank::EntityName(kind));
    return false;
}
} // namespace

void CManager::BankUpload(Bank::EKind kind, unsigned int bank, const wxString& file, bool replace)
{
    if (m_eState != eIdle)
    {
        Refuse(STransferOutcome::eBusy, kGetTitle, "Another transfer is running");
        return;
    }
    wxString error;
    if (!BankInRange(m_model, kind, bank, &error))
    {
        Refuse(STransferOutcome::eBankRange, kGetTitle, error);
        return;
    }
    if (!TempDirCreate(kGetTitle))
        return;
    const SEntity info = DescribeEntity(kind, bank);
    m_pProgress->SetStatusLabel("Getting " + info.strName + " Bank...");

    QueueCreate(kGetTitle, wxString::Format("%s Bank %s saved to file %s.", info.strName,
                                            info.strBank, wxFileName(file).GetName()));
    m_eKind = kind;
    m_nBank = bank;
    m_nPrograms = info.nEntryCnt;
    const wxString folder = m_pTempDir->GetDir();
    for (unsigned int i = 0; i < info.nEntryCnt; ++i)
    {
        const wxString path =
            wxString::Format("%s%c%s %03d.%s", folder, wxFileName::GetPathSeparator(), info.strName,
                             int(i), info.szExt);
        if (kind == Bank::eKit)
            QueueAdd(std::make_unique<Queue::CPerfUpload>(*m_pProgDump, *this, bank, i, path));
        else
            QueueAdd(std::make_unique<Queue::CPatchUpload>(*m_pProgDump, *this, bank, i, path));
    }
    QueueAdd(std::make_unique<Queue::CFolderZip>(
        folder, file, replace ? Oskel::Zip::EReplace::eAllowed : Oskel::Zip::EReplace::eRefused));
    QueueStart(kind == Bank::eKit ? ePerfUpload : ePatchUpload);
}

bool CManager::CheckArchive(Bank::EKind kind, const wxString& file, const wxArrayString& files)
{
    const SEntity info = DescribeEntity(kind, 0);
    const Oskel::FileSystem::CFileType fileType(info.szExt);
    const wxString folder = m_pTempDir->GetDir();
    const wxString notOurs = wxString::Format("not a %s program", wxString(info.strName).Lower());
    auto refuse = [&](const wxString& why)
    {
        Refuse(STransferOutcome::eArchive, kSendTitle, "Bank archive seems corrupt",
               file + ": " + why);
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
        if (level > 1 || (depth >= 0 && level != depth))
            return refuse(name + " is " + notOurs + " (in a folder of its own)");
        depth = level;
        if (relative.GetExt() != info.szExt)
            return refuse(name + " is " + notOurs);

        Oskel::FileStream::CMetaData meta;
        Oskel::FileStream::CBINFileInputStream in(path, meta, Oskel::FileStream::eVerify);
        if (!in.IsOk())
            return refuse(name + ": " + Oskel::FileStream::GetErrorString(in.GetLastError()));
        if (!(meta.GetFileType() == fileType))
            return refuse(name + " is " + notOurs + " (it holds a " +
                          meta.GetFileType().GetString() + " program)");
    }
    return true;
}

void CManager::BankDownload(Bank::EKind kind, const wxString& file, unsigned int bank)
{
    if (m_eState != eIdle)
    {
        Refuse(STransferOutcome::eBusy, kSendTitle, "Another transfer is running");
        return;
    }
    wxString error;
    if (!BankInRange(m_model, kind, bank, &error))
    {
        Refuse(STransferOutcome::eBankRange, kSendTitle, error);
        return;
    }
    if (!TempDirCreate(kSendTitle))
        return;
    const SEntity info = DescribeEntity(kind, bank);
    m_pProgress->SetStatusLabel("Sending " + info.strName + " Bank...");

    Queue::CFolderUnzip unzip(file, m_pTempDir->GetDir());
    if (unzip.Execute() != Queue::eSuccess)
    {
        Refuse(STransferOutcome::eArchive, kSendTitle, "Bank archive seems corrupt",
               file + ": not a bank archive (" + unzip.GetResultString() + ")");
        TempDirDelete();
        return;
    }
    const wxArrayString& files = unzip.GetFiles();
    const unsigned int count = static_cast<unsigned int>(files.GetCount());
    if (count > info.nEntryCnt)
    {
        Refuse(STransferOutcome::eArchive, kSendTitle,
               wxString::Format("Bank archive contains too many files (%d, max is %d)", int(count),
                                int(info.nEntryCnt)),
               file);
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
    CDestCheck check(info.nEntryCnt);
    std::vector<bool> covered(info.nEntryCnt, false);
    QueueCreate(kSendTitle, wxString::Format("%d %s%s sent to Bank %s.", int(count), info.strName,
                                             Plural(count), info.strBank));
    for (const wxString& path : files)
    {
        const Bank::SProgramCheck program =
            Bank::CheckProgram(Oskel::FileStream::CInputSource(path), check);
        if (program.eProblem != Bank::SProgramCheck::eNone)
        {
            const wxString name = wxFileName(path).GetFullName();
            QueueDelete();
            TempDirDelete();
            if (program.eProblem == Bank::SProgramCheck::eUnreadable)
                Refuse(STransferOutcome::eArchive, kSendTitle,
                       "Unable to open file " + name + ": " + program.strReason, file);
            else if (program.eProblem == Bank::SProgramCheck::eTooLarge)
                Refuse(STransferOutcome::eArchive, kSendTitle,
                       Bank::TooLargeText(name, program.nSize), file);
            else
                Refuse(STransferOutcome::eArchive, kSendTitle,
                       "There was a problem with the bank archive:\n\n" + program.strReason,
                       file + ": " + name);
            return;
        }
        covered[program.nEntry] = true;
        if (kind == Bank::eKit)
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
    m_strEmptyNote.clear();
    if (!missing.IsEmpty())
    {
        const unsigned int n = static_cast<unsigned int>(missing.GetCount());
        m_strEmptyNote = wxString::Format(" %u slot%s not in the archive kept what %s held.", n,
                                          Plural(n), n == 1 ? "it" : "they");
    }
    m_eKind = kind;
    m_nBank = bank;
    m_nPrograms = count;
    m_bWritten = false;
    m_bWriteInFlight = false;
    QueueStart(kind == Bank::eKit ? ePerfDownload : ePatchDownload);
}

void CManager::Cancel()
{
    if (!m_pQueue || m_eState == eIdle)
        return;
    m_pProgDump->Abort();
    QueueCompleted(STransferOutcome::eCancelled, STransferOutcome::eNone,
                   m_strTitle + " cancelled");
}

bool CManager::Abandon()
{
    const bool sending = IsSending();
    const bool written = sending && (m_bWritten || m_bWriteInFlight);
    m_pProgDump->Abort();
    TempDirDelete();
    QueueDelete();
    TakeListener();
    return written;
}

void CManager::ReportTo(IProgress& progress)
{
    m_pProgress = &progress;
}

IProgress& CManager::TakeListener()
{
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
    m_pProgress->OnBusy();
    QueueProcess();
}

void CManager::QueueProcess()
{
    bool cancel = m_pProgress->SetProgress(float(m_pQueue->GetProgress()));
    while (!cancel)
    {
        const Queue::EResult result = m_pQueue->Process();
        if (result == Queue::eQueueEmpty)
        {
            QueueCompleted(STransferOutcome::eDone, STransferOutcome::eNone, m_strSuccess);
            return;
        }
        if (result != Queue::eSuccess)
        {
            // A fetch writes program files and the archive; a Send reads the archive's files.
            const bool sending = IsSending();
            QueueCompleted(STransferOutcome::eFailed,
                           sending ? STransferOutcome::eArchive : STransferOutcome::eWrite,
                           m_strTitle + " failed: " + m_pQueue->GetExecuteResultString(),
                           m_pQueue->GetExecuteDetailString());
            return;
        }
        if (!m_pQueue->IsActionCompleted())
        {
            if (IsSending())
                m_bWriteInFlight = true;
            return; // the program-dump client's answer drives the next step
        }
        cancel = m_pProgress->SetProgress(float(m_pQueue->GetProgress()));
    }
    m_pProgDump->Abort();
    QueueCompleted(STransferOutcome::eCancelled, STransferOutcome::eNone,
                   m_strTitle + " cancelled");
}

void CManager::QueueCompleted(STransferOutcome::EResult result, STransferOutcome::EReason reason,
                              const wxString& message, const wxString& detail, int slot)
{
    const bool sending = IsSending();
    const bool done = result == STransferOutcome::eDone;
    STransferOutcome outcome;
    outcome.eResult = result;
    outcome.eReason = reason;
    outcome.nSlot = slot;
    outcome.strCaption = m_strTitle;
    outcome.strText = message;
    outcome.strDetail = detail;
    outcome.bPartlyWritten = sending && !done && (m_bWritten || m_bWriteInFlight);
    if (sending && done)
        outcome.strText += m_strEmptyNote;
    else if (outcome.bPartlyWritten)
        outcome.strText += wxString::Format(". Bank %s may now be partly written.",
                                            DescribeEntity(m_eKind, m_nBank).strBank);
    IProgress& listener = TakeListener();
    listener.SetStatusLabel(outcome.strText);
    // The operation ends before anyone hears of it: whoever is told may start the next one.
    TempDirDelete();
    QueueDelete();
    if (!done)
        listener.SetProgress(0);
    listener.OnOutcome(outcome);
    listener.OnReady();
}

void CManager::QueueDelete()
{
    m_eState = eIdle;
    m_pQueue.reset();
}

bool CManager::TempDirCreate(const wxString& caption)
{
    m_pTempDir.reset();
    m_pTempDir = std::make_unique<CTempDir>();
    if (!m_pTempDir->IsOk())
    {
        m_pTempDir.reset();
        Refuse(STransferOutcome::eTempDir, caption, "Unable to create temp dir");
        return false;
    }
    return true;
}

void CManager::TempDirDelete()
{
    m_pTempDir.reset();
}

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
    const unsigned int entry = m_pProgDump->GetEntry();
    const wxString slot =
        S_SlotName(m_eKind, entry) + ", Bank " + DescribeEntity(m_eKind, m_nBank).strBank;
    QueueCompleted(STransferOutcome::eFailed, reason, m_strTitle + " failed: " + why, slot,
                   static_cast<int>(entry));
}

void CManager::ProgDump_OnData(Protocol::ProgDump::EResult result, const SData& data)
{
    if (!m_pQueue)
        return;
    if (result == Protocol::ProgDump::eSuccess)
    {
        if (m_pQueue->OnData(data) == Queue::eSuccess)
            QueueProcess();
        else
            QueueCompleted(STransferOutcome::eFailed, STransferOutcome::eWrite,
                           m_strTitle + " failed: " + m_pQueue->GetExecuteResultString());
    }
    else if (result == Protocol::ProgDump::eNoReply)
        ClientFailed(STransferOutcome::eNoReply, "No reply from drum");
    else
        ClientFailed(STransferOutcome::eRefused, m_pQueue->GetExecuteResultString());
}

void CManager::ProgDump_OnDone(Protocol::ProgDump::EResult result)
{
    if (!m_pQueue)
        return;
    if (m_bWriteInFlight && result != Protocol::ProgDump::eNoReply)
    {
        // Acknowledged: stored, or refused and left as it was.
        m_bWriteInFlight = false;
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
    if (result != Queue::eSuccess)
        return;
    ++m_nCount;
    if (m_eState == ePerfUpload || m_eState == ePatchUpload)
    {
        m_strSuccess = wxString::Format("%d %s%s stored in bank archive.", int(m_nCount),
                                        Bank::EntityName(m_eKind), Plural(m_nCount));
    }
}

#include "Manager.h"

#include <wx/filename.h>

#include <Oskel/FileStream/BINFileStream.h>
#include <Oskel/Port/PortMIDI.h>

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

struct SEntity
{
    unsigned int nEntryCnt;
    wxString strName;
    wxString strBank;
    const char* szExt;
};

SEntity DescribeEntity(CManager::EEntity entity, unsigned int bank)
{
    if (entity == CManager::ePerf)
        return {Product::GetEntryCnt_Perf(), Product::GetEntityName_Perf(),
                Product::GetBankName_Perf(int(bank)), kPerfExt};
    return {Product::GetEntryCnt_Patch(), Product::GetEntityName_Patch(),
            Product::GetBankName_Patch(int(bank)), kPatchExt};
}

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

void CManager::BankUpload(EEntity entity, unsigned int bank, const wxString& file)
{
    if (!TempDirCreate())
        return;
    const SEntity info = DescribeEntity(entity, bank);
    m_progress.SetStatusLabel("Getting " + info.strName + " Bank...");

    QueueCreate(kGetTitle, wxString::Format("%s Bank %s saved to file %s.", info.strName,
                                            info.strBank, wxFileName(file).GetName()));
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
    QueueAdd(std::make_unique<Queue::CFolderZip>(folder, file));
    QueueStart(entity == ePerf ? ePerfUpload : ePatchUpload);
}

void CManager::BankDownload(EEntity entity, const wxString& file, unsigned int bank)
{
    if (!TempDirCreate())
        return;
    const SEntity info = DescribeEntity(entity, bank);
    m_progress.SetStatusLabel("Sending " + info.strName + " Bank...");

    Queue::CFolderUnzip unzip(file, m_pTempDir->GetDir());
    if (unzip.Execute() != Queue::eSuccess)
    {
        ShowError(kSendTitle, "Bank archive seems corrupt");
        return;
    }
    const wxArrayString& files = unzip.GetFiles();
    const unsigned int count = static_cast<unsigned int>(files.GetCount());
    if (count > info.nEntryCnt)
    {
        ShowError(kSendTitle,
                  wxString::Format("Bank archive contains too many files (%d, max is %d)",
                                   int(count), int(info.nEntryCnt)));
        return;
    }

    // Every file is checked before the first program is sent, so a bad archive changes
    // nothing in the instrument.
    CDestCheck check(info.nEntryCnt);
    QueueCreate(kSendTitle, wxString::Format("%d %s%s sent to Bank %s.", int(count), info.strName,
                                             Plural(count), info.strBank));
    for (const wxString& path : files)
    {
        Oskel::FileStream::CMetaData meta;
        Oskel::FileStream::CBINFileInputStream in(path, meta, Oskel::FileStream::eVerify);
        if (!in.IsOk())
        {
            QueueDelete();
            ShowError(kSendTitle, "Unable to open file " + path + ": " +
                                      Oskel::FileStream::GetErrorString(in.GetLastError()));
            return;
        }
        if (!check.AddDest(meta.GetEntry()))
        {
            QueueDelete();
            ShowError(kSendTitle,
                      "There was a problem with the bank archive:\n\n" + check.GetErrorString());
            return;
        }
        // One data message carries a whole program; a larger one is refused here so that
        // nothing of the bank is sent.
        const auto size = static_cast<unsigned long long>(in.GetSize());
        if (size > Protocol::ProgDump::CProgDump::s_kMaxFileSize)
        {
            QueueDelete();
            ShowError(kSendTitle,
                      wxString::Format("There was a problem with the bank archive:\n\n"
                                       "Program %s is too large (%llu bytes, max is %u)",
                                       wxFileName(path).GetFullName(), size,
                                       Protocol::ProgDump::CProgDump::s_kMaxFileSize));
            return;
        }
        if (entity == ePerf)
            QueueAdd(
                std::make_unique<Queue::CPerfDownload>(*m_pProgDump, path, bank, meta.GetEntry()));
        else
            QueueAdd(
                std::make_unique<Queue::CPatchDownload>(*m_pProgDump, path, bank, meta.GetEntry()));
    }
    QueueStart(entity == ePerf ? ePerfDownload : ePatchDownload);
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
    m_progress.OnBusy();
    QueueProcess();
}

void CManager::QueueProcess()
{
    // Cancel is noticed between steps only: a request already sent is answered first.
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
                           eQueueFailed);
            return;
        }
        if (!m_pQueue->IsActionCompleted())
            return; // the program-dump client's answer drives the next step
        cancel = m_progress.SetProgress(float(m_pQueue->GetProgress()));
    }
    QueueCompleted(m_strTitle + " cancelled", eQueueDone);
}

void CManager::QueueCompleted(const wxString& message, EQueueResult result)
{
    const wxString caption = m_strTitle;
    m_progress.SetStatusLabel(message);
    // The operation ends before the message box opens: the box runs a nested event loop in
    // which a late answer from the instrument may arrive, and it must find no queue to drive.
    TempDirDelete();
    QueueDelete();
    if (result == eQueueFailed)
        m_progress.ShowDialog(caption, message, IProgress::eDlgError);
    m_progress.OnReady();
}

void CManager::QueueDelete()
{
    m_eState = eIdle;
    m_pQueue.reset();
}

bool CManager::TempDirCreate()
{
    m_pTempDir.reset();
    m_pTempDir = std::make_unique<CTempDir>();
    if (!m_pTempDir->IsOk())
    {
        m_progress.SetStatusLabel("Unable to create temp dir");
        return false;
    }
    return true;
}

void CManager::TempDirDelete()
{
    m_pTempDir.reset();
}

void CManager::ShowError(const wxString& caption, const wxString& message)
{
    m_progress.SetStatusLabel(message);
    m_progress.ShowDialog(caption, message, IProgress::eDlgError);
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
            QueueCompleted(m_strTitle + " failed: " + m_pQueue->GetExecuteResultString(),
                           eQueueFailed);
    }
    else if (result == Protocol::ProgDump::eNoReply)
        QueueCompleted(m_strTitle + " failed: No reply from drum", eQueueFailed);
    else
        QueueCompleted(m_strTitle + " failed: " + m_pQueue->GetExecuteResultString(), eQueueFailed);
}

void CManager::ProgDump_OnDone(Protocol::ProgDump::EResult result)
{
    if (!m_pQueue)
        return;
    if (result == Protocol::ProgDump::eSuccess)
        QueueProcess();
    else
        QueueCompleted(m_strTitle + " failed: " + m_pProgDump->GetDetailedResultString(),
                       eQueueFailed);
}

void CManager::Upload_OnCompleted(Queue::EResult result)
{
    if (result != Queue::eSuccess)
        return;
    ++m_nCount;
    if (m_eState == ePerfUpload || m_eState == ePatchUpload)
    {
        const char* entity = m_eState == ePerfUpload ? Product::GetEntityName_Perf()
                                                     : Product::GetEntityName_Patch();
        m_strSuccess = wxString::Format("%d %s%s stored in bank archive.", int(m_nCount), entity,
                                        Plural(m_nCount));
    }
}

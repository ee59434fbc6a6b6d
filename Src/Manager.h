// Bank manager: Get (instrument to bank archive) and Send (bank archive to instrument) of a
// whole bank, driven step by step by the answers of the program-dump client.
#pragma once

#include <memory>

#include <wx/string.h>

#include "Protocol/ProgDump.h"
#include "Queue/Queue.h"

class IProgress;
class CTempDir;

namespace Oskel::Port
{
class CPortMIDI;
}

class CManager : public Protocol::ProgDump::IProgDump, public Queue::IUpload
{
public:
    enum EEntity
    {
        ePerf = 0, // kits
        ePatch = 1 // drums
    };
    enum EState
    {
        eIdle = 0,
        ePerfUpload = 1,
        ePatchUpload = 2,
        ePerfDownload = 3,
        ePatchDownload = 4
    };
    enum EQueueResult
    {
        eQueueDone = 0,  // completed or cancelled; no message box
        eQueueFailed = 1 // failed; the message also appears in a message box
    };

    CManager(Oskel::Port::CPortMIDI& port, IProgress& progress);
    // Ends a running operation without any report and removes its temporary folder.
    ~CManager() override;

    // Get: bank is the bank index (0-based), file the bank archive to write.
    void PerfBankUpload(unsigned int bank, const wxString& file);
    void PatchBankUpload(unsigned int bank, const wxString& file);
    // Send: file is the bank archive to read, bank the destination bank index.
    void PerfBankDownload(const wxString& file, unsigned int bank);
    void PatchBankDownload(const wxString& file, unsigned int bank);

    void ProgDump_OnData(Protocol::ProgDump::EResult result, const SData& data) override;
    void ProgDump_OnDone(Protocol::ProgDump::EResult result) override;
    void Upload_OnCompleted(Queue::EResult result) override;

    EState GetState() const { return m_eState; }
    Protocol::ProgDump::CProgDump& GetProgDump() { return *m_pProgDump; }

private:
    void BankUpload(EEntity entity, unsigned int bank, const wxString& file);
    void BankDownload(EEntity entity, const wxString& file, unsigned int bank);

    void QueueCreate(const wxString& title, const wxString& success);
    void QueueAdd(std::unique_ptr<Queue::CQueueEntryBase> entry);
    void QueueStart(EState state);
    void QueueProcess();
    void QueueCompleted(const wxString& message, EQueueResult result);
    void QueueDelete();
    bool TempDirCreate();
    void TempDirDelete();
    void ShowError(const wxString& caption, const wxString& message);

    [[maybe_unused]] Oskel::Port::CPortMIDI& m_port; // the connection this manager works on
    IProgress& m_progress;
    std::unique_ptr<Protocol::ProgDump::CProgDump> m_pProgDump;
    std::unique_ptr<Queue::CQueue> m_pQueue;
    wxString m_strTitle;
    wxString m_strSuccess;
    std::unique_ptr<CTempDir> m_pTempDir;
    unsigned int m_nCount = 0;
    EState m_eState = eIdle;
};

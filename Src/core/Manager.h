// Bank manager: Get (instrument to bank archive) and Send (bank archive to instrument) of a
// whole bank, driven step by step by the answers of the program-dump client.
#pragma once

#include <memory>
#include <vector>

#include <wx/string.h>

#include "BankFile.h"
#include "IProgress.h"
#include "Product.h"
#include "Protocol/ProgDump.h"
#include "Queue/Queue.h"

class CTempDir;

namespace Oskel::Port
{
class CPortMIDI;
}

class CManager : public Protocol::ProgDump::IProgDump, public Queue::IUpload
{
public:
    enum EState
    {
        eIdle = 0,
        ePerfUpload = 1,
        ePatchUpload = 2,
        ePerfDownload = 3,
        ePatchDownload = 4
    };
    // progress hears every report until ReportTo names another listener; it is borrowed.
    // model is the instrument the handshake found.
    CManager(Oskel::Port::CPortMIDI& port, IProgress& progress, const Product::SModel& model);
    // Ends a running operation without any report and removes its temporary folder.
    ~CManager() override;

    // Every request ends in exactly one IProgress::OnOutcome, also one refused before it
    // started (busy, a bank beyond the instrument's, an unfit archive); a transfer that started
    // reports OnBusy first and OnReady last. Nothing here asks the user anything.
    //
    // Get: bank is the bank index (0-based), file the bank archive to write. Without replace
    // an archive that exists when the Get ends is left alone and the Get fails.
    void PerfBankUpload(unsigned int bank, const wxString& file, bool replace = true);
    void PatchBankUpload(unsigned int bank, const wxString& file, bool replace = true);
    // Send: file is the bank archive to read, bank the destination bank index. Every entry
    // of the archive is checked before the first byte goes out: it must be a program of the
    // bank's kind (entries that operating systems add, folder entries and one enclosing
    // folder are accepted), each with a valid checksum and its own slot of the bank. Slots
    // the archive leaves out keep what they hold (the instrument cannot clear a slot); the
    // outcome's text says so. Whoever wants the user to agree to that asks before.
    void PerfBankDownload(const wxString& file, unsigned int bank);
    void PatchBankDownload(const wxString& file, unsigned int bank);
    // Get of chosen slots (from 0, each once): file is a bank archive of their programs, or,
    // with programFile and one slot, that one program file, written atomically. Each program
    // file is the one a Get of the whole bank writes. An empty slot gives no program; with
    // allowEmpty a Get that found none succeeds and writes nothing, else it fails (eEmpty).
    void SlotsUpload(Bank::EKind kind, unsigned int bank, const std::vector<unsigned int>& slots,
                     const wxString& file, bool replace, bool allowEmpty, bool programFile);
    // Send of chosen programs: the archive's programs into the slots their headers name, as a
    // bank Send checks and sends them; its outcome counts the programs and says nothing of
    // the slots the archive leaves out (they were not chosen).
    void SlotsDownload(Bank::EKind kind, const wxString& file, unsigned int bank);

    // Ends the running transfer at once as cancelled, also while a request waits for its
    // answer; that answer is dropped should it still come. Nothing happens when idle.
    void Cancel();
    // Ends the running transfer at once without any report (its listener is going away).
    // True when it was a Send that may have stored a program.
    bool Abandon();
    // The listener of the next request's reports (borrowed), until that request ended; then
    // the one given to the constructor again.
    void ReportTo(IProgress& progress);
    bool IsBusy() const { return m_eState != eIdle; }
    // True while the running transfer is a Send.
    bool IsSending() const { return m_eState == ePerfDownload || m_eState == ePatchDownload; }
    // "Bank B": the bank of the running or last transfer, as the window names it.
    wxString GetBankName() const;
    // Where the running transfer stands: its bank as the window names it ("Kit Bank B"), the
    // program in hand counted from 1 and the programs it moves in all (every slot for a Get,
    // the archive's programs for a Send). False when idle.
    bool GetPosition(wxString& bank, unsigned int& program, unsigned int& count) const;
    // The running transfer's working folder ("" when idle).
    wxString GetWorkDir() const;

    void ProgDump_OnData(Protocol::ProgDump::EResult result, const SData& data) override;
    void ProgDump_OnDone(Protocol::ProgDump::EResult result) override;
    void Upload_OnCompleted(Queue::EResult result) override;

    EState GetState() const { return m_eState; }
    Protocol::ProgDump::CProgDump& GetProgDump() { return *m_pProgDump; }

private:
    void BankUpload(Bank::EKind kind, unsigned int bank, const wxString& file, bool replace,
                    const std::vector<unsigned int>& slots, bool allowEmpty, bool programFile);
    void BankDownload(Bank::EKind kind, const wxString& file, unsigned int bank, bool chosen);

    void QueueCreate(const wxString& title, const wxString& success);
    void QueueAdd(std::unique_ptr<Queue::CQueueEntryBase> entry);
    void QueueStart(EState state);
    void QueueProcess();
    // Ends the running transfer and reports its outcome.
    void QueueCompleted(STransferOutcome::EResult result, STransferOutcome::EReason reason,
                        const wxString& message, const wxString& detail = wxString(),
                        int slot = -1);
    // Ends the transfer on a failure of the program-dump client, naming the slot.
    void ClientFailed(STransferOutcome::EReason reason, const wxString& why);
    // Checks the unpacked archive for a Send; false (and the refusal reported) when unfit.
    bool CheckArchive(Bank::EKind kind, const wxString& file, const wxArrayString& files);
    void QueueDelete();
    bool TempDirCreate(const wxString& caption);
    void TempDirDelete();
    // The running request's listener, which hears nothing more after this.
    IProgress& TakeListener();
    // Reports a request refused before its transfer started.
    void Refuse(STransferOutcome::EReason reason, const wxString& caption, const wxString& message,
                const wxString& detail = wxString());

    Oskel::Port::CPortMIDI& m_port; // the connection this manager works on
    Product::SModel m_model;
    IProgress& m_owner;
    IProgress* m_pProgress; // the running request's listener
    std::unique_ptr<Protocol::ProgDump::CProgDump> m_pProgDump;
    std::unique_ptr<Queue::CQueue> m_pQueue;
    wxString m_strTitle;
    wxString m_strSuccess;
    std::unique_ptr<CTempDir> m_pTempDir;
    unsigned int m_nCount = 0;
    unsigned int m_nOtherModelAtStart = 0; // the port's count of other models' frames then
    unsigned int m_nPrograms = 0;          // programs the running transfer moves
    EState m_eState = eIdle;
    Bank::EKind m_eKind = Bank::eKit;
    unsigned int m_nBank = 0;
    bool m_bWritten = false;       // a Send's program was acknowledged as stored
    bool m_bWriteInFlight = false; // a Send's program is on the wire, its fate unknown
    wxString m_strEmptyNote;       // a Send's closing words on the slots the archive leaves out
    bool m_bChosen = false;        // a Get of chosen slots, not of the whole bank
    bool m_bProgramFile = false;   // a Get of one slot into a program file
    unsigned int m_nFirstSlot = 0; // the first slot a Get fetches
};

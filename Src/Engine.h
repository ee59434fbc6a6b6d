// The engine ties one open MIDI connection to the instrument: it runs the handshake at once
// and, when the instrument speaks the expected program-dump version, creates the bank manager.
// Core layer: the bank commands ask the user through IBankDialogs, which the window implements.
#pragma once

#include <memory>

#include <wx/string.h>

#include "Dialog/DialogConfig.h"
#include "Protocol/Ctrl.h"

class IBankDialogs;
class IProgress;
class CManager;

namespace Oskel::Port
{
class CPortMIDI;
}

class CEngine : public Protocol::ICtrl
{
public:
    // The program-dump protocol version this program speaks.
    static constexpr int s_kProgDumpVersion = 5;
    // The status text of a handshake that got no reply.
    static constexpr const char* s_kNoReplyText = "No reply from drum. Please check MIDI setup.";

    // Shows "Handshaking..." and starts the handshake; the outcome arrives as Ctrl_OnDone.
    // dialogs (not owned, may be null: the bank commands then do nothing) must outlive the
    // engine.
    CEngine(IBankDialogs* dialogs, Oskel::Port::CPortMIDI& port, IProgress& progress,
            const wxString& workingDir);
    // Ends a handshake or transfer in progress silently.
    ~CEngine() override;

    void Ctrl_OnDone(Protocol::ICtrl::EResult result, unsigned int build) override;

    wxString GetWorkingDir() const { return m_strWorkingDir; }
    // Cancels the running bank transfer at once, if any.
    void Abort();
    // True while a bank transfer runs; IsSending while that transfer is a Send.
    bool IsBusy() const;
    bool IsSending() const;

    // The bank commands. Each shows its bank dialog modally, starting in the working folder
    // with the bank of the last confirmed dialog (kits and drums share both), and hands a
    // confirmed choice to the bank manager. A cancelled dialog changes nothing. Without a bank
    // manager (not connected) they do nothing.
    void PerfBankUpload();
    void PatchBankUpload();
    void PerfBankDownload();
    void PatchBankDownload();
    // Send with `file` preselected when it is not empty (a dropped bank file).
    void PerfBankDownload(const wxString& file);
    void PatchBankDownload(const wxString& file);

    // The bank-dialog configuration of kits and drums as the product model gives it now;
    // path, bank and file are left for the command to set.
    static SConfig S_PerfGetConfig();
    static SConfig S_PatchGetConfig();

    // The bank manager; null until a handshake succeeded with the fitting version.
    CManager* GetManager() const { return m_pManager.get(); }
    // What the handshake learnt (software version and build, program-dump support and
    // version); valid once the handshake succeeded.
    const Protocol::CCtrl& GetCtrl() const { return *m_pCtrl; }

protected:
    int m_nState = 0;
    IBankDialogs* m_pDialogs;
    Oskel::Port::CPortMIDI& m_port;
    IProgress& m_progress;
    std::unique_ptr<Protocol::CCtrl> m_pCtrl;
    std::unique_ptr<CManager> m_pManager;
    wxString m_strWorkingDir;
    unsigned int m_nBank = 0;

private:
    static constexpr int s_kAwaitHandshake = 2;

    enum EEntity
    {
        ePerf,
        ePatch
    };
    void BankUpload(EEntity entity);
    void BankDownload(EEntity entity, const wxString& file);
};

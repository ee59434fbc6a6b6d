// The engine ties one open MIDI connection to the instrument: it runs the handshake at once
// and, when the instrument speaks the expected program-dump version, creates the bank manager.
#pragma once

#include <memory>

#include <wx/string.h>

#include "Protocol/Ctrl.h"

class wxWindow;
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

    // Shows "Handshaking..." and starts the handshake; the outcome arrives as Ctrl_OnDone.
    CEngine(wxWindow* parent, Oskel::Port::CPortMIDI& port, IProgress& progress,
            const wxString& workingDir);
    // Ends a handshake or transfer in progress silently.
    ~CEngine() override;

    void Ctrl_OnDone(Protocol::ICtrl::EResult result, unsigned int build) override;

    wxString GetWorkingDir() const { return m_strWorkingDir; }
    void Abort() {}

    // The bank manager; null until a handshake succeeded with the fitting version.
    CManager* GetManager() const { return m_pManager.get(); }

protected:
    int m_nState = 0;
    wxWindow* m_pParent;
    Oskel::Port::CPortMIDI& m_port;
    IProgress& m_progress;
    std::unique_ptr<Protocol::CCtrl> m_pCtrl;
    std::unique_ptr<CManager> m_pManager;
    wxString m_strWorkingDir;
    unsigned int m_nBank = 0;

private:
    static constexpr int s_kAwaitHandshake = 2;
};

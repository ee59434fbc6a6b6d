#include "Engine.h"

#include <Oskel/Port/PortMIDI.h>

#include "IProgress.h"
#include "Manager.h"
#include "Product.h"

CEngine::CEngine(wxWindow* parent, Oskel::Port::CPortMIDI& port, IProgress& progress,
                 const wxString& workingDir)
    : m_pParent(parent), m_port(port), m_progress(progress),
      m_pCtrl(std::make_unique<Protocol::CCtrl>(port, *this)), m_strWorkingDir(workingDir)
{
    m_progress.SetStatusLabel("Handshaking...");
    m_nState = s_kAwaitHandshake;
    m_pCtrl->HandshakeAsync();
}

CEngine::~CEngine()
{
    m_pCtrl.reset();
    m_pManager.reset();
}

// Every completion report is handled: a late successful handshake after a time-out still
// connects.
void CEngine::Ctrl_OnDone(Protocol::ICtrl::EResult result, unsigned int build)
{
    if (m_nState != s_kAwaitHandshake)
        return;
    if (result == Protocol::ICtrl::eNoReply)
    {
        m_progress.SetStatusLabel("No reply from drum. Please check MIDI setup.");
        return;
    }
    if (result != Protocol::ICtrl::eSuccess)
    {
        m_progress.SetStatusLabel(wxString::Format("Unable to connect to drum: %s",
                                                   Protocol::CCtrl::GetResultString(result)));
        return;
    }

    Product::SetBuild(build);
    const bool supported = m_pCtrl->ProgDump_IsSupported();
    const int version = supported ? m_pCtrl->ProgDump_GetVersion() : 0;
    m_pManager.reset();

    bool connected = false;
    if (!supported)
        m_progress.SetStatusLabel("ERROR: ProgDump not supported. Please restart drum.");
    else if (version > s_kProgDumpVersion)
        m_progress.SetStatusLabel(wxString::Format(
            "ERROR: Please upgrade your Manager (PD %d > %d).", version, s_kProgDumpVersion));
    else if (version < s_kProgDumpVersion)
        m_progress.SetStatusLabel(wxString::Format(
            "ERROR: Please upgrade your drum OS. (PD %d < %d)", version, s_kProgDumpVersion));
    else
    {
        m_progress.SetStatusLabel("Ready to roll");
        m_pManager = std::make_unique<CManager>(m_port, m_progress);
        connected = true;
    }
    m_progress.OnConnect(connected);
}

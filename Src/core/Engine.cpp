#include "Engine.h"

#include <Oskel/Port/PortMIDI.h>

#include "IProgress.h"
#include "Manager.h"
#include "Product.h"
#include "Texts.h"

CEngine::CEngine(Oskel::Port::CPortMIDI& port, IProgress& progress)
    : m_port(port), m_progress(progress), m_pCtrl(std::make_unique<Protocol::CCtrl>(port, *this))
{
    m_progress.SetStatusLabel(Texts::Handshaking());
    m_pCtrl->HandshakeAsync();
}

CEngine::~CEngine()
{
    m_pCtrl.reset();
    m_pManager.reset();
}

// Every completion report is handled: a late successful handshake after a time-out still
// connects. A failure that comes before any answer is told in the status line alone (no
// OnConnect: nothing changed); a later handshake of the same engine decides anew.
void CEngine::Ctrl_OnDone(Protocol::ICtrl::EResult result, unsigned int build)
{
    if (result == Protocol::ICtrl::eNoReply)
    {
        m_eConnect = eNoReply;
        // Frames for another model id on these ports are what answered, if anything did.
        m_progress.SetStatusLabel(
            m_port.GetOtherModelCnt() != 0
                ? Texts::AnsweredAsOtherModel(m_port.GetOtherModel(), Product::kModelID)
                : Texts::ConnectNoReply());
        return;
    }
    if (result != Protocol::ICtrl::eSuccess)
    {
        m_eConnect = eRefused;
        m_progress.SetStatusLabel(Texts::ConnectFailed(Protocol::CCtrl::GetResultString(result)));
        return;
    }

    m_model.nBuild = build;
    const bool supported = m_pCtrl->ProgDump_IsSupported();
    const int version = supported ? m_pCtrl->ProgDump_GetVersion() : 0;
    m_pManager.reset();
    m_eConnect = eUnsupported;
    if (!supported)
        m_progress.SetStatusLabel(Texts::ProgDumpUnsupported());
    else if (version > s_kProgDumpVersion)
        m_progress.SetStatusLabel(Texts::ProgramTooNew(version, s_kProgDumpVersion));
    else if (version < s_kProgDumpVersion)
        m_progress.SetStatusLabel(Texts::InstrumentTooOld(version, s_kProgDumpVersion));
    else
    {
        m_eConnect = eConnected;
        m_progress.SetStatusLabel(Texts::Ready());
        m_pManager = std::make_unique<CManager>(m_port, m_progress, m_model);
    }
    m_progress.OnConnect(m_eConnect == eConnected);
}

void CEngine::Abort()
{
    if (m_pManager)
        m_pManager->Cancel();
}

bool CEngine::IsBusy() const
{
    return m_pManager && m_pManager->IsBusy();
}

bool CEngine::IsSending() const
{
    return m_pManager && m_pManager->IsSending();
}

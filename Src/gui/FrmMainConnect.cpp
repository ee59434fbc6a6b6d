// Main window: finding the instrument, following its ports and showing the ports in use.
#include "FrmMain.h"

#include "Engine.h"
#include "IProgress.h"
#include "MIDIHandler.h"
#include "Manager.h"
#include "Texts.h"

#include <Oskel/MIDI/Stream.h>

#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

namespace
{
} // namespace

// Looks for the instrument's ports once at start, opens the engine on them and keeps the window in
// step as ports vanish and return. A single find is stored and opened directly, while none or
// several go through the port dialog. Both ways end in EngineCreate, and following starts only
// after the search has reported.
void CFrmMain::SearchAtStart()
{
    const wxString missing = CPortFollow::S_MissingNow();
    SetStatusLabel(missing.empty() ? Texts::LookingForDrum() : Texts::PortsMissing(missing));
    m_pFinder->SetProbeAll(true);
    m_pFinder->Find(
        [this](const wxString& in, const wxString& out, const wxString& note)
        {
            m_pFinder->SetProbeAll(false);
            if (m_pFinder->GetFoundCount() == 1)
            {
                // OpenRegistry is given no port names, so the found pair reaches it through the
                // stored configuration and must be written first.
                Oskel::MIDI::CStreamSpec(in, out, 8, 2048).ConfigWrite();
                m_pMIDIHandler->OpenRegistry();
                if (!EngineCreate())
                    ShowNotConnected();
            }
            else
                ChoosePorts(in, out, note);
            m_pFollow->Follow();
        });
}

void CFrmMain::ChoosePorts(const wxString& in, const wxString& out, const wxString& note)
{
    Oskel::MIDI::SPortDialogOptions options;
    options.pFinder = m_pFinder.get();
    options.strIn = in;
    options.strOut = out;
    options.strNote = note;
    // Paused so that a port change does not delete or create the engine while the user is
    // choosing. The two calls must stay paired on every way out.
    m_pFollow->Pause(true);
    m_pMIDIHandler->OpenDialog(options);
    m_pFollow->Pause(false);
    if (!EngineCreate())
        ShowNotConnected();
}

void CFrmMain::ShowNotConnected()
{
    const wxString missing = CPortFollow::S_MissingNow();
    if (!missing.empty())
        SetStatusLabel(Texts::PortsMissing(missing));
}

void CFrmMain::PortFollow_OnGone(const wxString& missing)
{
    // A running operation ends at once through its own outcome, without waiting for its reply
    // time-out: its box comes when it ended, from the event loop.
    const bool busy = m_pSession && m_pSession->IsRunning();
    // The session works on a reference to the engine, so it has to be ended before EngineDelete.
    if (busy)
        m_pSession->Lose(Texts::Failed(SessionCaption(), Texts::DrumGone(missing)));
    EngineDelete();
    OnConnect(false);
    // After a lost operation the status is left to the session's own report.
    if (!busy)
        SetStatusLabel(Texts::PortsGone(missing));
}

void CFrmMain::PortFollow_OnBack()
{
    if (!EngineCreate())
        ShowNotConnected();
}

wxString CFrmMain::PortsInUse() const
{
    if (!m_bConnected || !m_pEngine)
        return wxEmptyString;
    // The names come from the stored configuration, not from the open stream.
    Oskel::MIDI::CStreamSpec spec;
    spec.ConfigRead();
    const Protocol::CCtrl& ctrl = m_pEngine->GetCtrl();
    return Texts::PortsInUse(spec.m_strInName, spec.m_strOutName,
                             Texts::SoftwareText(ctrl.GetVersion(), ctrl.GetBuild()));
}

void CFrmMain::UpdatePortsShown()
{
    const wxString ports = PortsInUse();
    const wxString tip = ports.empty() ? Texts::NotConnectedShort() : ports;
    wxWindow* const shown[] = {m_pTextConnected, m_pBitmapConnected, m_pBitmapNotConnected};
    for (wxWindow* window : shown)
    {
        if (window != nullptr)
            window->SetToolTip(tip);
    }
}

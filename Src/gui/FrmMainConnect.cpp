// Main window: finding the instrument, following its ports and showing the ports in use.
#include "FrmMain.h"

#include "Engine.h"
#include "IProgress.h"
#include "MIDIHandler.h"
#include "Manager.h"

#include <Oskel/MIDI/Stream.h>

#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

namespace
{
const char* const kLooking = "Looking for the drum...";
const char* const kMissing = "Drum MIDI ports missing: ";
const char* const kGone = "Drum MIDI ports gone: ";
const char* const kNotConnected = "Not connected";
} // namespace

void CFrmMain::SearchAtStart()
{
    const wxString missing = CPortFollow::S_MissingNow();
    SetStatusLabel(missing.empty() ? wxString(kLooking) : kMissing + missing);
    m_pFinder->SetProbeAll(true);
    m_pFinder->Find(
        [this](const wxString& in, const wxString& out, const wxString& note)
        {
            m_pFinder->SetProbeAll(false);
            if (m_pFinder->GetFoundCount() == 1)
            {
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
        SetStatusLabel(kMissing + missing);
}

void CFrmMain::PortFollow_OnGone(const wxString& missing)
{
    // A running operation ends at once through its own outcome, without waiting for its reply
    // time-out: its box comes when it ended, from the event loop.
    const bool busy = m_pSession && m_pSession->IsRunning();
    if (busy)
        m_pSession->Lose(m_strSessionCaption + " failed: " + kGone + missing);
    EngineDelete();
    OnConnect(false);
    if (!busy)
        SetStatusLabel(kGone + missing);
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
    Oskel::MIDI::CStreamSpec spec;
    spec.ConfigRead();
    const wxString dot = wxString::FromUTF8(" \u00b7 ");
    const Protocol::CCtrl& ctrl = m_pEngine->GetCtrl();
    return "In: " + spec.m_strInName + dot + "Out: " + spec.m_strOutName + dot +
           CDrumFinder::S_SoftwareText(ctrl.GetVersion(), ctrl.GetBuild());
}

void CFrmMain::UpdatePortsShown()
{
    const wxString ports = PortsInUse();
    const wxString tip = ports.empty() ? wxString(kNotConnected) : ports;
    wxWindow* const shown[] = {m_pTextConnected, m_pBitmapConnected, m_pBitmapNotConnected};
    for (wxWindow* window : shown)
    {
        if (window != nullptr)
            window->SetToolTip(tip);
    }
}

/*
 * Keeps the open MIDI port pair in step with the ports that exist, and runs drum searches that end
 * in a callback. Port reports, timer ticks and the end of a pause lead to Notify, which compares
 * the remembered names with the device lists and closes or reopens the pair through the MIDI
 * handler. A search goes from Find through the detector to Finish, which hands over the first pair
 * found. Calls from the port service and the detector are queued, so their work runs later from
 * the event loop.
 */
#include "PortFollow.h"

#include "Detect.h"
#include "MIDIHandler.h"
#include "Texts.h"

#include <Oskel/MIDI/Device.h>
#include <Oskel/MIDI/Stream.h>

#include <algorithm>

namespace
{
// The name CStreamSpec::ConfigRead gives when nothing is stored.
const char* const kNoName = "<no name>";

bool IsRemembered(const wxString& name)
{
    return !name.empty() && name != kNoName;
}

bool IsListed(const wxString& name, const std::vector<wxString>& names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}
} // namespace

CPortFollow::CPortFollow(CMIDIHandler& handler, IPortFollow& owner)
    : m_handler(handler), m_owner(owner)
{
}

CPortFollow::~CPortFollow()
{
    // Unhooked first, so that no new report is queued on m_calls while the members are destroyed.
    Oskel::MIDI::WatchPorts(nullptr);
    Stop();
}

void CPortFollow::Follow()
{
    m_bFollowing = true;
    Watch();
}

void CPortFollow::Pause(bool paused)
{
    // Only the change from paused to not paused counts: a second Pause(false) queues no further
    // look.
    const bool resumed = m_bPaused && !paused;
    m_bPaused = paused;
    if (resumed && m_bFollowing)
        m_calls.CallAfter([this] { Notify(); });
}

void CPortFollow::Watch()
{
    const bool told = Oskel::MIDI::WatchPorts([this] { m_calls.CallAfter([this] { Notify(); }); });
    // Once the service reports changes, a timer left from an earlier call is needless. Without
    // reports a running timer is kept, since starting it again would begin its period anew.
    if (told)
        Stop();
    else if (!IsRunning())
        wxTimer::Start(s_kPeriodMs);
}

wxString CPortFollow::S_Missing(const wxString& in, const wxString& out,
                                const std::vector<wxString>& inputs,
                                const std::vector<wxString>& outputs)
{
    wxString missing;
    if (IsRemembered(in) && !IsListed(in, inputs))
        missing << "in \"" << in << "\"";
    if (IsRemembered(out) && !IsListed(out, outputs))
        missing << (missing.empty() ? "" : ", ") << "out \"" << out << "\"";
    return missing;
}

wxString CPortFollow::S_MissingNow()
{
    Oskel::MIDI::CStreamSpec spec;
    spec.ConfigRead();
    if (!IsRemembered(spec.m_strInName) && !IsRemembered(spec.m_strOutName))
        return wxEmptyString;
    return S_Missing(spec.m_strInName, spec.m_strOutName,
                     Oskel::MIDI::ListDevices<Oskel::MIDI::CMIDIIn>(),
                     Oskel::MIDI::ListDevices<Oskel::MIDI::CMIDIOut>());
}

bool CPortFollow::S_IsRemembered()
{
    Oskel::MIDI::CStreamSpec spec;
    spec.ConfigRead();
    // Both names are needed: with only an input remembered, Notify neither closes nor reopens
    // anything.
    return IsRemembered(spec.m_strInName) && IsRemembered(spec.m_strOutName);
}

void CPortFollow::Notify()
{
    if (!m_bFollowing || m_bPaused || !S_IsRemembered())
        return;
    // A service that went or came changes how its ports are heard.
    Watch();
    const wxString missing = S_MissingNow();
    if (m_handler.IsPortSelected())
    {
        if (missing.empty())
            return;
        m_handler.Close();
        m_owner.PortFollow_OnGone(missing);
    }
    else if (missing.empty())
    {
        // A reopening that fails is not reported to the owner; the pair stays closed and the next
        // Notify tries again.
        m_handler.OpenRegistry();
        if (m_handler.IsPortSelected())
            m_owner.PortFollow_OnBack();
    }
}

// ---------------------------------------------------------------------------------------------

CDrumFinder::CDrumFinder(unsigned char modelID) : m_nModelID(modelID) {}

CDrumFinder::~CDrumFinder()
{
    Cancel();
}

void CDrumFinder::Find(DoneFn done)
{
    Cancel();
    m_done = std::move(done);
    m_pDetect = std::make_unique<CDetect>(m_nModelID, s_kProbeMs);
    m_pDetect->SetProbeAll(m_bProbeAll);
    // Not from inside the detector: Finish destroys it. A call still queued when the finder
    // goes is dropped with the finder's queue.
    m_pDetect->SetOnDone([this] { m_calls.CallAfter([this] { Finish(); }); });
    m_pDetect->Search();
}

void CDrumFinder::Cancel()
{
    m_pDetect.reset();
    m_done = nullptr;
}

void CDrumFinder::Finish()
{
    // A call queued by a cancelled search can arrive late. It then finds no detector, or a new one
    // still running, which it must not end.
    if (!m_pDetect || m_pDetect->IsRunning())
        return;
    const std::vector<CDetect::SFound> found = m_pDetect->GetFound();
    m_pDetect.reset();
    m_nFound = found.size();
    // Taken out of the member before the call, so that a callback may start another Find or Cancel
    // without destroying itself while it runs.
    DoneFn done = std::move(m_done);
    m_done = nullptr;
    if (!done)
        return;
    if (found.empty())
    {
        done(wxEmptyString, wxEmptyString, Texts::NoDrumAnswered());
        return;
    }
    const CDetect::SFound& first = found.front();
    const wxString software = Texts::SoftwareText(first.nVersion, first.nBuild);
    if (found.size() == 1)
        done(first.strIn, first.strOut, Texts::FoundDrum(software));
    else
        done(first.strIn, first.strOut, Texts::FoundDrums(found.size(), software));
}

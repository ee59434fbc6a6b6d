// Following the instrument's ports while the program runs: the remembered port pair is looked
// for in the MIDI service's lists whenever the service tells of a port that appeared or went,
// or at a steady pace where it cannot tell (the ALSA sequencer, or no service yet); when a port of
// the open pair has gone the pair is closed and the owner told why, and when both names are listed
// again the pair is reopened by name. Also the finder behind the port dialog's "Find Drum" and the
// search at start-up. Window front end; GUI thread only, driven by the toolkit's event loop.
#pragma once

#include <memory>
#include <vector>

#include <wx/event.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <Oskel/MIDI/Factory.h>

class CDetect;
class CMIDIHandler;

// The owner of a CPortFollow (the main window).
class IPortFollow
{
public:
    IPortFollow() = default;
    IPortFollow(const IPortFollow&) = delete;
    IPortFollow& operator=(const IPortFollow&) = delete;
    virtual ~IPortFollow() = default;

    // A port of the open pair is no longer listed; the pair is closed already. missing names
    // the remembered ports that are not there (see CPortFollow::S_Missing).
    virtual void PortFollow_OnGone(const wxString& missing) = 0;
    // The remembered pair is listed again and has been reopened; a handshake is due.
    virtual void PortFollow_OnBack() = 0;
};

class CPortFollow : private wxTimer
{
public:
    // How often the lists are read where the service tells nothing of its ports, in ms.
    static constexpr int s_kPeriodMs = 1000;

    // handler and owner must outlive the follower. Nothing happens before Follow.
    CPortFollow(CMIDIHandler& handler, IPortFollow& owner);
    ~CPortFollow() override;
    CPortFollow(const CPortFollow&) = delete;
    CPortFollow& operator=(const CPortFollow&) = delete;

    void Follow();
    // While paused (a port dialog or a search runs) the lists are not read; they are read once
    // when the pause ends.
    void Pause(bool paused);

    // The remembered ports that are not in the lists, as the status line names them:
    // `in "A", out "B"`, one of the two, or "" when both are listed. A name that is not
    // remembered (empty or "<no name>") is never missing.
    static wxString S_Missing(const wxString& in, const wxString& out,
                              const std::vector<wxString>& inputs,
                              const std::vector<wxString>& outputs);
    // The same for the remembered pair and the service's lists now.
    static wxString S_MissingNow();
    // True when a pair is remembered at all.
    static bool S_IsRemembered();

private:
    void Notify() override;
    // Hears the service's port changes where it tells them, else reads the lists at a pace.
    void Watch();

    CMIDIHandler& m_handler;
    IPortFollow& m_owner;
    bool m_bPaused = false;
    bool m_bFollowing = false;
    // Carries the service's reports (from its own thread) to the event loop; what it still
    // holds goes with the follower.
    wxEvtHandler m_calls;
};

// Runs a detection (CDetect) for the port dialog and the start-up.
class CDrumFinder : public Oskel::MIDI::IPortFinder
{
public:
    // How long one output may take to answer the handshake.
    static constexpr unsigned int s_kProbeMs = 800;

    explicit CDrumFinder(unsigned char modelID);
    ~CDrumFinder() override;
    CDrumFinder(const CDrumFinder&) = delete;
    CDrumFinder& operator=(const CDrumFinder&) = delete;

    // For the next Find: probe every output, so that several instruments can be told apart.
    void SetProbeAll(bool all) { m_bProbeAll = all; }
    // How many pairs answered in the last search that ended.
    size_t GetFoundCount() const { return m_nFound; }

    void Find(DoneFn done) override;
    void Cancel() override;

private:
    void Finish();

    unsigned char m_nModelID;
    bool m_bProbeAll = false;
    size_t m_nFound = 0;
    std::unique_ptr<CDetect> m_pDetect;
    DoneFn m_done;
    // Carries Finish to the event loop; what it still holds goes with it.
    wxEvtHandler m_calls;
};

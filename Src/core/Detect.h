// Finding the instrument among the MIDI service's ports: every input is opened and listened to
// at once, and the handshake's first query goes out on one output after another, each with a
// short deadline; the first output answered, with the input the answer came in on, is the
// pair. With SetProbeAll, every output is probed and every answering pair is kept, so that a
// caller can tell one instrument from several. Core layer; GUI thread only, driven by the
// toolkit's event loop.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <wx/string.h>
#include <wx/timer.h>

#include "Protocol/Ctrl.h"

namespace Oskel::MIDI
{
class CStream;
}
namespace Oskel::Port
{
class CPortMIDI;
}

class CDetect : private Protocol::ICtrl, private wxTimer
{
public:
    // Per output, a reply must come within probeMs milliseconds (the pause before a request
    // included). modelID: as for CPortMIDI.
    CDetect(unsigned char modelID, unsigned int probeMs);
    ~CDetect() override;
    CDetect(const CDetect&) = delete;
    CDetect& operator=(const CDetect&) = delete;

    // Lists the ports, opens every input and probes the first output. An output whose name
    // is in skip (our own ports, known decoys) is left out.
    void Search(const std::vector<wxString>& skip = {});
    // Before Search: go on probing after the first answer.
    void SetProbeAll(bool all) { m_bProbeAll = all; }
    // Before Search: called once when the search has ended, from inside the detector (the
    // detector must not be destroyed in the call).
    void SetOnDone(std::function<void()> done) { m_onDone = std::move(done); }
    bool IsRunning() const { return m_bRunning; }
    bool IsFound() const { return !m_strIn.empty() && !m_strOut.empty(); }
    // The pair found (empty when none).
    const wxString& GetIn() const { return m_strIn; }
    const wxString& GetOut() const { return m_strOut; }
    // One answering pair with what its handshake told.
    struct SFound
    {
        wxString strIn;
        wxString strOut;
        unsigned int nVersion = 0;
        unsigned int nBuild = 0;
    };
    // Every pair that answered, in the order of the outputs.
    const std::vector<SFound>& GetFound() const { return m_found; }
    // The outputs probed so far, in order.
    const std::vector<wxString>& GetProbed() const { return m_probed; }

private:
    void Ctrl_OnDone(Protocol::ICtrl::EResult result, unsigned int build) override;
    void Notify() override; // the probe's deadline
    void ProbeNext();
    void EndProbe();

    unsigned int m_nProbeMs;
    std::unique_ptr<Oskel::Port::CPortMIDI> m_pPort;
    std::vector<wxString> m_inputs;
    std::vector<wxString> m_outputs;
    std::vector<std::unique_ptr<Oskel::MIDI::CStream>> m_inStreams;
    std::unique_ptr<Oskel::MIDI::CStream> m_pOutStream;
    std::unique_ptr<Protocol::CCtrl> m_pCtrl;
    size_t m_nNext = 0;
    int m_nLastInput = -1; // the input the last SysEx came in on
    std::vector<wxString> m_probed;
    wxString m_strIn;
    wxString m_strOut;
    std::vector<SFound> m_found;
    bool m_bRunning = false;
    bool m_bProbeAll = false;
    std::function<void()> m_onDone;
};

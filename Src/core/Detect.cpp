#include "Detect.h"

#include <algorithm>

#include <Oskel/MIDI/Event.h>
#include <Oskel/MIDI/Factory.h>
#include <Oskel/MIDI/Stream.h>
#include <Oskel/Port/PortMIDI.h>

namespace
{
// Stream events carry the index of their input as id; the output stream's have this one.
constexpr int kOutputStreamId = -2;
} // namespace

CDetect::CDetect(unsigned char modelID, unsigned int probeMs)
    : m_nProbeMs(probeMs), m_pPort(std::make_unique<Oskel::Port::CPortMIDI>(modelID))
{
    // Runs before the adapter's own handling: remembers which input a SysEx came in on.
    m_pPort->Bind(Oskel::MIDI::wxEVT_SYSEX,
                  [this](Oskel::MIDI::CEventSysEx& event)
                  {
                      m_nLastInput = event.GetId();
                      event.Skip();
                  });
}

CDetect::~CDetect()
{
    Stop();
    m_pCtrl.reset();
    // The adapter must never keep a stream that is gone, and must outlive every stream.
    m_pPort->ClearOutStream();
    m_pOutStream.reset();
    m_inStreams.clear();
}

void CDetect::Search(const std::vector<wxString>& skip)
{
    m_bRunning = true;
    m_inputs = Oskel::MIDI::ListDevices<Oskel::MIDI::CMIDIIn>();
    for (const wxString& out : Oskel::MIDI::ListDevices<Oskel::MIDI::CMIDIOut>())
        if (std::find(skip.begin(), skip.end(), out) == skip.end())
            m_outputs.push_back(out);
    for (size_t i = 0; i < m_inputs.size(); ++i)
    {
        const Oskel::MIDI::CStreamSpec spec(m_inputs[i], wxEmptyString, 8, 2048);
        m_inStreams.push_back(
            Oskel::MIDI::CFactory::Get().Open(spec, m_pPort.get(), static_cast<int>(i)));
    }
    ProbeNext();
}

void CDetect::ProbeNext()
{
    EndProbe();
    if ((IsFound() && !m_bProbeAll) || m_nNext >= m_outputs.size() || m_inputs.empty())
    {
        m_bRunning = false;
        if (m_onDone)
            m_onDone();
        return;
    }
    const wxString& out = m_outputs[m_nNext++];
    m_probed.push_back(out);
    m_pOutStream = Oskel::MIDI::CFactory::Get().Open(
        Oskel::MIDI::CStreamSpec(wxEmptyString, out, 8, 2048), m_pPort.get(), kOutputStreamId);
    if (!m_pOutStream || !m_pOutStream->IsOpen())
    {
        ProbeNext();
        return;
    }
    m_pPort->SetOutStream(*m_pOutStream);
    m_nLastInput = -1;
    m_pCtrl = std::make_unique<Protocol::CCtrl>(*m_pPort, static_cast<Protocol::ICtrl&>(*this));
    StartOnce(static_cast<int>(m_nProbeMs));
    m_pCtrl->HandshakeAsync();
}

void CDetect::EndProbe()
{
    Stop();
    m_pCtrl.reset();
    m_pPort->ClearOutStream();
    m_pOutStream.reset();
}

void CDetect::Ctrl_OnDone(Protocol::ICtrl::EResult result, unsigned int)
{
    Stop();
    // Any complete handshake will do: the program-dump version is the engine's business.
    if (result == Protocol::ICtrl::eSuccess && m_nLastInput >= 0 &&
        static_cast<size_t>(m_nLastInput) < m_inputs.size())
    {
        SFound found;
        found.strIn = m_inputs[static_cast<size_t>(m_nLastInput)];
        found.strOut = m_probed.back();
        found.nVersion = m_pCtrl->GetVersion();
        found.nBuild = m_pCtrl->GetBuild();
        if (!IsFound())
        {
            m_strIn = found.strIn;
            m_strOut = found.strOut;
        }
        m_found.push_back(found);
    }
    // Not from inside the client's own report: the next probe replaces the client.
    m_pPort->CallAfter([this] { ProbeNext(); });
}

void CDetect::Notify()
{
    ProbeNext();
}

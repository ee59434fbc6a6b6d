/*
 * Carries SysEx frames between protocol objects and a MIDI stream that the port does not own.
 * SendAsync turns a bit stream into a message, and the completion event leads back to the protocol
 * that sent it; incoming frames pass through HandleData to OnReceive. Holds are counted: taking
 * one acquires a released stream, and when the last one ends a one-shot timer releases the stream
 * after a grace time, if releasing is enabled. An observer can follow the frames and the changes
 * in listening.
 */
#include "Oskel/Port/PortMIDI.h"

#include "Oskel/MIDI/Stream.h"

namespace Oskel::Port
{

// Short messages (wxEVT_MIDI) have no entry: the instrument's protocols speak SysEx only.
wxBEGIN_EVENT_TABLE(CPortMIDI, wxEvtHandler) EVT_SYSEX(CPortMIDI::OnEvntSysEx)
    EVT_SYSEX_DONE(CPortMIDI::OnEvntSysExDone) wxEND_EVENT_TABLE()

        namespace
{

    MIDI::CSysEx FrameOf(const Tirra::CBitStreamO& stream)
    {
        // The position counts bits, so 88 bits give a frame of 11 bytes. Bits beyond the last
        // whole byte are left out.
        return MIDI::CSysEx(stream.GetBuffer(), stream.GetPos() / 8);
    }

} // namespace

CPortMIDI::CPortMIDI(unsigned char modelID) : CPortMIDIBase(modelID)
{
    m_releaseTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &CPortMIDI::OnReleaseTimer, this, m_releaseTimer.GetId());
}

CPortMIDI::~CPortMIDI()
{
    m_releaseTimer.Stop();
}

CPortMIDI::CHold& CPortMIDI::CHold::operator=(CHold&& other) noexcept
{
    if (this != &other)
    {
        // Gives back this object's own hold first. The other's pointer is then cleared so that one
        // hold is not given back twice.
        Reset();
        m_pPort = other.m_pPort;
        other.m_pPort = nullptr;
    }
    return *this;
}

void CPortMIDI::CHold::Reset()
{
    if (m_pPort != nullptr)
        m_pPort->Unhold();
    m_pPort = nullptr;
}

void CPortMIDI::SetOutStream(MIDI::CStream& stream)
{
    m_pStream = &stream;
    // Holds may have been taken before there was a stream. Hold could not acquire one then, so it
    // is made up for here.
    if (m_nHolds > 0)
        m_pStream->Acquire();
    else if (m_bReleaseWhenIdle && m_pStream->ReleasesWhenIdle())
        m_releaseTimer.StartOnce(s_kReleaseGraceMs);
    ReportListening();
}

void CPortMIDI::ClearOutStream()
{
    m_releaseTimer.Stop();
    m_pStream = nullptr;
}

void CPortMIDI::SetReleaseWhenIdle(bool release)
{
    m_bReleaseWhenIdle = release;
    if (!release)
    {
        m_releaseTimer.Stop();
        if (m_pStream != nullptr)
            m_pStream->Acquire();
    }
    else if (m_nHolds == 0 && m_pStream != nullptr && m_pStream->ReleasesWhenIdle())
        m_releaseTimer.StartOnce(s_kReleaseGraceMs);
    ReportListening();
}

CPortMIDI::CHold CPortMIDI::Hold()
{
    ++m_nHolds;
    m_releaseTimer.Stop();
    if (m_pStream != nullptr && m_pStream->IsReleased())
    {
        m_pStream->Acquire();
        ReportListening();
    }
    return CHold(*this);
}

void CPortMIDI::Unhold()
{
    if (m_nHolds > 0)
        --m_nHolds;
    if (m_nHolds == 0 && m_bReleaseWhenIdle && m_pStream != nullptr &&
        m_pStream->ReleasesWhenIdle() && !m_pStream->IsReleased())
        m_releaseTimer.StartOnce(s_kReleaseGraceMs);
}

void CPortMIDI::OnReleaseTimer(wxTimerEvent&)
{
    // The conditions are tested again, so an expiry handled after a new hold, after ClearOutStream
    // or after releasing was switched off changes nothing.
    if (m_nHolds > 0 || !m_bReleaseWhenIdle || m_pStream == nullptr)
        return;
    m_pStream->Release();
    ReportListening();
}

bool CPortMIDI::IsListening() const
{
    return m_pStream != nullptr && m_pStream->IsOpen() && !m_pStream->IsReleased();
}

void CPortMIDI::ReportListening()
{
    // With releasing off, a port last reported as listening has nothing to add. One last reported
    // as released still gets past this line, so its return can be reported.
    if (!m_bReleaseWhenIdle && m_bReportedListening)
        return;
    // A port without a stream counts as listening here, unlike in IsListening, so the observer
    // hears only of releases.
    const bool listening = m_pStream == nullptr || !m_pStream->IsReleased();
    if (listening == m_bReportedListening)
        return;
    m_bReportedListening = listening;
    if (s_pObserver != nullptr)
        s_pObserver->OnListening(listening);
}

void CPortMIDI::OnEvntSysEx(MIDI::CEventSysEx& event)
{
    int32_t length = 0;
    const uint8_t* bytes = event.GetSysEx(&length);
    HandleData(bytes, length);
}

void CPortMIDI::OnEvntSysExDone(MIDI::CEventSysExDone& event)
{
    // The user data is the protocol pointer given to SendAsync. It is looked up among the
    // registered protocols before it is used, because the protocol may have been unregistered
    // while the message was on its way.
    auto* protocol = static_cast<Tirra::Port::CProtocolBase*>(event.GetUserData());
    if (protocol != nullptr && IsProtocolHandlerRegistered(protocol))
        protocol->OnSendDone(event.GetTransactionID());
}

void CPortMIDI::RegisterProtocol(Tirra::Port::CProtocolBase* protocol)
{
    CPortMIDIBase::RegisterProtocol(protocol);
}

void CPortMIDI::UnregisterProtocol(Tirra::Port::CProtocolBase* protocol)
{
    CPortMIDIBase::UnregisterProtocol(protocol);
}

int CPortMIDI::Send(Tirra::Port::CProtocolBase*, const Tirra::CBitStreamO&)
{
    return m_pStream == nullptr ? -1 : 1;
}

int CPortMIDI::SendAsync(Tirra::Port::CProtocolBase* protocol, const Tirra::CBitStreamO& stream)
{
    if (m_pStream == nullptr)
        return -1;
    // A send without a hold of its own still finds the stream there, and leaves it for the
    // grace time after it.
    const CHold hold = Hold();
    MIDI::CSysEx message = FrameOf(stream);
    const int id = m_pStream->SendSysExAsync(message, protocol);
    // An id of -1 means the stream did not take the message, so the observer sees only frames that
    // were accepted for sending.
    if (id != -1 && s_pObserver != nullptr)
        s_pObserver->OnFrame(true, stream.GetBuffer(), stream.GetPos() / 8);
    return id;
}

std::string CPortMIDI::GetNativeErrorString(const Tirra::Port::SResult& result) const
{
    switch (result.nCode)
    {
    case 0:
        return "OK";
    case eResultMIDIError:
        return "MIDI Error";
    case eResultNotVelmarMessage:
        return "Not a Velmar MIDI Message";
    case eResultUnknownMIDIMessage:
        return "Unknown MIDI Message";
    default:
        return "Unknown MIDI Error";
    }
}

void CPortMIDI::HandleData(const uint8_t* bytes, int length)
{
    if (length < 0)
        length = 0;
    // Remembered for the whole call, so that ReportDropped speaks only of a frame the observer has
    // been shown.
    const bool observed = s_pObserver != nullptr;
    if (observed)
        s_pObserver->OnFrame(false, bytes, static_cast<unsigned>(length));
    const Tirra::CBitStreamI stream(bytes, static_cast<unsigned>(length) * 8);
    m_bHandlingObserved = observed;
    if (OnReceive(stream) == eResultUnknownMIDIMessage)
    {
        ++m_nOtherModelCnt;
        m_nOtherModel = bytes[3]; // F0, maker, 7F, model
    }
    // Cleared, not restored: after a frame handled in a nested event loop the observer's last
    // frame is that one, and a drop reported from here on is not passed on.
    m_bHandlingObserved = false;
}

void CPortMIDI::ReportDropped(const char* reason) const
{
    if (m_bHandlingObserved && s_pObserver != nullptr)
        s_pObserver->OnFrameDropped(reason);
}

} // namespace Oskel::Port

#include "Oskel/MIDI/Stream.h"

#include <wx/thread.h>

#include <algorithm>
#include <limits>

namespace Oskel::MIDI
{

namespace
{

wxCriticalSection& TransactionLock()
{
    static wxCriticalSection s_cslock; // made on first use
    return s_cslock;
}

int32_t g_transID = 0;

DefaultHandlerFn g_defaultHandler = nullptr;

} // namespace

void SetDefaultHandler(DefaultHandlerFn fn)
{
    g_defaultHandler = fn;
}

int32_t GetNextTransactionID()
{
    wxCriticalSectionLocker lock(TransactionLock());
    // Wraps to 1 rather than overflowing; -1 (no transaction) is never handed out.
    g_transID = g_transID == std::numeric_limits<int32_t>::max() ? 1 : g_transID + 1;
    return g_transID;
}

CStream::CStream(const CStreamSpec& spec, wxEvtHandler* pHandler, int id)
    : m_spec(spec), m_pHandler(pHandler), m_nID(id)
{
    // A console program has no top window: events then go nowhere.
    if (m_pHandler == nullptr && g_defaultHandler != nullptr)
        m_pHandler = g_defaultHandler();
    Open(!m_spec.m_strInName.empty(), !m_spec.m_strOutName.empty());
    m_bCycleDriven = (m_pIn && m_pIn->IsCycleDriven()) || (m_pOut && m_pOut->IsCycleDriven());
}

CStream::~CStream()
{
    m_bClosing.store(true);
    CloseDevices();
}

void CStream::Open(bool in, bool out)
{
    const CDeviceGroup group; // one client for both where the service has them
    if (in)
        m_pIn = CreateDevice<CMIDIIn, IMIDIIn>(m_spec.m_strInName, static_cast<IMIDIIn*>(this));
    if (out)
        m_pOut =
            CreateDevice<CMIDIOut, IMIDIOut>(m_spec.m_strOutName, static_cast<IMIDIOut*>(this));
}

bool CStream::ReleasesWhenIdle() const
{
    return m_bCycleDriven;
}

void CStream::Release()
{
    if (m_bReleased || !IsOpen())
        return;
    m_bReleasedIn = m_pIn != nullptr;
    m_bReleasedOut = m_pOut != nullptr;
    // Devices that can leave the cycle while staying open come back much faster than reopened
    // ones.
    m_bSuspended = (!m_pIn || m_pIn->IsCycleDriven()) && (!m_pOut || m_pOut->IsCycleDriven());
    if (m_bSuspended)
    {
        // The output last: it sends what is queued first, and a client shared with the input
        // leaves the cycle only once both are out.
        if (m_pIn)
            m_pIn->Suspend();
        if (m_pOut)
            m_pOut->Suspend();
    }
    else
    {
        CloseDevices();
    }
    m_bReleased = true;
}

bool CStream::Acquire()
{
    if (!m_bReleased)
        return IsOpen();
    if (m_bSuspended)
    {
        m_bSuspended = false;
        // The input first: where it shares its client with the output, that one activation
        // brings both back, and only the output then waits for its connection.
        const bool inBack = !m_pIn || m_pIn->Resume();
        const bool outBack = inBack && (!m_pOut || m_pOut->Resume());
        if (inBack && outBack)
        {
            m_bReleased = false;
            return true;
        }
        // A port of the other side is gone, or came back under another name: reopen by the
        // display names.
        CloseDevices();
    }
    Open(m_bReleasedIn, m_bReleasedOut);
    // Every device that was open or none: a half-open pair would send into silence or hear no
    // answer.
    if ((m_bReleasedIn && !m_pIn) || (m_bReleasedOut && !m_pOut))
    {
        CloseDevices();
        return false;
    }
    m_bReleased = false;
    return true;
}

void CStream::CloseDevices()
{
    if (m_pIn)
    {
        m_pIn->Reset();
        m_pIn.reset(); // no input callback runs after this
    }
    if (m_pOut)
    {
        m_pOut->Reset();
        m_pOut.reset(); // sends what is queued; every completion has run after this
    }
}

void CStream::SendEvnt(wxEvent& event)
{
    event.SetId(m_nID);
    if (m_pHandler != nullptr)
        m_pHandler->AddPendingEvent(event);
}

int32_t CStream::SendSysExAsync(CSysEx& message, void* pUserData)
{
    if (!m_pOut || m_bReleased)
        return -1;
    const int32_t id = GetNextTransactionID();
    const int length = message.GetLength();
    auto pRequest = std::make_unique<CMIDIBuffer>(length);
    pRequest->SetUserData(pUserData);
    pRequest->SetTransactionID(id);
    if (length > 0)
        std::copy_n(message.GetBuffer(), length, pRequest->GetBuffer());
    pRequest->m_pData = pRequest->GetBuffer();
    pRequest->m_nBytesToSend = static_cast<uint32_t>(pRequest->GetSize());
    // The request belongs to the device until OnDone takes it back.
    m_pOut->LongMsg(pRequest.release());
    return id;
}

void CStream::SendMsg(uint8_t status, uint8_t data1, uint8_t data2)
{
    if (m_pOut && !m_bReleased)
        m_pOut->ShortMsg(status, data1, data2);
}

void CStream::SendChannelMsg(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2)
{
    if (channel > 15 || !m_pOut || m_bReleased)
        return;
    m_pOut->ShortMsg(static_cast<uint8_t>(status + channel), data1, data2);
}

void CStream::Send_NoteOn(uint8_t channel, uint8_t note, uint8_t velocity)
{
    SendChannelMsg(0x90, channel, note, velocity);
}

void CStream::Send_PolyPress(uint8_t channel, uint8_t note, uint8_t pressure)
{
    SendChannelMsg(0xA0, channel, note, pressure);
}

void CStream::Send_Control(uint8_t channel, uint8_t controller, uint8_t value)
{
    SendChannelMsg(0xB0, channel, controller, value);
}

void CStream::Send_Sustain(uint8_t channel, uint8_t value)
{
    SendChannelMsg(0xB0, channel, 64, value);
}

void CStream::Send_Program(uint8_t channel, uint8_t program)
{
    SendChannelMsg(0xC0, channel, program, 0);
}

void CStream::Send_MonoPress(uint8_t channel, uint8_t pressure)
{
    SendChannelMsg(0xD0, channel, pressure, 0);
}

void CStream::Send_PitchBend(uint8_t channel, int16_t bend)
{
    const unsigned u = static_cast<unsigned>(bend + 8192);
    SendChannelMsg(0xE0, channel, static_cast<uint8_t>(u & 0x7F),
                   static_cast<uint8_t>((u >> 7) & 0x7F));
}

void CStream::OnData(uint8_t status, uint8_t data1, uint8_t data2, uint64_t)
{
    CEventMsg event(status, data1, data2);
    SendEvnt(event);
}

void CStream::OnMoreData(uint8_t status, uint8_t data1, uint8_t data2, uint64_t)
{
    CEventMsg event(status, data1, data2);
    SendEvnt(event);
}

void CStream::OnLongData(const uint8_t* data, uint32_t length, uint64_t)
{
    if (m_bClosing.load())
        return;
    CEventSysEx event(data, static_cast<int32_t>(length), true);
    SendEvnt(event);
}

void CStream::OnDone(CMIDIHeader* request)
{
    std::unique_ptr<CMIDIBuffer> pRequest(static_cast<CMIDIBuffer*>(request));
    if (pRequest && pRequest->GetTransactionID() != -1)
    {
        CEventSysExDone event(pRequest->GetTransactionID(), pRequest->GetUserData());
        SendEvnt(event);
    }
}

} // namespace Oskel::MIDI

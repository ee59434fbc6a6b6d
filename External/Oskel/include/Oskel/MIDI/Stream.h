// A MIDI stream: an input and an output device chosen by display name, whose traffic reaches the
// GUI thread as queued events (Event.h).
#pragma once

#include "Oskel/MIDI/Device.h"
#include "Oskel/MIDI/Event.h"
#include "Oskel/MIDI/SysEx.h"

#include <wx/event.h>
#include <wx/string.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Oskel::MIDI
{

// The device choice a stream is opened from. The stream uses only the two names; an empty name
// skips that direction. ConfigRead/ConfigWrite keep it in the configuration store.
class CStreamSpec
{
public:
    CStreamSpec() = default;
    CStreamSpec(const wxString& inName, const wxString& outName, int32_t bufferCnt,
                int32_t bufferSize)
        : m_strInName(inName), m_strOutName(outName), m_nBufferCnt(bufferCnt),
          m_nBufferSize(bufferSize)
    {
    }

    // Reads "/MIDI/In/" Name, BufferCnt, BufferSize and "/MIDI/Out/" Name from the global
    // configuration; missing keys give "<no name>", 8 and 2048. Leaves the configuration's
    // current group at "/MIDI/Out/".
    void ConfigRead();
    // Writes the same keys; leaves the current group at "/MIDI/Out/".
    void ConfigWrite() const;

    wxString m_strInName;
    wxString m_strOutName;
    int32_t m_nBufferCnt = 8;
    int32_t m_nBufferSize = 2048;
};

// Where a stream opened with a null handler sends its events: the window front end installs its
// application's top window (CApplication::OnInit); without one such events go nowhere.
using DefaultHandlerFn = wxEvtHandler* (*)();
void SetDefaultHandler(DefaultHandlerFn fn);

// The next process-wide SysEx transaction id: 1, 2, 3, ... across all streams; never -1.
// Any thread.
int32_t GetNextTransactionID();

// The display names of every device of the type (CMIDIIn: sources, CMIDIOut: destinations), in
// the service's order; a name that cannot be read is left out.
template <class TDevice> std::vector<wxString> ListDevices()
{
    // One listing of the service, not one per device.
    std::vector<wxString> names = TDevice::GetNames();
    names.erase(std::remove(names.begin(), names.end(), wxString()), names.end());
    return names;
}

// The index of the first device, in the service's order, whose display name equals name
// exactly; -1 if none. The pointer only selects the device type.
template <class TDevice> int FindDevice(const wxString& name, const TDevice*)
{
    const unsigned count = TDevice::GetNumDevs();
    for (unsigned i = 0; i < count; ++i)
    {
        CMIDICapsBase caps;
        if (TDevice::GetDevCaps(i, &caps) && caps.GetName() == name)
            return static_cast<int>(i);
    }
    return -1;
}

// Opens the device of that name for the sink; null when there is none or it cannot be opened.
template <class TDevice, class TSink>
std::unique_ptr<TDevice> CreateDevice(const wxString& name, TSink* pSink)
{
    const int index = FindDevice<TDevice>(name, static_cast<const TDevice*>(nullptr));
    if (index < 0 || pSink == nullptr)
        return nullptr;
    try
    {
        return std::make_unique<TDevice>(static_cast<unsigned>(index), *pSink);
    }
    catch (const XMMBase<TDevice>&)
    {
        return nullptr;
    }
}

// Threads: constructed, destroyed and driven from the GUI thread. Received messages and send
// completions are queued to the handler from the service's threads (wxEvtHandler's pending-event
// queue) and handled later on the GUI thread; the handler must outlive the stream and the events
// it has queued. Destroying a stream sends what is still queued for output and waits for those
// completions, so no completion ever reaches a destroyed stream.
class CStream : public IMIDIIn, public IMIDIOut
{
public:
    // A null handler means the default handler (SetDefaultHandler): the application's top
    // window in the window front end. Devices that cannot be found or opened
    // stay absent; construction itself does not fail.
    CStream(const CStreamSpec& spec, wxEvtHandler* pHandler, int id);
    ~CStream() override;

    // Open: a device was opened at construction, and has not failed to come back since.
    bool IsOpen() const { return m_bReleased || m_pIn != nullptr || m_pOut != nullptr; }

    // True when a device is on a service that wakes it in every cycle, busy or not (JACK): such
    // a stream may leave the service while nothing is sent or awaited (Release) and come back
    // before the next request (Acquire). False on event-driven services, where it never needs to.
    bool ReleasesWhenIdle() const;
    // Takes the devices out of the service's cycle (on JACK they stay open, disconnected; on
    // other services they are closed) and keeps their names; IsOpen stays true. What the other
    // side sends meanwhile is not heard, and nothing is sent. Sends what is queued first;
    // nothing when already released.
    void Release();
    // Brings released devices back: connects the kept ones again, or (when that fails or they
    // were closed) reopens them by their names; true when they are open (again). On failure the
    // stream stays released and sends nothing.
    bool Acquire();
    bool IsReleased() const { return m_bReleased; }

    // Sets the event's id to the stream's and queues a copy to the handler. Any thread.
    void SendEvnt(wxEvent& event);

    // Starts an asynchronous send of the message; its completion arrives as wxEVT_SYSEX_DONE
    // with the returned transaction id and pUserData. -1 (nothing sent) without output device.
    int32_t SendSysExAsync(CSysEx& message, void* pUserData);

    void SendMsg(uint8_t status, uint8_t data1, uint8_t data2);
    // Channel messages; nothing is sent for a channel above 15 or without output device.
    void Send_NoteOn(uint8_t channel, uint8_t note, uint8_t velocity);
    void Send_PolyPress(uint8_t channel, uint8_t note, uint8_t pressure);
    void Send_Control(uint8_t channel, uint8_t controller, uint8_t value);
    void Send_Sustain(uint8_t channel, uint8_t value);
    void Send_Program(uint8_t channel, uint8_t program);
    void Send_MonoPress(uint8_t channel, uint8_t pressure);
    // bend: -8192 .. 8191, 0 is the centre.
    void Send_PitchBend(uint8_t channel, int16_t bend);

    // IMIDIIn, on the service's thread.
    void OnData(uint8_t status, uint8_t data1, uint8_t data2, uint64_t timestamp) override;
    void OnMoreData(uint8_t status, uint8_t data1, uint8_t data2, uint64_t timestamp) override;
    void OnLongData(const uint8_t* data, uint32_t length, uint64_t timestamp) override;

    // IMIDIOut, on the output device's sender thread: queues the completion event unless the
    // request's transaction id is -1, then frees the request (a CMIDIBuffer).
    void OnDone(CMIDIHeader* request) override;

private:
    void SendChannelMsg(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2);
    void Open(bool in, bool out);
    void CloseDevices();

    CStreamSpec m_spec;
    bool m_bReleased = false;
    bool m_bReleasedIn = false; // the devices that were open when the stream was released
    bool m_bReleasedOut = false;
    bool m_bSuspended = false; // released with the devices kept open, out of the server's cycle
    bool m_bCycleDriven = false;
    std::unique_ptr<CMIDIIn> m_pIn;
    std::unique_ptr<CMIDIOut> m_pOut;
    wxEvtHandler* m_pHandler; // not owned
    int32_t m_nID;
    std::atomic<bool> m_bClosing{false};
};

} // namespace Oskel::MIDI

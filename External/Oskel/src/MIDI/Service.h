// The MIDI service behind Oskel::MIDI: RtMidi's ALSA backend, and JACK through a listing client and
// ports of our own (JackPort.h). Nothing outside this folder sees RtMidi.
#pragma once

#if KETTRO_WITH_JACK
#include "JackPort.h"
#endif
#include "Oskel/MIDI/Device.h"

#include <rtmidi/RtMidi.h>

#include <wx/string.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Oskel::MIDI::Service
{

enum class EDir
{
    eSource,
    eDestination
};

struct SEndpoint
{
    RtMidi::Api api = RtMidi::UNSPECIFIED;
    unsigned port = 0; // RtMidi's port number within that backend
    std::string name;  // the backend's own name of the port
};

// Records that a backend reported an error, instead of letting RtMidi print or throw.
class CErrorSink
{
public:
    static void Callback(RtMidiError::Type type, const std::string& text, void* pSink);
    void Clear() { m_bError.store(false, std::memory_order_relaxed); }
    bool HasError() const { return m_bError.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_bError{false};
};

// The session: opens the backends that can be reached and keeps one enumerator per backend.
// GUI thread only.
int32_t Connect(); // 0 when at least one backend can be reached
void Disconnect(); // closes the enumerators; the next use reaches the backends again
// See Oskel::MIDI::WatchPorts.
bool WatchPorts(std::function<void()> changed);
// The name of the clients opened from now on, as the service lists them.
void SetClientName(const wxString& name);
unsigned Count(EDir dir);
// Display names of all endpoints of a direction in index order.
std::vector<wxString> ListNames(EDir dir);
bool Locate(EDir dir, unsigned index, SEndpoint& endpoint);

// The display name of one port name as a backend reports it, before duplicates are numbered:
// ALSA's trailing " <client>:<port>" numbers are left out, and so is the ALSA client number that
// the JACK bridge a2j puts in brackets. Names that are not valid UTF-8 are taken as Latin-1.
wxString MakeDisplayName(RtMidi::Api api, const std::string& portName);
// Numbers repeated names in order of appearance: the second "X" becomes "X (2)", and so on.
void NumberDuplicates(std::vector<wxString>& names);

// An open input connection. Its messages go to the parser on a thread of the service (RtMidi's
// own, or on JACK one of ours fed by the process cycle).
class CInPort
{
public:
    CInPort(const SEndpoint& endpoint, CParser* pParser); // throws XMMBase<CMIDIIn>
    ~CInPort();
    CInPort(const CInPort&) = delete;
    CInPort& operator=(const CInPort&) = delete;

    // On JACK the connection can leave the server's cycle and come back (see CJackClient);
    // elsewhere Suspend returns false and changes nothing.
    bool Suspend();
    bool Resume();

private:
    static void OnMessage(double delta, std::vector<unsigned char>* pMessage, void* pThis);

    CErrorSink m_sink;
    CParser* m_pParser; // not owned; outlives the port
    std::unique_ptr<RtMidiIn> m_pIn;
#if KETTRO_WITH_JACK
    std::unique_ptr<CJackIn> m_pJack;
#endif
};

// An open output connection with its sender thread.
class COutPort
{
public:
    explicit COutPort(const SEndpoint& endpoint); // throws XMMBase<CMIDIOut>
    // Sends every queued request, stops the thread, closes the connection.
    ~COutPort();
    COutPort(const COutPort&) = delete;
    COutPort& operator=(const COutPort&) = delete;

    void SendShort(const uint8_t* bytes, size_t length); // any thread
    void Queue(CMIDIHeader* pRequest);                   // completes on the sender thread

    // As CInPort's; Suspend first sends every queued request.
    bool Suspend();
    bool Resume();

private:
    void Run();
    void Transmit(const uint8_t* bytes, size_t length);
    bool Send(const uint8_t* bytes, size_t length); // false when the backend refused
#if KETTRO_WITH_JACK
    void WaitUntilDrained(); // until the cycle took every queued byte, at most a while
#endif

    CErrorSink m_sink;
    std::unique_ptr<RtMidiOut> m_pOut;
#if KETTRO_WITH_JACK
    std::unique_ptr<CJackOut> m_pJack;
#endif
    std::mutex m_sendLock; // one caller of the backend at a time
    std::mutex m_queueLock;
    std::condition_variable m_wake;
    std::deque<CMIDIHeader*> m_queue;
    bool m_bSending = false; // a request taken from the queue is being sent
    std::condition_variable m_idle;
    bool m_bStop = false;
    std::thread m_sender;
};

} // namespace Oskel::MIDI::Service

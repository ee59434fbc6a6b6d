// MIDI devices over the system's MIDI service.
//
// The service is reached through every compiled backend that can be opened here, in a fixed
// order: the ALSA sequencer first, then a running JACK server. A backend whose service is absent
// contributes no devices and prints nothing; no JACK server is ever started as a side effect.
// Devices are numbered across backends in that order and identified by display names that stay
// the same from one listing to the next (see GetDevCaps).
//
// Threads: devices are opened, closed and driven from the GUI thread. Input packets reach the
// parser on the service's own thread; SysEx sends complete on the output device's sender thread.
#pragma once

#include <wx/string.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace Oskel::MIDI
{

namespace Service
{
class CInPort;
class COutPort;
class CJackGroup;
} // namespace Service

// Status codes of the MIDI service as this layer reports them; 0 is success.
enum EStatus : int32_t
{
    eStatusOK = 0,
    eStatusNoService = -1,  // no MIDI service can be reached (no sequencer, no JACK server)
    eStatusNoEndpoint = -2, // no source or destination at that index
    eStatusPortFailed = -3, // the service refused to create or connect the port
};

// The shared client: one process-wide session with the service, reference counted.
// The first acquisition leaves one reference that belongs to the layer, so balanced opening and
// closing of devices never ends the session. GUI thread only.
int32_t ClientCreate(uint32_t* pClient); // status; *pClient receives the session handle
int32_t ClientDispose();                 // releases one reference; returns the remaining count
int32_t GetClientRefCnt();               // the current count (0 before the first acquisition)
// The name under which the service lists this program's clients from now on (the program's
// own name); "MIDI Client" until it is set.
void SetClientName(const wxString& name);

// Calls `changed` on a thread of the service whenever a port appears or goes, or the service
// itself goes, when every service that can be reached tells that (JACK does, to a client that
// needs no process callback). False, and nothing is called, when one of them cannot or none can
// be reached: the lists must then be read at a pace. Replaces the previous watcher; an empty
// function stops watching, and no call of the previous one runs after this returns. GUI thread.
bool WatchPorts(std::function<void()> changed);

// While one exists, an input and an output device opened one after the other share their
// connection to the service where it has such (JACK: one client holding both ports, which comes
// back into the cycle with one activation). GUI thread.
class CDeviceGroup
{
public:
    CDeviceGroup();
    ~CDeviceGroup();
    CDeviceGroup(const CDeviceGroup&) = delete;
    CDeviceGroup& operator=(const CDeviceGroup&) = delete;

private:
#if KETTRO_WITH_JACK
    std::unique_ptr<Service::CJackGroup> m_pGroup;
#endif
};

// The sink of an input device; called on the service's thread. Only OnData and OnLongData are
// called by this layer.
class IMIDIIn
{
public:
    IMIDIIn() = default;
    IMIDIIn(const IMIDIIn&) = delete;
    IMIDIIn& operator=(const IMIDIIn&) = delete;
    virtual ~IMIDIIn() = default;

    // OnData and OnLongData are what this layer calls; the others have empty defaults.
    virtual void OnOpen() {}
    virtual void OnClose() {}
    // A short message; bytes the message does not have are 0. timestamp: steady clock, ns.
    virtual void OnData(uint8_t status, uint8_t data1, uint8_t data2, uint64_t timestamp) = 0;
    virtual void OnMoreData(uint8_t /*status*/, uint8_t /*data1*/, uint8_t /*data2*/,
                            uint64_t /*timestamp*/)
    {
    }
    virtual void OnError(uint8_t /*status*/, uint8_t /*data1*/, uint8_t /*data2*/,
                         uint64_t /*timestamp*/)
    {
    }
    // A complete SysEx, F0 to F7. The bytes are valid only during the call.
    virtual void OnLongData(const uint8_t* data, uint32_t length, uint64_t timestamp) = 0;
    virtual void OnLongError(const uint8_t* /*data*/, uint32_t /*length*/, uint64_t /*timestamp*/)
    {
    }
};

class CMIDIHeader;

// The owner of an output device. Only OnDone is called by this layer, on the device's sender
// thread, once per request handed to LongMsg.
class IMIDIOut
{
public:
    IMIDIOut() = default;
    IMIDIOut(const IMIDIOut&) = delete;
    IMIDIOut& operator=(const IMIDIOut&) = delete;
    virtual ~IMIDIOut() = default;

    // OnDone is what this layer calls; the others have empty defaults.
    virtual void OnClose() {}
    virtual void OnDone(CMIDIHeader* request) = 0;
    virtual void OnOpen() {}
};

// One asynchronous SysEx send request. All fields are zero after construction. The request must
// stay alive from LongMsg until its completion procedure has run.
class CMIDIHeader
{
public:
    using CompletionProc = void (*)(CMIDIHeader* request);

    CMIDIHeader() = default;
    CMIDIHeader(const CMIDIHeader&) = delete;
    CMIDIHeader& operator=(const CMIDIHeader&) = delete;
    virtual ~CMIDIHeader() = default;

    bool IsDone() const { return m_bComplete.load(std::memory_order_acquire); }
    // Blocks until the sender thread has set the complete flag.
    void WaitUntilDone() const;

    uint32_t m_hDestination = 0;
    const uint8_t* m_pData = nullptr;
    uint32_t m_nBytesToSend = 0;              // counted down to 0 once the service took them
    std::atomic<bool> m_bComplete{false};     // written by the sender thread
    CompletionProc m_pfnCompletion = nullptr; // run on the sender thread
    void* m_pCompletionRefCon = nullptr;      // the owning IMIDIOut
};

// A send request that owns its bytes and carries the sender's user data and transaction id.
class CMIDIBuffer : public CMIDIHeader
{
public:
    explicit CMIDIBuffer(int size); // a negative size is taken as 0
    ~CMIDIBuffer() override;

    uint8_t* GetBuffer() { return m_pBuffer.get(); }
    const uint8_t* GetBuffer() const { return m_pBuffer.get(); }
    int32_t GetSize() const { return m_nSize; }

    void SetUserData(void* pUserData) { m_pUserData = pUserData; }
    void* GetUserData() const { return m_pUserData; }
    // -1 (the default) means that no completion event is wanted.
    void SetTransactionID(int32_t id) { m_nTransactionID = id; }
    int32_t GetTransactionID() const { return m_nTransactionID; }

private:
    std::unique_ptr<uint8_t[]> m_pBuffer;
    int32_t m_nSize;
    void* m_pUserData = nullptr; // not owned
    int32_t m_nTransactionID = -1;
};

// The capabilities of one device: its display name.
class CMIDICapsBase
{
public:
    const wxString& GetName() const { return m_strName; }
    void SetName(const wxString& name) { m_strName = name; }

private:
    wxString m_strName = "Undefined";
};

// Thrown by the device constructors with the service's status code.
template <class TDevice> class XMMBase : public std::exception
{
public:
    explicit XMMBase(int32_t status) : m_nStatus(status) {}
    int32_t GetStatus() const { return m_nStatus; }
    // "OSStatus: <code> "
    void GetErrorText(wxString& text) const { text.Printf("OSStatus: %d ", int(m_nStatus)); }
    const char* what() const noexcept override { return "MIDI device error"; }

private:
    int32_t m_nStatus;
};

// One message as the service delivers it. Each message the service reports is one packet.
struct SPacket
{
    uint64_t timestamp = 0; // steady clock, ns
    uint32_t length = 0;
    const uint8_t* data = nullptr;
};

struct SPacketList
{
    uint32_t numPackets = 0;
    const SPacket* packets = nullptr;
};

// Reassembles SysEx messages from packets and hands everything to the sink. Each packet is taken
// as one message, judged by its first byte:
//   F0 .. F7 in one packet       -> OnLongData with the packet's bytes (a pending SysEx is dropped)
//   F0 without F7 at the end     -> starts assembling (a pending SysEx is dropped)
//   F7 or data while assembling  -> appended; the packet ending in F7 delivers the whole message
//                                   with its own timestamp
//   F7 while not assembling      -> nothing
//   anything else                -> OnData(first, second or 0, third or 0); an assembly in
//                                   progress is not disturbed (real-time bytes may interleave)
// A SysEx longer than s_kBufferSize bytes is dropped whole: its remaining packets are swallowed
// up to the one that ends it, and nothing is ever written past the buffer. Empty packets are
// ignored. Runs on the service's thread only; allocates nothing.
class CParser
{
public:
    static constexpr uint32_t s_kBufferSize = 4096;

    explicit CParser(IMIDIIn* pSink);
    CParser(const CParser&) = delete;
    CParser& operator=(const CParser&) = delete;

    // Forgets any SysEx being assembled and zero-fills the buffer.
    void Reset();
    static bool IsPacketCompleteSysEx(const SPacket& packet);
    bool IsPacketSysExData(const SPacket& packet) const;
    void HandlePacket(const SPacket& packet);

private:
    enum class EState
    {
        eIdle,       // no SysEx begun
        eInSysEx,    // assembling into the buffer
        eOverflowed, // a SysEx too long for the buffer; swallowing it up to its F7
    };

    std::array<uint8_t, s_kBufferSize> m_buffer{};
    uint8_t* m_pWriteBase;
    uint32_t m_nCount = 0;
    EState m_eState = EState::eIdle;
    IMIDIIn* m_pSink; // not owned
};

// An input device. Input flows from construction on; there is no separate start.
class CMIDIIn
{
public:
    static unsigned GetNumDevs();
    // Every source's display name in index order, read in one listing ("" for one that cannot
    // be read).
    static std::vector<wxString> GetNames();
    // The display name of the source at index; false (caps unchanged) when it cannot be read.
    // Display names leave out the numbers the service hands out afresh whenever a device is
    // plugged in, so that a remembered name finds the device again.
    static bool GetDevCaps(unsigned index, CMIDICapsBase* pCaps);

    // A device without sink: opens nothing, and its destruction closes nothing.
    explicit CMIDIIn(unsigned index);
    // Opens the source at index and connects it to the sink through a parser.
    // Throws XMMBase<CMIDIIn> with the service's status.
    CMIDIIn(unsigned index, IMIDIIn& sink);
    ~CMIDIIn();
    CMIDIIn(const CMIDIIn&) = delete;
    CMIDIIn& operator=(const CMIDIIn&) = delete;

    // Disconnects the source and releases the client; keeps the parser. Returns the client's
    // remaining reference count.
    int32_t Close();
    // Nothing to restart: each device holds its own connection to the service. Returns 0.
    int32_t Reset();
    int32_t Start() { return 0; }
    int32_t Stop() { return 0; }
    // The index of the source this device was opened on.
    uint32_t GetSourceIndex() const { return m_hSource; }
    // True when its service wakes the connection in every cycle of the server (JACK), busy or
    // not; false for event-driven services (the ALSA sequencer).
    bool IsCycleDriven() const { return m_bCycleDriven; }
    // A cycle-driven device can leave the server's cycle while staying open (Suspend: what the
    // source sends meanwhile is not heard) and come back connected to the same source (Resume:
    // false when it cannot, and it then stays out). Suspend returns false, changing nothing, on
    // other services.
    bool Suspend();
    bool Resume();

    // The read callback: hands each packet, in order, to the parser given as port context.
    static void OnMIDI(const SPacketList& list, void* pPortContext, void* pConnContext);

private:
    uint32_t m_hClient = 0;
    std::unique_ptr<Service::CInPort> m_pPort;
    uint32_t m_hSource = 0;
    bool m_bCycleDriven = false;
    std::unique_ptr<CParser> m_pParser;
};

// An output device with a sender thread of its own for SysEx.
class CMIDIOut
{
public:
    static unsigned GetNumDevs();
    static std::vector<wxString> GetNames(); // as CMIDIIn::GetNames, for destinations
    static bool GetDevCaps(unsigned index, CMIDICapsBase* pCaps);

    // Opens the destination at index. Throws XMMBase<CMIDIOut> with the service's status.
    CMIDIOut(unsigned index, IMIDIOut& owner);
    // Sends every request still queued (each completes as usual), then closes.
    ~CMIDIOut();
    CMIDIOut(const CMIDIOut&) = delete;
    CMIDIOut& operator=(const CMIDIOut&) = delete;

    // Sends one short message now, with as many bytes as the status byte calls for (3 for
    // 0x80-0xBF and 0xE0-0xEF, 2 for 0xC0-0xDF, the standard's lengths for system messages).
    // A data byte or F0 as status sends nothing: SysEx goes through LongMsg.
    void ShortMsg(uint8_t status, uint8_t data1, uint8_t data2);
    // Queues a SysEx for the sender thread. The caller keeps ownership of the request; the
    // owner's OnDone receives it on the sender thread once the service has taken all bytes (or
    // refused them for good: a send is never retried for longer than half a second).
    void LongMsg(CMIDIHeader* pRequest);
    // The completion procedure: calls OnDone of the owner in the request's context if the
    // request is complete.
    static void OnSysEx(CMIDIHeader* pRequest);
    // Nothing to restart; returns 0.
    int32_t Reset();
    // Sends what is queued, closes the port and releases the client; returns the remaining count.
    int32_t Close();
    // As CMIDIIn::IsCycleDriven.
    bool IsCycleDriven() const { return m_bCycleDriven; }
    // As CMIDIIn's; Suspend first sends every queued request, and short messages are dropped
    // while suspended.
    bool Suspend();
    bool Resume();

private:
    IMIDIOut* m_pOwner; // not owned
    uint32_t m_hClient = 0;
    std::unique_ptr<Service::COutPort> m_pPort;
    uint32_t m_hDestination = 0;
    bool m_bCycleDriven = false;
};

} // namespace Oskel::MIDI

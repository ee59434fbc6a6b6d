// JACK MIDI ports of our own, an input and an output sharing one client. Unlike RtMidi's, such a
// client can leave the server's process cycle (Suspend: deactivated, its ports kept but
// disconnected) and come back in a few milliseconds (Resume: activated and connected again to the
// ports they were opened on).
// The process callbacks only move bytes through lock-free ring buffers and allocate nothing.
#pragma once

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <semaphore.h>
#include <string>
#include <thread>
#include <vector>

namespace Oskel::MIDI
{
class CParser;
}

namespace Oskel::MIDI::Service
{

struct SJackCloser
{
    void operator()(jack_client_t* client) const { jack_client_close(client); }
};

// JACK ends a client's threads by cancelling them asynchronously (in jack_deactivate and
// jack_client_close), wherever they are; when the server goes away they may still be in one of
// our callbacks. A thread cancelled inside our code or the toolkit's unwinds into a frame that
// may not throw, and the whole program aborts. Every callback we give JACK therefore runs its
// body through this, which holds cancellation off until the body returned: a cancel that came
// meanwhile is acted on here, where nothing is left to clean up.
void HoldingOffCancel(void (*pBody)(void*), void* pArg);

struct SRingFree
{
    void operator()(jack_ringbuffer_t* ring) const { jack_ringbuffer_free(ring); }
};

class CJackPort;

// A client of ours holding up to one input and one output port. It is in the server's process
// cycle (active) while one of its ports is wanted there, and leaves it when none is. GUI thread,
// but for the process callback.
class CJackClient
{
public:
    // The client that a port of that direction opened now should use: inside a CJackGroup the
    // one the group's other port already opened, else a new one; null when none can be opened.
    static std::shared_ptr<CJackClient> ForPort(const std::string& clientName, bool bInput);
    explicit CJackClient(std::unique_ptr<jack_client_t, SJackCloser> pClient);
    ~CJackClient() = default;
    CJackClient(const CJackClient&) = delete;
    CJackClient& operator=(const CJackClient&) = delete;

    jack_client_t* Get() const { return m_pClient.get(); }
    bool IsActive() const { return m_bActive; }
    bool HasOutput() const { return m_pOut.load(std::memory_order_relaxed) != nullptr; }

    void Attach(CJackPort* pPort, bool bInput);
    // Takes the port out of the client and unregisters its JACK port (when given); no process
    // callback of the port runs after this, and the other port keeps its connection.
    void Remove(CJackPort* pPort, jack_port_t* pJackPort);
    bool Activate();
    // Leaves the cycle once no port is wanted there; true when it did.
    bool DeactivateIfIdle();

private:
    static int Process(jack_nframes_t frames, void* pThis);
    void RunCycle(jack_nframes_t frames);

    std::unique_ptr<jack_client_t, SJackCloser> m_pClient;
    std::atomic<CJackPort*> m_pIn{nullptr};
    std::atomic<CJackPort*> m_pOut{nullptr};
    bool m_bActive = false;
};

// While one exists, the ports opened pair up on shared clients (one input and one output each):
// one activation brings both back. GUI thread.
class CJackGroup
{
public:
    CJackGroup();
    ~CJackGroup();
    CJackGroup(const CJackGroup&) = delete;
    CJackGroup& operator=(const CJackGroup&) = delete;
};

// A port of ours, connected to one peer port given by its full name.
class CJackPort
{
public:
    CJackPort(const CJackPort&) = delete;
    CJackPort& operator=(const CJackPort&) = delete;
    virtual ~CJackPort();

    // Leaves the process cycle, disconnected; the port stays registered. GUI thread.
    void Suspend();
    // Comes back and connects to the peer again; false when the peer is gone or the server
    // refuses (the port then stays out). GUI thread.
    bool Resume();
    bool IsWanted() const { return m_bWanted; }
    // The client is in the cycle (for this port or the other one).
    bool IsClientActive() const { return m_pClient && m_pClient->IsActive(); }
    bool IsOpen() const { return m_pPort != nullptr; }
    // Connects to the peer and waits until the connection is in the graph; false on failure.
    bool Connect(bool bWait);

    // On the server's process thread.
    virtual void Process(jack_nframes_t frames) = 0;

protected:
    // bInput: our port receives from the peer. Throws nothing; IsOpen tells.
    CJackPort(const std::string& clientName, const std::string& peer, bool bInput);
    // Joins the client's process callback and comes into the cycle; false on failure.
    bool Start();
    void Close(); // no callback of this port runs afterwards
    jack_port_t* Port() const { return m_pPort; }

private:
    std::shared_ptr<CJackClient> m_pClient;
    jack_port_t* m_pPort = nullptr; // owned by the client
    std::string m_strPeer;
    bool m_bInput;
    bool m_bWanted = false;
};

// Our input port: events go through a ring to a thread of ours that hands them to the parser.
class CJackIn : public CJackPort
{
public:
    // Throws nothing: IsOpen is false when the port could not be opened and connected.
    CJackIn(const std::string& clientName, const std::string& peer, CParser* pParser);
    ~CJackIn() override;
    void Process(jack_nframes_t frames) override;

private:
    void Run();

    CParser* m_pParser; // not owned; outlives the port
    std::unique_ptr<jack_ringbuffer_t, SRingFree> m_pRing;
    std::vector<uint8_t> m_message; // the reader's copy of one event
    sem_t m_ready{};                // posted by the process callback after it wrote events
    std::atomic<bool> m_bStop{false};
    std::thread m_reader;
};

// Our output port: whole messages are written into a ring and sent in the next cycle.
class CJackOut : public CJackPort
{
public:
    CJackOut(const std::string& clientName, const std::string& peer);
    ~CJackOut() override;
    void Process(jack_nframes_t frames) override;

    // The largest message Write takes at once.
    size_t MaxMessage() const { return m_nMaxMessage; }
    // Queues one message whole, or nothing when the ring has no room for it now. Callers take
    // turns (one writer at a time).
    bool Write(const uint8_t* bytes, size_t length);
    // True once every queued byte has gone to the port.
    bool IsDrained() const;
    // Forgets what is queued; only while out of the cycle.
    void Discard();

private:
    std::unique_ptr<jack_ringbuffer_t, SRingFree> m_pRing;
    size_t m_nMaxMessage = 0;
    uint32_t m_nRemaining = 0; // the process thread's: bytes of the current message still to send
};

} // namespace Oskel::MIDI::Service

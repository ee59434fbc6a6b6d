// JACK MIDI ports of our own, one client each. Unlike RtMidi's, such a client can leave the
// server's process cycle (Suspend: deactivated, its port kept but disconnected) and come back in
// a few milliseconds (Resume: activated and connected again to the port it was opened on).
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

struct SRingFree
{
    void operator()(jack_ringbuffer_t* ring) const { jack_ringbuffer_free(ring); }
};

// A client with one MIDI port, connected to one peer port given by its full name.
class CJackClient
{
public:
    CJackClient(const CJackClient&) = delete;
    CJackClient& operator=(const CJackClient&) = delete;

    // Leaves the process cycle; the port stays registered. GUI thread.
    void Suspend();
    // Comes back and connects to the peer again; false when the peer is gone or the server
    // refuses (the client then stays out of the cycle). GUI thread.
    bool Resume();
    bool IsActive() const { return m_bActive; }

protected:
    // bInput: our port receives from the peer. Throws nothing; IsOpen tells.
    CJackClient(const std::string& clientName, const std::string& peer, bool bInput);
    ~CJackClient();

    bool IsOpen() const { return m_pPort != nullptr; }
    // Sets the process callback, activates and connects; false on failure.
    bool Start(JackProcessCallback process, void* pArg);
    void Close(); // deactivates and closes the client: no callback runs afterwards
    jack_port_t* Port() const { return m_pPort; }

private:
    bool Connect();

    std::unique_ptr<jack_client_t, SJackCloser> m_pClient;
    jack_port_t* m_pPort = nullptr; // owned by the client
    std::string m_strPeer;
    bool m_bInput;
    bool m_bActive = false;
};

// Our input port: events go through a ring to a thread of ours that hands them to the parser.
class CJackIn : public CJackClient
{
public:
    // Throws nothing: IsOpen is false when the port could not be opened and connected.
    CJackIn(const std::string& clientName, const std::string& peer, CParser* pParser);
    ~CJackIn();
    using CJackClient::IsOpen;

private:
    static int Process(jack_nframes_t frames, void* pThis);
    void Run();

    CParser* m_pParser; // not owned; outlives the port
    std::unique_ptr<jack_ringbuffer_t, SRingFree> m_pRing;
    std::vector<uint8_t> m_message; // the reader's copy of one event
    sem_t m_ready{};                // posted by the process callback after it wrote events
    std::atomic<bool> m_bStop{false};
    std::thread m_reader;
};

// Our output port: whole messages are written into a ring and sent in the next cycle.
class CJackOut : public CJackClient
{
public:
    CJackOut(const std::string& clientName, const std::string& peer);
    ~CJackOut();
    using CJackClient::IsOpen;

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
    static int Process(jack_nframes_t frames, void* pThis);

    std::unique_ptr<jack_ringbuffer_t, SRingFree> m_pRing;
    size_t m_nMaxMessage = 0;
    uint32_t m_nRemaining = 0; // the process thread's: bytes of the current message still to send
};

} // namespace Oskel::MIDI::Service

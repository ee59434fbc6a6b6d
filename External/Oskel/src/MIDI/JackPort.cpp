#include "JackPort.h"

#include "Oskel/MIDI/Device.h"

#include <jack/midiport.h>

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace Oskel::MIDI::Service
{

namespace
{

constexpr size_t kRingSize = size_t{64} * 1024;
// How long coming back waits for the server to put the new connection into the graph.
constexpr auto kConnectTimeout = std::chrono::milliseconds(1000);

// One received event in the input ring, followed by its bytes.
struct SEventHeader
{
    uint64_t timestamp;
    uint32_t length;
};

// Copies the parts into the ring's free space and publishes them in one step, so that the
// reader never sees a header without its bytes. False (nothing written) when they do not fit.
bool WriteWhole(jack_ringbuffer_t* pRing, const void* pFirst, size_t firstSize, const void* pSecond,
                size_t secondSize)
{
    const size_t total = firstSize + secondSize;
    if (jack_ringbuffer_write_space(pRing) < total)
        return false;
    jack_ringbuffer_data_t vec[2];
    jack_ringbuffer_get_write_vector(pRing, vec);
    size_t segment = 0;
    size_t offset = 0;
    for (const auto& [pSrc, size] : {std::pair<const void*, size_t>{pFirst, firstSize},
                                     std::pair<const void*, size_t>{pSecond, secondSize}})
    {
        const auto* pBytes = static_cast<const char*>(pSrc);
        size_t left = size;
        while (left > 0)
        {
            const size_t n = std::min(left, vec[segment].len - offset);
            std::memcpy(vec[segment].buf + offset, pBytes, n);
            pBytes += n;
            left -= n;
            offset += n;
            if (offset == vec[segment].len)
            {
                ++segment;
                offset = 0;
            }
        }
    }
    jack_ringbuffer_write_advance(pRing, total);
    return true;
}

uint64_t SteadyNanoseconds()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

} // namespace

namespace
{

// The open CJackGroup: how many are nested, and the client its first port opened.
int g_groupDepth = 0;
std::weak_ptr<CJackClient>& GroupClient()
{
    static std::weak_ptr<CJackClient> s_client;
    return s_client;
}

} // namespace

CJackGroup::CJackGroup()
{
    ++g_groupDepth;
}

CJackGroup::~CJackGroup()
{
    if (--g_groupDepth == 0)
        GroupClient().reset();
}

std::shared_ptr<CJackClient> CJackClient::ForPort(const std::string& clientName, bool bInput)
{
    if (g_groupDepth > 0)
    {
        std::shared_ptr<CJackClient> pGroup = GroupClient().lock();
        if (pGroup && (bInput ? pGroup->m_pIn : pGroup->m_pOut).load() == nullptr)
            return pGroup;
    }
    jack_status_t status{};
    std::unique_ptr<jack_client_t, SJackCloser> pJack(
        jack_client_open(clientName.c_str(), JackNoStartServer, &status));
    if (!pJack)
        return nullptr;
    auto pClient = std::make_shared<CJackClient>(std::move(pJack));
    if (jack_set_process_callback(pClient->Get(), &CJackClient::Process, pClient.get()) != 0)
        return nullptr;
    if (g_groupDepth > 0)
        GroupClient() = pClient;
    return pClient;
}

CJackClient::CJackClient(std::unique_ptr<jack_client_t, SJackCloser> pClient)
    : m_pClient(std::move(pClient))
{
}

// Not inlined, and with nothing to destroy: the unwind of a cancel acted on in it passes through.
__attribute__((noinline)) void HoldingOffCancel(void (*pBody)(void*), void* pArg)
{
    int state = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &state);
    pBody(pArg);
    pthread_setcancelstate(state, nullptr);
}

int CJackClient::Process(jack_nframes_t frames, void* pArg)
{
    struct SCycle
    {
        CJackClient* pClient;
        jack_nframes_t frames;
    } cycle{static_cast<CJackClient*>(pArg), frames};
    HoldingOffCancel(
        [](void* p)
        {
            auto* pCycle = static_cast<SCycle*>(p);
            pCycle->pClient->RunCycle(pCycle->frames);
        },
        &cycle);
    return 0;
}

void CJackClient::RunCycle(jack_nframes_t frames)
{
    if (CJackPort* pIn = m_pIn.load(std::memory_order_acquire))
        pIn->Process(frames);
    if (CJackPort* pOut = m_pOut.load(std::memory_order_acquire))
        pOut->Process(frames);
}

void CJackClient::Attach(CJackPort* pPort, bool bInput)
{
    (bInput ? m_pIn : m_pOut).store(pPort, std::memory_order_release);
}

void CJackClient::Remove(CJackPort* pPort, jack_port_t* pJackPort)
{
    const bool bWasActive = m_bActive;
    if (m_bActive)
    {
        // The callback may be running with the port: only leaving the cycle waits for it.
        jack_deactivate(m_pClient.get());
        m_bActive = false;
    }
    for (auto* pSlot : {&m_pIn, &m_pOut})
        if (pSlot->load() == pPort)
            pSlot->store(nullptr);
    // JACK's client library walks its list of our ports on its notification thread, unlocked,
    // whenever the server asks an active client for latencies (after any change of the graph),
    // and unregistering takes the port off that list: a port goes only while out of the graph.
    if (pJackPort != nullptr)
        jack_port_unregister(m_pClient.get(), pJackPort);
    // Leaving the cycle took the other port's connection along.
    for (auto* pSlot : {&m_pIn, &m_pOut})
    {
        CJackPort* pOther = pSlot->load();
        if (bWasActive && pOther != nullptr && pOther->IsWanted())
            if (!Activate() || !pOther->Connect(true))
                DeactivateIfIdle();
    }
}

bool CJackClient::Activate()
{
    if (m_bActive)
        return true;
    if (jack_activate(m_pClient.get()) != 0)
        return false;
    m_bActive = true;
    return true;
}

bool CJackClient::DeactivateIfIdle()
{
    for (auto* pSlot : {&m_pIn, &m_pOut})
    {
        CJackPort* pPort = pSlot->load();
        if (pPort != nullptr && pPort->IsWanted())
            return false;
    }
    if (m_bActive)
    {
        // Leaving also takes the ports' connections away; no process callback runs after it.
        jack_deactivate(m_pClient.get());
        m_bActive = false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

CJackPort::CJackPort(const std::string& clientName, const std::string& peer, bool bInput)
    : m_pClient(CJackClient::ForPort(clientName, bInput)), m_strPeer(peer), m_bInput(bInput)
{
    if (!m_pClient)
        return;
    m_pPort =
        jack_port_register(m_pClient->Get(), bInput ? "Input Port" : "Output Port",
                           JACK_DEFAULT_MIDI_TYPE, bInput ? JackPortIsInput : JackPortIsOutput, 0);
}

CJackPort::~CJackPort()
{
    Close();
}

bool CJackPort::Start()
{
    if (!m_pPort)
        return false;
    m_pClient->Attach(this, m_bInput);
    return Resume();
}

void CJackPort::Close()
{
    m_bWanted = false;
    if (m_pClient)
        m_pClient->Remove(this, m_pPort);
    m_pPort = nullptr;
    m_pClient.reset();
}

void CJackPort::Suspend()
{
    if (!m_bWanted)
        return;
    m_bWanted = false;
    // The other port of the client may keep it in the cycle: this one is disconnected anyway.
    if (!m_pClient->DeactivateIfIdle())
        jack_port_disconnect(m_pClient->Get(), m_pPort);
}

bool CJackPort::Resume()
{
    if (m_bWanted)
        return true;
    if (!m_pPort || !m_pClient->Activate())
        return false;
    m_bWanted = true;
    // An input sharing its client with an output need not wait: the server takes connections
    // into the graph in order, and nothing is heard before the output's request went out on
    // its own connection, which is waited for.
    if (!Connect(!m_bInput || !m_pClient->HasOutput()))
    {
        Suspend();
        return false;
    }
    return true;
}

bool CJackPort::Connect(bool bWait)
{
    const char* own = jack_port_name(m_pPort);
    const int result = m_bInput ? jack_connect(m_pClient->Get(), m_strPeer.c_str(), own)
                                : jack_connect(m_pClient->Get(), own, m_strPeer.c_str());
    if (result != 0 && result != EEXIST)
        return false;
    if (!bWait)
        return true;
    // JACK puts a new connection into the graph at a cycle boundary; anything sent before that
    // is lost.
    const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
    while (jack_port_connected_to(m_pPort, m_strPeer.c_str()) == 0)
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

CJackIn::CJackIn(const std::string& clientName, const std::string& peer, CParser* pParser)
    : CJackPort(clientName, peer, true), m_pParser(pParser),
      m_pRing(jack_ringbuffer_create(kRingSize))
{
    if (!IsOpen() || !m_pRing)
    {
        Close();
        return;
    }
    m_message.resize(jack_ringbuffer_write_space(m_pRing.get()));
    sem_init(&m_ready, 0, 0);
    m_reader = std::thread(&CJackIn::Run, this);
    if (!Start())
        Close();
}

CJackIn::~CJackIn()
{
    Close(); // no process callback from here on
    if (m_reader.joinable())
    {
        m_bStop.store(true, std::memory_order_release);
        sem_post(&m_ready);
        m_reader.join();
        sem_destroy(&m_ready);
    }
}

void CJackIn::Process(jack_nframes_t frames)
{
    void* pBuffer = jack_port_get_buffer(Port(), frames);
    const jack_nframes_t count = jack_midi_get_event_count(pBuffer);
    if (count == 0)
        return;
    const uint64_t now = SteadyNanoseconds();
    bool written = false;
    for (jack_nframes_t i = 0; i < count; ++i)
    {
        jack_midi_event_t event{};
        if (jack_midi_event_get(&event, pBuffer, i) != 0 || event.size == 0)
            continue;
        const SEventHeader header{now, static_cast<uint32_t>(event.size)};
        // An event with no room left is dropped; the reader keeps up with any real traffic.
        written |= WriteWhole(m_pRing.get(), &header, sizeof header, event.buffer, event.size);
    }
    if (written)
        sem_post(&m_ready);
}

void CJackIn::Run()
{
    jack_ringbuffer_t* pRing = m_pRing.get();
    for (;;)
    {
        while (sem_wait(&m_ready) != 0 && errno == EINTR)
        {
        }
        if (m_bStop.load(std::memory_order_acquire))
            return;
        SEventHeader header{};
        while (jack_ringbuffer_read_space(pRing) >= sizeof header)
        {
            jack_ringbuffer_read(pRing, reinterpret_cast<char*>(&header), sizeof header);
            jack_ringbuffer_read(pRing, reinterpret_cast<char*>(m_message.data()), header.length);
            SPacket packet;
            packet.timestamp = header.timestamp;
            packet.length = header.length;
            packet.data = m_message.data();
            SPacketList list;
            list.numPackets = 1;
            list.packets = &packet;
            CMIDIIn::OnMIDI(list, m_pParser, nullptr);
        }
    }
}

// ---------------------------------------------------------------------------------------------

CJackOut::CJackOut(const std::string& clientName, const std::string& peer)
    : CJackPort(clientName, peer, false), m_pRing(jack_ringbuffer_create(kRingSize))
{
    if (!IsOpen() || !m_pRing)
    {
        Close();
        return;
    }
    m_nMaxMessage = jack_ringbuffer_write_space(m_pRing.get()) - sizeof(uint32_t);
    if (!Start())
        Close();
}

CJackOut::~CJackOut()
{
    Close();
}

bool CJackOut::Write(const uint8_t* bytes, size_t length)
{
    if (length == 0 || length > m_nMaxMessage)
        return false;
    const auto size = static_cast<uint32_t>(length);
    return WriteWhole(m_pRing.get(), &size, sizeof size, bytes, length);
}

bool CJackOut::IsDrained() const
{
    return jack_ringbuffer_read_space(m_pRing.get()) == 0;
}

void CJackOut::Discard()
{
    if (IsClientActive())
        return;
    jack_ringbuffer_reset(m_pRing.get());
    m_nRemaining = 0;
}

void CJackOut::Process(jack_nframes_t frames)
{
    void* pBuffer = jack_port_get_buffer(Port(), frames);
    jack_midi_clear_buffer(pBuffer);
    jack_ringbuffer_t* pRing = m_pRing.get();
    bool first = true;
    for (;;)
    {
        if (m_nRemaining == 0)
        {
            if (jack_ringbuffer_read_space(pRing) < sizeof(uint32_t))
                break;
            jack_ringbuffer_read(pRing, reinterpret_cast<char*>(&m_nRemaining), sizeof(uint32_t));
        }
        const size_t room = jack_midi_max_event_size(pBuffer);
        // A message goes out whole in one cycle; only one too long for an empty port buffer
        // is sent in parts over several cycles (a SysEx, which the receiver reassembles).
        size_t n = m_nRemaining;
        if (n > room)
        {
            if (!first || room == 0)
                break;
            n = room;
        }
        jack_midi_data_t* pData = jack_midi_event_reserve(pBuffer, 0, n);
        if (pData == nullptr)
            break;
        jack_ringbuffer_read(pRing, reinterpret_cast<char*>(pData), n);
        m_nRemaining -= static_cast<uint32_t>(n);
        first = false;
    }
}

} // namespace Oskel::MIDI::Service

#include "JackPort.h"

#include "Oskel/MIDI/Device.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace Oskel::MIDI::Service
{

namespace
{

constexpr size_t kRingSize = 64 * 1024;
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

CJackClient::CJackClient(const std::string& clientName, const std::string& peer, bool bInput)
    : m_strPeer(peer), m_bInput(bInput)
{
    jack_status_t status{};
    m_pClient.reset(jack_client_open(clientName.c_str(), JackNoStartServer, &status));
    if (!m_pClient)
        return;
    m_pPort =
        jack_port_register(m_pClient.get(), bInput ? "Input Port" : "Output Port",
                           JACK_DEFAULT_MIDI_TYPE, bInput ? JackPortIsInput : JackPortIsOutput, 0);
}

CJackClient::~CJackClient()
{
    Close();
}

bool CJackClient::Start(JackProcessCallback process, void* pArg)
{
    if (!m_pPort || jack_set_process_callback(m_pClient.get(), process, pArg) != 0)
        return false;
    return Resume();
}

void CJackClient::Close()
{
    Suspend();
    m_pClient.reset();
    m_pPort = nullptr;
}

void CJackClient::Suspend()
{
    if (!m_bActive)
        return;
    // Deactivating also takes the port's connections away; no process callback runs after it.
    jack_deactivate(m_pClient.get());
    m_bActive = false;
}

bool CJackClient::Resume()
{
    if (m_bActive)
        return true;
    if (!m_pPort || jack_activate(m_pClient.get()) != 0)
        return false;
    m_bActive = true;
    if (!Connect())
    {
        Suspend();
        return false;
    }
    return true;
}

bool CJackClient::Connect()
{
    const char* own = jack_port_name(m_pPort);
    const int result = m_bInput ? jack_connect(m_pClient.get(), m_strPeer.c_str(), own)
                                : jack_connect(m_pClient.get(), own, m_strPeer.c_str());
    if (result != 0 && result != EEXIST)
        return false;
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
    : CJackClient(clientName, peer, true), m_pParser(pParser),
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
    if (!Start(&CJackIn::Process, this))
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

int CJackIn::Process(jack_nframes_t frames, void* pArg)
{
    auto* pThis = static_cast<CJackIn*>(pArg);
    void* pBuffer = jack_port_get_buffer(pThis->Port(), frames);
    const jack_nframes_t count = jack_midi_get_event_count(pBuffer);
    if (count == 0)
        return 0;
    const uint64_t now = SteadyNanoseconds();
    bool written = false;
    for (jack_nframes_t i = 0; i < count; ++i)
    {
        jack_midi_event_t event{};
        if (jack_midi_event_get(&event, pBuffer, i) != 0 || event.size == 0)
            continue;
        const SEventHeader header{now, static_cast<uint32_t>(event.size)};
        // An event with no room left is dropped; the reader keeps up with any real traffic.
        written |=
            WriteWhole(pThis->m_pRing.get(), &header, sizeof header, event.buffer, event.size);
    }
    if (written)
        sem_post(&pThis->m_ready);
    return 0;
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
    : CJackClient(clientName, peer, false), m_pRing(jack_ringbuffer_create(kRingSize))
{
    if (!IsOpen() || !m_pRing)
    {
        Close();
        return;
    }
    m_nMaxMessage = jack_ringbuffer_write_space(m_pRing.get()) - sizeof(uint32_t);
    if (!Start(&CJackOut::Process, this))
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
    if (IsActive())
        return;
    jack_ringbuffer_reset(m_pRing.get());
    m_nRemaining = 0;
}

int CJackOut::Process(jack_nframes_t frames, void* pArg)
{
    auto* pThis = static_cast<CJackOut*>(pArg);
    void* pBuffer = jack_port_get_buffer(pThis->Port(), frames);
    jack_midi_clear_buffer(pBuffer);
    jack_ringbuffer_t* pRing = pThis->m_pRing.get();
    bool first = true;
    for (;;)
    {
        if (pThis->m_nRemaining == 0)
        {
            if (jack_ringbuffer_read_space(pRing) < sizeof(uint32_t))
                break;
            jack_ringbuffer_read(pRing, reinterpret_cast<char*>(&pThis->m_nRemaining),
                                 sizeof(uint32_t));
        }
        const size_t room = jack_midi_max_event_size(pBuffer);
        // A message goes out whole in one cycle; only one too long for an empty port buffer
        // is sent in parts over several cycles (a SysEx, which the receiver reassembles).
        size_t n = pThis->m_nRemaining;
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
        pThis->m_nRemaining -= static_cast<uint32_t>(n);
        first = false;
    }
    return 0;
}

} // namespace Oskel::MIDI::Service

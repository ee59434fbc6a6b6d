#include "Service.h"

#if KETTRO_WITH_JACK
#include <jack/jack.h>
#endif

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <regex>

#include <Oskel/Platform/Files.h>

namespace Oskel::MIDI::Service
{

namespace
{

// The name the service shows for every client of this program.
std::string& ClientName()
{
    static std::string s_name = "MIDI Client";
    return s_name;
}

// A refused send is retried for this long: JACK's output ring empties once per period.
constexpr auto kSendRetryWindow = std::chrono::milliseconds(500);
// How long opening a port waits for its connection to take effect.
constexpr auto kConnectTimeout = std::chrono::milliseconds(1000);

#if KETTRO_WITH_JACK
void JackSilent(const char*) {}

// libjack reports every failed connection on stderr; a missing server is normal here.
void SilenceJack()
{
    static const bool s_bSilenced = []
    {
        jack_set_error_function(JackSilent);
        jack_set_info_function(JackSilent);
        return true;
    }();
    (void)s_bSilenced;
}
#endif

bool IsAlsaSequencerReachable()
{
    return Platform::CanOpenReadWrite("/dev/snd/seq");
}

#if KETTRO_WITH_JACK
struct SJackClientCloser
{
    void operator()(jack_client_t* client) const { jack_client_close(client); }
};
using JackClientPtr = std::unique_ptr<jack_client_t, SJackClientCloser>;
#endif

// The watcher of port changes (WatchPorts); called on the services' threads under its lock.
std::mutex& WatcherLock()
{
    static std::mutex s_lock;
    return s_lock;
}

std::function<void()>& Watcher()
{
    static std::function<void()> s_watcher;
    return s_watcher;
}

#if KETTRO_WITH_JACK
void TellWatcher()
{
    const std::lock_guard<std::mutex> lock(WatcherLock());
    if (Watcher())
        Watcher()();
}

// A client of a running server, or null; JackNoStartServer keeps libjack from starting one.
JackClientPtr OpenJackClient()
{
    SilenceJack();
    jack_status_t status{};
    return JackClientPtr(jack_client_open(ClientName().c_str(), JackNoStartServer, &status));
}
#endif

// One backend of the session. ALSA lists through two RtMidi enumerators; JACK through one plain
// client of its own, which also learns when the server goes away, so that no JACK client is
// kept that carries no traffic but this one.
struct SBackend
{
    RtMidi::Api api;
    CErrorSink sink;
    std::unique_ptr<RtMidiIn> pIn;   // ALSA only: lists sources
    std::unique_ptr<RtMidiOut> pOut; // ALSA only: lists destinations
#if KETTRO_WITH_JACK
    JackClientPtr pJack; // JACK only: lists ports, watches connections and server
#endif
    // Set on the server's thread when the server went away: the backend then lists nothing
    // more, and is opened afresh on the next listing.
    std::atomic<bool> bServerGone{false};

    bool HasJack() const
    {
#if KETTRO_WITH_JACK
        return pJack != nullptr;
#else
        return false;
#endif
    }
    bool IsActive() const
    {
        return pIn != nullptr || HasJack();
    }

#if KETTRO_WITH_JACK
    // JACK's notification thread: see HoldingOffCancel.
    static void OnServerGone(void* pThis)
    {
        HoldingOffCancel(
            [](void* p)
            {
                static_cast<SBackend*>(p)->bServerGone.store(true, std::memory_order_release);
                TellWatcher();
            },
            pThis);
    }

    static void OnPortRegistration(jack_port_id_t, int, void*)
    {
        HoldingOffCancel([](void*) { TellWatcher(); }, nullptr);
    }
#endif

    void Activate()
    {
        if (IsActive())
            return;
        if (api == RtMidi::LINUX_ALSA && !IsAlsaSequencerReachable())
            return;
#if KETTRO_WITH_JACK
        if (api == RtMidi::UNIX_JACK)
        {
            pJack = OpenJackClient();
            if (!pJack)
                return;
            bServerGone.store(false, std::memory_order_release);
            jack_on_shutdown(pJack.get(), &SBackend::OnServerGone, this);
            jack_set_port_registration_callback(pJack.get(), &SBackend::OnPortRegistration,
                                                nullptr);
            // Without a process callback the client is not woken in every cycle; port
            // registrations come on its notification thread.
            jack_activate(pJack.get());
            return;
        }
#endif
        try
        {
            auto in = std::make_unique<RtMidiIn>(api, ClientName().c_str());
            in->setErrorCallback(&CErrorSink::Callback, &sink);
            auto out = std::make_unique<RtMidiOut>(api, ClientName().c_str());
            out->setErrorCallback(&CErrorSink::Callback, &sink);
            pIn = std::move(in);
            pOut = std::move(out);
        }
        catch (const RtMidiError&)
        {
            Deactivate();
        }
    }

    void Deactivate()
    {
        pIn.reset();
        pOut.reset();
#if KETTRO_WITH_JACK
        pJack.reset();
#endif
    }

    // The backend's own port names of a direction, in the order RtMidi numbers them when it
    // opens a port (for JACK: the server's list of MIDI ports of the opposite flow).
    std::vector<std::string> PortNames(EDir dir)
    {
        std::vector<std::string> names;
#if KETTRO_WITH_JACK
        if (pJack)
        {
            const unsigned long flags = dir == EDir::eSource ? JackPortIsOutput : JackPortIsInput;
            const char** ports =
                jack_get_ports(pJack.get(), nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
            if (ports == nullptr)
                return names;
            for (size_t i = 0; ports[i] != nullptr; ++i)
                names.emplace_back(ports[i]);
            jack_free(ports);
            return names;
        }
#endif
        RtMidi& e = dir == EDir::eSource ? static_cast<RtMidi&>(*pIn) : static_cast<RtMidi&>(*pOut);
        const unsigned n = e.getPortCount();
        for (unsigned i = 0; i < n; ++i)
            names.push_back(e.getPortName(i));
        return names;
    }
};

// The services of this system in their fixed order: the system's own (ALSA on Linux, WinMM on
// Windows, CoreMIDI on macOS) first, then JACK where this build has it.
constexpr RtMidi::Api kApis[] = {
#if defined(_WIN32)
    RtMidi::WINDOWS_MM,
#elif defined(__APPLE__)
    RtMidi::MACOSX_CORE,
#else
    RtMidi::LINUX_ALSA,
#endif
#if KETTRO_WITH_JACK
    RtMidi::UNIX_JACK,
#endif
};

// The backends of kApis that RtMidi was built with.
std::vector<std::unique_ptr<SBackend>>& Backends()
{
    static std::vector<std::unique_ptr<SBackend>> s_backends = []
    {
        std::vector<RtMidi::Api> compiled;
        RtMidi::getCompiledApi(compiled);
        std::vector<std::unique_ptr<SBackend>> list;
        for (RtMidi::Api api : kApis)
        {
            if (std::find(compiled.begin(), compiled.end(), api) != compiled.end())
            {
                auto backend = std::make_unique<SBackend>();
                backend->api = api;
                list.push_back(std::move(backend));
            }
        }
        return list;
    }();
    return s_backends;
}

// Backends that were absent are tried again on every listing, so a server started later is
// found without restarting the program.
void ActivateAll()
{
    for (auto& backend : Backends())
    {
        if (backend->bServerGone.load(std::memory_order_acquire))
            backend->Deactivate();
        backend->Activate();
    }
}

#if KETTRO_WITH_JACK
SBackend* FindBackend(RtMidi::Api api)
{
    for (auto& backend : Backends())
        if (backend->api == api && backend->IsActive())
            return backend.get();
    return nullptr;
}
#endif

// The number of connections of the endpoint's JACK port as the server's current graph has
// them; -1 when that cannot be told (another backend, or the port is gone).
int ConnectionCount(const SEndpoint& endpoint, EDir dir)
{
#if KETTRO_WITH_JACK
    SBackend* pBackend = FindBackend(endpoint.api);
    if (pBackend == nullptr || !pBackend->pJack)
        return -1;
    const std::vector<std::string> names = pBackend->PortNames(dir);
    if (endpoint.port >= names.size())
        return -1;
    const std::string& name = names[endpoint.port];
    jack_port_t* port = jack_port_by_name(pBackend->pJack.get(), name.c_str());
    if (port == nullptr)
        return -1;
    const char** connections = jack_port_get_all_connections(pBackend->pJack.get(), port);
    int count = 0;
    if (connections != nullptr)
    {
        while (connections[count] != nullptr)
            ++count;
        jack_free(connections);
    }
    return count;
#else
    (void)endpoint;
    (void)dir;
    return -1;
#endif
}

// JACK puts a new connection into the graph at a cycle boundary, and on a busy machine some
// cycles later; anything sent before that is lost. Waits until the graph holds one connection
// more than before the port was opened.
void WaitForNewConnection(const SEndpoint& endpoint, EDir dir, int before)
{
    if (before < 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
    while (std::chrono::steady_clock::now() < deadline)
    {
        const int now = ConnectionCount(endpoint, dir);
        if (now < 0 || now > before)
            return;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

} // namespace

void CErrorSink::Callback(RtMidiError::Type, const std::string&, void* pSink)
{
    static_cast<CErrorSink*>(pSink)->m_bError.store(true, std::memory_order_relaxed);
}

int32_t Connect()
{
    ActivateAll();
    for (auto& backend : Backends())
        if (backend->IsActive())
            return eStatusOK;
    return eStatusNoService;
}

void SetClientName(const wxString& name)
{
    ClientName() = name.utf8_string();
}

bool WatchPorts(std::function<void()> changed)
{
    bool told = false;
    if (changed)
    {
        ActivateAll();
        for (auto& backend : Backends())
        {
            if (!backend->IsActive())
                continue;
            // The sequencer's clients here only list; they hear nothing of new ports.
            told = backend->HasJack() && !backend->bServerGone.load(std::memory_order_acquire);
            if (!told)
                break;
        }
    }
    // Swapped in one step: no change between the old watcher and the new goes unheard.
    const std::lock_guard<std::mutex> lock(WatcherLock());
    Watcher() = told ? std::move(changed) : nullptr;
    return told;
}

void Disconnect()
{
    for (auto& backend : Backends())
        backend->Deactivate();
}

unsigned Count(EDir dir)
{
    ActivateAll();
    unsigned count = 0;
    for (auto& backend : Backends())
        if (backend->IsActive())
            count += static_cast<unsigned>(backend->PortNames(dir).size());
    return count;
}

std::vector<wxString> ListNames(EDir dir)
{
    ActivateAll();
    std::vector<wxString> names;
    for (auto& backend : Backends())
    {
        if (!backend->IsActive())
            continue;
        for (const std::string& name : backend->PortNames(dir))
            names.push_back(MakeDisplayName(backend->api, name));
    }
    NumberDuplicates(names);
    return names;
}

bool Locate(EDir dir, unsigned index, SEndpoint& endpoint)
{
    ActivateAll();
    for (auto& backend : Backends())
    {
        if (!backend->IsActive())
            continue;
        const std::vector<std::string> names = backend->PortNames(dir);
        const auto n = static_cast<unsigned>(names.size());
        if (index < n)
        {
            endpoint.api = backend->api;
            endpoint.port = index;
            endpoint.name = names[index];
            return true;
        }
        index -= n;
    }
    return false;
}

wxString MakeDisplayName(RtMidi::Api api, const std::string& portName)
{
    std::string name = portName;
    if (api == RtMidi::LINUX_ALSA)
    {
        // "Kettro:Kettro MIDI 1 24:0": the client:port numbers change with every plug-in.
        static const std::regex s_alsaNumbers(R"( [0-9]+:[0-9]+$)");
        name = std::regex_replace(name, s_alsaNumbers, "");
    }
    else if (api == RtMidi::UNIX_JACK)
    {
        // "a2j:Kettro [24] (capture): Kettro MIDI 1": the bridge shows ALSA's client number.
        static const std::regex s_a2jNumber(
            R"(^(a2j:.*) \[[0-9]+\] (\((capture|playback)\): .*)$)");
        name = std::regex_replace(name, s_a2jNumber, "$1 $2");
    }
    wxString display = wxString::FromUTF8(name.c_str(), name.size());
    if (display.empty() && !name.empty())
        display = wxString(name.c_str(), wxConvISO8859_1, name.size());
    return display;
}

void NumberDuplicates(std::vector<wxString>& names)
{
    std::map<wxString, int> seen;
    for (auto& name : names)
    {
        const int n = ++seen[name];
        if (n > 1)
            name << " (" << n << ")";
    }
}

// ---------------------------------------------------------------------------------------------

CInPort::CInPort(const SEndpoint& endpoint, CParser* pParser) : m_pParser(pParser)
{
#if KETTRO_WITH_JACK
    if (endpoint.api == RtMidi::UNIX_JACK)
    {
        m_pJack = std::make_unique<CJackIn>(ClientName(), endpoint.name, pParser);
        if (!m_pJack->IsOpen())
            throw XMMBase<CMIDIIn>(eStatusPortFailed);
        return;
    }
#endif
    try
    {
        m_pIn = std::make_unique<RtMidiIn>(endpoint.api, ClientName().c_str());
    }
    catch (const RtMidiError&)
    {
        throw XMMBase<CMIDIIn>(eStatusPortFailed);
    }
    m_pIn->setErrorCallback(&CErrorSink::Callback, &m_sink);
    m_pIn->ignoreTypes(false, false, false); // SysEx, timing and active sensing all pass
    m_pIn->setCallback(&CInPort::OnMessage, this);
    const int before = ConnectionCount(endpoint, EDir::eSource);
    m_pIn->openPort(endpoint.port, "Input Port");
    if (m_sink.HasError() || !m_pIn->isPortOpen())
    {
        m_pIn.reset();
        throw XMMBase<CMIDIIn>(eStatusPortFailed);
    }
    WaitForNewConnection(endpoint, EDir::eSource, before);
}

CInPort::~CInPort()
{
#if KETTRO_WITH_JACK
    if (m_pJack)
        return; // its destruction stops its callback and reader
#endif
    // Closing the backend's client waits for a running callback; none comes afterwards.
    m_pIn->closePort();
    m_pIn.reset();
}

bool CInPort::Suspend()
{
#if KETTRO_WITH_JACK
    if (!m_pJack)
        return false;
    m_pJack->Suspend();
    return true;
#else
    return false;
#endif
}

bool CInPort::Resume()
{
#if KETTRO_WITH_JACK
    return m_pJack && m_pJack->Resume();
#else
    return false;
#endif
}

void CInPort::OnMessage(double, std::vector<unsigned char>* pMessage, void* pThis)
{
    if (pMessage == nullptr || pMessage->empty())
        return;
    SPacket packet;
    packet.timestamp =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count());
    packet.length = static_cast<uint32_t>(pMessage->size());
    packet.data = pMessage->data();
    SPacketList list;
    list.numPackets = 1;
    list.packets = &packet;
    CMIDIIn::OnMIDI(list, static_cast<CInPort*>(pThis)->m_pParser, nullptr);
}

// ---------------------------------------------------------------------------------------------

COutPort::COutPort(const SEndpoint& endpoint)
{
#if KETTRO_WITH_JACK
    if (endpoint.api == RtMidi::UNIX_JACK)
    {
        m_pJack = std::make_unique<CJackOut>(ClientName(), endpoint.name);
        if (!m_pJack->IsOpen())
            throw XMMBase<CMIDIOut>(eStatusPortFailed);
        m_sender = std::thread(&COutPort::Run, this);
        return;
    }
#endif
    try
    {
        m_pOut = std::make_unique<RtMidiOut>(endpoint.api, ClientName().c_str());
    }
    catch (const RtMidiError&)
    {
        throw XMMBase<CMIDIOut>(eStatusPortFailed);
    }
    m_pOut->setErrorCallback(&CErrorSink::Callback, &m_sink);
    const int before = ConnectionCount(endpoint, EDir::eDestination);
    m_pOut->openPort(endpoint.port, "Output Port");
    if (m_sink.HasError() || !m_pOut->isPortOpen())
    {
        m_pOut.reset();
        throw XMMBase<CMIDIOut>(eStatusPortFailed);
    }
    WaitForNewConnection(endpoint, EDir::eDestination, before);
    m_sender = std::thread(&COutPort::Run, this);
}

COutPort::~COutPort()
{
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_bStop = true;
    }
    m_wake.notify_one();
    m_sender.join();
#if KETTRO_WITH_JACK
    if (m_pJack)
    {
        WaitUntilDrained();
        m_pJack.reset();
        return;
    }
#endif
    m_pOut->closePort();
    m_pOut.reset();
}

#if KETTRO_WITH_JACK
void COutPort::WaitUntilDrained()
{
    // The ring empties once per cycle; a suspended port sends nothing more.
    const auto deadline = std::chrono::steady_clock::now() + kSendRetryWindow;
    while (m_pJack->IsClientActive() && !m_pJack->IsDrained() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(250));
}
#endif

bool COutPort::Suspend()
{
#if KETTRO_WITH_JACK
    if (!m_pJack)
        return false;
    {
        std::unique_lock<std::mutex> lock(m_queueLock);
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_bSending; });
    }
    WaitUntilDrained();
    std::lock_guard<std::mutex> lock(m_sendLock);
    m_pJack->Suspend();
    m_pJack->Discard(); // what could not go out before leaving is not sent long after
    return true;
#else
    return false;
#endif
}

bool COutPort::Resume()
{
#if KETTRO_WITH_JACK
    if (!m_pJack)
        return false;
    std::lock_guard<std::mutex> lock(m_sendLock); // Send reads whether the port is wanted
    return m_pJack->Resume();
#else
    return false;
#endif
}

bool COutPort::Send(const uint8_t* bytes, size_t length)
{
#if KETTRO_WITH_JACK
    if (m_pJack)
        return m_pJack->IsWanted() && m_pJack->Write(bytes, length);
#endif
    m_sink.Clear();
    m_pOut->sendMessage(bytes, length);
    return !m_sink.HasError();
}

void COutPort::SendShort(const uint8_t* bytes, size_t length)
{
    std::lock_guard<std::mutex> lock(m_sendLock);
    Send(bytes, length);
}

void COutPort::Queue(CMIDIHeader* pRequest)
{
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_queue.push_back(pRequest);
    }
    m_wake.notify_one();
}

void COutPort::Transmit(const uint8_t* bytes, size_t length)
{
    // Our JACK ring takes a message of at most its size at once; a longer one goes in parts.
#if KETTRO_WITH_JACK
    const size_t piece = m_pJack ? m_pJack->MaxMessage() : length;
#else
    const size_t piece = length;
#endif
    std::lock_guard<std::mutex> lock(m_sendLock);
    const auto deadline = std::chrono::steady_clock::now() + kSendRetryWindow;
    while (length > 0)
    {
        const size_t n = std::min(length, piece);
        while (!Send(bytes, n))
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        bytes += n;
        length -= n;
    }
}

void COutPort::Run()
{
    for (;;)
    {
        CMIDIHeader* pRequest = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_queueLock);
            m_wake.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
            if (m_queue.empty())
                return; // stopping, and everything has been sent
            pRequest = m_queue.front();
            m_queue.pop_front();
            m_bSending = true;
        }
        Transmit(pRequest->m_pData, pRequest->m_nBytesToSend);
        pRequest->m_nBytesToSend = 0;
        pRequest->m_bComplete.store(true, std::memory_order_release);
        if (pRequest->m_pfnCompletion != nullptr)
            pRequest->m_pfnCompletion(pRequest);
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            m_bSending = false;
        }
        m_idle.notify_all();
    }
}

} // namespace Oskel::MIDI::Service

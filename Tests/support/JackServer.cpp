#include "JackServer.h"
#include "JackRegistry.h"
#include "ScratchDir.h"

#include <jack/jack.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Kettro::Test
{

namespace
{

void Silent(const char*) {}

// libjack prints every failed connection attempt; polling for the server would fill the log.
void SilenceJack()
{
    static const bool s_bDone = []
    {
        jack_set_error_function(Silent);
        jack_set_info_function(Silent);
        return true;
    }();
    (void)s_bDone;
}

std::string FindJackd()
{
    if (const char* p = std::getenv("KETTRO_JACKD"); p != nullptr && *p != '\0')
        return p;
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t begin = 0;
    while (begin <= dirs.size())
    {
        size_t end = dirs.find(':', begin);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(begin, end - begin) + "/jackd";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        begin = end + 1;
    }
    return {};
}

std::string TempDir()
{
    const char* t = std::getenv("TMPDIR");
    return (t != nullptr && *t != '\0') ? t : "/tmp";
}

constexpr auto kSlotWait = std::chrono::seconds(120);

long FileSize(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// Whether the file, from byte offset on, contains the text.
bool LogSays(const std::string& path, long offset, const char* text)
{
    std::ifstream in(path);
    in.seekg(offset);
    const std::string tail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return tail.find(text) != std::string::npos;
}

} // namespace

CJackServer::CJackServer(const std::string& prefix) : CJackServer(prefix, SOptions{}) {}

CJackServer::CJackServer(const std::string& prefix, const SOptions& options)
{
    m_strName = UniqueName(prefix);
    m_bSetDefault = options.setDefault;
    Start(options);
}

CJackServer::~CJackServer()
{
    Stop();
}

bool CJackServer::S_IsReachable(const std::string& name)
{
    SilenceJack();
    jack_status_t status{};
    jack_client_t* client = jack_client_open(
        "kettro-probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
        name.c_str());
    if (client == nullptr)
        return false;
    jack_client_close(client);
    return true;
}

bool CJackServer::IsReachable() const
{
    return m_pProcess && S_IsReachable(m_strName);
}

void CJackServer::Start(const SOptions& options)
{
    SilenceJack();
    const std::string jackd = FindJackd();
    if (jackd.empty())
        throw std::runtime_error("jackd not found (install jackd2)");
    m_strLog = TempDir() + "/" + m_strName + ".log";

    // Real-time scheduling keeps the MIDI cycle on time while the machine is busy (a late
    // client loses the events of that cycle); where it is not permitted, jackd gives up at once
    // and the server runs without it.
    // libjack allows only eight servers on a machine at once (one registry in /dev/shm), and a
    // server that was killed keeps its row: reclaim those first. When parallel tests have taken
    // every row, wait for one to come free.
    const auto deadline = std::chrono::steady_clock::now() + kSlotWait;
    bool bStarted = false;
    for (;;)
    {
        CJackRegistry::S_ReapDead();
        const long logSize = FileSize(m_strLog);
        bStarted = options.realtime && Launch(jackd, options, true);
        if (!bStarted)
            bStarted = Launch(jackd, options, false);
        if (bStarted || !LogSays(m_strLog, logSize, "Too many servers") ||
            std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + ::getpid() % 100));
    }
    if (!bStarted)
        throw std::runtime_error("jackd " + m_strName + " did not start; see " + m_strLog);

    if (m_bSetDefault)
        m_defaultServer.emplace("JACK_DEFAULT_SERVER", m_strName);
}

bool CJackServer::Launch(const std::string& jackd, const SOptions& options, bool bRealtime)
{
    const std::string rate = std::to_string(options.sampleRate);
    const std::string period = std::to_string(options.period);
    std::vector<std::string> args = {jackd, bRealtime ? "--realtime" : "--no-realtime",
                                     "-n",  m_strName,
                                     "-d",  "dummy",
                                     "-r",  rate,
                                     "-p",  period};
    CChildProcess::SOptions child;
    child.strLog = m_strLog;
    child.bAppendLog = true;
    child.nDeathSignal = SIGTERM; // the server dies with the test process, even when that crashes
    m_pProcess = std::make_unique<CChildProcess>(args, child);

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.readyTimeoutMs);
    for (;;)
    {
        if (S_IsReachable(m_strName))
            return true;
        if (!m_pProcess->IsRunning() || std::chrono::steady_clock::now() >= deadline)
        {
            m_pProcess.reset(); // stops and reaps it
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void CJackServer::Stop()
{
    if (!m_pProcess)
        return;
    m_pProcess.reset();
    if (std::getenv("KETTRO_JACK_KEEP_LOG") == nullptr)
        ::unlink(m_strLog.c_str());
    m_defaultServer.reset();
}

void CJackEnvironment::SetUp()
{
    try
    {
        m_pServer = std::make_unique<CJackServer>(m_strPrefix, m_options);
    }
    catch (const std::exception& e)
    {
        // A failure here would make gtest skip every test, and CTest counts skipped tests as
        // passed. Without a server the MIDI tests cannot run: end the program as failed.
        std::fprintf(stderr, "no private JACK server: %s\n", e.what());
        std::fflush(stderr);
        std::_Exit(1);
    }
}

void CJackEnvironment::TearDown()
{
    m_pServer.reset();
}

CJackEnvironment& UseJackServer(const std::string& prefix, unsigned period)
{
    static CJackEnvironment* const s_pEnvironment = [&]
    {
        CJackServer::SOptions options;
        options.period = period;
        return static_cast<CJackEnvironment*>(
            ::testing::AddGlobalTestEnvironment(new CJackEnvironment(prefix, options)));
    }();
    return *s_pEnvironment;
}

} // namespace Kettro::Test

namespace Kettro::Test
{
bool WaitForJackConnections(const std::vector<std::string>& ports,
                            std::chrono::milliseconds timeout, int connections)
{
    jack_status_t status{};
    jack_client_t* client =
        jack_client_open(UniqueName("kettro-wait").c_str(), JackNoStartServer, &status);
    if (client == nullptr)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool connected = false;
    while (!connected && std::chrono::steady_clock::now() < deadline)
    {
        connected = true;
        for (const std::string& name : ports)
        {
            const jack_port_t* port = jack_port_by_name(client, name.c_str());
            if (port == nullptr || jack_port_connected(port) < connections)
                connected = false;
        }
        if (!connected)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    jack_client_close(client);
    return connected;
}
} // namespace Kettro::Test

#include "JackServer.h"

#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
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

bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

CJackServer::CJackServer(const std::string& prefix) : CJackServer(prefix, SOptions{}) {}

CJackServer::CJackServer(const std::string& prefix, const SOptions& options)
{
    static std::atomic<unsigned> s_counter{0};
    m_strName = prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(s_counter++);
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
    return m_pid > 0 && S_IsReachable(m_strName);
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
    // libjack allows only a few servers on a machine at once (one registry in /dev/shm); when
    // parallel tests have taken every slot, wait for one to come free.
    const auto deadline = std::chrono::steady_clock::now() + kSlotWait;
    bool bStarted = false;
    for (;;)
    {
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
    {
        if (const char* old = std::getenv("JACK_DEFAULT_SERVER"))
        {
            m_bHadDefault = true;
            m_strOldDefault = old;
        }
        ::setenv("JACK_DEFAULT_SERVER", m_strName.c_str(), 1);
    }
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
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const int logFd = ::open(m_strLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
    {
        if (logFd >= 0)
            ::close(logFd);
        if (nullFd >= 0)
            ::close(nullFd);
        throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
    }
    if (pid == 0)
    {
        // Only async-signal-safe calls until exec. The server dies with the test process even
        // when that crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        if (nullFd >= 0)
            ::dup2(nullFd, 0);
        if (logFd >= 0)
        {
            ::dup2(logFd, 1);
            ::dup2(logFd, 2);
        }
        ::execv(jackd.c_str(), argv.data());
        ::_exit(127);
    }
    if (logFd >= 0)
        ::close(logFd);
    if (nullFd >= 0)
        ::close(nullFd);
    m_pid = pid;

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.readyTimeoutMs);
    for (;;)
    {
        if (S_IsReachable(m_strName))
            return true;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
        {
            m_pid = -1;
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline)
        {
            Kill();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void CJackServer::Kill()
{
    ::kill(m_pid, SIGTERM);
    if (!WaitForExit(m_pid, std::chrono::seconds(5)))
    {
        ::kill(m_pid, SIGKILL);
        WaitForExit(m_pid, std::chrono::seconds(5));
    }
    m_pid = -1;
}

void CJackServer::Stop()
{
    if (m_pid <= 0)
        return;
    Kill();
    if (std::getenv("KETTRO_JACK_KEEP_LOG") == nullptr)
        ::unlink(m_strLog.c_str());

    if (m_bSetDefault)
    {
        if (m_bHadDefault)
            ::setenv("JACK_DEFAULT_SERVER", m_strOldDefault.c_str(), 1);
        else
            ::unsetenv("JACK_DEFAULT_SERVER");
    }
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

} // namespace Kettro::Test

// Signals reach the watch's thread through a pipe: the handler only writes a byte, which is
// all that is safe in a signal handler.
#include "Oskel/Platform/QuitWatch.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace Oskel::Platform
{

namespace
{
constexpr std::array<int, 3> kQuitSignals = {SIGTERM, SIGINT, SIGHUP};
constexpr char kQuit = 'q';
constexpr char kStop = 's';

// The write end of the running watch's pipe, for the handler.
std::atomic<int> g_writeEnd{-1};

extern "C" void OnQuitSignal(int)
{
    const int saved = errno;
    const int fd = g_writeEnd.load();
    if (fd >= 0)
    {
        const char quit = kQuit;
        [[maybe_unused]] const ssize_t written = ::write(fd, &quit, 1);
    }
    errno = saved;
}
} // namespace

class CQuitWatch::CImpl
{
public:
    explicit CImpl(std::function<void()> onQuit) : m_onQuit(std::move(onQuit))
    {
        if (::pipe(m_pipe.data()) != 0)
            return;
        for (const int fd : m_pipe)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        // A burst of signals while the thread is busy must never block the handler.
        ::fcntl(m_pipe[1], F_SETFL, O_NONBLOCK);
        g_writeEnd = m_pipe[1];
        m_thread = std::thread([this] { Run(); });
        struct sigaction action = {};
        action.sa_handler = OnQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < kQuitSignals.size(); ++i)
            ::sigaction(kQuitSignals[i], &action, &m_previous[i]);
    }

    ~CImpl()
    {
        if (!m_thread.joinable())
            return;
        for (std::size_t i = 0; i < kQuitSignals.size(); ++i)
            ::sigaction(kQuitSignals[i], &m_previous[i], nullptr);
        g_writeEnd = -1;
        // A full pipe wakes the thread as well, and it then sees m_bStopping.
        m_bStopping = true;
        const char stop = kStop;
        while (::write(m_pipe[1], &stop, 1) < 0 && errno == EINTR)
        {
        }
        m_thread.join();
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }

    CImpl(const CImpl&) = delete;
    CImpl& operator=(const CImpl&) = delete;

private:
    void Run()
    {
        for (;;)
        {
            char byte = 0;
            const ssize_t count = ::read(m_pipe[0], &byte, 1);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0 || byte == kStop || m_bStopping)
                return;
            m_onQuit();
        }
    }

    std::function<void()> m_onQuit;
    std::array<int, 2> m_pipe = {-1, -1};
    std::array<struct sigaction, kQuitSignals.size()> m_previous = {};
    std::atomic<bool> m_bStopping{false};
    std::thread m_thread;
};

CQuitWatch::CQuitWatch(std::function<void()> onQuit)
    : m_pImpl(std::make_unique<CImpl>(std::move(onQuit)))
{
}

CQuitWatch::~CQuitWatch() = default;

} // namespace Oskel::Platform

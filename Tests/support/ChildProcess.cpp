/*
 * Runs a program for a test, with its standard streams tied to pipes, a log file or /dev/null, and
 * controls it until it ends. The constructor forks, and returns only once a report pipe has told
 * whether exec worked. After that, Reap() is the one place that collects the exit status and
 * clears m_pid; IsRunning, Wait, Stop and Kill all rely on it. The destructor stops a child that
 * still runs.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Kettro::Test
{

namespace
{

// A descriptor closed when it goes out of scope, unless released.
class CFd
{
public:
    CFd() = default;
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd() { Reset(); }
    // A copy would close the same number twice, and the second close could hit a descriptor opened
    // in between.
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;

    int Get() const { return m_fd; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

struct SPipe
{
    CFd read;
    CFd write;
    void Open()
    {
        int fds[2];
        // Close-on-exec keeps these ends out of other programs started meanwhile. A stray copy of
        // a write end would hold back the end of file.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
        read.Reset(fds[0]);
        write.Reset(fds[1]);
    }
};

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(char* const* argv, pid_t parent, int deathSignal, int in, int out,
                            int err, int report)
{
    ::prctl(PR_SET_PDEATHSIG, deathSignal);
    if (::getppid() != parent) // the parent died before the signal was armed
        ::_exit(127);
    // dup2 clears close-on-exec on the standard streams; every other descriptor is closed,
    // the report pipe last (exec closes it).
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
    {
        // Saved first, because the write may change errno.
        const int e = errno;
        (void)!::write(report, &e, sizeof e);
        ::_exit(127);
    }
    // With the report pipe at 7, this closes 3 to 6 and then 8 upwards. At 3 there is nothing
    // below it to close, so the first range is skipped.
    const unsigned keep = static_cast<unsigned>(report);
    if (keep > 3)
        ::close_range(3, keep - 1, 0);
    ::close_range(keep + 1, ~0U, 0);
    ::execv(argv[0], argv);
    // Reached only when exec failed.
    const int e = errno;
    (void)!::write(report, &e, sizeof e);
    ::_exit(127);
}

// An exit code is passed on as it is, and a signal becomes 128 plus its number, as in a shell:
// exit 3 gives 3, SIGKILL (9) gives 137.
int StatusOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

CChildProcess::CChildProcess(const std::vector<std::string>& argv) : CChildProcess(argv, SOptions{})
{
}

CChildProcess::CChildProcess(const std::vector<std::string>& argv, SOptions options)
    : m_options(std::move(options))
{
    if (argv.empty())
        throw std::invalid_argument("CChildProcess: no program");
    // Everything the child needs is prepared before fork.
    std::vector<std::string> args = argv;
    // These pointers lead into args, which must stay unchanged until the fork. Allocating in the
    // child could hang on a lock that another thread held at that moment.
    std::vector<char*> cargv;
    cargv.reserve(args.size() + 1);
    for (std::string& a : args)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);

    CFd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (devNull.Get() < 0)
        throw std::runtime_error("cannot open /dev/null");
    CFd log;
    if (!m_options.strLog.empty())
    {
        const int mode = m_options.bAppendLog ? O_APPEND : O_TRUNC;
        log.Reset(::open(m_options.strLog.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | mode, 0644));
        if (log.Get() < 0)
            throw std::runtime_error("cannot create " + m_options.strLog);
    }
    SPipe in;
    SPipe out;
    SPipe report;
    if (m_options.bPipeStdin)
    {
        // A child that stops reading makes Write() fail instead of ending the test program.
        static const bool s_bIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
        (void)s_bIgnored;
        in.Open();
    }
    if (m_options.bPipeStdout)
        out.Open();
    report.Open();

    const int childIn = m_options.bPipeStdin ? in.read.Get() : devNull.Get();
    const int childErr = log.Get() >= 0 ? log.Get() : 2;
    // A stdout pipe wins over the log, which then gets stderr alone. With neither, the child
    // writes to the test program's own output.
    const int childOut = m_options.bPipeStdout ? out.write.Get() : (log.Get() >= 0 ? log.Get() : 1);

    // Taken before the fork, so that the child can compare it with its parent at that time.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
    if (pid == 0)
        ExecChild(cargv.data(), parent, m_options.nDeathSignal, childIn, childOut, childErr,
                  report.write.Get());
    m_pid = pid;
    // The parent must drop its own write end, or the read below would never see the end of file.
    report.write.Reset();

    // End of file on the report pipe: exec succeeded. An errno: it did not.
    int error = 0;
    ssize_t n = 0;
    do
        n = ::read(report.read.Get(), &error, sizeof error);
    while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof error))
    {
        // The child is already on its way out, so this wait is short. It has to happen here, since
        // no destructor runs when a constructor throws.
        Reap(0);
        throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(error));
    }
    // Only now do the descriptors leave their guards, so each earlier throw closes them. The
    // child's ends close with the pipes at the end of this constructor.
    if (m_options.bPipeStdin)
        m_fdIn = in.write.Release();
    if (m_options.bPipeStdout)
        m_fdOut = out.read.Release();
}

CChildProcess::~CChildProcess()
{
    Stop();
}

// Returns true once there is no child left to wait for. With flags 0 it blocks until then; with
// WNOHANG it returns false while the child runs.
bool CChildProcess::Reap(int flags)
{
    if (m_pid <= 0)
        return true;
    int status = 0;
    pid_t r = 0;
    do
        r = ::waitpid(m_pid, &status, flags);
    while (r < 0 && errno == EINTR);
    if (r == 0)
        return false;
    // If waitpid itself fails, the real status is unknown and 128 stands in for it.
    m_nStatus = r == m_pid ? StatusOf(status) : 128;
    // A cleared pid keeps later calls from signalling an unrelated process that got the same
    // number. Stdout stays open, so output left in the pipe can still be read.
    m_pid = -1;
    CloseStdin();
    return true;
}

bool CChildProcess::IsRunning()
{
    return !Reap(WNOHANG);
}

// A pipe may take part of the text, so the rest is sent again from done: if 6 of 10 bytes went,
// the next write sends 4. Blocks while the pipe is full.
bool CChildProcess::Write(const std::string& text)
{
    size_t done = 0;
    while (m_fdIn >= 0 && done < text.size())
    {
        const ssize_t n = ::write(m_fdIn, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return m_fdIn >= 0;
}

void CChildProcess::CloseStdin()
{
    if (m_fdIn >= 0)
        ::close(m_fdIn);
    m_fdIn = -1;
}

void CChildProcess::CloseStdout()
{
    if (m_fdOut >= 0)
        ::close(m_fdOut);
    m_fdOut = -1;
}

bool CChildProcess::ReadLine(std::string& line, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        // Pending text is searched before the time is checked, so a complete line is returned even
        // with a timeout of 0. From "ab\ncd" the caller gets "ab", and "cd" waits for its line
        // end.
        const size_t eol = m_strPending.find('\n');
        if (eol != std::string::npos)
        {
            line = m_strPending.substr(0, eol);
            m_strPending.erase(0, eol + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (m_fdOut < 0 || left.count() <= 0)
            return false;
        pollfd p{m_fdOut, POLLIN, 0};
        // A timeout and an interrupted poll both go round again, and the deadline check above
        // decides.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[65536];
        const ssize_t n = ::read(m_fdOut, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // At the end of the output a last line without a newline is not returned; it stays
        // pending.
        if (n <= 0)
            return false;
        m_strPending.append(buffer, static_cast<size_t>(n));
    }
}

std::optional<int> CChildProcess::Wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The child is checked before the clock, so even a timeout of 0 yields the status of one that
    // has ended. An empty result leaves the child running.
    while (!Reap(WNOHANG))
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return m_nStatus;
}

int CChildProcess::Stop()
{
    CloseStdout(); // output nobody reads must not hold the child up
    if (m_pid > 0)
    {
        ::kill(m_pid, m_options.nStopSignal);
        // A child that outlasts the grace period is killed, so Stop() does not return while it
        // still runs. Called again, it just returns the stored status.
        if (!Wait(m_options.stopGrace))
            Kill();
    }
    return m_nStatus;
}

int CChildProcess::Kill()
{
    if (m_pid > 0)
    {
        ::kill(m_pid, SIGKILL);
        // SIGKILL cannot be caught or ignored, so a wait without a time limit is acceptable here.
        Reap(0);
    }
    CloseStdout();
    return m_nStatus;
}

} // namespace Kettro::Test

/*
 * Runs a program as a child process, collects its standard output through a pipe and ends it with
 * SIGTERM. The constructor starts it, WaitReady reads until the line "ready" arrives, and Stop,
 * which the destructor also calls, ends it and keeps its exit status.
 */
#include "kettro-sim/Process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace Sim
{

CSimProcess::CSimProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& errFile)
{
    // Everything the child needs is prepared before fork: only async-signal-safe calls after.
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into argStrings, which must not change from here until execv.
    for (std::string& arg : argStrings)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int err = -1;
    if (!errFile.empty())
    {
        err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (err < 0)
            throw std::runtime_error("cannot create " + errFile);
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
    {
        if (err >= 0)
            close(err);
        throw std::runtime_error("pipe failed");
    }
    m_pid = fork();
    if (m_pid == 0)
    {
        // The descriptors made by dup2 do not inherit close-on-exec, so they survive execv while
        // the originals close.
        dup2(out[1], STDOUT_FILENO);
        if (err >= 0)
            dup2(err, STDERR_FILENO);
        execv(argv[0], argv.data());
        // _exit skips the exit handlers and stream buffers copied from the parent.
        _exit(127);
    }
    // While the parent held this end open, read would never report the end of output.
    close(out[1]);
    if (err >= 0)
        close(err);
    if (m_pid < 0)
    {
        close(out[0]);
        throw std::runtime_error("fork failed");
    }
    m_fdOut = out[0];
}

CSimProcess::~CSimProcess()
{
    Stop();
    if (m_fdOut >= 0)
        close(m_fdOut);
}

bool CSimProcess::WaitReady(std::chrono::milliseconds timeout)
{
    using TClock = std::chrono::steady_clock;
    const auto end = TClock::now() + timeout;
    while (m_strOut.find("ready\n") == std::string::npos)
    {
        // Recomputed each round, so output arriving in pieces cannot stretch the timeout.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - TClock::now());
        pollfd fd{m_fdOut, POLLIN, 0};
        if (m_fdOut < 0 || left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[256];
        const ssize_t n = read(m_fdOut, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        m_strOut.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

int CSimProcess::Stop()
{
    if (m_pid > 0)
    {
        kill(m_pid, SIGTERM);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        // Death by a signal gives 128 plus its number: 143 for SIGTERM.
        m_nStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // Makes a second Stop return the stored status without signalling a process id that may
        // have been reused.
        m_pid = -1;
    }
    return m_nStatus;
}

} // namespace Sim

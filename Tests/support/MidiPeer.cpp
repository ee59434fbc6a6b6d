#include "MidiPeer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef KETTRO_MIDI_PEER_PATH
#error "KETTRO_MIDI_PEER_PATH must name the kettro-midi-peer program"
#endif

namespace Kettro::Test
{

namespace
{

bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

CMidiPeer::CMidiPeer(const std::string& name) : CMidiPeer(name, SOptions{}) {}

CMidiPeer::CMidiPeer(const std::string& name, const SOptions& options) : m_strName(name)
{
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (::pipe2(fromChild, O_CLOEXEC) != 0)
    {
        ::close(toChild[0]);
        ::close(toChild[1]);
        throw std::runtime_error("pipe failed");
    }
    std::string path = KETTRO_MIDI_PEER_PATH;
    std::string nameArg = "--name";
    std::string echoArg = "--echo";
    std::string quietArg = "--quiet";
    std::vector<char*> argv = {path.data(), nameArg.data(), m_strName.data()};
    if (options.echo)
        argv.push_back(echoArg.data());
    if (options.quiet)
        argv.push_back(quietArg.data());
    argv.push_back(nullptr);

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    m_pid = pid;
    m_fdIn = toChild[1];
    m_fdOut = fromChild[0];

    std::string line;
    if (!ReadLine(line, std::chrono::seconds(10)) || line != "READY")
    {
        Kill();
        throw std::runtime_error("kettro-midi-peer " + m_strName + " did not start");
    }
}

CMidiPeer::~CMidiPeer()
{
    if (m_fdOut >= 0)
    {
        ::close(m_fdOut); // reports nobody reads must not hold the peer up
        m_fdOut = -1;
    }
    if (m_pid > 0)
    {

        static const char kQuit[] = "QUIT\n";
        if (::write(m_fdIn, kQuit, sizeof kQuit - 1) < 0 ||
            !WaitForExit(m_pid, std::chrono::seconds(5)))
            Kill();
        m_pid = -1;
    }
    if (m_fdIn >= 0)
        ::close(m_fdIn);
    if (m_fdOut >= 0)
        ::close(m_fdOut);
}

void CMidiPeer::Kill()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    WaitForExit(m_pid, std::chrono::seconds(5));
    m_pid = -1;
}

void CMidiPeer::Send(const std::vector<uint8_t>& bytes)
{
    std::string line = "TX";
    char hex[4];
    for (uint8_t b : bytes)
    {
        std::snprintf(hex, sizeof hex, " %02X", b);
        line += hex;
    }
    line += '\n';
    size_t done = 0;
    while (done < line.size())
    {
        const ssize_t n = ::write(m_fdIn, line.data() + done, line.size() - done);
        if (n <= 0)
            throw std::runtime_error("kettro-midi-peer is gone");
        done += static_cast<size_t>(n);
    }
}

bool CMidiPeer::ReadLine(std::string& line, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        const size_t eol = m_strPending.find('\n');
        if (eol != std::string::npos)
        {
            line = m_strPending.substr(0, eol);
            m_strPending.erase(0, eol + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{m_fdOut, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buf[65536];
        const ssize_t n = ::read(m_fdOut, buf, sizeof buf);
        if (n <= 0)
            return false;
        m_strPending.append(buf, static_cast<size_t>(n));
    }
}

bool CMidiPeer::WaitReceived(std::vector<uint8_t>& bytes, std::chrono::milliseconds timeout)
{
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadLine(line, left))
            return false;
        if (line.rfind("RX", 0) != 0)
            continue;
        bytes.clear();
        std::istringstream in(line.substr(2));
        std::string tok;
        while (in >> tok)
            bytes.push_back(static_cast<uint8_t>(std::stoul(tok, nullptr, 16)));
        return true;
    }
}

} // namespace Kettro::Test

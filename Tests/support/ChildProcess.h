// A program run as a child process of the test. The child dies with the test process (a
// parent-death signal, also when the test crashes), inherits no descriptor of the test but its
// three standard streams, and is always reaped: the destructor stops it and waits for it.
#pragma once

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Kettro::Test
{

class CChildProcess
{
public:
    struct SOptions
    {
        bool bPipeStdin = false;  // Write() feeds the child's stdin; otherwise it reads /dev/null
        bool bPipeStdout = false; // ReadLine() reads the child's stdout; otherwise see strLog
        // Where stdout (unless piped) and stderr go; empty: this process's own streams.
        std::string strLog;
        bool bAppendLog = false;    // append to strLog instead of truncating it
        int nDeathSignal = SIGKILL; // what the child gets when this process dies
        int nStopSignal = SIGTERM;  // what Stop() sends first
        std::chrono::milliseconds stopGrace = std::chrono::seconds(5); // then SIGKILL
    };

    // Starts argv[0] (a path, no search) with the arguments. Throws std::runtime_error when the
    // program cannot be started (the exec error included).
    explicit CChildProcess(const std::vector<std::string>& argv);
    CChildProcess(const std::vector<std::string>& argv, SOptions options);
    ~CChildProcess(); // Stop()
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    pid_t GetPid() const { return m_pid; }
    // True until the child has ended (an ended child is reaped here).
    bool IsRunning();

    // Writes the text to the child's stdin; false when the child no longer reads it.
    bool Write(const std::string& text);
    // Ends the child's stdin (it reads end of file).
    void CloseStdin();
    // The next line of the child's stdout without its newline; false at end of output or when
    // the time runs out first.
    bool ReadLine(std::string& line, std::chrono::milliseconds timeout);
    // Ends the child's stdout on this side, so that the child never waits for a reader.
    void CloseStdout();

    // Waits for the child to end: its exit status (128 + signal when a signal ended it), or
    // nothing when the time runs out first.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    // Sends the stop signal, waits up to the grace time, then kills; returns the exit status.
    // Later calls return the same status.
    int Stop();
    // Kills the child with SIGKILL at once and reaps it; returns the exit status.
    int Kill();

private:
    bool Reap(int flags);

    SOptions m_options;
    pid_t m_pid = -1;
    int m_fdIn = -1;
    int m_fdOut = -1;
    int m_nStatus = -1;
    std::string m_strPending; // stdout read but not yet returned as a line
};

} // namespace Kettro::Test

#pragma once

// The kettro-sim program as a child process, for tests that want the stand-in instrument out
// of their own process (a process of its own shares no state with the code under test).
//
// Link the CMake target kettro-sim-program to get KETTRO_SIM_PROGRAM, the program's path, and
// the dependency that builds it:
//
//     Sim::CSimProcess sim(KETTRO_SIM_PROGRAM, {"--name", "Kettro-t2", "--delay", "200"});
//     ASSERT_TRUE(sim.WaitReady());
//     ...
//     EXPECT_EQ(sim.Stop(), 0);
//
// The child inherits the environment, JACK_DEFAULT_SERVER included. POSIX only.

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Sim
{

class CSimProcess
{
public:
    // Starts the program with the arguments. Its standard error goes to errFile if one is
    // given (truncated), else to this process's standard error. Throws std::runtime_error if
    // the process cannot be created.
    CSimProcess(const std::string& program, const std::vector<std::string>& args,
                const std::string& errFile = {});
    ~CSimProcess(); // Stop() if still running
    CSimProcess(const CSimProcess&) = delete;
    CSimProcess& operator=(const CSimProcess&) = delete;

    // Waits until the program prints "ready" (its ports are open). False if it ends or the time
    // runs out first.
    bool WaitReady(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

    // Ends the program with SIGTERM, waits for it and returns its exit status (128 + signal if
    // a signal ended it). Later calls return the same status.
    int Stop();

    pid_t GetPid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_fdOut = -1;
    int m_nStatus = -1;
    std::string m_strOut; // standard output read so far
};

} // namespace Sim

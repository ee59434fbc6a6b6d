// The stand-in instrument (the kettro-sim program) as a child process of the test, on the JACK
// server this process uses (JACK_DEFAULT_SERVER is inherited):
//
//     CSimProcess sim({"--name", name, "--api", "jack"}, dir / "sim.log");
//     ASSERT_TRUE(sim.WaitReady());
//     ...
//     EXPECT_EQ(sim.Stop(), 0);
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace Kettro::Test
{

// The path of the kettro-sim program of this build.
const char* SimProgramPath();

class CSimProcess
{
public:
    // Starts kettro-sim with the arguments; its stderr goes to logFile (truncated) if one is
    // given. Throws std::runtime_error when the program cannot be started.
    explicit CSimProcess(const std::vector<std::string>& args, const std::string& logFile = {});

    // Waits until the program prints "ready" (its ports are open). False if it ends or the
    // time runs out first.
    bool WaitReady(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Ends the program with SIGTERM and returns its exit status (128 + signal if a signal ended
    // it). Later calls return the same status.
    int Stop() { return m_process.Stop(); }

private:
    CChildProcess m_process;
};

} // namespace Kettro::Test

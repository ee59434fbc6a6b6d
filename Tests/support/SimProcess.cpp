/*
 * Builds the command line and options for the child process, then follows its standard output
 * until the line that reports it ready.
 */
#include "SimProcess.h"

#ifndef KETTRO_SIM_PROGRAM
#error "KETTRO_SIM_PROGRAM must name the kettro-sim program"
#endif

namespace Kettro::Test
{

namespace
{

std::vector<std::string> SimArgv(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{KETTRO_SIM_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

CChildProcess::SOptions SimOptions(const std::string& logFile)
{
    CChildProcess::SOptions options;
    // WaitReady reads this pipe; its ready line arrives no other way.
    options.bPipeStdout = true;
    options.strLog = logFile;
    return options;
}

} // namespace

const char* SimProgramPath()
{
    return KETTRO_SIM_PROGRAM;
}

CSimProcess::CSimProcess(const std::vector<std::string>& args, const std::string& logFile)
    : m_process(SimArgv(args), SimOptions(logFile))
{
}

bool CSimProcess::WaitReady(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Other lines are skipped, and each read gets only the time still left: with 10 s in total
        // and a line after 4 s, the next read waits at most 6 s.
        if (left.count() <= 0 || !m_process.ReadLine(line, left))
            return false;
        if (line == "ready")
            return true;
    }
}

} // namespace Kettro::Test

// kettro-sim: the stand-in instrument as a program. See GetUsage() for the command line.

#include "kettro-sim/Banks.h"
#include "kettro-sim/Options.h"
#include "kettro-sim/Simulator.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>

namespace
{

bool LoadBanks(const Sim::SOptions& options, Sim::CBanks* banks, std::string* error)
{
    return options.strStateDir.empty() || banks->Load(options.strStateDir, error);
}

int Fail(const std::string& error)
{
    std::cerr << "kettro-sim: " << error << std::endl;
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    Sim::SCommandLine cmd;
    std::string error;
    if (!Sim::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), &cmd, &error))
    {
        std::cerr << "kettro-sim: " << error << std::endl;
        return 2;
    }
    const Sim::SOptions& options = cmd.options;

    switch (cmd.command)
    {
    case Sim::SCommandLine::ECommand::eHelp:
        std::cout << Sim::GetUsage();
        return 0;
    case Sim::SCommandLine::ECommand::ePrintBank:
    case Sim::SCommandLine::ECommand::eExportBank:
    {
        Sim::CBanks banks(Sim::CBanks::S_KitBankCnt(options.nBuild), options.nSeed);
        if (!LoadBanks(options, &banks, &error))
            return Fail(error);
        if (cmd.command == Sim::SCommandLine::ECommand::ePrintBank)
        {
            std::cout << banks.FormatBank(cmd.kind, cmd.nBank) << std::flush;
            return 0;
        }
        if (!banks.ExportBank(cmd.strExportDir, cmd.kind, cmd.nBank, &error))
            return Fail(error);
        return 0;
    }
    case Sim::SCommandLine::ECommand::eRun:
        break;
    }

    // The signals that end the program are taken by sigwait below; blocked before any MIDI
    // thread starts, so those threads inherit the mask and never see them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Sim::CSimulator sim(options);
    if (!sim.Open(&error))
        return Fail(error);
    // The line a parent process waits for before it talks to the ports.
    std::cout << "ready" << std::endl;

    int signal = 0;
    sigwait(&stopSignals, &signal);
    sim.Close();
    const std::string stateError = sim.GetInstrument().GetStateError();
    if (!stateError.empty())
        return Fail("saving the state failed: " + stateError);
    return 0;
}

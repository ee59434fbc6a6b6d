// The command line as its users run it, as whole processes:
//   BM_Backup      `kettro-cli backup` of every bank (8 kit + 8 drum banks of 50 programs)
//                  against the stand-in on a private JACK server, next to the pacing floor of
//                  16 banks x 50 requests x 100 ms (counter ratio_to_floor; goal: <= 1.02).
//   BM_Show / BM_UnzipList
//                  `kettro-cli show` of a 50-program bank archive and `unzip -l` of the same
//                  file, side by side.
//   BM_ReadArchive what `show` does inside the process (Bank::ReadArchive: unpack, verify
//                  every program), apart from starting the program and its libraries.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include "BankArchive.h"
#include "JackServer.h"
#include "BankFiles.h"
#include "ScratchDir.h"
#include "kettro-sim/Simulator.h"

extern char** environ;

namespace
{
constexpr double kFloorSeconds = 16 * 50 * 0.100;

// Runs the program to its end with its output discarded; its exit status.
int Run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + args[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_Backup(benchmark::State& state)
{
    Kettro::Test::CJackServer jack("kettro-cli-bench");
    Kettro::Test::CScratchDir scratch{
        Kettro::Test::CScratchDir::eAsTmpDir}; // also the program's HOME: no remembered ports, no
                                               // leftovers
    setenv("HOME", scratch.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    Sim::SOptions options;
    options.strName = "Bench" + std::to_string(getpid());
    options.strApi = "jack";
    Sim::CSimulator sim(options);
    std::string error;
    if (!sim.Open(&error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    int run = 0;
    for (auto _ : state)
    {
        const std::string folder = scratch / ("backup" + std::to_string(run++));
        const auto start = std::chrono::steady_clock::now();
        const int status = Run({KETTRO_CLI_PROGRAM, "--quiet", "--in", sim.GetOutputPortName(),
                                "--out", sim.GetInputPortName(), "backup", folder});
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (status != 0)
            state.SkipWithError("backup failed");
        state.counters["floor_s"] = kFloorSeconds;
        state.counters["ratio_to_floor"] = seconds / kFloorSeconds;
    }
}
BENCHMARK(BM_Backup)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// A bank archive of 50 kit programs of 248 bytes, made once per run.
const std::string& Archive()
{
    static Kettro::Test::CScratchDir s_scratch{Kettro::Test::CScratchDir::eAsTmpDir};
    static const std::string s_archive = []
    {
        std::vector<std::pair<std::string, Bytes>> files;
        for (unsigned entry = 0; entry < 50; ++entry)
        {
            char name[32];
            std::snprintf(name, sizeof name, "Kit %03u.kxrk", entry);
            files.emplace_back(name, MakeBin({"kxrk", 0, entry, 1, Bytes(248, entry & 0x7F)}));
        }
        std::string path = s_scratch / "fifty.kxr_kitbank";
        if (!MakeZip(path, files))
            throw std::runtime_error("zip failed");
        return path;
    }();
    return s_archive;
}

void BM_Show(benchmark::State& state)
{
    const std::string& archive = Archive();
    for (auto _ : state)
        if (Run({KETTRO_CLI_PROGRAM, "show", archive}) != 0)
            state.SkipWithError("show failed");
}
BENCHMARK(BM_Show)->Unit(benchmark::kMillisecond);

void BM_UnzipList(benchmark::State& state)
{
    const std::string& archive = Archive();
    for (auto _ : state)
        if (Run({"/usr/bin/unzip", "-l", archive}) != 0)
            state.SkipWithError("unzip -l failed");
}
BENCHMARK(BM_UnzipList)->Unit(benchmark::kMillisecond);

void BM_ReadArchive(benchmark::State& state)
{
    static wxInitializer s_toolkit;
    const wxString archive = Archive();
    for (auto _ : state)
        if (!Bank::ReadArchive(archive).bOk)
            state.SkipWithError("the archive was refused");
}
BENCHMARK(BM_ReadArchive)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();

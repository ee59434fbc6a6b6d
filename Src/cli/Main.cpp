// kettro-cli: the bank engine of Kettro Manager from a terminal. This program reads the command
// line, answers --help and --version and shows a bank archive offline (show) without loading
// any toolkit, so that it starts as fast as the system's own tools. Every command that talks to
// the instrument runs in kettro-cli-midi, installed beside it, with the same command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <Oskel/Platform/Files.h>
#include <Oskel/Platform/Process.h>

#include <nlohmann/json.hpp>

#include "Args.h"
#include "BankFile.h"
#include "CliWords.h"

namespace
{
using namespace Cli;

int Show(const std::string& file, bool json)
{
    const Bank::SArchiveFile archive = Bank::ReadArchiveFile(file);
    if (json)
    {
        nlohmann::json out;
        out["file"] = file;
        out["ok"] = archive.bOk;
        if (archive.bKnownKind)
            out["kind"] = archive.eKind == Bank::eKit ? "kit" : "drum";
        else
            out["kind"] = nullptr;
        out["programs"] = nlohmann::json::array();
        for (const Bank::SProgramFile& program : archive.programs)
        {
            nlohmann::json entry = {{"entry", program.nEntry},
                                    {"version", program.nVersion},
                                    {"size", program.data.size()},
                                    {"name", program.name}};
            if (program.nEntry == Bank::kNoEntry)
                entry["entry"] = nullptr;
            if (!program.problem.empty())
                entry["problem"] = program.problem;
            out["programs"].push_back(entry);
        }
        if (!archive.bOk)
            out["error"] = archive.error;
        // Names that are not UTF-8 are shown with replacement characters rather than refused.
        std::printf("%s\n",
                    out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    }
    else if (archive.bOk)
    {
        // Names reach the terminal escaped: a newline or an escape code in an entry's name
        // neither breaks the table nor acts on the terminal.
        std::printf("%s: %zu %s program%s\n", CliWords::Escaped(file).c_str(),
                    archive.programs.size(), archive.eKind == Bank::eKit ? "kit" : "drum",
                    archive.programs.size() == 1 ? "" : "s");
        std::printf("%5s  %7s  %5s  %s\n", "entry", "version", "size", "file");
        for (const Bank::SProgramFile& program : archive.programs)
            std::printf("%5u  %7u  %5zu  %s\n", program.nEntry, program.nVersion,
                        program.data.size(), CliWords::Escaped(program.name).c_str());
    }
    if (!archive.bOk)
    {
        std::fprintf(stderr, "%s: %s\n", CliWords::Escaped(file).c_str(),
                     CliWords::Escaped(archive.error).c_str());
        return kExitFailed;
    }
    return kExitDone;
}

// Runs kettro-cli-midi in place of this process: beside this program in a build, in the
// private program folder once installed. Returns only when neither can be run.
int RunMidiProgram(char** argv)
{
    namespace Platform = Oskel::Platform;
    const Platform::Path self = Platform::OwnProgramPath();
    const Platform::Path folder = self.empty() ? Platform::Path(".") : self.parent_path();
    const Platform::Path name =
        self.has_extension() ? "kettro-cli-midi" + self.extension().string() : "kettro-cli-midi";
    const Platform::Path candidates[] = {folder / name,
                                         folder / KETTRO_CLI_MIDI_FROM_BINDIR / name};
    int error = ENOENT;
    for (const Platform::Path& program : candidates)
    {
        const int failure = Platform::RunInstead(program, argv);
        if (failure != ENOENT)
            error = failure;
    }
    std::fprintf(stderr, "kettro-cli: cannot run kettro-cli-midi (%s): %s\n",
                 Platform::Utf8FromPath(candidates[1]).c_str(), std::strerror(error));
    return kExitFailed;
}
} // namespace

int main(int argc, char** argv)
{
    // File names of any characters, on Windows too.
    Oskel::Platform::CUtf8Argv utf8(argc, argv);
    // What this program prints (help, a listing) goes out in blocks, to a terminal too: nothing
    // here waits for the reader between lines. The Windows runtime writes each printf at once
    // otherwise, to a console or a device as well as to a pipe, and a listing of 50 programs
    // cost 50 writes (each several round trips to the Wine server under Wine: 105 ms against
    // 32 ms for the same listing into a pipe).
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    SArgs args;
    {
        // Help, errors and listings name files in UTF-8; kettro-cli-midi sees to its own.
        const Oskel::Platform::CUtf8Console console;
        if (const int status = Parse(utf8.Argc(), utf8.Argv(), args); status >= 0)
            return status;
        if (args.eCommand == ECommand::eShow)
            return Show(args.strFile, args.bJson);
    }
    return RunMidiProgram(utf8.Argv());
}

// kettro-cli's command line: one definition of every command and option, parsed by both of
// its programs (the front end, which answers --help, --version and the offline commands, and
// the MIDI program it runs for the others), and the exit statuses. Plain C++: no toolkit.
#pragma once

#include <string>

namespace Cli
{
// Exit status.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1; // the operation failed, or differences were found
// diff: 0 the same, 1 they differ, 2 an archive that cannot be read, kits against drums (and
// usage errors), 3 no instrument.
constexpr int kExitUsage = 2;
constexpr int kExitNoInstrument = 3; // no MIDI service, a port missing or in use, or no answer
constexpr int kExitInterrupted = 130;

enum class ECommand
{
    ePorts,
    eDetect,
    eInfo,
    eShow,
    eGet,
    eSend,
    eVerify,
    eBackup,
    eUndo,
    eDiff
};

struct SArgs
{
    std::string strIn;  // --in PORT
    std::string strOut; // --out PORT
    bool bQuiet = false;
    ECommand eCommand = ECommand::ePorts;
    std::string strKind; // "kit" or "drum"
    std::string strBank;
    std::string strFile;
    std::string strSlot;  // get and send: one slot, "12" or "012" ("" for the whole bank)
    std::string strOther; // diff: B, a bank archive or a bank of the instrument ("kit:C")
    std::string strDir;
    bool bJson = false;
    bool bForce = false;
    bool bVerify = false;
    bool bSafetyCopy = false;
    bool bRemember = false;
};

// Parses the command line into args. -1 when a command is to run; else the exit status, after
// the help, the version or a usage error has been printed.
int Parse(int argc, char** argv, SArgs& args);

} // namespace Cli

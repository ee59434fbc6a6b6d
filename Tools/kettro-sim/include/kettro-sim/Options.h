#pragma once

// What the stand-in instrument is told to be: its identity on the control protocol, its
// program memory, its ports and the faults it should show.

#include "kettro-sim/Banks.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Sim
{

// Each fault is off at its default value. Counters start at 1 with the first request or answer
// after start-up. A request the instrument takes no note of (--stop-after, --lose-entry) gets no
// answer and moves no other fault's counter; a dropped answer still counts as an answer.
struct SFaults
{
    unsigned nStopAfter = 0;    // answer only the first N requests, then nothing at all; 0 off
    unsigned nDropEvery = 0;    // leave out every K-th answer
    unsigned nDelayMs = 0;      // send every answer D ms late
    unsigned nCorruptEvery = 0; // wrong checksum in every K-th answer
    int nModelID = -1;          // model id written into answers; -1: the instrument's own, 0x1A
    int nRefuseWrites = -1;     // refuse every write with this result code; -1: store writes
    unsigned nStrayEvery = 0;   // answer every K-th kit query with a drum data message
    unsigned nRateLimit = 0;    // outgoing bytes per second, 3125 over a 5-pin cable; 0 off
    // Send every K-th answer twice, back to back.
    unsigned nDuplicateEvery = 0;
    // Answer every K-th file query (kit or drum) with the program of the next filled entry of
    // the same bank, the message naming that entry.
    unsigned nWrongSlotEvery = 0;
    unsigned nLateEvery = 0; // send every K-th answer nLateMs late; the others stay on time
    unsigned nLateMs = 6000;
    // Take no note of the first nLoseTimes requests (file queries or writes) for this entry of
    // any bank, as if they never arrived; -1 off.
    int nLoseEntry = -1;
    unsigned nLoseTimes = 1;
    // Store every program written to this entry of any bank with one bit of its middle byte
    // flipped, acknowledging success; -1 off.
    int nAlterEntry = -1;
};

struct SOptions
{
    std::string strName = "Kettro"; // base of the port and client names
    std::string strApi;             // "jack", "alsa" or empty: ALSA where it exists, else JACK
    unsigned nVersion = 260;        // software version in the version-specification reply
    unsigned nBuild = 129;          // software build; above 128 the instrument has 8 kit banks
    unsigned nVersionResult = 0;    // result of that reply; 3 means "no version numbers"
    bool bProgDump = true;          // list the program-dump protocol in the protocol reply
    unsigned nProgDumpVersion = 5;  // its version there
    std::uint32_t nSeed = 1;        // initial bank content
    std::string strStateDir;        // load banks from here and save every write; empty: none
    bool bVerbose = false;          // log every frame in and out
    SFaults faults;
};

struct SCommandLine
{
    enum class ECommand
    {
        eRun,        // open the ports and answer until interrupted
        ePrintBank,  // print one bank in the state-file format and exit
        eExportBank, // write one bank's programs as files and exit
        eHelp
    };
    ECommand command = ECommand::eRun;
    SOptions options;
    EKind kind = EKind::eKit; // bank to print or export
    unsigned nBank = 0;
    std::string strExportDir;
};

// Parses the arguments after the program name. On failure returns false with a one-line reason.
bool ParseCommandLine(const std::vector<std::string>& args, SCommandLine* result,
                      std::string* error);

// The usage text printed by --help.
const char* GetUsage();

} // namespace Sim

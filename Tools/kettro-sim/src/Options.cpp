/*
 * Turns the command line into an SCommandLine: what to do, the instrument's options and its
 * faults. ParseCommandLine walks the arguments once; switches that take a number go through a
 * table of ranges and setters, and the rest are handled one by one. Bank names are only decoded
 * during the walk and are checked against the instrument's size at the end, when the build is
 * known. Each failure puts a message in *error and returns false.
 */
#include "kettro-sim/Options.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>

namespace Sim
{

namespace
{

// The ranges and defaults quoted here are plain text: a change to the number table below or to the
// defaults in SOptions and SFaults has to be repeated here by hand.
const char kUsage[] =
    R"(Usage: kettro-sim [options]
       kettro-sim --print-bank BANK [--build B] [--seed S] [--state DIR]
       kettro-sim --export-bank BANK DIR [--build B] [--seed S] [--state DIR]

A stand-in Kettro drum module on the MIDI service. It opens the MIDI ports
"<name> In" (requests go there) and "<name> Out" (answers come from there),
prints "ready" on stdout once they are open and answers until interrupted.
On JACK it uses the server named by JACK_DEFAULT_SERVER and never starts one.

Instrument:
  --name NAME           base of the port names (default Kettro)
  --api jack|alsa       MIDI service (default: ALSA where the kernel has it, else JACK)
  --fw-version V        software version in the version reply (default 260)
  --build B             software build (default 129: 8 kit banks; 128 or less: 4)
  --version-result R    result of the version reply (default 0; 3: no version numbers)
  --pd-version V        program-dump protocol version in the protocol list (default 5)
  --no-progdump         leave the program-dump protocol out of the protocol list
  --seed S              initial bank content (default 1)
  --state DIR           load the banks from DIR and save every write there
  --verbose             log every frame in and out as hex with its meaning (stderr)

Faults (counted from start-up; K-th means the K-th, 2K-th, ...):
  --stop-after N        answer only the first N requests, then nothing
  --drop-every K        leave out every K-th answer
  --delay MS            send every answer MS milliseconds late
  --corrupt-every K     break the checksum of every K-th answer
  --model-id ID         put model id ID (0..127) into every answer
  --refuse-writes CODE  acknowledge every write with result CODE, store nothing
  --stray-every K       answer every K-th kit query with a drum data message
  --midi-cable          send no faster than a 5-pin MIDI cable (3125 bytes/s)
  --rate-limit BPS      send no faster than BPS bytes/s
  --duplicate-every K   send every K-th answer twice, back to back
  --wrong-slot-every K  answer every K-th file query with the program of the next filled
                        entry of that bank, the answer naming that entry
  --late-every K        send every K-th answer --late-ms late; the others stay on time
  --late-ms MS          how late those answers are (default 6000)
  --lose-entry E        take no note of the first requests (file queries or writes) for
                        entry E of any bank, --lose-times of them, then answer normally
  --lose-times N        how many requests for that entry are lost (default 1)
  --alter-entry E       store every program written to entry E of any bank with one bit
                        of its middle byte flipped, and acknowledge success

Banks:
  --print-bank BANK     print one bank in the state-file format and exit
  --export-bank BANK DIR
                        write each program of one bank to DIR as NNN-vV.bin, exit
  BANK is kit:N or drum:N with N counted from 0, or kit:A..kit:H, drum:U1..drum:U8.

  -h, --help            show this text
)";

// Decimal, or hexadecimal after 0x.
bool ParseNumber(const std::string& text, unsigned long max, unsigned long* value)
{
    // strtoul would accept a sign and turn -1 into a huge positive number, so a leading sign is
    // turned down first.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    // The base is chosen here and not left to strtoul, which would read a leading 0 as octal: 010
    // is ten, and 0x1F is 31. A bare 0x is too short to count as hexadecimal and then fails at the
    // x.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char* end = nullptr;
    errno = 0;
    const unsigned long parsed = std::strtoul(text.c_str(), &end, hex ? 16 : 10);
    // errno, cleared above, catches values too big for unsigned long; the end pointer catches text
    // with no digits or with something after them, such as 12a. *value is written only on success.
    if (errno != 0 || end == text.c_str() || *end != '\0' || parsed > max)
        return false;
    *value = parsed;
    return true;
}

// Decodes the name without asking whether the instrument has that bank. *kind may already be set
// when this returns false, so the outputs count only on success.
bool ParseBankName(const std::string& text, EKind* kind, unsigned* bank)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string kindName = text.substr(0, colon);
    std::string bankName = text.substr(colon + 1);
    if (kindName == "kit")
        *kind = EKind::eKit;
    else if (kindName == "drum")
        *kind = EKind::eDrum;
    else
        return false;
    // Letters count from A, so kit:C is bank 2. Anything that does not fit, such as a lower-case
    // letter, falls through to the number test and fails there.
    if (*kind == EKind::eKit && bankName.size() == 1 && bankName[0] >= 'A' && bankName[0] <= 'H')
    {
        *bank = static_cast<unsigned>(bankName[0] - 'A');
        return true;
    }
    // The names count from 1 but the banks from 0, so drum:U3 is bank 2, the same as drum:2.
    if (*kind == EKind::eDrum && bankName.size() == 2 && bankName[0] == 'U' && bankName[1] >= '1' &&
        bankName[1] <= '8')
    {
        *bank = static_cast<unsigned>(bankName[1] - '1');
        return true;
    }
    // 63 is the largest bank number that fits in the six low bits of a bank code.
    unsigned long number = 0;
    if (!ParseNumber(bankName, 63, &number))
        return false;
    *bank = static_cast<unsigned>(number);
    return true;
}

} // namespace

const char* GetUsage()
{
    return kUsage;
}

// Works on a local cmd and moves it to *result only at the end, so *result is untouched after a
// failure. Parsing goes on after --help, so a later bad argument still fails, and of the switches
// that set the command the last one wins.
bool ParseCommandLine(const std::vector<std::string>& args, SCommandLine* result,
                      std::string* error)
{
    SCommandLine cmd;
    SOptions& opt = cmd.options;
    SFaults& faults = opt.faults;

    // Options taking one number: the name, its largest value and where it goes.
    struct SNumberOption
    {
        // A minimum of 1 keeps out 0 where it would silently switch the fault off.
        unsigned long min;
        unsigned long max;
        // Called only with a number already checked against min and max, so the narrowing casts in
        // the setters lose nothing.
        std::function<void(unsigned long)> store;
    };
    // The setter keeps a pointer into the local cmd, so the table must not be used after cmd is
    // moved to *result.
    auto asUnsigned = [](unsigned* target)
    { return [target](unsigned long v) { *target = static_cast<unsigned>(v); }; };
    // For settings where 0 is a real value, such as an entry or a result code. The instrument
    // takes a negative number as off, which the command line cannot give.
    auto asInt = [](int* target)
    { return [target](unsigned long v) { *target = static_cast<int>(v); }; };
    const std::map<std::string, SNumberOption> numbers = {
        {"--fw-version", {0, 0xFFFF, asUnsigned(&opt.nVersion)}},
        {"--build", {0, 0xFFFF, asUnsigned(&opt.nBuild)}},
        {"--version-result", {0, 127, asUnsigned(&opt.nVersionResult)}},
        {"--pd-version", {0, 127, asUnsigned(&opt.nProgDumpVersion)}},
        {"--seed",
         {0, 0xFFFFFFFFul, [&opt](unsigned long v) { opt.nSeed = static_cast<std::uint32_t>(v); }}},
        {"--stop-after", {0, 0xFFFFFFFFul, asUnsigned(&faults.nStopAfter)}},
        {"--drop-every", {0, 0xFFFFFFFFul, asUnsigned(&faults.nDropEvery)}},
        {"--delay", {0, 600000, asUnsigned(&faults.nDelayMs)}},
        {"--corrupt-every", {0, 0xFFFFFFFFul, asUnsigned(&faults.nCorruptEvery)}},
        {"--model-id", {0, 127, asInt(&faults.nModelID)}},
        {"--refuse-writes", {0, 127, asInt(&faults.nRefuseWrites)}},
        {"--stray-every", {0, 0xFFFFFFFFul, asUnsigned(&faults.nStrayEvery)}},
        {"--rate-limit", {0, 10000000, asUnsigned(&faults.nRateLimit)}},
        // Counts and periods of the newer faults start at 1: leaving the switch out is off.
        {"--duplicate-every", {1, 0xFFFFFFFFul, asUnsigned(&faults.nDuplicateEvery)}},
        {"--wrong-slot-every", {1, 0xFFFFFFFFul, asUnsigned(&faults.nWrongSlotEvery)}},
        {"--late-every", {1, 0xFFFFFFFFul, asUnsigned(&faults.nLateEvery)}},
        {"--late-ms", {0, 600000, asUnsigned(&faults.nLateMs)}},
        {"--lose-entry", {0, 127, asInt(&faults.nLoseEntry)}},
        {"--lose-times", {1, 0xFFFFFFFFul, asUnsigned(&faults.nLoseTimes)}},
        {"--alter-entry", {0, 127, asInt(&faults.nAlterEntry)}},
    };

    // A repeated switch overwrites its earlier value. --midi-cable and --rate-limit set the same
    // field, so the later one counts; 3125 bytes per second is MIDI's 31250 bits per second at ten
    // bits per byte.
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        // Takes the next argument and moves i on to it, so the loop does not read it again as a
        // switch. It is taken whatever it looks like: --name --verbose gives the name "--verbose".
        // arg still refers to the switch afterwards, so messages can name it.
        auto value = [&](std::string* out) -> bool
        {
            if (i + 1 >= args.size())
            {
                *error = arg + " needs a value";
                return false;
            }
            *out = args[++i];
            return true;
        };
        std::string text;
        if (arg == "-h" || arg == "--help")
            cmd.command = SCommandLine::ECommand::eHelp;
        else if (arg == "--verbose")
            opt.bVerbose = true;
        else if (arg == "--no-progdump")
            opt.bProgDump = false;
        else if (arg == "--midi-cable")
            faults.nRateLimit = 3125;
        else if (arg == "--name")
        {
            if (!value(&opt.strName))
                return false;
            // JACK puts a colon between client and port name, so one inside the base name would
            // blur where the client name ends.
            if (opt.strName.empty() || opt.strName.find(':') != std::string::npos)
            {
                *error = "--name needs a non-empty name without ':'";
                return false;
            }
        }
        else if (arg == "--api")
        {
            if (!value(&opt.strApi))
                return false;
            // A bad value has already been stored in cmd, but returning here keeps it from
            // reaching *result.
            if (opt.strApi != "jack" && opt.strApi != "alsa")
            {
                *error = "--api takes jack or alsa";
                return false;
            }
        }
        else if (arg == "--state")
        {
            if (!value(&opt.strStateDir))
                return false;
        }
        else if (arg == "--print-bank" || arg == "--export-bank")
        {
            if (!value(&text))
                return false;
            if (!ParseBankName(text, &cmd.kind, &cmd.nBank))
            {
                *error = arg;
                *error += ": bad bank '" + text + "' (kit:N, drum:N, kit:A, drum:U1)";
                return false;
            }
            // Printing is assumed first; --export-bank then takes a second value, the folder, and
            // replaces the command.
            cmd.command = SCommandLine::ECommand::ePrintBank;
            if (arg == "--export-bank")
            {
                if (!value(&cmd.strExportDir))
                    return false;
                cmd.command = SCommandLine::ECommand::eExportBank;
            }
        }
        else if (auto found = numbers.find(arg); found != numbers.end())
        {
            unsigned long number = 0;
            if (!value(&text))
                return false;
            // ParseNumber knows only the upper limit, so the lower one is tested here:
            // --late-every 0 fails, while --drop-every 0 is accepted and means off.
            if (!ParseNumber(text, found->second.max, &number) || number < found->second.min)
            {
                *error = arg;
                *error += ": '" + text + "' is not a number from " +
                          std::to_string(found->second.min) + " to " +
                          std::to_string(found->second.max);
                return false;
            }
            found->second.store(number);
        }
        else
        {
            *error = "unknown option '" + arg + "' (see --help)";
            return false;
        }
    }

    // Has to wait until all arguments are read, because --build may come after the bank. In
    // "--print-bank kit:5 --build 128" the bank would exist under the default build with its 8 kit
    // banks, but build 128 has 4, so it is refused.
    if (cmd.command == SCommandLine::ECommand::ePrintBank ||
        cmd.command == SCommandLine::ECommand::eExportBank)
    {
        // Only the number of kit banks depends on the build; the number of drum banks is fixed.
        const unsigned bankCnt =
            cmd.kind == EKind::eKit ? CBanks::S_KitBankCnt(opt.nBuild) : CBanks::s_kDrumBankCnt;
        if (cmd.nBank >= bankCnt)
        {
            *error = std::string("the instrument has no ") + GetKindName(cmd.kind) + " bank " +
                     std::to_string(cmd.nBank) + " (it has " + std::to_string(bankCnt) + ")";
            return false;
        }
    }
    *result = std::move(cmd);
    return true;
}

} // namespace Sim

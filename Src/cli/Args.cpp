/*
 * Declares the commands and options with CLI11 and turns argv into a filled SArgs or an exit
 * status. Parse binds the options to the fields of args, uses CommandWord to refuse an unknown
 * command before the parser runs, and lets the parser fill the fields. It then sets eCommand from
 * the command that matched and sorts out get's optional SLOT. Several commands share a field, such
 * as strFile or bJson, which works because exactly one command is accepted per run.
 */
#include "Args.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "CliWords.h"

namespace Cli
{
namespace
{
// The first word of the command line that is neither an option nor an option's value: the
// command the user asked for; "" when there is none.
std::string CommandWord(int argc, char** argv)
{
    // With "--in X get kit A f" the loop skips --in and X and returns "get". A trailing --in
    // without a value moves i past the end and gives "".
    for (int i = 1; i < argc; ++i)
    {
        const char* word = argv[i];
        // These are the options that take a value. Another one must be added here too, or its
        // value would be refused as an unknown command. The form --in=X is a single word and falls
        // under the dash test below.
        if (std::strcmp(word, "--in") == 0 || std::strcmp(word, "--out") == 0)
        {
            ++i; // its value
            continue;
        }
        if (word[0] == '-')
            continue;
        return word;
    }
    return std::string();
}
} // namespace

// args should come in fresh: what the command line leaves out keeps its default, and an empty
// strSlot or strFile is read as not given.
int Parse(int argc, char** argv, SArgs& args)
{
    // The name is set here rather than taken from argv[0], so help and usage say kettro-cli in
    // both programs.
    CLI::App app{"kettro-cli - Get, Send, verify and back up the banks of a Kettro drum module "
                 "from a terminal, with the engine of Kettro Manager.",
                 "kettro-cli"};
    app.set_version_flag("--version", std::string("kettro-cli ") + KETTRO_VERSION);
    // Lets the common options follow the command too, as in "ports --quiet". Subcommands copy this
    // setting when they are added, so it has to come before them.
    app.fallthrough();
    // The maximum of one also keeps a later word that equals a command's name, such as a FILE
    // called show, an argument of the first command.
    app.require_subcommand(1, 1);
    // Either port may be given alone: CConnection::Open fills an empty side from the remembered
    // pair or by detection.
    app.add_option("--in", args.strIn,
                   "MIDI input port the instrument answers on, exactly as 'ports' prints it "
                   "(default: the pair the window remembered)")
        ->type_name("PORT");
    app.add_option("--out", args.strOut,
                   "MIDI output port the requests go to, exactly as 'ports' prints it")
        ->type_name("PORT");
    app.add_flag("--quiet", args.bQuiet,
                 "print errors and warnings only (a bank that may be partly written is always "
                 "told, on stderr)");
    // The statuses listed here repeat the constants in Args.h and must change with them. In the
    // crontab line the printed backslash before %F is needed, because cron turns a bare % into a
    // newline.
    app.footer(
        "BANK is the bank's name as the window shows it (A ... H for kits, U1 ... U8 for drums; "
        "'Bank A' too) or its number from 1, checked against the instrument's bank count.\n"
        "Without --in/--out the pair the window remembered is used; without one, the "
        "instrument is detected first.\n\n"
        "SLOT counts from 0, as the window and the archives do (12 or 012).\n\n"
        "Exit status: 0 done; 1 the operation failed or differences were found; 2 usage "
        "error (diff: also an archive that cannot be read, or kits against drums); 3 no "
        "instrument (no MIDI service, a port missing, in use or gone midway, or no "
        "answer to the handshake); 130 after Ctrl+C, SIGTERM or SIGHUP.\n\n"
        "A Send that fails or is stopped midway says on stderr that the bank may be partly "
        "written, --quiet or not; with --safety-copy it names the copy and the command that "
        "restores it (or: kettro-cli undo KIND BANK).\n\n"
        "Example, a nightly backup (crontab; cron's PATH may not hold kettro-cli, so give its "
        "full path, and the MIDI service must be running at that hour):\n"
        "  30 3 * * * /usr/local/bin/kettro-cli --quiet backup "
        "\"$HOME/kettro-backups/$(date +\\%F)\"");

    // The subcommands belong to app; the pointers are kept to ask after the parse which one was
    // used.
    auto* ports = app.add_subcommand(
        "ports", "MIDI inputs and outputs, one name a line, the remembered pair marked");
    auto* detect = app.add_subcommand("detect", "[--remember]  find the instrument: handshake on "
                                                "each output while listening on every input");
    detect->add_flag("--remember", args.bRemember,
                     "store the pair found for the window and later runs");
    auto* info = app.add_subcommand("info", "handshake; print the instrument's software version "
                                            "and program-dump protocol version");

    // KindOf in the MIDI program takes whatever is not "kit" for a drum, so this check is what
    // stops a mistyped kind.
    const auto kinds = CLI::IsMember({"kit", "drum"});
    auto* show = app.add_subcommand(
        "show", "[--json] FILE  check a bank archive offline and list its programs");
    show->add_flag("--json", args.bJson, "print one JSON object");
    show->add_option("FILE", args.strFile, "bank archive")->required();

    auto* get = app.add_subcommand(
        "get", "kit|drum BANK [SLOT] FILE [--force]  one bank into an archive, or with SLOT one "
               "program into a program file (.kxrk, .kxrd) as the archive would hold it; an "
               "existing FILE only with --force");
    get->add_option("KIND", args.strKind, "kit or drum")->required()->check(kinds);
    get->add_option("BANK", args.strBank, "bank to fetch")->required();
    // With two words after BANK the first is SLOT; with one, it is FILE (sorted out below).
    get->add_option("SLOT", args.strSlot, "one slot of the bank, counted from 0 (12 or 012)");
    // Not marked as required for the parser: in "get kit A x" the x lands in SLOT, and the parser
    // would refuse the line before it could be sorted out.
    get->add_option("FILE", args.strFile,
                    "bank archive, or with SLOT program file, to write (required)");
    get->add_flag("--force", args.bForce, "replace an existing FILE");

    auto* send = app.add_subcommand(
        "send", "kit|drum FILE BANK [SLOT] [--verify] [--safety-copy]  an archive into a bank, "
                "or one program (a program file, or ARCHIVE:SLOT out of a bank archive) into "
                "one slot, SLOT or the one its file names, nothing else written; --verify reads "
                "back what was written and compares, --safety-copy first keeps the old "
                "programs");
    send->add_option("KIND", args.strKind, "kit or drum")->required()->check(kinds);
    send->add_option("FILE", args.strFile,
                     "bank archive, program file (.kxrk, .kxrd) or ARCHIVE:SLOT to send")
        ->required();
    send->add_option("BANK", args.strBank, "bank to write")->required();
    // Optional and last, so the words need no sorting afterwards. When it is empty, CmdSend looks
    // at FILE to tell one program from a whole bank.
    send->add_option("SLOT", args.strSlot, "slot for one program, counted from 0 (12 or 012)");
    send->add_flag("--verify", args.bVerify, "read back what was written and compare it");
    send->add_flag("--safety-copy", args.bSafetyCopy,
                   "first fetch what is overwritten into a safety copy: the bank as an archive, "
                   "one slot as a program file (newest 20 of each bank kept in "
                   "$XDG_DATA_HOME/kettro-manager/safety)");

    auto* undo = app.add_subcommand(
        "undo", "kit|drum BANK  send the bank's newest safety copy back to it, read back and "
                "compared (undoes the last Send with --safety-copy; the copy of one slot goes "
                "back to that slot)");
    undo->add_option("KIND", args.strKind, "kit or drum")->required()->check(kinds);
    undo->add_option("BANK", args.strBank, "bank to restore")->required();

    auto* verifyCmd = app.add_subcommand(
        "verify", "kit|drum FILE BANK  compare a bank of the instrument with an archive");
    verifyCmd->add_option("KIND", args.strKind, "kit or drum")->required()->check(kinds);
    verifyCmd->add_option("FILE", args.strFile, "bank archive")->required();
    verifyCmd->add_option("BANK", args.strBank, "bank to compare")->required();

    auto* diff = app.add_subcommand(
        "diff", "A B [--json]  compare two bank archives, or an archive with a bank of the "
                "instrument (B as kit:C or drum:U2), slot by slot: one line per slot that "
                "differs (changed, only in A, only in B); exit 0 the same, 1 they differ, 2 "
                "trouble");
    // CmdDiff accepts kit:BANK or drum:BANK on this side as well, but not on both.
    diff->add_option("A", args.strFile, "bank archive")->required();
    diff->add_option("B", args.strOther, "bank archive, or kit:BANK / drum:BANK")->required();
    diff->add_flag("--json", args.bJson,
                   "print {\"kind\": \"kit\"|\"drum\", \"differences\": [{\"slot\": N, "
                   "\"state\": \"changed\"|\"only-a\"|\"only-b\"}, ...]}");

    auto* backup = app.add_subcommand("backup", "DIR  every kit and every drum bank into DIR");
    backup->add_option("DIR", args.strDir, "folder for the bank archives (made when missing)")
        ->required();

    // A word that is no command is named as such (the parser would only ask for a command).
    std::vector<std::string> names;
    // The empty filter asks for every defined command; the call without an argument would list the
    // parsed ones, and nothing is parsed yet.
    for (const CLI::App* command : app.get_subcommands({}))
        names.push_back(command->get_name());
    const std::string word = CommandWord(argc, argv);
    // An empty word goes on to the parser, which answers --help and --version or reports the
    // missing command.
    if (!word.empty() && std::find(names.begin(), names.end(), word) == names.end())
    {
        std::fprintf(stderr, "kettro-cli: %s\n", CliWords::UnknownCommand(word, names).c_str());
        return kExitUsage;
    }
    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        // Help and version arrive here as exceptions too. exit prints the text and returns 0 for
        // them; the parser's various error codes all become kExitUsage.
        const int code = app.exit(e);
        return code == 0 ? kExitDone : kExitUsage;
    }
    // A command missing from this table would still parse but run as ports, the default of
    // eCommand.
    const std::pair<const CLI::App*, ECommand> commands[] = {
        {ports, ECommand::ePorts},      {detect, ECommand::eDetect}, {info, ECommand::eInfo},
        {show, ECommand::eShow},        {get, ECommand::eGet},       {send, ECommand::eSend},
        {verifyCmd, ECommand::eVerify}, {backup, ECommand::eBackup}, {undo, ECommand::eUndo},
        {diff, ECommand::eDiff}};
    for (const auto& [command, which] : commands)
        if (command->parsed())
            args.eCommand = which;
    // "get kit A 12 f" fills both fields and skips this. "get kit A f" leaves strFile empty and f
    // in strSlot.
    if (get->parsed() && args.strFile.empty())
    {
        if (args.strSlot.empty())
        {
            std::fprintf(stderr, "FILE is required\nRun with --help for more information.\n");
            return kExitUsage;
        }
        // Emptying strSlot matters as much as setting strFile: CmdGet fetches the whole bank only
        // when strSlot is empty.
        args.strFile = std::exchange(args.strSlot, std::string());
    }
    // Below every exit status, so callers can test for status >= 0 to stop.
    return -1;
}

} // namespace Cli

// The command line: which switches set which flags, and the window title they give.
#include "CmdLine.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{

// "kettro-manager" and the arguments as a null-terminated argv that lives as long as this.
class CArgs
{
public:
    // Copies the arguments into owned strings first, then collects a pointer to each, so that the
    // argv entries are writable and stay valid while this object lives.
    explicit CArgs(const std::vector<std::string>& args) : m_args{"kettro-manager"}
    {
        m_args.insert(m_args.end(), args.begin(), args.end());
        // Runs only once m_args has its final size: a later insertion could move the strings and
        // leave the collected pointers dangling.
        for (std::string& arg : m_args)
            m_argv.push_back(arg.data());
        // The closing null is not counted in the argument count, which comes from m_args: for
        // {"-x"} the count is 2 while m_argv holds 3 entries.
        m_argv.push_back(nullptr);
    }
    CCmdLine MakeCmdLine() { return {static_cast<int>(m_args.size()), m_argv.data()}; }

private:
    std::vector<std::string> m_args;
    // Points into the strings of m_args, so m_args must not change after construction, and a
    // copied CArgs would still point into the original.
    std::vector<char*> m_argv;
};

// One command line with everything expected from it; the rows below fill the members by position,
// so their order matters.
struct SCase
{
    const char* what;
    std::vector<std::string> args; // after the program name
    // In the same order as the letters a, g, r, m in `flags`.
    bool bAll, bGeneric, bRate, bMultiple;
    const char* flags;
    const char* title;
};

const SCase kCases[] = {
    {"no arguments", {}, false, false, false, false, "", "Kettro Manager"},
    {"x alone: a, g and r, not m", {"-x"}, true, true, true, false, "agr", "Kettro Manager [-agr]"},
    {"x and m, short", {"-x", "-m"}, true, true, true, true, "agrm", "Kettro Manager [-agrm]"},
    {"x and m, long",
     {"--expert", "--multiple"},
     true,
     true,
     true,
     true,
     "agrm",
     "Kettro Manager [-agrm]"},
    {"m then a: letters in the order a, g, r, m",
     {"-m", "-a"},
     true,
     false,
     false,
     true,
     "am",
     "Kettro Manager [-am]"},
    {"g and r, long",
     {"--rate", "--generic"},
     false,
     true,
     true,
     false,
     "gr",
     "Kettro Manager [-gr]"},
    {"a file name changes nothing",
     {"bank.kxr_kitbank"},
     false,
     false,
     false,
     false,
     "",
     "Kettro Manager"},
    {"files around a switch",
     {"one.kxr_kitbank", "-m", "two.kxr_drumbank"},
     false,
     false,
     false,
     true,
     "m",
     "Kettro Manager [-m]"},
};

TEST(CmdLine, SwitchesSetFlagsInFixedOrderAndTitleSuffix)
{
    for (const SCase& c : kCases)
    {
        SCOPED_TRACE(c.what);
        // A named object rather than a temporary, so the strings behind argv outlive the parsing.
        CArgs args(c.args);
        // Made anew for each case, so a flag set by one row cannot leak into the next.
        CCmdLine::SConfig config;
        args.MakeCmdLine().Parse(&config);

        EXPECT_EQ(config.bAll, c.bAll);
        EXPECT_EQ(config.bGeneric, c.bGeneric);
        EXPECT_EQ(config.bRate, c.bRate);
        EXPECT_EQ(config.bMultiple, c.bMultiple);
        EXPECT_EQ(config.strFlags, c.flags);
        EXPECT_EQ(MakeMainWindowTitle("Kettro Manager", config), c.title);
    }
}

TEST(CmdLine, FileArgumentsAreKeptInOrderAroundSwitches)
{
    CArgs args({"one.kxr_kitbank", "-m", "two.kxr_drumbank"});
    CCmdLine::SConfig config;
    args.MakeCmdLine().Parse(&config);
    // Stops the test on a wrong count, before the indexing below could reach past the end.
    ASSERT_EQ(config.arrFiles.size(), 2U);
    EXPECT_EQ(config.arrFiles[0], "one.kxr_kitbank");
    EXPECT_EQ(config.arrFiles[1], "two.kxr_drumbank");
}

TEST(CmdLine, HelpAndVersionAreFoundBeforeAnyOtherParsing)
{
    using EInfo = CCmdLine::EInfo;
    const struct
    {
        const char* what;
        std::vector<std::string> args;
        EInfo expected;
    } cases[] = {
        {"nothing asked", {"-x", "bank.kxr_kitbank"}, EInfo::eNone},
        {"short help", {"-h"}, EInfo::eHelp},
        {"long help after an unknown switch", {"--bogus", "--help"}, EInfo::eHelp},
        {"version among files", {"bank.kxr_kitbank", "--version"}, EInfo::eVersion},
        {"help wins over an earlier version", {"--version", "-h"}, EInfo::eHelp},
        {"after -- it is a file name", {"--", "--help"}, EInfo::eNone},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CArgs args(c.args);
        // Asked of a new CCmdLine on which Parse has not been called, so the answer cannot depend
        // on parsed state.
        EXPECT_EQ(args.MakeCmdLine().FindInfoRequest(), c.expected);
    }
}

// The real program: the answer comes on standard output and the process ends with 0 by itself,
// without a window (a program that opened one would never end here).
TEST(CmdLine, ProgramAnswersHelpAndVersionOnStdoutAndExitsZero)
{
    const struct
    {
        const char* arg;
        // Compared as a whole line, so a new version or build number has to be entered in every
        // row.
        const char* firstLine;
        const char* later; // a line that must follow, or null
    } cases[] = {
        {"--version", "Kettro Manager v1.26 build 70.", nullptr},
        {"--help", "Kettro Manager v1.26 build 70.", "  --version"},
        {"-h", "Kettro Manager v1.26 build 70.", "  -h, --help"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arg);
        Kettro::Test::CChildProcess::SOptions options;
        options.bPipeStdout = true;
        Kettro::Test::CChildProcess program({KETTRO_MANAGER_EXE, c.arg}, options);
        std::string line;
        ASSERT_TRUE(program.ReadLine(line, std::chrono::seconds(30)));
        EXPECT_EQ(line, c.firstLine);
        // Starts true when no later line is required; the `||` in the loop then stops before rfind
        // could be given a null pointer.
        bool seen = c.later == nullptr;
        // Reads on until ReadLine gives false, even after a match. rfind with position 0 tests
        // only the start of the line, so "  --version" also matches when a description follows it.
        while (program.ReadLine(line, std::chrono::seconds(30)))
            seen = seen || line.rfind(c.later, 0) == 0;
        EXPECT_TRUE(seen) << "no line starting with '" << (c.later ? c.later : "") << "'";
        // An empty optional never equals one holding 0, so a Wait that yields no exit code fails
        // here just as a nonzero code does.
        EXPECT_EQ(program.Wait(std::chrono::seconds(30)), std::optional<int>(0));
    }
}

} // namespace

// The command line: which switches set which flags, and the window title they give.
#include "CmdLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Runs the command-line parser over a table of argument lists and compares the four flags, the
// letter string and the window title with what each row expects. One test walks the whole table,
// and each row gets its own argv and config, so no row sees the flags of another. The title is
// made from the parsed config, so its bracketed suffix is checked together with the letters.
struct SCase
{
    const char* what;
    std::vector<std::string> args; // after the program name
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
        std::vector<std::string> args = {"kettro-manager"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The pointers aim into the strings held by args, so args must not change or go away
        // before Parse has run.
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (std::string& arg : args)
            argv.push_back(arg.data());
        // A null pointer closes the array, as in the argv of main. The count passed below leaves
        // it out: one switch gives a count of 2 and a null argv[2].
        argv.push_back(nullptr);

        CCmdLine::SConfig config;
        CCmdLine(static_cast<int>(args.size()), argv.data()).Parse(&config);

        EXPECT_EQ(config.bAll, c.bAll);
        EXPECT_EQ(config.bGeneric, c.bGeneric);
        EXPECT_EQ(config.bRate, c.bRate);
        EXPECT_EQ(config.bMultiple, c.bMultiple);
        EXPECT_EQ(config.strFlags, c.flags);
        EXPECT_EQ(MakeMainWindowTitle("Kettro Manager", config), c.title);
    }
}

} // namespace

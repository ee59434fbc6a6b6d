/*
 * Checks how the simulator's argument list becomes an SCommandLine, with no instrument opened and
 * no MIDI sent. Lines that must be accepted go through Parse, which reports a refusal as a test
 * failure and hands the filled structure back; lines that must be refused call ParseCommandLine
 * directly, to look at its error text. Two of the tests are tables, one for the field an option
 * sets and one for the input it turns down. The tests share no state, and each row is parsed into
 * a new SCommandLine.
 */
#include "kettro-sim/Options.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using Sim::SCommandLine;

// An EXPECT is used because a failing ASSERT returns without a value, which a function with a
// result can't do. After a refusal the caller still gets cmd as it stands, and its own checks run
// too.
SCommandLine Parse(const std::vector<std::string>& args)
{
    SCommandLine cmd;
    std::string error;
    EXPECT_TRUE(Sim::ParseCommandLine(args, &cmd, &error)) << error;
    return cmd;
}

TEST(SimOptions, DefaultsAreAnEightBankInstrumentWithoutFaults)
{
    const SCommandLine cmd = Parse({});
    EXPECT_EQ(cmd.command, SCommandLine::ECommand::eRun);
    const Sim::SOptions& o = cmd.options;
    EXPECT_EQ(o.strName, "Kettro");
    EXPECT_EQ(o.nBuild, 129u);
    EXPECT_EQ(o.nVersionResult, 0u);
    EXPECT_TRUE(o.bProgDump);
    EXPECT_EQ(o.nProgDumpVersion, 5u);
    EXPECT_FALSE(o.bVerbose);
    EXPECT_EQ(o.faults.nStopAfter, 0u);
    EXPECT_EQ(o.faults.nDropEvery, 0u);
    EXPECT_EQ(o.faults.nDelayMs, 0u);
    EXPECT_EQ(o.faults.nCorruptEvery, 0u);
    // -1 stands for "not set" where 0 is a real choice: --model-id and --lose-entry both take 0 to
    // 127.
    EXPECT_EQ(o.faults.nModelID, -1);
    EXPECT_EQ(o.faults.nRefuseWrites, -1);
    EXPECT_EQ(o.faults.nStrayEvery, 0u);
    EXPECT_EQ(o.faults.nRateLimit, 0u);
    EXPECT_EQ(o.faults.nDuplicateEvery, 0u);
    EXPECT_EQ(o.faults.nWrongSlotEvery, 0u);
    EXPECT_EQ(o.faults.nLateEvery, 0u);
    EXPECT_EQ(o.faults.nLateMs, 6000u);
    EXPECT_EQ(o.faults.nLoseEntry, -1);
    EXPECT_EQ(o.faults.nLoseTimes, 1u);
    EXPECT_EQ(o.faults.nAlterEntry, -1);
}

TEST(SimOptions, EachOptionLandsInItsField)
{
    // --midi-cable and --rate-limit write the same field; the first takes no value and stores
    // 3125. The --seed row uses the top of the unsigned 32-bit range, which a signed 32-bit parse
    // could not hold, and --model-id shows that hex input is taken.
    struct SCase
    {
        std::vector<std::string> args;
        std::function<bool(const SCommandLine&)> check;
    } cases[] = {
        {{"--name", "Kettro-2"}, [](auto& c) { return c.options.strName == "Kettro-2"; }},
        {{"--api", "jack"}, [](auto& c) { return c.options.strApi == "jack"; }},
        {{"--fw-version", "300"}, [](auto& c) { return c.options.nVersion == 300; }},
        {{"--build", "128"}, [](auto& c) { return c.options.nBuild == 128; }},
        {{"--version-result", "3"}, [](auto& c) { return c.options.nVersionResult == 3; }},
        {{"--pd-version", "4"}, [](auto& c) { return c.options.nProgDumpVersion == 4; }},
        {{"--no-progdump"}, [](auto& c) { return !c.options.bProgDump; }},
        {{"--seed", "4294967295"}, [](auto& c) { return c.options.nSeed == 0xFFFFFFFFu; }},
        {{"--state", "/tmp/x"}, [](auto& c) { return c.options.strStateDir == "/tmp/x"; }},
        {{"--verbose"}, [](auto& c) { return c.options.bVerbose; }},
        {{"--stop-after", "5"}, [](auto& c) { return c.options.faults.nStopAfter == 5; }},
        {{"--drop-every", "3"}, [](auto& c) { return c.options.faults.nDropEvery == 3; }},
        {{"--delay", "250"}, [](auto& c) { return c.options.faults.nDelayMs == 250; }},
        {{"--corrupt-every", "2"}, [](auto& c) { return c.options.faults.nCorruptEvery == 2; }},
        {{"--model-id", "0x1B"}, [](auto& c) { return c.options.faults.nModelID == 0x1B; }},
        {{"--refuse-writes", "2"}, [](auto& c) { return c.options.faults.nRefuseWrites == 2; }},
        {{"--stray-every", "1"}, [](auto& c) { return c.options.faults.nStrayEvery == 1; }},
        {{"--midi-cable"}, [](auto& c) { return c.options.faults.nRateLimit == 3125; }},
        {{"--rate-limit", "1000"}, [](auto& c) { return c.options.faults.nRateLimit == 1000; }},
        {{"--duplicate-every", "3"}, [](auto& c) { return c.options.faults.nDuplicateEvery == 3; }},
        {{"--wrong-slot-every", "1"},
         [](auto& c) { return c.options.faults.nWrongSlotEvery == 1; }},
        {{"--late-every", "4"}, [](auto& c) { return c.options.faults.nLateEvery == 4; }},
        {{"--late-ms", "0"}, [](auto& c) { return c.options.faults.nLateMs == 0; }},
        {{"--lose-entry", "0"}, [](auto& c) { return c.options.faults.nLoseEntry == 0; }},
        {{"--lose-times", "2"}, [](auto& c) { return c.options.faults.nLoseTimes == 2; }},
        {{"--alter-entry", "49"}, [](auto& c) { return c.options.faults.nAlterEntry == 49; }},
        {{"--help"}, [](auto& c) { return c.command == SCommandLine::ECommand::eHelp; }},
        {{"--print-bank", "kit:C"},
         [](auto& c)
         {
             // Bank letters count from A = 0, so C gives 2. The U form counts from 1, so U8 in the
             // next row gives 7, while a bare number, as in drum:3, is the index itself.
             return c.command == SCommandLine::ECommand::ePrintBank && c.kind == Sim::EKind::eKit &&
                    c.nBank == 2;
         }},
        {{"--print-bank", "drum:U8"},
         [](auto& c) { return c.kind == Sim::EKind::eDrum && c.nBank == 7; }},
        {{"--export-bank", "drum:3", "/tmp/out"},
         [](auto& c)
         {
             return c.command == SCommandLine::ECommand::eExportBank && c.nBank == 3 &&
                    c.strExportDir == "/tmp/out";
         }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.args.front());
        EXPECT_TRUE(c.check(Parse(c.args)));
    }
}

TEST(SimOptions, BadCommandLinesAreRefusedWithAReason)
{
    // A sign, a fraction or trailing letters give "not a number", whatever the range: -5 is not
    // reported as too small, while 65536 for --build is a number and fails on its limit. In the
    // kit:4 row --build 128 comes after the bank, so the bank can't be judged from the options
    // before it: that build has 4 banks, 0 to 3.
    struct SCase
    {
        std::vector<std::string> args;
        const char* reason; // a part of the error text
    } cases[] = {
        {{"--bogus"}, "unknown option"},
        {{"--delay"}, "needs a value"},
        {{"--delay", "-5"}, "not a number"},
        {{"--drop-every", "3x"}, "not a number"},
        {{"--model-id", "128"}, "from 0 to 127"},
        {{"--build", "65536"}, "from 0 to 65535"},
        {{"--duplicate-every", "0"}, "from 1 to"},
        {{"--wrong-slot-every", "0"}, "from 1 to"},
        {{"--late-every", "0"}, "from 1 to"},
        {{"--lose-times", "0"}, "from 1 to"},
        {{"--late-every", "-2"}, "not a number"},
        {{"--late-ms", "-1"}, "not a number"},
        {{"--late-ms", "600001"}, "from 0 to 600000"},
        {{"--duplicate-every", "1.5"}, "not a number"},
        {{"--wrong-slot-every", "two"}, "not a number"},
        {{"--lose-entry", "-1"}, "not a number"},
        {{"--lose-entry", "128"}, "from 0 to 127"},
        {{"--alter-entry", "e"}, "not a number"},
        {{"--alter-entry"}, "needs a value"},
        {{"--api", "coreaudio"}, "jack or alsa"},
        {{"--name", "a:b"}, "without ':'"},
        {{"--print-bank", "kit"}, "bad bank"},
        {{"--print-bank", "kit:I"}, "bad bank"},
        {{"--print-bank", "kit:4", "--build", "128"}, "has 4"},
        {{"--export-bank", "drum:U1"}, "needs a value"},
    };
    for (const SCase& c : cases)
    {
        std::string args;
        for (const std::string& arg : c.args)
            args += arg + ' ';
        SCOPED_TRACE(args);
        SCommandLine cmd;
        std::string error;
        EXPECT_FALSE(Sim::ParseCommandLine(c.args, &cmd, &error));
        // Just a fragment is compared, so the wording around it may change. Neither check is
        // fatal, so one bad row doesn't hide the rows after it.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

} // namespace

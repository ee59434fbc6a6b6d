/*
 * Exercises the simulated instrument's program memory: its limits, its generated content, its text
 * form, and the files it is saved and exported to. Banks are built from a kit bank count and a
 * seed, and a slot holds either a program or nothing. Where a bank travels through text or a state
 * folder, it is read into an object with another seed, so that equal content proves the data was
 * carried over.
 */
#include "kettro-sim/Banks.h"

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace
{

using Sim::CBanks;
using Sim::EKind;
using Sim::SProgram;

TEST(SimBanks, KitBankCountFollowsTheBuild)
{
    struct SCase
    {
        unsigned build;
        unsigned kitBanks;
    } cases[] = {
        {0, 4},      // no build at all
        {128, 4},    // the last build with four kit banks
        {129, 8},    // the first build with eight
        {0xFFFF, 8}, // the largest build the version reply can carry
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.build);
        CBanks banks(CBanks::S_KitBankCnt(c.build), 1);
        EXPECT_EQ(banks.GetBankCnt(EKind::eKit), c.kitBanks);
        EXPECT_EQ(banks.GetBankCnt(EKind::eDrum), 8u);
        // With four kit banks, bank 3 entry 49 is the last slot inside and bank 4 entry 0 the
        // first outside.
        EXPECT_TRUE(banks.IsInside(EKind::eKit, c.kitBanks - 1, 49));
        EXPECT_FALSE(banks.IsInside(EKind::eKit, c.kitBanks, 0));
        EXPECT_FALSE(banks.IsInside(EKind::eDrum, 0, 50));
        EXPECT_FALSE(banks.Get(EKind::eKit, c.kitBanks, 0).has_value());
        EXPECT_FALSE(banks.Set(EKind::eDrum, 8, 0, SProgram{1, {1}}));
    }
}

TEST(SimBanks, GeneratedContentDependsOnlyOnTheSeedAndVaries)
{
    const CBanks first(8, 7);
    const CBanks again(8, 7);
    const CBanks other(8, 8);
    for (EKind kind : {EKind::eKit, EKind::eDrum})
    {
        SCOPED_TRACE(Sim::GetKindName(kind));
        const unsigned size = kind == EKind::eKit ? CBanks::s_kKitSize : CBanks::s_kDrumSize;
        unsigned empty = 0;
        unsigned differ = 0;
        std::set<unsigned> versions;
        for (unsigned bank = 0; bank < first.GetBankCnt(kind); ++bank)
        {
            EXPECT_EQ(first.FormatBank(kind, bank), again.FormatBank(kind, bank));
            for (unsigned entry = 0; entry < CBanks::s_kEntryCnt; ++entry)
            {
                const auto program = first.Get(kind, bank, entry);
                // Adds 1 when the two slots differ, an empty one against a filled one included. It
                // stands before the empty check so that slots empty in the first object are
                // counted too.
                differ += program != other.Get(kind, bank, entry);
                if (!program)
                {
                    ++empty;
                    continue;
                }
                versions.insert(program->nVersion);
                EXPECT_EQ(program->data.size(), size);
                EXPECT_GE(program->nVersion, 1u);
                EXPECT_LE(program->nVersion, 4u);
            }
        }
        // About one slot in eight is empty; a few hundred slots never all land on one side.
        const unsigned slots = first.GetBankCnt(kind) * CBanks::s_kEntryCnt;
        // Eight banks of 50 make 400 slots: 21 to 99 may be empty, around an expected 50, and more
        // than 200 must differ between the seeds.
        EXPECT_GT(empty, slots / 20);
        EXPECT_LT(empty, slots / 4);
        EXPECT_GT(versions.size(), 1u);
        EXPECT_GT(differ, slots / 2);
    }
    EXPECT_NE(CBanks::s_kKitSize, CBanks::s_kDrumSize);
}

TEST(SimBanks, GeneratedDataCoversBytesThatNeedThe7BitPacking)
{
    // SysEx data bytes carry seven bits, so only a byte of 0x80 or more shows whether the top bit
    // survives packing.
    const CBanks banks(8, 1);
    bool high = false;
    for (unsigned entry = 0; entry < CBanks::s_kEntryCnt && !high; ++entry)
        if (auto program = banks.Get(EKind::eKit, 0, entry))
            for (unsigned char byte : program->data)
                high = high || byte >= 0x80;
    EXPECT_TRUE(high);
}

TEST(SimBanks, FormatAndParseRoundTripEveryKindOfSlot)
{
    CBanks banks(8, 3);
    banks.Set(EKind::eDrum, 2, 0, SProgram{7, {}});                    // empty program
    banks.Set(EKind::eDrum, 2, 1, std::nullopt);                       // empty slot
    banks.Set(EKind::eDrum, 2, 49, SProgram{127, {0x00, 0xFF, 0x80}}); // last entry
    const std::string text = banks.FormatBank(EKind::eDrum, 2);

    // The other seed generates different content, so the match below has to come from the text.
    // Slot 1 must end up empty whatever was generated there.
    CBanks copy(8, 99);
    std::string error;
    ASSERT_TRUE(copy.ParseBank(EKind::eDrum, 2, text, &error)) << error;
    for (unsigned entry = 0; entry < CBanks::s_kEntryCnt; ++entry)
        EXPECT_EQ(copy.Get(EKind::eDrum, 2, entry), banks.Get(EKind::eDrum, 2, entry)) << entry;
    // A line holds entry and version in decimal, then the data as upper-case hex pairs. The line
    // breaks in the search pin the whole line.
    EXPECT_NE(text.find("\n49 127 00FF80\n"), std::string::npos) << text;
}

TEST(SimBanks, MalformedBankTextChangesNothing)
{
    struct SCase
    {
        const char* text;
        const char* why;
    } cases[] = {
        {"x 1 00\n", "entry is not a number"},   {"5\n", "version missing"},
        {"50 1 00\n", "entry past the bank"},    {"1 128 00\n", "version needs more than 7 bits"},
        {"1 1 0\n", "odd number of hex digits"}, {"1 1 0G\n", "not a hex digit"},
        {"1 1 00 11\n", "a field too many"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.why);
        CBanks banks(8, 1);
        const std::string before = banks.FormatBank(EKind::eKit, 0);
        std::string error;
        // The first line is valid and would store bytes 01 02 in entry 3. The bank must stay
        // unchanged even so, which means no slot may keep a new value once a later line fails.
        EXPECT_FALSE(banks.ParseBank(EKind::eKit, 0, std::string("3 2 0102\n") + c.text, &error));
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
        EXPECT_EQ(banks.FormatBank(EKind::eKit, 0), before);
    }
}

TEST(SimBanks, StateFolderKeepsWritesAndLeavesBanksWithoutFilesAlone)
{
    Kettro::Test::CScratchDir dir;
    CBanks banks(8, 1);
    banks.Set(EKind::eKit, 2, 5, SProgram{3, {1, 2, 3}});
    banks.Set(EKind::eDrum, 7, 0, std::nullopt);
    std::string error;
    ASSERT_TRUE(banks.Save(dir.Path(), &error)) << error;
    // A bank whose file is gone keeps what the instrument had.
    std::filesystem::remove(dir.Path() + "/" + CBanks::S_BankFileName(EKind::eKit, 3));

    // Seed 2 differs from the saved object's seed 1, so kit bank 3, left without a file, must
    // match a fresh seed 2 object.
    CBanks loaded(8, 2);
    ASSERT_TRUE(loaded.Load(dir.Path(), &error)) << error;
    EXPECT_EQ(loaded.Get(EKind::eKit, 2, 5), (SProgram{3, {1, 2, 3}}));
    EXPECT_FALSE(loaded.Get(EKind::eDrum, 7, 0).has_value());
    EXPECT_EQ(loaded.FormatBank(EKind::eDrum, 4), banks.FormatBank(EKind::eDrum, 4));
    EXPECT_EQ(loaded.FormatBank(EKind::eKit, 3), CBanks(8, 2).FormatBank(EKind::eKit, 3));

    CBanks fresh(8, 1);
    EXPECT_TRUE(fresh.Load(dir.Path() + "/missing", &error));
}

TEST(SimBanks, BrokenStateFileIsReportedWithItsName)
{
    Kettro::Test::CScratchDir dir;
    // The temporary stream closes at the end of this statement, so the text is written out before
    // Load reads it.
    std::ofstream(dir.Path() + "/drum-1.txt") << "0 1 ZZ\n";
    CBanks banks(8, 1);
    std::string error;
    EXPECT_FALSE(banks.Load(dir.Path(), &error));
    EXPECT_NE(error.find("drum-1.txt"), std::string::npos) << error;
}

TEST(SimBanks, ExportWritesOneFilePerProgram)
{
    Kettro::Test::CScratchDir dir;
    CBanks banks(4, 1);
    // Clears the generated programs, as the set of file names below is compared exactly.
    for (unsigned entry = 0; entry < CBanks::s_kEntryCnt; ++entry)
        banks.Set(EKind::eKit, 1, entry, std::nullopt);
    banks.Set(EKind::eKit, 1, 7, SProgram{2, {0xF0, 0x00, 0xF7}});
    // A program without bytes still gets a file; an empty slot gets none.
    banks.Set(EKind::eKit, 1, 12, SProgram{1, {}});
    std::string error;
    ASSERT_TRUE(banks.ExportBank(dir.Path() + "/out", EKind::eKit, 1, &error)) << error;

    std::set<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(dir.Path() + "/out"))
        names.insert(file.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"007-v2.bin", "012-v1.bin"}));
    // The explicit length keeps the 00 byte, which would otherwise end the string.
    EXPECT_EQ(Kettro::Test::ReadText(dir / "out/007-v2.bin"), std::string("\xF0\x00\xF7", 3));
    EXPECT_FALSE(banks.ExportBank(dir.Path() + "/out", EKind::eKit, 4, &error));
}

} // namespace

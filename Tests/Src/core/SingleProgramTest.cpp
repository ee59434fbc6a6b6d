// Single programs and two banks compared, offline: slots named by users, programs moved to
// another slot (header, checksum, archive read back), banks compared slot by slot, and the
// history of a slot from safety copies and backups.
#include <gtest/gtest.h>

#include <wx/datetime.h>
#include <wx/filename.h>

#include <Oskel/FileSystem/FileSystem.h>

#include "BankArchive.h"
#include "BankFiles.h"
#include "SafetyCopy.h"
#include "ScratchDir.h"
#include "SlotHistory.h"
#include "WxTest.h"

namespace
{
using namespace Kettro::Test;
// The initialiser calls UseWx() at namespace scope, so it runs ahead of the test bodies.
const auto& g_wx = UseWx();

// Fills in only slot, version and data. That is enough for comparing archives or standing for a
// slot's present content; MoveProgram works on the `file` bytes, so the test for it reads its
// programs from an archive.
Bank::SProgram Program(unsigned entry, Bytes data, unsigned version = 1)
{
    Bank::SProgram program;
    program.nEntry = entry;
    program.nVersion = version;
    program.data = std::move(data);
    return program;
}

// A program file as the program writes it, kit or drum, for an archive or a file of its own.
std::pair<std::string, Bytes> File(Bank::EKind kind, unsigned entry, const Bytes& body,
                                   unsigned bank = 0x41)
{
    const std::string type = kind == Bank::eKit ? "kxrk" : "kxrd";
    // The pair is a member name and its bytes, the form MakeZip takes; a bare file uses only
    // `.second`. The name is made from kind and slot alone, so the bank is found only in the
    // header.
    return {std::string(Bank::GetProgramFileName(kind, entry).utf8_str()),
            MakeBin({type, bank, entry, 1, body})};
}

// Different days give the copies a known order. The time is a whole hour, so it still compares
// equal after passing through a file name or a file's timestamp, which may drop fractions of a
// second.
wxDateTime Day(int day)
{
    return wxDateTime(wxDateTime::wxDateTime_t(day), wxDateTime::Dec, 2026, 10, 0, 0);
}
} // namespace

// Slot text is decimal even with leading zeros: "012" is 12, not octal 10, and "049" is valid.
// Kits end at 49, so "50" is refused, as are signs, blanks, trailing letters and empty text.
TEST(SingleProgramTest, SlotsCountFromZeroWithinTheBank)
{
    struct SCase
    {
        const char* text;
        bool ok;
        unsigned int slot;
    };
    const SCase cases[] = {
        {"12", true, 12}, {"012", true, 12}, {"0", true, 0}, {"049", true, 49}, {"50", false, 0},
        {"-1", false, 0}, {"+3", false, 0},  {"", false, 0}, {"1a", false, 0},  {" 7", false, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        // 99 lies outside the kit range, so a call that reports success without setting the slot
        // fails the comparison below.
        unsigned int slot = 99;
        wxString error;
        ASSERT_EQ(Bank::ParseSlot(Bank::eKit, c.text, slot, error), c.ok);
        if (c.ok)
            EXPECT_EQ(slot, c.slot);
        else
            EXPECT_NE(error.Find("000 to 049"), wxNOT_FOUND) << error;
    }
}

// The last byte of a 248-byte kit does not count in a comparison, whether it is absent or
// different, and whichever bank holds the longer form. Drums get no such allowance.
TEST(SingleProgramTest, TwoBanksCompareSlotBySlotAndTheTrimmedKitByteCountsAsTheSame)
{
    using S = Bank::ESlotState;
    const Bytes kit248 = SampleBody(248, 1);
    const Bytes kit247(kit248.begin(), kit248.end() - 1);
    Bytes kit248Other = kit248;
    kit248Other.back() ^= 0x55; // the trimmed byte alone differs
    Bytes changed = kit248;
    // Byte 10 lies well inside the 247 bytes that count, so this difference must be reported.
    changed[10] ^= 1;
    const Bytes drum248 = SampleBody(248, 2);
    const Bytes drum247(drum248.begin(), drum248.end() - 1);

    struct SCase
    {
        const char* name;
        Bank::EKind kind;
        std::vector<Bank::SProgram> a;
        std::vector<Bank::SProgram> b;
        std::vector<std::pair<unsigned int, S>> expected;
    };
    // Expected lists name only the slots that differ, so equal banks give an empty list. In the
    // third case slot 3 differs in one data byte, while slot 4 has equal data and differs only in
    // version, 1 against 2; both are eChanged.
    const SCase cases[] = {
        {"the same programs",
         Bank::eKit,
         {Program(0, kit248), Program(49, kit247)},
         {Program(0, kit248), Program(49, kit247)},
         {}},
        {"two empty banks", Bank::eKit, {}, {}, {}},
        {"a changed byte and another version",
         Bank::eKit,
         {Program(3, kit248), Program(4, kit248, 1)},
         {Program(3, changed), Program(4, kit248, 2)},
         {{3, S::eChanged}, {4, S::eChanged}}},
        {"a program in one bank only, each way, in slot order",
         Bank::eKit,
         {Program(7, kit248), Program(20, kit248)},
         {Program(2, kit248), Program(20, kit248)},
         {{2, S::eOnlyB}, {7, S::eOnlyA}}},
        {"a 248-byte kit against the 247 bytes sent of it",
         Bank::eKit,
         {Program(5, kit248)},
         {Program(5, kit247)},
         {}},
        {"...the other way round", Bank::eKit, {Program(5, kit247)}, {Program(5, kit248)}, {}},
        {"...and against one whose trailing byte differs",
         Bank::eKit,
         {Program(5, kit248)},
         {Program(5, kit248Other)},
         {}},
        {"a drum is sent whole: one byte less is a change",
         Bank::eDrum,
         {Program(5, drum248)},
         {Program(5, drum247)},
         {{5, S::eChanged}}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The archives are filled in memory, without files, so the result depends on the program
        // lists alone.
        Bank::SArchive a;
        a.programs = c.a;
        Bank::SArchive b;
        b.programs = c.b;
        std::vector<std::pair<unsigned int, S>> got;
        // The order of the results is compared too. With slot 7 only in A and slot 2 only in B,
        // slot 2 must come first: the differences are merged by slot, not listed bank by bank.
        for (const Bank::SSlotDifference& difference : Bank::CompareArchives(c.kind, a, b))
            got.emplace_back(difference.nSlot, difference.eState);
        EXPECT_EQ(got, c.expected);
    }
}

// Moving a program has to change its slot number, its name and the header inside its file bytes
// together, while the body stays the same. The test checks the header by parsing the bytes again,
// then checks the rest through an archive written and read back.
TEST(SingleProgramTest, AProgramMovedToAnotherSlotNamesItInItsHeaderAndTheArchiveReadsBack)
{
    CEventLoop loop;
    CScratchDir scratch;
    const Bytes body = SampleBody(248, 3);
    const std::string source = scratch / "source.kxr_kitbank";
    // The two bodies differ in length and content, so programs mixed up on the way would be
    // noticed.
    ASSERT_TRUE(
        MakeZip(source, {File(Bank::eKit, 3, body), File(Bank::eKit, 9, SampleBody(20, 9))}));
    Bank::SArchive archive = Bank::ReadArchive(source);
    ASSERT_TRUE(archive.bOk) << archive.strError;

    // Slot 3 to slot 17 of bank C (bank index 2: the header holds the code a Get writes).
    wxString why;
    // The source header holds bank code 0x41; bank index 2 turns it into 0x42.
    ASSERT_TRUE(Bank::MoveProgram(Bank::eKit, archive.programs[0], 17, why, 2)) << why;
    SBinFile moved;
    std::string error;
    ASSERT_TRUE(ParseBin(archive.programs[0].file, &moved, &error)) << error;
    EXPECT_EQ(moved.entry, 17u);
    EXPECT_EQ(moved.bank, 0x42u);
    EXPECT_EQ(moved.body, body);
    EXPECT_EQ(archive.programs[0].strName, "Kit 017.kxrk");
    // Within the bank the header keeps its bank.
    ASSERT_TRUE(Bank::MoveProgram(Bank::eKit, archive.programs[1], 0, why)) << why;
    ASSERT_TRUE(ParseBin(archive.programs[1].file, &moved, &error)) << error;
    EXPECT_EQ(moved.bank, 0x41u);

    const std::string target = scratch / "moved.kxr_kitbank";
    ASSERT_TRUE(Bank::WriteArchive(target, archive.programs, false, why)) << why;
    const Bank::SArchive back = Bank::ReadArchive(target);
    ASSERT_TRUE(back.bOk) << back.strError;
    ASSERT_EQ(back.programs.size(), 2u);
    // The list handed to WriteArchive had slot 17 first and slot 0 second. Reading back gives them
    // in slot order, so index 1 is now the program that was index 0.
    EXPECT_EQ(back.programs[0].nEntry, 0u);
    EXPECT_EQ(back.programs[1].nEntry, 17u);
    EXPECT_EQ(back.programs[1].strName, "Kit 017.kxrk");
    EXPECT_EQ(back.programs[1].data, body);
    EXPECT_TRUE(back.programs[1].bChecksumOk);

    // Not over an existing file unless asked; two programs for one slot are no archive.
    const Bytes before = ReadBytes(target);
    // The third argument permits replacing a file. It is false here, and the bytes are compared to
    // show that a refused write leaves the old archive as it was.
    EXPECT_FALSE(Bank::WriteArchive(target, {archive.programs[0]}, false, why));
    EXPECT_EQ(ReadBytes(target), before);
    // Replacing is permitted this time and the target does not exist, so the refusal can only come
    // from both programs claiming slot 17. No partial file may remain.
    EXPECT_FALSE(Bank::WriteArchive(scratch / "two.kxr_kitbank",
                                    {archive.programs[0], archive.programs[0]}, true, why));
    EXPECT_FALSE(Exists(scratch / "two.kxr_kitbank"));

    // A damaged program is not moved.
    Bank::SProgram damaged = archive.programs[0];
    // Flips one byte of the stored file and leaves the other fields alone. The refusal must come
    // before any change: the file bytes and slot 17 are both still there afterwards.
    damaged.file[30] ^= 0xFF;
    const Bytes damagedFile = damaged.file;
    EXPECT_FALSE(Bank::MoveProgram(Bank::eKit, damaged, 5, why));
    EXPECT_EQ(damaged.file, damagedFile);
    EXPECT_EQ(damaged.nEntry, 17u);
}

// The history runs from oldest to newest and takes in whole-bank archives as well as single
// program files. Content already listed, content equal to what the slot holds now, and programs of
// other banks or slots add no entry.
TEST(SingleProgramTest, ASlotsHistoryListsEachOtherProgramOnceFromSafetyCopiesAndBackups)
{
    CEventLoop loop;
    CScratchDir scratch;
    const std::string safety = scratch / "safety";
    const std::string backups = scratch / "backups";
    ASSERT_TRUE(wxFileName::Mkdir(safety) &&
                wxFileName::Mkdir(backups + "/2026-12-14", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    const Bytes first = SampleBody(100, 1);
    const Bytes second = SampleBody(100, 2);
    const Bytes third = SampleBody(100, 3);
    const Bytes current = SampleBody(100, 4);
    // Builds the path of a whole-bank safety copy. Kind, bank index and time all go into the file
    // name; bank index 1 is Bank B.
    auto copy = [&](Bank::EKind kind, unsigned bank, int day)
    { return safety + "/" + std::string(Safety::GetFileName(kind, bank, Day(day)).utf8_str()); };
    // Kit Bank B, slot 5.
    ASSERT_TRUE(MakeZip(copy(Bank::eKit, 1, 10), {File(Bank::eKit, 5, first)}));
    // This copy is a bare program file, not an archive, so its name also carries the slot.
    WriteBytes(safety + "/" +
                   std::string(Safety::GetProgramFileName(Bank::eKit, 1, 5, Day(11)).utf8_str()),
               File(Bank::eKit, 5, second).second);
    // the same program once more: nothing new
    ASSERT_TRUE(MakeZip(copy(Bank::eKit, 1, 12), {File(Bank::eKit, 5, second)}));
    // another bank, and another slot of the bank
    ASSERT_TRUE(MakeZip(copy(Bank::eKit, 2, 12), {File(Bank::eKit, 5, SampleBody(100, 7))}));
    WriteBytes(safety + "/" +
                   std::string(Safety::GetProgramFileName(Bank::eKit, 1, 6, Day(13)).utf8_str()),
               File(Bank::eKit, 6, SampleBody(100, 8)).second);
    // A backup, dated by its file's time, and one that holds what the slot holds now.
    const std::string backup = backups + "/2026-12-14/Kit Bank B.kxr_kitbank";
    ASSERT_TRUE(MakeZip(backup, {File(Bank::eKit, 5, third)}));
    const wxDateTime day14 = Day(14);
    // The time is set after the archive is written, since writing would stamp it with the present
    // time.
    ASSERT_TRUE(Oskel::FileSystem::Fix_SetFileTimes(backup, &day14, &day14, nullptr));
    ASSERT_TRUE(MakeZip(backups + "/Kit Bank B.kxr_kitbank", {File(Bank::eKit, 5, current)}));

    const Bank::SProgram now = Program(5, current);
    const std::vector<History::SEntry> history =
        History::SlotHistory(Bank::eKit, 1, 5, &now, safety, backups);
    // Seven files give three entries. The day 12 repeat of `second`, the copy from bank index 2,
    // the slot 6 file and the backup equal to `now` drop out.
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].when, Day(10));
    EXPECT_EQ(history[0].program.data, first);
    EXPECT_TRUE(history[0].bSafetyCopy);
    // `second` exists from day 11 and from day 12; the entry keeps the earlier date.
    EXPECT_EQ(history[1].when, Day(11));
    EXPECT_EQ(history[1].program.data, second);
    EXPECT_TRUE(history[1].strPath.EndsWith(".kxrk"));
    EXPECT_EQ(history[2].when, Day(14));
    // The same file, whichever separators the path is written with (Windows takes both).
    EXPECT_EQ(wxFileName(history[2].strPath).GetFullPath(), wxFileName(backup).GetFullPath());
    EXPECT_FALSE(history[2].bSafetyCopy);

    // Without folders there is no history.
    EXPECT_TRUE(History::SlotHistory(Bank::eKit, 1, 5, &now, "", "").empty());
}

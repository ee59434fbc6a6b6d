// Bank archives read offline, banks named by users, and the comparison of a sent archive with
// the bank fetched back: the core both front ends share (no instrument needed).
#include <algorithm>
#include <chrono>

#include <sys/stat.h>
#include <gtest/gtest.h>

#include "BankArchive.h"
#include "Product.h"
#include "BankFiles.h"
#include "ScratchDir.h"
#include "WxTest.h"

namespace
{
using namespace Kettro::Test;
const auto& g_wx = UseWx();

// One archive entry, name and file bytes, always for bank 0. The body is seeded with the entry
// number, so a test can rebuild the expected data: entry 2 with 100 bytes must read back as
// SampleBody(100, 2).
std::pair<std::string, Bytes> Program(const char* name, const char* type, unsigned entry,
                                      size_t size, unsigned version = 3)
{
    return {name, MakeBin({type, 0, entry, version,
                           SampleBody(size, static_cast<unsigned char>(entry))})};
}

class BankArchiveTest : public ::testing::Test
{
protected:
    // Zips the files in the order given and reads the archive back. A failed zip is reported here,
    // but the read still runs, so its result may then fail further checks in the test.
    Bank::SArchive Read(const std::vector<std::pair<std::string, Bytes>>& files)
    {
        // A new name each time: the zip tool adds to an archive that exists.
        const std::string archive = scratch / ("bank" + std::to_string(++m_nArchives) + ".zip");
        EXPECT_TRUE(MakeZip(archive, files));
        return Bank::ReadArchive(archive);
    }

    CEventLoop loop;
    CScratchDir scratch{CScratchDir::eAsTmpDir};
    int m_nArchives = 0;
};
} // namespace

TEST_F(BankArchiveTest, ArchivesAreReadInEntryOrderWithTheirKindOrRefusedNamingTheProblem)
{
    // Entry 7 is packed before entry 2 on purpose of the order check: programs[0] must be entry 2
    // whatever the archive's own order. The differing versions, 3 by default and 9 here, show that
    // each program keeps its own.
    const Bank::SArchive kits =
        Read({Program("Kit 007.kxrk", "kxrk", 7, 248), Program("Kit 002.kxrk", "kxrk", 2, 100, 9)});
    ASSERT_TRUE(kits.bOk) << kits.strError;
    EXPECT_EQ(kits.eKind, Bank::eKit);
    ASSERT_EQ(kits.programs.size(), 2u);
    EXPECT_EQ(kits.programs[0].nEntry, 2u);
    EXPECT_EQ(kits.programs[0].nVersion, 9u);
    EXPECT_EQ(kits.programs[0].data, SampleBody(100, 2));
    EXPECT_EQ(kits.programs[1].strName, "Kit 007.kxrk");
    EXPECT_EQ(Bank::CheckForSend(kits, Bank::eKit), "");
    // CheckForSend answers with an empty string when the archive may be sent and with the reason
    // otherwise. The same good archive passes as kits and is refused as drums.
    EXPECT_NE(Bank::CheckForSend(kits, Bank::eDrum).Find("not drum programs"), wxNOT_FOUND);

    const Bank::SArchive drums = Read({Program("Drum 000.kxrd", "kxrd", 0, 288)});
    ASSERT_TRUE(drums.bOk) << drums.strError;
    EXPECT_EQ(drums.eKind, Bank::eDrum);

    struct SCase
    {
        const char* name;
        std::vector<std::pair<std::string, Bytes>> files;
        const char* error; // a part of the reason
    };
    Bytes damaged = MakeBin({"kxrk", 0, 4, 1, SampleBody(50, 4)});
    damaged[30] ^= 0xFF; // a body byte: the footer's checksum no longer matches
    // Two cases sit just past a limit. Entries count from 0, so 50 is the first outside a bank of
    // 50, and a 289-byte drum is one byte over the 288 accepted above. Messages count destinations
    // from 1, so entry 3 is reported as destination 4.
    const SCase cases[] = {
        {"a damaged program is named",
         {Program("Kit 001.kxrk", "kxrk", 1, 50), {"Kit 004.kxrk", damaged}},
         "Unable to open file Kit 004.kxrk"},
        {"kits and drums mixed",
         {Program("Kit 001.kxrk", "kxrk", 1, 50), Program("Drum 002.kxrd", "kxrd", 2, 50)},
         "of one kind"},
        {"no program files", {{"notes.txt", {1, 2, 3}}}, "of one kind"},
        {"a stray file beside the programs",
         {Program("Kit 001.kxrk", "kxrk", 1, 50), {"readme.txt", {1, 2, 3}}},
         "Bank archive holds a file that is no kit program: readme.txt"},
        {"a destination outside the bank",
         {Program("Kit 050.kxrk", "kxrk", 50, 50)},
         "entry 50 >= 50"},
        {"one destination twice",
         {Program("Kit 003.kxrk", "kxrk", 3, 50), Program("Kit 3b.kxrk", "kxrk", 3, 50)},
         "Several programs want program destination 4"},
        {"a program too large for one message",
         {Program("Drum 001.kxrd", "kxrd", 1, 289)},
         "too large"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bank::SArchive archive = Read(c.files);
        EXPECT_FALSE(archive.bOk);
        EXPECT_NE(archive.strError.Find(c.error), wxNOT_FOUND) << archive.strError;
        // The refusal has to hold here as well, so an archive that failed to read cannot pass the
        // check made before a send.
        EXPECT_NE(Bank::CheckForSend(archive, Bank::eKit), "");
    }
    // Not a zip archive at all, and no file.
    WriteBytes(scratch / "junk.kxr_kitbank", {'P', 'K', 0, 0});
    // The file begins with the two letters of a zip signature but holds no archive, so a look at
    // those letters alone would not be enough to refuse it.
    EXPECT_FALSE(Bank::ReadArchive(scratch / "junk.kxr_kitbank").bOk);
    const std::string missing = scratch / "missing.kxr_kitbank";
    EXPECT_EQ(Bank::ReadArchive(missing).strError, "Bank archive not found: " + missing);
    // Things that are there but are no file say what they are; a pipe is never opened (reading
    // it would wait for a writer for ever).
    const std::string pipe = scratch / "pipe.kxr_kitbank";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = scratch / "folder.kxr_kitbank";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // Reading /dev/zero never reaches an end, so it too has to be recognised by its type and not
    // by its contents. The expected text is the path followed directly by the words here.
    const std::pair<std::string, const char*> others[] = {
        {"/dev/zero", " is a device, not a bank archive"},
        {pipe, " is a named pipe (FIFO), not a bank archive"},
        {folder, " is a folder, not a bank archive"},
    };
    for (const auto& [path, said] : others)
    {
        EXPECT_EQ(Bank::ReadArchive(path).strError, path + said);
    }
}

TEST_F(BankArchiveTest, AProblemOfOneProgramIsNotedOnItAndTheOthersAreStillRead)
{
    Bytes damaged = MakeBin({"kxrk", 0, 4, 6, SampleBody(50, 4)});
    damaged[30] ^= 0xFF; // a body byte: the footer's checksum no longer matches
    // Five programs with three different problems: a wrong checksum (Kit 004), a slot already
    // taken (Kit 1b) and a file of four bytes, too short to hold a header (Kit 020). Kit 009 and
    // Kit 001 have none.
    const Bank::SArchive archive = Read({Program("Kit 009.kxrk", "kxrk", 9, 60),
                                         {"Kit 004.kxrk", damaged},
                                         Program("Kit 001.kxrk", "kxrk", 1, 50),
                                         Program("Kit 1b.kxrk", "kxrk", 1, 70),
                                         {"Kit 020.kxrk", {'C', 'B', 'I', 'N'}}});
    // One bad program is enough to make the archive as a whole not Ok, although all of them are
    // still listed.
    EXPECT_FALSE(archive.bOk);
    // The first problem in the archive's order is the one a Send names.
    EXPECT_NE(archive.strError.Find("Kit 004.kxrk"), wxNOT_FOUND) << archive.strError;
    ASSERT_EQ(archive.programs.size(), 5u);

    struct SCase
    {
        const char* name;
        unsigned entry; // what the file claims, kNoEntry when its header cannot be read
        unsigned version;
        size_t size;
        bool checksumOk;
        const char* problem; // a part of the reason, "" for none
    };
    // Checksum and problem are separate facts. Kit 1b is refused for its slot, entry 1 shown as
    // destination 2, yet its checksum is good. Kit 004 keeps the entry, version and size from its
    // file despite the bad checksum, while Kit 020 has nothing to show and gets kNoEntry, version
    // 0 and no data.
    const SCase cases[] = {
        {"Kit 001.kxrk", 1, 3, 50, true, ""},
        // A checksum that does not match: shown with what the file claims to hold.
        {"Kit 004.kxrk", 4, 6, 50, false, "Unable to open file Kit 004.kxrk"},
        {"Kit 009.kxrk", 9, 3, 60, true, ""},
        {"Kit 1b.kxrk", 1, 3, 70, true, "Several programs want program destination 2"},
        {"Kit 020.kxrk", Bank::kNoEntry, 0, 0, false, "Unable to open file Kit 020.kxrk"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Found by name because the entry does not identify a program here: two of them claim
        // entry 1 and one has no entry at all.
        const auto it = std::find_if(archive.programs.begin(), archive.programs.end(),
                                     [&](const Bank::SProgram& p) { return p.strName == c.name; });
        ASSERT_NE(it, archive.programs.end());
        EXPECT_EQ(it->nEntry, c.entry);
        EXPECT_EQ(it->nVersion, c.version);
        EXPECT_EQ(it->data.size(), c.size);
        EXPECT_EQ(it->bChecksumOk, c.checksumOk);
        // An empty reason needs its own exact comparison, since searching for an empty string
        // succeeds in any text and would hide an unexpected problem.
        if (*c.problem == '\0')
            EXPECT_EQ(it->strProblem, "");
        else
            EXPECT_NE(it->strProblem.Find(c.problem), wxNOT_FOUND) << it->strProblem;
    }
    // Of two programs for one slot, the second read is the one refused; both are listed.
    const auto slot1 = std::count_if(archive.programs.begin(), archive.programs.end(),
                                     [](const Bank::SProgram& p) { return p.nEntry == 1; });
    EXPECT_EQ(slot1, 2);
}

TEST_F(BankArchiveTest, BanksAreNamedAsTheWindowShowsThemOrNumberedFromOneWithinTheBankCount)
{
    struct SCase
    {
        unsigned build;
        Bank::EKind kind;
        const char* text;
        int bank; // -1: refused
    };
    // Names and numbers lead to the same zero-based index: at build 129 both "h" and "8" give 7.
    // "0" is refused, not turned into an index below zero. Kit banks are letters and drum banks U1
    // to U8, and neither kind accepts the other's names. The build sets the upper end: "D" is the
    // last kit bank at 128.
    const SCase cases[] = {
        {129, Bank::eKit, "A", 0},        {129, Bank::eKit, "h", 7},
        {129, Bank::eKit, "Bank C", 2},   {129, Bank::eKit, "bank c", 2},
        {129, Bank::eKit, "8", 7},        {129, Bank::eKit, "9", -1},
        {129, Bank::eKit, "0", -1},       {129, Bank::eKit, "I", -1},
        {129, Bank::eKit, "U1", -1},      {129, Bank::eKit, "", -1},
        {128, Bank::eKit, "E", -1},       {128, Bank::eKit, "5", -1}, // 4 kit banks
        {128, Bank::eKit, "D", 3},        {129, Bank::eDrum, "U1", 0},
        {129, Bank::eDrum, "Bank U8", 7}, {129, Bank::eDrum, "3", 2},
        {129, Bank::eDrum, "A", -1},      {129, Bank::eDrum, "U9", -1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " at build " + std::to_string(c.build));
        // 99 is no case's expected bank, so a success that forgot to store the index would show up
        // in the comparison below.
        unsigned int bank = 99;
        wxString error;
        const bool ok = Bank::ParseBank(Product::SModel{c.build}, c.kind, c.text, bank, error);
        EXPECT_EQ(ok, c.bank >= 0) << error;
        if (ok)
            EXPECT_EQ(int(bank), c.bank);
        else
            EXPECT_FALSE(error.empty());
    }
    // The index counts from 0 and the name follows the window: 0 becomes A for kits, 7 becomes U8
    // for drums. The extension also depends on the kind.
    EXPECT_EQ(Bank::GetBackupFileName(Bank::eKit, 0), "Kit Bank A.kxr_kitbank");
    EXPECT_EQ(Bank::GetBackupFileName(Bank::eDrum, 7), "Drum Bank U8.kxr_drumbank");
}

TEST_F(BankArchiveTest, AFileNamedAfterABankNamesThatBankAndNoOther)
{
    struct SCase
    {
        unsigned build;
        Bank::EKind kind;
        const char* path;
        int bank; // -1: names none
    };
    // Only the last part of the path counts, and the bank must stand as a whole word: "Cello" does
    // not name C, and "U12" does not name U1. What follows after a space, such as a date or "take
    // 2", is ignored. The kind comes from the argument, so a drum name is refused for kits even
    // with a kit extension.
    const SCase cases[] = {
        {129, Bank::eKit, "/home/me/Kit Bank C.kxr_kitbank", 2},            // a backup's name
        {129, Bank::eKit, "Kit Bank B 2026-12-15 21-04-33.kxr_kitbank", 1}, // a safety copy
        {129, Bank::eKit, "my kit bank h take 2.kxr_kitbank", 7},           // case ignored
        {129, Bank::eKit, "/backups/Kit Bank C/forty.kxr_kitbank", -1},     // a folder's name
        {129, Bank::eKit, "Kit Bank Cello.kxr_kitbank", -1},                // not a whole word
        {129, Bank::eKit, "Drum Bank U2.kxr_kitbank", -1},                  // the other kind
        {128, Bank::eKit, "Kit Bank E.kxr_kitbank", -1},                    // 4 kit banks
        {129, Bank::eDrum, "Drum Bank U1.kxr_drumbank", 0},
        {129, Bank::eDrum, "Drum Bank U12.kxr_drumbank", -1},
        {129, Bank::eKit, "forty.kxr_kitbank", -1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        unsigned int bank = 99;
        // Unlike ParseBank there is no error text: a name without a bank is an ordinary answer,
        // and only the result tells whether the index was set.
        const bool named = Bank::BankNamedBy(Product::SModel{c.build}, c.kind, c.path, bank);
        EXPECT_EQ(named, c.bank >= 0);
        if (named)
        {
            EXPECT_EQ(int(bank), c.bank);
        }
    }
}

TEST_F(BankArchiveTest, ABankMatchesWhatWasSentUpToTheTrimmedKitByteAndOneTrailingByte)
{
    // Fills in just the entry, version and data; the other fields of SProgram keep their defaults.
    auto program = [](unsigned entry, Bytes data, unsigned version = 1)
    {
        Bank::SProgram p;
        p.nEntry = entry;
        p.nVersion = version;
        p.data = std::move(data);
        return p;
    };
    const Bytes kit248 = SampleBody(248, 1);
    const Bytes kit247(kit248.begin(), kit248.end() - 1);
    Bytes kit247Plus = kit247;
    // The 248th byte is now 0x55 whatever the original held there, so the comparison has to ignore
    // that position.
    kit247Plus.push_back(0x55);
    Bytes drum = SampleBody(288, 2);
    Bytes drumPlus = drum;
    drumPlus.push_back(0);
    Bytes changed = kit247;
    // Byte 100 lies well inside the 247 that count, so flipping a single bit there has to be
    // reported.
    changed[100] ^= 1;

    struct SCase
    {
        const char* name;
        Bank::EKind kind;
        Bank::SProgram sent;
        std::vector<Bank::SProgram> bank;
        bool matches;
    };
    // For a drum of 288 bytes, 289 coming back is a match, while 290 or 287 is a difference. For a
    // 248-byte kit the reference is its first 247 bytes, so 247 or 248 coming back both match.
    // Version and entry must agree exactly: the right data in slot 4 does not stand in for slot 3.
    const SCase cases[] = {
        {"a 248-byte kit comes back as the 247 sent",
         Bank::eKit,
         program(3, kit248),
         {program(3, kit247)},
         true},
        {"...or with one byte more",
         Bank::eKit,
         program(3, kit248),
         {program(3, kit247Plus)},
         true},
        {"...or whole", Bank::eKit, program(3, kit248), {program(3, kit248)}, true},
        {"a drum with one trailing byte",
         Bank::eDrum,
         program(0, drum),
         {program(0, drumPlus)},
         true},
        {"two bytes more is a difference",
         Bank::eDrum,
         program(0, drum),
         {program(0,
                  [&]
                  {
                      // Built in place: 288 bytes, the one in drumPlus and another here make 290,
                      // the first length past the tolerance.
                      Bytes b = drumPlus;
                      b.push_back(0);
                      return b;
                  }())},
         false},
        {"a shorter program",
         Bank::eDrum,
         program(0, drum),
         {program(0, Bytes(drum.begin(), drum.end() - 1))},
         false},
        {"a changed byte", Bank::eKit, program(3, kit248), {program(3, changed)}, false},
        {"another version", Bank::eKit, program(3, kit248), {program(3, kit247, 2)}, false},
        {"the slot is empty", Bank::eKit, program(3, kit248), {program(4, kit247)}, false},
        {"other programs of the bank do not count",
         Bank::eKit,
         program(3, kit248),
         {program(1, SampleBody(10, 9)), program(3, kit247), program(4, SampleBody(10, 8))},
         true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both archives are put together in memory, with no file read. Only their program lists
        // are set, which is why the kind goes to CompareBanks as an argument of its own.
        Bank::SArchive sent;
        sent.programs = {c.sent};
        Bank::SArchive got;
        got.programs = c.bank;
        // An empty list means a match. The programs sent decide what is looked up, so entries
        // found only in the bank add no difference.
        const auto differences = Bank::CompareBanks(c.kind, sent, got);
        EXPECT_EQ(differences.empty(), c.matches)
            << (differences.empty() ? "" : differences[0].strText);
    }
}

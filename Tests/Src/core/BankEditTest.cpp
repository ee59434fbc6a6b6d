// The bank editor's model: programs moved, placed and removed, undo and redo, kinds that never
// mix, and the archive a save writes (checked with the zip tool and an independent reader of
// program files).
#include <functional>

#include <gtest/gtest.h>

#include "BankEdit.h"
#include "BankFiles.h"
#include "ScratchDir.h"
#include "Texts.h"
#include "WxTest.h"

namespace
{
using namespace Kettro::Test;
// Binding this reference at namespace scope runs UseWx during static initialization, ahead of the
// tests below.
const auto& g_wx = UseWx();

// Byte i is seed + i * 7 modulo 256, so Body(248, 20) begins 20, 27, 34. The first byte is the
// seed itself, which Layout relies on to tell programs apart.
Bytes Body(size_t size, unsigned char seed)
{
    Bytes body(size);
    for (size_t i = 0; i < size; ++i)
        body[i] = static_cast<unsigned char>(seed + i * 7);
    return body;
}

// A kit of bank 2 (the header's bank) at entry, its body seeded by seed.
std::pair<std::string, Bytes> Kit(unsigned entry, unsigned char seed, unsigned version = 3)
{
    char name[32];
    std::snprintf(name, sizeof name, "Kit %03u.kxrk", entry);
    return {name, MakeBin({"kxrk", 2, entry, version, Body(248, seed)})};
}

// A program as an archive holds it (its header names slot 0), its body seeded by seed.
Bank::SProgram Program(unsigned char seed)
{
    // The same body goes into both data and file, so the two agree. The body is never empty,
    // because Layout reads its first byte.
    Bank::SProgram program;
    program.nVersion = 1;
    program.data = Body(100, seed);
    program.file = MakeBin({"kxrk", 0, 0, 1, program.data});
    return program;
}

// Which slots hold a program, and the first body byte of each (the seed), "" for empty.
std::string Layout(const Bank::CBankEdit& bank)
{
    std::string layout;
    // GetSlot is dereferenced unchecked, so a slot listed as occupied must hold a program with at
    // least one byte. Each entry ends in a space: seeds 30 and 40 in slots 3 and 4 give "3:30 4:40
    // ".
    for (const unsigned slot : bank.OccupiedSlots())
        layout += std::to_string(slot) + ":" + std::to_string(bank.GetSlot(slot)->data[0]) + " ";
    return layout;
}

class BankEditTest : public ::testing::Test
{
protected:
    // Numbers the file names, so a test that loads twice gets bank1.zip and then bank2.zip. A
    // failed MakeZip is recorded with EXPECT because ASSERT needs a function that returns void.
    std::string Archive(const std::vector<std::pair<std::string, Bytes>>& files)
    {
        std::string path = scratch / ("bank" + std::to_string(++m_nArchives) + ".zip");
        EXPECT_TRUE(MakeZip(path, files));
        return path;
    }

    CEventLoop loop;
    CScratchDir scratch{CScratchDir::eAsTmpDir};
    int m_nArchives = 0;
};
} // namespace

TEST_F(BankEditTest, MovedProgramIsSavedUnderItsNewSlotWithAHeaderNamingIt)
{
    // Starts as a drum bank on purpose: loading kits must turn its kind into eKit.
    Bank::CBankEdit bank(Bank::eDrum);
    wxString error;
    wxString warning;
    // Kit 2 gets version 9 instead of the default 3, so the check after the save can tell that the
    // version travelled with the moved program.
    ASSERT_TRUE(bank.Load(Archive({Kit(2, 20, 9), Kit(7, 70)}), error, warning)) << error;
    EXPECT_EQ(bank.GetKind(), Bank::eKit);
    EXPECT_EQ(bank.GetSlotCnt(), 50u);
    EXPECT_FALSE(bank.IsModified());

    ASSERT_TRUE(bank.Move(2, 10));
    EXPECT_TRUE(bank.IsModified());
    const std::string saved = scratch / "edited.kxr_kitbank";
    ASSERT_TRUE(bank.Save(saved, false, error)) << error;
    EXPECT_FALSE(bank.IsModified());
    EXPECT_EQ(bank.GetPath(), wxString(saved));

    std::vector<std::pair<std::string, Bytes>> entries;
    ASSERT_TRUE(ReadZip(saved, &entries));
    ASSERT_EQ(entries.size(), 2u);
    // Slot order; the moved program under its new slot's name.
    EXPECT_EQ(entries[0].first, "Kit 007.kxrk");
    // ReadZip sorts by name, and the zero-padded numbers make that slot order: 007 comes before
    // 010.
    EXPECT_EQ(entries[1].first, "Kit 010.kxrk");
    SBinFile moved;
    std::string why;
    ASSERT_TRUE(ParseBin(entries[1].second, &moved, &why)) << why;
    EXPECT_EQ(moved.type, "kxrk");
    EXPECT_EQ(moved.entry, 10u);
    // The move changes the entry from 2 to 10, while bank, version and body stay as they were
    // loaded.
    EXPECT_EQ(moved.bank, 2u);
    EXPECT_EQ(moved.version, 9u);
    EXPECT_EQ(moved.body, Body(248, 20));

    // The program's own reader takes it back as a good archive.
    const Bank::SArchive back = Bank::ReadArchive(saved);
    ASSERT_TRUE(back.bOk) << back.strError;
    ASSERT_EQ(back.programs.size(), 2u);
    EXPECT_EQ(back.programs[1].nEntry, 10u);
}

TEST_F(BankEditTest, UndoAndRedoWalkBackAndForthThroughEveryEdit)
{
    Bank::CBankEdit bank(Bank::eKit);
    wxString refused;
    // Each edit, with the bank it leaves.
    struct SStep
    {
        // The steps share one bank, captured by reference, and build on each other: changing or
        // reordering one changes what the later ones must leave.
        const char* what;
        std::function<bool()> edit;
        std::string after;
    } steps[] = {
        {"place three",
         [&] {
             return bank.Place(3, Bank::eKit, {Program(30), Program(40), Program(50)}, refused);
         },
         "3:30 4:40 5:50 "},
        {"move onto an empty slot", [&] { return bank.Move(3, 9); }, "4:40 5:50 9:30 "},
        {"move onto a full slot swaps", [&] { return bank.Move(4, 9); }, "4:30 5:50 9:40 "},
        {"move two apart onto two in a row: the displaced program takes the first slot left",
         [&] {
             // Slots 4 and 9 hold 30 and 40 and go to 5 and 6. That displaces 50 from slot 5, and
             // of the vacated slots 4 and 9 it takes 4.
             return bank.Move({4, 9}, 5, refused);
         },
         "4:50 5:30 6:40 "},
        {"clear one and an empty one",
         [&] {
             // Slot 7 is already empty, but clearing slot 6 is a change, so the call succeeds and
             // counts as one step.
             return bank.Clear({6, 7});
         },
         "4:50 5:30 "},
        {"place over a program", [&] { return bank.Place(5, Bank::eKit, {Program(90)}, refused); },
         "4:50 5:90 "},
    };
    // Index 0 is the empty bank before the first step, so layouts[i] is the state after i steps.
    std::vector<std::string> layouts{""};
    for (const SStep& step : steps)
    {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(step.edit());
        EXPECT_EQ(Layout(bank), step.after);
        layouts.push_back(step.after);
    }
    EXPECT_FALSE(bank.CanRedo());
    // The test i-- > 0 compares first and then decrements: with six steps the body sees 5 down to
    // 0, one undo for each step.
    for (size_t i = layouts.size() - 1; i-- > 0;)
    {
        ASSERT_TRUE(bank.Undo());
        EXPECT_EQ(Layout(bank), layouts[i]) << "undo back to step " << i;
    }
    EXPECT_FALSE(bank.Undo());
    // Walking back to the starting state also takes back the modified mark.
    EXPECT_FALSE(bank.IsModified());
    for (size_t i = 1; i < layouts.size(); ++i)
    {
        ASSERT_TRUE(bank.Redo());
        EXPECT_EQ(Layout(bank), layouts[i]) << "redo of step " << i;
    }
    // A new edit after an undo drops what could be redone.
    ASSERT_TRUE(bank.Undo());
    // The undo took back the last placing, leaving 4:50 5:30. Clearing both slots empties the
    // bank, and that placing can no longer be redone.
    ASSERT_TRUE(bank.Clear({4, 5}));
    EXPECT_FALSE(bank.CanRedo());
    EXPECT_EQ(Layout(bank), "");
}

TEST_F(BankEditTest, EditsThatChangeNothingOrDoNotFitAreNoUndoStep)
{
    Bank::CBankEdit bank(Bank::eKit);
    wxString refused;
    ASSERT_TRUE(bank.Place(48, Bank::eKit, {Program(1)}, refused));
    const std::string before = Layout(bank);
    // Undo followed by Redo leaves the program in slot 48 with one step to undo and none to redo.
    // The refused edits below must not add to that.
    ASSERT_TRUE(bank.Undo());
    ASSERT_TRUE(bank.Redo());

    EXPECT_FALSE(bank.Move(48, 48)) << "onto itself";
    EXPECT_FALSE(bank.Move(10, 11)) << "two empty slots";
    EXPECT_FALSE(bank.Move(48, 50)) << "outside the bank";
    // Two slots from 49 on would need 49 and 50, and the last slot is 49. Empty slot 47 counts
    // too, hence "not 2" in the message.
    EXPECT_FALSE(bank.Move({47, 48}, 49, refused)) << "beyond the bank's end";
    EXPECT_EQ(refused, "Only 1 program fits from Kit 049 to the end of the bank, not 2.");
    EXPECT_FALSE(bank.Clear({0, 1})) << "already empty";
    EXPECT_FALSE(bank.Place(48, Bank::eKit, {Program(1)}, refused)) << "the same program";
    // The text of the refused Move is gone: an edit that merely changes nothing leaves no reason
    // behind.
    EXPECT_TRUE(refused.empty());
    EXPECT_FALSE(bank.Place(48, Bank::eKit, {Program(5), Program(6), Program(7)}, refused));
    EXPECT_EQ(refused, "Only 2 programs fit from Kit 048 to the end of the bank, not 3.");
    EXPECT_EQ(Layout(bank), before);
    ASSERT_TRUE(bank.Undo());
    EXPECT_FALSE(bank.CanUndo()) << "only the first placing was a step";
}

TEST_F(BankEditTest, KitsAndDrumsNeverMix)
{
    Bank::CBankEdit kits(Bank::eKit);
    wxString refused;
    EXPECT_FALSE(kits.Place(0, Bank::eDrum, {Program(1)}, refused));
    EXPECT_EQ(refused, "A Drum cannot go into a Kit bank: kits and drums never mix.");
    EXPECT_TRUE(kits.OccupiedSlots().empty());
    EXPECT_FALSE(kits.CanUndo());

    // A program file's kind is its extension.
    const struct
    {
        // Covers an extension in capitals, a bank archive's extension, and a bare "kxrk" that has
        // no dot and so is no extension.
        const char* name;
        bool bProgram;
        Bank::EKind eKind;
    } files[] = {
        {"Drum 007.kxrd", true, Bank::eDrum},
        {"Kit 007.KXRK", true, Bank::eKit},
        {"Kit Bank A.kxr_kitbank", false, Bank::eKit},
        {"kxrk", false, Bank::eKit},
    };
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.name);
        // Preset to the opposite kind, so the comparison below passes only if KindOfProgramFile
        // has set it.
        Bank::EKind kind = file.eKind == Bank::eKit ? Bank::eDrum : Bank::eKit;
        EXPECT_EQ(Bank::KindOfProgramFile(file.name, kind), file.bProgram);
        if (file.bProgram)
        {
            EXPECT_EQ(kind, file.eKind);
        }
    }
}

TEST_F(BankEditTest, SaveRefusesAnEmptyBankADamagedProgramAndAnExistingFileItMayNotReplace)
{
    Bank::CBankEdit bank(Bank::eKit);
    wxString error;
    const std::string path = scratch / "out.kxr_kitbank";
    EXPECT_FALSE(bank.Save(path, true, error));
    EXPECT_EQ(error, "The bank holds no program: there is nothing to save.");
    EXPECT_FALSE(Exists(path));

    // A damaged program is kept and shown, but never saved.
    Bytes damaged = MakeBin({"kxrk", 2, 5, 3, Body(248, 50)});
    // Changes one byte after MakeBin has finished the file, so the contents no longer match what
    // it was built with.
    damaged[30] ^= 0xFF;
    wxString warning;
    ASSERT_TRUE(bank.Load(Archive({Kit(1, 10), {"Kit 005.kxrk", damaged}}), error, warning));
    ASSERT_TRUE(bank.GetSlot(5).has_value());
    EXPECT_FALSE(bank.GetSlot(5)->strProblem.empty());
    EXPECT_FALSE(bank.Save(path, true, error));
    EXPECT_TRUE(error.StartsWith("Kit 005 is damaged (")) << error;
    EXPECT_FALSE(Exists(path));

    // With the damaged program cleared, the existing file is the remaining obstacle to saving.
    ASSERT_TRUE(bank.Clear({5}));
    WriteBytes(path, Bytes{1, 2, 3});
    // The refused save must leave both sides alone: the three bytes on disk stay, and the bank
    // still counts as modified. The same call with true then replaces the file.
    EXPECT_FALSE(bank.Save(path, false, error));
    EXPECT_EQ(ReadBytes(path), (Bytes{1, 2, 3}));
    EXPECT_TRUE(bank.IsModified());
    ASSERT_TRUE(bank.Save(path, true, error)) << error;
    const Bank::SArchive back = Bank::ReadArchive(path);
    ASSERT_TRUE(back.bOk) << back.strError;
    ASSERT_EQ(back.programs.size(), 1u);
    EXPECT_EQ(back.programs[0].nEntry, 1u);
}

// Safety copies on disk: their names, where they go, which are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <wx/datetime.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include "SafetyCopy.h"
#include "ScratchDir.h"
#include "WxTest.h"

namespace
{
using namespace Kettro::Test;

const auto& g_wx = UseWx();

wxDateTime At(int day, int hour, int minute, int second)
{
    return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(day), wxDateTime::Dec, 2026,
                      static_cast<wxDateTime::wxDateTime_t>(hour),
                      static_cast<wxDateTime::wxDateTime_t>(minute),
                      static_cast<wxDateTime::wxDateTime_t>(second));
}

std::vector<std::string> FilesIn(const std::string& dir)
{
    wxArrayString names;
    wxDir::GetAllFiles(dir, &names, wxEmptyString, wxDIR_FILES);
    std::vector<std::string> files;
    for (const wxString& name : names)
        files.push_back(wxFileName(name).GetFullName().ToStdString());
    std::sort(files.begin(), files.end());
    return files;
}
} // namespace

TEST(SafetyCopyTest, FileNamesGiveKindBankAndTimeAndNothingElseIsACopy)
{
    EXPECT_EQ(Safety::GetFileName(Bank::eKit, 1, At(15, 21, 4, 33)),
              "Kit Bank B 2026-12-15 21-04-33.kxr_kitbank");

    struct SCase
    {
        const char* name;
        bool copy;
        Bank::EKind kind;
        unsigned int bank;
        int slot = -1; // the copy of one slot's program
    };
    const SCase cases[] = {
        {"Kit Bank B 2026-12-15 21-04-33.kxr_kitbank", true, Bank::eKit, 1},
        {"Kit Bank B 012 2026-12-15 21-04-33.kxrk", true, Bank::eKit, 1, 12},
        {"Drum Bank U2 049 2026-12-15 21-04-33.kxrd", true, Bank::eDrum, 1, 49},
        // a slot beyond the bank, one not written with three digits, a kit program as a drum
        {"Kit Bank B 050 2026-12-15 21-04-33.kxrk", false, Bank::eKit, 0},
        {"Kit Bank B 12 2026-12-15 21-04-33.kxrk", false, Bank::eKit, 0},
        {"Kit Bank B 012 2026-12-15 21-04-33.kxrd", false, Bank::eKit, 0},
        {"Drum Bank U8 2026-01-02 03-04-05.kxr_drumbank", true, Bank::eDrum, 7},
        // a kit bank label on a drum archive, and the other way round
        {"Kit Bank B 2026-12-15 21-04-33.kxr_drumbank", false, Bank::eKit, 0},
        {"Drum Bank U1 2026-12-15 21-04-33.kxr_kitbank", false, Bank::eKit, 0},
        // a backup's name, without a time
        {"Kit Bank B.kxr_kitbank", false, Bank::eKit, 0},
        // no such bank
        {"Kit Bank Z 2026-12-15 21-04-33.kxr_kitbank", false, Bank::eKit, 0},
        // a time that is none, or with ':' as a user might write it
        {"Kit Bank B 2026-13-45 21-04-33.kxr_kitbank", false, Bank::eKit, 0},
        {"Kit Bank B 2026-12-15 21:04:33.kxr_kitbank", false, Bank::eKit, 0},
        {"Kit Bank B 2026-12-15 21-04-33 copy.kxr_kitbank", false, Bank::eKit, 0},
        {"notes.txt", false, Bank::eKit, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Safety::SCopy copy;
        ASSERT_EQ(Safety::ParseFileName(c.name, copy), c.copy);
        if (!c.copy)
            continue;
        EXPECT_EQ(copy.eKind, c.kind);
        EXPECT_EQ(copy.nBank, c.bank);
        EXPECT_EQ(copy.nSlot, c.slot);
        EXPECT_EQ(c.slot < 0 ? Safety::GetFileName(copy.eKind, copy.nBank, copy.when)
                             : Safety::GetProgramFileName(copy.eKind, copy.nBank, unsigned(c.slot),
                                                          copy.when),
                  c.name);
    }
}

// The base directory rules of Linux and other POSIX desktops; Windows has the user's profile.
#ifndef _WIN32
TEST(SafetyCopyTest, TheFolderFollowsXdgDataHomeAndFallsBackToTheHome)
{
    CScopedEnv home("HOME", "/home/drummer");
    {
        CScopedEnv data("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(Safety::GetDefaultDir(), "/srv/data/kettro-manager/safety");
    }
    // A relative path is not to be used, by the base directory rules.
    {
        CScopedEnv data("XDG_DATA_HOME", "relative/data");
        EXPECT_EQ(Safety::GetDefaultDir(), "/home/drummer/.local/share/kettro-manager/safety");
    }
    {
        CScopedEnv data("XDG_DATA_HOME", "");
        EXPECT_EQ(Safety::GetDefaultDir(), "/home/drummer/.local/share/kettro-manager/safety");
    }
}
#endif

TEST(SafetyCopyTest, PruningKeepsTheNewestTwentyOfTheBankAndTouchesNothingElse)
{
    CScratchDir dir;
    // 23 copies of kit bank B, across a change of day and hour so that only the whole time
    // orders them; the oldest three are to go.
    std::vector<std::pair<wxDateTime, std::string>> bankB;
    for (int i = 0; i < 23; ++i)
    {
        const wxDateTime when = At(14 + i / 12, 23 - i % 12, 59 - i, i);
        bankB.emplace_back(when, Safety::GetFileName(Bank::eKit, 1, when).ToStdString());
    }
    std::sort(bankB.begin(), bankB.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::string drumU1 = Safety::GetFileName(Bank::eDrum, 0, At(1, 0, 0, 0)).ToStdString();
    const std::vector<std::string> others = {drumU1, "Kit Bank B.kxr_kitbank", "notes.txt"};
    for (const auto& copy : bankB)
        WriteBytes(dir / copy.second, {1});
    for (const std::string& name : others)
        WriteBytes(dir / name, {2});

    std::vector<Safety::SCopy> listed = Safety::List(dir.Path());
    ASSERT_EQ(listed.size(), 24u);
    for (size_t i = 1; i < listed.size(); ++i)
        EXPECT_TRUE(listed[i - 1].when <= listed[i].when);

    Safety::Prune(dir.Path(), Bank::eKit, 1);

    std::vector<std::string> expected = others;
    for (size_t i = 3; i < bankB.size(); ++i)
        expected.push_back(bankB[i].second);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(dir.Path()), expected);

    Safety::SCopy newest;
    ASSERT_TRUE(Safety::FindNewest(dir.Path(), newest));
    EXPECT_EQ(wxFileName(newest.strPath).GetFullName(), bankB.back().second);
}

TEST(SafetyCopyTest, AMissingFolderHoldsNoCopy)
{
    CScratchDir dir;
    Safety::SCopy copy;
    EXPECT_FALSE(Safety::FindNewest(dir / "missing", copy));
    Safety::Prune(dir / "missing", Bank::eKit, 0); // nothing to do, nothing made
    EXPECT_FALSE(wxFileName::DirExists(dir / "missing"));
}

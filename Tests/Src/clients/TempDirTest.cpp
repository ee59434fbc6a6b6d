// The bank manager's working folder on a machine shared with other users: it lives in a
// private folder of ours, and nothing another user planted is ever followed or removed.
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Manager.h"
#include "RecordingProgress.h"
#include "BankFiles.h"
#include "TempDir.h"
#include "ScratchDir.h"
#include "WxTest.h"

namespace fs = std::filesystem;

namespace
{

using namespace Kettro::Test;
using namespace std::chrono_literals;

const auto& g_wx = UseWx();
// Each test gets its own scratch folder as the temporary directory, plus a victim folder inside it
// for planted links to point at. A removal or write that followed such a link would change the
// victim's contents, which ExpectVictimUntouched notices.
class TempDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        victim = scratch / "victim";
        fs::create_directories(victim);
        WriteBytes(victim + "/precious.txt", {1, 2, 3});
    }

    // The victim folder still holds exactly its one file.
    void ExpectVictimUntouched()
    {
        EXPECT_TRUE(Exists(victim + "/precious.txt"));
        EXPECT_EQ(std::distance(fs::directory_iterator(victim), fs::directory_iterator()), 1);
    }

    // Asks CTempDir itself for the path, so whatever a test plants lies exactly where the next
    // CTempDir will look.
    std::string Parent() const { return CTempDir::S_GetParentDir().ToStdString(); }

    CScratchDir scratch{CScratchDir::eAsTmpDir};
    std::string victim;
};

mode_t ModeOf(const std::string& path)
{
    // lstat reports on a link itself, not on its target. The mask drops the file type and keeps
    // the permission, setuid, setgid and sticky bits. A path that cannot be read gives 0, which
    // fails the comparisons with 0700.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
} // namespace

TEST_F(TempDirTest, LivesInAPrivateFolderOfTheUserAndGoesWithTheObject)
{
    const std::string expected =
        scratch / ("kettro-manager-" + std::to_string(::geteuid()) + "/.bank_in_progress");
    {
        CTempDir dir;
        ASSERT_TRUE(dir.IsOk());
        EXPECT_EQ(dir.GetDir().ToStdString(), expected);
        EXPECT_TRUE(fs::is_directory(expected));
        EXPECT_EQ(ModeOf(Parent()), 0700u);
        // With a file inside, the destructor has to empty the folder before it can remove it.
        WriteBytes(expected + "/Kit 000.kxrk", {1});
    }
    EXPECT_FALSE(Exists(expected));
    EXPECT_TRUE(fs::is_directory(Parent())) << "the private folder is kept for the next run";
}

TEST_F(TempDirTest, LeftoverFolderIsReplacedNotReused)
{
    const std::string work = WorkDir();
    fs::create_directories(work + "/sub");
    // create_directories left the parent with a mode that depends on the umask, such as 0755.
    // Setting 0700 makes the leftover look like one from an earlier run, so only the working
    // folder's contents are in question.
    fs::permissions(Parent(), fs::perms::owner_all, fs::perm_options::replace);
    WriteBytes(work + "/Kit 001.kxrk", {1});
    WriteBytes(work + "/.hidden", {2});
    WriteBytes(work + "/sub/file", {3});
    // The clean-up has to remove this link as an entry of its own; descending through it would
    // delete precious.txt.
    fs::create_directory_symlink(victim, work + "/link");

    CTempDir dir;
    ASSERT_TRUE(dir.IsOk());
    EXPECT_TRUE(fs::is_empty(work));
    ExpectVictimUntouched();
}

TEST_F(TempDirTest, PlantedThingsAreNeverFollowed)
{
    struct SCase
    {
        const char* name;
        std::function<void(const std::string& parent)> plant;
        bool usable;
    };
    // Something other than a folder at the parent's own name makes CTempDir fail. A link one level
    // below, or a parent of ours with mode 0777, is put right instead: the link gives way to a
    // real folder and the mode becomes 0700.
    const SCase cases[] = {
        {"the private folder's name as a link",
         [&](const std::string& parent) { fs::create_directory_symlink(victim, parent); }, false},
        {"the private folder's name as a file",
         [&](const std::string& parent) { WriteBytes(parent, {0}); }, false},
        {"a link to a folder as our working folder",
         [&](const std::string& parent)
         {
             fs::create_directory(parent);
             fs::permissions(parent, fs::perms::owner_all, fs::perm_options::replace);
             fs::create_directory_symlink(victim, parent + "/.bank_in_progress");
         },
         true},
        {"our own private folder left open to others",
         [&](const std::string& parent)
         {
             fs::create_directory(parent);
             fs::permissions(parent, fs::perms::all, fs::perm_options::replace);
         },
         true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // Clears what the case before planted. The error_code overload reports failures there
        // instead of throwing, and remove_all deletes a symlink without following it, so the
        // victim survives this step too.
        fs::remove_all(Parent(), ignored);
        c.plant(Parent());
        {
            CTempDir dir;
            EXPECT_EQ(dir.IsOk(), c.usable);
            if (c.usable)
            {
                EXPECT_EQ(ModeOf(Parent()), 0700u);
                // symlink_status does not follow links. A plain is_directory on the path would
                // also accept the planted link to the victim.
                EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir.GetDir().ToStdString())));
            }
        }
        ExpectVictimUntouched();
    }
}

// The name once used directly in the shared temporary directory is no longer ours to touch.
TEST_F(TempDirTest, LinkAtTheOldSharedPlaceIsLeftAlone)
{
    const std::string shared = scratch / ".bank_in_progress";
    fs::create_directory_symlink(victim, shared);
    {
        CTempDir dir;
        EXPECT_TRUE(dir.IsOk());
        EXPECT_NE(dir.GetDir().ToStdString(), shared);
    }
    EXPECT_TRUE(fs::is_symlink(shared));
    ExpectVictimUntouched();
}

TEST_F(TempDirTest, FolderOfAnotherUserIsRefused)
{
    fs::create_directory(Parent());
    WriteBytes(Parent() + "/theirs", {5});
    // Giving a folder away takes root rights, so an ordinary run ends here as skipped.
    if (::chown(Parent().c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "needs to run as root to make a folder of another user";
    {
        CTempDir dir;
        EXPECT_FALSE(dir.IsOk());
    }
    EXPECT_TRUE(Exists(Parent() + "/theirs"));
    EXPECT_FALSE(Exists(Parent() + "/.bank_in_progress"));
}

// Get and Send stop before anything starts when the working folder cannot be made safely.
TEST_F(TempDirTest, BankOperationsStopWhenTheWorkingFolderIsUnsafe)
{
    // Same obstacle as the first case of the table above, which leaves CTempDir not Ok.
    fs::create_directory_symlink(victim, Parent());
    CTapPort port(false);
    CRecordingProgress progress;
    CManager manager(port, progress);

    manager.PerfBankUpload(0, scratch / "out.kxr_kitbank");
    manager.PatchBankDownload(scratch / "in.kxr_drumbank", 1);
    // The whole list is compared: one status line per operation and no dialog, progress or busy
    // call. in.kxr_drumbank was never created, yet the second line is about the folder, so that
    // check comes before any complaint about the archive.
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"status: Unable to create temp dir",
                                                        "status: Unable to create temp dir"}));
    EXPECT_TRUE(port.sent.empty());
    EXPECT_EQ(manager.GetState(), CManager::eIdle);
    ExpectVictimUntouched();
}

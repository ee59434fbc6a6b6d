// The bank manager's working folder on a machine shared with other users: it lives in a
// private folder of ours, and nothing another user planted is ever followed or removed.
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
// The scratch folder serves as the temporary directory, so the private folder CTempDir makes lands
// inside it and goes with it. `victim` stands for a folder elsewhere that planted links point to;
// following one would show as a change in it.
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

    // Asks CTempDir for the path, so that tests plant things exactly where it will look. The first
    // test builds the same path by hand to check it.
    std::string Parent() const { return CTempDir::S_GetParentDir().ToStdString(); }

    CScratchDir scratch{CScratchDir::eAsTmpDir};
    std::string victim;
};

// lstat reports on a link itself, not on its target. A failure gives 0, which cannot equal the
// expected 0700.
mode_t ModeOf(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
} // namespace

// Regression: two transfers of one user shared one fixed folder and emptied it under each
// other. Each working folder is now the transfer's own.
TEST_F(TempDirTest, EachTransferHasItsOwnFolderInAPrivateFolderOfTheUser)
{
    const std::string parent = scratch / ("kettro-manager-" + std::to_string(::geteuid()));
    // With user id 1000 and process id 4321 this is kettro-manager-1000/.bank_in_progress-4321-
    // below the scratch folder. A suffix follows that sets apart the folders of one process.
    const std::string prefix = parent + "/.bank_in_progress-" + std::to_string(::getpid()) + "-";
    std::string first;
    {
        CTempDir one;
        ASSERT_TRUE(one.IsOk());
        first = one.GetDir().ToStdString();
        // rfind with position 0 can match only at the start, so this tests for the prefix.
        EXPECT_EQ(first.rfind(prefix, 0), 0u) << first;
        EXPECT_EQ(ModeOf(first), 0700u);
        EXPECT_EQ(ModeOf(Parent()), 0700u);
        // The file must survive the whole life of the second folder, including its removal, and
        // then go with the first.
        WriteBytes(first + "/Kit 000.kxrk", {1});
        {
            CTempDir two;
            ASSERT_TRUE(two.IsOk());
            EXPECT_NE(two.GetDir().ToStdString(), first);
            EXPECT_TRUE(fs::is_empty(two.GetDir().ToStdString()));
        }
        EXPECT_TRUE(Exists(first + "/Kit 000.kxrk")) << "the other transfer left it alone";
    }
    EXPECT_FALSE(Exists(first));
    EXPECT_TRUE(fs::is_directory(Parent())) << "the private folder is kept for the next run";
}

// A program that was killed leaves its folder behind; the next one removes it, but never the
// folder of a program that still runs.
TEST_F(TempDirTest, FoldersOfProgramsThatAreGoneAreRemoved)
{
    // Yields a process id that has just ended. The waitpid below matters: until it is reaped, an
    // ended child still occupies its id and would look like a running program.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which skips destructors and exit handlers, so it cannot
    // remove the scratch folder its parent still needs.
    if (child == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    fs::create_directories(Parent());
    // create_directories applies the umask, so the mode is set outright to owner only.
    fs::permissions(Parent(), fs::perms::owner_all, fs::perm_options::replace);
    const std::string gone = Parent() + "/.bank_in_progress-" + std::to_string(child) + "-abcdef";
    // Process 1 exists as long as the system runs, though usually under another user, so its
    // folder has to stay.
    const std::string running = Parent() + "/.bank_in_progress-1-abcdef";
    // The leftover holds a subfolder, a file and a link to the victim. Removal must go through the
    // tree but delete the link itself, not what it points to.
    fs::create_directories(gone + "/sub");
    WriteBytes(gone + "/Kit 001.kxrk", {1});
    fs::create_directory_symlink(victim, gone + "/link");
    fs::create_directories(running);
    WriteBytes(Parent() + "/other", {2});

    // Leftovers are cleared while the object is constructed, so the checks can follow at once.
    CTempDir dir;
    ASSERT_TRUE(dir.IsOk());
    EXPECT_FALSE(Exists(gone));
    EXPECT_TRUE(Exists(running));
    EXPECT_TRUE(Exists(Parent() + "/other"));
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
    // A link or a file in place of the private folder makes CTempDir fail. When the folder is a
    // real one of ours, it is used: a planted link inside it does no harm, and a mode of 0777 is
    // brought back to 0700.
    const SCase cases[] = {
        {"the private folder's name as a link",
         [&](const std::string& parent) { fs::create_directory_symlink(victim, parent); }, false},
        {"the private folder's name as a file",
         [&](const std::string& parent) { WriteBytes(parent, {0}); }, false},
        {"a link named like the working folder of a program that is gone",
         [&](const std::string& parent)
         {
             fs::create_directory(parent);
             fs::permissions(parent, fs::perms::owner_all, fs::perm_options::replace);
             // The number is above the largest process id Linux hands out, so no running program
             // can own this name.
             fs::create_directory_symlink(victim, parent + "/.bank_in_progress-999999999-x");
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
        // Clears what the previous case left. remove_all deletes a link without entering it, so
        // the victim is still whole for the next case.
        fs::remove_all(Parent(), ignored);
        c.plant(Parent());
        {
            CTempDir dir;
            EXPECT_EQ(dir.IsOk(), c.usable);
            if (c.usable)
            {
                EXPECT_EQ(ModeOf(Parent()), 0700u);
                // symlink_status does not follow links, so a link to a folder would fail here.
                EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir.GetDir().ToStdString())));
            }
        }
        // Checked after `dir` is destroyed, so its own cleanup is covered as well as its
        // construction.
        ExpectVictimUntouched();
    }
}

// The name once used directly in the shared temporary directory is no longer ours to touch.
TEST_F(TempDirTest, LinkAtTheOldSharedPlaceIsLeftAlone)
{
    // This name has neither a process id nor a suffix, and it sits beside the private folder, not
    // in it.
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

// Only root can give a folder away, so the test is skipped for others. As root, file permissions
// would not stop CTempDir, so the refusal has to come from looking at the owner.
TEST_F(TempDirTest, FolderOfAnotherUserIsRefused)
{
    fs::create_directory(Parent());
    WriteBytes(Parent() + "/theirs", {5});
    if (::chown(Parent().c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "needs to run as root to make a folder of another user";
    {
        CTempDir dir;
        EXPECT_FALSE(dir.IsOk());
    }
    EXPECT_TRUE(Exists(Parent() + "/theirs"));
    // Still one entry: no working folder was made before the refusal.
    EXPECT_EQ(std::distance(fs::directory_iterator(Parent()), fs::directory_iterator()), 1);
}

// Get and Send stop before anything starts when the working folder cannot be made safely.
TEST_F(TempDirTest, BankOperationsStopWhenTheWorkingFolderIsUnsafe)
{
    fs::create_directory_symlink(victim, Parent());
    // Without forwarding, frames are only recorded in `sent`, so an empty list at the end shows
    // that no request was made.
    CTapPort port(false);
    CRecordingProgress progress;
    CManager manager(port, progress, Product::SModel{129});

    // The method names take the instrument's side: PerfBankUpload reports as Get Bank and
    // PatchBankDownload as Send Bank. The second call also shows that a failed operation does not
    // block the next.
    manager.PerfBankUpload(0, scratch / "out.kxr_kitbank");
    manager.PatchBankDownload(scratch / "in.kxr_drumbank", 1);
    // The order counts: status text, then progress back to 0, then the dialog, once for each
    // operation.
    EXPECT_EQ(progress.calls,
              (std::vector<std::string>{"status: Unable to create temp dir", "progress: 0",
                                        "dialog: Get Bank | Unable to create temp dir",
                                        "status: Unable to create temp dir", "progress: 0",
                                        "dialog: Send Bank | Unable to create temp dir"}));
    ASSERT_EQ(progress.outcomes.size(), 2u);
    for (const STransferOutcome& outcome : progress.outcomes)
        EXPECT_EQ(outcome.eReason, STransferOutcome::eTempDir);
    EXPECT_TRUE(port.sent.empty());
    EXPECT_EQ(manager.GetState(), CManager::eIdle);
    ExpectVictimUntouched();
}

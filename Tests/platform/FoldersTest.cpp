/*
 * Checks the folder and process helpers of the platform layer on real folders inside a scratch
 * folder. Folders are made, tested for privacy and removed, with links and plain files put in the
 * way to see that they are neither followed nor taken for folders. Failure shows as an empty path
 * or false, not as an exception.
 */
#include "Oskel/Platform/Folders.h"

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "ScratchDir.h"

namespace fs = std::filesystem;
namespace Platform = Oskel::Platform;
using Kettro::Test::CScratchDir;
using Kettro::Test::Exists;
using Kettro::Test::WriteBytes;

namespace
{

TEST(PlatformFolders, UniqueFoldersAreNewPrivateAndNamedAfterThePrefix)
{
    CScratchDir dir;
    std::set<fs::path> made;
    // All rounds use the same prefix and parent, so the set reaches three entries only if each
    // call found a new name.
    for (int i = 0; i < 3; ++i)
    {
        const fs::path folder = Platform::MakeUniqueFolder(dir.Path(), ".bank_in_progress-42-");
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.parent_path(), fs::path(dir.Path()));
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the name begins with the prefix.
        EXPECT_EQ(folder.filename().string().rfind(".bank_in_progress-42-", 0), 0u);
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_TRUE(Platform::IsPrivateFolder(folder));
        made.insert(folder);
    }
    EXPECT_EQ(made.size(), 3u);
    EXPECT_TRUE(Platform::MakeUniqueFolder(dir.Sub("missing"), "x-").empty());
}

TEST(PlatformFolders, PrivateFolderIsMadeOnceAndAFileInItsPlaceIsRefused)
{
    CScratchDir dir;
    const fs::path folder = dir.Sub("kettro-manager-me");
    ASSERT_TRUE(Platform::MakePrivateFolder(folder));
    // This file is the marker: it would be lost if the second call removed the folder and made it
    // anew.
    WriteBytes((folder / "kept").string(), {1});
    // Made already: kept as it is, content included.
    EXPECT_TRUE(Platform::MakePrivateFolder(folder));
    EXPECT_TRUE(Exists((folder / "kept").string()));
    WriteBytes(dir.Sub("file"), {1});
    EXPECT_FALSE(Platform::MakePrivateFolder(dir.Sub("file")));
    EXPECT_FALSE(Platform::IsPrivateFolder(dir.Sub("missing")));
}

#ifndef _WIN32
// Another user may have planted the name; and a folder of ours left open is closed.
TEST(PlatformFolders, PrivateFolderIsNeverALinkAndIsClosedToOthers)
{
    CScratchDir dir;
    const fs::path target = dir.Sub("elsewhere");
    fs::create_directory(target);
    fs::create_directory_symlink(target, dir.Sub("link"));
    EXPECT_FALSE(Platform::MakePrivateFolder(dir.Sub("link")));
    EXPECT_FALSE(Platform::IsPrivateFolder(dir.Sub("link")));

    // The folder starts at 0777. IsPrivateFolder does more than answer: it returns true after
    // cutting the mode to 0700, which the next check reads back.
    fs::permissions(target, fs::perms::all);
    EXPECT_TRUE(Platform::IsPrivateFolder(target));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_all);
}
#endif

TEST(PlatformFolders, RemoveNoFollowRemovesTheFolderAndNeverWhatALinkInItPointsTo)
{
    CScratchDir dir;
    const fs::path outside = dir.Sub("outside");
    fs::create_directory(outside);
    WriteBytes((outside / "keep").string(), {1});
    const fs::path work = dir.Sub("work");
    // The nested level makes the removal recurse, and the link lies at that depth, not at the top.
    fs::create_directories(work / "inner");
    WriteBytes((work / "inner" / "program.kxrk").string(), {1});
#ifndef _WIN32
    fs::create_directory_symlink(outside, work / "inner" / "link");
#endif
    EXPECT_TRUE(Platform::RemoveNoFollow(work));
    EXPECT_FALSE(Exists(work.string()));
    EXPECT_TRUE(Exists((outside / "keep").string()));
    // Nothing there counts as removed.
    EXPECT_TRUE(Platform::RemoveNoFollow(work));
}

TEST(PlatformFolders, ThisProcessRuns)
{
    EXPECT_GT(Platform::ProcessId(), 0);
    EXPECT_TRUE(Platform::IsProcessRunning(Platform::ProcessId()));
    EXPECT_FALSE(Platform::UserTag().empty());
}

} // namespace

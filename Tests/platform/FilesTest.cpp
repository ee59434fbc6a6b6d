/*
 * Runs the file functions of the platform layer on real files in a fresh scratch folder and checks
 * both what they return and what they leave on disk. Results are errno values, with 0 for success.
 * Names() lists the whole folder, so a leftover temporary or probe file fails a test just as a
 * wrong result does. The tests cover moving to a free name, replacing a file through a new one
 * beside it, probing a folder, and names outside ASCII.
 */
#include "Oskel/Platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScratchDir.h"

namespace fs = std::filesystem;
namespace Platform = Oskel::Platform;
using Kettro::Test::Bytes;
using Kettro::Test::CScratchDir;
using Kettro::Test::ReadBytes;
using Kettro::Test::WriteBytes;

namespace
{

// The names in folder, sorted.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().u8string());
    // A directory iterator gives its entries in no fixed order, so they are sorted to compare
    // equal to a written list.
    std::sort(names.begin(), names.end());
    return names;
}

// Both ways of the exclusive move: the rename that most file systems know, and the hard link
// that the others take. Neither may take a name in use, a dangling link included.
TEST(PlatformFiles, MoveNoReplaceNeverTakesANameInUse)
{
    enum ETarget
    {
        eNothing,
        eFile,
        eDanglingLink,
    };
    // Indexed by ETarget, so the order of the texts must follow the enumerators.
    const char* const targets[] = {"nothing there", "a file there", "a dangling link there"};
    for (const bool tryRename : {true, false})
    {
        for (const ETarget target : {eNothing, eFile, eDanglingLink})
        {
            SCOPED_TRACE(std::string(tryRename ? "rename, " : "hard link, ") + targets[target]);
#ifdef _WIN32
            if (target == eDanglingLink)
                continue; // making a link takes a privilege there
#endif
            CScratchDir dir;
            const std::string from = dir.Sub(".new.XXXXXX");
            const std::string to = dir.Sub("bank.kxr_kitbank");
            WriteBytes(from, {1, 2, 3});
            if (target == eFile)
                WriteBytes(to, {9});
            // Nothing is ever made at "nowhere". A check that follows links would call this name
            // free, and the move would then destroy the link.
            if (target == eDanglingLink)
                fs::create_symlink(dir.Sub("nowhere"), to);

            const int result = Platform::MoveNoReplace(from, to, tryRename);
            if (target == eNothing)
            {
                EXPECT_EQ(result, 0);
                // The list also proves that the source name is gone. A hard link leaves the file
                // under two names until the first is removed.
                EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"bank.kxr_kitbank"});
                EXPECT_EQ(ReadBytes(to), (Bytes{1, 2, 3}));
                continue;
            }
            // A refused move leaves the source whole, so a caller can try again under another
            // name.
            EXPECT_EQ(result, EEXIST);
            EXPECT_EQ(ReadBytes(from), (Bytes{1, 2, 3}));
            // For the link, is_symlink looks at the name itself and not at what it points to, so
            // it shows that the link was not replaced.
            if (target == eFile)
                EXPECT_EQ(ReadBytes(to), Bytes{9});
            else
                EXPECT_TRUE(fs::is_symlink(to));
        }
    }
}

// A replacement leaves the file either as it was or wholly new, and never anything beside it:
// put in place over the old file, refused by a file there, or abandoned.
TEST(PlatformFiles, ReplacementIsTheOldFileOrTheWholeNewOne)
{
    struct SCase
    {
        const char* what;
        bool bOldFile;
        bool bCommit;
        bool bReplace;
        // Compared only when bCommit is set; the abandoned case never calls Commit.
        int nResult;
        Bytes after;
    };
    // The zero at index 4 catches a write that treats the bytes as a string: it would stop after
    // four of the six.
    const Bytes newBytes = {'P', 'K', 5, 6, 0, 7};
    const SCase cases[] = {
        {"replaces the file there", true, true, true, 0, newBytes},
        {"takes a free name", false, true, false, 0, newBytes},
        {"refuses a file there unless asked to replace it", true, true, false, EEXIST, {9, 9}},
        {"abandoned: the old file stays", true, false, true, 0, {9, 9}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CScratchDir dir;
        const std::string target = dir.Sub("Kit Bank A.kxr_kitbank");
        if (c.bOldFile)
            WriteBytes(target, {9, 9});
        {
            // The replacement lives in a scope of its own, so the checks below see the folder
            // after its destructor has run. That is what cleans up in the refused and the
            // abandoned case.
            Platform::CReplacement replacement(target);
            ASSERT_EQ(replacement.Error(), 0);
            // The new file has to be in the target's folder, because a rename works only within
            // one file system.
            EXPECT_EQ(replacement.NewPath().parent_path(), fs::path(dir.Path()));
            ASSERT_EQ(replacement.Write(newBytes.data(), newBytes.size()), 0);
            // The bytes can be read back before the commit, so they are not waiting in a buffer of
            // this process.
            EXPECT_EQ(ReadBytes(replacement.NewPath().u8string()), newBytes);
            if (c.bCommit)
            {
                EXPECT_EQ(replacement.Commit(c.bReplace), c.nResult);
            }
        }
        // An old file or a successful commit leaves exactly one name in the folder, the target's.
        if (c.bOldFile || c.bCommit)
        {
            EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"Kit Bank A.kxr_kitbank"});
            EXPECT_EQ(ReadBytes(target), c.after);
        }
        else
        {
            EXPECT_TRUE(Names(dir.Path()).empty());
        }
    }
}

#ifndef _WIN32
// The new version keeps who may read the old one: a private file stays private.
TEST(PlatformFiles, ReplacementKeepsTheAccessRightsOfTheFileItReplaces)
{
    CScratchDir dir;
    const std::string target = dir.Sub("private.kxr_kitbank");
    WriteBytes(target, {1});
    // By default this sets the whole mode and does not add to it, so the file is exactly 0600
    // whatever the umask gave it.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    Platform::CReplacement replacement(target);
    const Bytes bytes = {2};
    ASSERT_EQ(replacement.Write(bytes.data(), bytes.size()), 0);
    ASSERT_EQ(replacement.Commit(true), 0);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}
#endif

// The constructor does not throw for a missing folder: it keeps the reason in Error(). Write and
// Commit then fail too, and the folder is not created on the way.
TEST(PlatformFiles, ReplacementInAMissingFolderFailsWithItsReason)
{
    CScratchDir dir;
    Platform::CReplacement replacement(dir.Sub("missing/bank.kxr_kitbank"));
    EXPECT_EQ(replacement.Error(), ENOENT);
    const Bytes bytes = {1};
    EXPECT_NE(replacement.Write(bytes.data(), bytes.size()), 0);
    EXPECT_NE(replacement.Commit(true), 0);
    EXPECT_FALSE(fs::exists(dir.Sub("missing")));
}

TEST(PlatformFiles, CheckFolderTellsWhatIsInTheWay)
{
    CScratchDir dir;
    WriteBytes(dir.Sub("file"), {1});
    struct SCase
    {
        const char* what;
        std::string path;
        Platform::SFolderCheck::EStep eStep;
        int nError;
    };
    // The three steps pair with distinct errors: a path that is a file gives ENOTDIR, and a path
    // with nothing there gives ENOENT.
    const SCase cases[] = {
        {"a folder", dir.Path(), Platform::SFolderCheck::eWritable, 0},
        {"nothing", dir.Sub("missing"), Platform::SFolderCheck::eNotThere, ENOENT},
        {"a file", dir.Sub("file"), Platform::SFolderCheck::eNotAFolder, ENOTDIR},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Platform::SFolderCheck check = Platform::CheckFolder(c.path);
        EXPECT_EQ(check.eStep, c.eStep);
        EXPECT_EQ(check.nError, c.nError);
    }
    // The probe file is gone again.
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"file"});
}

// Names outside ASCII reach the file system as the user wrote them (wide characters on
// Windows, the UTF-8 bytes elsewhere).
TEST(PlatformFiles, OpenFileTakesUtf8NamesOutsideAscii)
{
    CScratchDir dir;
    const std::string name = "Kit Bank \xC3\x9C \xE5\xA4\xAA\xE9\xBC\x93.kxr_kitbank"; // Ü 太鼓
    // The name is converted explicitly because on Windows a path made from a narrow string is read
    // in the active code page, not as UTF-8.
    const fs::path path = fs::path(dir.Path()) / Platform::PathFromUtf8(name);
    {
        // The inner scope closes the file, which flushes "PK" to disk before the second handle
        // reads it. A null handle is never passed to fclose, since unique_ptr skips its deleter
        // then.
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(Platform::OpenFile(path, "wb"),
                                                                   std::fclose);
        ASSERT_TRUE(file);
        ASSERT_GE(std::fputs("PK", file.get()), 0);
    }
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{name});
    EXPECT_EQ(Platform::Utf8FromPath(path.filename()), name);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(Platform::OpenFile(path, "rb"),
                                                               std::fclose);
    ASSERT_TRUE(file);
    // One byte more than is read, all zero, so the two bytes form a terminated string.
    char read[3] = {};
    EXPECT_EQ(std::fread(read, 1, 2, file.get()), 2u);
    EXPECT_EQ(std::string(read), "PK");
}

} // namespace

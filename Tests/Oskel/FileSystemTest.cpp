/*
 * Runs the file and folder helpers against real files on disk and checks both their return values
 * and what is left behind. The fixture supplies a scratch directory, and its small makers build
 * the starting tree for a test. Each such test then calls a helper with a path converted by Wx and
 * looks at the disk again through std::filesystem, Exists, ListTree or ReadBytes, so a helper's
 * own answer is not the only evidence. The last two tests need no disk: they check a sort
 * comparator and the splitting of a path into name and extension.
 */
#include "Oskel/FileSystem/FileSystem.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/filename.h>

#include "FilesTestSupport.h"

namespace fs = std::filesystem;
using namespace Oskel::FileSystem;
using FilesTest::ListTree;
using Kettro::Test::Bytes;
using Kettro::Test::CScratchDir;
using Kettro::Test::Exists;
using Kettro::Test::WriteBytes;
using Kettro::Test::Wx;

namespace
{

// Binding this reference at namespace scope calls UseWx during static initialization, ahead of the
// tests below that build toolkit objects.
const auto& g_wx = Kettro::Test::UseWx();

// GoogleTest constructs a new fixture object for every TEST_F, so m_dir is not shared and tests
// can reuse names such as "bank" or "outside".
class FileSystem : public ::testing::Test
{
protected:
    // Missing parents are created too, and a folder that already exists is no error.
    void MakeDir(const std::string& rel) { fs::create_directories(m_dir.Sub(rel)); }
    // Tests create the parent folder of a nested file first. The default content matters only in
    // that the file is not empty.
    void MakeFile(const std::string& rel, const Bytes& bytes = {1, 2, 3})
    {
        WriteBytes(m_dir.Sub(rel), bytes);
    }

    CScratchDir m_dir;
};

TEST_F(FileSystem, ExistenceChecksTellFilesFromFolders)
{
    MakeDir("folder");
    MakeFile("file.kxrk");
    struct SCase
    {
        const char* what;
        wxString path;
        bool isFile;
        bool isDir;
    };
    const SCase cases[] = {
        {"empty path", wxString(), false, false},
        {"folder without separator", Wx(m_dir.Sub("folder")), false, true},
        {"folder with separator", Wx(m_dir.Sub("folder/")), false, true},
        {"file", Wx(m_dir.Sub("file.kxrk")), true, false},
        {"missing", Wx(m_dir.Sub("missing")), false, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Fix_DoesFileExist(c.path), c.isFile);
        EXPECT_EQ(Fix_DoesDirExist(c.path), c.isDir);
    }
}

TEST_F(FileSystem, CreateDirMakesTwoMissingLevelsAndLeavesAnExistingFolderAlone)
{
    EXPECT_TRUE(Fix_CreateDir(Wx(m_dir.Sub("a/b"))));
    EXPECT_TRUE(fs::is_directory(m_dir.Sub("a/b")));

    // Here x, y and z are all missing and the path ends in a separator, so neither may stop the
    // creation.
    EXPECT_TRUE(Fix_CreateDir(Wx(m_dir.Sub("x/y/z/"))));
    EXPECT_TRUE(fs::is_directory(m_dir.Sub("x/y/z")));

    // The marker file shows that a second call on the same folder reports success without emptying
    // it.
    MakeFile("a/b/keep");
    EXPECT_TRUE(Fix_CreateDir(Wx(m_dir.Sub("a/b"))));
    EXPECT_TRUE(Exists(m_dir.Sub("a/b/keep")));

    // A file in the way cannot become a folder.
    MakeFile("plain");
    EXPECT_FALSE(Fix_CreateDir(Wx(m_dir.Sub("plain/sub"))));
}

TEST_F(FileSystem, RemoveDirRecursiveRemovesEverythingHiddenFilesIncluded)
{
    MakeDir("bank/.hidden-dir/inner");
    MakeDir("bank/empty");
    MakeFile("bank/Kit 000.kxrk");
    MakeFile("bank/.hidden");
    MakeFile("bank/.hidden-dir/.x");
    MakeFile("bank/.hidden-dir/inner/deep");
    MakeFile("beside");

    // The tree is built once, before the loop: "bank" does the real removal, and "bank/" then
    // meets a folder that no longer exists.
    for (const char* path : {"bank", "bank/"})
    {
        SCOPED_TRACE(path);
        EXPECT_TRUE(Fix_RemoveDirRecursive(Wx(m_dir.Sub(path))));
        EXPECT_EQ(ListTree(m_dir.Path()), std::vector<std::string>{"beside"});
        // Already gone: counts as removed.
    }
}

TEST_F(FileSystem, RemoveDirRecursiveRefusesShortPaths)
{
    MakeDir("abc/sub");
    MakeFile("abc/sub/file");
    const fs::path cwd = fs::current_path();
    // The path has to be relative to be this short. Moving into the scratch directory makes "abc"
    // name a real folder, so the final check on its file means something.
    fs::current_path(m_dir.Path());
    // Three characters, the length of a root folder such as "C:\".
    EXPECT_FALSE(Fix_RemoveDirRecursive("abc"));
    EXPECT_FALSE(Fix_RemoveDirRecursive(""));
    // The working directory belongs to the whole process, so it is restored before the test ends.
    // The checks above are EXPECT, not ASSERT, so a failure still reaches this line.
    fs::current_path(cwd);
    EXPECT_TRUE(Exists(m_dir.Sub("abc/sub/file")));
}

TEST_F(FileSystem, RemoveDirRecursiveNeverFollowsSymbolicLinks)
{
    MakeDir("outside/folder");
    MakeFile("outside/folder/precious");
    MakeFile("outside/file");
    MakeDir("bank/sub");
    MakeFile("bank/sub/Kit 000.kxrk");
    // Links sit both directly in the folder and one level down, so the top level and the recursion
    // are each tested.
    fs::create_directory_symlink(m_dir.Sub("outside/folder"), m_dir.Sub("bank/linked-dir"));
    fs::create_directory_symlink(m_dir.Sub("outside/folder"), m_dir.Sub("bank/sub/linked-dir"));
    fs::create_symlink(m_dir.Sub("outside/file"), m_dir.Sub("bank/linked-file"));
    // The target does not exist. An existence check that follows links would miss this entry, and
    // the folder could then not be removed.
    fs::create_symlink(m_dir.Sub("nowhere"), m_dir.Sub("bank/dangling"));
    // This link points back at its own ancestor, so following it would enter the same tree again.
    fs::create_directory_symlink(m_dir.Sub("bank"), m_dir.Sub("bank/sub/loop"));

    EXPECT_TRUE(Fix_RemoveDirRecursive(Wx(m_dir.Sub("bank"))));
    EXPECT_FALSE(Exists(m_dir.Sub("bank")));
    EXPECT_EQ(ListTree(m_dir.Path()),
              (std::vector<std::string>{"outside", "outside/file", "outside/folder",
                                        "outside/folder/precious"}));
}

TEST_F(FileSystem, RemoveDirRecursiveOfALinkToAFolderRemovesOnlyTheLink)
{
    MakeDir("outside");
    MakeFile("outside/precious");
    fs::create_directory_symlink(m_dir.Sub("outside"), m_dir.Sub("temp"));

    // With a trailing separator, POSIX path lookup resolves the link to its target folder, so
    // "temp/" is the form that could reach the precious file.
    for (const char* path : {"temp/", "temp"})
    {
        SCOPED_TRACE(path);
        // fs::remove deletes the link itself, never its target, and does not throw when nothing is
        // there, as on the second pass.
        fs::remove(m_dir.Sub("temp"));
        fs::create_directory_symlink(m_dir.Sub("outside"), m_dir.Sub("temp"));
        EXPECT_TRUE(Fix_RemoveDirRecursive(Wx(m_dir.Sub(path))));
        EXPECT_FALSE(Exists(m_dir.Sub("temp")));
        EXPECT_TRUE(Exists(m_dir.Sub("outside/precious")));
    }
}

TEST_F(FileSystem, RemoveDirRecursiveOfAMissingFolderSucceeds)
{
    EXPECT_TRUE(Fix_RemoveDirRecursive(Wx(m_dir.Sub("missing"))));
}

TEST_F(FileSystem, ListingAppendsFoldersAndFilesRecursivelyHiddenOnesIncluded)
{
    MakeDir("root/a/.b");
    MakeFile("root/top");
    MakeFile("root/a/.b/.deep");

    wxArrayString dirs;
    wxArrayString files;
    // An entry present beforehand shows that the listing appends to the arrays and does not clear
    // them.
    dirs.Add("kept");
    Fix_GetAllDirsAndFiles(Wx(m_dir.Sub("root")), dirs, files);
    // Directory order depends on the file system, so both arrays are sorted before being compared
    // by index.
    dirs.Sort();
    files.Sort();
    // Two folders were found plus "kept"; the root itself is not listed. ASSERT stops the test
    // before a short array is indexed.
    ASSERT_EQ(dirs.size(), 3u);
    EXPECT_EQ(dirs[0], Wx(m_dir.Sub("root/a")));
    EXPECT_EQ(dirs[1], Wx(m_dir.Sub("root/a/.b")));
    EXPECT_EQ(dirs[2], "kept");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], Wx(m_dir.Sub("root/a/.b/.deep")));
    EXPECT_EQ(files[1], Wx(m_dir.Sub("root/top")));

    Fix_GetAllDirsAndFiles(Wx(m_dir.Sub("missing")), dirs, files);
    EXPECT_EQ(dirs.size(), 3u);
    EXPECT_EQ(files.size(), 2u);
}

TEST_F(FileSystem, FileOperationsRemoveRenameAndKeepTimes)
{
    MakeFile("from", {1});
    MakeFile("to", {2, 2});
    // The target already exists with two bytes; reading back the single byte 1 proves it was
    // replaced.
    EXPECT_TRUE(Fix_RenameFile(Wx(m_dir.Sub("from")), Wx(m_dir.Sub("to"))));
    EXPECT_FALSE(Exists(m_dir.Sub("from")));
    EXPECT_EQ(Kettro::Test::ReadBytes(m_dir.Sub("to")), Bytes{1});

    // The toolkit sets file times to whole seconds.
    const wxDateTime when(17, wxDateTime::Mar, 2021, 10, 11, 13);
    EXPECT_TRUE(Fix_SetFileTimes(Wx(m_dir.Sub("to")), &when, &when, &when));
    wxDateTime access;
    wxDateTime modification;
    // A null pointer leaves out a time the caller does not want.
    EXPECT_TRUE(Fix_GetFileTimes(Wx(m_dir.Sub("to")), &access, &modification, nullptr));
    EXPECT_EQ(modification, when);
    EXPECT_EQ(access, when);
    EXPECT_EQ(Fix_GetModificationTime(Wx(m_dir.Sub("to"))), when);
    EXPECT_FALSE(Fix_GetModificationTime(Wx(m_dir.Sub("missing"))).IsValid());

    EXPECT_TRUE(Fix_RemoveFile(Wx(m_dir.Sub("to"))));
    EXPECT_FALSE(Exists(m_dir.Sub("to")));
    // A missing file is a failure here, whereas Fix_RemoveDirRecursive reports success for a
    // missing folder.
    EXPECT_FALSE(Fix_RemoveFile(Wx(m_dir.Sub("to"))));

    MakeDir("full");
    MakeFile("full/x");
    MakeDir("empty");
    EXPECT_FALSE(Fix_RemoveDir(Wx(m_dir.Sub("full"))));
    EXPECT_TRUE(Fix_RemoveDir(Wx(m_dir.Sub("empty"))));
    EXPECT_FALSE(Exists(m_dir.Sub("empty")));
}

TEST(CompareStringLength, SortsLongerStringsFirst)
{
    EXPECT_GT(CompareStringLength("ab", "abc"), 0);
    EXPECT_LT(CompareStringLength("abc", "ab"), 0);
    // Only length counts: different texts of equal length compare as equal.
    EXPECT_EQ(CompareStringLength("xy", "ab"), 0);
    wxArrayString paths;
    paths.Add("/t/a");
    paths.Add("/t/a/b/c");
    paths.Add("/t/a/b");
    // The lengths are 4, 8 and 6, so the order becomes 8, 6, 4 and a nested path comes before the
    // folder that holds it.
    paths.Sort(CompareStringLength);
    EXPECT_EQ(paths[0], "/t/a/b/c");
    EXPECT_EQ(paths[1], "/t/a/b");
    EXPECT_EQ(paths[2], "/t/a");
}

TEST(GetNameWithoutExt, NameAndExtensionAreWhatTheToolkitsFileNameGives)
{
    const char* const paths[] = {
        "Kit 000.kxrk",            // the usual program file
        "/tmp/bank/Drum 012.kxrd", // in a folder
        "archive.tar.gz",          // only the last extension goes
        "no extension",            //
        "trailing.",               // an empty extension
        ".hidden",                 // a leading dot starts no extension
        "/a.b/.hidden",            // nor does one after a separator
        "/a.b/name",               // a dot in a folder is no extension
        "folder/",                 // no name at all
        "..",                      //
        "",                        //
    };
    for (const char* path : paths)
    {
        SCOPED_TRACE(path);
        // Expected values come from wxFileName at run time, so the table lists only inputs. For
        // "archive.tar.gz" they are "archive.tar" and "gz".
        EXPECT_EQ(GetNameWithoutExt(path), wxFileName(path).GetName());
        EXPECT_EQ(GetExtension(path), wxFileName(path).GetExt());
    }
}

} // namespace

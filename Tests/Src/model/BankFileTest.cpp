// The offline archive reader against files on disk: names outside ASCII (wide-character calls
// on Windows), and what is at a path when it is no archive.
#include "BankFile.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ProgramFiles.h"
#include "ScratchDir.h"

#include <Oskel/Platform/Files.h>

namespace fs = std::filesystem;
using Kettro::Test::CScratchDir;
using Kettro::Test::WriteBytes;

namespace
{

// The path of a file name (UTF-8) in the folder, as the file system takes it and as the reader
// takes it (UTF-8).
struct SNamedPath
{
    fs::path native;
    std::string utf8;
};
SNamedPath InFolder(const CScratchDir& dir, const std::string& name)
{
    // The name is converted from UTF-8 before joining, because on Windows a narrow string given
    // straight to fs::path is read in the system's code page. The UTF-8 form is then taken from
    // the joined path, so both members name the same file, folder included.
    const fs::path path = fs::path(dir.Path()) / Oskel::Platform::PathFromUtf8(name);
    return {path, Oskel::Platform::Utf8FromPath(path)};
}

TEST(BankFile, ProgramsOfAnArchiveNamedOutsideAsciiAreReadInEntryOrder)
{
    CScratchDir dir;
    const SNamedPath archive =
        InFolder(dir, "Kit Bank \xC3\x9C \xE5\xA4\xAA\xE9\xBC\x93.kxr_kitbank"); // Ü 太鼓
    // Entry 3 is stored ahead of entry 1, so a reader that kept the archive's order would return
    // them the wrong way round. The file names count from one: Kit_004 carries entry 3.
    const Bytes zip = MakeStoredZip({
        {"Kit_004.kxrk", MakeBin({"kxrk", 0, 3, 7, {0x10, 0x11, 0x12}})},
        {"Kit_002.kxrk", MakeBin({"kxrk", 0, 1, 9, {0x20}})},
    });
    WriteBytes(archive.utf8, zip);

    const Bank::SArchiveFile read = Bank::ReadArchiveFile(archive.utf8);
    ASSERT_TRUE(read.bOk) << read.error;
    EXPECT_TRUE(read.bKnownKind);
    EXPECT_EQ(read.eKind, Bank::eKit);
    // Ends the test on a wrong count, since the lines below index the vector.
    ASSERT_EQ(read.programs.size(), 2u);
    EXPECT_EQ(read.programs[0].nEntry, 1u);
    EXPECT_EQ(read.programs[0].nVersion, 9u);
    EXPECT_EQ(read.programs[0].data, (std::vector<unsigned char>{0x20}));
    EXPECT_EQ(read.programs[1].nEntry, 3u);
    EXPECT_EQ(read.programs[1].name, "Kit_004.kxrk");
    EXPECT_EQ(read.programs[1].data, (std::vector<unsigned char>{0x10, 0x11, 0x12}));
}

TEST(BankFile, WhatIsNoArchiveIsNamedForWhatItIs)
{
    CScratchDir dir;
    const SNamedPath missing = InFolder(dir, "gone \xC3\xA9.kxr_kitbank");
    const SNamedPath folder = InFolder(dir, "folder \xC3\xA9.kxr_kitbank");
    fs::create_directory(folder.native);
    const SNamedPath text = InFolder(dir, "text \xC3\xA9.kxr_kitbank");
    WriteBytes(text.utf8, {'h', 'e', 'l', 'l', 'o'});
    struct SCase
    {
        const char* what;
        const SNamedPath& path;
        // True when something exists at the path, even if it cannot be read as an archive, as with
        // the folder.
        bool bFound;
        // Only the start of the expected message; for the corrupt file the text after the bracket
        // is left open.
        std::string error;
    };
    const SCase cases[] = {
        {"nothing there", missing, false, "Bank archive not found: " + missing.utf8},
        {"a folder", folder, true, folder.utf8 + " is a folder, not a bank archive"},
        {"a file that is no zip", text, true, "Bank archive seems corrupt ("},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Bank::SArchiveFile read = Bank::ReadArchiveFile(c.path.utf8);
        EXPECT_FALSE(read.bOk);
        EXPECT_EQ(read.bFound, c.bFound);
        // substr stops at the end of a shorter message, so that case fails the comparison instead
        // of throwing.
        EXPECT_EQ(read.error.substr(0, c.error.size()), c.error);
        EXPECT_TRUE(read.programs.empty());
    }
}

} // namespace

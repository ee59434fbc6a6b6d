/*
 * Checks that the program finds its own path, tells a file from a terminal, and gets an error back
 * when it cannot be replaced by another program.
 */
#include "Oskel/Platform/Process.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace Platform = Oskel::Platform;

namespace
{

TEST(PlatformProcess, OwnProgramPathIsThisTestProgram)
{
    const fs::path self = Platform::OwnProgramPath();
    ASSERT_FALSE(self.empty());
    EXPECT_TRUE(self.is_absolute());
    // The stem leaves out an extension such as .exe. Renaming the test binary breaks this check.
    EXPECT_EQ(self.stem(), "oskel-platform-tests");
    EXPECT_TRUE(fs::is_regular_file(self));
}

TEST(PlatformProcess, AFileIsNoTerminal)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    ASSERT_TRUE(file);
    EXPECT_FALSE(Platform::IsTerminal(file.get()));
}

TEST(PlatformProcess, RunInsteadOfAMissingProgramReturnsWhy)
{
    char name[] = "missing";
    char* argv[] = {name, nullptr};
    // A successful call would not return, as the other program would have taken over this process.
    EXPECT_EQ(Platform::RunInstead(fs::temp_directory_path() / "no-such-program-here", argv),
              ENOENT);
}

} // namespace

#pragma once

#include <string>
#include <vector>

#include "ScratchDir.h"
#include "WxTest.h"

// Helpers of the file, file-system and archive tests that only they need; folders, whole-file
// reads and writes and the toolkit come from the test toolkit (Tests/support).
namespace FilesTest
{

using namespace Kettro::Test;

// Every path below root, relative to it, sorted; links are listed and not followed.
std::vector<std::string> ListTree(const std::string& root);
// Sets the modification (and access) time of a file, in seconds since the epoch plus ms.
void SetMTime(const std::string& path, long long seconds, int milliseconds = 0);
// Runs a shell command; returns its exit status.
int RunCommand(const std::string& command);

} // namespace FilesTest

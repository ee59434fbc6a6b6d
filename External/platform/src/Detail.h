// What the files of one system hand each other inside the platform layer.
#pragma once

#include <filesystem>

namespace Oskel::Platform::Detail
{

// Renames from to to only when nothing is at to: 0, EEXIST, or the errno value; EINVAL,
// ENOSYS or ENOTSUP when the file system knows no exclusive rename.
int RenameExclusive(const char* from, const char* to);

// The user's home folder; empty when there is none.
std::filesystem::path HomeFolder();

} // namespace Oskel::Platform::Detail

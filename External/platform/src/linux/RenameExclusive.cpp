/*
 * Renames in one system call that fails with EEXIST when the new name is taken.
 */
#include <cerrno>
#include <cstdio>
#include <fcntl.h>

#include "Detail.h"

namespace Oskel::Platform::Detail
{

int RenameExclusive(const char* from, const char* to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
}

} // namespace Oskel::Platform::Detail

/*
 * Renames with RENAME_EXCL, so an existing target fails with EEXIST and stays untouched.
 */
#include <cerrno>
#include <cstdio>

#include "Detail.h"

namespace Oskel::Platform::Detail
{

int RenameExclusive(const char* from, const char* to)
{
    return ::renamex_np(from, to, RENAME_EXCL) == 0 ? 0 : errno;
}

} // namespace Oskel::Platform::Detail

/*
 * Leaves the conversion between UTF-8 text and native paths to std::filesystem.
 */
#include "Oskel/Platform/Files.h"

namespace Oskel::Platform
{

Path PathFromUtf8(const std::string& utf8)
{
    return std::filesystem::u8path(utf8);
}

std::string Utf8FromPath(const Path& path)
{
    return path.u8string();
}

} // namespace Oskel::Platform

// What the Windows files of the platform layer share.
#pragma once

#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace Oskel::Platform::Win32
{

// The errno value that stands for a Windows error code (EIO for one without a match).
int ErrnoFrom(DWORD error);
// The errno value of GetLastError().
inline int LastErrno()
{
    return ErrnoFrom(::GetLastError());
}
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
// count characters from [a-z0-9], for unique names.
std::wstring RandomName(std::size_t count);

} // namespace Oskel::Platform::Win32

/*
 * Translates between Windows and the rest of the layer: error codes to errno values, and UTF-8 to
 * wide strings and back. It also makes up random names. Both text conversions call the system
 * twice, first for the length and then for the characters.
 */
#include "Win32.h"

#include <cerrno>
#include <random>

namespace Oskel::Platform::Win32
{

int ErrnoFrom(DWORD error)
{
    switch (error)
    {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    // Conflicts with another holder of the file look the same to callers as missing rights.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    case ERROR_NOT_SUPPORTED:
        return ENOTSUP;
    default:
        return EIO;
    }
}

std::wstring Wide(const std::string& utf8)
{
    // The system call treats a length of 0 as an error, so empty text is answered here.
    if (utf8.empty())
        return {};
    // With an explicit length the count includes no closing null, and nulls inside the text are
    // kept.
    const int count =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                          count);
    return wide;
}

std::string Utf8(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int count = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                            nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(count), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                          count, nullptr, nullptr);
    return utf8;
}

std::wstring RandomName(std::size_t count)
{
    static const wchar_t kChars[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    // Each thread seeds a generator of its own once, so no lock is needed.
    static thread_local std::mt19937 s_random{std::random_device{}()};
    // Both bounds are inclusive. The array holds 36 characters and a closing null, so 37 - 2 = 35
    // is the last index and the null is never picked.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kChars) / sizeof(kChars[0]) - 2);
    std::wstring name;
    for (std::size_t i = 0; i < count; ++i)
        name += kChars[pick(s_random)];
    return name;
}

} // namespace Oskel::Platform::Win32

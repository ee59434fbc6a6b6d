// Private folders on Windows: the folders the program makes lie in the user's own profile (its
// temporary folder, its application data), which other users cannot enter; what is checked
// here is that a name is a real folder and no link or junction to somewhere else.
#include "Oskel/Platform/Folders.h"

#include <string>

#include "Win32.h"

namespace Oskel::Platform
{

namespace
{
constexpr int kNameAttempts = 100;

bool IsLink(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Removes the content of a real folder; a link or junction inside goes itself, never what it
// points to.
bool RemoveContent(const Path& folder)
{
    WIN32_FIND_DATAW entry;
    const HANDLE find = ::FindFirstFileW((folder / L"*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    bool ok = true;
    do
    {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const Path path = folder / name;
        const DWORD attributes = entry.dwFileAttributes;
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
            ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            ok = ::DeleteFileW(path.c_str()) != 0 && ok;
        else if (IsLink(attributes))
            ok = ::RemoveDirectoryW(path.c_str()) != 0 && ok;
        else
            ok = RemoveContent(path) && ::RemoveDirectoryW(path.c_str()) != 0 && ok;
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return ok;
}
} // namespace

bool IsPrivateFolder(const Path& folder)
{
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           !IsLink(attributes);
}

bool MakePrivateFolder(const Path& folder)
{
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    return IsPrivateFolder(folder);
}

Path MakeUniqueFolder(const Path& parent, const std::string& prefix)
{
    const std::wstring widePrefix = Win32::Wide(prefix);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt)
    {
        const Path folder = parent / (widePrefix + Win32::RandomName(6));
        if (::CreateDirectoryW(folder.c_str(), nullptr))
            return folder;
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}

bool RemoveNoFollow(const Path& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND || ::GetLastError() == ERROR_PATH_NOT_FOUND;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return ::DeleteFileW(path.c_str()) != 0;
    if (IsLink(attributes))
        return ::RemoveDirectoryW(path.c_str()) != 0;
    return RemoveContent(path) && ::RemoveDirectoryW(path.c_str()) != 0;
}

long ProcessId()
{
    return static_cast<long>(::GetCurrentProcessId());
}

bool IsProcessRunning(long pid)
{
    const HANDLE process =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr)
        return ::GetLastError() != ERROR_INVALID_PARAMETER; // no such process
    DWORD code = 0;
    const bool running = !::GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    ::CloseHandle(process);
    return running;
}

std::string UserTag()
{
    wchar_t name[257] = {};
    DWORD length = sizeof(name) / sizeof(name[0]);
    if (!::GetUserNameW(name, &length))
        return "user";
    return Win32::Utf8(name);
}

} // namespace Oskel::Platform

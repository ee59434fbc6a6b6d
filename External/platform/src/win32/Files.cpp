/*
 * Opens, tests and moves files through Windows calls and reports most failures as errno values.
 * CReplacement writes a new file beside its target and then renames it, in a fixed order:
 * construct, Write once, Commit. An error from creating or writing stays in m_nError and is
 * returned by the later calls, while the destructor deletes a new file that was never placed.
 * CreateUnique supplies both that file and the probe of CheckFolder.
 */
#include "Oskel/Platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "Win32.h"

namespace Oskel::Platform
{

namespace
{
using Win32::LastErrno;

constexpr int kNameAttempts = 100;

Path FolderOf(const Path& file)
{
    // A bare name such as "a.txt" has no parent and lies in the current folder.
    return file.has_parent_path() ? file.parent_path() : Path(".");
}

// A new file of a unique name "<prefix><random>" in folder; INVALID_HANDLE_VALUE and error set
// when none could be made.
HANDLE CreateUnique(const Path& folder, const std::wstring& prefix, DWORD flags, Path& made,
                    int& error)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt)
    {
        const Path path = folder / (prefix + Win32::RandomName(6));
        const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
        if (file != INVALID_HANDLE_VALUE)
        {
            made = path;
            error = 0;
            return file;
        }
        // Only a name already taken leads to another try; any other error ends the search at once.
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
        {
            error = LastErrno();
            return INVALID_HANDLE_VALUE;
        }
    }
    error = EEXIST;
    return INVALID_HANDLE_VALUE;
}

} // namespace

std::FILE* OpenFile(const Path& path, const char* mode)
{
    const std::wstring wideMode = Win32::Wide(mode);
    return ::_wfopen(path.c_str(), wideMode.c_str());
}

bool CanOpenReadWrite(const Path& device)
{
    // OPEN_EXISTING keeps the test from creating anything, and the share flags let it succeed
    // beside other holders that share as well.
    const HANDLE file = ::CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(file);
    return true;
}

// Windows' rename never replaces a file unless asked to: one way for every file system.
int MoveNoReplace(const Path& from, const Path& to, bool /*tryRename*/)
{
    // Without MOVEFILE_COPY_ALLOWED a file is not moved to another volume; that error comes back
    // as EXDEV.
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
        return 0;
    return LastErrno();
}

SFolderCheck CheckFolder(const Path& folder)
{
    SFolderCheck check;
    const DWORD attributes =
        folder.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        check.eStep = SFolderCheck::eNotThere;
        // An empty path never reaches the system call, so there is no last error to translate.
        check.nError = folder.empty() ? ENOENT : LastErrno();
        return check;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    {
        check.eStep = SFolderCheck::eNotAFolder;
        check.nError = ENOTDIR;
        return check;
    }
    Path probe;
    int error = 0;
    // The probe is deleted when its handle is closed, so the test leaves no file behind.
    const HANDLE file =
        CreateUnique(folder, L".write-test.", FILE_FLAG_DELETE_ON_CLOSE, probe, error);
    if (file == INVALID_HANDLE_VALUE)
    {
        check.eStep = SFolderCheck::eNotWritable;
        check.nError = error;
        return check;
    }
    ::CloseHandle(file);
    return check;
}

CReplacement::CReplacement(const Path& target) : m_target(target)
{
    // Access rights come from the folder (inherited), as for any new file there.
    const HANDLE file = CreateUnique(FolderOf(target), L"." + target.filename().wstring() + L".", 0,
                                     m_newPath, m_nError);
    if (file != INVALID_HANDLE_VALUE)
        m_handle = reinterpret_cast<std::intptr_t>(file);
}

CReplacement::~CReplacement()
{
    // The file was opened without sharing, so the handle has to be closed before the deletion can
    // work.
    if (m_handle != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    if (!m_newPath.empty() && !m_bPlaced)
        ::DeleteFileW(m_newPath.c_str());
}

int CReplacement::Write(const void* data, std::size_t size)
{
    if (m_nError != 0)
        return m_nError;
    if (m_handle == -1)
        return EBADF;
    const HANDLE file = reinterpret_cast<HANDLE>(m_handle);
    const char* bytes = static_cast<const char*>(data);
    // A nonzero m_nWriteError skips the writing and the flush, but the handle is still closed and
    // the error kept.
    int error = m_nWriteError;
    std::size_t written = 0;
    while (error == 0 && written < size)
    {
        // WriteFile counts in a DWORD, so data goes out in pieces of at most 1 GiB: 2.5 GiB takes
        // pieces of 1, 1 and 0.5.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - written, 1u << 30));
        DWORD count = 0;
        if (!::WriteFile(file, bytes + written, chunk, &count, nullptr))
            error = LastErrno();
        else if (count == 0)
            error = EIO;
        else
            written += count;
    }
    // On the disk before it may replace anything.
    if (error == 0 && !::FlushFileBuffers(file))
        error = LastErrno();
    // Keeps the destructor from closing the handle again, tells Commit that writing is over, and
    // makes a second Write fail with EBADF.
    m_handle = -1;
    if (!::CloseHandle(file) && error == 0)
        error = LastErrno();
    m_nError = error;
    return error;
}

int CReplacement::Commit(bool replace)
{
    if (m_nError != 0)
        return m_nError;
    if (m_handle != -1)
        return EBADF; // not written yet
    int error = 0;
    if (replace)
    {
        // MOVEFILE_WRITE_THROUGH returns only once the new name is on the disk.
        if (!::MoveFileExW(m_newPath.c_str(), m_target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            error = LastErrno();
    }
    else
        error = MoveNoReplace(m_newPath, m_target);
    // m_bPlaced stays false after a failed move, so Commit can be tried again and the destructor
    // still deletes the new file.
    if (error != 0)
        return error;
    m_bPlaced = true;
    return 0;
}

} // namespace Oskel::Platform

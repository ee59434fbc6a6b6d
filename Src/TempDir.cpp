#include "TempDir.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <Oskel/FileSystem/FileSystem.h>

namespace
{
constexpr mode_t kPrivateMode = 0700;

// True when path is a real folder (not a link) owned by us and closed to everyone else.
// A folder of ours that others may enter is closed first.
bool IsPrivateDir(const wxString& path)
{
    struct stat st;
    if (::lstat(path.fn_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 0077) != 0 && ::chmod(path.fn_str(), kPrivateMode) != 0)
        return false;
    return true;
}

// Creates the private folder if it is missing, then checks it.
bool PreparePrivateDir(const wxString& path)
{
    if (::mkdir(path.fn_str(), kPrivateMode) != 0 && errno != EEXIST)
        return false;
    return IsPrivateDir(path);
}

// Removes whatever is at path without following a link: a link or file is unlinked, a folder
// is removed with its content.
bool RemoveNoFollow(const wxString& path)
{
    struct stat st;
    if (::lstat(path.fn_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.fn_str()) == 0;
    return Oskel::FileSystem::Fix_RemoveDirRecursive(path);
}
} // namespace

wxString CTempDir::S_GetParentDir()
{
    wxString dir = wxStandardPaths::Get().GetTempDir();
    if (!dir.EndsWith(wxFileName::GetPathSeparator()))
        dir += wxFileName::GetPathSeparator();
    return dir + wxString::Format("kettro-manager-%lu", static_cast<unsigned long>(::geteuid()));
}

CTempDir::CTempDir()
{
    const wxString parent = S_GetParentDir();
    m_strDir = parent + wxFileName::GetPathSeparator() + s_kDirName;
    if (!PreparePrivateDir(parent))
        return;
    if (!RemoveNoFollow(m_strDir))
        return;
    m_bCreated = ::mkdir(m_strDir.fn_str(), kPrivateMode) == 0;
}

CTempDir::~CTempDir()
{
    Remove();
}

void CTempDir::Remove()
{
    // Only a folder we created, inside a folder that is still ours, is ever removed.
    if (m_bCreated && IsPrivateDir(S_GetParentDir()))
        RemoveNoFollow(m_strDir);
}

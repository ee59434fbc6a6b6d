#include "TempDir.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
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

void CTempDir::S_RemoveLeftovers(const wxString& parent)
{
    const std::string prefix = std::string(s_kDirName) + "-";
    DIR* dir = ::opendir(parent.fn_str());
    if (dir == nullptr)
        return;
    wxArrayString gone;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (pid <= 0 || end == nullptr || *end != '-')
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue; // still running, or not ours to judge
        gone.Add(parent + wxFileName::GetPathSeparator() + wxString::FromUTF8(name.c_str()));
    }
    ::closedir(dir);
    for (const wxString& path : gone)
        RemoveNoFollow(path);
}

CTempDir::CTempDir()
{
    const wxString parent = S_GetParentDir();
    if (!PreparePrivateDir(parent))
        return;
    S_RemoveLeftovers(parent);
    std::string pattern = std::string(parent.fn_str()) + "/" + s_kDirName + "-" +
                          std::to_string(static_cast<long>(::getpid())) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return;
    m_strDir = wxString(pattern.c_str(), *wxConvFileName);
    m_bCreated = true;
}

CTempDir::~CTempDir()
{
    Remove();
}

void CTempDir::Remove()
{
    // Only a folder we created, inside a folder that is still ours, is ever removed.
    if (m_bCreated && IsPrivateDir(wxFileName(m_strDir).GetPath()))
        RemoveNoFollow(m_strDir);
}

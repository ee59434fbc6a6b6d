/*
 * Makes, names and removes the working folder of one transfer. The constructor first makes the
 * private parent, then clears folders of ended processes from it, and only then adds its own, so
 * the sweep runs before that folder exists. Each folder name carries the process id that a later
 * sweep reads back. m_bCreated is set last and tells Remove, which the destructor also calls,
 * whether there is a folder to delete.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <Oskel/FileSystem/FileSystem.h>
#include <Oskel/Platform/Folders.h>

namespace
{
namespace Platform = Oskel::Platform;
using Oskel::FileSystem::FromPath;
using Oskel::FileSystem::ToPath;
} // namespace

wxString CTempDir::S_GetParentDir()
{
    wxString dir = wxStandardPaths::Get().GetTempDir();
    if (!dir.EndsWith(wxFileName::GetPathSeparator()))
        dir += wxFileName::GetPathSeparator();
    return dir + "kettro-manager-" + wxString::FromUTF8(Platform::UserTag());
}

void CTempDir::S_RemoveLeftovers(const wxString& parent)
{
    const std::string prefix = std::string(s_kDirName) + "-";
    std::error_code error;
    std::filesystem::directory_iterator it(ToPath(parent), error);
    if (error)
        return;
    // Paths are gathered here and removed after the loop, since it is unspecified whether a
    // directory iterator notices entries deleted during its walk.
    std::vector<std::filesystem::path> gone;
    for (; it != std::filesystem::directory_iterator(); it.increment(error))
    {
        if (error)
            return;
        const std::string name = it->path().filename().u8string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        char* end = nullptr;
        // For ".bank_in_progress-4711-ab" the number read is 4711 and end rests on the second
        // hyphen. Without digits there the result is 0 and the entry stays.
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (pid <= 0 || end == nullptr || *end != '-')
            continue;
        if (Platform::IsProcessRunning(pid))
            continue; // still running, or not ours to judge
        gone.push_back(it->path());
    }
    for (const std::filesystem::path& path : gone)
        Platform::RemoveNoFollow(path);
}

CTempDir::CTempDir()
{
    const wxString parent = S_GetParentDir();
    if (!Platform::MakePrivateFolder(ToPath(parent)))
        return;
    S_RemoveLeftovers(parent);
    const std::filesystem::path dir =
        Platform::MakeUniqueFolder(ToPath(parent), std::string(s_kDirName) + "-" +
                                                       std::to_string(Platform::ProcessId()) + "-");
    if (dir.empty())
        return;
    m_strDir = FromPath(dir);
    m_bCreated = true;
}

CTempDir::~CTempDir()
{
    Remove();
}

void CTempDir::Remove()
{
    // Only a folder we created, inside a folder that is still ours, is ever removed.
    if (m_bCreated && Platform::IsPrivateFolder(ToPath(wxFileName(m_strDir).GetPath())))
        Platform::RemoveNoFollow(ToPath(m_strDir));
}

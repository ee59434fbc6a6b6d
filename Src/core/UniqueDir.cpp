#include "UniqueDir.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <Oskel/FileSystem/FileSystem.h>
#include <Oskel/Platform/Folders.h>

CUniqueDir::CUniqueDir()
{
    // A new folder of a name nobody else has, closed to others: nothing another user planted
    // can be taken for it.
    const std::filesystem::path dir = Oskel::Platform::MakeUniqueFolder(
        Oskel::FileSystem::ToPath(wxStandardPaths::Get().GetTempDir()), "kettro-");
    if (!dir.empty())
        m_strDir = Oskel::FileSystem::FromPath(dir);
}

CUniqueDir::~CUniqueDir()
{
    if (IsOk())
        Oskel::FileSystem::Fix_RemoveDirRecursive(m_strDir);
}

wxString CUniqueDir::GetPath(const wxString& name) const
{
    return wxFileName(m_strDir, name).GetFullPath();
}

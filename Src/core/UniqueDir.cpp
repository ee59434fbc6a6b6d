#include "UniqueDir.h"

#include <cstdlib>
#include <vector>

#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <Oskel/FileSystem/FileSystem.h>

CUniqueDir::CUniqueDir()
{
    // mkdtemp makes a new folder of a name nobody else has, closed to others: nothing another
    // user planted can be taken for it.
    const wxString pattern =
        wxFileName(wxStandardPaths::Get().GetTempDir(), "kettro-XXXXXX").GetFullPath();
    const wxScopedCharBuffer narrow = pattern.fn_str();
    std::vector<char> buffer(narrow.data(), narrow.data() + narrow.length() + 1);
    if (::mkdtemp(buffer.data()) != nullptr)
        m_strDir = wxString(buffer.data(), *wxConvFileName);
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

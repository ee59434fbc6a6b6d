// A private folder of a unique name in the system's temporary directory ("kettro-XXXXXX",
// mode 0700), removed with its content when the object goes. For work that must not meet any
// other run of the program, such as reading an archive or a bank fetched for comparison.
#pragma once

#include <wx/string.h>

class CUniqueDir
{
public:
    CUniqueDir();
    ~CUniqueDir();
    CUniqueDir(const CUniqueDir&) = delete;
    CUniqueDir& operator=(const CUniqueDir&) = delete;

    bool IsOk() const { return !m_strDir.empty(); }
    // The folder, without a trailing separator; empty when it could not be made.
    const wxString& GetDir() const { return m_strDir; }
    // name inside the folder.
    wxString GetPath(const wxString& name) const;

private:
    wxString m_strDir;
};

// The bank manager's working folder, ".bank_in_progress", recreated empty for every operation
// and removed when the object goes.
//
// It lives inside a private folder of the user ("kettro-manager-<uid>", mode 0700) in the
// system's temporary directory rather than in the shared directory itself: there another
// user could plant that name as a folder or a symbolic link and have us delete files we never
// wrote. The private folder is checked before each use (a real folder, not a link, ours,
// closed to others), and nothing below it is removed through a link.
#pragma once

#include <wx/string.h>

class CTempDir
{
public:
    static constexpr const char* s_kDirName = ".bank_in_progress";

    // Removes a leftover folder of that name and creates it anew; IsOk() tells the outcome.
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const wxString& GetDir() const { return m_strDir; }
    bool IsOk() const { return m_bCreated; }
    // Removes the folder with everything in it, if it exists.
    void Remove();

    // The private per-user folder that holds the working folder.
    static wxString S_GetParentDir();

private:
    wxString m_strDir;
    bool m_bCreated = false;
};

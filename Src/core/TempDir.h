// The working folder of one bank transfer, created fresh for it and removed when the object
// goes. Each transfer gets its own folder, ".bank_in_progress-<pid>-<random>", so that two
// transfers of one user (two windows, a window and the command line) never share or remove
// each other's programs. Folders left by processes that no longer run are removed.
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
    // Prefix of every working folder's name.
    static constexpr const char* s_kDirName = ".bank_in_progress";

    // Creates a new, empty working folder; IsOk() tells the outcome.
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const wxString& GetDir() const { return m_strDir; }
    bool IsOk() const { return m_bCreated; }
    // Removes the folder with everything in it, if it exists.
    void Remove();

    // The private per-user folder that holds the working folders.
    static wxString S_GetParentDir();
    // Removes the working folders of processes that no longer run.
    static void S_RemoveLeftovers(const wxString& parent);

private:
    wxString m_strDir;
    bool m_bCreated = false;
};

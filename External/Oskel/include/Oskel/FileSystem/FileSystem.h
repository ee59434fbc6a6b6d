#pragma once

#include <filesystem>

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/dir.h>
#include <wx/string.h>

// Wrappers around the toolkit's file and folder calls. Each adds what the toolkit call alone
// does not do: a second attempt with a re-decoded path, a trailing separator, recursive
// creation and removal, a recursive listing. None throws or shows a message; failures come
// back through the result only. GUI thread only.

namespace Oskel::FileSystem
{

// Collects the full paths met by a recursive wxDir traversal: files into one array, folders
// into the other. Both arrays are borrowed and must outlive the traverser.
class wxDirTraverserDetailed : public wxDirTraverser
{
public:
    wxDirTraverserDetailed(wxArrayString& files, wxArrayString& dirs) : m_files(files), m_dirs(dirs)
    {
    }

    wxDirTraverseResult OnFile(const wxString& filename) override;
    wxDirTraverseResult OnDir(const wxString& dirname) override;

private:
    wxArrayString& m_files;
    wxArrayString& m_dirs;
};

bool Fix_DoesFileExist(const wxString& path);
// False for an empty path; a folder path with or without a trailing separator gives the same.
bool Fix_DoesDirExist(const wxString& path);
// Creates the folder and missing parents that lie at least two levels below the root.
bool Fix_CreateDir(const wxString& path);
// Removes an empty folder.
bool Fix_RemoveDir(const wxString& path);
// Removes a folder with everything in it. Paths shorter than four characters are refused.
// Symbolic links are never followed: a link inside the folder is removed as a link, and a
// path that is itself a link loses only the link; the link targets are left untouched.
// A folder that does not exist counts as removed.
bool Fix_RemoveDirRecursive(const wxString& path);
bool Fix_RemoveFile(const wxString& path);
// The path as the platform layer takes it (the file system's bytes, wide characters on
// Windows), and back.
std::filesystem::path ToPath(const wxString& path);
wxString FromPath(const std::filesystem::path& path);
// Replaces an existing target.
bool Fix_RenameFile(const wxString& from, const wxString& to);
// Gives the file from the name to (in the same file system) unless something, a dangling link
// included, is at to already: then from stays as it was and the result is EEXIST. Returns 0 or
// the errno value of the step that failed. Exclusive even against another process creating
// to at the same moment, by an exclusive rename or, where the file system knows none, a hard
// link; only a file system that knows neither gets a check just before a plain rename.
int MoveFileNoReplace(const wxString& from, const wxString& to);
// Any of the outputs may be null.
bool Fix_GetFileTimes(const wxString& path, wxDateTime* access, wxDateTime* modification,
                      wxDateTime* creation);
bool Fix_SetFileTimes(const wxString& path, const wxDateTime* access,
                      const wxDateTime* modification, const wxDateTime* creation);
// Invalid when the time cannot be read.
wxDateTime Fix_GetModificationTime(const wxString& path);
// Appends the full paths of every folder and file below path (hidden ones included) to the
// arrays, which are not cleared first. Does nothing when path is not a folder.
void Fix_GetAllDirsAndFiles(const wxString& path, wxArrayString& dirs, wxArrayString& files);
// The reason of a failed system call in a few words, for messages: "the disk is full" for
// ENOSPC and EDQUOT (a full disk and a used-up quota look alike to the user), else the
// system's own text.
wxString DescribeError(int error);
// True when path is a folder in which this process can create files. Tried for real: a
// uniquely named hidden file is created there and removed again, so permissions, ACLs and
// read-only mounts all count. Otherwise why says, naming path, what is in the way
// ("<path> does not exist", "<path> is not a folder", "cannot write in <path>: <reason>").
// Creating a missing folder is the caller's business.
bool CheckWritableFolder(const wxString& path, wxString& why);
// Length of b minus length of a: as a sort comparison it puts longer strings first.
int CompareStringLength(const wxString& a, const wxString& b);
// The file name of path without its folder and extension, and the extension alone (without
// the dot), as wxFileName::GetName() and GetExt() give them (a leading dot starts no
// extension), without building a wxFileName: the streams take them for every program file
// they open.
wxString GetNameWithoutExt(const wxString& path);
wxString GetExtension(const wxString& path);

} // namespace Oskel::FileSystem

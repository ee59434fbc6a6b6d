/*
 * Wraps file, folder, time and name operations of wxWidgets and the platform layer. The existence
 * checks try a path as given and then as Redecode spells it, while renaming and Fix_GetFileTimes
 * use the re-decoded spelling alone. Fix_CreateDir makes missing parents by calling itself, and
 * Fix_RemoveDirRecursive takes a full listing before it deletes anything. ToPath leads over to the
 * std::filesystem paths that MoveFileNoReplace and CheckWritableFolder hand to the Platform
 * functions.
 */
#include "Oskel/FileSystem/FileSystem.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/strconv.h>

#include <Oskel/Platform/Files.h>

namespace Oskel::FileSystem
{

namespace
{

// The path encoded as the file system sees it and decoded again with the current locale.
// A path that cannot be encoded becomes empty.
wxString Redecode(const wxString& path)
{
    if (path.empty())
        return path;
    const wxCharBuffer bytes = path.mb_str(*wxConvFileName);
    if (bytes.data() == nullptr || bytes.length() == 0)
        return wxString();
    // Decoding uses another converter than the encoding above, so a name changes only where the
    // two disagree about its bytes.
    return wxString(bytes.data(), *wxConvCurrent);
}

// An empty path would come out as a lone separator, which is why Fix_DoesDirExist turns it away
// first.
wxString WithTrailingSeparator(const wxString& path)
{
    if (!path.empty() && wxFileName::IsPathSeparator(path.Last()))
        return path;
    return path + wxFileName::GetPathSeparator();
}

wxString WithoutTrailingSeparator(wxString path)
{
    // Stops at one character, so that the root "/" does not become empty.
    while (path.length() > 1 && wxFileName::IsPathSeparator(path.Last()))
        path.RemoveLast();
    return path;
}

bool IsSymbolicLink(const wxString& path)
{
    // With a trailing separator the system would follow the link and look at its target, so the
    // separator goes first.
    return wxFileName::Exists(WithoutTrailingSeparator(path), wxFILE_EXISTS_SYMLINK);
}

// Listing for the recursive removal: a symbolic link, whatever it points to, is listed as a
// file (so it is unlinked) and never descended into.
class CRemovalTraverser : public wxDirTraverser
{
public:
    CRemovalTraverser(wxArrayString& files, wxArrayString& dirs) : m_files(files), m_dirs(dirs) {}

    wxDirTraverseResult OnFile(const wxString& filename) override
    {
        m_files.Add(filename);
        return wxDIR_CONTINUE;
    }

    wxDirTraverseResult OnDir(const wxString& dirname) override
    {
        if (IsSymbolicLink(dirname))
        {
            m_files.Add(dirname);
            // Skips the link's content but lets the traversal go on with the next entry.
            return wxDIR_IGNORE;
        }
        m_dirs.Add(dirname);
        return wxDIR_CONTINUE;
    }

private:
    // References to the caller's arrays, which must outlive the traverser.
    wxArrayString& m_files;
    wxArrayString& m_dirs;
};

} // namespace

wxDirTraverseResult wxDirTraverserDetailed::OnFile(const wxString& filename)
{
    m_files.Add(filename);
    return wxDIR_CONTINUE;
}

wxDirTraverseResult wxDirTraverserDetailed::OnDir(const wxString& dirname)
{
    m_dirs.Add(dirname);
    return wxDIR_CONTINUE;
}

bool Fix_DoesFileExist(const wxString& path)
{
    if (wxFileName::FileExists(path))
        return true;
    const wxString redecoded = Redecode(path);
    return !redecoded.empty() && wxFileName::FileExists(redecoded);
}

bool Fix_DoesDirExist(const wxString& path)
{
    if (path.empty())
        return false;
    const wxString dir = WithTrailingSeparator(path);
    if (wxFileName::DirExists(dir))
        return true;
    const wxString redecoded = Redecode(dir);
    return !redecoded.empty() && wxFileName::DirExists(redecoded);
}

// Makes the folder and its missing parents. For "/a/b/c" the parent "/a/b" has two levels and is
// created if needed; for "/a/b" the parent "/a" has one and must already exist. A folder that is
// already there counts as success.
bool Fix_CreateDir(const wxString& path)
{
    if (Fix_DoesDirExist(path))
        return true;
    wxFileName parent = wxFileName::DirName(WithTrailingSeparator(path));
    if (parent.GetDirCount() > 0)
        parent.RemoveLastDir();
    // A parent right below the root is never created.
    if (parent.GetDirCount() >= 2)
    {
        const wxString parentPath = parent.GetPath();
        // The result can be ignored: if the parent is still missing, wxMkdir below fails and
        // reports it.
        if (!Fix_DoesDirExist(parentPath))
            Fix_CreateDir(parentPath);
    }
    return wxMkdir(path, 0777);
}

// Works on an empty folder only; Fix_RemoveDirRecursive clears the content first.
bool Fix_RemoveDir(const wxString& path)
{
    return wxFileName::Rmdir(path);
}

bool Fix_RemoveDirRecursive(const wxString& path)
{
    // Refuses very short paths such as "/" or "C:\", where a recursive removal would hit a whole
    // drive.
    if (path.length() < 4)
        return false;
    // A link in place of the folder: remove the link, never what it points to.
    if (IsSymbolicLink(path))
        return wxRemoveFile(WithoutTrailingSeparator(path));
    // A folder that is not there counts as removed.
    if (!Fix_DoesDirExist(path))
        return true;

    wxArrayString dirs;
    wxArrayString files;
    {
        // The scope closes the folder before the removal starts, since an open handle can keep a
        // folder from being deleted.
        wxDir dir(path);
        if (!dir.IsOpened())
            return false;
        // Files come first here and folders second; both have the same type, so the compiler would
        // not notice a swap.
        CRemovalTraverser traverser(files, dirs);
        dir.Traverse(traverser, wxEmptyString, wxDIR_DEFAULT | wxDIR_NO_FOLLOW);
    }
    // Files and links go first because Rmdir needs empty folders. The first failure ends the
    // removal, and what was deleted up to then stays deleted.
    for (const wxString& file : files)
    {
        if (!wxRemoveFile(file))
            return false;
    }
    // A folder's path is longer than its parent's, so longest first means children first: "/t/a/b"
    // goes before "/t/a".
    dirs.Sort(CompareStringLength);
    for (const wxString& dir : dirs)
    {
        if (!wxFileName::Rmdir(dir))
            return false;
    }
    // The traversal lists only what lies below the folder, so the folder itself is removed
    // separately.
    return wxFileName::Rmdir(path);
}

bool Fix_RemoveFile(const wxString& path)
{
    return wxRemoveFile(path);
}

// The last argument lets an existing target be overwritten; MoveFileNoReplace is the counterpart
// that does not replace.
bool Fix_RenameFile(const wxString& from, const wxString& to)
{
    return wxRenameFile(Redecode(from), Redecode(to), true);
}

std::filesystem::path ToPath(const wxString& path)
{
#ifdef __WINDOWS__
    return std::filesystem::path(path.ToStdWstring());
#else
    return std::filesystem::path(path.fn_str().data());
#endif
}

wxString FromPath(const std::filesystem::path& path)
{
#ifdef __WINDOWS__
    return wxString(path.wstring());
#else
    return wxString(path.c_str(), *wxConvFileName);
#endif
}

int MoveFileNoReplace(const wxString& from, const wxString& to)
{
    return Platform::MoveNoReplace(ToPath(from), ToPath(to));
}

bool Fix_GetFileTimes(const wxString& path, wxDateTime* access, wxDateTime* modification,
                      wxDateTime* creation)
{
    return wxFileName(Redecode(path)).GetTimes(access, modification, creation);
}

bool Fix_SetFileTimes(const wxString& path, const wxDateTime* access,
                      const wxDateTime* modification, const wxDateTime* creation)
{
    return wxFileName(path).SetTimes(access, modification, creation);
}

// Gives an invalid wxDateTime on failure, so callers must test it before use.
wxDateTime Fix_GetModificationTime(const wxString& path)
{
    wxDateTime modification;
    if (!wxFileName(path).GetTimes(nullptr, &modification, nullptr))
        return wxDateTime();
    return modification;
}

// Appends to both arrays without clearing them, and leaves them as they are when the folder cannot
// be opened.
void Fix_GetAllDirsAndFiles(const wxString& path, wxArrayString& dirs, wxArrayString& files)
{
    if (!Fix_DoesDirExist(path))
        return;
    wxDir dir(path);
    if (!dir.IsOpened())
        return;
    wxDirTraverserDetailed traverser(files, dirs);
    // Without wxDIR_NO_FOLLOW linked folders are entered as well, unlike in the recursive removal.
    dir.Traverse(traverser, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
}

wxString DescribeError(int error)
{
    if (error == ENOSPC)
        return "the disk is full";
#ifdef EDQUOT
    if (error == EDQUOT)
        return "the disk is full";
#endif
    // The system's text for 0 would speak of success, which misleads in an error message.
    if (error == 0)
        return "unknown error";
    // The platform layer reports errno values on every system.
    return wxString(std::generic_category().message(error));
}

bool CheckWritableFolder(const wxString& path, wxString& why)
{
    // Cleared first, so that no reason from an earlier call is left when the folder is writable.
    why.clear();
    // The check uses the path without its trailing separator, while the messages show it as the
    // caller wrote it.
    const wxString folder = WithoutTrailingSeparator(path);
    const Platform::SFolderCheck check = Platform::CheckFolder(ToPath(folder));
    switch (check.eStep)
    {
    case Platform::SFolderCheck::eWritable:
        return true;
    case Platform::SFolderCheck::eNotThere:
        why = check.nError == ENOENT
                  ? path + " does not exist"
                  : wxString::Format("cannot use %s: %s", path, DescribeError(check.nError));
        return false;
    case Platform::SFolderCheck::eNotAFolder:
        why = path + " is not a folder";
        return false;
    case Platform::SFolderCheck::eNotWritable:
        why = wxString::Format("cannot write in %s: %s", path, DescribeError(check.nError));
        return false;
    }
    return false;
}

// Sorts the longer string first: lengths 10 and 4 give -6, which puts a before b.
int CompareStringLength(const wxString& a, const wxString& b)
{
    return static_cast<int>(b.length()) - static_cast<int>(a.length());
}

namespace
{
// Where the name starts (after the last separator) and where its extension's dot is (npos
// when there is none). A dot that begins the name (a hidden file) or lies in the folder part
// starts no extension.
void SplitName(const wxString& path, size_t* start, size_t* dot)
{
    const size_t slash = path.find_last_of(wxFileName::GetPathTerminators());
    *start = slash == wxString::npos ? 0 : slash + 1;
    *dot = path.find_last_of('.');
    // In "/a.b/c" the name starts at 5 and the dot is at 2, in "/a/.rc" both are at 3; neither has
    // an extension.
    if (*dot != wxString::npos && *dot <= *start)
        *dot = wxString::npos;
}
} // namespace

// Only the last extension goes: "/a/song.tar.qor" gives "song.tar". A path that ends in a
// separator gives an empty name.
wxString GetNameWithoutExt(const wxString& path)
{
    size_t start = 0;
    size_t dot = 0;
    SplitName(path, &start, &dot);
    return path.substr(start, (dot == wxString::npos ? path.length() : dot) - start);
}

// The result has no dot, and it is empty both for a name without a dot and for one that ends in
// it.
wxString GetExtension(const wxString& path)
{
    size_t start = 0;
    size_t dot = 0;
    SplitName(path, &start, &dot);
    return dot == wxString::npos ? wxString() : path.substr(dot + 1);
}

} // namespace Oskel::FileSystem

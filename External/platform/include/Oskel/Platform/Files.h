// Files written so that a reader never sees them half done, and files opened by names that may
// hold any character. Errors are errno values (EEXIST, ENOSPC, EACCES, ...) on every system:
// Windows' own codes are translated, so that callers describe them one way.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>

namespace Oskel::Platform
{

using Path = std::filesystem::path;

// A path from UTF-8 text: wide characters on Windows, the same bytes elsewhere.
Path PathFromUtf8(const std::string& utf8);
// The path as UTF-8 text (the bytes themselves where the system takes bytes).
std::string Utf8FromPath(const Path& path);

// std::fopen for a path of any characters (the wide-character call on Windows). The caller
// closes the file.
std::FILE* OpenFile(const Path& path, const char* mode);

// True when the device (or file) can be opened for reading and writing right now.
bool CanOpenReadWrite(const Path& device);

// Gives the file from the name to (in the same folder or file system) unless something, a
// dangling link included, is at to already: then from stays as it was and the result is
// EEXIST. 0 or the errno value of the step that failed. Exclusive even against another
// process creating to at the same moment where the file system offers an exclusive rename or
// hard links; only a file system with neither gets a check just before a plain rename.
// tryRename false skips the exclusive rename (the way of file systems that lack it).
int MoveNoReplace(const Path& from, const Path& to, bool tryRename = true);

// The outcome of CheckFolder: which step failed, and the errno value of it.
struct SFolderCheck
{
    enum EStep
    {
        eWritable,   // a folder in which a file was created and removed again
        eNotThere,   // nothing can be found at the path (error tells why)
        eNotAFolder, // something other than a folder is there
        eNotWritable // a folder, but no file can be created in it (error tells why)
    };
    EStep eStep = eWritable;
    int nError = 0;
};
// Tries for real whether this process can create files in folder: a uniquely named hidden
// file is created there and removed again, so permissions, ACLs and read-only mounts count.
SFolderCheck CheckFolder(const Path& folder);

// A new version of a file, written under a unique hidden name beside it (".<name>.<random>"),
// flushed to the disk and only then given the file's name in one step, so that the file is
// either the old one or the whole new one, also after a power cut. Removed again when the
// object goes unless it was put in place. Not thread-safe; one writer per object.
class CReplacement
{
public:
    // Creates the new file beside target with the access rights of the file it will replace,
    // or those of a new file; Error() tells whether it could be made.
    explicit CReplacement(const Path& target);
    ~CReplacement();
    CReplacement(const CReplacement&) = delete;
    CReplacement& operator=(const CReplacement&) = delete;

    // 0 when the new file was made, else the errno value of the failure.
    int Error() const { return m_nError; }
    // The new file's own name, to read it back before it is put in place.
    const Path& NewPath() const { return m_newPath; }

    // Writes the whole content, flushes it to the disk and closes the file. Once only.
    int Write(const void* data, std::size_t size);
    // Puts the written file in place of the target: over a file that is there when replace,
    // else only when nothing is there (EEXIST otherwise, see MoveNoReplace). The folder is
    // flushed after the rename. 0 or the errno value.
    int Commit(bool replace);

private:
    Path m_target;
    Path m_newPath;
    std::intptr_t m_handle = -1; // the open file: a descriptor, or a HANDLE on Windows
    int m_nError = 0;            // of the step that failed last
    int m_nWriteError = 0;       // of a step after the creation, told by Write
    bool m_bPlaced = false;
};

} // namespace Oskel::Platform

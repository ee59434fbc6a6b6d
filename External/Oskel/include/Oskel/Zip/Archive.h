#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/string.h>

class wxOutputStream;
class wxZipEntry;

namespace Oskel::Zip
{
namespace Detail
{
struct SEntryInfo;
}

// Whether CArchive::Zip may replace a file at the archive's path.
enum class EReplace
{
    eAllowed,
    eRefused,
};

// Progress of a packing or unpacking, called on the caller's thread.
class IZip
{
public:
    IZip() = default;
    virtual ~IZip() = default;
    IZip(const IZip&) = delete;
    IZip& operator=(const IZip&) = delete;

    // percent runs from 0 to 100 over the whole operation; a non-zero answer cancels it.
    virtual int OnProgress(double percent) = 0;
};

// A bank archive: a zip archive of program files, stored uncompressed, with UTF-8 entry
// names and one byte of extra data per entry that keeps the modification time to the
// second (see FixZipEntryModDate). Holds no open file between calls. Zip and UnZip report
// failures only through their result: the toolkit's log stays silent while they run.
class CArchive
{
public:
    // Results of Zip and UnZip.
    static constexpr int s_kDone = 0;
    static constexpr int s_kFailed = 1;
    static constexpr int s_kCancelled = 2;

    // What UnZip may write at most, by default: per entry and over the whole archive.
    static constexpr std::uint64_t s_kMaxEntrySize = 1u << 20;
    static constexpr std::uint64_t s_kMaxTotalSize = 16u << 20;

    // progress is borrowed and must outlive the archive object.
    CArchive(const wxString& archivePath, IZip& progress);

    // Packs the files (full paths) in list order, each entry named by its path relative to
    // folder. Files outside folder are refused, and so are files beyond the limits of UnZip
    // (an archive that could not be opened again). The archive is built in memory, written
    // to a new temporary file beside its path, flushed to the disk, read back and compared
    // with the files (names, sizes, CRCs), and only then moved to the archive's path. An
    // archive it replaces keeps its mode. With EReplace::eRefused a file at the path, even
    // one that appears while packing, is never replaced: Zip fails ("<path> already
    // exists"). After a failure or a cancel an existing file at the path is untouched and no
    // temporary file is left; a full disk fails with an error that says so.
    int Zip(const wxArrayString& files, const wxString& folder,
            EReplace replace = EReplace::eAllowed);

    // Unpacks every file entry into destFolder, created if missing. The archive is treated as
    // hostile: its whole structure is checked before anything is written, and an archive
    // with an entry that could land outside destFolder (absolute or parent-folder names,
    // links, duplicate or overlapping entries, names that differ between the local and the
    // central header, sizes that do not match the data) is refused with nothing unpacked, as
    // is one whose entries would expand beyond the limits. Entries that operating systems
    // add on their own (below "__MACOSX/", or with a name part that starts with a dot) are
    // left out. Files unpacked before a later failure or a cancel stay.
    int UnZip(const wxString& destFolder);

    // The limits of UnZip in bytes.
    void SetLimits(std::uint64_t maxEntrySize, std::uint64_t maxTotalSize);

    // Why the last Zip or UnZip failed, in a few words ("" after success).
    const wxString& GetErrorString() const { return m_strError; }

    // True for an entry name that UnZip leaves out.
    static bool S_IsSystemEntry(const wxString& name);

    class IEntrySink;

private:
    int Fail(const wxString& why);
    // The archive's structure, checked before anything is unpacked; s_kDone or s_kFailed.
    int CheckForUnpack(std::vector<Detail::SEntryInfo>& checked);
    // Every checked file entry through the sink, within the limits.
    int Unpack(const std::vector<Detail::SEntryInfo>& checked, IEntrySink& sink);
    // Packs the files into out; s_kDone, s_kFailed or s_kCancelled.
    int WriteTo(wxOutputStream& out, const wxArrayString& files, const wxString& folder);
    // Writes the packed archive to a new file beside the archive's path and moves it there.
    int Store(const char* data, size_t size, const wxArrayString& files, const wxString& folder,
              EReplace replace);
    // True when the archive at path holds exactly the files, in order, with their bytes.
    bool ReadBack(const wxString& path, const wxArrayString& files, const wxString& folder);

    wxString m_strPath;
    IZip& m_progress;
    std::uint64_t m_nMaxEntrySize = s_kMaxEntrySize;
    std::uint64_t m_nMaxTotalSize = s_kMaxTotalSize;
    wxString m_strError;
};

// Writes size bytes as the file at path, atomically: into a new temporary file beside it,
// flushed to the disk, optionally checked (check gets the temporary file's path and answers
// "" or why it is unfit), and only then moved to path. A file it replaces keeps its mode; with
// EReplace::eRefused a file at path, even one that appears meanwhile, is never replaced
// ("<path> already exists"). After a failure the file at path is untouched and no temporary
// file is left; why says what failed (a full disk says so).
bool StoreFile(const wxString& path, const void* data, size_t size, EReplace replace, wxString& why,
               const std::function<wxString(const wxString&)>& check = {});

// Checks, before anything is fetched or packed, whether CArchive::Zip can write an archive at
// path: its folder exists and takes new files (tried for real with a probe file, so
// permissions and read-only mounts count), path is no folder, and with EReplace::eRefused no
// file is there yet. Otherwise why says in a few words, naming the path, what is in the way
// ("<folder> does not exist", "<folder> is not a folder", "cannot write in <folder>:
// <reason>", "<path> is a folder", "<path> already exists"). A disk that fills up meanwhile
// is only found by Zip itself.
bool CheckArchiveTarget(const wxString& path, EReplace replace, wxString& why);

// Sets the entry's extra data to the single byte "1" when the zip format's DOS time cannot
// hold modified exactly (odd second or a fraction of a second), else to "0". Returns true.
bool FixZipEntryModDate(wxZipEntry* entry, const wxDateTime& modified);

// The entry's time, one second later when its extra data is exactly the byte "1".
// Returns true.
bool GetZipEntryModDate(wxZipEntry* entry, wxDateTime& modified);

} // namespace Oskel::Zip

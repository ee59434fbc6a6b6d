#pragma once

#include <cstdint>
#include <vector>

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/string.h>

class wxZipEntry;

namespace Oskel::Zip
{
namespace Detail
{
struct SEntryInfo;
}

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
    // folder. Files outside folder are refused. The archive is written to a new temporary
    // file beside it, flushed to the disk, read back and compared with the files (names,
    // sizes, CRCs), and only then renamed over the archive's path. After a failure or a
    // cancel an existing archive is untouched and no temporary file is left.
    int Zip(const wxArrayString& files, const wxString& folder);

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
    // Writes the archive into the open temporary file; s_kDone, s_kFailed or s_kCancelled.
    int WriteTo(FILE* file, const wxArrayString& files, const wxString& folder);
    // True when the archive at path holds exactly the files, in order, with their bytes.
    bool ReadBack(const wxString& path, const wxArrayString& files, const wxString& folder);

    wxString m_strPath;
    IZip& m_progress;
    std::uint64_t m_nMaxEntrySize = s_kMaxEntrySize;
    std::uint64_t m_nMaxTotalSize = s_kMaxTotalSize;
    wxString m_strError;
};

// Sets the entry's extra data to the single byte "1" when the zip format's DOS time cannot
// hold modified exactly (odd second or a fraction of a second), else to "0". Returns true.
bool FixZipEntryModDate(wxZipEntry* entry, const wxDateTime& modified);

// The entry's time, one second later when its extra data is exactly the byte "1".
// Returns true.
bool GetZipEntryModDate(wxZipEntry* entry, wxDateTime& modified);

} // namespace Oskel::Zip

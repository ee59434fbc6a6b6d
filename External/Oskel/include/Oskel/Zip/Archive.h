#pragma once

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/string.h>

class wxZipEntry;

namespace Oskel::Zip
{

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

    // progress is borrowed and must outlive the archive object.
    CArchive(const wxString& archivePath, IZip& progress);

    // Packs the files (full paths) in list order, each entry named by its path relative to
    // folder. An existing archive file is replaced. Files outside folder are refused.
    // On failure or cancel the archive file stays as far as it was written.
    int Zip(const wxArrayString& files, const wxString& folder);

    // Unpacks every file entry into destFolder, created if missing. The archive is treated as
    // hostile: its whole structure is checked before anything is written, and an archive
    // with an entry that could land outside destFolder (absolute or parent-folder names,
    // links, duplicate or overlapping entries, names that differ between the local and the
    // central header, sizes that do not match the data) is refused with nothing unpacked.
    // Files unpacked before a later failure or a cancel stay.
    int UnZip(const wxString& destFolder);

private:
    wxString m_strPath;
    IZip& m_progress;
};

// Sets the entry's extra data to the single byte "1" when the zip format's DOS time cannot
// hold modified exactly (odd second or a fraction of a second), else to "0". Returns true.
bool FixZipEntryModDate(wxZipEntry* entry, const wxDateTime& modified);

// The entry's time, one second later when its extra data is exactly the byte "1".
// Returns true.
bool GetZipEntryModDate(wxZipEntry* entry, wxDateTime& modified);

} // namespace Oskel::Zip

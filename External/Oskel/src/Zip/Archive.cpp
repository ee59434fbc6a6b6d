/*
 * Packs files into a zip archive and unpacks such archives, with checks on both ways. Zip builds
 * the archive in memory with WriteTo; Store then hands it to StoreFile, which writes a temporary
 * file, has ReadBack compare it with the sources and only then commits it to the target name.
 * UnZip gets a list of entries from CheckForUnpack, and Unpack walks that list and the toolkit's
 * zip stream in step, passing the data to a sink. Both ways obey the same size limits, and a
 * failure leaves its text in m_strError.
 */
#include "Oskel/Zip/Archive.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <messaging/CRC.h>

#include <Oskel/Platform/Files.h>

#include "ArchiveCheck.h"
#include "Oskel/Zip/MemoryUnzip.h"
#include "Oskel/FileSystem/FileSystem.h"

namespace Oskel::Zip
{

namespace
{

using namespace Oskel::FileSystem;

constexpr size_t kCopyBufferSize = 65536;
// wxZipInputStream is never asked for a whole 64 KiB at once.
constexpr size_t kUnzipChunk = 65535;

double Percent(wxULongLong_t done, wxULongLong_t total)
{
    // With no bytes expected the work counts as finished, which also avoids a division by zero.
    if (total == 0)
        return 100.0;
    return static_cast<double>(done) / static_cast<double>(total) * 100.0;
}

// True when path (the destination folder) or a folder between it and the entry's file is
// a symbolic link, or the file itself is one: writing there could land outside the folder.
bool CrossesLink(const wxString& dest, const wxString& name)
{
    if (wxFileName::Exists(dest, wxFILE_EXISTS_SYMLINK))
        return true;
    // The path grows by one folder per step. For the destination "out" and the name "a/b/f.txt"
    // the loop tests out/a and out/a/b, and the last line tests the file itself.
    wxString path = dest;
    const wxArrayString parts = wxFileName(name).GetDirs();
    for (const wxString& part : parts)
    {
        path += wxFileName::GetPathSeparator() + part;
        if (wxFileName::Exists(path, wxFILE_EXISTS_SYMLINK))
            return true;
    }
    return wxFileName::Exists(dest + wxFileName::GetPathSeparator() + name, wxFILE_EXISTS_SYMLINK);
}

// An entry name as the toolkit gives it is accepted when it stays inside the destination.
bool IsSafeEntryName(const wxString& name)
{
    if (name.empty())
        return false;
    const wxFileName fn(name);
    if (fn.IsAbsolute() || fn.HasVolume())
        return false;
    // A ".." is refused anywhere among the folders, even where the path would end inside the
    // destination, as in "a/../b.txt".
    for (const wxString& part : fn.GetDirs())
    {
        if (part == "..")
            return false;
    }
    return fn.GetFullName() != ".." && fn.GetFullName() != ".";
}

// An open file as the structure check reads it.
class CFileReader : public Detail::IByteReader
{
public:
    explicit CFileReader(wxFFile& file) : m_file(file) {}

    std::uint64_t Size() const override
    {
        // A length that cannot be found is negative. It becomes 0 here, since the cast would turn
        // it into a huge unsigned size.
        const wxFileOffset length = m_file.Length();
        return length > 0 ? static_cast<std::uint64_t>(length) : 0;
    }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override
    {
        // A short read counts as a failure, so the check never works on a partly filled buffer.
        return m_file.Seek(static_cast<wxFileOffset>(offset)) &&
               m_file.Read(buffer, count) == count;
    }

private:
    wxFFile& m_file;
};

bool CheckFile(wxFFile& file, std::vector<Detail::SEntryInfo>& entries, std::string* why = nullptr)
{
    CFileReader reader(file);
    return file.IsOpened() && Detail::CheckArchive(reader, entries, why);
}

} // namespace

CArchive::CArchive(const wxString& archivePath, IZip& progress)
    : m_strPath(archivePath), m_progress(progress)
{
}

int CArchive::Fail(const wxString& why)
{
    m_strError = why;
    return s_kFailed;
}

void CArchive::SetLimits(std::uint64_t maxEntrySize, std::uint64_t maxTotalSize)
{
    m_nMaxEntrySize = maxEntrySize;
    m_nMaxTotalSize = maxTotalSize;
}

bool CArchive::S_IsSystemEntry(const wxString& name)
{
    return IsSystemEntry(std::string(name.utf8_str()));
}

int CArchive::Zip(const wxArrayString& files, const wxString& folder, EReplace replace)
{
    // Failures are reported through the result alone; the toolkit's own zip and file errors
    // would otherwise reach its log, which the GUI shows in a window of its own.
    wxLogNull quiet;
    m_strError.clear();

    // Packed in memory first: the disk then sees a handful of plain writes whose every
    // failure is known, and nothing at all when packing fails or is cancelled. The limits
    // bound the memory taken.
    wxMemoryOutputStream packed;
    const int result = WriteTo(packed, files, folder);
    if (result != s_kDone)
        return result;
    const wxFileOffset size = packed.GetLength();
    const wxStreamBuffer* buffer = packed.GetOutputStreamBuffer();
    // A null buffer start is accepted only for a size of 0; with bytes to store it would leave
    // StoreFile without data.
    if (size < 0 || buffer == nullptr || (size > 0 && buffer->GetBufferStart() == nullptr))
        return Fail("cannot pack the archive");
    return Store(static_cast<const char*>(buffer->GetBufferStart()), static_cast<size_t>(size),
                 files, folder, replace);
}

int CArchive::Store(const char* data, size_t size, const wxArrayString& files,
                    const wxString& folder, EReplace replace)
{
    wxString why;
    // Runs inside StoreFile on the temporary file, before the commit, so an archive that differs
    // from its sources does not take the target's name. An empty string means that the check
    // passed.
    const auto readBack = [&](const wxString& temp)
    {
        return ReadBack(temp, files, folder)
                   ? wxString()
                   : wxString("the archive written does not read back as the programs");
    };
    if (!StoreFile(m_strPath, data, size, replace, why, readBack))
        return Fail(why);
    return s_kDone;
}

// Writes the data to a replacement file, lets the optional check inspect it under its temporary
// path, and commits it last. A failed write or check therefore returns before the commit, with the
// reason in why.
bool StoreFile(const wxString& path, const void* data, size_t size, EReplace replace, wxString& why,
               const std::function<wxString(const wxString&)>& check)
{
    const auto fail = [&](const wxString& text)
    {
        why = text;
        return false;
    };
    const wxFileName target(path);
    const wxString dir = target.GetPath().empty() ? wxString(".") : target.GetPath();
    Platform::CReplacement temp(ToPath(path));
    if (temp.Error() != 0)
        return fail(wxString::Format("cannot write in %s: %s", dir, DescribeError(temp.Error())));

    if (const int error = temp.Write(data, size); error != 0)
        return fail(wxString::Format("cannot write %s: %s", path, DescribeError(error)));

    if (check)
    {
        const wxString problem = check(FromPath(temp.NewPath()));
        if (!problem.empty())
            return fail(problem);
    }

    const int error = temp.Commit(replace != EReplace::eRefused);
    if (error == 0)
        return true;
    if (replace != EReplace::eRefused)
        return fail(wxString::Format("cannot replace %s: %s", path, DescribeError(error)));
    // A file can appear under the target name after CheckArchiveTarget has looked, so the refusal
    // to overwrite is decided by the commit itself and its EEXIST is given a message of its own.
    if (error == EEXIST)
        return fail(path + " already exists");
    return fail(wxString::Format("cannot write %s: %s", path, DescribeError(error)));
}

int CArchive::WriteTo(wxOutputStream& out, const wxArrayString& files, const wxString& folder)
{
    // Serves only the progress percentage. A file whose size cannot be read is left out of the
    // sum, and the loop below decides whether it can be packed.
    wxULongLong_t total = 0;
    for (const wxString& path : files)
    {
        const wxULongLong size = wxFileName::GetSize(path);
        if (size != wxInvalidSize)
            total += size.GetValue();
    }

    bool failed = false;
    bool cancelled = false;
    {
        wxZipOutputStream zip(out, 0, wxConvUTF8);
        // Level 0 stores the bytes without compression, so the memory taken follows the sum of the
        // file lengths, which the limits below bound.
        zip.SetLevel(0);
        std::vector<char> buffer(kCopyBufferSize);
        wxULongLong_t done = 0;
        std::uint64_t packedSize = 0;

        for (const wxString& path : files)
        {
            wxFFileInputStream in(path, "rb");
            if (!in.IsOk())
            {
                failed = true;
                m_strError = "cannot read " + path;
                break;
            }
            const wxFileOffset length = in.GetLength();
            wxDateTime modified;
            // The modification time is required: it goes into the entry, and Unpack refuses an
            // entry without a valid one.
            if (length == wxInvalidOffset || !Fix_GetFileTimes(path, nullptr, &modified, nullptr) ||
                !modified.IsValid())
            {
                failed = true;
                m_strError = "cannot read " + path;
                break;
            }
            // What UnZip would refuse is never packed; this also bounds the memory taken.
            packedSize += static_cast<std::uint64_t>(length);
            // A size equal to a limit still passes. With limits of 100 per entry and 150 in total,
            // two files of 80 fit one by one, but the second brings packedSize to 160 and fails on
            // the total.
            if (static_cast<std::uint64_t>(length) > m_nMaxEntrySize ||
                packedSize > m_nMaxTotalSize)
            {
                failed = true;
                m_strError = static_cast<std::uint64_t>(length) > m_nMaxEntrySize
                                 ? path + " is too large for an archive"
                                 : wxString("the files are too large for an archive");
                break;
            }
            // A file outside the base folder would get a name that no unpacking accepts.
            wxFileName relative(path);
            relative.MakeRelativeTo(folder);
            // The name is written with forward slashes on every platform. ReadBack derives it in
            // the same way, so a change here must be made there too.
            const wxString name = relative.GetFullPath(wxPATH_UNIX);
            if (!IsSafeEntryName(name))
            {
                failed = true;
                m_strError = path + " is outside " + folder;
                break;
            }

            auto entry = std::make_unique<wxZipEntry>(name, modified, wxInvalidOffset);
            // Must come before PutNextEntry, because the stream writes the extra byte as part of
            // the entry's header.
            FixZipEntryModDate(entry.get(), modified);
            // The stream takes ownership of the entry, hence the release.
            if (!zip.PutNextEntry(entry.release()))
            {
                failed = true;
                break;
            }

            // Just the length measured above is copied: 150000 bytes go as 65536, 65536 and 18928.
            // A file that shrinks meanwhile ends in a failed or empty read here. One that grows is
            // cut at the old length, and ReadBack, which reads the source to its end, then finds a
            // different size.
            wxULongLong_t left = static_cast<wxULongLong_t>(length);
            wxULongLong_t copied = 0;
            while (left > 0 && !failed && !cancelled)
            {
                const size_t chunk =
                    left < kCopyBufferSize ? static_cast<size_t>(left) : kCopyBufferSize;
                in.Read(buffer.data(), chunk);
                const size_t got = in.LastRead();
                if (!in.IsOk() || got == 0)
                {
                    failed = true;
                    m_strError = "cannot read " + path;
                    break;
                }
                zip.Write(buffer.data(), got);
                if (!zip.IsOk() || zip.LastWrite() != got)
                {
                    failed = true;
                    break;
                }
                left -= got;
                copied += got;
                // A result other than 0 cancels. The percentage covers the finished files as well:
                // with 100 bytes done, 50 copied from this file and 300 in total it is 50.
                if (m_progress.OnProgress(Percent(done + copied, total)) != 0)
                    cancelled = true;
            }
            done += copied;
            if (failed || cancelled)
                break;
        }
        // Closing writes the archive's central directory, so it can still fail after all entries
        // went through, and without it the archive could not be read.
        if (!zip.Close())
            failed = true;
    }
    // A failure outranks a cancel: when closing fails after the user cancelled, the result is
    // s_kFailed.
    if (failed)
    {
        if (m_strError.empty())
            m_strError = "cannot pack the archive";
        return s_kFailed;
    }
    return cancelled ? s_kCancelled : s_kDone;
}

// Compares an archive with its source files in the order of the list: first the structure and the
// number of entries, then the name, size and CRC of each file, and last the stored data, which is
// read through once. A missing, extra or reordered entry makes it return false.
bool CArchive::ReadBack(const wxString& path, const wxArrayString& files, const wxString& folder)
{
    std::vector<Detail::SEntryInfo> checked;
    {
        wxFFile file(path, "rb");
        if (!CheckFile(file, checked))
            return false;
    }
    if (checked.size() != files.size())
        return false;
    wxFFileInputStream in(path, "rb");
    if (!in.IsOk())
        return false;
    wxZipInputStream zip(in, wxConvUTF8);
    std::vector<char> buffer(kCopyBufferSize);
    for (size_t i = 0; i < files.size(); ++i)
    {
        wxFileName relative(files[i]);
        relative.MakeRelativeTo(folder);
        if (checked[i].name != std::string(relative.GetFullPath(wxPATH_UNIX).utf8_str()))
            return false;
        // The source's CRC must be the one stored, and the stored bytes must match it: the
        // toolkit checks the data against the stored CRC when it reaches an entry's end.
        Tirra::CRC::CCRC32 crc;
        std::uint64_t size = 0;
        {
            wxFFileInputStream source(files[i], "rb");
            if (!source.IsOk())
                return false;
            while (!source.Eof())
            {
                source.Read(buffer.data(), buffer.size());
                const size_t got = source.LastRead();
                if (got == 0)
                    break;
                crc.CalcBuffer(buffer.data(), static_cast<unsigned>(got));
                size += got;
            }
        }
        if (checked[i].size != size || checked[i].crc != crc.Get())
            return false;
        std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry());
        if (!entry)
            return false;
        std::uint64_t read = 0;
        while (true)
        {
            zip.Read(buffer.data(), buffer.size());
            read += zip.LastRead();
            // Tested before IsOk, because a stream at the end of its entry is not OK either; the
            // other way round a good entry would be taken for a read error.
            if (zip.GetLastError() == wxSTREAM_EOF)
                break;
            if (!zip.IsOk())
                return false;
        }
        if (read != size)
            return false;
    }
    return true;
}

// Where Unpack puts each checked file entry.
class CArchive::IEntrySink
{
public:
    IEntrySink() = default;
    virtual ~IEntrySink() = default;
    IEntrySink(const IEntrySink&) = delete;
    IEntrySink& operator=(const IEntrySink&) = delete;

    // Each returns false when the entry cannot be taken; Unpack then fails naming it.
    virtual bool Begin(const wxString& name, const wxDateTime& modified) = 0;
    virtual bool Write(const char* data, size_t size) = 0;
    // complete: every byte arrived and the toolkit checked the entry's CRC.
    virtual bool End(bool complete) = 0;
};

namespace
{

// Writes each entry as a file below one folder. Write and End use the stream that Begin opened, so
// they may follow only a successful Begin, and End closes that stream again. An entry without data
// gets no Write in between.
class CFolderSink : public CArchive::IEntrySink
{
public:
    explicit CFolderSink(const wxString& folder) : m_strFolder(folder) {}

    bool Begin(const wxString& name, const wxDateTime& modified) override
    {
        if (CrossesLink(m_strFolder, name))
            return false;
        const wxString folderPart = wxFileName(name).GetPath();
        if (!folderPart.empty() &&
            !Fix_CreateDir(m_strFolder + wxFileName::GetPathSeparator() + folderPart))
            return false;
        // Looked at again now that the folders exist, right before the file is opened, since the
        // first test could not examine folders that were not there yet.
        if (CrossesLink(m_strFolder, name))
            return false;
        m_strPath = m_strFolder + wxFileName::GetPathSeparator() + name;
        m_modified = modified;
        // An existing file of that name is emptied and overwritten.
        m_pOut = std::make_unique<wxFFileOutputStream>(m_strPath, "wb");
        return m_pOut->IsOk();
    }
    bool Write(const char* data, size_t size) override
    {
        m_pOut->Write(data, size);
        return m_pOut->IsOk() && m_pOut->LastWrite() == size;
    }
    bool End(bool complete) override
    {
        // Closed explicitly, because buffered data may fail to reach the disk only now. The times
        // are set after that, as a later write would change the modification time again; an entry
        // that is incomplete or did not close returns false without them.
        const bool closed = m_pOut->Close();
        m_pOut.reset();
        return complete && closed &&
               Fix_SetFileTimes(m_strPath, &m_modified, &m_modified, &m_modified);
    }

private:
    wxString m_strFolder;
    wxString m_strPath;
    wxDateTime m_modified;
    std::unique_ptr<wxFFileOutputStream> m_pOut;
};

} // namespace

int CArchive::UnZip(const wxString& destFolder)
{
    m_strError.clear();
    std::vector<Detail::SEntryInfo> checked;
    if (CheckForUnpack(checked) != s_kDone)
        return s_kFailed;
    // The folder is created only once the archive has passed the structure check, so a damaged
    // file leaves no empty folder behind.
    if (!Fix_CreateDir(destFolder))
        return Fail("cannot create " + destFolder);
    CFolderSink sink(destFolder);
    return Unpack(checked, sink);
}

int CArchive::CheckForUnpack(std::vector<Detail::SEntryInfo>& checked)
{
    // As in Zip: a damaged archive ("bad crc") is a result, not a toolkit log message.
    wxLogNull quiet;
    checked.clear();
    wxFFile file(m_strPath, "rb");
    if (!file.IsOpened())
        return Fail("cannot be read");
    // Tested on its own so that an empty file is named as such and not as a damaged archive.
    if (file.Length() == 0)
        return Fail("empty file");
    std::string why;
    if (!CheckFile(file, checked, &why))
        return Fail("not a zip archive or damaged: " + wxString::FromUTF8(why.c_str()));
    if (checked.empty())
        return Fail("no entries");
    return s_kDone;
}

// Takes the list that CheckForUnpack filled, in its order. Files finished before a failure or a
// cancel stay where the sink put them; nothing here removes them.
int CArchive::Unpack(const std::vector<Detail::SEntryInfo>& checked, IEntrySink& sink)
{
    wxLogNull quiet;
    // Every size is known before anything is written: an archive that would expand beyond
    // the limits is refused as a whole. The copy below never writes more than an entry's
    // announced size.
    std::uint64_t total = 0;
    // An empty text means that the sizes fit. The call also provides the total that the progress
    // percentage is based on.
    const std::string tooLarge =
        Detail::CheckSizes(checked, m_nMaxEntrySize, m_nMaxTotalSize, &total);
    if (!tooLarge.empty())
        return Fail(wxString::FromUTF8(tooLarge.c_str()));

    wxFFileInputStream in(m_strPath, "rb");
    if (!in.IsOk())
        return Fail("cannot be read");
    wxZipInputStream zip(in, wxConvLocal);

    std::vector<char> buffer(kCopyBufferSize);
    wxULongLong_t done = 0;
    for (const Detail::SEntryInfo& info : checked)
    {
        const wxString unsafe =
            "entry " + wxString::FromUTF8(info.name.c_str()) + " is damaged or unsafe";
        std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry());
        // The toolkit must see the very entries that were checked.
        if (!entry || entry->GetOffset() != static_cast<wxFileOffset>(info.localOffset) ||
            entry->GetSize() != static_cast<wxFileOffset>(info.size) ||
            entry->GetCompressedSize() != static_cast<wxFileOffset>(info.compressedSize) ||
            entry->GetMethod() != info.method || entry->IsDir() != info.isDir)
            return Fail(unsafe);
        // Skipped only after the comparison above, so the list and the stream stay in step. A
        // folder entry creates nothing by itself; CFolderSink makes the folders that its files
        // need.
        if (entry->IsDir() || S_IsSystemEntry(wxString::FromUTF8(info.name.c_str())))
            continue;

        const wxString name = entry->GetName();
        if (!IsSafeEntryName(name))
            return Fail(unsafe);
        const wxULongLong_t size = info.size;
        wxDateTime modified;
        GetZipEntryModDate(entry.get(), modified);
        // A time the file system cannot take marks a damaged entry.
        if (!modified.IsValid() || !sink.Begin(name, modified))
            return Fail(unsafe);

        bool failed = false;
        bool cancelled = false;
        wxULongLong_t copied = 0;
        // An entry of 100000 bytes is read as 65535 and then 34465. One of size 0 does not enter
        // the loop and is checked by the extra read below.
        while (copied < size)
        {
            const wxULongLong_t left = size - copied;
            const size_t chunk = left < kUnzipChunk ? static_cast<size_t>(left) : kUnzipChunk;
            zip.Read(buffer.data(), chunk);
            const size_t got = zip.LastRead();
            // Counted before the state is tested, because the last read may deliver bytes and
            // report the end of the entry at once. That end is accepted only if copied has then
            // reached size.
            copied += got;
            if (!zip.IsOk())
            {
                // End of entry is an error unless this read completed it (the toolkit
                // reports a CRC or length mismatch as a read error).
                if (zip.GetLastError() != wxSTREAM_EOF || copied != size)
                {
                    failed = true;
                    break;
                }
            }
            else if (got == 0)
            {
                failed = true;
                break;
            }
            if (!sink.Write(buffer.data(), got))
            {
                failed = true;
                break;
            }
            if (m_progress.OnProgress(Percent(done + copied, total)) != 0)
            {
                cancelled = true;
                break;
            }
        }
        // An entry is complete only when the toolkit reached its end and checked its CRC:
        // data beyond the announced size is a damaged or crafted entry.
        if (!failed && !cancelled && zip.GetLastError() != wxSTREAM_EOF)
        {
            // Asks for one byte more than announced. A whole entry delivers none and reports its
            // end.
            char extra = 0;
            zip.Read(&extra, 1);
            if (zip.LastRead() != 0 || zip.GetLastError() != wxSTREAM_EOF)
                failed = true;
        }
        // Called after a failure or cancel too, so that the sink closes its file. Its false after
        // a cancel is expected, as it was told that the entry is incomplete, and does not turn the
        // cancel into a failure.
        if (!sink.End(!failed && !cancelled) && !cancelled)
            failed = true;
        if (failed)
            return Fail("entry " + name + " is damaged or cannot be written");
        if (cancelled)
            return s_kCancelled;
        done += size;
    }
    return s_kDone;
}

bool CheckArchiveTarget(const wxString& path, EReplace replace, wxString& why)
{
    why.clear();
    std::error_code error;
    // A path that cannot be examined counts as no folder here and goes on to the tests below.
    if (std::filesystem::is_directory(ToPath(path), error))
    {
        why = path + " is a folder";
        return false;
    }
    const wxFileName target(path);
    if (target.GetFullName().empty())
    {
        why = "no file name in \"" + path + "\"";
        return false;
    }
    if (!CheckWritableFolder(target.GetPath().empty() ? wxString(".") : target.GetPath(), why))
        return false;
    // The status is that of a link itself, so a link that leads nowhere also counts as an existing
    // target. The error is tested after the call that sets it; a status that could not be read is
    // not reported as an existing file.
    if (replace == EReplace::eRefused &&
        std::filesystem::symlink_status(ToPath(path), error).type() !=
            std::filesystem::file_type::not_found &&
        !error)
    {
        why = path + " already exists";
        return false;
    }
    return true;
}

// A DOS time counts in steps of two seconds, so an odd second is lost. One extra byte records
// this: '1' when the time does not survive the conversion, '0' when it does. 12:00:05 is kept as
// 12:00:04 with '1', and GetZipEntryModDate adds the second again.
bool FixZipEntryModDate(wxZipEntry* entry, const wxDateTime& modified)
{
    wxDateTime dos;
    if (modified.IsValid())
        dos.SetFromDOS(modified.GetAsDOS());
    const char extra = dos == modified ? '0' : '1';
    entry->SetExtra(&extra, 1);
    return true;
}

bool GetZipEntryModDate(wxZipEntry* entry, wxDateTime& modified)
{
    modified = entry->GetDateTime();
    // Only an extra field of exactly one byte is read as the mark. Entries with none, or with a
    // longer one, keep the time the toolkit gives.
    if (entry->GetExtraLen() == 1 && entry->GetExtra()[0] == '1')
        modified += wxTimeSpan::Seconds(1);
    return true;
}

} // namespace Oskel::Zip

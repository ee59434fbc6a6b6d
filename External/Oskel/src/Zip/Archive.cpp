#include "Oskel/Zip/Archive.h"

#include <memory>
#include <vector>

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "ArchiveCheck.h"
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
    for (const wxString& part : fn.GetDirs())
    {
        if (part == "..")
            return false;
    }
    return fn.GetFullName() != ".." && fn.GetFullName() != ".";
}

} // namespace

CArchive::CArchive(const wxString& archivePath, IZip& progress)
    : m_strPath(archivePath), m_progress(progress)
{
}

int CArchive::Zip(const wxArrayString& files, const wxString& folder)
{
    if (Fix_DoesFileExist(m_strPath) && !Fix_RemoveFile(m_strPath))
        return s_kFailed;

    wxULongLong_t total = 0;
    for (const wxString& file : files)
    {
        const wxULongLong size = wxFileName::GetSize(file);
        if (size != wxInvalidSize)
            total += size.GetValue();
    }

    wxFFileOutputStream out(m_strPath, "wb");
    if (!out.IsOk())
        return s_kFailed;
    bool failed = false;
    bool cancelled = false;
    {
        wxZipOutputStream zip(out, 0, wxConvUTF8);
        zip.SetLevel(0);
        std::vector<char> buffer(kCopyBufferSize);
        wxULongLong_t done = 0;

        for (const wxString& file : files)
        {
            wxFFileInputStream in(file, "rb");
            if (!in.IsOk())
            {
                failed = true;
                break;
            }
            const wxFileOffset length = in.GetLength();
            wxDateTime modified;
            if (length == wxInvalidOffset || !Fix_GetFileTimes(file, nullptr, &modified, nullptr) ||
                !modified.IsValid())
            {
                failed = true;
                break;
            }
            // A file outside the base folder would get a name that no unpacking accepts.
            wxFileName relative(file);
            relative.MakeRelativeTo(folder);
            const wxString name = relative.GetFullPath(wxPATH_UNIX);
            if (!IsSafeEntryName(name))
            {
                failed = true;
                break;
            }

            auto entry = std::make_unique<wxZipEntry>(name, modified, wxInvalidOffset);
            FixZipEntryModDate(entry.get(), modified);
            if (!zip.PutNextEntry(entry.release()))
            {
                failed = true;
                break;
            }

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
                if (m_progress.OnProgress(Percent(done + copied, total)) != 0)
                    cancelled = true;
            }
            done += copied;
            if (failed || cancelled)
                break;
        }
        // Writes the central directory, also after a failure or a cancel.
        if (!zip.Close())
            failed = true;
    }
    if (!out.Close())
        failed = true;
    if (failed)
        return s_kFailed;
    return cancelled ? s_kCancelled : s_kDone;
}

int CArchive::UnZip(const wxString& destFolder)
{
    std::vector<Detail::SEntryInfo> checked;
    {
        wxFFile file(m_strPath, "rb");
        if (!file.IsOpened() || !Detail::CheckArchive(file, checked))
            return s_kFailed;
    }
    wxULongLong_t total = 0;
    for (const Detail::SEntryInfo& info : checked)
        total += info.size;

    wxFFileInputStream in(m_strPath, "rb");
    if (!in.IsOk())
        return s_kFailed;
    wxZipInputStream zip(in, wxConvLocal);
    if (checked.empty() || !Fix_CreateDir(destFolder))
        return s_kFailed;

    std::vector<char> buffer(kCopyBufferSize);
    wxULongLong_t done = 0;
    for (const Detail::SEntryInfo& info : checked)
    {
        std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry());
        // The toolkit must see the very entries that were checked.
        if (!entry || entry->GetOffset() != static_cast<wxFileOffset>(info.localOffset) ||
            entry->GetSize() != static_cast<wxFileOffset>(info.size) ||
            entry->GetCompressedSize() != static_cast<wxFileOffset>(info.compressedSize) ||
            entry->GetMethod() != info.method || entry->IsDir() != info.isDir)
            return s_kFailed;
        if (entry->IsDir())
            continue;

        const wxString name = entry->GetName();
        if (!IsSafeEntryName(name) || CrossesLink(destFolder, name))
            return s_kFailed;
        const wxString folderPart = wxFileName(name).GetPath();
        if (!folderPart.empty() &&
            !Fix_CreateDir(destFolder + wxFileName::GetPathSeparator() + folderPart))
            return s_kFailed;
        if (CrossesLink(destFolder, name))
            return s_kFailed;

        const wxULongLong_t size = info.size;
        wxDateTime modified;
        GetZipEntryModDate(entry.get(), modified);
        // A time the file system cannot take marks a damaged entry.
        if (!modified.IsValid())
            return s_kFailed;
        const wxString path = destFolder + wxFileName::GetPathSeparator() + name;

        bool failed = false;
        bool cancelled = false;
        {
            wxFFileOutputStream out(path, "wb");
            if (!out.IsOk())
                return s_kFailed;
            wxULongLong_t copied = 0;
            while (copied < size)
            {
                const wxULongLong_t left = size - copied;
                const size_t chunk = left < kUnzipChunk ? static_cast<size_t>(left) : kUnzipChunk;
                zip.Read(buffer.data(), chunk);
                const size_t got = zip.LastRead();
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
                out.Write(buffer.data(), got);
                if (!out.IsOk() || out.LastWrite() != got)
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
                char extra = 0;
                zip.Read(&extra, 1);
                if (zip.LastRead() != 0 || zip.GetLastError() != wxSTREAM_EOF)
                    failed = true;
            }
            if (!out.Close())
                failed = true;
        }
        if (failed)
            return s_kFailed;
        if (cancelled)
            return s_kCancelled;
        if (!Fix_SetFileTimes(path, &modified, &modified, &modified))
            return s_kFailed;
        done += size;
    }
    return s_kDone;
}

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
    if (entry->GetExtraLen() == 1 && entry->GetExtra()[0] == '1')
        modified += wxTimeSpan::Seconds(1);
    return true;
}

} // namespace Oskel::Zip

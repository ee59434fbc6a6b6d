/*
 * Carries out the individual steps of a bank transfer on top of the program-dump client, the
 * program file streams and the archive code. A fetch step only starts a request in Execute; its
 * file is written later, when the answer arrives through OnData. A send step reads its program
 * into memory and hands it to the client, while the packing, placing and unpacking steps do all
 * their work inside Execute. Each failing path sets a result text before it returns eError, as the
 * base class would otherwise report "Unknown error".
 */
#include "Queue/Entries.h"

#include <vector>

#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filename.h>

#include <Oskel/FileStream/BINFileStream.h>
#include <Oskel/FileSystem/FileSystem.h>
#include <Oskel/FileSystem/FileType.h>

#include "Product.h"
#include "Texts.h"

namespace Queue
{
using Protocol::ProgDump::CProgDump;
namespace FS = Oskel::FileStream;

namespace
{
// CDownloadBase::Execute compares a file's type with this to decide whether the kit send size
// applies.
const Oskel::FileSystem::CFileType kKitFileType("kxrk");
} // namespace

CDummy s_dummyProgress;

int CDummy::OnProgress(double)
{
    return 0;
}

// CFolderZip and CFolderUnzip both list through here, so packing and unpacking select files by the
// same rule, and both check first that the folder exists. wxDIR_DIRS makes the search descend into
// subfolders. The sort compares text, so "002.kxrk" comes before "010.kxrk", but without leading
// zeros "10.kxrk" would come before "2.kxrk".
wxArrayString ListProgramFiles(const wxString& folder)
{
    wxArrayString files;
    // "*.*" only matches names that contain a dot; hidden files are left out.
    wxDir::GetAllFiles(folder, &files, "*.*", wxDIR_FILES | wxDIR_DIRS);
    // In name order, not in the file system's order: slots are sent and reported in order.
    files.Sort();
    return files;
}

// ---- fetch -------------------------------------------------------------------------------

CUploadBase::CUploadBase(CProgDump& dump, IUpload& upload, unsigned int bank, unsigned int entry,
                         const wxString& path)
    : m_dump(dump), m_upload(upload), m_nBank(bank), m_nEntry(entry), m_strPath(path)
{
}

// Success here means only that the request was queued; the program itself comes later through
// OnData. Every other client result, eBusy included, becomes eError with the client's text.
EResult CUploadBase::Started(Protocol::ProgDump::EResult result)
{
    if (result != Protocol::ProgDump::eSuccess)
    {
        SetResultString(Texts::GetFailed(CProgDump::GetResultString(result)));
        return eError;
    }
    return eSuccess;
}

EResult CPerfUpload::Execute()
{
    return Started(m_dump.PerfUploadAsync(m_nBank, m_nEntry));
}

EResult CPatchUpload::Execute()
{
    return Started(m_dump.PatchUploadAsync(m_nBank, m_nEntry));
}

EResult CUploadBase::OnData(const Protocol::ProgDump::IProgDump::SData& data)
{
    // The client matches answers to requests; a program for another slot must never be
    // stored under this one.
    if (data.nBank != CProgDump::TranslateBank(m_nBank) || data.nEntry != m_nEntry)
    {
        SetResultString(Texts::AnswerForAnotherSlot());
        return eError;
    }
    if (data.nSize == 0)
    {
        // The step succeeds but skips Upload_OnCompleted, so the receiver hears only of programs
        // that were really stored. No file is created either, which is how CProgramPlace
        // recognises an empty slot.
        SetResultString(Texts::FileWasEmpty());
        return eSuccess;
    }
    FS::CMetaData meta;
    meta.SetBank(data.nBank);
    meta.SetEntry(data.nEntry);
    meta.SetVersion(data.nVersion);
    // The type comes from the extension of the target path, without its dot: a path ending in
    // ".kxrk" gives "kxrk".
    meta.SetFileType(Oskel::FileSystem::CFileType(wxFileName(m_strPath).GetExt()));

    FS::CBINFileOutputStream out(m_strPath, meta, FS::CBINFileOutputStream::eVersion0);
    if (!out.IsOk())
    {
        SetResultString(Texts::FileWriteError());
        return eError;
    }
    out.Write(data.pData, data.nSize);
    // Noted before the stream is closed. In the test below Close comes first, so the file is
    // closed even after a short write.
    const bool written = out.LastWrite() == data.nSize;
    // A short write or a failed close leaves a broken file: never count it as stored.
    if (!out.Close() || !written)
    {
        SetResultString(Texts::FileWriteError());
        return eError;
    }
    m_upload.Upload_OnCompleted(eSuccess);
    return eSuccess;
}

// ---- send --------------------------------------------------------------------------------

CDownloadBase::CDownloadBase(CProgDump& dump, const wxString& path, unsigned int bank,
                             unsigned int entry)
    : m_dump(dump), m_strPath(path), m_nBank(bank), m_nEntry(entry)
{
}

EResult CDownloadBase::Execute()
{
    FS::CMetaData meta;
    // The stream fills meta from the file; the type and version used below come from there.
    FS::CBINFileInputStream in(m_strPath, meta, FS::eVerify);
    if (!in.IsOk())
    {
        SetResultString(Texts::UnableToOpenFile(m_strPath, FS::GetErrorString(in.GetLastError())));
        return eError;
    }
    unsigned int size = static_cast<unsigned int>(in.GetSize());
    // For a kit the byte count comes from Product::GetSendSize_Perf. The buffer, the read and the
    // check after it all use that count, so a count larger than the stream can deliver ends in a
    // read error and nothing is sent.
    if (meta.GetFileType() == kKitFileType)
        size = Product::GetSendSize_Perf(size);

    std::vector<unsigned char> buffer(size);
    in.Read(buffer.data(), size);
    if (in.LastRead() != size)
    {
        SetResultString(
            Texts::UnableToOpenFile(m_strPath, FS::GetErrorString(FS::eStreamReadError)));
        return eError;
    }
    // The buffer dies with this call although sending goes on afterwards. That works because the
    // client copies the data before it returns; a file above its size limit comes back as eError.
    const Protocol::ProgDump::EResult result =
        Download(buffer.data(), size, meta.GetVersion(), m_nBank, m_nEntry);
    if (result != Protocol::ProgDump::eSuccess)
    {
        SetResultString(Texts::SendFailed(CProgDump::GetResultString(result)));
        return eError;
    }
    // The request is queued at this point; the instrument's acknowledgement is reported later
    // through IProgDump.
    return eSuccess;
}

Protocol::ProgDump::EResult CPerfDownload::Download(const unsigned char* data, unsigned int size,
                                                    unsigned int version, unsigned int bank,
                                                    unsigned int entry)
{
    return m_dump.PerfDownloadAsync(data, size, version, bank, entry);
}

Protocol::ProgDump::EResult CPatchDownload::Download(const unsigned char* data, unsigned int size,
                                                     unsigned int version, unsigned int bank,
                                                     unsigned int entry)
{
    return m_dump.PatchDownloadAsync(data, size, version, bank, entry);
}

// ---- archives ----------------------------------------------------------------------------

CFolderZip::CFolderZip(const wxString& folder, const wxString& archive,
                       Oskel::Zip::EReplace replace, bool emptyOk)
    : m_strFolder(folder), m_strArchive(archive), m_eReplace(replace), m_bEmptyOk(emptyOk)
{
}

EResult CFolderZip::Execute()
{
    // Tested before emptyOk is looked at, so a missing folder fails even where an empty one would
    // be accepted.
    if (!Oskel::FileSystem::Fix_DoesDirExist(m_strFolder))
    {
        SetResultString(Texts::SourceFolderMissing());
        return eError;
    }
    const wxArrayString files = ListProgramFiles(m_strFolder);
    if (files.IsEmpty() && m_bEmptyOk)
        return eSuccess;
    if (files.IsEmpty())
    {
        SetResultString(Texts::BankHasNoFiles());
        return eError;
    }
    Oskel::Zip::CArchive archive(m_strArchive, s_dummyProgress);
    archive.SetLimits(CFolderUnzip::s_kMaxEntrySize, CFolderUnzip::s_kMaxTotalSize);
    if (archive.Zip(files, m_strFolder, m_eReplace) != Oskel::Zip::CArchive::s_kDone)
    {
        // The short text names the failure; the archive's path and the reason go into the detail
        // string.
        SetResultString(Texts::UnableToCreateArchive());
        SetDetailString(m_strArchive + ": " + archive.GetErrorString());
        return eError;
    }
    return eSuccess;
}

CProgramPlace::CProgramPlace(const wxString& program, const wxString& target,
                             Oskel::Zip::EReplace replace, bool emptyOk)
    : m_strProgram(program), m_strTarget(target), m_eReplace(replace), m_bEmptyOk(emptyOk)
{
}

EResult CProgramPlace::Execute()
{
    // A fetch that received 0 bytes wrote no file, so a missing file stands for an empty slot.
    if (!wxFileName::FileExists(m_strProgram))
    {
        if (m_bEmptyOk)
            return eSuccess;
        SetResultString(Texts::FileWasEmpty());
        return eError;
    }
    wxFile in(m_strProgram);
    // A file that did not open gets an empty buffer, so Length is not asked of it; the first test
    // below then reports the failure.
    std::vector<unsigned char> bytes(in.IsOpened() ? static_cast<size_t>(in.Length()) : 0);
    wxString why;
    // The order matters: StoreFile runs only after every byte was read, so a failed read leaves
    // the target as it was.
    if (!in.IsOpened() ||
        in.Read(bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        !Oskel::Zip::StoreFile(m_strTarget, bytes.data(), bytes.size(), m_eReplace, why))
    {
        SetResultString(Texts::FileWriteError());
        // When opening or reading failed, StoreFile was not called and why is still empty, so the
        // path of the program file is shown instead.
        SetDetailString(why.empty() ? m_strProgram : why);
        return eError;
    }
    return eSuccess;
}

CFolderUnzip::CFolderUnzip(const wxString& archive, const wxString& folder)
    : m_strArchive(archive), m_strFolder(folder)
{
}

EResult CFolderUnzip::Execute()
{
    if (!Oskel::FileSystem::Fix_DoesDirExist(m_strFolder))
    {
        SetResultString(Texts::DestinationFolderMissing());
        return eError;
    }
    Oskel::Zip::CArchive archive(m_strArchive, s_dummyProgress);
    archive.SetLimits(s_kMaxEntrySize, s_kMaxTotalSize);
    if (archive.UnZip(m_strFolder) != Oskel::Zip::CArchive::s_kDone)
    {
        SetResultString(archive.GetErrorString());
        return eError;
    }
    // Lists the whole folder, not the archive's entries, so files that were there before the
    // unpacking would be listed too.
    m_files = ListProgramFiles(m_strFolder);
    if (m_files.IsEmpty())
    {
        SetResultString(Texts::NoProgramsInIt());
        return eError;
    }
    return eSuccess;
}
} // namespace Queue

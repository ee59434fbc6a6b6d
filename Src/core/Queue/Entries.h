// The steps of a bank transfer: fetch or send one program, pack or unpack a bank archive.
#pragma once

#include <wx/arrstr.h>

#include <Oskel/Zip/Archive.h>

#include "BankFile.h"
#include "Queue/Queue.h"

namespace Queue
{
// Archive progress sink of the queue's steps: packing and unpacking always run to the end.
class CDummy : public Oskel::Zip::IZip
{
public:
    int OnProgress(double percent) override;
};

extern CDummy s_dummyProgress;

// Fetches one program and stores it as a program file at its path.
class CUploadBase : public CQueueEntryBase
{
public:
    CUploadBase(Protocol::ProgDump::CProgDump& dump, IUpload& upload, unsigned int bank,
                unsigned int entry, const wxString& path);

    // Writes the program to the step's file and reports it to IUpload; received data of
    // 0 bytes (an empty slot) writes nothing.
    EResult OnData(const Protocol::ProgDump::IProgDump::SData& data) override;
    bool IsSynchronous() const override { return false; }

protected:
    EResult Started(Protocol::ProgDump::EResult result);

    Protocol::ProgDump::CProgDump& m_dump;
    IUpload& m_upload;
    unsigned int m_nBank;
    unsigned int m_nEntry;
    wxString m_strPath;
};

class CPerfUpload : public CUploadBase
{
public:
    using CUploadBase::CUploadBase;
    EResult Execute() override;
};

class CPatchUpload : public CUploadBase
{
public:
    using CUploadBase::CUploadBase;
    EResult Execute() override;
};

// Sends the program of one program file to a slot of the instrument.
class CDownloadBase : public CQueueEntryBase
{
public:
    CDownloadBase(Protocol::ProgDump::CProgDump& dump, const wxString& path, unsigned int bank,
                  unsigned int entry);

    EResult Execute() override;
    bool IsSynchronous() const override { return false; }

protected:
    virtual Protocol::ProgDump::EResult Download(const unsigned char* data, unsigned int size,
                                                 unsigned int version, unsigned int bank,
                                                 unsigned int entry) = 0;

    Protocol::ProgDump::CProgDump& m_dump;
    wxString m_strPath;
    unsigned int m_nBank;
    unsigned int m_nEntry;
};

class CPerfDownload : public CDownloadBase
{
public:
    using CDownloadBase::CDownloadBase;

protected:
    Protocol::ProgDump::EResult Download(const unsigned char* data, unsigned int size,
                                         unsigned int version, unsigned int bank,
                                         unsigned int entry) override;
};

class CPatchDownload : public CDownloadBase
{
public:
    using CDownloadBase::CDownloadBase;

protected:
    Protocol::ProgDump::EResult Download(const unsigned char* data, unsigned int size,
                                         unsigned int version, unsigned int bank,
                                         unsigned int entry) override;
};

// Packs every visible file below a folder into a bank archive. With EReplace::eRefused a file
// at the archive's path, even one that appears while packing, is never replaced and the step
// fails. What CFolderUnzip would refuse to unpack is not packed. An empty folder fails, or
// with emptyOk writes nothing and succeeds.
class CFolderZip : public CQueueEntryBase
{
public:
    CFolderZip(const wxString& folder, const wxString& archive,
               Oskel::Zip::EReplace replace = Oskel::Zip::EReplace::eAllowed, bool emptyOk = false);
    EResult Execute() override;
    bool IsSynchronous() const override { return true; }

private:
    wxString m_strFolder;
    wxString m_strArchive;
    Oskel::Zip::EReplace m_eReplace;
    bool m_bEmptyOk;
};

// Puts one fetched program file (from the working folder) at its target path, byte for byte
// and atomically (Oskel::Zip::StoreFile; replace as for CFolderZip). A program file that was
// never written (an empty slot) fails, or with emptyOk writes nothing and succeeds.
class CProgramPlace : public CQueueEntryBase
{
public:
    CProgramPlace(const wxString& program, const wxString& target, Oskel::Zip::EReplace replace,
                  bool emptyOk);
    EResult Execute() override;
    bool IsSynchronous() const override { return true; }

private:
    wxString m_strProgram;
    wxString m_strTarget;
    Oskel::Zip::EReplace m_eReplace;
    bool m_bEmptyOk;
};

// Unpacks a bank archive into a folder and lists the files it holds. On failure the result
// text says in a few words why the file is not a usable bank archive.
class CFolderUnzip : public CQueueEntryBase
{
public:
    // What a bank archive may expand to.
    static constexpr unsigned long long s_kMaxEntrySize = Bank::kMaxEntryBytes;
    static constexpr unsigned long long s_kMaxTotalSize = Bank::kMaxArchiveBytes;

    CFolderUnzip(const wxString& archive, const wxString& folder);
    EResult Execute() override;
    bool IsSynchronous() const override { return true; }

    // The unpacked files after a successful Execute, full paths in listing order.
    const wxArrayString& GetFiles() const { return m_files; }

private:
    wxString m_strArchive;
    wxString m_strFolder;
    wxArrayString m_files;
};

// Files below folder whose names contain a dot, hidden files excluded, sorted by path.
wxArrayString ListProgramFiles(const wxString& folder);
} // namespace Queue

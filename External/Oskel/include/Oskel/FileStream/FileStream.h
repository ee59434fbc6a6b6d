#pragma once

#include <memory>
#include <vector>

#include <wx/datetime.h>
#include <wx/ffile.h>
#include <wx/string.h>
#include <wx/wfstream.h>

#include "Oskel/FileStream/Result.h"
#include "Oskel/FileSystem/FileType.h"
#include "Oskel/Stream/Stream.h"

// Program files: byte streams over one file, the program's metadata, and the result codes of
// every file operation. All streams are used on the GUI thread only; none throws.
namespace Oskel::FileStream
{

// GetResultText as the toolkit's string.
wxString GetErrorString(EResult result);

enum EStreamType : int
{
    eStreamPlain = 0,
    eStreamBIN = 1,
    eStreamQOR = 2,
};

// Whether a container input stream checks its CRC or checksum while opening.
enum EVerify : int
{
    eVerify = 0,
    eNoVerify = 1, // any value other than 0 skips the check
};

// Describes one program. A copyable value; 0xFFFFFFFF marks a number that is not set.
class CMetaData
{
public:
    // Computes the CRC of a program on demand (see GetCRC).
    class ILazyCRC
    {
    public:
        ILazyCRC() = default;
        ILazyCRC(const ILazyCRC&) = delete;
        ILazyCRC& operator=(const ILazyCRC&) = delete;

        // Stores the CRC-32X of the program data in *crc.
        virtual EResult LazyCRC_GetCRC(unsigned* crc) = 0;
        virtual ~ILazyCRC() = default;
    };

    // The hook that knows nothing: stores 0xFFFFFFFF and succeeds.
    class CDummyHook : public ILazyCRC
    {
    public:
        EResult LazyCRC_GetCRC(unsigned* crc) override;
    };

    static CDummyHook s_defaultHook;

    CMetaData();
    CMetaData(unsigned bank, unsigned entry, const wxString& name, unsigned crc, unsigned size,
              const FileSystem::CFileType& fileType, const wxDateTime& date, unsigned version,
              unsigned category);
    // Copies every field, the hook pointer included: a copy made while a BIN input stream is
    // the hook must not ask for an unknown CRC after that stream is gone.
    CMetaData(const CMetaData& other) = default;
    CMetaData& operator=(const CMetaData& other) = default;

    unsigned GetBank() const { return m_nBank; }
    void SetBank(unsigned bank) { m_nBank = bank; }
    unsigned GetEntry() const { return m_nEntry; }
    void SetEntry(unsigned entry) { m_nEntry = entry; }
    const wxString& GetName() const { return m_strName; }
    void SetName(const wxString& name) { m_strName = name; }
    // The CRC-32X of the program data. While it is unknown (0xFFFFFFFF) the hook computes it
    // and the value is kept; without a hook the result is 0xFFFFFFFF.
    unsigned GetCRC() const;
    void SetCRC(unsigned crc) { m_nCRC = crc; }
    unsigned GetSize() const { return m_nSize; }
    void SetSize(unsigned size) { m_nSize = size; }
    const FileSystem::CFileType& GetFileType() const { return m_fileType; }
    void SetFileType(const FileSystem::CFileType& fileType) { m_fileType = fileType; }
    const wxDateTime& GetDate() const { return m_date; }
    void SetDate(const wxDateTime& date) { m_date = date; }
    unsigned GetVersion() const { return m_nVersion; }
    void SetVersion(unsigned version) { m_nVersion = version; }
    unsigned GetCategory() const { return m_nCategory; }
    void SetCategory(unsigned category) { m_nCategory = category; }
    // The hook, or s_defaultHook when none is set. Not owned.
    ILazyCRC* GetLazyCRC() const;
    void SetLazyCRC(ILazyCRC* hook) { m_pLazyCRC = hook; }

private:
    unsigned m_nBank;
    unsigned m_nEntry;
    wxString m_strName;
    mutable unsigned m_nCRC;
    unsigned m_nSize;
    FileSystem::CFileType m_fileType;
    wxDateTime m_date;
    unsigned m_nVersion;
    unsigned m_nCategory;
    ILazyCRC* m_pLazyCRC;
};

// Where an input stream's bytes come from: a file, or a buffer in memory that the caller keeps
// alive and unchanged while the stream lives (a program received or unpacked without a file).
// A buffer has a name that stands for the file name in the metadata, and no modification date.
class CInputSource
{
public:
    explicit CInputSource(const wxString& path) : m_strName(path) {}
    CInputSource(const wxString& name, const void* data, size_t size)
        : m_strName(name), m_pData(data), m_nSize(size), m_bMemory(true)
    {
    }

    const wxString& GetName() const { return m_strName; }
    bool IsMemory() const { return m_bMemory; }
    // A new toolkit stream over the bytes: the file opened "rb", or the buffer.
    std::unique_ptr<wxInputStream> OpenStream() const;

private:
    wxString m_strName;
    const void* m_pData = nullptr; // not owned
    size_t m_nSize = 0;
    bool m_bMemory = false;
};

// Name and result shared by every program-file stream.
class CKelmFileStreamBase
{
public:
    explicit CKelmFileStreamBase(const wxString& path) : m_strFileName(path) {}
    virtual ~CKelmFileStreamBase() = default;
    CKelmFileStreamBase(const CKelmFileStreamBase&) = delete;
    CKelmFileStreamBase& operator=(const CKelmFileStreamBase&) = delete;

    virtual EStreamType GetStreamType() const = 0;

    const wxString& GetFileName() const { return m_strFileName; }
    EResult GetResult() const { return m_eResult; }
    void SetResult(EResult result) { m_eResult = result; }

protected:
    wxString m_strFileName;
    EResult m_eResult = eInternalError;
};

// An input stream over a whole file opened "rb", or over a buffer (CInputSource). The metadata
// is the caller's and must outlive the stream. Positions and sizes are those of the whole file.
class CKelmFileInputStreamBase : public Stream::IInput, public CKelmFileStreamBase
{
public:
    CKelmFileInputStreamBase(const wxString& path, CMetaData& meta);
    CKelmFileInputStreamBase(const CInputSource& source, CMetaData& meta);

    // The file is open, the toolkit stream reports no error and the result is 0.
    bool IsOk() const override;
    IInput& Read(void* buffer, unsigned long size) override;
    unsigned long LastRead() const override;
    long long SetPos(long long pos) override;
    long long GetPos() const override;
    long long GetSize() const override;

    // The toolkit stream; it stays valid while the file is closed.
    wxInputStream& GetStream() { return *m_pStream; }
    // Reopens a closed file at the position it was closed at. A buffer is always open.
    EResult Open();
    bool IsOpen() const;
    // Releases the file handle and remembers the position; nothing to release for a buffer.
    EResult Close();
    // The result if it is not 0, else the toolkit stream's error state as a result.
    EResult GetLastError() const;

protected:
    // The file's modification time; an invalid date for a buffer.
    wxDateTime GetModificationTime() const;

    CMetaData& m_meta;

private:
    std::unique_ptr<wxInputStream> m_pStream;
    wxFFileInputStream* m_pFileStream = nullptr; // m_pStream when it reads a file, else null
    long long m_nSavedPos = 0;
};

// A plain program file (no container). Its metadata comes from the file name and the file
// system: the file type is the first four characters of the extension.
class CKelmFileInputStream : public CKelmFileInputStreamBase
{
public:
    CKelmFileInputStream(const wxString& path, CMetaData& meta);
    CKelmFileInputStream(const CInputSource& source, CMetaData& meta);
    EStreamType GetStreamType() const override { return eStreamPlain; }
};

// An output stream over a whole file opened "wb", for plain program files. The metadata is
// the caller's and must outlive the stream.
class CKelmFileOutputStreamBase : public Stream::IOutput, public CKelmFileStreamBase
{
public:
    CKelmFileOutputStreamBase(const wxString& path, const CMetaData& meta);

    IOutput& Write(const void* data, unsigned long size) override;
    long long SetPos(long long pos) override;
    long long GetPos() const override;
    long long GetSize() const override;
    bool Close() override;
    EStreamType GetStreamType() const override { return eStreamPlain; }

protected:
    wxFFileOutputStream m_stream;
    const CMetaData& m_meta;
};

// One file opened with a C mode string ("rb", "w+b", "a+b") that can be read and written
// through the toolkit's stream interfaces. Owns the file; the destructor closes it.
namespace Detail
{
// Holds the file of a CIOFileStream so that it exists before, and outlives, both streams.
struct SFileHolder
{
    SFileHolder(const wxString& path, const wxString& mode);
    std::unique_ptr<wxFFile> m_pFile;
};
} // namespace Detail

// Bytes that are written and read back through one position: a file (CIOFileStream) or a
// buffer in memory (COutputSink::OpenStream).
class IIOStream
{
public:
    IIOStream() = default;
    IIOStream(const IIOStream&) = delete;
    IIOStream& operator=(const IIOStream&) = delete;
    virtual ~IIOStream() = default;

    virtual wxInputStream& Input() = 0;
    virtual wxOutputStream& Output() = 0;
    // Open (a file) or not yet closed (a buffer).
    virtual bool IsOk() const = 0;
    virtual wxFileOffset GetLength() const = 0;
    virtual bool Close() = 0;
};

class CIOFileStream : private Detail::SFileHolder,
                      public wxFFileInputStream,
                      public wxFFileOutputStream,
                      public IIOStream
{
public:
    CIOFileStream(const wxString& path, const wxString& mode);
    ~CIOFileStream() override;

    wxInputStream& Input() override { return *this; }
    wxOutputStream& Output() override { return *this; }
    // The file is open.
    bool IsOk() const override;
    wxFileOffset GetLength() const override;
    bool Close() override;
};

// Where an output stream's bytes go: a file, or a buffer of the caller's that the caller keeps
// alive while the stream lives (a program kept or sent without a file). A buffer has a name
// that stands for the file name, and no dates.
class COutputSink
{
public:
    explicit COutputSink(const wxString& path) : m_strName(path) {}
    COutputSink(const wxString& name, std::vector<unsigned char>& buffer)
        : m_strName(name), m_pBuffer(&buffer)
    {
    }

    const wxString& GetName() const { return m_strName; }
    bool IsMemory() const { return m_pBuffer != nullptr; }
    // A new stream over the bytes, opened with a C mode string ("w+b", "a+b"): the file, or
    // the buffer with the same meaning of the mode ("w" empties it, "a" writes at its end).
    // Reading and seeking start at 0.
    std::unique_ptr<IIOStream> OpenStream(const char* mode) const;

private:
    wxString m_strName;
    std::vector<unsigned char>* m_pBuffer = nullptr; // not owned
};

// One pass over a file: the CRC-16 of the bytes [0, L) and the CRC-32X of the bytes
// [start, L), where L = file size - tail. Either output may be null. The stream position is
// restored. eStreamReadError when a read falls short (the outputs then hold the partial CRCs).
EResult S_CalcCRC(wxInputStream& stream, unsigned start, unsigned tail, unsigned short* crc16,
                  unsigned* crc32);

} // namespace Oskel::FileStream

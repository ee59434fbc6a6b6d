/*
 * Provides what the file formats build on: metadata whose CRC can be computed on demand, input and
 * output over a file or a caller's memory, and the CRC pass over a stream. CInputSource and
 * COutputSink choose between disk and memory when a stream is opened, and the code above them then
 * uses the toolkit's stream interface for both. A file input can be closed and opened again at the
 * same position. In the metadata, 0xFFFFFFFF marks a number that is not known.
 */
#include "Oskel/FileStream/FileStream.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include <wx/mstream.h>

#include "Oskel/FileSystem/FileSystem.h"
#include "messaging/CRC.h"

namespace Oskel::FileStream
{

wxString GetErrorString(EResult result)
{
    return GetResultText(result);
}

// ---------------------------------------------------------------------------------------------
// CMetaData

CMetaData::CDummyHook CMetaData::s_defaultHook;

// Stands in where no stream offers a CRC: the answer is "unknown", which is not an error.
EResult CMetaData::CDummyHook::LazyCRC_GetCRC(unsigned* crc)
{
    *crc = 0xFFFFFFFF;
    return eSuccess;
}

CMetaData::CMetaData()
    : m_nBank(0xFFFFFFFF), m_nEntry(0xFFFFFFFF), m_nCRC(0xFFFFFFFF), m_nSize(0xFFFFFFFF),
      m_fileType(FileSystem::CFileType::s_kInvalid), m_nVersion(0xFFFFFFFF),
      m_nCategory(0xFFFFFFFF), m_pLazyCRC(&s_defaultHook)
{
}

CMetaData::CMetaData(unsigned bank, unsigned entry, const wxString& name, unsigned crc,
                     unsigned size, const FileSystem::CFileType& fileType, const wxDateTime& date,
                     unsigned version, unsigned category)
    : m_nBank(bank), m_nEntry(entry), m_strName(name), m_nCRC(crc), m_nSize(size),
      m_fileType(fileType), m_date(date), m_nVersion(version), m_nCategory(category),
      m_pLazyCRC(&s_defaultHook)
{
}

// Asks the hook while the CRC is unknown and keeps its answer in m_nCRC, so a later call returns
// at once. An answer of 0xFFFFFFFF still means unknown, and the hook is asked again next time.
unsigned CMetaData::GetCRC() const
{
    if (m_nCRC != 0xFFFFFFFF)
        return m_nCRC;
    if (m_pLazyCRC != nullptr)
        m_pLazyCRC->LazyCRC_GetCRC(&m_nCRC);
    return m_nCRC;
}

CMetaData::ILazyCRC* CMetaData::GetLazyCRC() const
{
    return m_pLazyCRC != nullptr ? m_pLazyCRC : &s_defaultHook;
}

// ---------------------------------------------------------------------------------------------
// Input streams

std::unique_ptr<wxInputStream> CInputSource::OpenStream() const
{
    // The memory stream reads the caller's bytes in place, so they must stay valid as long as the
    // stream is used.
    if (m_bMemory)
        return std::make_unique<wxMemoryInputStream>(m_pData, m_nSize);
    return std::make_unique<wxFFileInputStream>(m_strName, "rb");
}

CKelmFileInputStreamBase::CKelmFileInputStreamBase(const wxString& path, CMetaData& meta)
    : CKelmFileInputStreamBase(CInputSource(path), meta)
{
}

CKelmFileInputStreamBase::CKelmFileInputStreamBase(const CInputSource& source, CMetaData& meta)
    : CKelmFileStreamBase(source.GetName()), m_meta(meta), m_pStream(source.OpenStream())
{
    // The cast holds because OpenStream makes a file stream for any source not in memory. A null
    // m_pFileStream is how the other methods recognise memory input.
    if (!source.IsMemory())
        m_pFileStream = static_cast<wxFFileInputStream*>(m_pStream.get());
    // A file that could not be opened is not recorded here; IsOk finds it through IsOpen.
    m_eResult = eSuccess;
}

bool CKelmFileInputStreamBase::IsOk() const
{
    // The toolkit's stream also counts as not OK once a read has run into the end of the data.
    return IsOpen() && m_pStream->IsOk() && m_eResult == eSuccess;
}

Stream::IInput& CKelmFileInputStreamBase::Read(void* buffer, unsigned long size)
{
    m_pStream->Read(buffer, size);
    return *this;
}

unsigned long CKelmFileInputStreamBase::LastRead() const
{
    return m_pStream->LastRead();
}

long long CKelmFileInputStreamBase::SetPos(long long pos)
{
    if (!IsOpen())
        return -1;
    const wxFileOffset result = m_pStream->SeekI(pos, wxFromStart);
    return result == wxInvalidOffset ? -1 : result;
}

long long CKelmFileInputStreamBase::GetPos() const
{
    if (!IsOpen())
        return -1;
    return m_pStream->TellI();
}

long long CKelmFileInputStreamBase::GetSize() const
{
    if (!IsOpen())
        return -1;
    return m_pStream->GetLength();
}

// Opens the file again after Close and returns to the position saved there. Memory input always
// counts as open, so the file stream is not touched for it.
EResult CKelmFileInputStreamBase::Open()
{
    if (IsOpen())
        return eSuccess;
    if (!m_pFileStream->GetFile()->Open(m_strFileName, "rb"))
        return eStreamOpenError;
    // Clears the error or end-of-file state left from before the file was closed.
    m_pStream->Reset();
    if (m_pStream->SeekI(m_nSavedPos, wxFromStart) != m_nSavedPos)
        return eStreamSeekError;
    return eSuccess;
}

wxDateTime CKelmFileInputStreamBase::GetModificationTime() const
{
    // Memory has no file time; the invalid date tells PreserveFileDate to do nothing.
    if (m_pFileStream == nullptr)
        return wxDateTime();
    return FileSystem::Fix_GetModificationTime(m_strFileName);
}

bool CKelmFileInputStreamBase::IsOpen() const
{
    return m_pFileStream == nullptr || m_pFileStream->GetFile()->IsOpened();
}

EResult CKelmFileInputStreamBase::Close()
{
    if (m_pFileStream == nullptr || !IsOpen())
        return eSuccess;
    // The position must be taken before closing, as a closed file has none to give.
    m_nSavedPos = m_pStream->TellI();
    return m_pFileStream->GetFile()->Close() ? eSuccess : eStreamCloseError;
}

EResult CKelmFileInputStreamBase::GetLastError() const
{
    // An error recorded by this class comes first, since it says more than the stream's own state.
    if (m_eResult != eSuccess)
        return m_eResult;
    switch (m_pStream->GetLastError())
    {
    case wxSTREAM_NO_ERROR:
        return eSuccess;
    case wxSTREAM_EOF:
        return eStreamEOFError;
    case wxSTREAM_READ_ERROR:
        return eStreamReadError;
    case wxSTREAM_WRITE_ERROR:
    default:
        return eError;
    }
}

CKelmFileInputStream::CKelmFileInputStream(const wxString& path, CMetaData& meta)
    : CKelmFileInputStream(CInputSource(path), meta)
{
}

CKelmFileInputStream::CKelmFileInputStream(const CInputSource& source, CMetaData& meta)
    : CKelmFileInputStreamBase(source, meta)
{
    m_meta.SetName(FileSystem::GetNameWithoutExt(source.GetName()));
    // For a file that is not open GetSize gives -1, which becomes 0xFFFFFFFF here, the mark for an
    // unknown size.
    m_meta.SetSize(static_cast<unsigned>(GetSize()));
    m_meta.SetDate(GetModificationTime());
    // A plain file has no header to tell its bank, entry or category, so they are set to unknown,
    // which also clears values from an earlier file. The type comes from the extension.
    m_meta.SetBank(0xFFFFFFFF);
    m_meta.SetEntry(0xFFFFFFFF);
    m_meta.SetCategory(0xFFFFFFFF);
    m_meta.SetVersion(0);
    m_meta.SetFileType(FileSystem::CFileType(FileSystem::GetExtension(source.GetName())));
    // Set last, because IsOk and GetSize above rely on the base class's own result.
    m_eResult = IsOk() ? eSuccess : eStreamError;
}

// ---------------------------------------------------------------------------------------------
// Output streams

CKelmFileOutputStreamBase::CKelmFileOutputStreamBase(const wxString& path, const CMetaData& meta)
    : CKelmFileStreamBase(path), m_stream(path, "wb"), m_meta(meta)
{
    m_eResult = eSuccess;
}

Stream::IOutput& CKelmFileOutputStreamBase::Write(const void* data, unsigned long size)
{
    m_stream.Write(data, size);
    return *this;
}

long long CKelmFileOutputStreamBase::SetPos(long long pos)
{
    const wxFileOffset result = m_stream.SeekO(pos, wxFromStart);
    return result == wxInvalidOffset ? -1 : result;
}

long long CKelmFileOutputStreamBase::GetPos() const
{
    return m_stream.TellO();
}

long long CKelmFileOutputStreamBase::GetSize() const
{
    return m_stream.GetLength();
}

bool CKelmFileOutputStreamBase::Close()
{
    return m_stream.Close();
}

namespace Detail
{
SFileHolder::SFileHolder(const wxString& path, const wxString& mode)
    : m_pFile(std::make_unique<wxFFile>(path, mode))
{
}
} // namespace Detail

// The file sits in a base class of its own because both stream bases need it when they are
// constructed, and a member would be made too late. Both work on the same file and so share one
// position.
CIOFileStream::CIOFileStream(const wxString& path, const wxString& mode)
    : Detail::SFileHolder(path, mode), wxFFileInputStream(*m_pFile), wxFFileOutputStream(*m_pFile)
{
}

CIOFileStream::~CIOFileStream()
{
    // The two streams only borrow the file and do not close it themselves.
    m_pFile->Close();
}

bool CIOFileStream::IsOk() const
{
    // Tells whether the file is open; an error in one of the two streams does not show here.
    return m_pFile->IsOpened();
}

wxFileOffset CIOFileStream::GetLength() const
{
    return m_pFile->Length();
}

bool CIOFileStream::Close()
{
    return m_pFile->Close();
}

namespace
{

// A caller's buffer written and read back like a file: writing past the end fills the gap with
// zeros, reading at the end gives end of file.
class CIOMemoryStream : public wxInputStream, public wxOutputStream, public IIOStream
{
public:
    CIOMemoryStream(std::vector<unsigned char>& buffer, bool append)
        : m_buffer(buffer), m_bAppend(append)
    {
    }

    wxInputStream& Input() override { return *this; }
    wxOutputStream& Output() override { return *this; }
    bool IsOk() const override { return m_bOpen; }
    wxFileOffset GetLength() const override { return static_cast<wxFileOffset>(m_buffer.size()); }
    bool IsSeekable() const override { return true; }
    bool Close() override
    {
        // The bytes stay in the caller's buffer, so a later stream on the same buffer can go on
        // with them.
        m_bOpen = false;
        return true;
    }

protected:
    size_t OnSysRead(void* data, size_t size) override
    {
        // The position may lie behind the end after a seek, and then nothing is read. With 10
        // bytes in the buffer and the position at 8, a request for 4 gives 2 and reports end of
        // file.
        const size_t count =
            m_nPos < m_buffer.size() ? std::min(size, m_buffer.size() - m_nPos) : 0;
        if (count > 0)
            std::memcpy(data, m_buffer.data() + m_nPos, count);
        m_nPos += count;
        if (count < size)
            wxInputStream::m_lasterror = wxSTREAM_EOF;
        return count;
    }

    size_t OnSysWrite(const void* data, size_t size) override
    {
        // In append mode a write goes to the end wherever the last seek or read left the position,
        // as with a file opened for appending.
        if (m_bAppend)
            m_nPos = m_buffer.size();
        if (m_nPos + size > m_buffer.size())
        {
            try
            {
                // The new bytes are zeros, which fills a gap: 3 bytes written at position 8 of an
                // empty buffer make it 11 bytes long, the first 8 of them zero.
                m_buffer.resize(m_nPos + size);
            }
            catch (const std::exception&)
            {
                // Out of memory: a failed write, as on a full disk.
                wxOutputStream::m_lasterror = wxSTREAM_WRITE_ERROR;
                return 0;
            }
        }
        // An empty buffer may have a null data pointer, which memcpy must not be given even for no
        // bytes.
        if (size > 0)
            std::memcpy(m_buffer.data() + m_nPos, data, size);
        m_nPos += size;
        return size;
    }

    wxFileOffset OnSysSeek(wxFileOffset offset, wxSeekMode mode) override
    {
        wxFileOffset base = 0;
        if (mode == wxFromCurrent)
            base = static_cast<wxFileOffset>(m_nPos);
        else if (mode == wxFromEnd)
            base = GetLength();
        // A target before the start is refused and the position stays. With 100 bytes, -2 from the
        // end gives 98 and -101 fails; a target behind the end is allowed.
        if (offset < -base)
            return wxInvalidOffset;
        m_nPos = static_cast<size_t>(base + offset);
        return base + offset;
    }

    wxFileOffset OnSysTell() const override { return static_cast<wxFileOffset>(m_nPos); }

private:
    std::vector<unsigned char>& m_buffer;
    // One position serves reading and writing, as in a file, so callers must seek when they change
    // between them.
    size_t m_nPos = 0;
    bool m_bAppend;
    bool m_bOpen = true;
};

} // namespace

std::unique_ptr<IIOStream> COutputSink::OpenStream(const char* mode) const
{
    if (m_pBuffer == nullptr)
        return std::make_unique<CIOFileStream>(m_strName, mode);
    // The modes act as for a file: "w" empties the buffer, "a" keeps it and writes at its end.
    // This lets a closed output be opened again for its footer.
    if (mode[0] == 'w')
        m_pBuffer->clear();
    return std::make_unique<CIOMemoryStream>(*m_pBuffer, mode[0] == 'a');
}

// ---------------------------------------------------------------------------------------------

EResult S_CalcCRC(wxInputStream& stream, unsigned start, unsigned tail, unsigned short* crc16,
                  unsigned* crc32)
{
    // On the stack: a pass allocates nothing, however often it runs.
    constexpr size_t kBufferSize = 0x4000;
    unsigned char buffer[kBufferSize];
    Tirra::CRC::CCRC16 acc16;
    Tirra::CRC::CCRC32X acc32;

    // The caller's position is kept here and restored after the pass, even when the pass fails.
    const wxFileOffset saved = stream.TellI();
    const wxFileOffset size = stream.GetLength();
    EResult result = eSuccess;
    if (saved == wxInvalidOffset || size == wxInvalidOffset || stream.SeekI(0, wxFromStart) != 0)
        result = eStreamSeekError;

    if (result == eSuccess)
    {
        // The last tail bytes are left out of both sums. A stream no longer than tail gives a
        // length of 0, and the pass succeeds with the sums of no bytes; comparing first keeps the
        // subtraction from wrapping round.
        const unsigned long long length = size > static_cast<wxFileOffset>(tail)
                                              ? static_cast<unsigned long long>(size) - tail
                                              : 0;
        unsigned long long offset = 0;
        while (offset < length)
        {
            const size_t chunk =
                length - offset < kBufferSize ? static_cast<size_t>(length - offset) : kBufferSize;
            stream.Read(buffer, chunk);
            // The length was known beforehand, so a short read is an error here and not a normal
            // end.
            if (stream.LastRead() != chunk)
            {
                result = eStreamReadError;
                break;
            }
            if (crc16 != nullptr)
                acc16.CalcBuffer(buffer, static_cast<unsigned>(chunk));
            if (crc32 != nullptr && offset + chunk > start)
            {
                // start applies to the CRC32 alone, while the CRC16 begins at offset 0. With start
                // at 100, the first full chunk of 16384 bytes skips 100 and adds 16284; later
                // chunks begin behind start and skip nothing.
                const size_t skip = offset >= start ? 0 : static_cast<size_t>(start - offset);
                acc32.CalcBuffer(buffer + skip, static_cast<unsigned>(chunk - skip));
            }
            offset += chunk;
        }
    }
    if (saved != wxInvalidOffset)
        stream.SeekI(saved, wxFromStart);
    // The sums are handed out after a failure too and then cover just the bytes read so far, so
    // callers must look at the result first.
    if (crc16 != nullptr)
        *crc16 = acc16.Get();
    if (crc32 != nullptr)
        *crc32 = acc32.Get();
    return result;
}

} // namespace Oskel::FileStream

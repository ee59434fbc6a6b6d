/*
 * Reads and writes program files made of a header, a body and, in version 0, a two-byte CRC16
 * footer; version 1 keeps a CRC32 of the body in its header instead. Reading parses the header
 * first, fills the caller's metadata from it and then shows the body alone, with positions counted
 * from its first byte. Writing leaves room for the header, takes the body, and on Close goes back
 * to fill in the header before the footer is appended. The CRC passes put the stream position
 * back, so they can run between reads.
 */
#include "Oskel/FileStream/BINFileStream.h"

#include <algorithm>
#include <cstring>

#include <wx/filename.h>

#include "Oskel/FileSystem/FileSystem.h"

namespace Oskel::FileStream
{

namespace
{

// The footer is a little-endian CRC16 at the very end of a version 0 file.
constexpr unsigned kFooterSize = 2;

} // namespace

// ---------------------------------------------------------------------------------------------
// CBINHeader, CBINFooter

EResult CBINHeader::Read(wxInputStream& stream)
{
    const wxFileOffset size = stream.GetLength();
    unsigned char bytes[s_kSizeV1] = {};
    std::size_t count = 0;
    // A file may be shorter than the longer version 1 header, so no more than its own size is
    // asked for. A file below the minimum is not read at all: Parse then gets a count of 0 and
    // judges by the size.
    if (size >= static_cast<wxFileOffset>(s_kMinFileSize) && stream.SeekI(0, wxFromStart) == 0)
        count =
            stream.Read(bytes, std::min<std::size_t>(sizeof(bytes), static_cast<std::size_t>(size)))
                .LastRead();
    // An unknown length is negative and is passed on as 0, since the cast would turn it into a
    // huge size.
    return Parse(bytes, count, size > 0 ? static_cast<std::uint64_t>(size) : 0);
}

EResult CBINFooter::Read(wxInputStream& stream)
{
    m_nCRC = 0;
    const wxFileOffset size = stream.GetLength();
    if (size < static_cast<wxFileOffset>(kFooterSize))
        return m_eResult = eFileTooSmall;
    // The footer is read in the middle of other work, so the position is put back at the end, also
    // after a failed seek or read.
    const wxFileOffset saved = stream.TellI();
    unsigned char bytes[kFooterSize] = {};
    if (stream.SeekI(size - kFooterSize, wxFromStart) != size - kFooterSize)
        m_eResult = eStreamSeekError;
    else if (stream.Read(bytes, kFooterSize).LastRead() != kFooterSize)
        m_eResult = eStreamReadError;
    else
    {
        m_nCRC = ReadLE16(bytes);
        m_eResult = eSuccess;
    }
    stream.SeekI(saved, wxFromStart);
    return m_eResult;
}

// ---------------------------------------------------------------------------------------------
// CBINFileInputStream

CBINFileInputStream::CBINFileInputStream(const wxString& path, CMetaData& meta, EVerify verify)
    : CBINFileInputStream(CInputSource(path), meta, verify)
{
}

CBINFileInputStream::CBINFileInputStream(const CInputSource& source, CMetaData& meta,
                                         EVerify verify)
    : CKelmFileInputStreamBase(source, meta), m_pHeader(std::make_unique<CBINHeader>())
{
    // The base class is named because GetSize of this class gives the body's size, which needs
    // m_nFileSize and a parsed header.
    m_nFileSize = CKelmFileInputStreamBase::GetSize();
    if (!IsOk())
    {
        m_eResult = eFileError;
        return;
    }
    const EResult header = m_pHeader->Read(GetStream());
    if (header != eSuccess)
    {
        m_eResult = header;
        return;
    }
    if (m_pHeader->m_nHeaderVersion == 1)
        m_meta.SetCRC(m_pHeader->m_nBodyCRC);
    else
    {
        // The CRC is this file's, computed on demand: a value left in the metadata by an
        // earlier file must not stand for it.
        m_meta.SetCRC(0xFFFFFFFF);
        m_meta.SetLazyCRC(this);
    }

    // Verification comes before the metadata is filled in, so after a checksum error the name,
    // size, date and the rest are not set from this file.
    if (verify == eVerify && !VerifyCRC())
    {
        m_eResult = eChecksumError;
        return;
    }
    if (!IsOk())
    {
        m_eResult = GetLastError();
        return;
    }

    const unsigned headerSize = m_pHeader->HeaderSize();
    const unsigned footerSize = m_pHeader->FooterSize();
    m_meta.SetName(FileSystem::GetNameWithoutExt(source.GetName()));
    m_meta.SetSize(static_cast<unsigned>(m_nFileSize - headerSize - footerSize));
    m_meta.SetDate(GetModificationTime());
    m_meta.SetBank(m_pHeader->m_nBank);
    // The 16-bit field is sign-extended, so a stored 0xFFFF becomes 0xFFFFFFFF, the metadata's
    // mark for no entry, while a stored 5 stays 5.
    m_meta.SetEntry(
        static_cast<unsigned>(static_cast<int>(static_cast<std::int16_t>(m_pHeader->m_nEntry))));
    m_meta.SetCategory(m_pHeader->m_nCategory);
    m_meta.SetVersion(m_pHeader->m_nVersion);
    m_meta.SetFileType(FileSystem::CFileType(m_pHeader->m_fileType, sizeof(m_pHeader->m_fileType)));

    // The body start, also for an empty body (where SetPos(0) is out of range).
    if (CKelmFileInputStreamBase::SetPos(headerSize) == headerSize)
        m_nAbsPos = headerSize;
    if (!IsOk())
        m_eResult = eStreamError;
}

CBINFileInputStream::~CBINFileInputStream()
{
    // The metadata can outlive this stream and must not keep a hook to it. A hook that another
    // stream has installed since then is left alone.
    if (m_meta.GetLazyCRC() == this)
        m_meta.SetLazyCRC(nullptr);
}

// The first offset behind the body, counted from the start of the file and not of the body.
long long CBINFileInputStream::BodyEnd() const
{
    return m_nFileSize - m_pHeader->FooterSize();
}

Stream::IInput& CBINFileInputStream::Read(void* buffer, unsigned long size)
{
    const long long end = BodyEnd();
    unsigned long count = 0;
    // A read is cut at the end of the body so that the footer never reaches the caller: with 10
    // body bytes left, a request for 64 gives 10, and the next one gives 0.
    if (m_nAbsPos < end)
        count = m_nAbsPos + static_cast<long long>(size) <= end
                    ? size
                    : static_cast<unsigned long>(end - m_nAbsPos);
    CKelmFileInputStreamBase::Read(buffer, count);
    m_nAbsPos += static_cast<long long>(CKelmFileInputStreamBase::LastRead());
    return *this;
}

unsigned long CBINFileInputStream::LastRead() const
{
    return CKelmFileInputStreamBase::LastRead();
}

long long CBINFileInputStream::SetPos(long long pos)
{
    // The position just behind the last byte is refused too, so an empty body has no valid
    // position at all.
    if (pos < 0 || pos >= GetSize())
        return -1;
    const long long target = pos + m_pHeader->HeaderSize();
    if (CKelmFileInputStreamBase::SetPos(target) != target)
        return -1;
    m_nAbsPos = target;
    return pos;
}

long long CBINFileInputStream::GetPos() const
{
    return CKelmFileInputStreamBase::GetPos() - m_pHeader->HeaderSize();
}

long long CBINFileInputStream::GetSize() const
{
    return m_nFileSize - m_pHeader->HeaderSize() - m_pHeader->FooterSize();
}

bool CBINFileInputStream::VerifyCRC()
{
    // A match is remembered and not computed again; after a mismatch the next call makes a new
    // pass.
    if (m_eVerifyState == eVerifiedMatch)
        return true;
    bool match = false;
    if (m_pHeader->m_nHeaderVersion == 1)
    {
        unsigned crc32 = 0;
        match = S_CalcCRC(GetStream(), CBINHeader::s_kSizeV1, 0, nullptr, &crc32) == eSuccess &&
                crc32 == m_pHeader->m_nBodyCRC;
    }
    else
    {
        unsigned short crc16 = 0;
        unsigned crc32 = 0;
        // One pass gives both sums for version 0: the CRC16 covers header and body, to be compared
        // with the footer, and the CRC32 covers the body alone and goes into the metadata.
        if (S_CalcCRC(GetStream(), CBINHeader::s_kSizeV0, kFooterSize, &crc16, &crc32) == eSuccess)
        {
            m_meta.SetCRC(crc32);
            CBINFooter footer;
            match = footer.Read(GetStream()) == eSuccess && footer.m_nCRC == crc16;
        }
    }
    m_eVerifyState = match ? eVerifiedMatch : eVerifiedMismatch;
    return match;
}

bool CBINFileInputStream::VerifyTotalCRC()
{
    // Makes a fresh pass over the version 0 layout and neither uses nor changes the remembered
    // result of VerifyCRC.
    unsigned short crc16 = 0;
    unsigned crc32 = 0;
    if (S_CalcCRC(GetStream(), CBINHeader::s_kSizeV0, kFooterSize, &crc16, &crc32) != eSuccess)
        return false;
    m_meta.SetCRC(crc32);
    CBINFooter footer;
    return footer.Read(GetStream()) == eSuccess && footer.m_nCRC == crc16;
}

bool CBINFileInputStream::VerifyBinCRC()
{
    const unsigned crc = CalcBinCRC();
    return crc == (m_pHeader->m_nHeaderVersion == 1 ? m_pHeader->m_nBodyCRC : 0u);
}

unsigned CBINFileInputStream::CalcBinCRC()
{
    unsigned crc32 = 0;
    S_CalcCRC(GetStream(), m_pHeader->HeaderSize(), m_pHeader->FooterSize(), nullptr, &crc32);
    return crc32;
}

EResult CBINFileInputStream::LazyCRC_GetCRC(unsigned* crc)
{
    if (m_eVerifyState != eVerifiedMatch)
    {
        // VerifyCRC records the match before the metadata is asked below. Should the CRC32 itself
        // be 0xFFFFFFFF, GetCRC takes it for unknown and calls back here, and the remembered match
        // then leads to the direct computation instead of an endless loop.
        if (!VerifyCRC())
        {
            *crc = 0xFFFFFFFF;
            return eChecksumError;
        }
        *crc = m_meta.GetCRC();
        return eSuccess;
    }
    // Computed afresh; a pass that falls short gives no CRC rather than a partial one.
    const EResult result =
        S_CalcCRC(GetStream(), m_pHeader->HeaderSize(), m_pHeader->FooterSize(), nullptr, crc);
    if (result != eSuccess)
        *crc = 0xFFFFFFFF;
    return result;
}

bool CBINFileInputStream::S_IsBIN(CKelmFileInputStreamBase& stream)
{
    CBINHeader header;
    const EResult result = header.Read(stream.GetStream());
    // A header of an unsupported version still marks the file as this format. The stream's
    // position is not put back afterwards.
    return result == eSuccess || result == eUnsupportedVersion;
}

// ---------------------------------------------------------------------------------------------
// CBINFileOutputStream

CBINFileOutputStream::CBINFileOutputStream(const wxString& path, const CMetaData& meta,
                                           EVersion version)
    : CBINFileOutputStream(COutputSink(path), meta, version)
{
}

// The file is opened for reading as well, because the CRCs are computed from what was written. The
// header's length is fixed here and cannot change later, as the body is placed behind it.
CBINFileOutputStream::CBINFileOutputStream(const COutputSink& sink, const CMetaData& meta,
                                           EVersion version)
    : CKelmFileStreamBase(sink.GetName()), m_sink(sink), m_pFile(sink.OpenStream("w+b")),
      m_pHeader(std::make_unique<CBINHeader>()),
      m_nHeaderSize(version == eVersion1 ? CBINHeader::s_kSizeV1 : CBINHeader::s_kSizeV0),
      m_meta(meta)
{
    m_pHeader->m_nHeaderVersion = version == eVersion1 ? 1 : 0;
    if (!m_pFile->IsOk())
    {
        m_eResult = eFileError;
        return;
    }
    // Skips the header's space; the first body write leaves zeros there until WriteHeader fills
    // it.
    SetPos(0);
    m_eResult = eSuccess;
}

bool CBINFileOutputStream::IsOk() const
{
    return m_pFile->IsOk();
}

Stream::IOutput& CBINFileOutputStream::Write(const void* data, unsigned long size)
{
    wxOutputStream& out = m_pFile->Output();
    out.Write(data, size);
    // The first error is kept, and Close looks at it to decide whether the file gets a header.
    if (out.LastWrite() != size && m_eResult == eSuccess)
        m_eResult = out.GetLastError() == wxSTREAM_WRITE_ERROR ? eError : eUndefinedError;
    return *this;
}

unsigned long CBINFileOutputStream::LastWrite() const
{
    return m_pFile->Output().LastWrite();
}

long long CBINFileOutputStream::SetPos(long long pos)
{
    const wxFileOffset result = m_pFile->Output().SeekO(pos + m_nHeaderSize, wxFromStart);
    return result == wxInvalidOffset ? -1 : result - m_nHeaderSize;
}

long long CBINFileOutputStream::GetPos() const
{
    return m_pFile->Output().TellO() - m_nHeaderSize;
}

long long CBINFileOutputStream::GetSize() const
{
    // This length includes the header's space, whereas SetPos and GetPos count from the start of
    // the body.
    return m_pFile->GetLength();
}

// Needs the complete body in the file, since the CRC may be computed from it.
EResult CBINFileOutputStream::WriteHeader()
{
    CBINHeader& header = *m_pHeader;
    m_meta.GetFileType().GetBytes(header.m_fileType);
    header.m_nVersion = m_meta.GetVersion();

    EResult result = eSuccess;
    if (header.m_nHeaderVersion == 1)
    {
        // A CRC the metadata already knows is taken as it is and saves the pass over the body.
        const unsigned known = m_meta.GetCRC();
        if (known != 0xFFFFFFFF)
            header.m_nBodyCRC = known;
        else if (S_CalcCRC(m_pFile->Input(), CBINHeader::s_kSizeV1, 0, nullptr,
                           &header.m_nBodyCRC) != eSuccess)
            // The header is not written: a file whose body CRC could not be computed keeps
            // its zeroed header space and is refused by every reader, instead of carrying a
            // CRC that was never checked.
            result = eStreamError;
    }
    if (result == eSuccess)
    {
        header.m_nBank = static_cast<std::uint16_t>(m_meta.GetBank() & 0xFFFF);
        // The mask keeps the low 16 bits, so an unknown entry of 0xFFFFFFFF is stored as 0xFFFF
        // and reads back as 0xFFFFFFFF.
        header.m_nEntry = static_cast<std::uint16_t>(m_meta.GetEntry() & 0xFFFF);
        header.m_nCategory = m_meta.GetCategory();
        std::memcpy(header.m_magic, SBINHeader::s_kMagic, 4);
        std::memset(header.m_reserved, 0, sizeof(header.m_reserved));

        unsigned char bytes[CBINHeader::s_kSizeV1];
        header.Serialise(bytes);
        wxOutputStream& out = m_pFile->Output();
        // Besides finding the place, the seek is what C file streams require between the CRC
        // pass's reading and this writing. The buffer has room for the longer header, but
        // m_nHeaderSize bytes are written.
        if (out.SeekO(0, wxFromStart) != 0)
            result = eStreamSeekError;
        else if (out.Write(bytes, m_nHeaderSize).LastWrite() != m_nHeaderSize)
            result = eUndefinedError;
    }
    m_eResult = result;
    return result;
}

EResult CBINFileOutputStream::UpdateHeaderBinCRC()
{
    // Changes the header in memory; the file gets the value when WriteHeader runs.
    if (S_CalcCRC(m_pFile->Input(), m_nHeaderSize, 0, nullptr, &m_pHeader->m_nBodyCRC) != eSuccess)
        return eStreamError;
    return eSuccess;
}

// Appends the footer to a closed file whose header is already written, because the CRC16 covers
// the header too. It must run once per file, as each call adds two bytes.
EResult CBINFileOutputStream::UpdateTotalCRC()
{
    EResult result = eSuccess;
    const std::unique_ptr<IIOStream> file = m_sink.OpenStream("a+b");
    if (!file->IsOk())
        result = eStreamError;
    else
    {
        unsigned short crc16 = 0;
        // No tail is left out, since the footer does not exist yet: a file of 100 bytes is summed
        // whole and grows to 102, and a reader leaves out the last 2 to sum the same 100.
        result = S_CalcCRC(file->Input(), m_nHeaderSize, 0, &crc16, nullptr);
        if (result == eSuccess)
        {
            unsigned char bytes[kFooterSize];
            WriteLE16(bytes, crc16);
            wxOutputStream& out = file->Output();
            out.SeekO(0, wxFromEnd);
            if (out.Write(bytes, kFooterSize).LastWrite() != kFooterSize)
                result = eUndefinedError;
        }
        if (!file->Close() && result == eSuccess)
            result = eStreamCloseError;
    }
    m_eResult = result;
    return result;
}

EResult CBINFileOutputStream::PostClose()
{
    return m_pHeader->m_nHeaderVersion == 1 ? eSuccess : UpdateTotalCRC();
}

bool CBINFileOutputStream::PreserveFileDate(const wxDateTime& date)
{
    // Without a valid date, or in memory, there is nothing to set, and that counts as success.
    if (!date.IsValid() || m_sink.IsMemory())
        return true;
    if (!wxFileName(m_strFileName).IsOk())
        return false;
    FileSystem::Fix_SetFileTimes(m_strFileName, &date, &date, &date);
    return true;
}

bool CBINFileOutputStream::Close()
{
    // After a failed write the body is incomplete: the file is left without header and
    // footer, so that no reader takes it for a complete program.
    if (m_eResult != eSuccess)
    {
        m_pFile->Close();
        return false;
    }
    // The header goes first, while the file is still open for reading its body back. The footer
    // follows after closing, because UpdateTotalCRC opens the file anew and must find all bytes
    // written.
    if (WriteHeader() != eSuccess)
        return false;
    if (!m_pFile->Close())
    {
        m_eResult = eStreamCloseError;
        return false;
    }
    if (m_pHeader->m_nHeaderVersion != 1)
        UpdateTotalCRC();
    // The date is set last, since appending the footer would change it again. Its result does not
    // affect that of Close.
    PreserveFileDate(m_meta.GetDate());
    return m_eResult == eSuccess;
}

} // namespace Oskel::FileStream

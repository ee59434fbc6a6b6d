#pragma once

#include <cstdint>
#include <memory>

#include "Oskel/FileStream/BINHeader.h"
#include "Oskel/FileStream/FileStream.h"

// Program files in the BIN container (its layout: BINHeader.h) as streams.
namespace Oskel::FileStream
{

// The header record read from a stream. Read() leaves the stream after the bytes it read.
class CBINHeader : public SBINHeader
{
public:
    // As Parse, from the start of the stream.
    EResult Read(wxInputStream& stream);
};

// The 2-byte footer of a version-0 file.
class CBINFooter
{
public:
    // Reads the last two bytes of the file; the stream position is restored.
    EResult Read(wxInputStream& stream);

    std::uint16_t m_nCRC = 0;
    EResult m_eResult = eSuccess;
};

// Reads a BIN program file. Positions and sizes are those of the body; the footer is never
// delivered as data. On opening, the metadata gets name, size, date, bank (zero-extended),
// entry (sign-extended), category, version and file type; a version-0 stream registers itself
// as the metadata's lazy-CRC hook until it is destroyed.
class CBINFileInputStream : public CKelmFileInputStreamBase, public CMetaData::ILazyCRC
{
public:
    CBINFileInputStream(const wxString& path, CMetaData& meta, EVerify verify);
    CBINFileInputStream(const CInputSource& source, CMetaData& meta, EVerify verify);
    ~CBINFileInputStream() override;

    IInput& Read(void* buffer, unsigned long size) override;
    unsigned long LastRead() const override;
    // pos is relative to the body; -1 when pos < 0 or pos >= body size.
    long long SetPos(long long pos) override;
    long long GetPos() const override;
    long long GetSize() const override;
    EStreamType GetStreamType() const override { return eStreamBIN; }

    // Checks the container's CRC: the body CRC of version 1, the footer of version 0. A
    // match is cached; a mismatch is checked afresh next time.
    bool VerifyCRC();
    // The version-0 footer against the CRC-16 of everything before it, whatever the header
    // version; stores the body's CRC-32X in the metadata.
    bool VerifyTotalCRC();
    // CRC-32X of the body against the header's body CRC (version 1) or 0 (version 0).
    bool VerifyBinCRC();
    unsigned CalcBinCRC();
    EResult LazyCRC_GetCRC(unsigned* crc) override;

    // True when the stream's file starts with a BIN header of any version.
    static bool S_IsBIN(CKelmFileInputStreamBase& stream);

    const CBINHeader& GetHeader() const { return *m_pHeader; }

private:
    enum EVerifyState
    {
        eNotVerified = 0,
        eVerifiedMatch = 1,
        eVerifiedMismatch = 2,
    };

    long long BodyEnd() const;

    EVerifyState m_eVerifyState = eNotVerified;
    std::unique_ptr<CBINHeader> m_pHeader;
    long long m_nFileSize = 0;
    long long m_nAbsPos = 0;
};

// Writes a BIN program file, or the same bytes into a buffer (COutputSink). The header space
// stays zero until Close() writes the header (and, for version 0, appends the footer); a file
// is complete only after Close(). The metadata is the caller's and must stay alive until
// Close() has returned.
class CBINFileOutputStream : public Stream::IOutput, public CKelmFileStreamBase
{
public:
    enum EVersion : int
    {
        eVersion0 = 0,
        eVersion1 = 1, // any other value writes version 0
    };

    CBINFileOutputStream(const wxString& path, const CMetaData& meta, EVersion version);
    CBINFileOutputStream(const COutputSink& sink, const CMetaData& meta, EVersion version);

    // The file is open.
    bool IsOk() const override;
    // Writes at the current position; a short write is kept as the stream's result, and
    // Close() then leaves the file unfinished.
    IOutput& Write(const void* data, unsigned long size) override;
    unsigned long LastWrite() const override;
    long long SetPos(long long pos) override;
    long long GetPos() const override;
    // The file's current length, header space included.
    long long GetSize() const override;
    // Writes the header, closes the file, appends the footer (version 0) and sets the file's
    // times from the metadata's date (a buffer has none). True when everything succeeded.
    bool Close() override;
    EStreamType GetStreamType() const override { return eStreamBIN; }

    EResult WriteHeader();
    EResult UpdateHeaderBinCRC();
    EResult UpdateTotalCRC();
    EResult PostClose();
    bool PreserveFileDate(const wxDateTime& date);

private:
    COutputSink m_sink;
    std::unique_ptr<IIOStream> m_pFile;
    std::unique_ptr<CBINHeader> m_pHeader;
    unsigned m_nHeaderSize;
    const CMetaData& m_meta;
};

} // namespace Oskel::FileStream

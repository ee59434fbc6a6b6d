#pragma once

#include <cstddef>
#include <cstdint>

#include "Oskel/FileStream/Result.h"

// The BIN container of program files, read from bytes. Plain C++: no toolkit. All numbers
// little-endian:
//
//   offset size field
//    0      4   magic "CBIN"
//    4      4   header version, 0 or 1
//    8      4   file type, NUL-padded
//   12      2   bank (low 16 bits)
//   14      2   entry (low 16 bits)
//   16      4   category
//   20      4   version of the program data
//   24      4   CRC-32X of the body        (header version 1 only)
//   28     16   reserved, zero             (header version 1 only)
//
// Header version 0: 24-byte header, body, then a 2-byte footer holding the CRC-16 of every
// byte before it. Header version 1: 44-byte header, body, no footer.
namespace Oskel::FileStream
{

// The header record.
struct SBINHeader
{
    static constexpr char s_kMagic[4] = {'C', 'B', 'I', 'N'};
    static constexpr unsigned s_kSizeV0 = 24;
    static constexpr unsigned s_kSizeV1 = 44;
    // Below this size no file is taken for a BIN file.
    static constexpr unsigned s_kMinFileSize = 26;

    // Reads the header from the first count bytes of a file of fileSize bytes (count need not
    // exceed s_kSizeV1). eFileTooSmall for files below 26 bytes and for version-1 headers that
    // do not fit into the file; eStreamReadError when count holds less than the header;
    // eTagError without "CBIN"; eUnsupportedVersion above version 1.
    EResult Parse(const unsigned char* bytes, std::size_t count, std::uint64_t fileSize);
    // The header as it goes into the file; the first HeaderSize() bytes are written.
    void Serialise(unsigned char (&bytes)[s_kSizeV1]) const;

    unsigned HeaderSize() const { return m_nHeaderVersion == 1 ? s_kSizeV1 : s_kSizeV0; }
    unsigned FooterSize() const { return m_nHeaderVersion == 1 ? 0 : 2; }
    // The entry as the metadata holds it: the 16 stored bits sign-extended.
    unsigned Entry() const
    {
        return static_cast<unsigned>(static_cast<int>(static_cast<std::int16_t>(m_nEntry)));
    }

    char m_magic[4] = {0, 0, 0, 0};
    std::uint32_t m_nHeaderVersion = 0;
    char m_fileType[4] = {0, 0, 0, 0};
    std::uint16_t m_nBank = 0;
    std::uint16_t m_nEntry = 0;
    std::uint32_t m_nCategory = 0;
    std::uint32_t m_nVersion = 0;
    std::uint32_t m_nBodyCRC = 0;
    unsigned char m_reserved[16] = {};
    EResult m_eResult = eSuccess;
};

// The container's 16-bit little-endian fields (the version-0 footer among them).
std::uint16_t ReadLE16(const unsigned char* p);
void WriteLE16(unsigned char* p, std::uint16_t value);

// A whole BIN file in memory: its header read into header and, with verify, its checksum
// checked (eChecksumError when it does not match). The body is
// [header.HeaderSize(), size - header.FooterSize()).
EResult ReadBIN(const unsigned char* data, std::size_t size, bool verify, SBINHeader& header);

// Gives the whole BIN file in data (size bytes) another bank and entry in its header, in place,
// and makes its checksum match again (the version-0 footer covers the header; version 1's body
// CRC does not). The file is verified first: on any result but eSuccess nothing is changed.
EResult RetargetBIN(unsigned char* data, std::size_t size, std::uint16_t bank, std::uint16_t entry);

} // namespace Oskel::FileStream

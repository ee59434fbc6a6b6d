/*
 * Reads, checks and patches a little-endian file header that exists in versions 0 and 1. Parse
 * fills the fields and keeps its result, ReadBIN adds the checksum test on top, and RetargetBIN
 * changes data only after ReadBIN has accepted it. The versions differ in what the checksum
 * covers, so each change to the bytes has to consider which one it is dealing with.
 */
#include "Oskel/FileStream/BINHeader.h"

#include <cstring>

#include "messaging/CRC.h"

namespace Oskel::FileStream
{

namespace
{
std::uint32_t Le32(const unsigned char* p)
{
    // Each half is widened to 32 bits before the shift, so a high half of 0x8000 or more cannot
    // run into the sign of an int. Bytes 78 56 34 12 give 0x5678 and 0x1234, hence 0x12345678.
    return static_cast<std::uint32_t>(ReadLE16(p)) | static_cast<std::uint32_t>(ReadLE16(p + 2))
                                                         << 16;
}

void PutLe32(unsigned char* p, std::uint32_t value)
{
    WriteLE16(p, static_cast<std::uint16_t>(value & 0xFFFF));
    WriteLE16(p + 2, static_cast<std::uint16_t>(value >> 16));
}
} // namespace

std::uint16_t ReadLE16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void WriteLE16(unsigned char* p, std::uint16_t value)
{
    p[0] = static_cast<unsigned char>(value & 0xFF);
    p[1] = static_cast<unsigned char>(value >> 8);
}

EResult SBINHeader::Parse(const unsigned char* bytes, std::size_t count, std::uint64_t fileSize)
{
    *this = SBINHeader();
    // fileSize is the length of the whole file and count the bytes at hand, so a short file and a
    // short read give different results.
    if (fileSize < s_kMinFileSize)
        return m_eResult = eFileTooSmall;
    if (count < s_kSizeV0)
        return m_eResult = eStreamReadError;
    std::memcpy(m_magic, bytes, 4);
    m_nHeaderVersion = Le32(bytes + 4);
    if (std::memcmp(m_magic, s_kMagic, 4) != 0)
        m_eResult = eTagError;
    else if (m_nHeaderVersion == 1 && fileSize < s_kSizeV1)
        // A version-1 header needs 44 bytes: a shorter file is refused before anything
        // beyond its end is read or its (negative) body size is computed.
        m_eResult = eFileTooSmall;
    else if (m_nHeaderVersion == 1 && count < s_kSizeV1)
        m_eResult = eStreamReadError;
    else
        m_eResult = m_nHeaderVersion > 1 ? eUnsupportedVersion : eSuccess;
    // The common fields are filled even after a tag or version error; the count check above
    // guarantees their bytes.
    std::memcpy(m_fileType, bytes + 8, 4);
    m_nBank = ReadLE16(bytes + 12);
    m_nEntry = ReadLE16(bytes + 14);
    m_nCategory = Le32(bytes + 16);
    m_nVersion = Le32(bytes + 20);
    if (m_nHeaderVersion == 1 && count >= s_kSizeV1)
    {
        m_nBodyCRC = Le32(bytes + 24);
        std::memcpy(m_reserved, bytes + 28, sizeof(m_reserved));
    }
    return m_eResult;
}

void SBINHeader::Serialise(unsigned char (&bytes)[s_kSizeV1]) const
{
    // Clears the version-1 part too, so for another version the bytes from 24 on are zero.
    std::memset(bytes, 0, sizeof(bytes));
    std::memcpy(bytes, m_magic, 4);
    PutLe32(bytes + 4, m_nHeaderVersion);
    std::memcpy(bytes + 8, m_fileType, 4);
    WriteLE16(bytes + 12, m_nBank);
    WriteLE16(bytes + 14, m_nEntry);
    PutLe32(bytes + 16, m_nCategory);
    PutLe32(bytes + 20, m_nVersion);
    if (m_nHeaderVersion == 1)
    {
        PutLe32(bytes + 24, m_nBodyCRC);
        std::memcpy(bytes + 28, m_reserved, sizeof(m_reserved));
    }
}

EResult ReadBIN(const unsigned char* data, std::size_t size, bool verify, SBINHeader& header)
{
    const EResult result = header.Parse(data, size, size);
    if (result != eSuccess || !verify)
        return result;
    // Version 1: the body's CRC-32X is in the header; version 0: the footer holds the CRC-16
    // of every byte before it.
    bool match = false;
    if (header.m_nHeaderVersion == 1)
    {
        // Parse accepted a version-1 header only with at least 44 bytes, so this subtraction
        // cannot wrap; exactly 44 means an empty body.
        Tirra::CRC::CCRC32X crc;
        crc.CalcBuffer(data + SBINHeader::s_kSizeV1,
                       static_cast<unsigned>(size - SBINHeader::s_kSizeV1));
        match = crc.Get() == header.m_nBodyCRC;
    }
    else
        match = Tirra::CRC::CCRC16(data, static_cast<unsigned>(size - 2)).Get() ==
                ReadLE16(data + size - 2);
    return match ? eSuccess : eChecksumError;
}

EResult RetargetBIN(unsigned char* data, std::size_t size, std::uint16_t bank, std::uint16_t entry)
{
    SBINHeader header;
    const EResult result = ReadBIN(data, size, true, header);
    if (result != eSuccess)
        return result;
    WriteLE16(data + 12, bank);
    WriteLE16(data + 14, entry);
    // Bank and entry lie inside the range of the version-0 CRC, which must follow them: with 100
    // bytes it covers 0 to 97 and sits at 98. The version-1 CRC starts after the header and stays
    // valid.
    if (header.m_nHeaderVersion == 0)
        WriteLE16(data + size - 2, Tirra::CRC::CCRC16(data, static_cast<unsigned>(size - 2)).Get());
    return eSuccess;
}

} // namespace Oskel::FileStream

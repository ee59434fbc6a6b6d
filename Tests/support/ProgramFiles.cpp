/*
 * Builds and reads two binary formats, both through the little-endian helpers PutLE and GetLE.
 * MakeBin and ParseBin mirror each other: a 24-byte header, the body, then a CRC-16 over all that
 * precedes it. MakeStoredZip writes members uncompressed, while ReadZipEntries also inflates
 * deflated ones. The readers report a failure by returning false with a reason in the error
 * string.
 */
#include "ProgramFiles.h"

#include <algorithm>

#include <zlib.h>

#include <messaging/CRC.h>

namespace
{
// Appends the low byte first: 0x0800 in 2 bytes becomes 00 08. Higher bits that do not fit are
// dropped, and bytes must not exceed the width of unsigned.
void PutLE(Bytes& out, unsigned value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Does no range check: at + bytes must not pass the end of the vector.
unsigned GetLE(const Bytes& in, size_t at, int bytes)
{
    unsigned value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= unsigned(in[at + size_t(i)]) << (8 * i);
    return value;
}

// The length is separate from the vector so that ParseBin can leave the two footer bytes out of
// the sum.
unsigned Crc16(const Bytes& bytes, size_t length)
{
    return Tirra::CRC::CCRC16(bytes.data(), unsigned(length)).Get();
}
} // namespace

Bytes MakeBin(const SBinFile& file)
{
    Bytes out = {'C', 'B', 'I', 'N'};
    PutLE(out, 0, 4); // header version
    // The type field is always four bytes: a shorter type is padded with zeros, a longer one cut.
    for (size_t i = 0; i < 4; ++i)
        out.push_back(i < file.type.size() ? static_cast<unsigned char>(file.type[i]) : 0);
    PutLE(out, file.bank, 2);
    PutLE(out, file.entry, 2);
    PutLE(out, 0xFFFFFFFF, 4); // category
    PutLE(out, file.version, 4);
    out.insert(out.end(), file.body.begin(), file.body.end());
    // The sum is computed before PutLE appends to out, so it covers header and body but not
    // itself.
    PutLE(out, Crc16(out, out.size()), 2);
    return out;
}

bool ParseBin(const Bytes& bytes, SBinFile* file, std::string* error)
{
    // 26 is the 24-byte header plus the 2-byte footer, the size of a file with an empty body.
    // Checking it first keeps the fixed offsets below in range.
    if (bytes.size() < 26 || !std::equal(bytes.begin(), bytes.begin() + 4, "CBIN"))
    {
        *error = "not a BIN container";
        return false;
    }
    if (GetLE(bytes, 4, 4) != 0)
    {
        *error = "header version is not 0";
        return false;
    }
    if (GetLE(bytes, bytes.size() - 2, 2) != Crc16(bytes, bytes.size() - 2))
    {
        *error = "footer CRC does not match";
        return false;
    }
    file->type.assign(bytes.begin() + 8, bytes.begin() + 12);
    // Strips the zero padding. For a type of four zeros the search returns npos, and npos + 1
    // wraps to 0, which leaves an empty string.
    file->type.erase(file->type.find_last_not_of('\0') + 1);
    file->bank = GetLE(bytes, 12, 2);
    file->entry = GetLE(bytes, 14, 2);
    file->version = GetLE(bytes, 20, 4);
    // The category at offset 16 is covered by the checksum but otherwise not looked at.
    file->body.assign(bytes.begin() + 24, bytes.end() - 2);
    return true;
}

// Fills two buffers in one pass: out takes the local headers with their data, central the
// directory entries, which are appended after the last member.
Bytes MakeStoredZip(const std::vector<std::pair<std::string, Bytes>>& files)
{
    Bytes out;
    Bytes central;
    for (const auto& [name, data] : files)
    {
        const unsigned crc =
            static_cast<unsigned>(crc32(0L, data.data(), static_cast<uInt>(data.size())));
        // Taken before the local header is written, because the directory entry must point at its
        // start. With a 12-byte name and 10 data bytes in the first member, the second starts at
        // 30 + 12 + 10 = 52.
        const unsigned offset = static_cast<unsigned>(out.size());
        const auto size = static_cast<unsigned>(data.size());
        const auto nameLength = static_cast<unsigned>(name.size());
        // Local header: signature, version 1.0, flags 0x0800 (UTF-8 name), stored, time/date 0.
        PutLE(out, 0x04034b50, 4);
        PutLE(out, 10, 2);
        PutLE(out, 0x0800, 2);
        PutLE(out, 0, 2);
        PutLE(out, 0, 4);
        PutLE(out, crc, 4);
        PutLE(out, size, 4); // compressed
        PutLE(out, size, 4); // uncompressed
        PutLE(out, nameLength, 2);
        PutLE(out, 0, 2); // extra field
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), data.begin(), data.end());
        // Its central directory entry.
        PutLE(central, 0x02014b50, 4);
        PutLE(central, 10, 2); // made by
        PutLE(central, 10, 2); // needed
        PutLE(central, 0x0800, 2);
        PutLE(central, 0, 2);
        PutLE(central, 0, 4);
        PutLE(central, crc, 4);
        PutLE(central, size, 4);
        PutLE(central, size, 4);
        PutLE(central, nameLength, 2);
        PutLE(central, 0, 2); // extra
        PutLE(central, 0, 2); // comment
        PutLE(central, 0, 2); // disk
        PutLE(central, 0, 2); // internal attributes
        PutLE(central, 0, 4); // external attributes
        PutLE(central, offset, 4);
        central.insert(central.end(), name.begin(), name.end());
    }
    // Must be read before the directory is appended, as the end record stores where the directory
    // begins.
    const auto centralOffset = static_cast<unsigned>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    // End of central directory.
    PutLE(out, 0x06054b50, 4);
    PutLE(out, 0, 2);
    PutLE(out, 0, 2);
    // The count appears twice: entries on this disk and entries in total, equal in a single-disk
    // archive.
    PutLE(out, static_cast<unsigned>(files.size()), 2);
    PutLE(out, static_cast<unsigned>(files.size()), 2);
    PutLE(out, static_cast<unsigned>(central.size()), 4);
    PutLE(out, centralOffset, 4);
    PutLE(out, 0, 2); // comment
    return out;
}

// Walks the central directory, found through the end record, and follows each entry to its local
// header and data. After a failure, files still holds the members read before the bad one.
bool ReadZipEntries(const Bytes& zip, std::vector<std::pair<std::string, Bytes>>* files,
                    std::string* error)
{
    files->clear();
    // The end record is the last 22 bytes of an archive without a comment, which is what the
    // program writes.
    if (zip.size() < 22 || GetLE(zip, zip.size() - 22, 4) != 0x06054b50)
    {
        *error = "no end of central directory where an archive without comment has it";
        return false;
    }
    // Offsets 10 and 16 within the 22-byte end record: the total entry count and the start of the
    // directory.
    const size_t count = GetLE(zip, zip.size() - 12, 2);
    size_t at = GetLE(zip, zip.size() - 6, 4);
    for (size_t i = 0; i < count; ++i)
    {
        if (at + 46 > zip.size() || GetLE(zip, at, 4) != 0x02014b50)
        {
            *error = "central directory entry " + std::to_string(i) + " is damaged";
            return false;
        }
        const unsigned method = GetLE(zip, at + 10, 2);
        const unsigned crc = GetLE(zip, at + 16, 4);
        const size_t packed = GetLE(zip, at + 20, 4);
        const size_t size = GetLE(zip, at + 24, 4);
        const size_t nameLength = GetLE(zip, at + 28, 2);
        // The variable part after the 46 fixed bytes is name, extra field and comment; all three
        // must be skipped to reach the next entry.
        const size_t skip = nameLength + GetLE(zip, at + 30, 2) + GetLE(zip, at + 32, 2);
        const size_t local = GetLE(zip, at + 42, 4);
        const std::string name(zip.begin() + long(at + 46),
                               zip.begin() + long(at + 46 + nameLength));
        at += 46 + skip;
        if (local + 30 > zip.size() || GetLE(zip, local, 4) != 0x04034b50)
        {
            *error = name + ": no local header";
            return false;
        }
        // The lengths come from the local header itself, since its extra field may differ in
        // length from the one in the directory.
        const size_t start = local + 30 + GetLE(zip, local + 26, 2) + GetLE(zip, local + 28, 2);
        if (start + packed > zip.size())
        {
            *error = name + ": data beyond the archive";
            return false;
        }
        Bytes data(size);
        if (method == 0 && packed == size)
        {
            std::copy_n(zip.begin() + long(start), size, data.begin());
        }
        else if (method == 8)
        {
            z_stream stream{};
            // Negative window bits select raw deflate data, as zip members carry no zlib header or
            // trailer.
            if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            {
                *error = "zlib cannot start";
                return false;
            }
            stream.next_in = const_cast<unsigned char*>(zip.data() + start);
            stream.avail_in = static_cast<uInt>(packed);
            stream.next_out = data.data();
            stream.avail_out = static_cast<uInt>(size);
            const int result = inflate(&stream, Z_FINISH);
            // A stream longer than the declared size does not reach its end in the buffer, and a
            // shorter one leaves total_out below size; both are refused.
            const bool whole = result == Z_STREAM_END && stream.total_out == size;
            // Released before the result is examined, so the failing path does not leak the
            // inflate state.
            inflateEnd(&stream);
            if (!whole)
            {
                *error = name + ": cannot be inflated to its size";
                return false;
            }
        }
        else
        {
            *error = name + ": compression method " + std::to_string(method);
            return false;
        }
        // The checksum is over the unpacked bytes, so it also checks the result of inflating.
        if (static_cast<unsigned>(crc32(0L, data.data(), static_cast<uInt>(data.size()))) != crc)
        {
            *error = name + ": CRC-32 does not match";
            return false;
        }
        files->emplace_back(name, std::move(data));
    }
    return true;
}

/*
 * Unpacks a zip archive held in memory into a list of named entries. The archive's structure and
 * then its sizes are checked before any entry is extracted, and each extracted entry must match
 * its stored length and CRC. An empty string means success; any other return is the reason for the
 * failure and leaves the list empty.
 */
#include "Oskel/Zip/MemoryUnzip.h"

#include <cstring>

#include <zlib.h>

#include "Zip/ArchiveCheck.h"

namespace Oskel::Zip
{

namespace
{

// Gives the archive check access to the caller's buffer without copying it; the buffer must
// outlive the reader.
class CMemoryReader : public Detail::IByteReader
{
public:
    CMemoryReader(const unsigned char* data, std::size_t size) : m_pData(data), m_nSize(size) {}

    std::uint64_t Size() const override { return m_nSize; }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override
    {
        // Comparing with the bytes left avoids offset + count, which could wrap. With 100 bytes,
        // offset 90 and count 20, 20 exceeds 10 and the read is refused.
        if (offset > m_nSize || count > m_nSize - offset)
            return false;
        if (count > 0)
            std::memcpy(buffer, m_pData + offset, count);
        return true;
    }

private:
    const unsigned char* m_pData;
    std::size_t m_nSize;
};

// Inflates (or copies) the entry's bytes into out, which has the entry's size; true when
// they fill it exactly, end there, and match the stored CRC.
bool Extract(const unsigned char* data, const Detail::SEntryInfo& info,
             std::vector<unsigned char>& out)
{
    const unsigned char* in = data + info.dataOffset;
    if (info.method == 0)
        out.assign(in, in + info.size);
    else
    {
        // Zip entries hold raw deflate data; the negative window size tells zlib to expect no
        // header or trailer of its own.
        z_stream stream{};
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            return false;
        // zlib's interface is not const-correct; the input is only read.
        stream.next_in =
            const_cast<unsigned char*>(in); // NOLINT(cppcoreguidelines-pro-type-const-cast)
        stream.avail_in = static_cast<uInt>(info.compressedSize);
        // One byte of room more than the size: data beyond it shows as a longer result.
        out.resize(static_cast<std::size_t>(info.size) + 1);
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        // The whole input and output are present, so one call must reach the end. For a size of 10
        // the buffer holds 11: a stream that yields 11 bytes fails the length test below.
        const int result = inflate(&stream, Z_FINISH);
        const std::uint64_t produced = stream.total_out;
        inflateEnd(&stream);
        if (result != Z_STREAM_END || produced != info.size)
            return false;
        // Drops the spare byte, which must not enter the CRC.
        out.resize(static_cast<std::size_t>(info.size));
    }
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data(), static_cast<uInt>(out.size()));
    return static_cast<std::uint32_t>(crc) == info.crc;
}

} // namespace

bool IsSystemEntry(const std::string& name)
{
    if (name.rfind("__MACOSX/", 0) == 0 || name == "__MACOSX")
        return true;
    // A leading dot at any depth counts, so "docs/.git/config" is a system entry, while "." and
    // ".." parts are not judged here.
    for (const std::string& part : Detail::SplitName(name))
        if (!part.empty() && part[0] == '.' && part != "." && part != "..")
            return true;
    return false;
}

std::string UnzipInMemory(const unsigned char* data, std::size_t size, std::uint64_t maxEntrySize,
                          std::uint64_t maxTotalSize, std::vector<SMemoryEntry>& entries)
{
    entries.clear();
    if (size == 0)
        return "empty file";
    CMemoryReader reader(data, size);
    std::vector<Detail::SEntryInfo> checked;
    std::string why;
    if (!Detail::CheckArchive(reader, checked, &why))
        return "not a zip archive or damaged: " + why;
    if (checked.empty())
        return "no entries";
    // Runs before the loop so that nothing is allocated for an archive over the limits.
    std::string tooLarge = Detail::CheckSizes(checked, maxEntrySize, maxTotalSize);
    if (!tooLarge.empty())
        return tooLarge;
    for (const Detail::SEntryInfo& info : checked)
    {
        if (info.isDir || IsSystemEntry(info.name))
            continue;
        // A name that ends in "." names no file.
        if (info.name == "." ||
            (info.name.size() >= 2 && info.name.compare(info.name.size() - 2, 2, "/.") == 0))
        {
            entries.clear();
            return "entry " + info.name + " is damaged or unsafe";
        }
        SMemoryEntry entry{info.name, {}};
        if (!Extract(data, info, entry.data))
        {
            // Entries already extracted are discarded, so the caller never gets part of an
            // archive.
            entries.clear();
            return "entry " + info.name + " is damaged or cannot be written";
        }
        entries.push_back(std::move(entry));
    }
    return {};
}

} // namespace Oskel::Zip

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Oskel::Zip::Detail
{

// Random access to the bytes of an archive (a file, or memory).
class IByteReader
{
public:
    IByteReader() = default;
    IByteReader(const IByteReader&) = delete;
    IByteReader& operator=(const IByteReader&) = delete;
    virtual ~IByteReader() = default;

    virtual std::uint64_t Size() const = 0;
    // Exactly count bytes from offset into buffer; false when they cannot all be read.
    virtual bool ReadAt(std::uint64_t offset, void* buffer, std::size_t count) = 0;
};

// One entry of the central directory, as checked by CheckArchive.
struct SEntryInfo
{
    std::string name; // the name bytes as stored, "/"-separated
    bool isDir = false;
    int method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localOffset = 0;
    std::uint64_t dataOffset = 0; // where the entry's (compressed) bytes start
};

// Reads the structure of a zip archive (end record, central directory, every local header)
// without unpacking anything, and accepts it only when every entry can be unpacked safely
// inside a destination folder:
// - one end record, no multi-volume or 64-bit extensions, the central directory inside the file
//   and holding exactly the announced entries;
// - names non-empty, at most s_kMaxNameBytes bytes, without NUL or backslash, not absolute, no
//   drive prefix, no ".." component, each name (with "." components dropped) unique;
// - no symbolic links, devices or other special files; no encryption; stored or deflated only,
//   a stored entry with equal sizes;
// - every local header with the central header's name, method and (unless a data descriptor
//   follows) sizes and CRC; the entries' bytes inside the file before the central directory
//   and not overlapping each other.
// On success fills entries in central-directory order. error gets a short reason on failure.
bool CheckArchive(IByteReader& archive, std::vector<SEntryInfo>& entries,
                  std::string* error = nullptr);

// Whether the file entries (folders and system entries left out) fit the limits; "" or why
// not, naming the first entry that is too large. total, if given, gets their sum.
std::string CheckSizes(const std::vector<SEntryInfo>& entries, std::uint64_t maxEntrySize,
                       std::uint64_t maxTotalSize, std::uint64_t* total = nullptr);

// The parts of a '/'-separated name, empty ones included ("a//b/" gives a, "", b, "").
std::vector<std::string> SplitName(const std::string& name);

constexpr std::size_t s_kMaxNameBytes = 1024;

} // namespace Oskel::Zip::Detail

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Unpacking a zip archive held in memory, for reading it without writing anything. Plain C++
// with zlib: no toolkit.
namespace Oskel::Zip
{

// True for an entry name that unpacking leaves out: what operating systems add on their own,
// below "__MACOSX/" or with a name part that starts with a dot.
bool IsSystemEntry(const std::string& name);

// A file entry unpacked into memory.
struct SMemoryEntry
{
    std::string name; // as in the archive (UTF-8 bytes), folders separated by '/'
    std::vector<unsigned char> data;
};

// Unpacks every file entry of the archive in data (folders and system entries left out) into
// entries, in archive order, after the same checks as unpacking into a folder: the archive's
// structure and entry names, then the limits (maxEntrySize for one entry, maxTotalSize for all)
// before anything is inflated, then each entry's data against its size and CRC. "" on success,
// else why not in a few words, and entries is empty.
std::string UnzipInMemory(const unsigned char* data, std::size_t size, std::uint64_t maxEntrySize,
                          std::uint64_t maxTotalSize, std::vector<SMemoryEntry>& entries);

} // namespace Oskel::Zip

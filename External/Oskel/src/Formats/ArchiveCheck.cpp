/*
 * Decides from a zip archive's records alone, without unpacking, whether its entries are
 * acceptable. CheckArchive finds the end record, walks the central directory, compares each entry
 * with its local header and finally makes sure that no two entries share bytes. CheckSizes then
 * holds the declared sizes against the caller's limits. The first violation ends the check with a
 * reason. Entries are added while the walk is running, so the list counts only when CheckArchive
 * returns true.
 */
#include "Zip/ArchiveCheck.h"

#include <algorithm>
#include <set>

#include "Oskel/Zip/MemoryUnzip.h"

namespace Oskel::Zip::Detail
{

namespace
{

// U32 reads little-endian, so this tag stands in the file as 50 4b 03 04, the letters PK and two
// more bytes.
constexpr std::uint32_t kLocalMagic = 0x04034b50;
constexpr std::uint32_t kCentralMagic = 0x02014b50;
constexpr std::uint32_t kEndMagic = 0x06054b50;
constexpr std::uint32_t kZip64LocatorMagic = 0x07064b50;
constexpr std::uint32_t kSumsMagic = 0x08074b50;
// The sizes cover only the fixed part of a record; names, extra fields and comments come on top.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr unsigned kFlagEncrypted = 0x0001;
constexpr unsigned kFlagSumsFollow = 0x0008;
constexpr unsigned kFlagStrongEncryption = 0x0040;
constexpr int kSystemUnix = 3;
constexpr std::uint32_t kUnixTypeMask = 0xF000;
constexpr std::uint32_t kUnixRegular = 0x8000;
constexpr std::uint32_t kUnixDir = 0x4000;
constexpr std::uint32_t kDosSubdir = 0x10;

// Low byte first: 50 4b gives 0x4b50.
unsigned U16(const unsigned char* p)
{
    return static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8;
}

std::uint32_t U32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(U16(p)) | static_cast<std::uint32_t>(U16(p + 2)) << 16;
}

// Always gives false, so a check can end with "return Fail(...)". The caller may pass null when
// the reason is not wanted.
bool Fail(std::string* error, const char* reason)
{
    if (error != nullptr)
        *error = reason;
    return false;
}

// Splits a "/"-separated name into components, dropping empty and "." ones.
// False for names that could climb out of the destination folder or are malformed.
bool NormaliseName(const std::string& name, std::string& normal, std::string* error)
{
    if (name.empty())
        return Fail(error, "empty entry name");
    if (name.size() > s_kMaxNameBytes)
        return Fail(error, "entry name too long");
    if (name.find('\0') != std::string::npos)
        return Fail(error, "NUL in entry name");
    // Windows takes a backslash as a separator and other systems as part of a name, so one entry
    // could land in different places.
    if (name.find('\\') != std::string::npos)
        return Fail(error, "backslash in entry name");
    if (name.front() == '/')
        return Fail(error, "absolute entry name");
    if (name.size() >= 2 && name[1] == ':')
        return Fail(error, "drive letter in entry name");
    normal.clear();
    // "a//./b" becomes "a/b".
    for (const std::string& part : SplitName(name))
    {
        // Refused even where the path would stay inside, as in "a/../b".
        if (part == "..")
            return Fail(error, "parent-folder component in entry name");
        if (!part.empty() && part != ".")
        {
            if (!normal.empty())
                normal += '/';
            normal += part;
        }
    }
    // Names such as "./" have nothing left at this point.
    if (normal.empty())
        return Fail(error, "entry name without a file or folder");
    return true;
}

// Half-open: end is the first byte behind the entry.
struct SSpan
{
    std::uint64_t begin;
    std::uint64_t end;
};

} // namespace

bool CheckArchive(IByteReader& file, std::vector<SEntryInfo>& entries, std::string* error)
{
    entries.clear();
    const std::uint64_t fileSize = file.Size();
    // Also keeps the subtraction of kEndSize from the tail size below from wrapping.
    if (fileSize < kEndSize)
        return Fail(error, "too small for a zip archive");

    // The end record sits in the last 22 + 65535 bytes; take the last one whose comment
    // fits into the file.
    const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, kEndSize + 0xFFFF);
    std::vector<unsigned char> tail(static_cast<std::size_t>(tailSize));
    if (!file.ReadAt(fileSize - tailSize, tail.data(), tail.size()))
        return Fail(error, "cannot read the end record");
    std::uint64_t endPos = fileSize;
    // Starts at the last place where a whole record fits and runs down to 0. For a 22-byte file i
    // begins at 1 and only place 0 is tested.
    for (std::size_t i = tail.size() - kEndSize + 1; i-- > 0;)
    {
        if (U32(&tail[i]) == kEndMagic && i + kEndSize + U16(&tail[i + 20]) <= tail.size())
        {
            endPos = fileSize - tailSize + i;
            break;
        }
    }
    // The file size stands for "not found"; a real record begins at least 22 bytes before it.
    if (endPos == fileSize)
        return Fail(error, "no end record");
    const unsigned char* end = &tail[static_cast<std::size_t>(endPos - (fileSize - tailSize))];
    const unsigned diskNumber = U16(end + 4);
    const unsigned centralDisk = U16(end + 6);
    const unsigned entriesHere = U16(end + 8);
    const unsigned entriesTotal = U16(end + 10);
    const std::uint64_t centralSize = U32(end + 12);
    const std::uint64_t centralOffset = U32(end + 16);
    if (diskNumber != 0 || centralDisk != 0 || entriesHere != entriesTotal)
        return Fail(error, "multi-volume archive");
    // These filler values say that the real number is in a 64-bit record, which is not read here.
    if (entriesTotal == 0xFFFF || centralSize == 0xFFFFFFFF || centralOffset == 0xFFFFFFFF)
        return Fail(error, "64-bit archive");
    // The locator would sit in the 20 bytes right before the end record. It is looked for as well
    // because a 64-bit archive need not use the filler values.
    if (endPos >= kZip64LocatorSize)
    {
        unsigned char locator[4];
        if (file.ReadAt(endPos - kZip64LocatorSize, locator, sizeof(locator)) &&
            U32(locator) == kZip64LocatorMagic)
            return Fail(error, "64-bit archive");
    }
    // The first test keeps the subtraction from wrapping. Together they also bound the buffer
    // allocated below by the size of the file.
    if (centralOffset > endPos || centralSize > endPos - centralOffset)
        return Fail(error, "central directory outside the archive");

    std::vector<unsigned char> central(static_cast<std::size_t>(centralSize));
    if (!central.empty() && !file.ReadAt(centralOffset, central.data(), central.size()))
        return Fail(error, "cannot read the central directory");

    // Holds the normalised names, so two spellings of one path count as duplicates.
    std::set<std::string> names;
    std::vector<SSpan> spans;
    std::size_t pos = 0;
    for (unsigned index = 0; index < entriesTotal; ++index)
    {
        // The subtraction cannot wrap: pos moves on only after a record was found to fit
        // completely.
        if (central.size() - pos < kCentralSize || U32(&central[pos]) != kCentralMagic)
            return Fail(error, "damaged central directory");
        const unsigned char* c = &central[pos];
        // The upper byte of the "made by" field names the system that wrote the attributes.
        const int madeBy = static_cast<int>(c[5]);
        const unsigned flags = U16(c + 8);
        SEntryInfo info;
        info.method = static_cast<int>(U16(c + 10));
        info.crc = U32(c + 16);
        info.compressedSize = U32(c + 20);
        info.size = U32(c + 24);
        const std::size_t nameLen = U16(c + 28);
        const std::size_t extraLen = U16(c + 30);
        const std::size_t commentLen = U16(c + 32);
        const unsigned startDisk = U16(c + 34);
        const std::uint32_t external = U32(c + 38);
        info.localOffset = U32(c + 42);
        const std::size_t recordSize = kCentralSize + nameLen + extraLen + commentLen;
        // The fixed part fits, but the lengths it declares must fit too before the name is copied.
        if (central.size() - pos < recordSize)
            return Fail(error, "damaged central directory");
        info.name.assign(reinterpret_cast<const char*>(c + kCentralSize), nameLen);
        pos += recordSize;

        if (startDisk != 0)
            return Fail(error, "multi-volume archive");
        if (info.compressedSize == 0xFFFFFFFF || info.size == 0xFFFFFFFF ||
            info.localOffset == 0xFFFFFFFF)
            return Fail(error, "64-bit entry");
        if ((flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0)
            return Fail(error, "encrypted entry");
        // 0 is stored and 8 is deflate.
        if (info.method != 0 && info.method != 8)
            return Fail(error, "unsupported compression");
        if (info.method == 0 && info.compressedSize != info.size)
            return Fail(error, "stored entry with different sizes");

        // The upper half of the attributes is a Unix mode only if a Unix system wrote it. A type
        // of 0 means none was given and passes; a symbolic link, 0xA000, is refused.
        const std::uint32_t unixType = madeBy == kSystemUnix ? (external >> 16) & kUnixTypeMask : 0;
        if (unixType != 0 && unixType != kUnixRegular && unixType != kUnixDir)
            return Fail(error, "link or special file");
        // Any one of three signs makes a folder: a trailing slash, the Unix type or the DOS
        // attribute.
        info.isDir = (!info.name.empty() && info.name.back() == '/') || unixType == kUnixDir ||
                     (external & kDosSubdir) != 0;

        std::string normal;
        // NormaliseName has already stored the reason.
        if (!NormaliseName(info.name, normal, error))
            return false;
        // "a/b" and "a//b" collide here, and so do a file "a" and a folder "a/".
        if (!names.insert(normal).second)
            return Fail(error, "duplicate entry name");

        // The local header must agree with the central one.
        unsigned char local[kLocalSize];
        // The order matters: the header must fit before the central directory, and only then is it
        // read and its tag tested.
        if (info.localOffset > centralOffset || centralOffset - info.localOffset < kLocalSize ||
            !file.ReadAt(info.localOffset, local, sizeof(local)) || U32(local) != kLocalMagic)
            return Fail(error, "missing local header");
        const unsigned localFlags = U16(local + 6);
        const std::size_t localNameLen = U16(local + 26);
        const std::size_t localExtraLen = U16(local + 28);
        if (static_cast<int>(U16(local + 8)) != info.method)
            return Fail(error, "local and central header differ");
        // With this flag the sums follow the data and the local header may hold zeros, so the
        // central values are used unchecked against it.
        if ((localFlags & kFlagSumsFollow) == 0 &&
            (U32(local + 14) != info.crc || U32(local + 18) != info.compressedSize ||
             U32(local + 22) != info.size))
            return Fail(error, "local and central header differ");
        // Equal lengths are needed first, as the local name is read with its own length.
        if (localNameLen != nameLen)
            return Fail(error, "local and central name differ");
        std::string localName(localNameLen, '\0');
        if (localNameLen > 0 &&
            !file.ReadAt(info.localOffset + kLocalSize, &localName[0], localNameLen))
            return Fail(error, "missing local header");
        if (localName != info.name)
            return Fail(error, "local and central name differ");

        // Uses the local extra length, which may differ from the central one. An entry at 100 with
        // a 5-byte name and no extra field has its data at 135; with 50 compressed bytes the span
        // ends at 185.
        info.dataOffset = info.localOffset + kLocalSize + localNameLen + localExtraLen;
        SSpan span{info.localOffset, info.dataOffset + info.compressedSize};
        if ((localFlags & kFlagSumsFollow) != 0)
        {
            // The tag before the trailing sums is optional. The three 4-byte values take 12 bytes,
            // or 16 with the tag, so a span ending at 185 grows to 197 or 201.
            unsigned char sums[4] = {0, 0, 0, 0};
            const bool tagged = span.end + 4 <= centralOffset &&
                                file.ReadAt(span.end, sums, sizeof(sums)) &&
                                U32(sums) == kSumsMagic;
            span.end += tagged ? 16 : 12;
        }
        if (span.end > centralOffset)
            return Fail(error, "entry data outside the archive");
        spans.push_back(span);
        entries.push_back(std::move(info));
    }
    // Bytes left over mean that the entry count and the directory size disagree.
    if (pos != central.size())
        return Fail(error, "damaged central directory");

    // Once sorted by start, comparing neighbours is enough: if no neighbours overlap, no other
    // pair does.
    std::sort(spans.begin(), spans.end(),
              [](const SSpan& a, const SSpan& b) { return a.begin < b.begin; });
    for (std::size_t i = 1; i < spans.size(); ++i)
    {
        // An entry may begin exactly where the one before it ends.
        if (spans[i].begin < spans[i - 1].end)
            return Fail(error, "overlapping entries");
    }
    return true;
}

// An empty result means that everything is within the limits, and only then is total written. A
// null total is accepted.
std::string CheckSizes(const std::vector<SEntryInfo>& entries, std::uint64_t maxEntrySize,
                       std::uint64_t maxTotalSize, std::uint64_t* total)
{
    // Every size is known before anything is unpacked: an archive that would expand beyond
    // the limits is refused as a whole.
    std::uint64_t sum = 0;
    for (const SEntryInfo& info : entries)
    {
        // Folders and system entries count towards neither limit.
        if (info.isDir || IsSystemEntry(info.name))
            continue;
        if (info.size > maxEntrySize)
            return "entry " + info.name + " would expand to " + std::to_string(info.size) +
                   " bytes, more than " + std::to_string(maxEntrySize);
        // Cannot wrap for entries from CheckArchive: fewer than 65535 of them, each below 4 GiB,
        // stay under 2^48.
        sum += info.size;
        if (sum > maxTotalSize)
            return "entries would expand to more than " + std::to_string(maxTotalSize) + " bytes";
    }
    if (total != nullptr)
        *total = sum;
    return {};
}

std::vector<std::string> SplitName(const std::string& name)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The "<=" lets a trailing slash produce a last empty part: "a/b/" gives "a", "b" and "". An
    // empty name gives one empty part, and NormaliseName drops such parts.
    while (start <= name.size())
    {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        parts.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

} // namespace Oskel::Zip::Detail

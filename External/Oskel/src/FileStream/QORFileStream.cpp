#include "Oskel/FileStream/QORFileStream.h"

#include <cstring>

#include <wx/filename.h>

#include "Oskel/FileSystem/FileSystem.h"
#include "messaging/Checksum.h"
#include "messaging/Vexa.h"

namespace Oskel::FileStream
{

namespace
{

constexpr char kMagic[4] = {'C', 'Q', 'O', 'R'};
// On the stack: a sum allocates nothing, however often it runs.
constexpr size_t kSumChunk = 0x4000;
// Offsets inside the 103-byte block that starts at offset 22.
constexpr size_t kBlockFormat = 0;
constexpr size_t kBlockMainType = 2;
constexpr size_t kBlockMinor = 4;
constexpr size_t kBlockEntry = 102;

// Big-endian: the bytes 04 64 give 0x0464.
unsigned Be16(const unsigned char* p)
{
    return static_cast<unsigned>(p[0]) << 8 | p[1];
}

// High half first: the bytes 00 01 00 02 give 0x00010002.
unsigned Be32(const unsigned char* p)
{
    return Be16(p) << 16 | Be16(p + 2);
}

// The range includes both ends; above it just the listed values pass, so 0x0431 is refused.
bool IsAcceptedHeaderVersion(unsigned version)
{
    return (version >= 0x0423 && version <= 0x042F) || version == 0x0430 || version == 0x0440 ||
           version == 0x0450 || version == 0x0464;
}

// Begins lower than the header range: 0x0410 passes as a body format but not as a header version.
bool IsAcceptedBodyFormat(unsigned format)
{
    return (format >= 0x0407 && format <= 0x042F) || format == 0x0430 || format == 0x0440 ||
           format == 0x0450 || format == 0x0464;
}

// Reads count bytes at offset through the stream's own positioning; the position is
// restored. False when the bytes are not all there.
bool ReadAt(CKelmFileInputStreamBase& stream, long long offset, unsigned char* buffer,
            unsigned long count)
{
    const long long saved = stream.GetPos();
    bool complete = false;
    // A position other than the requested one counts as failure, and nothing is read.
    if (stream.SetPos(offset) == offset)
    {
        stream.Read(buffer, count);
        // After a short read the buffer may be partly filled, so callers must go by the result and
        // not by the bytes.
        complete = stream.LastRead() == count;
    }
    stream.SetPos(saved);
    return complete;
}

// The arrays start as zeros and the flags tell whether they were filled. MagicOk and FormatOk test
// their flag first; HeaderVersion and Checksum do not, so their values mean something only once
// hasHeader is true.
struct SHeaderAndBlock
{
    unsigned char header[CQORFileInputStream::s_kHeaderSize] = {};
    unsigned char block[CQORFileInputStream::s_kBlockSize] = {};
    bool hasHeader = false;
    bool hasBlock = false;

    bool MagicOk() const { return hasHeader && std::memcmp(header, kMagic, 4) == 0; }
    unsigned HeaderVersion() const { return Be16(header + 4); }
    unsigned Checksum() const { return Be32(header + 6); }
    bool FormatOk() const { return hasBlock && IsAcceptedBodyFormat(Be16(block + kBlockFormat)); }
};

// The header and the block, each marked whether the file held all of it.
SHeaderAndBlock ReadHeaderAndBlock(CKelmFileInputStreamBase& stream)
{
    SHeaderAndBlock h;
    h.hasHeader = ReadAt(stream, 0, h.header, sizeof(h.header));
    // Read independently of the header: a 60-byte file gives hasHeader true and hasBlock false,
    // because header and block together need 125 bytes.
    h.hasBlock = ReadAt(stream, CQORFileInputStream::s_kHeaderSize, h.block, sizeof(h.block));
    return h;
}

// The checks shared by S_GetMainType and S_GetVersion.
EResult CheckHeaderAndBlock(const SHeaderAndBlock& h)
{
    // The order decides the error: a file of another kind gives eTagError, and only one with the
    // right magic can give eUnsupportedVersion.
    if (!h.MagicOk())
        return eTagError;
    if (!IsAcceptedHeaderVersion(h.HeaderVersion()))
        return eUnsupportedVersion;
    // A file that ends inside the block lands here too, since FormatOk is false without the whole
    // block.
    if (!h.FormatOk())
        return eUnsupportedVersion;
    return eSuccess;
}

// Byte sum from offset 22 to the end of the stream, in 16 KiB chunks; position restored.
bool SumBody(CKelmFileInputStreamBase& stream, unsigned* sum)
{
    const long long saved = stream.GetPos();
    const long long size = stream.GetSize();
    *sum = 0;
    // A stream that ends with or before the header has an empty body, which counts as complete
    // with sum 0.
    bool complete = true;
    if (size > CQORFileInputStream::s_kHeaderSize)
    {
        unsigned char buffer[kSumChunk];
        complete =
            stream.SetPos(CQORFileInputStream::s_kHeaderSize) == CQORFileInputStream::s_kHeaderSize;
        // A body of 40000 bytes is read as 16384, 16384 and 7232 bytes, each chunk continuing the
        // sum of those before it.
        long long left = size - CQORFileInputStream::s_kHeaderSize;
        while (complete && left > 0)
        {
            const unsigned long chunk = left < static_cast<long long>(kSumChunk)
                                            ? static_cast<unsigned long>(left)
                                            : kSumChunk;
            stream.Read(buffer, chunk);
            if (stream.LastRead() != chunk)
                complete = false;
            else
                *sum = Tirra::Checksum::Get32(buffer, static_cast<unsigned>(chunk), *sum);
            left -= static_cast<long long>(chunk);
        }
    }
    stream.SetPos(saved);
    return complete;
}

} // namespace

CQORFileInputStream::CQORFileInputStream(const wxString& path, CMetaData& meta, EVerify verify)
    : CQORFileInputStream(CInputSource(path), meta, verify)
{
}

CQORFileInputStream::CQORFileInputStream(const CInputSource& source, CMetaData& meta,
                                         EVerify verify)
    : CKelmFileInputStreamBase(source, meta)
{
    m_nFileSize = CKelmFileInputStreamBase::GetSize();
    // A stream that is not OK skips the comparison; its own error is picked up below.
    if (verify == eVerify && IsOk())
    {
        unsigned char header[s_kHeaderSize];
        unsigned sum = 0;
        if (!ReadAt(*this, 0, header, sizeof(header)))
            // Too short for a header: there is no checksum to compare with.
            m_eResult = eHeaderError;
        else if (!SumBody(*this, &sum) || sum != Be32(header + 6))
            m_eResult = eChecksumError;
    }
    // Fills in an error only where none is set, so a header or checksum error from above is kept.
    if (m_eResult == eSuccess && !IsOk())
        m_eResult = GetLastError();
    SetPos(0);
    // With an error already set this returns at once and leaves the metadata untouched.
    const EResult populated = PopulateMetaData();
    if (m_eResult == eSuccess)
        m_eResult = populated;
    if (m_eResult == eSuccess && !IsOk())
        m_eResult = eStreamError;
}

// Compares with the caller's value, not with the one in the header. A body that cannot be read to
// its end counts as a mismatch.
EResult CQORFileInputStream::VerifyChecksum(unsigned expected)
{
    unsigned sum = 0;
    if (!SumBody(*this, &sum))
        return eChecksumError;
    return sum == expected ? eSuccess : eChecksumError;
}

EResult CQORFileInputStream::PopulateMetaData()
{
    if (m_eResult != eSuccess)
        return m_eResult;
    const SHeaderAndBlock h = ReadHeaderAndBlock(*this);
    // One error for all three checks, whereas CheckHeaderAndBlock tells a wrong magic from an
    // unsupported version.
    if (!h.MagicOk() || !IsAcceptedHeaderVersion(h.HeaderVersion()) || !h.FormatOk())
        return eHeaderError;

    m_meta.SetName(FileSystem::GetNameWithoutExt(m_strFileName));
    m_meta.SetSize(static_cast<unsigned>(m_nFileSize));
    m_meta.SetDate(GetModificationTime());
    m_meta.SetBank(h.block[kBlockMainType]);
    // The file counts entries from 1 and the metadata from 0: a stored 1 becomes 0, and a stored 0
    // wraps to 0xFFFFFFFF.
    m_meta.SetEntry(static_cast<unsigned>(h.block[kBlockEntry]) - 1u);
    m_meta.SetCategory(0xFFFFFFFF);
    m_meta.SetVersion(h.HeaderVersion());
    m_meta.SetFileType(FileSystem::CFileType::s_kQOR);
    SetPos(0);
    return eSuccess;
}

// Looks at the header alone. A file with an unaccepted body format is still recognised here, and
// the constructor then reports eHeaderError.
bool CQORFileInputStream::S_IsQOR(CKelmFileInputStreamBase& stream)
{
    unsigned char header[s_kHeaderSize];
    if (!ReadAt(stream, 0, header, sizeof(header)))
        return false;
    return std::memcmp(header, kMagic, 4) == 0 && IsAcceptedHeaderVersion(Be16(header + 4));
}

// The output is written only on success; S_GetVersion keeps the same rule.
EResult CQORFileInputStream::S_GetMainType(CKelmFileInputStreamBase& stream, int* type)
{
    const SHeaderAndBlock h = ReadHeaderAndBlock(stream);
    const EResult result = CheckHeaderAndBlock(h);
    if (result == eSuccess)
        *type = h.block[kBlockMainType];
    return result;
}

EResult CQORFileInputStream::S_GetVersion(CKelmFileInputStreamBase& stream, unsigned* version)
{
    const SHeaderAndBlock h = ReadHeaderAndBlock(stream);
    const EResult result = CheckHeaderAndBlock(h);
    if (result != eSuccess)
        return result;
    // The format supplies the hundreds and the minor byte the tens: format 5 with minor 3 gives
    // 530.
    unsigned format = 0;
    if (!Tirra::Vexa::GetFormat(Tirra::Vexa::Version2BCD(h.HeaderVersion()), &format))
        return eUnsupportedVersion;
    *version = format * 100 + h.block[kBlockMinor] * 10u;
    return eSuccess;
}

} // namespace Oskel::FileStream

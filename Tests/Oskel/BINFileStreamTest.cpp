/*
 * Pins down the CBIN program-file format and the streams that read and write it. The BINFile tests
 * either write through CBINFileOutputStream or put hand-built bytes into a scratch directory, then
 * compare the raw file, the stream's results and positions, and the CMetaData filled on opening.
 * Expected checksums are computed straight from Tirra::CRC over the test's own bytes, so the
 * streams are not measured against themselves. Metadata and input stream are linked: an unverified
 * stream registers itself as the metadata's hook for a CRC on demand, until the stream ends. The
 * last tests cover plain files, error texts and metadata defaults.
 */
#include "Oskel/FileStream/BINFileStream.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FilesTestSupport.h"
#include "Oskel/FileSystem/FileSystem.h"
#include "messaging/CRC.h"

using namespace Oskel::FileStream;
using Oskel::FileSystem::CFileType;
using namespace FilesTest;

namespace
{

// Initialized with the file's other globals, so UseWx() has run before a test body touches
// wxString or a wx stream.
const auto& g_wx = Kettro::Test::UseWx();

// Expected value for a body checksum. This CRC goes into version-1 headers and the metadata, while
// the version-0 footer is a CRC-16 over header and body together.
unsigned Crc32X(const Bytes& bytes)
{
    return Tirra::CRC::CCRC32X(bytes.data(), static_cast<unsigned>(bytes.size())).Get();
}

// Appends the CRC-16 footer of everything before it, low byte first.
Bytes WithFooter(Bytes bytes)
{
    // Taken before anything is appended, because the footer does not cover itself. For the first
    // 27 bytes of kKit005 the result is 0xF3A9, stored as A9 F3.
    const unsigned short crc =
        Tirra::CRC::CCRC16(bytes.data(), static_cast<unsigned>(bytes.size())).Get();
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return bytes;
}

// A version-0 header: magic, header version, type, bank, entry, category, version.
Bytes HeaderV0(std::uint16_t bank, std::uint16_t entry, const char* type = "kxrk")
{
    Bytes h = {'C', 'B', 'I', 'N', 0, 0, 0, 0};
    // Copies exactly four characters and no terminator, so type must point to at least four.
    for (int i = 0; i < 4; ++i)
        h.push_back(static_cast<std::uint8_t>(type[i]));
    // Bank and entry take 16 bits each, low byte first; the category is all ones (unset) and the
    // version is fixed at 3. The header thus has 4+4+4+2+2+4+4 = 24 bytes, the offset at which a
    // version-0 body starts.
    h.insert(h.end(),
             {static_cast<std::uint8_t>(bank & 0xFF), static_cast<std::uint8_t>(bank >> 8),
              static_cast<std::uint8_t>(entry & 0xFF), static_cast<std::uint8_t>(entry >> 8), 0xFF,
              0xFF, 0xFF, 0xFF, 0x03, 0, 0, 0});
    return h;
}

Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// GoogleTest constructs a new fixture for each test, so m_dir is built anew and tests hand no
// files to one another through it.
class BINFile : public ::testing::Test
{
protected:
    std::string Path(const std::string& name) const { return m_dir.Sub(name); }
    wxString WxPath(const std::string& name) const { return Wx(m_dir.Sub(name)); }

    // Writes a kit program the way a fetch step does.
    bool WriteProgram(const std::string& name, const Bytes& body, unsigned bank, unsigned entry,
                      unsigned version, CBINFileOutputStream::EVersion headerVersion,
                      CMetaData meta = CMetaData())
    {
        // These four setters override what the caller put into meta; other fields, such as a
        // preset CRC or date, pass through to the stream. As meta is a copy, the caller's object
        // keeps its values.
        meta.SetBank(bank);
        meta.SetEntry(entry);
        meta.SetVersion(version);
        // The type is the text after the last dot: "Kit 005.kxrk" gives "kxrk". Without a dot,
        // npos + 1 wraps to 0 and the whole name is used.
        meta.SetFileType(CFileType(wxString(name.substr(name.rfind('.') + 1))));
        CBINFileOutputStream out(WxPath(name), meta, headerVersion);
        if (!out.IsOk())
            return false;
        out.Write(body.data(), static_cast<unsigned long>(body.size()));
        // Close decides the result, since the file is finished there and an earlier failed write
        // is reported by it too.
        return out.Close();
    }

    CScratchDir m_dir;
};

// The program file of a kit that came from bank code 0x42, entry 5, version 3.
const Bytes kKit005 = {
    0x43, 0x42, 0x49, 0x4E, // "CBIN"
    0x00, 0x00, 0x00, 0x00, // header version 0
    0x6B, 0x78, 0x72, 0x6B, // type "kxrk"
    0x42, 0x00,             // bank
    0x05, 0x00,             // entry
    0xFF, 0xFF, 0xFF, 0xFF, // category (never set)
    0x03, 0x00, 0x00, 0x00, // version
    0x01, 0x02, 0x03,       // body
    0xA9, 0xF3,             // CRC-16 of the 27 bytes before, low byte first
};

TEST_F(BINFile, KitProgramIsWrittenByteForByteAndReadBackWithItsMetadata)
{
    const Bytes body = {1, 2, 3};
    ASSERT_TRUE(WriteProgram("Kit 005.kxrk", body, 0x42, 5, 3, CBINFileOutputStream::eVersion0));
    // Comparing the whole file fixes the offsets, byte order and footer at once, which a round
    // trip through the two streams alone would not.
    EXPECT_EQ(ReadBytes(Path("Kit 005.kxrk")), kKit005);

    CMetaData meta;
    CBINFileInputStream in(WxPath("Kit 005.kxrk"), meta, eVerify);
    ASSERT_TRUE(in.IsOk());
    EXPECT_EQ(in.GetLastError(), eSuccess);
    EXPECT_EQ(in.GetStreamType(), eStreamBIN);
    // Size and position count the body alone: 29 bytes in the file less 24 of header and 2 of
    // footer leave 3.
    EXPECT_EQ(in.GetSize(), 3);
    EXPECT_EQ(in.GetPos(), 0);
    Bytes read(3);
    in.Read(read.data(), 3);
    EXPECT_EQ(in.LastRead(), 3u);
    EXPECT_EQ(read, body);

    // The name is not stored in the header; it is the file name without its extension.
    EXPECT_EQ(meta.GetName(), "Kit 005");
    EXPECT_EQ(meta.GetBank(), 0x42u);
    EXPECT_EQ(meta.GetEntry(), 5u);
    EXPECT_EQ(meta.GetVersion(), 3u);
    EXPECT_EQ(meta.GetCategory(), 0xFFFFFFFFu);
    EXPECT_EQ(meta.GetSize(), 3u);
    EXPECT_EQ(meta.GetFileType(), CFileType(wxString("kxrk")));
    // A version-0 header has no field for this CRC, so the value has to come from reading the
    // body.
    EXPECT_EQ(meta.GetCRC(), Crc32X(body));
    EXPECT_TRUE(meta.GetDate().IsValid());
    EXPECT_EQ(meta.GetDate(), Oskel::FileSystem::Fix_GetModificationTime(WxPath("Kit 005.kxrk")));
}

TEST_F(BINFile, HeaderVersionOneCarriesTheBodyCrcAndNoFooter)
{
    Bytes body(248);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(WriteProgram("Drum 010.kxrd", body, 1, 10, 4, CBINFileOutputStream::eVersion1));

    const Bytes file = ReadBytes(Path("Drum 010.kxrd"));
    // The version-1 header is 44 bytes: the 24 of version 0, 4 of body CRC and 16 zeros. With a
    // body of 248 the file has 292 bytes and no footer after them.
    ASSERT_EQ(file.size(), 44u + body.size());
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{'C', 'B', 'I', 'N', 1, 0, 0, 0}));
    const unsigned crc = Crc32X(body);
    // The casts keep the low 8 bits of each shifted value, which spells the CRC out low byte
    // first.
    EXPECT_EQ(Bytes(file.begin() + 24, file.begin() + 28),
              (Bytes{static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
                     static_cast<std::uint8_t>(crc >> 16), static_cast<std::uint8_t>(crc >> 24)}));
    EXPECT_EQ(Bytes(file.begin() + 28, file.begin() + 44), Bytes(16, 0));
    EXPECT_EQ(Bytes(file.begin() + 44, file.end()), body);

    CMetaData meta;
    CBINFileInputStream in(WxPath("Drum 010.kxrd"), meta, eVerify);
    ASSERT_TRUE(in.IsOk());
    EXPECT_EQ(in.GetSize(), 248);
    EXPECT_EQ(meta.GetSize(), 248u);
    EXPECT_EQ(meta.GetCRC(), crc);
    EXPECT_EQ(meta.GetEntry(), 10u);
    EXPECT_EQ(meta.GetFileType(), CFileType(wxString("kxrd")));
    EXPECT_TRUE(in.VerifyBinCRC());
    EXPECT_EQ(in.CalcBinCRC(), crc);

    // A known CRC in the metadata goes into the header as it is.
    CMetaData known;
    // The writer does not compare a preset CRC with the body. The file therefore fails under
    // eVerify, while eNoVerify opens it and passes the header's value on as the metadata's CRC.
    known.SetCRC(0x12345678);
    ASSERT_TRUE(WriteProgram("Known.kxrd", body, 1, 10, 4, CBINFileOutputStream::eVersion1, known));
    CMetaData checked;
    EXPECT_EQ(CBINFileInputStream(WxPath("Known.kxrd"), checked, eVerify).GetLastError(),
              eChecksumError);
    CMetaData unchecked;
    CBINFileInputStream trusting(WxPath("Known.kxrd"), unchecked, eNoVerify);
    EXPECT_TRUE(trusting.IsOk());
    EXPECT_EQ(unchecked.GetCRC(), 0x12345678u);
}

TEST_F(BINFile, DamagedOrForeignFilesFailWithTheirCodeAndText)
{
    // The version byte is changed after the footer was computed, so the checksum is wrong as well.
    // The expected eUnsupportedVersion shows that the version is judged before the checksum.
    Bytes v2 = WithFooter(HeaderV0(0, 0));
    v2[4] = 2;
    Bytes v1Short = HeaderV0(0, 0);
    v1Short[4] = 1;
    // 30 bytes pass the version-0 minimum of 26 but fall short of the 44 a version-1 header needs.
    v1Short.resize(30, 0);
    Bytes v1Exact = HeaderV0(0, 0);
    v1Exact[4] = 1;
    v1Exact.resize(44, 0); // body CRC 0 is the CRC-32X of nothing
    Bytes badFooter = WithFooter(HeaderV0(0, 0));
    // Flipping all bits of one footer byte guarantees a mismatch, whatever the CRC was.
    badFooter.back() ^= 0xFF;
    Bytes noTag = kKit005;
    // The old footer no longer fits here either, yet the tag error is the one to be reported.
    noTag[0] = 'X';

    struct SCase
    {
        const char* what;
        Bytes bytes;
        EResult expected;
        const char* text;
        // What S_IsBIN answers for the same bytes. It looks at neither the checksum nor whether
        // the version is supported: a bad footer and version 2 still count as BIN, while a wrong
        // magic or a file too short for its header does not.
        bool isBIN;
    };
    // The smallest version-0 file is 24 bytes of header plus 2 of footer, so 25 bytes are refused
    // and 26 are accepted with an empty body.
    const SCase cases[] = {
        {"25 bytes", Bytes(kKit005.begin(), kKit005.begin() + 25), eFileTooSmall,
         "File is too small", false},
        {"26 bytes, empty body, matching footer", WithFooter(HeaderV0(0, 0)), eSuccess, "Success",
         true},
        {"26 bytes, footer does not match", badFooter, eChecksumError,
         "Checksum error (File seems broken)", true},
        {"wrong magic", noTag, eTagError, "Tag error", false},
        {"header version 2", v2, eUnsupportedVersion, "Unsupported version", true},
        // A version-1 header does not fit into 30 bytes: refused without reading past the end.
        {"header version 1 in 30 bytes", v1Short, eFileTooSmall, "File is too small", false},
        {"header version 1, 44 bytes, empty body", v1Exact, eSuccess, "Success", true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteBytes(Path("case.kxrk"), c.bytes);
        CMetaData meta;
        CBINFileInputStream in(WxPath("case.kxrk"), meta, eVerify);
        EXPECT_EQ(in.GetLastError(), c.expected);
        EXPECT_EQ(in.IsOk(), c.expected == eSuccess);
        EXPECT_EQ(GetErrorString(in.GetLastError()), c.text);
        if (c.expected == eSuccess)
        {
            EXPECT_EQ(in.GetSize(), 0);
        }
        // Checksum errors are left out here; the next test checks for one of them that the entry
        // stays unset.
        if (c.expected != eSuccess && c.expected != eChecksumError)
        {
            // A header that fails its check leaves the metadata untouched.
            EXPECT_EQ(meta.GetBank(), 0xFFFFFFFFu);
            EXPECT_EQ(meta.GetName(), "");
        }
        CMetaData plainMeta;
        // Opened as a plain stream because S_IsBIN examines raw bytes from the header on; it gets
        // metadata of its own so that meta keeps what the BIN stream left.
        CKelmFileInputStream plain(WxPath("case.kxrk"), plainMeta);
        EXPECT_EQ(CBINFileInputStream::S_IsBIN(plain), c.isBIN);
    }

    CMetaData meta;
    CBINFileInputStream missing(WxPath("missing.kxrk"), meta, eVerify);
    EXPECT_FALSE(missing.IsOk());
    EXPECT_EQ(missing.GetLastError(), eFileError);
    EXPECT_EQ(GetErrorString(missing.GetLastError()), "File error");
}

TEST_F(BINFile, ChangedHeaderByteFailsVerificationButOpensWithoutIt)
{
    Bytes changed = kKit005;
    // Offset 14 is the low byte of the entry: magic, header version and type take 12 bytes, the
    // bank 2 more.
    changed[14] = 0x07; // entry 5 becomes 7; the footer still covers the old header
    WriteBytes(Path("Kit 005.kxrk"), changed);

    CMetaData verified;
    CBINFileInputStream strict(WxPath("Kit 005.kxrk"), verified, eVerify);
    EXPECT_FALSE(strict.IsOk());
    EXPECT_EQ(strict.GetLastError(), eChecksumError);
    // Still the default, not 7: values from a header that failed verification do not reach the
    // metadata.
    EXPECT_EQ(verified.GetEntry(), 0xFFFFFFFFu);

    CMetaData trusted;
    CBINFileInputStream lenient(WxPath("Kit 005.kxrk"), trusted, eNoVerify);
    ASSERT_TRUE(lenient.IsOk());
    EXPECT_EQ(trusted.GetEntry(), 7u);
    EXPECT_EQ(trusted.GetBank(), 0x42u);
    // A CRC asked for while the file does not verify is unknown.
    EXPECT_EQ(trusted.GetCRC(), 0xFFFFFFFFu);
    // Opening without verification does not switch the checks off; they can still be asked for
    // later and then report the mismatch.
    EXPECT_FALSE(lenient.VerifyCRC());
    EXPECT_FALSE(lenient.VerifyTotalCRC());
}

TEST_F(BINFile, BankIsZeroExtendedAndEntrySignExtended)
{
    struct SCase
    {
        std::uint16_t bank;
        std::uint16_t entry;
        unsigned expectedBank;
        unsigned expectedEntry;
    };
    // The entry is widened as a signed 16-bit number, so 0x8000 becomes 0xFFFF8000, while the bank
    // 0x8000 stays 0x8000. An unset entry therefore survives a round trip as 0xFFFFFFFF, but an
    // unset bank returns as 65535 and no longer equals the unset value.
    const SCase cases[] = {
        {0xFFFF, 0xFFFF, 65535u, 0xFFFFFFFFu},
        {0x8000, 0x8000, 0x8000u, 0xFFFF8000u},
        {0x7FFF, 0x7FFF, 0x7FFFu, 0x7FFFu},
        {0x0042, 0x0031, 0x42u, 0x31u},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.entry);
        // The footer is computed over the altered header, so the file passes eVerify and the
        // widening alone is tested.
        WriteBytes(Path("x.kxrk"), WithFooter(Concat(HeaderV0(c.bank, c.entry), {9})));
        CMetaData meta;
        CBINFileInputStream in(WxPath("x.kxrk"), meta, eVerify);
        ASSERT_TRUE(in.IsOk());
        EXPECT_EQ(meta.GetBank(), c.expectedBank);
        EXPECT_EQ(meta.GetEntry(), c.expectedEntry);
    }

    // Unset bank and entry are stored as 0xFFFF and come back as 65535 and 0xFFFFFFFF.
    ASSERT_TRUE(WriteProgram("unset.kxrk", {1}, 0xFFFFFFFF, 0xFFFFFFFF, 0,
                             CBINFileOutputStream::eVersion0));
    CMetaData meta;
    CBINFileInputStream in(WxPath("unset.kxrk"), meta, eVerify);
    ASSERT_TRUE(in.IsOk());
    EXPECT_EQ(meta.GetBank(), 65535u);
    EXPECT_EQ(meta.GetEntry(), 0xFFFFFFFFu);
}

TEST_F(BINFile, ReadsStayInsideTheBody)
{
    WriteBytes(Path("Kit 005.kxrk"), kKit005);
    CMetaData meta;
    CBINFileInputStream in(WxPath("Kit 005.kxrk"), meta, eVerify);
    ASSERT_TRUE(in.IsOk());

    // The filler 0xEE shows where a read stopped. Of the 100 bytes asked for, 3 arrive, and the
    // fourth byte stays 0xEE instead of becoming 0xA9, the first footer byte.
    Bytes buffer(100, 0xEE);
    in.Read(buffer.data(), 100);
    EXPECT_EQ(in.LastRead(), 3u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), (Bytes{1, 2, 3, 0xEE}));
    in.Read(buffer.data(), 100);
    EXPECT_EQ(in.LastRead(), 0u);

    // Valid positions run from 0 to size - 1, here 0 to 2. Seeking to the end itself is refused
    // with -1, although reading can leave the stream there.
    EXPECT_EQ(in.SetPos(in.GetSize()), -1);
    EXPECT_EQ(in.SetPos(-1), -1);
    EXPECT_EQ(in.SetPos(1), 1);
    EXPECT_EQ(in.GetPos(), 1);
    in.Read(buffer.data(), 100);
    // From position 1 of a 3-byte body two bytes are left.
    EXPECT_EQ(in.LastRead(), 2u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 2), (Bytes{2, 3}));

    // Closing keeps the position; reopening restores it.
    EXPECT_EQ(in.SetPos(2), 2);
    EXPECT_EQ(in.Close(), eSuccess);
    EXPECT_FALSE(in.IsOpen());
    EXPECT_FALSE(in.IsOk());
    EXPECT_EQ(in.Open(), eSuccess);
    EXPECT_TRUE(in.IsOk());
    EXPECT_EQ(in.GetPos(), 2);
    // Opening a stream that is already open succeeds as well.
    EXPECT_EQ(in.Open(), eSuccess);
}

TEST_F(BINFile, LazyCrcIsComputedOnceAndOnlyWhenAsked)
{
    const Bytes body = {1, 2, 3};
    WriteBytes(Path("Kit 005.kxrk"), kKit005);
    // Overwrites the body in place (the open streams see the change) and fixes the footer.
    const auto replaceBody = [&]
    {
        // Three bytes replace three, so the file keeps its 29 bytes and only content and footer
        // change under an open stream.
        WriteBytes(Path("Kit 005.kxrk"),
                   WithFooter(Concat(Bytes(kKit005.begin(), kKit005.begin() + 24), {7, 7, 7})));
    };

    {
        // Verified at open: the CRC is already known, the file is not read again.
        CMetaData meta;
        CBINFileInputStream in(WxPath("Kit 005.kxrk"), meta, eVerify);
        ASSERT_TRUE(in.IsOk());
        replaceBody();
        // The file now holds 7, 7, 7; getting the CRC of 1, 2, 3 proves that the value was kept
        // from opening.
        EXPECT_EQ(meta.GetCRC(), Crc32X(body));
    }
    // Puts the original back, because the next block expects to read 1, 2, 3 first.
    WriteBytes(Path("Kit 005.kxrk"), kKit005);
    {
        // Not verified: the first GetCRC reads the file, later ones use the kept value.
        CMetaData meta;
        meta.SetCRC(0xABCDEF01); // left over from another file: must not stand
        CBINFileInputStream in(WxPath("Kit 005.kxrk"), meta, eNoVerify);
        ASSERT_TRUE(in.IsOk());
        // The stream has installed itself as the hook that GetCRC turns to while the CRC is
        // unknown.
        EXPECT_EQ(meta.GetLazyCRC(), &in);
        EXPECT_EQ(meta.GetCRC(), Crc32X(body));
        replaceBody();
        EXPECT_EQ(meta.GetCRC(), Crc32X(body));
        // Once verified, the hook computes the CRC afresh.
        unsigned fresh = 0;
        // Calling the hook directly goes past the value kept in the metadata, so it sees the
        // replaced body.
        EXPECT_EQ(in.LazyCRC_GetCRC(&fresh), eSuccess);
        EXPECT_EQ(fresh, Crc32X({7, 7, 7}));
    }

    // The stream's end clears the hook, so the metadata may outlive it.
    CMetaData meta;
    {
        CBINFileInputStream in(WxPath("Kit 005.kxrk"), meta, eNoVerify);
        ASSERT_TRUE(in.IsOk());
    }
    // Nobody asked for the CRC while the stream lived, so it stays unknown afterwards; the default
    // hook cannot supply one.
    EXPECT_EQ(meta.GetLazyCRC(), &CMetaData::s_defaultHook);
    EXPECT_EQ(meta.GetCRC(), 0xFFFFFFFFu);
}

TEST_F(BINFile, CrcPassCoversTheAskedRangesAndRestoresThePosition)
{
    Bytes bytes(600000);
    // i * 13 alone repeats every 256 bytes. Adding i >> 9 makes neighbouring 512-byte blocks
    // differ, so a skipped or repeated block would show in the CRC.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13 + (i >> 9));
    WriteBytes(Path("big"), bytes);
    wxFFileInputStream stream(WxPath("big"), "rb");
    // A position other than 0, so that the TellI check below can tell restoring from rewinding.
    stream.SeekI(123);

    struct SCase
    {
        unsigned start;
        unsigned tail;
    };
    // The CRC-16 runs from byte 0 to the tail, the CRC-32X from start to the tail. For {24, 2}
    // that is bytes 0 to 599997 and 24 to 599997, the ranges of a version-0 file; {44, 0} matches
    // version 1.
    for (const SCase& c : {SCase{24, 2}, SCase{44, 0}, SCase{0, 0}, SCase{600000, 0},
                           SCase{10, 600000}, SCase{10, 700000}})
    {
        SCOPED_TRACE(std::to_string(c.start) + "/" + std::to_string(c.tail));
        unsigned short crc16 = 0;
        unsigned crc32 = 0;
        EXPECT_EQ(S_CalcCRC(stream, c.start, c.tail, &crc16, &crc32), eSuccess);
        // A tail as long as the file or longer leaves nothing to cover; plain subtraction would
        // wrap for 700000.
        const size_t end = c.tail >= bytes.size() ? 0 : bytes.size() - c.tail;
        // Start is clamped to the end: {600000, 0} still has a full CRC-16 but an empty CRC-32X
        // range, and {10, 700000} has both empty.
        const size_t start = c.start < end ? c.start : end;
        EXPECT_EQ(crc16, Tirra::CRC::CCRC16(bytes.data(), static_cast<unsigned>(end)).Get());
        EXPECT_EQ(
            crc32,
            Tirra::CRC::CCRC32X(bytes.data() + start, static_cast<unsigned>(end - start)).Get());
        EXPECT_EQ(stream.TellI(), 123);
        // Both results are optional; null pointers are accepted.
        EXPECT_EQ(S_CalcCRC(stream, c.start, c.tail, nullptr, nullptr), eSuccess);
    }
}

TEST_F(BINFile, OutputKeepsTheDateOfTheMetadataAndReportsFailures)
{
    CMetaData meta;
    meta.SetFileType(CFileType(wxString("kxrk")));
    const wxDateTime when(3, wxDateTime::Jan, 2022, 9, 30, 15);
    meta.SetDate(when);
    ASSERT_TRUE(WriteProgram("dated.kxrk", {1, 2}, 0, 1, 2, CBINFileOutputStream::eVersion0, meta));
    EXPECT_EQ(Oskel::FileSystem::Fix_GetModificationTime(WxPath("dated.kxrk")), when);

    // A file that cannot be created.
    CBINFileOutputStream missing(WxPath("no/such/folder/x.kxrk"), meta,
                                 CBINFileOutputStream::eVersion0);
    EXPECT_FALSE(missing.IsOk());
    EXPECT_EQ(missing.GetResult(), eFileError);

    // A write that fails (the device is full) is not finished as a valid program file.
    CBINFileOutputStream full("/dev/full", meta, CBINFileOutputStream::eVersion0);
    ASSERT_TRUE(full.IsOk());
    // 1 MiB is far more than stdio usually buffers, so the failure shows in Write itself and not
    // first in Close.
    const Bytes body(1 << 20, 0x55);
    full.Write(body.data(), static_cast<unsigned long>(body.size()));
    EXPECT_LT(full.LastWrite(), body.size());
    EXPECT_FALSE(full.Close());
    EXPECT_NE(full.GetResult(), eSuccess);
}

TEST_F(BINFile, OutputPositionsAreRelativeToTheBody)
{
    CMetaData meta;
    meta.SetFileType(CFileType(wxString("kxr"))); // three letters: NUL-padded
    CBINFileOutputStream out(WxPath("pos.kxr"), meta, CBINFileOutputStream::eVersion0);
    ASSERT_TRUE(out.IsOk());
    EXPECT_EQ(out.GetStreamType(), eStreamBIN);
    // Position 0 is the first body byte, file offset 24; the header written before it is not
    // counted.
    EXPECT_EQ(out.GetPos(), 0);
    out.Write("abcd", 4);
    EXPECT_EQ(out.LastWrite(), 4u);
    EXPECT_EQ(out.GetPos(), 4);
    EXPECT_EQ(out.SetPos(1), 1);
    out.Write("X", 1);
    // Unlike the position, the output size includes the header: 24 + 4 = 28. Overwriting 'b' at
    // position 1 does not enlarge it, and Close adds the 2 footer bytes to make 30.
    EXPECT_EQ(out.GetSize(), 28);
    ASSERT_TRUE(out.Close());

    const Bytes file = ReadBytes(Path("pos.kxr"));
    ASSERT_EQ(file.size(), 30u);
    EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 12), (Bytes{'k', 'x', 'r', 0}));
    EXPECT_EQ(Bytes(file.begin() + 24, file.begin() + 28), (Bytes{'a', 'X', 'c', 'd'}));
    // The footer must match the bytes as they finally stand, with the overwritten 'X', not as they
    // were first written.
    EXPECT_EQ(file, WithFooter(Bytes(file.begin(), file.end() - 2)));
}

// A buffer gets exactly the bytes a file gets from the same writes, and the stream reports the
// same positions and sizes on the way.
TEST_F(BINFile, OutputToMemoryGivesTheBytesOfAFile)
{
    Bytes large(40000);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i * 31 + (i >> 8));
    struct SStep
    {
        long long pos; // SetPos(pos) before the write; -1: write where the last one ended
        Bytes data;
    };
    struct SCase
    {
        const char* what;
        CBINFileOutputStream::EVersion version;
        std::vector<SStep> steps;
    };
    // Traced results: "abcd" becomes "aXcd" and then "YZcd"; the version-1 gap case ends as 1, 0,
    // 4, 0, 0, 2, 3; the write at 300 gives 300 zeros and a 7, a file of 24 + 301 + 2 = 327 bytes.
    const SCase cases[] = {
        {"empty body, version 0", CBINFileOutputStream::eVersion0, {}},
        {"empty body, version 1", CBINFileOutputStream::eVersion1, {}},
        {"one write, version 0", CBINFileOutputStream::eVersion0, {{-1, {1, 2, 3}}}},
        {"a large body in pieces, version 1",
         CBINFileOutputStream::eVersion1,
         {{-1, large}, {-1, {9}}, {-1, large}}},
        {"overwriting inside the body",
         CBINFileOutputStream::eVersion0,
         {{-1, {'a', 'b', 'c', 'd'}}, {1, {'X'}}, {0, {'Y', 'Z'}}}},
        {"a write past the end leaves zeros before it",
         CBINFileOutputStream::eVersion1,
         {{-1, {1}}, {5, {2, 3}}, {2, {4}}}},
        {"a write past the end, version 0", CBINFileOutputStream::eVersion0, {{300, {7}}}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CMetaData meta;
        meta.SetBank(0x42);
        meta.SetEntry(5);
        meta.SetVersion(3);
        meta.SetFileType(CFileType(wxString("kxrk")));
        meta.SetDate(wxDateTime(3, wxDateTime::Jan, 2022, 9, 30, 15));
        Bytes memory(100, 0xEE); // left from an earlier program: replaced, as a file is
        CBINFileOutputStream toFile(WxPath("same.kxrk"), meta, c.version);
        // The sink writes into memory, which is declared before the stream and so outlives it.
        CBINFileOutputStream toMemory(COutputSink("same.kxrk", memory), meta, c.version);
        ASSERT_TRUE(toFile.IsOk());
        ASSERT_TRUE(toMemory.IsOk());
        EXPECT_EQ(toMemory.GetResult(), eSuccess);
        EXPECT_EQ(toMemory.GetFileName(), "same.kxrk");
        EXPECT_EQ(toMemory.GetSize(), toFile.GetSize());
        for (const SStep& step : c.steps)
        {
            if (step.pos >= 0)
            {
                // Comparing the two return values also covers seeks past the current end, which
                // the gap cases rely on.
                EXPECT_EQ(toMemory.SetPos(step.pos), toFile.SetPos(step.pos));
            }
            const auto size = static_cast<unsigned long>(step.data.size());
            toFile.Write(step.data.data(), size);
            toMemory.Write(step.data.data(), size);
            EXPECT_EQ(toMemory.LastWrite(), size);
            EXPECT_EQ(toFile.LastWrite(), size);
            EXPECT_EQ(toMemory.GetPos(), toFile.GetPos());
            EXPECT_EQ(toMemory.GetSize(), toFile.GetSize());
        }
        EXPECT_TRUE(toFile.Close());
        EXPECT_TRUE(toMemory.Close());
        // A closed stream is no longer ok even after success, so the outcome has to be taken from
        // Close.
        EXPECT_FALSE(toMemory.IsOk());
        // Compared after both Close calls, since the checksums depend on the complete body.
        EXPECT_EQ(memory, ReadBytes(Path("same.kxrk")));
    }
}

TEST(PlainFile, MetadataComesFromTheFileNameAndSystem)
{
    CScratchDir dir;
    const Bytes bytes = {5, 6, 7, 8, 9};
    WriteBytes(dir.Sub("Program.kxrkit"), bytes);
    CMetaData meta;
    CKelmFileInputStream in(Wx(dir.Sub("Program.kxrkit")), meta);
    ASSERT_TRUE(in.IsOk());
    EXPECT_EQ(in.GetStreamType(), eStreamPlain);
    // The longer extension "kxrkit" has to give the same type as "kxrk".
    EXPECT_EQ(meta.GetFileType(), CFileType(wxString("kxrk")));
    EXPECT_EQ(meta.GetName(), "Program");
    EXPECT_EQ(meta.GetSize(), 5u);
    EXPECT_EQ(meta.GetBank(), 0xFFFFFFFFu);
    EXPECT_EQ(meta.GetEntry(), 0xFFFFFFFFu);
    EXPECT_EQ(meta.GetCategory(), 0xFFFFFFFFu);
    // Opening a plain file sets the version to 0, whereas untouched metadata has 0xFFFFFFFF; bank,
    // entry and category stay unset.
    EXPECT_EQ(meta.GetVersion(), 0u);
    EXPECT_TRUE(meta.GetDate().IsValid());
    EXPECT_EQ(in.GetSize(), 5);
    Bytes read(10);
    in.Read(read.data(), 10);
    EXPECT_EQ(in.LastRead(), 5u);
    EXPECT_EQ(Bytes(read.begin(), read.begin() + 5), bytes);
    // A read cut short by the end of the file leaves an EOF error behind, even though its 5 bytes
    // are good; the seek back to 0 clears it.
    EXPECT_EQ(in.GetLastError(), eStreamEOFError);
    EXPECT_EQ(in.SetPos(0), 0);
    EXPECT_EQ(in.GetLastError(), eSuccess);

    CMetaData missingMeta;
    CKelmFileInputStream missing(Wx(dir.Sub("missing")), missingMeta);
    EXPECT_FALSE(missing.IsOk());
    // A missing file gives eStreamError here, while CBINFileInputStream reports eFileError for it.
    EXPECT_EQ(missing.GetResult(), eStreamError);
}

TEST(ErrorString, EveryResultHasItsText)
{
    // The index is the numeric value of EResult, so a value inserted in the enumeration needs its
    // text at the same place and a new loop limit below.
    const char* texts[] = {"Success",
                           "Error",
                           "Header error",
                           "Checksum error (File seems broken)",
                           "Argument error",
                           "File error",
                           "Internal error",
                           "Tag error",
                           "Unsupported version",
                           "Memory error",
                           "Stream open error",
                           "Stream read error",
                           "Undefined error",
                           "Stream seek error",
                           "Stream EOF error",
                           "Stream error",
                           "Stream close error",
                           "File is too small",
                           "Stream type error"};
    for (int i = 0; i < 19; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(GetErrorString(static_cast<EResult>(i)), texts[i]);
    }
    // Values past the last one share the text of value 12 instead of reading beyond the table.
    EXPECT_EQ(GetErrorString(static_cast<EResult>(19)), "Undefined error");
    EXPECT_EQ(GetErrorString(static_cast<EResult>(1000)), "Undefined error");
}

TEST(MetaData, DefaultsConstructionAndCopy)
{
    const CMetaData empty;
    EXPECT_EQ(empty.GetBank(), 0xFFFFFFFFu);
    EXPECT_EQ(empty.GetEntry(), 0xFFFFFFFFu);
    EXPECT_EQ(empty.GetName(), "");
    EXPECT_EQ(empty.GetCRC(), 0xFFFFFFFFu);
    EXPECT_EQ(empty.GetSize(), 0xFFFFFFFFu);
    EXPECT_EQ(empty.GetFileType(), CFileType::s_kInvalid);
    EXPECT_FALSE(empty.GetDate().IsValid());
    EXPECT_EQ(empty.GetVersion(), 0xFFFFFFFFu);
    EXPECT_EQ(empty.GetCategory(), 0xFFFFFFFFu);
    EXPECT_EQ(empty.GetLazyCRC(), &CMetaData::s_defaultHook);

    const wxDateTime when(1, wxDateTime::Jan, 2020);
    // The arguments are bank, entry, name, CRC, size, type, date, version and category; several
    // are plain numbers, so a swapped pair would still compile.
    CMetaData full(1, 2, "Kit 002", 0x1234, 248, CFileType(wxString("kxrk")), when, 5, 6);
    const CMetaData copy(full);
    EXPECT_EQ(copy.GetBank(), 1u);
    EXPECT_EQ(copy.GetEntry(), 2u);
    EXPECT_EQ(copy.GetName(), "Kit 002");
    EXPECT_EQ(copy.GetCRC(), 0x1234u);
    EXPECT_EQ(copy.GetSize(), 248u);
    EXPECT_EQ(copy.GetFileType(), CFileType(wxString("kxrk")));
    EXPECT_EQ(copy.GetDate(), when);
    EXPECT_EQ(copy.GetVersion(), 5u);
    EXPECT_EQ(copy.GetCategory(), 6u);

    // Without a hook an unknown CRC stays unknown.
    full.SetCRC(0xFFFFFFFF);
    // Null selects the default hook and is not stored, as GetLazyCRC shows below.
    full.SetLazyCRC(nullptr);
    EXPECT_EQ(full.GetCRC(), 0xFFFFFFFFu);
    EXPECT_EQ(full.GetLazyCRC(), &CMetaData::s_defaultHook);
}

} // namespace

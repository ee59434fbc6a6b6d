/*
 * Builds QOR and BIN files byte by byte in a scratch directory and checks what the input streams
 * make of them. Opening a QOR stream checks the header, then the byte sum if asked to, then the
 * body format, and fills a CMetaData along the way. The factory in CKelmFileInput picks a plain,
 * BIN or QOR stream by content, looks into BIN files that wrap a QOR body, and lets an IConvert
 * hook move the program to another bank and entry. The metadata object must outlive the stream
 * that fills it.
 */
#include "Oskel/FileStream/QORFileStream.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FilesTestSupport.h"
#include "Oskel/FileStream/BINFileStream.h"
#include "Oskel/FileStream/KelmFileInput.h"
#include "messaging/CRC.h"
#include "messaging/Checksum.h"

using namespace Oskel::FileStream;
using Oskel::FileSystem::CFileType;
using namespace FilesTest;

namespace
{

// Not used by name. Its initialiser sets up wxWidgets for the program.
const auto& g_wx = Kettro::Test::UseWx();

// The defaults describe a file that opens without error, so a test changes just the field it is
// about.
struct SQOR
{
    unsigned headerVersion = 0x0450;
    unsigned bodyFormat = 0x0440;
    std::uint8_t mainType = 3;
    std::uint8_t minor = 2;
    // Stored one higher than the entry, which leaves 0 free to mean that none is set: 8 reads back
    // as entry 7, and 0 as 0xFFFFFFFF.
    std::uint8_t entryPlusOne = 8;
    size_t size = 300;
};

// A QOR file: header, 103-byte block, payload; the byte sum at offset 6 matches.
Bytes MakeQOR(const SQOR& q)
{
    // Never shorter than header and block together, 22 + 103 = 125 bytes, so that the write to
    // index 124 stays inside.
    Bytes bytes(q.size < 125 ? 125 : q.size);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 5 + 1);
    const Bytes magic = {'C', 'Q', 'O', 'R'};
    std::copy(magic.begin(), magic.end(), bytes.begin());
    // Two-byte fields in this format have their high byte first, so 0x0450 is stored as 04 50.
    bytes[4] = static_cast<std::uint8_t>(q.headerVersion >> 8);
    bytes[5] = static_cast<std::uint8_t>(q.headerVersion);
    bytes[22] = static_cast<std::uint8_t>(q.bodyFormat >> 8);
    bytes[23] = static_cast<std::uint8_t>(q.bodyFormat);
    bytes[24] = q.mainType;
    bytes[26] = q.minor;
    bytes[124] = q.entryPlusOne;
    // Taken after the fields from offset 22 on are in place, because it covers them. The sum
    // itself goes to offsets 6 to 9, outside the covered range, so storing it does not change it.
    const unsigned sum =
        Tirra::Checksum::Get32(bytes.data() + 22, static_cast<unsigned>(bytes.size() - 22), 0);
    bytes[6] = static_cast<std::uint8_t>(sum >> 24);
    bytes[7] = static_cast<std::uint8_t>(sum >> 16);
    bytes[8] = static_cast<std::uint8_t>(sum >> 8);
    bytes[9] = static_cast<std::uint8_t>(sum);
    return bytes;
}

// A version-0 BIN file around body.
Bytes MakeBIN(const Bytes& body, const char* type, std::uint16_t bank, std::uint16_t entry,
              unsigned version, std::uint32_t headerVersion = 0)
{
    // The number fields of this format have their low byte first, unlike those of a QOR file. Only
    // the lowest byte of headerVersion is written.
    Bytes b = {'C', 'B', 'I', 'N', static_cast<std::uint8_t>(headerVersion), 0, 0, 0};
    // Reads exactly four characters. A three-letter type such as "qor" supplies its terminating
    // zero as the fourth, so shorter names must not be passed.
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(type[i]));
    b.insert(b.end(),
             {static_cast<std::uint8_t>(bank), static_cast<std::uint8_t>(bank >> 8),
              static_cast<std::uint8_t>(entry), static_cast<std::uint8_t>(entry >> 8), 0xFF, 0xFF,
              0xFF, 0xFF, static_cast<std::uint8_t>(version),
              static_cast<std::uint8_t>(version >> 8), static_cast<std::uint8_t>(version >> 16),
              static_cast<std::uint8_t>(version >> 24)});
    b.insert(b.end(), body.begin(), body.end());
    // Covers the 24 header bytes and the body, and is appended with its low byte first. A two-byte
    // body therefore gives a file of 28 bytes.
    const unsigned short crc = Tirra::CRC::CCRC16(b.data(), static_cast<unsigned>(b.size())).Get();
    b.push_back(static_cast<std::uint8_t>(crc));
    b.push_back(static_cast<std::uint8_t>(crc >> 8));
    return b;
}

class QORFile : public ::testing::Test
{
protected:
    wxString Write(const std::string& name, const Bytes& bytes)
    {
        WriteBytes(m_dir.Sub(name), bytes);
        return Wx(m_dir.Sub(name));
    }

    CScratchDir m_dir;
};

TEST_F(QORFile, OpensWithItsMetadataFromHeaderAndBlock)
{
    SQOR q;
    q.size = 1000;
    const wxString path = Write("Packed.qor", MakeQOR(q));
    CMetaData meta;
    CQORFileInputStream in(path, meta, eVerify);
    ASSERT_TRUE(in.IsOk());
    EXPECT_EQ(in.GetStreamType(), eStreamQOR);
    EXPECT_EQ(in.GetSize(), 1000);
    EXPECT_EQ(in.GetPos(), 0);
    // The name comes from the file name without its extension, as the test puts no name into the
    // bytes.
    EXPECT_EQ(meta.GetName(), "Packed");
    EXPECT_EQ(meta.GetSize(), 1000u);
    // The main type serves as the bank. The entry is the stored 8 less one.
    EXPECT_EQ(meta.GetBank(), 3u);
    EXPECT_EQ(meta.GetEntry(), 7u);
    EXPECT_EQ(meta.GetCategory(), 0xFFFFFFFFu);
    // This is the version in the header, 0x0450, and not the body format, which is 0x0440 here.
    EXPECT_EQ(meta.GetVersion(), 0x0450u);
    EXPECT_EQ(meta.GetFileType(), CFileType::s_kQOR);
    EXPECT_TRUE(meta.GetDate().IsValid());

    q.entryPlusOne = 0;
    CMetaData noEntry;
    CQORFileInputStream unset(Write("NoEntry.qor", MakeQOR(q)), noEntry, eVerify);
    ASSERT_TRUE(unset.IsOk());
    EXPECT_EQ(noEntry.GetEntry(), 0xFFFFFFFFu);
}

TEST_F(QORFile, HeaderVersionsAndBodyFormatsAreCheckedAgainstTheirLists)
{
    struct SCase
    {
        unsigned headerVersion;
        unsigned bodyFormat;
        bool isQOR;       // S_IsQOR looks at the header only
        EResult opening;  // the stream's result
        EResult mainType; // S_GetMainType
    };
    // The pairs probe the edges of the accepted values. For the header 0x0423 passes and 0x0422
    // fails, and 0x0430 passes and 0x0431 fails. For the body format 0x0407 passes and 0x0406
    // fails. In the last three rows the header is good, so S_IsQOR says true although the file
    // does not open.
    const SCase cases[] = {
        {0x0423, 0x0440, true, eSuccess, eSuccess},
        {0x042F, 0x0407, true, eSuccess, eSuccess},
        {0x0430, 0x042F, true, eSuccess, eSuccess},
        {0x0440, 0x0430, true, eSuccess, eSuccess},
        {0x0464, 0x0464, true, eSuccess, eSuccess},
        {0x0422, 0x0440, false, eHeaderError, eUnsupportedVersion},
        {0x0431, 0x0440, false, eHeaderError, eUnsupportedVersion},
        {0x0441, 0x0440, false, eHeaderError, eUnsupportedVersion},
        {0x0465, 0x0440, false, eHeaderError, eUnsupportedVersion},
        {0x0450, 0x0406, true, eHeaderError, eUnsupportedVersion},
        {0x0450, 0x0431, true, eHeaderError, eUnsupportedVersion},
        {0x0450, 0x0460, true, eHeaderError, eUnsupportedVersion},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.headerVersion) + "/" + std::to_string(c.bodyFormat));
        SQOR q;
        q.headerVersion = c.headerVersion;
        q.bodyFormat = c.bodyFormat;
        // Differs from the default 3 and from the -1 below, so the value read back can only come
        // from the file.
        q.mainType = 9;
        const wxString path = Write("x.qor", MakeQOR(q));
        CMetaData meta;
        CQORFileInputStream in(path, meta, eVerify);
        EXPECT_EQ(in.GetResult(), c.opening);
        // The static functions work on the stream's bytes and can be asked even when opening has
        // failed.
        EXPECT_EQ(CQORFileInputStream::S_IsQOR(in), c.isQOR);
        int type = -1;
        EXPECT_EQ(CQORFileInputStream::S_GetMainType(in, &type), c.mainType);
        // On failure the caller's variable must be left as it was.
        EXPECT_EQ(type, c.mainType == eSuccess ? 9 : -1);
    }
}

TEST_F(QORFile, ChecksumCoversEverythingFromOffset22)
{
    Bytes bytes = MakeQOR(SQOR());
    // Computed before the byte is changed, so it equals the sum stored in the file.
    const unsigned sum =
        Tirra::Checksum::Get32(bytes.data() + 22, static_cast<unsigned>(bytes.size() - 22), 0);
    // Index 200 was filled with 200 * 5 + 1 = 1001, whose low byte is E9. Adding one does not
    // wrap, so the true sum is now exactly one above the stored one, which the checks with sum and
    // sum + 1 rely on.
    bytes[200] = static_cast<std::uint8_t>(bytes[200] + 1); // 0xE9 becomes 0xEA
    const wxString path = Write("Broken.qor", bytes);

    CMetaData checked;
    CQORFileInputStream strict(path, checked, eVerify);
    EXPECT_EQ(strict.GetResult(), eChecksumError);
    EXPECT_EQ(GetErrorString(strict.GetResult()), "Checksum error (File seems broken)");

    CMetaData trusted;
    CQORFileInputStream lenient(path, trusted, eNoVerify);
    ASSERT_TRUE(lenient.IsOk());
    EXPECT_EQ(trusted.GetBank(), 3u);
    EXPECT_EQ(lenient.VerifyChecksum(sum), eChecksumError);
    EXPECT_EQ(lenient.VerifyChecksum(sum + 1), eSuccess);
    // Checking reads through the file but must put the position back, so that a reader afterwards
    // starts at the beginning.
    EXPECT_EQ(lenient.GetPos(), 0);

    // More than one 64 KiB chunk: each chunk's sum starts from the last.
    SQOR big;
    // From offset 22 on there are 199978 bytes, which is three full chunks of 65536 and a shorter
    // fourth one.
    big.size = 200000;
    CMetaData bigMeta;
    CQORFileInputStream large(Write("Big.qor", MakeQOR(big)), bigMeta, eVerify);
    EXPECT_TRUE(large.IsOk());
}

TEST_F(QORFile, VersionHasAFormatOnlyForThreeHeaderVersions)
{
    struct SCase
    {
        unsigned headerVersion;
        std::uint8_t minor;
        EResult expected;
        unsigned version;
    };
    // The version is a hundreds figure that depends on the header version, plus ten times the
    // minor number: 0x0440 with 3 gives 400 + 30 = 430, and 0x0464 with 9 gives 600 + 90 = 690.
    // The last two rows open as QOR files but have no such figure, so the result is an error and
    // the variable stays 0.
    const SCase cases[] = {
        {0x0440, 3, eSuccess, 430},          {0x0450, 0, eSuccess, 500},
        {0x0464, 9, eSuccess, 690},          {0x0423, 2, eUnsupportedVersion, 0},
        {0x0430, 2, eUnsupportedVersion, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.headerVersion);
        SQOR q;
        q.headerVersion = c.headerVersion;
        q.minor = c.minor;
        CMetaData meta;
        CQORFileInputStream in(Write("v.qor", MakeQOR(q)), meta, eVerify);
        ASSERT_TRUE(in.IsOk());
        unsigned version = 0;
        EXPECT_EQ(CQORFileInputStream::S_GetVersion(in, &version), c.expected);
        EXPECT_EQ(version, c.version);
    }

    Bytes notQOR = MakeQOR(SQOR());
    notQOR[1] = 'X';
    CMetaData meta;
    // Opened as a plain stream, since the static functions accept other kinds of stream too and
    // must notice the wrong tag themselves.
    CKelmFileInputStream plain(Write("n.qor", notQOR), meta);
    unsigned version = 0;
    int type = 0;
    EXPECT_EQ(CQORFileInputStream::S_GetVersion(plain, &version), eTagError);
    EXPECT_EQ(CQORFileInputStream::S_GetMainType(plain, &type), eTagError);
}

// Files shorter than the header (22 bytes) or the block (125 bytes) fail their checks.
TEST_F(QORFile, FilesTooShortForHeaderOrBlockFailTheirChecks)
{
    const Bytes whole = MakeQOR(SQOR());
    struct SCase
    {
        size_t size;
        bool isQOR;
        EResult verified;
        EResult unverified;
        EResult mainType;
    };
    // With 22 bytes the header is whole but nothing is left to sum, so the check fails against the
    // stored sum. Without the check, opening gets as far as the missing block and reports a header
    // error. With 124 bytes the body format is there, but the block is one byte short and is
    // refused as a whole.
    const SCase cases[] = {
        {0, false, eHeaderError, eHeaderError, eTagError},
        {10, false, eHeaderError, eHeaderError, eTagError},
        {22, true, eChecksumError, eHeaderError, eUnsupportedVersion},
        {124, true, eChecksumError, eHeaderError, eUnsupportedVersion},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.size);
        const wxString path = Write("short.qor", Bytes(whole.begin(), whole.begin() + c.size));
        CMetaData meta;
        CQORFileInputStream verified(path, meta, eVerify);
        EXPECT_EQ(verified.GetResult(), c.verified);
        CQORFileInputStream unverified(path, meta, eNoVerify);
        EXPECT_EQ(unverified.GetResult(), c.unverified);
        EXPECT_EQ(CQORFileInputStream::S_IsQOR(unverified), c.isQOR);
        int type = 0;
        EXPECT_EQ(CQORFileInputStream::S_GetMainType(unverified, &type), c.mainType);
        // Neither attempt may leave half-read values behind, so the bank still reads as unset.
        EXPECT_EQ(meta.GetBank(), 0xFFFFFFFFu);
    }
}

// Records the arguments and moves every program to bank 9, entry 11.
class CMoveConvert : public IConvert
{
public:
    // Returns 0 to say that the new location counts. The method is const, so the members that keep
    // the arguments are mutable.
    int ConvertLocation(const CFileType& fileType, EStreamType streamType, unsigned category,
                        unsigned bank, unsigned entry, unsigned* newBank,
                        unsigned* newEntry) const override
    {
        m_fileType = fileType;
        m_streamType = streamType;
        m_category = category;
        m_bank = bank;
        m_entry = entry;
        *newBank = 9;
        *newEntry = 11;
        return 0;
    }

    mutable CFileType m_fileType;
    mutable EStreamType m_streamType = eStreamPlain;
    mutable unsigned m_category = 0;
    mutable unsigned m_bank = 0;
    mutable unsigned m_entry = 0;
};

TEST_F(QORFile, FactoryChoosesTheStreamByContent)
{
    Bytes v2 = MakeBIN({1, 2}, "kxrk", 1, 2, 3);
    // The checksum at the end is not renewed, and the expected result is still the unsupported
    // version. So the version must be checked before the checksum.
    v2[4] = 2;
    Bytes damaged = MakeBIN({1, 2}, "kxrk", 1, 2, 3);
    // The header takes 24 bytes, so this is the second byte of the body.
    damaged[25] ^= 0xFF;
    struct SCase
    {
        const char* what;
        Bytes bytes;
        EStreamType kind;
        EResult expected;
    };
    const SCase cases[] = {
        {"25 bytes that are neither", Bytes(25, 'x'), eStreamPlain, eSuccess},
        {"empty file", Bytes(), eStreamPlain, eSuccess},
        {"BIN file", MakeBIN({1, 2, 3}, "kxrk", 1, 2, 3), eStreamBIN, eSuccess},
        {"BIN file, header version 2", v2, eStreamBIN, eUnsupportedVersion},
        {"BIN file, damaged body", damaged, eStreamBIN, eChecksumError},
        {"QOR file", MakeQOR(SQOR()), eStreamQOR, eSuccess},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The file has the same name and extension in each case, so the kind of stream can only
        // come from the content.
        CKelmFileInput input(Write("prog.kxrk", c.bytes));
        CMetaData meta; // outlives the stream that fills it
        std::unique_ptr<CKelmFileInputStreamBase> stream;
        EXPECT_EQ(input.CreateStream(stream, meta, IConvert::GetDefault(), eVerify), c.expected);
        // A file that is recognised but faulty still yields a stream along with its error, so the
        // caller can see which kind it is. Only the missing file below yields none.
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->GetStreamType(), c.kind);
        EXPECT_EQ(stream->IsOk(), c.expected == eSuccess);
    }

    CKelmFileInput missing(Wx(m_dir.Sub("missing.kxrk")));
    CMetaData meta; // outlives the stream that fills it
    std::unique_ptr<CKelmFileInputStreamBase> stream;
    EXPECT_NE(missing.CreateStream(stream, meta, IConvert::GetDefault(), eVerify), eSuccess);
    EXPECT_FALSE(stream);
}

TEST_F(QORFile, QorBodyInsideABinContainerGivesBankAndVersion)
{
    SQOR q;
    q.mainType = 7;
    q.headerVersion = 0x0450;
    q.minor = 2;
    const Bytes body = MakeQOR(q);
    struct SCase
    {
        const char* type;
        unsigned version; // in the BIN header
        unsigned expectedBank;
        unsigned expectedVersion;
    };
    // The container says bank 5, entry 6, and the body has main type 7, header version 0x0450 and
    // minor 2. For the packed types the bank becomes 7, and an unset version becomes 500 + 20 =
    // 520. The entry is still the container's 6.
    const SCase cases[] = {
        {"qor", 0xFFFFFFFF, 7, 520},         // unset version taken from the body
        {"qorx", 0xFFFFFFFF, 7, 520},        // the second packed-program type
        {"qor", 3, 7, 3},                    // a set version stays
        {"kxrk", 0xFFFFFFFF, 5, 0xFFFFFFFF}, // other types are not looked into
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.type);
        CKelmFileInput input(Write("wrapped.bin", MakeBIN(body, c.type, 5, 6, c.version)));
        CMetaData meta; // outlives the stream that fills it
        std::unique_ptr<CKelmFileInputStreamBase> stream;
        EXPECT_EQ(input.CreateStream(stream, meta, IConvert::GetDefault(), eVerify), eSuccess);
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->GetStreamType(), eStreamBIN);
        EXPECT_EQ(meta.GetBank(), c.expectedBank);
        EXPECT_EQ(meta.GetVersion(), c.expectedVersion);
        EXPECT_EQ(meta.GetEntry(), 6u);
        // Looking into the body moves the position, which must be back at 0 before the stream is
        // handed out.
        EXPECT_EQ(stream->GetPos(), 0);
    }

    // A packed-program type whose body is no QOR file reports why.
    CKelmFileInput input(Write("fake.bin", MakeBIN(Bytes(200, 1), "qor", 5, 6, 0xFFFFFFFF)));
    CMetaData meta; // outlives the stream that fills it
    std::unique_ptr<CKelmFileInputStreamBase> stream;
    EXPECT_EQ(input.CreateStream(stream, meta, IConvert::GetDefault(), eVerify), eTagError);
    // The container itself is valid, so its own bank stays when the body cannot be used.
    EXPECT_EQ(meta.GetBank(), 5u);
}

TEST_F(QORFile, ConvertHookMovesTheProgram)
{
    const wxString path = Write("Kit 002.kxrk", MakeBIN({1, 2, 3}, "kxrk", 1, 2, 3));
    CKelmFileInput input(path);
    {
        CMetaData meta; // outlives the stream that fills it
        std::unique_ptr<CKelmFileInputStreamBase> stream;
        CMoveConvert convert;
        EXPECT_EQ(input.CreateStream(stream, meta, convert, eVerify), eSuccess);
        // The location in the file is bank 1, entry 2. The hook is given those values, recorded
        // below, and its answer replaces them in the metadata.
        EXPECT_EQ(meta.GetBank(), 9u);
        EXPECT_EQ(meta.GetEntry(), 11u);
        EXPECT_EQ(convert.m_fileType, CFileType(wxString("kxrk")));
        EXPECT_EQ(convert.m_streamType, eStreamBIN);
        EXPECT_EQ(convert.m_category, 0xFFFFFFFFu);
        EXPECT_EQ(convert.m_bank, 1u);
        EXPECT_EQ(convert.m_entry, 2u);
    }
    {
        CMetaData meta; // outlives the stream that fills it
        std::unique_ptr<CKelmFileInputStreamBase> stream;
        // The same file with the default hook keeps its own location, which shows that the move
        // above came from the hook alone.
        EXPECT_EQ(input.CreateStream(stream, meta, IConvert::GetDefault(), eVerify), eSuccess);
        EXPECT_EQ(meta.GetBank(), 1u);
        EXPECT_EQ(meta.GetEntry(), 2u);
    }
    unsigned bank = 0;
    unsigned entry = 0;
    // The default hook declines with a value other than 0 and must not touch the two outputs, so
    // both are still 0 afterwards.
    EXPECT_NE(
        IConvert::GetDefault().ConvertLocation(CFileType(), eStreamPlain, 0, 1, 2, &bank, &entry),
        0);
    EXPECT_EQ(bank, 0u);
    EXPECT_EQ(entry, 0u);
}

} // namespace

/*
 * Checks the CRC-16, both CRC-32 variants, the plain byte sums and the version number helpers.
 * Known values pin the results for the digits 1 to 9 and for no input. Random data then goes
 * through the library and through an independent calculation, a slow loop, zlib or a simple sum,
 * over many lengths, so that the block-wise paths and their leftovers are covered.
 */
#include <messaging/CRC.h>
#include <messaging/Checksum.h>
#include <messaging/Vexa.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

using namespace Tirra;

namespace
{

using Bytes = std::vector<unsigned char>;

// The array also holds a closing zero byte, so the tests pass the length 9 and not its size.
const char kDigits[] = "123456789";

// Bit-at-a-time CRC-16/CCITT-FALSE, independent of the tables.
unsigned short SlowCRC16(const Bytes& bytes)
{
    unsigned crc = 0xFFFF;
    for (unsigned char b : bytes)
    {
        // The byte enters at the top of the 16-bit register, and eight shifts work it through. The
        // mask in the loop is needed because the variable is wider than 16 bits.
        crc ^= static_cast<unsigned>(b) << 8;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) != 0 ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    return static_cast<unsigned short>(crc);
}

Bytes RandomBytes(std::mt19937& rng, size_t n)
{
    Bytes bytes(n);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(rng());
    return bytes;
}

TEST(CRC, CheckValuesOfTheDigitsAndOfNoBytes)
{
    EXPECT_EQ(CRC::CCRC16(kDigits, 9).Get(), 0x29B1);
    EXPECT_EQ(CRC::CCRC16().Get(), 0xFFFF);
    // Zero bytes leave the start value, just as with a register that was never fed.
    EXPECT_EQ(CRC::CCRC16(kDigits, 0).Get(), 0xFFFF);

    EXPECT_EQ(CRC::CCRC32(kDigits, 9).Get(), 0xCBF43926u);
    EXPECT_EQ(CRC::CCRC32().Get(), 0u);
    EXPECT_EQ(CRC::CCRC32X(kDigits, 9).Get(), 0xCBF43926u);
    EXPECT_EQ(CRC::CCRC32X().Get(), 0u);
}

TEST(CRC, CRC16OfTheVersionSpecQueryHeaderGivesItsChecksumByte)
{
    // F0 7D 7F, model 1A, protocol 07, version 00, message 06, value 00
    const unsigned char frame[] = {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x06, 0x00};
    const unsigned short crc = CRC::CCRC16(frame, sizeof frame).Get();
    EXPECT_EQ(crc, 0x2B38);
    // The frame carries only the top seven bits: 0x2B38 >> 9 = 0x15.
    EXPECT_EQ((crc >> 9) & 0x7F, 0x15);
}

// The register after "123456789" is ~0xCBF43926; feeding its four bytes, low byte first, clears
// it. Only CCRC32X reads a cleared register as 0.
TEST(CRC, ARegisterOfZeroReadsAsZeroOnlyInTheXVariant)
{
    Bytes bytes(kDigits, kDigits + 9);
    // The register is 0x340BC6D9, so the bytes appended are D9 C6 0B 34. Each cancels the low byte
    // of the register in turn, which leaves 0.
    const unsigned reg = ~0xCBF43926u;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<unsigned char>(reg >> (8 * i)));
    EXPECT_EQ(CRC::CCRC32(bytes.data(), 13).Get(), 0xFFFFFFFFu);
    EXPECT_EQ(CRC::CCRC32X(bytes.data(), 13).Get(), 0u);
}

TEST(CRC, FeedingInPiecesEqualsFeedingWholeAndResetStartsAgain)
{
    CRC::CCRC16 crc16;
    crc16.CalcBuffer(kDigits, 4);
    crc16.CalcBuffer(kDigits + 4, 5);
    // An empty piece must leave the running value alone.
    crc16.CalcBuffer(kDigits, 0);
    EXPECT_EQ(crc16.Get(), 0x29B1);
    crc16.Reset();
    EXPECT_EQ(crc16.Get(), 0xFFFF);

    CRC::CCRC32X crc32;
    crc32.CalcBuffer(kDigits, 4);
    crc32.CalcBuffer(kDigits + 4, 5);
    EXPECT_EQ(crc32.Get(), 0xCBF43926u);
    crc32.Reset();
    EXPECT_EQ(crc32.Get(), 0u);
}

// Lengths around the odd first byte and the eight-byte steps, at odd and even start addresses,
// against a bit-at-a-time CRC-16 and zlib's CRC-32.
TEST(CRC, MatchReferenceImplementationsForEveryLengthAndAlignment)
{
    std::mt19937 rng(99);
    const Bytes data = RandomBytes(rng, 1100);
    for (size_t offset : {0, 1, 3})
    {
        for (size_t len = 0; len < 70; ++len)
        {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " len " << len);
            // The slow loop takes a vector, so the slice is copied out; the CRC-32 below reads the
            // data in place, where the offset shifts its start address.
            const Bytes slice(data.begin() + offset, data.begin() + offset + len);
            EXPECT_EQ(CRC::CCRC16(slice.data(), len).Get(), SlowCRC16(slice));
            EXPECT_EQ(CRC::CCRC32(data.data() + offset, len).Get(),
                      crc32(0, data.data() + offset, static_cast<uInt>(len)));
        }
    }
    // One long run beside the short ones: 1099 is 137 steps of eight bytes and three left over.
    EXPECT_EQ(CRC::CCRC32(data.data(), 1099).Get(), crc32(0, data.data(), 1099));
}

TEST(Checksum, SumsStartValueAndBytesModuloTheirWidth)
{
    // FF + 02 = 0x101: eight bits keep 1, sixteen keep it all, and from the start value 0xFFFFFFFF
    // the 32-bit sum wraps to 0x100.
    const unsigned char ff02[] = {0xFF, 0x02};
    EXPECT_EQ(Checksum::Get8(ff02, 2, 0), 1);
    EXPECT_EQ(Checksum::Get16(ff02, 2, 0), 0x0101);
    EXPECT_EQ(Checksum::Get32(ff02, 2, 0xFFFFFFFF), 0x100u);
    EXPECT_EQ(Checksum::Get32(ff02, 0, 1234), 1234u);
    EXPECT_EQ(Checksum::Get8(ff02, 0, 77), 77);
}

// Lengths on both sides of the 8-, 16- and 32-byte blocks equal the plain byte sum.
TEST(Checksum, BlockSumsEqualThePlainSumForEveryLength)
{
    std::mt19937 rng(5);
    const Bytes data = RandomBytes(rng, 200);
    for (unsigned len = 0; len <= 200; ++len)
    {
        SCOPED_TRACE(len);
        // The start values below lie near the top of their widths, so the sums wrap early: 0xFFF0
        // does so once the bytes add up to 16. Unsigned arithmetic makes the expected side wrap
        // the same way.
        unsigned plain = 0;
        for (unsigned i = 0; i < len; ++i)
            plain += data[i];
        EXPECT_EQ(Checksum::Get8(data.data(), len, 0x9A), static_cast<unsigned char>(0x9A + plain));
        EXPECT_EQ(Checksum::Get16(data.data(), len, 0xFFF0),
                  static_cast<unsigned short>(0xFFF0 + plain));
        EXPECT_EQ(Checksum::Get32(data.data(), len, 0xFFFFFF00u), 0xFFFFFF00u + plain);
    }
}

TEST(Vexa, FormatIsKnownForThreeVersionsOnly)
{
    // Versions are plain decimal numbers here: 450 is known, while 0x450, which is 1104, is not.
    const struct
    {
        unsigned version;
        bool known;
        unsigned format;
    } cases[] = {{440, true, 4},       {450, true, 5},     {464, true, 6},
                 {460, false, 0xFFFF}, {0, false, 0xFFFF}, {0x450, false, 0xFFFF}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        // A value that no case expects, so the check on format shows that GetFormat also writes it
        // on failure, as 0xFFFF.
        unsigned format = 12345;
        EXPECT_EQ(Vexa::GetFormat(c.version, &format), c.known);
        EXPECT_EQ(format, c.format);
    }
}

TEST(Vexa, BCDHelpersUseTheThreeLowestDigits)
{
    // Each decimal digit becomes one hex digit, 123 giving 0x123, and Version2BCD goes the other
    // way: 0x450 is 4 * 100 + 5 * 10 + 0.
    EXPECT_EQ(Vexa::BCD2Version(123), 0x123u);
    EXPECT_EQ(Vexa::BCD2Version(450), 0x450u);
    EXPECT_EQ(Vexa::BCD2Version(1450), 0x450u); // only three digits count
    EXPECT_EQ(Vexa::BCD2Version(7), 0x007u);
    EXPECT_EQ(Vexa::Version2BCD(0x450), 450u);
    EXPECT_EQ(Vexa::Version2BCD(0x123), 123u);
    EXPECT_EQ(Vexa::Version2BCD(0xF999), 999u); // nibbles above the third are ignored
}

} // namespace

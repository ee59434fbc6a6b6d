/*
 * Checks the bit stream writer and readers against hand-worked bytes and against a
 * one-bit-at-a-time model of the buffer. Bits count from the top of byte 0, and values go in most
 * significant bit first. The cases set a cursor, write or read, then compare the bytes or value
 * and the new cursor, because plain reads and writes advance it while peeks and the AtPos forms
 * leave it alone. The writes also run over filled backgrounds, where a disturbed neighbouring bit
 * shows up.
 */
#include <messaging/BitStream.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

using Tirra::CBitStreamI;
using Tirra::CBitStreamO;

namespace
{

using Bytes = std::vector<unsigned char>;

// Reference model: bit p is the bit 0x80 >> (p & 7) of byte p / 8.
bool BitAt(const Bytes& bytes, unsigned pos)
{
    // Bit 10, for example, is in byte 1 under the mask 0x80 >> 2 = 0x20.
    return (bytes[pos / 8] & (0x80 >> (pos & 7))) != 0;
}

void SetBitAt(Bytes& bytes, unsigned pos, bool bit)
{
    // The mask singles out one bit, so or-ing with it or and-ing with its complement leaves the
    // other seven as they were.
    const unsigned char mask = static_cast<unsigned char>(0x80 >> (pos & 7));
    bytes[pos / 8] =
        static_cast<unsigned char>(bit ? bytes[pos / 8] | mask : bytes[pos / 8] & ~mask);
}

unsigned LowBits(unsigned value, unsigned n)
{
    // Shifting a 32-bit value by 32 is undefined, so the full width returns the value as it is.
    // For n = 8, 0x1FF & 0xFF gives 0xFF.
    return n >= 32 ? value : value & ((1u << n) - 1);
}

TEST(BitStream, ThreeBitsAtCursorSixReplaceOnlyTheAddressedBits)
{
    // The background is all ones, so only a written 0 shows. Bits 6, 7 and 8 become 1, 0, 1: the 0
    // lands in the last bit of byte 0 and gives 0xFE, and byte 1 keeps 0xFF.
    Bytes bytes = {0xFF, 0xFF};
    CBitStreamO out(bytes.data(), 16);
    out.SetPos(6);
    out.Wr_Bit(true);
    out.Wr_Bit(false);
    out.Wr_Bit(true);
    EXPECT_EQ(bytes, (Bytes{0xFE, 0xFF}));
    EXPECT_EQ(out.GetPos(), 9u);
}

// Fixed writes at odd cursors, each on top of a background, with the bytes expected after it.
TEST(BitStream, WritesAtOddCursorsGiveTheExpectedBytes)
{
    struct Case
    {
        const char* what;
        Bytes background;
        unsigned cursor;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*write)(CBitStreamO&);
        Bytes expected;
        unsigned endCursor;
    };
    // Two of the rows worked out: 0x12345678 at cursor 3 is the value moved right by three bits,
    // 02 46 8A CF, and its last three bits, all 0, open the fifth byte. -2 in 12 bits is 0xFFE,
    // eleven ones and a zero; from cursor 5 the ones fill three bits of byte 0 and all of byte 1,
    // and the zero is bit 16.
    const Case cases[] = {
        {"Wr_U16 at cursor 4 straddles three bytes",
         {0, 0, 0},
         4,
         [](CBitStreamO& s) { s.Wr_U16(0x1234); },
         {0x01, 0x23, 0x40},
         20},
        {"Wr_U16 at cursor 4 keeps the bits around it",
         {0xFF, 0xFF, 0xFF},
         4,
         [](CBitStreamO& s) { s.Wr_U16(0x1234); },
         {0xF1, 0x23, 0x4F},
         20},
        {"Wr_U(0x1FF, 8) writes only the low 8 bits",
         {0, 0},
         0,
         [](CBitStreamO& s) { s.Wr_U(0x1FF, 8); },
         {0xFF, 0x00},
         8},
        {"Wr_U(x, 0) writes nothing", {0xA5}, 3, [](CBitStreamO& s) { s.Wr_U(-1, 0); }, {0xA5}, 3},
        {"Wr_U32 at cursor 3",
         {0, 0, 0, 0, 0},
         3,
         [](CBitStreamO& s) { s.Wr_U32(0x12345678); },
         {0x02, 0x46, 0x8A, 0xCF, 0x00},
         35},
        {"Wr_S(-2, 12) at cursor 5 is two's complement cut to 12 bits",
         {0, 0, 0},
         5,
         [](CBitStreamO& s) { s.Wr_S(-2, 12); },
         {0x07, 0xFF, 0x00},
         17},
        {"Write(5, 3) at cursor 7 straddles a byte",
         {0, 0},
         7,
         [](CBitStreamO& s) { s.Write(5, 3); },
         {0x01, 0x40},
         10},
        {"WrAtPos_U back-patches and leaves the cursor",
         {0, 0},
         2,
         [](CBitStreamO& s) { s.WrAtPos_U(4, 0xAB, 8); },
         {0x0A, 0xB0},
         2},
    };
    for (const Case& c : cases)
    {
        // Names the row in a failure message, since all rows share the same two checks.
        SCOPED_TRACE(c.what);
        Bytes bytes = c.background;
        CBitStreamO out(bytes.data(), static_cast<unsigned>(bytes.size() * 8));
        out.SetPos(c.cursor);
        c.write(out);
        EXPECT_EQ(bytes, c.expected);
        EXPECT_EQ(out.GetPos(), c.endCursor);
    }
}

TEST(BitStream, ReadsAtOddCursorsGiveTheExpectedValues)
{
    const Bytes bytes = {0x01, 0x23, 0x40, 0x84};
    CBitStreamI in(bytes.data(), 32);
    in.SetPos(4);
    EXPECT_EQ(in.Rd_U16(), 0x1234);
    EXPECT_EQ(in.GetPos(), 20u);

    // 0x84 = 1000 0100: five bits 1 0 0 0 0 from bit 24.
    EXPECT_EQ(in.RdAtPos_S(24, 5), -16);
    // Unsigned, the five bits 10000 are 16; signed, the leading 1 counts as -16 instead.
    EXPECT_EQ(in.RdAtPos_U(24, 5), 16u);
    // Rd_U(12) is the first 8 bits shifted left by 4, or-ed with the next 4.
    EXPECT_EQ(in.RdAtPos_U(0, 12), 0x012u);
    // The twelve bits start in the low half of byte 0 and take in all of byte 1: 1, then 23.
    EXPECT_EQ(in.RdAtPos_U(4, 12), 0x123u);

    // A read of no bits gives 0, signed or not, and must not move the cursor.
    in.SetPos(7);
    EXPECT_EQ(in.Rd_U(0), 0u);
    EXPECT_EQ(in.Rd_S(0), 0);
    EXPECT_EQ(in.GetPos(), 7u);
    EXPECT_EQ(in.Read(3), 4u); // bits 7, 8, 9: 1 0 0
    // The low half of 0x84 is 4. The cursor stays at 10, where the three-bit read before it
    // stopped.
    EXPECT_EQ(in.ReadAtPos(28, 4), 4u);
    EXPECT_EQ(in.GetPos(), 10u);
}

TEST(BitStream, PeeksLeaveTheCursorAndSetPosReturnsTheOldCursor)
{
    // The fifth byte lets a 32-bit peek at cursor 4 end inside the buffer, at bit 36, and has its
    // top bit set for the signed peek at bit 32.
    const Bytes bytes = {0xDE, 0xAD, 0xBE, 0xEF, 0x80};
    CBitStreamI in(bytes.data(), 40);
    EXPECT_EQ(in.Pk_U32(), 0xDEADBEEFu);
    EXPECT_EQ(in.GetPos(), 0u);
    EXPECT_EQ(in.Rd_U32(), 0xDEADBEEFu);
    EXPECT_EQ(in.GetPos(), 32u);
    EXPECT_TRUE(in.Pk_Bit());
    EXPECT_EQ(in.Pk_S8(), -128);
    EXPECT_EQ(in.GetPos(), 32u);

    // SetPos hands back the cursor it replaces, here the 32 left by Rd_U32, so a caller can save
    // and move in one step.
    EXPECT_EQ(in.SetPos(4), 32u);
    EXPECT_EQ(in.Pk_U16(), 0xEADBu);
    EXPECT_EQ(in.Pk_S16(), static_cast<short>(0xEADB));
    EXPECT_EQ(in.Pk_U8(), 0xEAu);
    // The last four bits come from the fifth byte: EADBEEF from bits 4 to 31, then the 8 of 0x80.
    EXPECT_EQ(in.Pk_S32(), static_cast<int>(0xEADBEEF8u));
    EXPECT_EQ(in.GetPos(), 4u);

    unsigned char out[2] = {};
    CBitStreamO o(out, 16);
    o.SetPos(3);
    EXPECT_EQ(o.SetPos(11), 3u);
}

// Every width 0..32 at every cursor 0..15, over random backgrounds: the writer changes exactly
// the addressed bits, and both readers give the value back.
TEST(BitStream, EveryWidthAtEveryCursorMatchesTheBitModel)
{
    // The fixed seed repeats the same backgrounds and values on each run, so a failing width and
    // cursor can be reproduced.
    std::mt19937 rng(20240611);
    for (unsigned n = 0; n <= 32; ++n)
    {
        for (unsigned cursor = 0; cursor < 16; ++cursor)
        {
            SCOPED_TRACE(testing::Message() << "width " << n << " cursor " << cursor);
            // The furthest write ends at bit 15 + 32 = 47 of 56, so there is untouched background
            // behind it to compare.
            Bytes bytes(7);
            for (auto& b : bytes)
                b = static_cast<unsigned char>(rng());
            const unsigned value = static_cast<unsigned>(rng());

            Bytes expected = bytes;
            // Bit n - 1 of the value goes to the cursor and bit 0 to cursor + n - 1. Bits of the
            // value above n are dropped.
            for (unsigned i = 0; i < n; ++i)
                SetBitAt(expected, cursor + i, ((value >> (n - 1 - i)) & 1) != 0);

            CBitStreamO out(bytes.data(), 56);
            out.SetPos(cursor);
            out.Wr_U(static_cast<int>(value), n);
            ASSERT_EQ(bytes, expected);
            ASSERT_EQ(out.GetPos(), cursor + n);

            CBitStreamI in(bytes.data(), 56);
            in.SetPos(cursor);
            ASSERT_EQ(in.Rd_U(n), LowBits(value, n));
            in.SetPos(cursor);
            int expectedSigned = static_cast<int>(LowBits(value, n));
            // Sign extension by hand: with n = 5 and the bits 10000, 16 | 0xFFFFFFE0 is
            // 0xFFFFFFF0, or -16. Width 0 has no sign bit, and width 32 needs no extension and
            // would make the shift undefined.
            if (n > 0 && n < 32 && BitAt(bytes, cursor))
                expectedSigned = static_cast<int>(LowBits(value, n) | (~0u << n));
            ASSERT_EQ(in.Rd_S(n), expectedSigned);
            ASSERT_EQ(in.GetPos(), cursor + n);
        }
    }
}

TEST(BitStream, FixedWidthOperationsRoundTripAtAlignedAndOddCursors)
{
    // Cursors 0 and 8 start on a byte, 1 and 5 inside one. The writes take 113 bits, so even from
    // cursor 8 they end at 121 of the 128.
    for (unsigned cursor : {0u, 1u, 5u, 8u})
    {
        SCOPED_TRACE(cursor);
        Bytes bytes(16, 0xAA);
        CBitStreamO out(bytes.data(), 16 * 8);
        out.SetPos(cursor);
        out.Wr_U8(0x9C);
        out.Wr_S8(-3);
        out.Wr_U16(0xBEEF);
        out.Wr_S16(-1234);
        out.Wr_U32(0xCAFEF00D);
        // The literal is above the int range; what counts is the bit pattern, which has to come
        // back as the same negative int.
        out.Wr_S32(0x80000001);
        out.Wr_Bit(true);
        EXPECT_EQ(out.GetPos(), cursor + 8 + 8 + 16 + 16 + 32 + 32 + 1);

        CBitStreamI in(bytes.data(), 16 * 8);
        in.SetPos(cursor);
        EXPECT_EQ(in.Rd_U8(), 0x9C);
        EXPECT_EQ(in.Rd_S8(), -3);
        EXPECT_EQ(in.Rd_U16(), 0xBEEF);
        EXPECT_EQ(in.Rd_S16(), -1234);
        EXPECT_EQ(in.Rd_U32(), 0xCAFEF00Du);
        EXPECT_EQ(in.Rd_S32(), static_cast<int>(0x80000001u));
        EXPECT_TRUE(in.Rd_Bit());
        EXPECT_EQ(in.GetPos(), out.GetPos());
    }
}

// Reads touch only the bytes that hold wanted bits: an aligned 8-bit read, or a short read
// inside the last byte, never looks at the byte after it (the sanitizer build checks this on an
// exactly sized heap buffer).
TEST(BitStream, ReadsAtTheLastByteStayInsideTheBuffer)
{
    auto bytes = std::make_unique<unsigned char[]>(2);
    bytes[0] = 0x12;
    bytes[1] = 0xB4;
    CBitStreamI in(bytes.get(), 16);
    EXPECT_EQ(in.RdAtPos_U(8, 8), 0xB4u);
    EXPECT_EQ(in.ReadAtPos(12, 4), 0x4u);
    in.SetPos(8);
    EXPECT_EQ(in.Rd_U8(), 0xB4);

    CBitStreamO out(bytes.get(), 16);
    out.SetPos(8);
    out.Wr_U8(0x77);
    // Only the low half of 0x77 is replaced by F, which leaves 0x7F.
    out.WriteAtPos(12, 0xF, 4);
    EXPECT_EQ(bytes[1], 0x7F);
}

TEST(BitStream, StreamsOverAnArrayAndTheInOutStreamKeepTwoCursors)
{
    // Three bytes give a size of 24 bits: a stream built on an array takes its length from it.
    Tirra::CArray<unsigned char> array(3);
    CBitStreamO out(array);
    EXPECT_EQ(out.GetSize(), 24u);
    EXPECT_EQ(out.GetBuffer(), array.GetData());
    out.Wr_U16(0xA55A);

    const Tirra::CArray<unsigned char>& constArray = array;
    CBitStreamI in(constArray);
    EXPECT_EQ(in.GetSize(), 24u);
    EXPECT_EQ(in.Rd_U16(), 0xA55A);

    Tirra::CBitStreamIO io(array);
    io.Wr_U8(0x42);
    // Both bases have a GetPos, so the call must say which cursor it means. The write moved only
    // the output one.
    EXPECT_EQ(io.CBitStreamO::GetPos(), 8u);
    EXPECT_EQ(io.CBitStreamI::GetPos(), 0u);
    EXPECT_EQ(io.Rd_U8(), 0x42);
    // The first byte is the 0x42 just written; the second is still the 0x5A of the earlier Wr_U16,
    // as both streams work on the array itself.
    EXPECT_EQ(io.Rd_U8(), 0x5A);
}

} // namespace

/*
 * Pins down a bit-packed format that carries seven data bits in the low bits of a byte, highest
 * bit first, and leaves bit 7 clear in the bytes it writes. The tests write values through
 * CMIDIStreamO, compare the bytes with literal or modelled ones, and in several cases read the
 * same buffer back through CMIDIStreamI. Both streams work on the caller's buffer and keep a
 * cursor, so values must be read with the widths and in the order used to write them. Positions
 * come in two units: GetBitPos counts packed bits, seven to a byte, while GetPos and SetPos count
 * whole bytes.
 */
#include <messaging/MIDIStream.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

using Tirra::CMIDIStreamI;
using Tirra::CMIDIStreamO;

namespace
{

using Bytes = std::vector<unsigned char>;

// Pads the stream with zero bits to a whole byte, as the message layer does after a field.
void Pad(CMIDIStreamO& out)
{
    // The position counts packed bits, so a multiple of 7, not 8, is a byte boundary. A stream
    // already on a boundary gets no padding.
    while (out.GetBitPos() % 7 != 0)
        out.Wr_Bit(false);
}

// Packings of whole values, padded to whole bytes.
TEST(MIDIStream, ValuesPackIntoTheExpectedBytes)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing; one with
        // captures would not convert.
        void (*write)(CMIDIStreamO&);
        Bytes expected;
    };
    // The first case shows the scheme: 0xABCD splits from the top into 1010101, 1110011 and 01,
    // and five padding zeros complete the last group, which gives 55 73 20.
    const Case cases[] = {
        {"16-bit 0xABCD takes three bytes",
         [](CMIDIStreamO& s) { s.Wr_U16(0xABCD); },
         {0x55, 0x73, 0x20}},
        {"32-bit 0x12345678 takes five bytes",
         [](CMIDIStreamO& s) { s.Wr_U32(0x12345678); },
         {0x09, 0x0D, 0x0A, 0x67, 0x40}},
        {"data bytes FF 00 take three bytes",
         [](CMIDIStreamO& s)
         {
             s.Wr_U8(0xFF);
             s.Wr_U8(0x00);
         },
         {0x7F, 0x40, 0x00}},
        {"seven data bytes take exactly eight, no padding",
         [](CMIDIStreamO& s)
         {
             // Seven bytes are 56 bits, exactly eight groups of seven, so Pad has nothing to add.
             for (unsigned char b = 1; b <= 7; ++b)
                 s.Wr_U8(b);
         },
         {0x00, 0x40, 0x40, 0x30, 0x20, 0x14, 0x0C, 0x07}},
        {"one value follows the previous at the very next bit",
         [](CMIDIStreamO& s)
         {
             // The four fields join up as 1011111 and 111001, 13 bits in all; one padding zero
             // makes the second group 1110010, which is 0x72.
             s.Wr_U(5, 3);   // 101
             s.Wr_S7(-1);    // 1111111
             s.Wr_U(0, 2);   // 00
             s.Wr_Bit(true); // 1
         },
         {0x5F, 0x72}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The spare byte gives a packing that is one byte too long somewhere to go, so it shows up
        // in GetPos and not as a write past the vector.
        Bytes bytes(c.expected.size() + 1, 0x00);
        CMIDIStreamO out(bytes.data(), static_cast<unsigned>(bytes.size()));
        c.write(out);
        // Padding has to come before GetPos, which rounds down and would leave out a partly filled
        // last byte.
        Pad(out);
        EXPECT_EQ(out.GetPos(), c.expected.size());
        bytes.resize(c.expected.size());
        EXPECT_EQ(bytes, c.expected);
    }
}

TEST(MIDIStream, ReadingIgnoresBitSeven)
{
    // The second buffer is the first with 0x80 added to each byte, so both must decode to the same
    // value.
    for (const Bytes& bytes : {Bytes{0x55, 0x73, 0x20}, Bytes{0xD5, 0xF3, 0xA0}})
    {
        CMIDIStreamI in(bytes.data(), 3);
        EXPECT_EQ(in.Rd_U16(), 0xABCD);
    }
    const Bytes sevenBit = {0x40};
    CMIDIStreamI in(sevenBit.data(), 1);
    EXPECT_EQ(in.Rd_S7(), -64);
    // Rewinding lets the same seven bits, 1000000, be read again: signed they are -64, unsigned
    // 64.
    in.SetPos(0);
    EXPECT_EQ(in.Rd_U7(), 64);
}

TEST(MIDIStream, AWriteClearsBitSevenAndKeepsTheOtherBits)
{
    unsigned char byte = 0xFF;
    CMIDIStreamO out(&byte, 1);
    // The first packed bit is 0x40, and touching the byte also drops 0x80, so 0xFF becomes 0x3F
    // with the six later bits intact.
    out.Wr_Bit(false);
    EXPECT_EQ(byte, 0x3F);

    unsigned char two[2] = {0xFF, 0xFF};
    CMIDIStreamO straddle(two, 2);
    straddle.SetPos(0);
    straddle.Wr_U(0, 5);
    straddle.Wr_U(0, 4); // bits 5, 6 of byte 0 and bits 0, 1 of byte 1
    EXPECT_EQ(two[0], 0x00);
    // The second byte loses bit 7 and its first two packed bits, 0x40 and 0x20, which leaves 0x1F.
    EXPECT_EQ(two[1], 0x1F);
}

TEST(MIDIStream, PositionsCountWholeBytes)
{
    unsigned char bytes[4] = {};
    CMIDIStreamO out(bytes, 4);
    out.Wr_U8(0xAA);
    EXPECT_EQ(out.GetBitPos(), 8u);
    EXPECT_EQ(out.GetPos(), 1u); // not 2: only whole bytes count
    // SetPos returns the position it leaves, in whole bytes, and moves to the start of the given
    // byte: byte 3 is packed bit 21.
    EXPECT_EQ(out.SetPos(3), 1u);
    EXPECT_EQ(out.GetBitPos(), 21u);

    CMIDIStreamI in(bytes, 4);
    // Fifteen bits are two whole bytes and one bit, so the SetPos below returns 2 and the odd bit
    // is lost from the count.
    in.Rd_U(15);
    EXPECT_EQ(in.SetPos(1), 2u);
    EXPECT_EQ(in.GetBitPos(), 7u);
    EXPECT_EQ(in.GetSize(), 4u);
    EXPECT_EQ(in.GetBuffer(), bytes);
}

TEST(MIDIStream, StreamsOverABitStreamStartAtTheByteOfItsCursor)
{
    unsigned char bytes[10] = {};
    // The bit stream measures its size and position in ordinary bits, eight to a byte, unlike the
    // packed streams built on it.
    Tirra::CBitStreamO bits(bytes, 80);
    bits.SetPos(8 * 3 + 5); // rounded down to byte 3
    CMIDIStreamO out(bits);
    EXPECT_EQ(out.GetBuffer(), bytes + 3);
    // Ten bytes less the three before the cursor leave seven for the packed stream.
    EXPECT_EQ(out.GetSize(), 7u);
    EXPECT_EQ(bits.GetPos(), 29u); // the bit stream is not moved
    out.Wr_U16(0xABCD);
    EXPECT_EQ(bytes[3], 0x55);

    Tirra::CBitStreamI inBits(bytes, 80);
    inBits.SetPos(24);
    CMIDIStreamI in(inBits);
    EXPECT_EQ(in.GetSize(), 7u);
    EXPECT_EQ(in.Rd_U16(), 0xABCD);
    EXPECT_EQ(inBits.GetPos(), 24u);
}

// Random sequences of values of every width written back to back, read back in order, and
// compared bit by bit with the packed-bit model.
TEST(MIDIStream, MixedWidthsRoundTripAndMatchThePackedBitModel)
{
    // A fixed seed makes a failing round repeat with the same fields on the next run.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE(round);
        std::vector<std::pair<unsigned, unsigned>> fields; // width, value
        unsigned totalBits = 0;
        while (totalBits < 200)
        {
            // Widths run from 0 to 32, so empty fields and full words are both covered.
            const unsigned n = rng() % 33;
            const unsigned value = static_cast<unsigned>(rng());
            // Width 32 is handled apart because shifting a 32-bit value by 32 is undefined. Width
            // 0 gives the mask 0, so its expected value is 0.
            fields.emplace_back(n, n == 32 ? value : value & ((1u << n) - 1));
            totalBits += n;
        }
        // There is at least one byte beyond the last one written, which shows whether the writer
        // leaves its surroundings alone: 200 bits touch 29 bytes and the buffer has 30.
        Bytes bytes(totalBits / 7 + 2);
        for (auto& b : bytes)
            b = static_cast<unsigned char>(rng());
        // The copy must be taken before writing, since the model is built on the same random
        // background.
        Bytes background = bytes;

        CMIDIStreamO out(bytes.data(), static_cast<unsigned>(bytes.size()));
        for (const auto& [n, value] : fields)
            out.Wr_U(static_cast<int>(value), n);
        ASSERT_EQ(out.GetBitPos(), totalBits);

        // Model: the packed bits in order; untouched bits keep the background; touched bytes lose
        // bit 7.
        unsigned q = 0;
        for (const auto& [n, value] : fields)
        {
            for (unsigned i = 0; i < n; ++i, ++q)
            {
                const unsigned char mask = static_cast<unsigned char>(0x40 >> (q % 7));
                // Fields go out highest bit first, so i = 0 picks bit n - 1 of the value.
                const bool bit = ((value >> (n - 1 - i)) & 1) != 0;
                unsigned char& b = background[q / 7];
                b = static_cast<unsigned char>(((bit ? b | mask : b & ~mask)) & 0x7F);
            }
        }
        ASSERT_EQ(bytes, background);

        CMIDIStreamI in(bytes.data(), static_cast<unsigned>(bytes.size()));
        for (const auto& [n, value] : fields)
            ASSERT_EQ(in.Rd_U(n), value);
        ASSERT_EQ(in.GetBitPos(), totalBits);
    }
}

// Block writes and reads give exactly what byte-by-byte Wr_U8 and Rd_U8 give, from whole-byte
// and odd packed positions, for block sizes around the seven-byte groups.
TEST(MIDIStream, BlockWritesAndReadsEqualByteByByteOnes)
{
    std::mt19937 rng(3);
    // Starts 0 and 7 lie on byte boundaries; 3 and 13 lie inside a byte, where a block cannot be
    // copied in whole groups from the boundary.
    for (unsigned start : {0u, 7u, 3u, 13u})
    {
        for (unsigned n : {0u, 1u, 6u, 7u, 8u, 14u, 15u, 248u, 288u})
        {
            SCOPED_TRACE(testing::Message() << "start bit " << start << " size " << n);
            Bytes data(n);
            for (auto& b : data)
                b = static_cast<unsigned char>(rng());
            Bytes background((start + 8 * n) / 7 + 2);
            for (auto& b : background)
                b = static_cast<unsigned char>(rng());

            Bytes expected = background;
            CMIDIStreamO slow(expected.data(), static_cast<unsigned>(expected.size()));
            // SetPos reaches only whole bytes, so the cursor is brought to an odd bit by writing
            // the background's own bits back. The data bits stay as they were, but bit 7 of the
            // touched bytes is cleared, and the fast stream below must do the same for the buffers
            // to match.
            for (unsigned i = 0; i < start; ++i)
                slow.Wr_Bit((expected[i / 7] & (0x40 >> (i % 7))) != 0);
            for (unsigned char b : data)
                slow.Wr_U8(b);

            Bytes bytes = background;
            CMIDIStreamO fast(bytes.data(), static_cast<unsigned>(bytes.size()));
            for (unsigned i = 0; i < start; ++i)
                fast.Wr_Bit((bytes[i / 7] & (0x40 >> (i % 7))) != 0);
            fast.Wr_Buffer(data.data(), n);
            EXPECT_EQ(bytes, expected);
            EXPECT_EQ(fast.GetBitPos(), slow.GetBitPos());

            CMIDIStreamI in(bytes.data(), static_cast<unsigned>(bytes.size()));
            // The start is at most 13 bits, so a single read is enough to skip it.
            in.Rd_U(start);
            Bytes back(n);
            in.Rd_Buffer(back.data(), n);
            EXPECT_EQ(back, data);
            EXPECT_EQ(in.GetBitPos(), start + 8 * n);
        }
    }
}

TEST(MIDIStream, SignedReadsExtendTheTopBit)
{
    unsigned char bytes[10] = {};
    CMIDIStreamO out(bytes, 10);
    // In four bits -5 is 1011, which read unsigned would be 11; the signed read copies the top bit
    // upwards. The four fields take 60 of the 70 packed bits available.
    out.Wr_S(-5, 4);
    out.Wr_S8(-100);
    out.Wr_S16(-30000);
    out.Wr_S32(0xFFFFFFFE);
    CMIDIStreamI in(bytes, 10);
    EXPECT_EQ(in.Rd_S(4), -5);
    EXPECT_EQ(in.Rd_S8(), -100);
    EXPECT_EQ(in.Rd_S16(), -30000);
    EXPECT_EQ(in.Rd_S32(), -2);
    // A read of width 0 has no top bit to extend and gives 0.
    EXPECT_EQ(in.Rd_S(0), 0);
}

} // namespace

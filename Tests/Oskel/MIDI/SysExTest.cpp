// CSysEx and CSysExStream: header, copy-on-write, Verify, Accept.
#include "Oskel/MIDI/SysEx.h"

#include <gtest/gtest.h>

#include <vector>

using Oskel::MIDI::CSysEx;
using Oskel::MIDI::CSysExStream;
using Bytes = std::vector<uint8_t>;

namespace
{

Bytes BytesOf(const CSysEx& m)
{
    return m.GetLength() > 0 ? Bytes(m.GetBuffer(), m.GetBuffer() + m.GetLength()) : Bytes{};
}

} // namespace

TEST(SysEx, MessageIdAndLengthBuildTheHeader)
{
    const CSysEx m(0x10, 8);
    // F0, manufacturer 7D, channel 00, product 0A, message id 10, two bytes not written, F7
    EXPECT_EQ(BytesOf(m), (Bytes{0xF0, 0x7D, 0x00, 0x0A, 0x10, 0x00, 0x00, 0xF7}));
}

TEST(SysEx, HeaderIsNotWrittenIntoMessagesShorterThanSix)
{
    const CSysEx m(0x10, 5);
    EXPECT_EQ(BytesOf(m), Bytes(5, 0x00));
}

TEST(SysEx, WritingThroughACopyLeavesTheOriginalUnchanged)
{
    const CSysEx original(0x10, 8);
    CSysEx copy = original;
    EXPECT_EQ(copy.GetBuffer(), original.GetBuffer()); // shared until written
    copy[5] = 0x55;
    EXPECT_NE(copy.GetBuffer(), original.GetBuffer());
    EXPECT_EQ(original[5], 0x00);
    EXPECT_EQ(copy[5], 0x55);

    CSysEx assigned;
    assigned = copy;
    assigned.BuildHeader(0x20, 0x7F);
    EXPECT_EQ(copy[4], 0x10);
    EXPECT_EQ(assigned[4], 0x20);
    EXPECT_EQ(assigned[2], 0x7F);
}

TEST(SysEx, BytesAreCopiedOnlyWhenTheyRunFromF0ToF7)
{
    struct SCase
    {
        const char* name;
        Bytes bytes;
        bool kept;
    };
    const SCase cases[] = {
        {"framed", {0xF0, 0x01, 0xF7}, true},
        {"shortest frame", {0xF0, 0xF7}, true},
        {"no F0 at the start", {0xF1, 0x01, 0xF7}, false},
        {"no F7 at the end", {0xF0, 0x01, 0xF6}, false},
        {"single F0", {0xF0}, false},
        {"nothing", {}, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CSysEx m(c.bytes.data(), static_cast<unsigned>(c.bytes.size()));
        EXPECT_EQ(BytesOf(m), c.kept ? c.bytes : Bytes{});
        if (!c.kept)
        {
            EXPECT_EQ(m.GetLength(), 0);
            EXPECT_FALSE(m.Verify());
        }
    }
}

TEST(SysEx, VerifyWantsSevenBitBytesBetweenF0AndF7)
{
    struct SCase
    {
        const char* name;
        Bytes bytes;
        bool valid;
    };
    const SCase cases[] = {
        {"7-bit payload", {0xF0, 0x7D, 0x00, 0x7F, 0xF7}, true},
        {"empty payload", {0xF0, 0xF7}, true},
        {"payload byte 80", {0xF0, 0x7D, 0x80, 0xF7}, false},
        {"embedded F7", {0xF0, 0xF7, 0x01, 0xF7}, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CSysEx(c.bytes.data(), static_cast<unsigned>(c.bytes.size())).Verify(), c.valid);
    }
    EXPECT_FALSE(CSysEx().Verify());
}

TEST(SysEx, AcceptChecksManufacturerProductAndChannel)
{
    struct SCase
    {
        const char* name;
        Bytes bytes;
        bool accepted;
    };
    const SCase cases[] = {
        {"own channel 7F", {0xF0, 0x7D, 0x7F, 0x0A, 0x01, 0xF7}, true},
        {"other manufacturer", {0xF0, 0x7E, 0x7F, 0x0A, 0x01, 0xF7}, false},
        {"other product", {0xF0, 0x7D, 0x7F, 0x1A, 0x01, 0xF7}, false},
        {"channel 00", {0xF0, 0x7D, 0x00, 0x0A, 0x01, 0xF7}, false},
        {"too short for a header", {0xF0, 0x7D, 0xF7}, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CSysEx(c.bytes.data(), static_cast<unsigned>(c.bytes.size())).Accept(),
                  c.accepted);
    }
}

TEST(SysExStream, WritesAfterTheHeaderAndReadsFromTheStart)
{
    CSysExStream s(0x30, 9);
    s << 0x01 << 0x02;
    s.Put(0x03);
    const CSysEx m = s;
    EXPECT_EQ(BytesOf(m), (Bytes{0xF0, 0x7D, 0x00, 0x0A, 0x30, 0x01, 0x02, 0x03, 0xF7}));

    uint8_t b0 = 0, b1 = 0;
    s >> b0 >> b1;
    EXPECT_EQ(b0, 0xF0);
    EXPECT_EQ(b1, 0x7D);
    EXPECT_EQ(s.Get(), 0x00);
    s.Reset();
    EXPECT_EQ(s.Get(), 0xF0);
}

TEST(SysExStream, WritingThroughAStreamLeavesTheSharedMessageUnchanged)
{
    const Bytes bytes = {0xF0, 0x01, 0x02, 0xF7};
    CSysEx m(bytes.data(), 4);
    CSysExStream s(m);
    s.Put(0x70);
    EXPECT_EQ(BytesOf(m), bytes);
    EXPECT_EQ(BytesOf(s), (Bytes{0x70, 0x01, 0x02, 0xF7}));
}

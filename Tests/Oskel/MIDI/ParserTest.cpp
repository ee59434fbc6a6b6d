// CParser: packets in, calls to the sink out.
#include "Oskel/MIDI/Device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Oskel::MIDI::CParser;
using Oskel::MIDI::IMIDIIn;
using Oskel::MIDI::SPacket;
using Bytes = std::vector<uint8_t>;

namespace
{

// What the sink saw, one call per entry: "data" or "long", bytes, timestamp.
struct SCall
{
    // The sink also records "more", "error" and "longerror"; no case expects these, so such a call
    // makes the comparison fail.
    std::string kind;
    Bytes bytes;
    uint64_t timestamp;

    // Needed for comparing whole vectors of calls, which checks their number and order as well as
    // their content.
    bool operator==(const SCall& o) const
    {
        return kind == o.kind && bytes == o.bytes && timestamp == o.timestamp;
    }
};

// Lets a failed comparison print the calls readably. The stream is set back to decimal before the
// timestamp, because std::hex stays in force until changed.
std::ostream& operator<<(std::ostream& os, const SCall& c)
{
    os << c.kind << "[";
    for (uint8_t b : c.bytes)
        os << " " << std::hex << int(b);
    return os << " ] @" << std::dec << c.timestamp;
}

// Turns each callback into one entry in calls, in the order they arrive. The bytes of a long
// message are copied, so the entry does not depend on the parser's buffer afterwards.
class CRecordingSink : public IMIDIIn
{
public:
    std::vector<SCall> calls;

    void OnData(uint8_t s, uint8_t d1, uint8_t d2, uint64_t t) override
    {
        // Always three bytes, so the expected entries for shorter messages are filled up with
        // zeros: C0 05 is recorded as C0 05 00.
        calls.push_back({"data", {s, d1, d2}, t});
    }
    void OnMoreData(uint8_t, uint8_t, uint8_t, uint64_t) override
    {
        calls.push_back({"more", {}, 0});
    }
    void OnError(uint8_t, uint8_t, uint8_t, uint64_t) override
    {
        calls.push_back({"error", {}, 0});
    }
    void OnLongData(const uint8_t* d, uint32_t n, uint64_t t) override
    {
        calls.push_back({"long", Bytes(d, d + n), t});
    }
    void OnLongError(const uint8_t*, uint32_t, uint64_t) override
    {
        calls.push_back({"longerror", {}, 0});
    }
};

// A packet's bytes and its timestamp.
struct SIn
{
    Bytes bytes;
    uint64_t timestamp;
};

// One row of the table: the packets are fed in order to a new parser, and expected lists every
// call the sink must see, so an empty list means silence.
struct SCase
{
    const char* name;
    std::vector<SIn> packets;
    std::vector<SCall> expected;
};

// length counts F0 and F7 too, so it must be at least 2: SysEx(4096) has 4094 fill bytes.
Bytes SysEx(size_t length, uint8_t fill = 0x11)
{
    Bytes b(length, fill);
    b.front() = 0xF0;
    b.back() = 0xF7;
    return b;
}

// The default fill is below 0x80, so these are plain data bytes that neither start nor end a
// message.
Bytes Data(size_t length, uint8_t fill = 0x22)
{
    return Bytes(length, fill);
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<SCase> Cases()
{
    // F0 plus 3999 data bytes leave room for 96 more in the 4096-byte buffer. Data(95) and F7 fill
    // it exactly and are delivered. Data(96) fills it too, but the F7 after it would be byte 4097,
    // so the message is dropped. That F7 still ends the dropped SysEx, which is why the Data(2)
    // that follows is reported as ordinary data.
    const Bytes start4000 = Concat({{0xF0}, Data(3999)});
    return {
        {"complete SysEx in one packet is delivered as it stands",
         {{{0xF0, 0x7D, 0x10, 0x01, 0xF7}, 5}},
         {{"long", {0xF0, 0x7D, 0x10, 0x01, 0xF7}, 5}}},
        {"SysEx split over three packets arrives once with the last packet's timestamp",
         {{{0xF0, 0x7D, 0x10}, 1}, {{0x7F, 0x00}, 2}, {{0x01, 0xF7}, 3}},
         {{"long", {0xF0, 0x7D, 0x10, 0x7F, 0x00, 0x01, 0xF7}, 3}}},
        {"clock byte between two parts is delivered and the SysEx still completes",
         {{{0xF0, 0x01}, 1}, {{0xF8}, 2}, {{0x02, 0xF7}, 3}},
         {{"data", {0xF8, 0x00, 0x00}, 2}, {"long", {0xF0, 0x01, 0x02, 0xF7}, 3}}},
        {"a new F0 discards the unfinished SysEx",
         {{{0xF0, 0x01, 0x02}, 1}, {{0xF0, 0x03}, 2}, {{0x04, 0xF7}, 3}},
         {{"long", {0xF0, 0x03, 0x04, 0xF7}, 3}}},
        {"a complete SysEx discards the unfinished one",
         {{{0xF0, 0x01}, 1}, {{0xF0, 0x05, 0xF7}, 2}, {{0x06, 0xF7}, 3}},
         {{"long", {0xF0, 0x05, 0xF7}, 2}, {"data", {0x06, 0xF7, 0x00}, 3}}},
        {"a lone F7 outside a SysEx delivers nothing", {{{0xF7}, 1}}, {}},
        {"a lone F7 ends a SysEx in progress",
         {{{0xF0, 0x01}, 1}, {{0xF7}, 2}},
         {{"long", {0xF0, 0x01, 0xF7}, 2}}},
        {"one-byte packet FE", {{{0xFE}, 7}}, {{"data", {0xFE, 0x00, 0x00}, 7}}},
        {"two-byte program change", {{{0xC0, 0x05}, 8}}, {{"data", {0xC0, 0x05, 0x00}, 8}}},
        {"three-byte note on; only the packet's first message counts",
         {{{0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00}, 9}},
         {{"data", {0x90, 0x3C, 0x64}, 9}}},
        {"a data byte outside a SysEx is passed on as it is",
         {{{0x3C, 0x64}, 1}},
         {{"data", {0x3C, 0x64, 0x00}, 1}}},
        {"an empty packet is ignored", {{{}, 1}}, {}},
        {"exactly 4096 bytes assembled from two packets are delivered",
         {{start4000, 1}, {Concat({Data(95), {0xF7}}), 2}},
         {{"long", Concat({start4000, Data(95), {0xF7}}), 2}}},
        {"one byte over the buffer: the whole SysEx is dropped, its tail swallowed",
         {{start4000, 1}, {Data(96), 2}, {{0xF7}, 3}, {Data(2), 4}, {{0xFE}, 5}},
         {{"data", {0x22, 0x22, 0x00}, 4}, {"data", {0xFE, 0x00, 0x00}, 5}}},
        {"a first packet longer than the buffer is dropped with its continuation",
         {{Concat({{0xF0}, Data(4200)}), 1}, {{0x01, 0xF7}, 2}},
         {}},
        {"a complete SysEx of 4096 bytes in one packet is delivered",
         {{SysEx(4096), 1}},
         {{"long", SysEx(4096), 1}}},
        {"a complete SysEx of 4097 bytes in one packet is dropped",
         {{SysEx(4097), 1}, {{0xFE}, 2}},
         {{"data", {0xFE, 0x00, 0x00}, 2}}},
        {"after a dropped SysEx the next one is assembled normally",
         {{start4000, 1}, {Data(200), 2}, {{0xF7}, 3}, {{0xF0, 0x01}, 4}, {{0xF7}, 5}},
         {{"long", {0xF0, 0x01, 0xF7}, 5}}},
    };
}

} // namespace

TEST(MIDIParser, PacketSequencesGiveTheExpectedCalls)
{
    for (const SCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        // A new sink and parser for each case, so an unfinished or dropped SysEx cannot affect the
        // next row.
        CRecordingSink sink;
        CParser parser(&sink);
        for (const SIn& in : c.packets)
        {
            SPacket p;
            p.timestamp = in.timestamp;
            p.length = static_cast<uint32_t>(in.bytes.size());
            // The packet only points to the bytes; they stay in the case table for the whole call.
            p.data = in.bytes.data();
            parser.HandlePacket(p);
        }
        EXPECT_EQ(sink.calls, c.expected);
    }
}

// Whether a packet is a complete SysEx depends on the packet alone, so that check is static.
// Whether it is SysEx data also depends on what the parser handled before, so the same packet is
// asked about at several stages.
TEST(MIDIParser, PacketClassificationFollowsTheSysExState)
{
    CRecordingSink sink;
    CParser parser(&sink);
    const Bytes start = {0xF0, 0x01};
    const Bytes data = {0x02};
    const Bytes complete = {0xF0, 0xF7};
    const Bytes clock = {0xF8};
    // The packet refers to the vector passed in, so only the named vectors above are used, not
    // temporaries that would die too early.
    auto packet = [](const Bytes& b)
    {
        SPacket p;
        p.length = static_cast<uint32_t>(b.size());
        p.data = b.data();
        return p;
    };
    EXPECT_TRUE(CParser::IsPacketCompleteSysEx(packet(complete)));
    EXPECT_FALSE(CParser::IsPacketCompleteSysEx(packet(start)));
    EXPECT_FALSE(parser.IsPacketSysExData(packet(data)));
    // A packet that begins with F0 counts as SysEx data even when no SysEx is in progress.
    EXPECT_TRUE(parser.IsPacketSysExData(packet(start)));
    parser.HandlePacket(packet(start));
    EXPECT_TRUE(parser.IsPacketSysExData(packet(data)));
    // A clock byte may come between the parts of a SysEx and must not be taken for one of them.
    EXPECT_FALSE(parser.IsPacketSysExData(packet(clock)));
    // Reset forgets the SysEx begun by start, so the byte 02 is again outside one.
    parser.Reset();
    EXPECT_FALSE(parser.IsPacketSysExData(packet(data)));
}

// CSysEx: what it keeps of the bytes it is given, copy-on-write.
#include "Oskel/MIDI/SysEx.h"

#include <gtest/gtest.h>

#include <vector>

using Oskel::MIDI::CSysEx;
using Bytes = std::vector<uint8_t>;

namespace
{

// A message that kept nothing has a null buffer and length 0, so it is turned into an empty vector
// without touching the pointer.
Bytes BytesOf(const CSysEx& m)
{
    return m.GetLength() > 0 ? Bytes(m.GetBuffer(), m.GetBuffer() + m.GetLength()) : Bytes{};
}

} // namespace

TEST(SysEx, WritingThroughACopyLeavesTheOriginalUnchanged)
{
    const Bytes bytes = {0xF0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xF7};
    const CSysEx original(bytes.data(), static_cast<unsigned>(bytes.size()));
    CSysEx copy = original;
    EXPECT_EQ(copy.GetBuffer(), original.GetBuffer()); // shared until written
    // Writing through the index operator is what separates the two: copy gets a buffer of its own
    // first, and original keeps 05 at this place.
    copy[5] = 0x55;
    EXPECT_NE(copy.GetBuffer(), original.GetBuffer());
    EXPECT_EQ(original[5], 0x05);
    EXPECT_EQ(copy[5], 0x55);

    CSysEx assigned;
    assigned = copy;
    EXPECT_EQ(assigned.GetBuffer(), copy.GetBuffer());
    // The same rule one step further on: assigned shares the already changed buffer, so it keeps
    // the 55 at index 5, while its new 20 must not show in copy.
    assigned[4] = 0x20;
    EXPECT_EQ(copy[4], 0x04);
    EXPECT_EQ(assigned[4], 0x20);
    EXPECT_EQ(assigned[5], 0x55);
    EXPECT_EQ(BytesOf(original), bytes);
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
        // A frame needs two bytes at least, so a lone F0 cannot serve as both start and end. The
        // empty case passes length 0, with a data pointer that may be null.
        const CSysEx m(c.bytes.data(), static_cast<unsigned>(c.bytes.size()));
        EXPECT_EQ(BytesOf(m), c.kept ? c.bytes : Bytes{});
        if (!c.kept)
        {
            EXPECT_EQ(m.GetLength(), 0);
            EXPECT_EQ(m.GetBuffer(), nullptr);
        }
    }
}

/*
 * Checks how a port frames outgoing messages, validates incoming SysEx frames and passes them to
 * the protocol registered under the frame's protocol id. Constructing a CRecordingProtocol on a
 * port registers it, and from then on it records the messages and events the port passes to it.
 * Receive pushes a frame through the port and returns a result code, so a test looks at both that
 * code and the protocol's record: a result of 0 does not by itself mean that a protocol got the
 * message.
 */
#include "TestPorts.h"

#include <gtest/gtest.h>

using namespace TestPorts;
using Tirra::Port::CPortMIDIBase;
using Tirra::Port::EProtocolID;
using Tirra::Port::SResult;

namespace
{

TEST(PortMIDIBase, WritesTheSysExFrameWithItsChecksum)
{
    // In both frames below the checksum byte equals the top seven bits of the CRC, which keeps it
    // under 0x80 as a SysEx data byte must be: 0x2B38 >> 9 is 0x15 and 0x7B28 >> 9 is 0x3D.
    CMIDIPort port(0x1A);
    CRecordingProtocol ctrl(port, 7, 0);
    // The version-specification query with 0: CRC-16 of the first eight bytes is 0x2B38.
    EXPECT_EQ(WriteFrame(CRawMsg(&ctrl, 6, {0x00})),
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x06, 0x00, 0x15, 0xF7}));
    // The protocol-list query: CRC-16 of the first seven bytes is 0x7B28.
    EXPECT_EQ(WriteFrame(CRawMsg(&ctrl, 2, {})),
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x02, 0x3D, 0xF7}));
    // The prolog runs from F0 through the message id and the epilog is the checksum and F7, so a
    // frame without payload has nine bytes.
    EXPECT_EQ(port.GetPrologSize(), 7u);
    EXPECT_EQ(port.GetEpilogSize(), 2u);
    EXPECT_EQ(port.GetChannel(), 0x7F);
}

// Receive-side checks of a SysEx frame, in the order the port makes them.
TEST(PortMIDIBase, ReceivedFramesAreCheckedAndDispatched)
{
    const Bytes header = {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x06};
    Bytes badManufacturer = Seal(Cat({header, {0x00}}));
    // The byte is changed after Seal; changing it before would give the frame a checksum that
    // matches the wrong manufacturer.
    badManufacturer[1] = 0x7E;
    badManufacturer[8] ^= 0x01; // checksum wrong as well: the manufacturer is looked at first
    Bytes badChecksum = Seal(Cat({header, {0x00}}));
    // Seven header bytes and one payload byte put the checksum at index 8. Flipping its lowest bit
    // makes it wrong but keeps it a valid seven-bit data byte.
    badChecksum[8] ^= 0x01;

    struct Case
    {
        const char* what;
        unsigned char portModel;
        Bytes frame;
        int code;
        bool reachesProtocol7;
    };
    // An id outside the slot range, such as 16, is an error, while a valid id with an empty slot,
    // such as 9, returns 0 and the frame is dropped.
    const Case cases[] = {
        {"a valid frame reaches its protocol", 0x1A, Seal(Cat({header, {0x00}})), 0, true},
        {"the smallest frame has no payload", 0x1A, Seal(header), 0, true},
        {"wrong manufacturer, before the checksum", 0x1A, badManufacturer, 47, false},
        {"another model", 0x1A, Seal({0xF0, 0x7D, 0x7F, 0x1B, 0x07, 0x00, 0x06, 0x00}), 48, false},
        {"model 7F in the frame is for every model", 0x1A,
         Seal({0xF0, 0x7D, 0x7F, 0x7F, 0x07, 0x00, 0x06, 0x00}), 0, true},
        {"a port of model 7F takes every model", 0x7F,
         Seal({0xF0, 0x7D, 0x7F, 0x1B, 0x07, 0x00, 0x06, 0x00}), 0, true},
        {"checksum", 0x1A, badChecksum, 2, false},
        {"protocol id 16", 0x1A, Seal({0xF0, 0x7D, 0x7F, 0x1A, 0x10, 0x00, 0x06, 0x00}), 4, false},
        {"protocol id 9 has no protocol and is ignored", 0x1A,
         Seal({0xF0, 0x7D, 0x7F, 0x1A, 0x09, 0x00, 0x06, 0x00}), 0, false},
        {"no bytes", 0x1A, {}, 3, false},
        {"one byte", 0x1A, {0xF0}, 3, false},
        {"eight bytes, one short of a frame", 0x1A, Bytes(header.begin(), header.end() - 1), 3,
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh port and protocol for each case keep the received count from carrying over.
        CMIDIPort port(c.portModel);
        CRecordingProtocol ctrl(port, 7, 0);
        EXPECT_EQ(Receive(port, c.frame), c.code);
        EXPECT_EQ(ctrl.received.size(), c.reachesProtocol7 ? 1u : 0u);
    }
}

TEST(PortMIDIBase, DispatchHandsOnTheHeaderAndThePayload)
{
    CMIDIPort port(0x1A);
    // The protocol is registered with version 5 but the frame below says 3: the port hands the
    // frame's version on and leaves it to the protocol to judge.
    CRecordingProtocol dump(port, 8, 5);
    ASSERT_EQ(Receive(port, Seal({0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x03, 0x04, 0x11, 0x22, 0x33})), 0);
    // This has to be an ASSERT, because the next line indexes the first element.
    ASSERT_EQ(dump.received.size(), 1u);
    const auto& r = dump.received[0];
    EXPECT_EQ(r.info.nProtocolID, 8u);
    EXPECT_EQ(r.info.nVersion, 3u);
    EXPECT_EQ(r.info.nMsgID, 4u);
    // The size covers the payload alone: the sealed frame has 12 bytes, less 7 of prolog and 2 of
    // epilog.
    EXPECT_EQ(r.info.nDataSize, 3u);
    EXPECT_EQ(r.payload, (Bytes{0x11, 0x22, 0x33}));
}

TEST(PortBase, RegisteringReplacesAndUnregisteringEitherFreesTheSlot)
{
    CMIDIPort port(0x1A);
    const auto id = static_cast<EProtocolID>(8);
    EXPECT_FALSE(port.IsProtocolRegistered(id));
    // An empty slot reports version 0, which a registered protocol may also have, so only
    // IsProtocolRegistered tells the two apart.
    EXPECT_EQ(port.GetProtocolVersion(id), 0u);

    CRecordingProtocol first(port, 8, 5);
    EXPECT_TRUE(port.IsProtocolRegistered(id));
    EXPECT_EQ(port.GetProtocolVersion(id), 5u);

    CRecordingProtocol second(port, 8, 4); // replaces the first
    EXPECT_EQ(port.GetProtocolVersion(id), 4u);
    EXPECT_FALSE(port.IsProtocolHandlerRegistered(&first));
    EXPECT_TRUE(port.IsProtocolHandlerRegistered(&second));
    ASSERT_EQ(Receive(port, Seal({0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x01})), 0);
    EXPECT_EQ(first.received.size(), 0u);
    EXPECT_EQ(second.received.size(), 1u);

    port.UnregisterProtocol(&first); // frees the slot, whoever holds it
    EXPECT_FALSE(port.IsProtocolRegistered(id));
    EXPECT_FALSE(port.IsProtocolHandlerRegistered(&second));
    EXPECT_EQ(Receive(port, Seal({0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x01})), 0);
    EXPECT_EQ(second.received.size(), 1u);

    // Slots end at 15. Larger ids get the same answers as an empty slot.
    EXPECT_FALSE(port.IsProtocolRegistered(static_cast<EProtocolID>(16)));
    EXPECT_EQ(port.GetProtocolVersion(static_cast<EProtocolID>(99)), 0u);
}

TEST(PortBase, SendDoneReachesOnlyARegisteredProtocol)
{
    CMIDIPort port(0x1A);
    CRecordingProtocol ctrl(port, 7, 0);
    unsigned char buffer[16] = {};
    // The stream's size is given in bits, hence the factor of 8.
    Tirra::CBitStreamO stream(buffer, sizeof buffer * 8);
    CRawMsg(&ctrl, 2, {}).Write(&stream);

    const int id = ctrl.SendAsync(stream);
    ASSERT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(port.sent[0].protocol, &ctrl);
    // The frame ends at the stream's cursor, so nine bytes are sent and not the whole 16-byte
    // buffer.
    EXPECT_EQ(port.sent[0].frame.size(), 9u);

    port.OnSendDone(&ctrl, id);
    EXPECT_EQ(ctrl.sendDone, (std::vector<int>{id}));

    port.UnregisterProtocol(&ctrl);
    // The protocol object still exists but no longer holds a slot, so the notification must not
    // reach it. The different id would show up as a second entry.
    port.OnSendDone(&ctrl, id + 1);
    EXPECT_EQ(ctrl.sendDone.size(), 1u);
    port.OnSendDone(nullptr, 5); // nothing to call
}

TEST(PortBase, OpenCloseAndErrorReachEveryRegisteredProtocol)
{
    CMIDIPort port(0x1A);
    // Ids 0 and 15 are the two ends of the slot range, so a loop that stops one short or starts
    // one late misses a protocol.
    CRecordingProtocol a(port, 0, 0);
    CRecordingProtocol b(port, 15, 1);
    port.OnOpen();
    port.OnClose();
    port.OnError(SResult{46});
    for (const CRecordingProtocol* p : {&a, &b})
    {
        EXPECT_EQ(p->opened, 1);
        EXPECT_EQ(p->closed, 1);
        EXPECT_EQ(p->errors, (std::vector<int>{46}));
    }
}

TEST(PortBase, ErrorStringsOfTheFrameworkAndOfTheConcretePort)
{
    CMIDIPort port(0x1A);
    CRecordingProtocol ctrl(port, 7, 0);
    // Codes 1 to 7 have fixed texts. The codes -1 and 8 lie just outside the listed range and,
    // like 47, give a text that contains the number.
    const struct
    {
        int code;
        const char* text;
    } cases[] = {
        {1, "Port failure"},
        {2, "Message CRC error"},
        {3, "Buffer size error"},
        {4, "Unknown protocol"},
        {5, "Unregistered protocol"},
        {6, "Send failed"},
        {7, "Unknown message"},
        {0, "OK"},
        {47, "native 47"},
        {-1, "native -1"},
        {8, "native 8"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(port.GetErrorString(SResult{c.code}), c.text);
        // A protocol gives the same texts as its port, including those with a native code.
        EXPECT_EQ(ctrl.GetErrorString(SResult{c.code}), c.text);
    }
}

} // namespace

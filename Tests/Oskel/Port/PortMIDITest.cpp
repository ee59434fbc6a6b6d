// The MIDI port adapter without a MIDI service: events in, framing and protocols out.
#include "WxTest.h"
#include "PortTestProtocol.h"

#include "Oskel/Port/PortMIDI.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Kettro::Test;
using Oskel::Port::CPortMIDI;
using Bytes = std::vector<uint8_t>;

namespace
{

// Not used by name. Its initialiser sets up the wxWidgets environment before the tests run.
const auto& g_wx = UseWx();

class PortMIDI : public ::testing::Test
{
protected:
    // Declared before the protocol, which takes the port's address. Members are built in this
    // order and destroyed in reverse, so the protocol never outlives its port.
    CPortMIDI m_port{0x1A};
    CTestProtocol m_protocol{&m_port};

    void SetUp() override { m_port.RegisterProtocol(&m_protocol); }
    // One test unregisters the protocol itself, so this can be the second call for the same
    // protocol and must do no harm.
    void TearDown() override { m_port.UnregisterProtocol(&m_protocol); }

    // A frame of the test protocol as the framing writes it.
    Bytes Frame(const Bytes& payload)
    {
        unsigned char buffer[512];
        Tirra::CBitStreamO stream(buffer, sizeof buffer * 8);
        const unsigned length = CTestMsg(&m_protocol, payload).Write(&stream);
        // Write returns whole bytes, while the stream itself counts in bits.
        return Bytes(buffer, buffer + length);
    }

    // Stands in for a stream by handing the port a finished event. ProcessEvent runs directly on
    // this thread, so the result can be checked without pumping.
    void Receive(const Bytes& frame)
    {
        Oskel::MIDI::CEventSysEx event(frame.data(), static_cast<int32_t>(frame.size()), true);
        m_port.ProcessEvent(event);
    }
};

} // namespace

TEST_F(PortMIDI, ReceivedFrameReachesTheFramingAsLengthTimesEightBits)
{
    const Bytes frame = Frame({0x01, 0x02, 0x03});
    ASSERT_EQ(frame.size(), 12u); // 7 header bytes, 3 payload bytes, checksum, F7
    Receive(frame);
    ASSERT_EQ(m_protocol.received.size(), 1u);
    EXPECT_EQ(m_protocol.received[0].sizeBits, 96u);
    EXPECT_EQ(m_protocol.received[0].info.nMsgID, 3u);
    EXPECT_EQ(m_protocol.received[0].info.nDataSize, 3u);
    EXPECT_EQ(m_protocol.received[0].payload, (Bytes{0x01, 0x02, 0x03}));
}

TEST_F(PortMIDI, RejectedFramesAreDroppedSilently)
{
    struct SCase
    {
        const char* name;
        size_t index; // byte to change
        uint8_t value;
    };
    // Index 10 is the checksum because seven header bytes and three payload bytes come before it.
    const SCase cases[] = {
        {"other manufacturer", 1, 0x7E},
        {"other model", 3, 0x1B},
        {"bad checksum", 10, 0x00},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes frame = Frame({0x01, 0x02, 0x03});
        // The byte must really change for the frame to be wrong. If it already holds the chosen
        // value, its lowest bit is flipped instead, so a checksum of 00 would become 01.
        frame[c.index] = c.value == frame[c.index] ? c.value ^ 1 : c.value;
        Receive(frame);
    }
    Receive({0xF0, 0xF7}); // too short for a frame
    EXPECT_TRUE(m_protocol.received.empty());
}

TEST_F(PortMIDI, CompletionReachesOnlyARegisteredProtocol)
{
    // The event's user data names the protocol that sent the message, and the port uses it to find
    // whom to tell.
    Oskel::MIDI::CEventSysExDone done(5, &m_protocol);
    m_port.ProcessEvent(done);
    EXPECT_EQ(m_protocol.done, (std::vector<int>{5}));

    m_port.UnregisterProtocol(&m_protocol);
    Oskel::MIDI::CEventSysExDone late(6, &m_protocol);
    // A completion may arrive after its protocol has been unregistered. The port must look the
    // pointer up among the registered ones before using it, so the list stays at the single 5.
    m_port.ProcessEvent(late);
    EXPECT_EQ(m_protocol.done, (std::vector<int>{5}));

    Oskel::MIDI::CEventSysExDone nobody(7, nullptr);
    m_port.ProcessEvent(nobody); // no protocol at all: nothing happens
}

TEST_F(PortMIDI, ShortMessagesAreNotHandled)
{
    Oskel::MIDI::CEventMsg msg(0x90, 0x3C, 0x64);
    // The result false tells the caller that the event was not taken.
    EXPECT_FALSE(m_port.ProcessEvent(msg));
}

TEST_F(PortMIDI, WithoutStreamNothingIsSentAndRepliesAreRefused)
{
    unsigned char buffer[64];
    Tirra::CBitStreamO stream(buffer, sizeof buffer * 8);
    CTestMsg(&m_protocol, {0x01}).Write(&stream);
    EXPECT_EQ(m_port.SendAsync(&m_protocol, stream), -1);
    EXPECT_EQ(m_port.Send(&m_protocol, stream), -1);
    EXPECT_EQ(m_port.ReplyAsync(&m_protocol, stream), -1);
    // With no stream to ask, the port still answers with a size, here 1024.
    EXPECT_EQ(m_port.GetPeerRecvBufferSize(), 1024);
}

// The observer sees every received frame as it came, the rejected ones too, and no send that
// did not happen.
TEST_F(PortMIDI, FrameObserverSeesReceivedFramesBeforeTheirCheckAndNoFailedSend)
{
    struct CRecorder : Oskel::Port::IFrameObserver
    {
        std::vector<std::pair<bool, Bytes>> frames;
        void OnFrame(bool outgoing, const uint8_t* bytes, unsigned length) override
        {
            frames.emplace_back(outgoing, Bytes(bytes, bytes + length));
        }
    } recorder;
    CPortMIDI::SetFrameObserver(&recorder);

    const Bytes good = Frame({0x01});
    Bytes otherMaker = good;
    otherMaker[1] = 0x7E;
    Receive(good);
    Receive(otherMaker);
    unsigned char buffer[64];
    Tirra::CBitStreamO stream(buffer, sizeof buffer * 8);
    CTestMsg(&m_protocol, {0x01}).Write(&stream);
    m_port.SendAsync(&m_protocol, stream); // no stream: nothing goes out
    // The slot is static and recorder is a local, so it must be emptied before the test ends. It
    // also shows that the next frame is no longer observed.
    CPortMIDI::SetFrameObserver(nullptr);
    Receive(good);

    ASSERT_EQ(recorder.frames.size(), 2u);
    EXPECT_EQ(recorder.frames[0], std::make_pair(false, good));
    EXPECT_EQ(recorder.frames[1], std::make_pair(false, otherMaker));
    // The good frame came twice, the second time without an observer, and the one with the other
    // maker was rejected: two received here, and two different ones observed.
    EXPECT_EQ(m_protocol.received.size(), 2u); // the port still handles what it is given
}

TEST_F(PortMIDI, NativeErrorTexts)
{
    struct SCase
    {
        int code;
        const char* text;
    };
    // Only 0 and 46 to 48 have texts of their own. Number 49 lies just past them and 5 belongs to
    // the framework, so both give the general text.
    const SCase cases[] = {
        {0, "OK"},
        {46, "MIDI Error"},
        {47, "Not a Velmar MIDI Message"},
        {48, "Unknown MIDI Message"},
        {5, "Unknown MIDI Error"},
        {49, "Unknown MIDI Error"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(m_port.GetNativeErrorString({c.code}), c.text);
    }
    // Codes 1..7 keep the framework's own texts.
    EXPECT_EQ(m_port.GetErrorString({5}), "Unregistered protocol");
}

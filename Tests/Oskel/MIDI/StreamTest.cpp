// MIDI devices and streams over a private JACK server, with a peer process on the far side.
#include "JackServer.h"
#include "MidiPeer.h"
#include "MidiTestSupport.h"
#include "WxTest.h"

#include "../Port/PortTestProtocol.h"

#include "Oskel/MIDI/Stream.h"
#include "Oskel/Port/PortMIDI.h"

#include <gtest/gtest.h>

#include <wx/thread.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace Oskel::MIDI;
using namespace Kettro::Test;
using namespace std::chrono_literals;

namespace
{

// The value is never read. The call is made for its effect, while the program's static objects are
// initialised and so ahead of the tests below.
const bool g_midiService = UseMidiService("kettro-midi", CWxEnvironment::eConsole);

// Handed to a stream when it opens and expected back in its SysEx and completion events. The
// adapter tests further down pass -1 instead.
constexpr int kStreamId = 42;

// GoogleTest builds a new fixture for each test, so recorded events do not carry over. Streams are
// locals of the test bodies and so are destroyed before m_recorder, to which they hold a pointer.
class StreamOverJack : public ::testing::Test
{
protected:
    CMidiPeer m_peer{"kettro-peer"};
    CEventRecorder m_recorder;

    wxString Source() const { return m_peer.GetSourceName(); }
    wxString Destination() const { return m_peer.GetDestinationName(); }

    // The names are seen from the peer: its source is this stream's input and its destination this
    // stream's output. An empty name leaves that direction unopened, and with both empty the
    // stream is not open at all.
    std::unique_ptr<CStream> OpenStream(const wxString& in, const wxString& out)
    {
        return std::make_unique<CStream>(CStreamSpec(in, out, 8, 2048), &m_recorder, kStreamId);
    }
};

// A send request whose destruction is observed.
class CTrackedBuffer : public CMIDIBuffer
{
public:
    // The flag belongs to the caller and must outlive the buffer, because the destructor writes
    // through the pointer.
    CTrackedBuffer(int size, bool* pFreed) : CMIDIBuffer(size), m_pFreed(pFreed) {}
    ~CTrackedBuffer() override { *m_pFreed = true; }

private:
    bool* m_pFreed;
};

} // namespace

TEST_F(StreamOverJack, PeerPortsAreListedUnderTheirJackNames)
{
    // FindDevice gives an index from 0 upwards, or -1 when no device of that direction has the
    // name.
    EXPECT_GE(FindDevice<CMIDIIn>(Source(), nullptr), 0);
    EXPECT_GE(FindDevice<CMIDIOut>(Destination(), nullptr), 0);
    EXPECT_EQ(FindDevice<CMIDIIn>(Destination(), nullptr), -1);    // directions are not mixed
    EXPECT_EQ(FindDevice<CMIDIIn>(Source().Upper(), nullptr), -1); // the lookup is exact

    CMIDICapsBase caps;
    // Valid indices end at GetNumDevs() - 1, so this asks for the first one past the end. The call
    // reports failure, and the name in caps reads "Undefined".
    EXPECT_FALSE(CMIDIIn::GetDevCaps(CMIDIIn::GetNumDevs(), &caps));
    EXPECT_EQ(caps.GetName(), "Undefined");
}

TEST_F(StreamOverJack, SysExOfEachSizeArrivesAsOneEventOnTheGuiThread)
{
    auto stream = OpenStream(Source(), "");
    ASSERT_TRUE(stream->IsOpen());
    // The last size is twice the 2048 that OpenStream puts in the spec, and that message must
    // still come out as one event rather than two.
    const size_t sizes[] = {12, 300, 4096};
    for (size_t i = 0; i < std::size(sizes); ++i)
    {
        SCOPED_TRACE(sizes[i]);
        const Bytes message = MakeSysEx(sizes[i], static_cast<uint8_t>(i));
        m_peer.Send(message);
        // Waiting for this message before sending the next makes back() below the one just sent.
        ASSERT_TRUE(PumpUntil([&] { return m_recorder.sysEx.size() == i + 1; }));
        EXPECT_EQ(m_recorder.sysEx.back(), message);
        EXPECT_EQ(m_recorder.sysExEventIds.back(), kStreamId);
    }
    // A message delivered in pieces or twice could show up after the waits above were satisfied.
    // The extra pumping gives such an event time to arrive, and the total must still be three.
    PumpFor(100ms);
    EXPECT_EQ(m_recorder.sysEx.size(), std::size(sizes));
    EXPECT_FALSE(m_recorder.bOffGuiThread);
}

TEST_F(StreamOverJack, ShortMessagesArriveAsMidiEvents)
{
    auto stream = OpenStream(Source(), "");
    m_peer.Send({0xC0, 0x05});
    m_peer.Send({0x90, 0x3C, 0x64});
    ASSERT_TRUE(PumpUntil([&] { return m_recorder.msgs.size() == 2; }));
    // A program change has one data byte, but the recorded event has room for two, so the missing
    // one reads as 0: C0 05 on the wire becomes C0 05 00.
    EXPECT_EQ(m_recorder.msgs[0], (Bytes{0xC0, 0x05, 0x00}));
    EXPECT_EQ(m_recorder.msgs[1], (Bytes{0x90, 0x3C, 0x64}));
}

TEST_F(StreamOverJack, CompletionCarriesTransactionIdAndUserDataAndTheBytesArrive)
{
    auto stream = OpenStream("", Destination());
    CSysEx message = MakeMessage(300);
    // Only the address of token matters. It travels as the opaque user data and must come back
    // unchanged in the completion.
    int token = 0;
    const int32_t id = stream->SendSysExAsync(message, &token);
    EXPECT_GE(id, 1);

    // Completions are queued for the GUI thread, so nothing is recorded until this thread pumps.
    ASSERT_TRUE(PumpUntil([&] { return m_recorder.done.size() == 1; }));
    EXPECT_EQ(m_recorder.done[0].id, id);
    EXPECT_EQ(m_recorder.done[0].pUserData, &token);
    EXPECT_EQ(m_recorder.done[0].eventId, kStreamId);
    EXPECT_FALSE(m_recorder.bOffGuiThread);

    Bytes received;
    ASSERT_TRUE(m_peer.WaitReceived(received));
    EXPECT_EQ(received, Bytes(message.GetBuffer(), message.GetBuffer() + message.GetLength()));
}

TEST_F(StreamOverJack, IdsAreConsecutiveAcrossTwoStreams)
{
    auto first = OpenStream("", Destination());
    auto second = OpenStream("", Destination());
    CSysEx message = MakeMessage(12);
    // The three sends must draw on one counter shared by the streams. If the first gives 7, the
    // second stream gives 8 and the first then gives 9. With a counter for each stream, a and b
    // could be equal and a completion would be ambiguous.
    const int32_t a = first->SendSysExAsync(message, nullptr);
    const int32_t b = second->SendSysExAsync(message, nullptr);
    const int32_t c = first->SendSysExAsync(message, nullptr);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, b + 1);
    // Both streams report to the same recorder, hence three completions in one list.
    ASSERT_TRUE(PumpUntil([&] { return m_recorder.done.size() == 3; }));
}

TEST_F(StreamOverJack, RequestWithoutTransactionGivesNoEventAndIsFreed)
{
    auto stream = OpenStream("", Destination());
    bool bFreed = false;
    auto request = std::make_unique<CTrackedBuffer>(12, &bFreed);
    // A buffer that has not gone through a send has no transaction, which reads as -1. That is
    // what tells OnDone to queue no event for it.
    ASSERT_EQ(request->GetTransactionID(), -1);
    // The test calls the completion hook itself. With release() the ownership passes to the
    // stream, which must delete the request, since no event will carry it further.
    stream->OnDone(request.release());
    EXPECT_TRUE(bFreed);
    // Gives an event queued by mistake the time to be recorded before the check for none.
    PumpFor(50ms);
    EXPECT_TRUE(m_recorder.done.empty());
}

TEST_F(StreamOverJack, OutputOnlyStreamSendsAndReceivesNothing)
{
    auto stream = OpenStream("", Destination());
    ASSERT_TRUE(stream->IsOpen());
    CSysEx message = MakeMessage(12);
    EXPECT_GE(stream->SendSysExAsync(message, nullptr), 1);
    // Proves that the output half works, so that the silence checked below comes from the missing
    // input and not from a dead connection.
    Bytes received;
    ASSERT_TRUE(m_peer.WaitReceived(received));
    EXPECT_EQ(received.size(), 12u);

    m_peer.Send(MakeSysEx(12));
    m_peer.Send({0x90, 0x3C, 0x64});
    // An absence cannot be waited for, so the test pumps for a fixed time in which both messages
    // would normally have arrived.
    PumpFor(200ms);
    EXPECT_TRUE(m_recorder.sysEx.empty());
    EXPECT_TRUE(m_recorder.msgs.empty());
}

TEST_F(StreamOverJack, NamesMatchingNoPortGiveAStreamThatIsNotOpen)
{
    struct SCase
    {
        const char* name;
        wxString in, out;
    };
    const SCase cases[] = {
        {"unknown names", "nobody:out", "nobody:in"},
        {"names differing only in case", Source().Upper(), Destination().Upper()},
        {"the dialog's disabled entry", "<Disabled>", "<Disabled>"},
        {"nothing chosen", "", ""},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stream = OpenStream(c.in, c.out);
        EXPECT_FALSE(stream->IsOpen());
        CSysEx message = MakeMessage(12);
        // Without an open output the send is refused at once with -1, which cannot be mistaken for
        // an id, as those start at 1.
        EXPECT_EQ(stream->SendSysExAsync(message, nullptr), -1);
    }
}

TEST_F(StreamOverJack, ChannelMessagesHaveTheStandardBytesOnTheWire)
{
    auto stream = OpenStream("", Destination());
    struct SCase
    {
        const char* name;
        std::function<void(CStream&)> send;
        Bytes wire;
    };
    // The channel is the low half of the status byte, so note on for channel 15 is 9F. Pitch bend
    // is shifted by 8192 and sent as two 7-bit halves, low one first: 0 becomes 0x2000, sent as 00
    // 40, and 8191 becomes 0x3FFF, sent as 7F 7F. F8 has no data bytes in MIDI, so the 1 and 2
    // given with it must not reach the wire.
    const SCase cases[] = {
        {"pitch bend centre", [](CStream& s) { s.Send_PitchBend(0, 0); }, {0xE0, 0x00, 0x40}},
        {"pitch bend lowest", [](CStream& s) { s.Send_PitchBend(1, -8192); }, {0xE1, 0x00, 0x00}},
        {"pitch bend highest", [](CStream& s) { s.Send_PitchBend(2, 8191); }, {0xE2, 0x7F, 0x7F}},
        {"program change is two bytes", [](CStream& s) { s.Send_Program(3, 5); }, {0xC3, 0x05}},
        {"mono pressure is two bytes", [](CStream& s) { s.Send_MonoPress(4, 9); }, {0xD4, 0x09}},
        {"note on is three bytes",
         [](CStream& s) { s.Send_NoteOn(15, 60, 100); },
         {0x9F, 0x3C, 0x64}},
        {"poly pressure", [](CStream& s) { s.Send_PolyPress(0, 60, 7); }, {0xA0, 0x3C, 0x07}},
        {"control change", [](CStream& s) { s.Send_Control(0, 7, 99); }, {0xB0, 0x07, 0x63}},
        {"sustain is controller 64",
         [](CStream& s) { s.Send_Sustain(0, 127); },
         {0xB0, 0x40, 0x7F}},
        {"raw message as given", [](CStream& s) { s.SendMsg(0xF8, 1, 2); }, {0xF8}},
    };
    // Each message is awaited before the next is sent, so a wrong one is reported under its own
    // case name.
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.send(*stream);
        Bytes received;
        ASSERT_TRUE(m_peer.WaitReceived(received));
        EXPECT_EQ(received, c.wire);
    }

    // Channel 16 sends nothing: the next thing on the wire is the marker.
    stream->Send_NoteOn(16, 60, 100);
    stream->Send_Program(16, 1);
    stream->Send_PitchBend(16, 0);
    // FE is a complete message of one byte. Messages keep their order, so if one of the three
    // calls before it had sent something, that would be received here first and the comparison
    // would fail.
    stream->SendMsg(0xFE, 0, 0);
    Bytes received;
    ASSERT_TRUE(m_peer.WaitReceived(received));
    EXPECT_EQ(received, Bytes{0xFE});
}

TEST_F(StreamOverJack, DestroyingAStreamWaitsForItsOutstandingSends)
{
    // Twenty messages of 4096 bytes are 81920 bytes, handed over without waiting, so that sends
    // are likely still outstanding when the stream is destroyed.
    constexpr size_t kSends = 20;
    auto stream = OpenStream("", Destination());
    CSysEx message = MakeMessage(4096);
    for (size_t i = 0; i < kSends; ++i)
        ASSERT_GE(stream->SendSysExAsync(message, nullptr), 1);
    // The destructor must not return before each request has completed, because completions are
    // reported through the stream. Returning early would lose some of them.
    stream.reset();

    // Every completion was queued before the destructor returned.
    PumpFor(20ms);
    // Equality matters in both directions: fewer means a lost completion, more means one reported
    // twice.
    EXPECT_EQ(m_recorder.done.size(), kSends);
}

TEST_F(StreamOverJack, PeerVanishingLeavesTheStreamUsable)
{
    auto stream = OpenStream(Source(), Destination());
    ASSERT_TRUE(stream->IsOpen());
    CSysEx message = MakeMessage(300);
    ASSERT_GE(stream->SendSysExAsync(message, nullptr), 1);
    // One completed round shows that the connection worked before the peer is killed.
    ASSERT_TRUE(PumpUntil([&] { return m_recorder.done.size() == 1; }));

    m_peer.Kill(); // its ports vanish without an orderly close
    // Leaves the JACK server time to notice that the client has gone.
    std::this_thread::sleep_for(50ms);

    // The clock covers the sends, up to 3 seconds of pumping and the destructor. With the limit of
    // 5 seconds, at least 2 remain for the sends and the destructor even when the pumping runs to
    // its end.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i)
        EXPECT_GE(stream->SendSysExAsync(message, nullptr), 1);
    stream->Send_NoteOn(0, 60, 100);
    // Later sends complete (the service takes the bytes and drops them) or are dropped;
    // either way nothing hangs.
    PumpUntil([&] { return m_recorder.done.size() == 6; }, 3s);
    stream.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    PumpFor(20ms);
    // Six is the upper bound: one completion from before the kill and five from after it. The note
    // on is a short message and gives no completion.
    EXPECT_LE(m_recorder.done.size(), 6u);
    EXPECT_TRUE(m_recorder.sysEx.empty());
}

// ---------------------------------------------------------------------------------------------
// The device layer on its own.

namespace
{

// Called from the device's own thread while the test reads from the GUI thread, so the counter and
// the flag are atomic. It must be constructed on the GUI thread, because guiThread is taken at
// that moment.
class CRecordingOwner : public IMIDIOut
{
public:
    std::atomic<int> nDone{0};
    // Starts true and is only ever cleared, so a single call on the GUI thread is remembered
    // whatever follows.
    std::atomic<bool> bOnSenderThread{true};
    std::thread::id guiThread = std::this_thread::get_id();
    CMIDIHeader* pLast = nullptr;

    void OnDone(CMIDIHeader* request) override
    {
        if (std::this_thread::get_id() == guiThread)
            bOnSenderThread = false;
        // Stored before the counter goes up. pLast is a plain pointer, and a reader that has seen
        // nDone reach 1 may then read it without a race. Swapping the two lines would break that.
        pLast = request;
        ++nDone;
    }
};

// Exists so that an input can be opened, because a CMIDIIn without a sink does not open its
// device.
class CNullSink : public IMIDIIn
{
public:
    void OnData(uint8_t, uint8_t, uint8_t, uint64_t) override {}
    void OnLongData(const uint8_t*, uint32_t, uint64_t) override {}
};

} // namespace

TEST_F(StreamOverJack, LongMsgCompletesOnTheSenderThreadAfterTheServiceTookTheBytes)
{
    // Declared before the device so that it is destroyed after it, as the device keeps calling its
    // owner.
    CRecordingOwner owner;
    const int index = FindDevice<CMIDIOut>(Destination(), nullptr);
    ASSERT_GE(index, 0);
    CMIDIOut out(static_cast<unsigned>(index), owner);

    CMIDIBuffer request(12);
    const Bytes bytes = MakeSysEx(12);
    std::copy(bytes.begin(), bytes.end(), request.GetBuffer());
    // The data pointer and the byte count describe the work for LongMsg, so both must be set
    // before the call. The count is 0 once the request is done.
    request.m_pData = request.GetBuffer();
    request.m_nBytesToSend = 12;
    out.LongMsg(&request);
    request.WaitUntilDone();
    EXPECT_TRUE(request.IsDone());
    EXPECT_EQ(request.m_nBytesToSend, 0u);
    // The request being done and the owner being told are two separate signals. The callback may
    // still be on its way when WaitUntilDone returns, so it is awaited on its own.
    ASSERT_TRUE(PumpUntil([&] { return owner.nDone == 1; }, 2s));
    EXPECT_EQ(owner.pLast, &request);
    EXPECT_TRUE(owner.bOnSenderThread);

    Bytes received;
    ASSERT_TRUE(m_peer.WaitReceived(received));
    EXPECT_EQ(received, bytes);
}

TEST_F(StreamOverJack, BalancedOpeningAndClosingKeepsTheClientAlive)
{
    uint32_t client = 0;
    ASSERT_EQ(ClientCreate(&client), eStatusOK);
    EXPECT_NE(client, 0u);
    // The rest is counted from here. With a base of 2, two open devices make it 4, closing them
    // brings it back to 2, ClientDispose returns 1, and one more device makes it 2 again.
    const int32_t base = GetClientRefCnt();
    EXPECT_GE(base, 2); // ours and the layer's own

    CNullSink sink;
    CRecordingOwner owner;
    const int in = FindDevice<CMIDIIn>(Source(), nullptr);
    const int out = FindDevice<CMIDIOut>(Destination(), nullptr);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    {
        CMIDIIn a(static_cast<unsigned>(in), sink);
        CMIDIOut b(static_cast<unsigned>(out), owner);
        EXPECT_EQ(GetClientRefCnt(), base + 2);
    }
    EXPECT_EQ(GetClientRefCnt(), base);
    // Gives back the reference taken by ClientCreate above. The returned value is the count after
    // the release.
    EXPECT_EQ(ClientDispose(), base - 1);
    EXPECT_GE(GetClientRefCnt(), 1); // the layer's own reference stays
    {
        CMIDIIn c(static_cast<unsigned>(in), sink); // reuses the client
        EXPECT_EQ(GetClientRefCnt(), base);
    }

    // A device without sink opens nothing and takes no reference.
    const int32_t before = GetClientRefCnt();
    {
        CMIDIIn quiet(static_cast<unsigned>(in));
    }
    EXPECT_EQ(GetClientRefCnt(), before);
}

TEST_F(StreamOverJack, OpeningAnIndexBeyondTheListThrowsAndKeepsTheCountBalanced)
{
    CNullSink sink;
    // The count can still be 0 if nothing has used the layer yet. Opening may then create the
    // layer's own reference, which is why the last check allows at least 1.
    const int32_t before = GetClientRefCnt();
    try
    {
        CMIDIIn in(CMIDIIn::GetNumDevs() + 5, sink);
        // Reached only if the constructor returns normally, which would mean that a bad index was
        // accepted.
        FAIL() << "no exception";
    }
    catch (const XMMBase<CMIDIIn>& e)
    {
        EXPECT_EQ(e.GetStatus(), eStatusNoEndpoint);
        wxString text;
        e.GetErrorText(text);
        // The text is the status number behind a fixed prefix, and the trailing space is part of
        // it.
        EXPECT_EQ(text, "OSStatus: -2 ");
    }
    EXPECT_LE(GetClientRefCnt(), std::max(before, 1));
}

// ---------------------------------------------------------------------------------------------
// The port adapter over a real stream.

TEST_F(StreamOverJack, AdapterSendsAFrameAndReceivesItsEchoOnTheGuiThread)
{
    // An echoing peer sends back what it receives, so one frame exercises both directions of the
    // port.
    CMidiPeer::SOptions echo;
    echo.echo = true;
    CMidiPeer echoPeer("kettro-echo", echo);
    Oskel::Port::CPortMIDI port(0x1A);
    CTestProtocol protocol(&port);
    // Frames and completions are passed on only to a registered protocol, so this must come before
    // the first send.
    port.RegisterProtocol(&protocol);
    // The port is itself the receiver of the stream's events. Incoming frames reach it this way,
    // while outgoing ones need SetOutStream below.
    auto stream = std::make_unique<CStream>(
        CStreamSpec(echoPeer.GetSourceName(), echoPeer.GetDestinationName(), 8, 2048), &port, -1);
    ASSERT_TRUE(stream->IsOpen());
    port.SetOutStream(*stream);

    unsigned char buffer[342];
    // The bit stream takes its size in bits, hence the factor 8.
    Tirra::CBitStreamO out(buffer, sizeof buffer * 8);
    const Bytes payload = {0x10, 0x20, 0x30, 0x40};
    CTestMsg(&protocol, payload).Write(&out);
    const int id = port.SendAsync(&protocol, out);
    ASSERT_GE(id, 1);

    // The completion and the echo come by different routes and may arrive in either order, so both
    // are awaited together.
    ASSERT_TRUE(PumpUntil([&] { return !protocol.done.empty() && !protocol.received.empty(); }));
    EXPECT_EQ(protocol.done, (std::vector<int>{id}));
    EXPECT_EQ(protocol.received[0].payload, payload);
    // Seven header bytes, four payload bytes, the checksum and the closing F7 make 13 bytes, or
    // 104 bits.
    EXPECT_EQ(protocol.received[0].sizeBits, (7u + 4u + 2u) * 8u);

    // The port uses the stream without owning it, so it must let go before the stream is
    // destroyed. Afterwards a send is refused with -1.
    port.ClearOutStream();
    stream.reset();
    EXPECT_EQ(port.SendAsync(&protocol, out), -1);
    port.UnregisterProtocol(&protocol);
}

using Oskel::Port::CPortMIDI;

namespace
{
// Hears what the port says about its listening.
class CListeningRecorder : public Oskel::Port::IFrameObserver
{
public:
    // The observer is one static slot shared by all ports. The destructor empties it, so that no
    // port calls a recorder that has gone.
    CListeningRecorder() { CPortMIDI::SetFrameObserver(this); }
    ~CListeningRecorder() override { CPortMIDI::SetFrameObserver(nullptr); }
    void OnFrame(bool, const uint8_t*, unsigned) override {}
    void OnListening(bool listening) override { heard.push_back(listening); }

    std::vector<bool> heard;
};
} // namespace

TEST_F(StreamOverJack, AnIdleAdapterLetsItsStreamGoAndAHoldOrASendBringsItBack)
{
    CEventLoop loop; // the grace time is a timer
    CMidiPeer::SOptions echo;
    echo.echo = true;
    CMidiPeer echoPeer("kettro-idle-echo", echo);
    CPortMIDI port(0x1A);
    CTestProtocol protocol(&port);
    port.RegisterProtocol(&protocol);
    CListeningRecorder listening;
    auto stream = std::make_unique<CStream>(
        CStreamSpec(echoPeer.GetSourceName(), echoPeer.GetDestinationName(), 8, 2048), &port, -1);
    ASSERT_TRUE(stream->IsOpen());
    // If the stream could not be released, the waits below would run into their timeouts. Checking
    // here names the cause at once.
    ASSERT_TRUE(stream->ReleasesWhenIdle()); // a JACK stream
    port.SetOutStream(*stream);

    // Off by default: the stream stays however long nothing happens.
    PumpFor(std::chrono::milliseconds(CPortMIDI::s_kReleaseGraceMs + 300));
    EXPECT_FALSE(stream->IsReleased());
    EXPECT_TRUE(listening.heard.empty());

    port.SetReleaseWhenIdle(true);
    ASSERT_TRUE(PumpUntil([&] { return stream->IsReleased(); }, 5s));
    EXPECT_TRUE(stream->IsOpen()); // still the chosen pair, only out of the service
    EXPECT_FALSE(port.IsListening());
    EXPECT_EQ(listening.heard, (std::vector<bool>{false}));

    unsigned char buffer[342];
    Tirra::CBitStreamO out(buffer, sizeof buffer * 8);
    const Bytes payload = {0x11, 0x22};
    CTestMsg(&protocol, payload).Write(&out);
    // Compares for the exact count, so an unexpected extra frame makes the wait fail instead of
    // passing unnoticed.
    const auto echoed = [&](size_t n)
    { return PumpUntil([&] { return protocol.received.size() == n; }, 5s); };

    // What comes in meanwhile is not heard.
    echoPeer.Send(Bytes(buffer, buffer + out.GetPos() / 8));
    // The frame must be lost and not kept for later. A late delivery would also upset the exact
    // counts awaited below.
    PumpFor(300ms);
    EXPECT_TRUE(protocol.received.empty());

    {
        // The hold lasts for this block. Its end lets the grace time run again, and the wait after
        // the block sees the stream go.
        const CPortMIDI::CHold hold = port.Hold();
        // Nothing is pumped between Hold and this check, so the stream must have been brought back
        // within the call itself.
        EXPECT_FALSE(stream->IsReleased()); // back before Hold returned
        EXPECT_TRUE(port.IsListening());
        ASSERT_GE(port.SendAsync(&protocol, out), 1);
        ASSERT_TRUE(echoed(1));
        // Held: it stays past the grace time.
        PumpFor(std::chrono::milliseconds(CPortMIDI::s_kReleaseGraceMs + 300));
        EXPECT_FALSE(stream->IsReleased());
    }
    ASSERT_TRUE(PumpUntil([&] { return stream->IsReleased(); }, 5s));

    // A send without a hold of its own comes back for itself and stays for its answer.
    ASSERT_GE(port.SendAsync(&protocol, out), 1);
    ASSERT_TRUE(echoed(2));
    EXPECT_EQ(protocol.received[1].payload, payload);
    ASSERT_TRUE(PumpUntil([&] { return stream->IsReleased(); }, 5s));
    // One entry for each change, in order: idle, brought back by the hold, idle after its block,
    // brought back by the bare send, idle again.
    EXPECT_EQ(listening.heard, (std::vector<bool>{false, true, false, true, false}));

    port.ClearOutStream();
    stream.reset();
    port.UnregisterProtocol(&protocol);
}

// A released stream whose far side went away and came back under the same names is heard and
// heard from again once it comes back; while the far side is gone, coming back fails and the
// stream stays released, sending nothing.
TEST_F(StreamOverJack, AReleasedStreamComesBackToAPeerThatLeftAndReturned)
{
    CMidiPeer::SOptions echo;
    echo.echo = true;
    for (const bool bTryWhileGone : {false, true})
    {
        SCOPED_TRACE(bTryWhileGone ? "coming back tried while the peer is gone"
                                   : "peer back first");
        // Kept in a pointer so that the peer can be destroyed and made again under the same name
        // within the test.
        auto pPeer = std::make_unique<CMidiPeer>("kettro-return", echo);
        const wxString source = pPeer->GetSourceName();
        const wxString destination = pPeer->GetDestinationName();
        auto stream = OpenStream(source, destination);
        ASSERT_TRUE(stream->IsOpen());
        stream->Release();
        ASSERT_TRUE(stream->IsReleased());

        pPeer.reset(); // its ports go
        // Waits until the device list has lost the port. Otherwise Acquire could still find the
        // old one, and the pass with the peer gone would prove nothing.
        ASSERT_TRUE(PumpUntil([&] { return FindDevice<CMIDIOut>(destination, nullptr) < 0; }));
        if (bTryWhileGone)
        {
            EXPECT_FALSE(stream->Acquire());
            EXPECT_TRUE(stream->IsReleased());
            CSysEx message = MakeMessage(12);
            EXPECT_EQ(stream->SendSysExAsync(message, nullptr), -1);
        }
        pPeer = std::make_unique<CMidiPeer>("kettro-return", echo);
        // The stream finds its partner again by name, so a returning peer with a different name
        // would make the rest meaningless.
        ASSERT_EQ(wxString(pPeer->GetSourceName()), source);

        ASSERT_TRUE(stream->Acquire());
        EXPECT_FALSE(stream->IsReleased());
        // The recorder serves both passes. Without this the echo of the first pass would satisfy
        // the wait of the second before anything had arrived.
        m_recorder.sysEx.clear();
        CSysEx message = MakeMessage(300);
        ASSERT_GE(stream->SendSysExAsync(message, nullptr), 1);
        ASSERT_TRUE(PumpUntil([&] { return m_recorder.sysEx.size() == 1; }));
        EXPECT_EQ(m_recorder.sysEx[0], MakeSysEx(300));
    }
}

// The MIDI monitor: what each frame is called, why a frame is rejected, and how many are kept.
#include "MidiMonitor.h"

#include "PeerFrames.h"
#include "Protocol/ProgDump.h"
#include "TapPort.h"
#include "WxTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <regex>

namespace
{
namespace PD = Tirra::Protocol::ProgDump;
namespace Ctrl = Tirra::Protocol::Ctrl;

// Frames built by CPeer go into a CMidiMonitor, and the tests compare the text, flags and entry
// count that come out. Decoding, the size limit, pausing and line formatting are tested on the
// monitor alone. The dropped-answer test instead registers the monitor as the ports' frame
// observer, so that one received frame reaches both the log and a program-dump client, whose
// verdict must then appear on the entry just recorded. That test depends on its order: observer
// first, then the client's request, then the answers.
constexpr unsigned char kModel = 0x1A;

// Binding the reference at namespace scope makes the UseWx() call part of static initialisation
// instead of a step in each test.
const auto& g_wx = Kettro::Test::UseWx();

// A frame of protocol 8 with a message id that no message class has.
Bytes UnknownProgDumpMessage(CPeer& peer)
{
    // The stream takes its capacity in bits, hence the factor 8: 32 bytes are 256 bits.
    unsigned char buffer[32];
    Tirra::CBitStreamO out(buffer, sizeof(buffer) * 8);
    // The epilog follows the prolog directly, so the frame has a valid envelope and an empty
    // payload. Only the id 12 is unknown, and the decoder must name it without rejecting the
    // frame.
    peer.port.MsgProlog(&peer.progDump, &out, 12);
    peer.port.MsgEpilog(&peer.progDump, &out);
    // GetPos() counts bits, so dividing by 8 gives the bytes written; the unused rest of the
    // buffer stays out of the frame.
    return Bytes(buffer, buffer + out.GetPos() / 8);
}

// Takes the frame by value, so the caller's copy stays intact for further cases. The checksum is
// not recomputed, which is what makes a changed payload byte detectable. The index must lie inside
// the frame.
Bytes With(Bytes frame, size_t index, unsigned char value)
{
    frame[index] = value;
    return frame;
}

TEST(MidiMonitor, FramesAreDecodedIntoKindAndFieldsOrTheReasonOfTheirRejection)
{
    CPeer peer;
    PD::CQryPerf_File query(&peer.progDump);
    query.SetBankCode(0x40); // bank A
    query.SetEntry(4);       // the fifth slot
    // Decoded once as it is, then used as the base of the damaged frames, each of which differs
    // from it in a single byte.
    const Bytes kitQuery = peer.Frame(query);
    PD::CQryPatch_File drumQuery(&peer.progDump);
    // Bank codes count up from 0x40, so 0x47 - 0x40 = 7 is the eighth bank, printed as U8 for
    // drums.
    drumQuery.SetBankCode(0x47); // U8
    drumQuery.SetEntry(127);
    Ctrl::CQryVersionSpec versionQuery(&peer.ctrl);

    const Bytes kit248(248, 0x5A);
    const Bytes one(1, 0x01);
    const struct
    {
        const char* what;
        Bytes frame;
        const char* text;
        bool rejected;
    } cases[] = {
        {"kit file query", kitQuery, "query kit file, bank A, slot 004", false},
        {"drum file query, last bank and slot", peer.Frame(drumQuery),
         "query drum file, bank U8, slot 127", false},
        {"kit data of the boundary size 248", peer.Data<PD::CDtaPerf_File>(0x40, 4, 12, kit248),
         "kit data, bank A, slot 004, version 12, 248 bytes", false},
        {"drum data of one byte", peer.Data<PD::CDtaPatch_File>(0x41, 0, 3, one),
         "drum data, bank U2, slot 000, version 3, 1 byte", false},
        {"ack of an empty slot", peer.Ack<PD::CAckPerf_File>(0x41, 0, PD::eFileDoesNotExist),
         "ack, empty slot, kit bank B, slot 000", false},
        {"ack of a written drum", peer.Ack<PD::CAckPatch_File>(0x40, 9, PD::eSuccess),
         "ack, ok, drum bank U1, slot 009", false},
        {"ack with an error", peer.Ack<PD::CAckPerf_File>(0x40, 0, PD::eChecksumError),
         "ack, Checksum error (3), kit bank A, slot 000", false},
        {"software version query", peer.Frame(versionQuery), "query software version", false},
        {"software version reply", peer.VersionSpec(Ctrl::eResultOK, 123, 129),
         "software version 123, build 129, result 0", false},
        {"instrument without version numbers", peer.VersionSpec(Ctrl::eResultNoVersion, 0, 0),
         "software version: none given", false},
        {"protocol list", peer.Protocols(5), "protocols: 7 v0, 8 v5", false},
        {"message id no class has", UnknownProgDumpMessage(peer),
         "unknown message: protocol 8, version 5, message 12", false},
        // Byte 1 is the maker, byte 3 the model; the maker and model checks come before the
        // checksum, byte 7 is the first payload byte.
        {"another maker", With(kitQuery, 1, 0x41), "rejected: wrong maker 0x41", true},
        {"another model", With(kitQuery, 3, 0x1B), "rejected: other model 0x1B", true},
        {"a payload byte changed", With(kitQuery, 7, 0x41), "rejected: checksum", true},
        {"shorter than header and epilog",
         {0xF0, 0x7D, 0x7F, 0x1A, 0xF7},
         "rejected: too short (5 bytes)",
         true},
        {"end byte missing", With(kitQuery, kitQuery.size() - 1, 0x00),
         "rejected: not a whole SysEx frame", true},
    };

    CMidiMonitor monitor(kModel);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts as the opposite of the expected value, so a Decode that left the flag unwritten
        // would fail the case.
        bool rejected = !c.rejected;
        EXPECT_EQ(monitor.Decode(c.frame.data(), c.frame.size(), &rejected), c.text);
        EXPECT_EQ(rejected, c.rejected);
    }
}

// A client reads a received block from its protocol's conversion buffer; the monitor decodes
// the same frames, and must not leave its own copy of a block there.
TEST(MidiMonitor, DecodingDataLeavesAClientsConversionBufferUnchanged)
{
    CPeer peer;
    CMidiMonitor monitor(kModel);
    unsigned char* conv = peer.progDump.GetConvBuffer();
    const unsigned size = peer.progDump.GetConvBufferSize();
    // The fill value differs from the 0x11 of the block decoded below, so even one byte of it
    // written here would show.
    std::fill(conv, conv + size, 0xC3);

    const Bytes frame = peer.Data<PD::CDtaPerf_File>(0x40, 0, 1, Bytes(200, 0x11));
    monitor.OnFrame(false, frame.data(), static_cast<unsigned>(frame.size()));

    EXPECT_TRUE(std::all_of(conv, conv + size, [](unsigned char b) { return b == 0xC3; }));
}

// Adds both callbacks into one counter and ignores their results, so a test can tell that exactly
// one report of either kind arrived.
class CCountingDump : public Protocol::ProgDump::IProgDump
{
public:
    void ProgDump_OnData(Protocol::ProgDump::EResult, const SData&) override { ++reports; }
    void ProgDump_OnDone(Protocol::ProgDump::EResult) override { ++reports; }
    int reports = 0;
};

// The monitor as the frame observer of every port, for one test.
class CObserving
{
public:
    // The observer is one static setting for all ports, not one per port. The monitor must outlive
    // this object.
    explicit CObserving(CMidiMonitor& monitor)
    {
        Oskel::Port::CPortMIDI::SetFrameObserver(&monitor);
    }
    // Also runs when a failed ASSERT leaves the test early, so no later test reports frames to a
    // destroyed monitor. It sets null and does not restore an earlier observer.
    ~CObserving() { Oskel::Port::CPortMIDI::SetFrameObserver(nullptr); }
    // A copy's destructor would clear the observer while the original still counts on it.
    CObserving(const CObserving&) = delete;
    CObserving& operator=(const CObserving&) = delete;
};

// Answers the program-dump client drops (a late one for an earlier slot, another program's, one
// while nothing is asked) are marked with the client's reason; the answer it takes is not. A
// drop is never put on another frame's entry: not on the last one recorded when the dropped
// frame came while paused, nor for a frame the observer never saw.
TEST(MidiMonitor, AnswersTheClientDropsAreMarkedWithItsReason)
{
    Kettro::Test::CEventLoop loop;
    CPeer peer;
    CMidiMonitor monitor(kModel);
    // Declared after the monitor, so it is destroyed first and the observer is cleared while the
    // monitor still exists.
    CObserving observing(monitor);
    CTapPort port(false);
    CCountingDump recorder;
    Protocol::ProgDump::CProgDump client(port, recorder);
    const auto receive = [&](const Bytes& frame)
    { port.HandleData(frame.data(), static_cast<int>(frame.size())); };

    // The same bytes serve twice: dropped now because nothing is asked, accepted later as the
    // answer to the request for this slot.
    const Bytes empty13 = peer.Ack<PD::CAckPerf_File>(0x40, 13, PD::eFileDoesNotExist);
    receive(empty13);
    ASSERT_EQ(monitor.GetEntries().size(), 1u);
    EXPECT_EQ(monitor.GetEntries().back().strText,
              "ack, empty slot, kit bank A, slot 013 (dropped: no request waiting)");
    EXPECT_TRUE(monitor.GetEntries().back().bDropped);

    // Bank index 0 here corresponds to bank code 0x40 in the frames, so only a kit answer with
    // 0x40 and slot 13 matches.
    ASSERT_EQ(client.PerfUploadAsync(0, 13), Protocol::ProgDump::eSuccess);
    // The request leaves from the event loop after the call has returned; the answers below must
    // not come before it.
    ASSERT_TRUE(loop.RunUntil([&] { return !port.sent.empty(); }, std::chrono::seconds(5)));
    // Each stale case misses the request in its slot, its bank or its kind, and must leave it
    // waiting. The matching answer has to come last because it ends the request.
    const struct
    {
        Bytes frame;
        const char* text;
        bool dropped;
    } cases[] = {
        {peer.Ack<PD::CAckPerf_File>(0x40, 6, PD::eFileDoesNotExist),
         "ack, empty slot, kit bank A, slot 006 (stale: not the slot asked for)", true},
        {peer.Ack<PD::CAckPerf_File>(0x41, 13, PD::eSuccess),
         "ack, ok, kit bank B, slot 013 (stale: not the slot asked for)", true},
        {peer.Ack<PD::CAckPatch_File>(0x40, 13, PD::eFileDoesNotExist),
         "ack, empty slot, drum bank U1, slot 013 (stale: not the slot asked for)", true},
        {peer.Data<PD::CDtaPerf_File>(0x40, 12, 1, {1, 2}),
         "kit data, bank A, slot 012, version 1, 2 bytes (stale: not the slot asked for)", true},
        {empty13, "ack, empty slot, kit bank A, slot 013", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        receive(c.frame);
        EXPECT_EQ(monitor.GetEntries().back().strText, c.text);
        EXPECT_EQ(monitor.GetEntries().back().bDropped, c.dropped);
    }
    EXPECT_EQ(recorder.reports, 1) << "the last one answered the request";
    const size_t recorded = monitor.GetEntries().size();
    // One stray answer plus five cases make six entries: the client's own query adds none here.
    EXPECT_EQ(recorded, 1 + std::size(cases));

    // Both frames below have the same bytes as the last accepted entry, so matching a drop by
    // content alone would wrongly mark that entry.
    port.Inject(empty13); // dropped, never seen by the observer
    monitor.SetPaused(true);
    receive(empty13); // dropped by the client, not recorded
    monitor.SetPaused(false);
    ASSERT_EQ(monitor.GetEntries().size(), recorded);
    EXPECT_EQ(monitor.GetEntries().back().strText, "ack, empty slot, kit bank A, slot 013");
    EXPECT_FALSE(monitor.GetEntries().back().bDropped);
}

TEST(MidiMonitor, KeepsTheNewestTenThousandFramesOldestFirst)
{
    CPeer peer;
    const Bytes frame = peer.Ack<PD::CAckPerf_File>(0x40, 0, PD::eSuccess);
    CMidiMonitor monitor(kModel);
    const CMidiMonitor::Clock::time_point start{};
    // One frame more than fits, so exactly one, the frame with i = 0, must be pushed out. Record
    // takes the time as an argument, which keeps the expected times exact.
    const int total = static_cast<int>(CMidiMonitor::s_kCapacity) + 1;
    for (int i = 0; i < total; ++i)
        monitor.Record(start + std::chrono::milliseconds(i), i % 2 == 0, frame.data(),
                       frame.size());

    const auto& entries = monitor.GetEntries();
    ASSERT_EQ(entries.size(), CMidiMonitor::s_kCapacity);
    EXPECT_EQ(entries.front().time, start + std::chrono::milliseconds(1)); // the first went
    EXPECT_EQ(entries.back().time, start + std::chrono::milliseconds(total - 1));
    // Even values of i are outgoing, so the oldest one left, i = 1, is incoming.
    EXPECT_FALSE(entries.front().bOutgoing);
}

TEST(MidiMonitor, PausedFramesAreNotKeptAndClearEmptiesTheLog)
{
    CPeer peer;
    const Bytes frame = peer.VersionSpec(Ctrl::eResultOK, 1, 2);
    CMidiMonitor monitor(kModel);
    int changes = 0;
    monitor.SetListener([&changes] { ++changes; });

    monitor.OnFrame(true, frame.data(), static_cast<unsigned>(frame.size()));
    monitor.SetPaused(true);
    monitor.OnFrame(false, frame.data(), static_cast<unsigned>(frame.size()));
    EXPECT_EQ(monitor.GetEntries().size(), 1U);
    // The recorded frame notified the listener once; neither pausing nor the frame that came while
    // paused did.
    EXPECT_EQ(changes, 1);

    monitor.SetPaused(false);
    monitor.Clear();
    EXPECT_TRUE(monitor.GetEntries().empty());
    // Clear accounts for the second notification; resuming adds none.
    EXPECT_EQ(changes, 2);
}

TEST(MidiMonitor, TextLineHasMillisecondsDirectionWordsAndHexBytes)
{
    CMidiMonitor::SEntry entry;
    // The 45 ms must print as .045, which checks the padding to three digits. The pattern leaves
    // hours, minutes and seconds open, so the time zone does not matter.
    entry.time = CMidiMonitor::Clock::time_point{} + std::chrono::seconds(3600) +
                 std::chrono::milliseconds(45);
    entry.bOutgoing = true;
    entry.strText = "query software version";
    // These four bytes are no complete query; the line must show the stored text and bytes as they
    // are, without decoding again.
    entry.bytes = {0xF0, 0x7D, 0x0A, 0xF7};

    const std::string line = CMidiMonitor::FormatLine(entry);
    // regex_match has to cover the whole line, so an extra tab or a trailing character fails too.
    EXPECT_TRUE(std::regex_match(
        line, std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\.045\tout\tquery software "
                         "version\tF0 7D 0A F7")))
        << line;
}

} // namespace

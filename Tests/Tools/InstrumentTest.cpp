// The stand-in instrument in-process: SysEx messages in, answers out, no MIDI service.

#include "kettro-sim/Instrument.h"

#include "ScratchDir.h"

#include <filesystem>

#include <messaging/CRC.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{

using Sim::CInstrument;
using Sim::EKind;
using Sim::SProgram;
using Bytes = std::vector<unsigned char>;
using namespace std::chrono_literals;

// The checksum byte of a SysEx frame: bits 15..9 of the CRC-16 of everything before it.
unsigned char Checksum(const Bytes& frame)
{
    const Tirra::CRC::CCRC16 crc(frame.data(), static_cast<unsigned>(frame.size() - 2));
    return static_cast<unsigned char>((crc.Get() >> 9) & 0x7F);
}

// Completes F0 .. payload with its checksum and F7.
Bytes Frame(Bytes head)
{
    head.push_back(0);
    head.push_back(0xF7);
    head[head.size() - 2] = Checksum(head);
    return head;
}

// Frames from the protocol's description, as the program sends them.
const Bytes kQryVersionSpec = {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x06, 0x00, 0x15, 0xF7};
const Bytes kQryProtocol = {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x02, 0x3D, 0xF7};
// Kit bank 2 (code 0x42), entry 5.
const Bytes kQryKit25 = {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x07, 0x42, 0x05, 0x3C, 0xF7};
// Drum bank 0 (code 0x40), entry 0.
const Bytes kQryDrum00 = {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x03, 0x40, 0x00, 0x49, 0xF7};
// Kit data for bank 2, entry 5, version 3: bytes 01 02 03 packed as 00 40 40 30.
const Bytes kDtaKit25 = {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x08, 0x42,
                         0x05, 0x03, 0x00, 0x40, 0x40, 0x30, 0x38, 0xF7};
// Kit acknowledgement for 42 05 with result 0.
const Bytes kAckKit25 = {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x09, 0x42, 0x05, 0x00, 0x69, 0xF7};

Bytes KitQuery(unsigned char bankCode, unsigned char entry)
{
    return Frame({0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x07, bankCode, entry});
}

// Kit data with version 3 and bytes 01 02 03, as in kDtaKit25, for any slot.
Bytes KitData(unsigned char bankCode, unsigned char entry)
{
    return Frame(
        {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x08, bankCode, entry, 0x03, 0x00, 0x40, 0x40, 0x30});
}

Bytes KitAck(unsigned char bankCode, unsigned char entry, unsigned char result)
{
    return Frame({0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x09, bankCode, entry, result});
}

struct SInstrument
{
    explicit SInstrument(const Sim::SOptions& options = {}) : instrument(options) {}

    // The answers to one message received at t0 + at.
    std::vector<Sim::SOutFrame> Send(const Bytes& message, std::chrono::milliseconds at = 0ms)
    {
        return instrument.Receive(message, t0 + at).answers;
    }
    // The one answer, as sent, to one message.
    Bytes Answer(const Bytes& message)
    {
        auto answers = Send(message);
        EXPECT_EQ(answers.size(), 1u);
        return answers.empty() ? Bytes{} : answers.front().bytes;
    }

    CInstrument instrument;
    const CInstrument::TClock::time_point t0 = CInstrument::TClock::now();
};

Sim::SOptions Options(const std::function<void(Sim::SOptions&)>& change)
{
    Sim::SOptions options;
    change(options);
    return options;
}

TEST(SimInstrument, HandshakeAnswersAreByteExact)
{
    SInstrument sim(Options(
        [](auto& o)
        {
            o.nVersion = 300;
            o.nBuild = 1234;
        }));
    // Result 0, version 300 (00 4B 00), build 1234 (02 34 40).
    EXPECT_EQ(sim.Answer(kQryVersionSpec), (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x07, 0x00,
                                                  0x00, 0x4B, 0x00, 0x02, 0x34, 0x40, 0x56, 0xF7}));
    // Two pairs: protocol 7 version 0, protocol 8 version 5.
    EXPECT_EQ(sim.Answer(kQryProtocol), (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x03, 0x02, 0x07,
                                               0x00, 0x08, 0x05, 0x65, 0xF7}));
}

TEST(SimInstrument, HandshakeAnswersFollowTheOptions)
{
    SInstrument noVersion(Options(
        [](auto& o)
        {
            o.nVersionResult = 3;
            o.bProgDump = false;
        }));
    // Result 3, then the version 260 (00 41 00) and build 129 (00 20 20) all the same.
    EXPECT_EQ(noVersion.Answer(kQryVersionSpec), Frame({0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x07,
                                                        0x03, 0x00, 0x41, 0x00, 0x00, 0x20, 0x20}));
    // Only protocol 7.
    EXPECT_EQ(noVersion.Answer(kQryProtocol),
              Frame({0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x03, 0x01, 0x07, 0x00}));

    SInstrument oldDump(Options([](auto& o) { o.nProgDumpVersion = 4; }));
    EXPECT_EQ(oldDump.Answer(kQryProtocol),
              Frame({0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x03, 0x02, 0x07, 0x00, 0x08, 0x04}));
}

TEST(SimInstrument, KitBank2Entry5IsReadWrittenAndReadBackByteExact)
{
    SInstrument sim;
    ASSERT_TRUE(sim.instrument.SetProgram(EKind::eKit, 2, 5, SProgram{3, {1, 2, 3}}));
    EXPECT_EQ(sim.Answer(kQryKit25), kDtaKit25);

    // Sending three bytes to bank 2, entry 5 is acknowledged with 0 and stored as sent.
    ASSERT_TRUE(sim.instrument.SetProgram(EKind::eKit, 2, 5, std::nullopt));
    EXPECT_EQ(sim.Answer(kDtaKit25), kAckKit25);
    EXPECT_EQ(sim.instrument.GetProgram(EKind::eKit, 2, 5), (SProgram{3, {1, 2, 3}}));
    EXPECT_EQ(sim.Answer(kQryKit25), kDtaKit25);
}

TEST(SimInstrument, GeneratedProgramsTravelInOneDataMessageOfTheirSize)
{
    SInstrument sim;
    const auto kit = sim.instrument.GetProgram(EKind::eKit, 2, 5);
    const auto drum = sim.instrument.GetProgram(EKind::eDrum, 0, 0);
    ASSERT_TRUE(kit && drum) << "seed 1 fills kit 2-5 and drum 0-0";

    const Bytes kitData = sim.Answer(kQryKit25);
    ASSERT_EQ(kitData.size(), 296u); // 7 prolog + 3 header + 284 packed + 2 epilog
    EXPECT_EQ(Bytes(kitData.begin(), kitData.begin() + 10),
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x08, 0x42, 0x05,
                     static_cast<unsigned char>(kit->nVersion)}));
    EXPECT_EQ(kitData[294], Checksum(kitData));

    const Bytes drumData = sim.Answer(kQryDrum00);
    ASSERT_EQ(drumData.size(), 7 + 3 + (172 * 8 + 6) / 7 + 2u);
    EXPECT_EQ(drumData[6], 0x04); // drum data message
    EXPECT_EQ(drumData[7], 0x40);
    EXPECT_EQ(drumData[8], 0x00);
    EXPECT_EQ(drumData[drumData.size() - 2], Checksum(drumData));
}

TEST(SimInstrument, EmptyAndMissingSlotsAreAcknowledgedWithAResult)
{
    struct SCase
    {
        const char* what;
        unsigned build;
        Bytes request;
        Bytes answer;
    } cases[] = {
        {"empty slot", 129, kQryKit25, KitAck(0x42, 0x05, 1)},
        {"kit bank 4 with four banks", 128, KitQuery(0x44, 0), KitAck(0x44, 0, 5)},
        {"kit bank 8", 129, KitQuery(0x48, 0), KitAck(0x48, 0, 5)},
        {"entry 50", 129, KitQuery(0x40, 50), KitAck(0x40, 50, 5)},
        {"bank code without bit 6", 129, KitQuery(0x02, 5), KitAck(0x02, 5, 5)},
        {"write past the banks", 128,
         Frame(
             {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x08, 0x44, 0x05, 0x03, 0x00, 0x40, 0x40, 0x30}),
         KitAck(0x44, 0x05, 4)},
        {"drum bank 8", 129, Frame({0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x03, 0x48, 0x00}),
         Frame({0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x0A, 0x48, 0x00, 0x05})},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SInstrument sim(Options([&](auto& o) { o.nBuild = c.build; }));
        sim.instrument.SetProgram(EKind::eKit, 2, 5, std::nullopt);
        EXPECT_EQ(sim.Answer(c.request), c.answer);
    }
}

TEST(SimInstrument, FramesTheFramingRejectsOrTheProtocolsIgnoreGetNoAnswer)
{
    Bytes badChecksum = kQryKit25;
    badChecksum[9] ^= 0x01;
    Bytes otherMaker = kQryKit25;
    otherMaker[1] = 0x7E;
    Bytes otherModel = Frame({0xF0, 0x7D, 0x7F, 0x1B, 0x08, 0x05, 0x07, 0x42, 0x05});
    Bytes version6 = Frame({0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x06, 0x07, 0x42, 0x05});
    Bytes controlReply = Frame({0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x03, 0x00});
    struct SCase
    {
        const char* what;
        Bytes message;
        const char* meaning; // the start of the log text
    } cases[] = {
        {"wrong checksum", badChecksum, "rejected"},
        {"other manufacturer", otherMaker, "rejected"},
        {"other model", otherModel, "rejected"},
        {"too short", {0xF0, 0x7D, 0xF7}, "rejected"},
        {"program dump version 6", version6, "ignored"},
        {"a reply sent to the instrument", controlReply, "control"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SInstrument sim;
        const Sim::SReceived received = sim.instrument.Receive(c.message, sim.t0);
        EXPECT_TRUE(received.answers.empty());
        EXPECT_EQ(received.strMeaning.rfind(c.meaning, 0), 0u) << received.strMeaning;
        EXPECT_EQ(sim.instrument.GetRequestCnt(), 0u);
    }
    // Model id 0x7F speaks to every model.
    SInstrument sim;
    EXPECT_EQ(sim.Send(Frame({0xF0, 0x7D, 0x7F, 0x7F, 0x07, 0x00, 0x02})).size(), 1u);
}

// A kit data message for bank 2, entry 5, version 1 whose block decodes to floor(7n / 8) bytes
// from n packed bytes.
Bytes KitDataOfPackedSize(unsigned packed)
{
    Bytes frame = {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x08, 0x42, 0x05, 0x01};
    for (unsigned i = 0; i < packed; ++i)
        frame.push_back(static_cast<unsigned char>(i & 0x7F));
    return Frame(frame);
}

TEST(SimInstrument, BlocksUpToTheConversionBufferAreStoredLargerOnesIgnored)
{
    SInstrument sim;
    // 343 packed bytes hold 300 data bytes, the most the receive buffer takes.
    EXPECT_EQ(sim.Answer(KitDataOfPackedSize(343)), kAckKit25);
    const auto stored = sim.instrument.GetProgram(EKind::eKit, 2, 5);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->data.size(), 300u);

    // 344 packed bytes would be 301: the message is not taken and not answered.
    const Sim::SReceived received = sim.instrument.Receive(KitDataOfPackedSize(344), sim.t0);
    EXPECT_TRUE(received.answers.empty());
    EXPECT_EQ(received.strMeaning.rfind("ignored", 0), 0u) << received.strMeaning;
    EXPECT_EQ(sim.instrument.GetProgram(EKind::eKit, 2, 5), stored);
}

TEST(SimInstrument, EachFaultFlagDoesWhatItSays)
{
    struct SCase
    {
        const char* flag;
        std::function<void(Sim::SOptions&)> set;
        std::function<void(SInstrument&)> check;
    } cases[] = {
        {"--stop-after 2", [](auto& o) { o.faults.nStopAfter = 2; },
         [](SInstrument& sim)
         {
             EXPECT_EQ(sim.Send(kQryVersionSpec).size(), 1u);
             EXPECT_EQ(sim.Send(kQryProtocol).size(), 1u);
             EXPECT_EQ(sim.Send(kQryVersionSpec).size(), 0u);
             EXPECT_EQ(sim.Send(kDtaKit25).size(), 0u);
             // Not even a write is taken once the instrument has stopped.
             EXPECT_NE(sim.instrument.GetProgram(EKind::eKit, 2, 5), (SProgram{3, {1, 2, 3}}));
             EXPECT_EQ(sim.instrument.GetRequestCnt(), 4u);
         }},
        {"--drop-every 2", [](auto& o) { o.faults.nDropEvery = 2; },
         [](SInstrument& sim)
         {
             for (bool dropped : {false, true, false, true})
             {
                 const auto answers = sim.Send(kQryProtocol);
                 ASSERT_EQ(answers.size(), 1u);
                 EXPECT_EQ(answers[0].bDropped, dropped);
             }
         }},
        {"--delay 250", [](auto& o) { o.faults.nDelayMs = 250; },
         [](SInstrument& sim)
         {
             const auto answers = sim.Send(kQryVersionSpec, 40ms);
             ASSERT_EQ(answers.size(), 1u);
             EXPECT_EQ(answers[0].due, sim.t0 + 290ms);
         }},
        {"--corrupt-every 2", [](auto& o) { o.faults.nCorruptEvery = 2; },
         [](SInstrument& sim)
         {
             const Bytes good = sim.Answer(kQryProtocol);
             const Bytes bad = sim.Answer(kQryProtocol);
             EXPECT_EQ(good[good.size() - 2], Checksum(good));
             ASSERT_EQ(bad.size(), good.size());
             EXPECT_NE(bad[bad.size() - 2], Checksum(bad));
             EXPECT_LT(bad[bad.size() - 2], 0x80);
             EXPECT_TRUE(std::equal(good.begin(), good.end() - 2, bad.begin()));
             EXPECT_EQ(sim.Answer(kQryProtocol), good);
         }},
        {"--model-id 0x1B", [](auto& o) { o.faults.nModelID = 0x1B; },
         [](SInstrument& sim)
         {
             // The protocol list of another model, with a checksum that fits it.
             EXPECT_EQ(sim.Answer(kQryProtocol), Frame({0xF0, 0x7D, 0x7F, 0x1B, 0x07, 0x00, 0x03,
                                                        0x02, 0x07, 0x00, 0x08, 0x05}));
         }},
        {"--refuse-writes 2", [](auto& o) { o.faults.nRefuseWrites = 2; },
         [](SInstrument& sim)
         {
             const auto before = sim.instrument.GetProgram(EKind::eKit, 2, 5);
             EXPECT_EQ(sim.Answer(kDtaKit25), KitAck(0x42, 0x05, 2));
             EXPECT_EQ(sim.instrument.GetProgram(EKind::eKit, 2, 5), before);
         }},
        {"--stray-every 2", [](auto& o) { o.faults.nStrayEvery = 2; },
         [](SInstrument& sim)
         {
             sim.instrument.SetProgram(EKind::eKit, 2, 5, SProgram{3, {1, 2, 3}});
             EXPECT_EQ(sim.Answer(kQryKit25), kDtaKit25);
             // The second kit query is answered by a drum data message for the same slot.
             EXPECT_EQ(sim.Answer(kQryKit25), Frame({0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x04, 0x42,
                                                     0x05, 0x03, 0x00, 0x40, 0x40, 0x30}));
             // Drum queries do not count.
             EXPECT_EQ(sim.Answer(kQryDrum00)[6], 0x04);
             EXPECT_EQ(sim.Answer(kQryKit25), kDtaKit25);
         }},
        {"--midi-cable", [](auto& o) { o.faults.nRateLimit = 3125; },
         [](SInstrument& sim)
         {
             // 3125 bytes/s is 320 us a byte; answers queue behind each other on the line.
             const auto first = sim.Send(kQryVersionSpec);  // 16 bytes
             const auto second = sim.Send(kQryKit25);       // 296 bytes
             const auto third = sim.Send(kQryProtocol, 1s); // 14 bytes, the line idle again
             ASSERT_EQ(first.size() + second.size() + third.size(), 3u);
             EXPECT_EQ(first[0].due, sim.t0 + 16 * 320us);
             EXPECT_EQ(second[0].due, first[0].due + 296 * 320us);
             EXPECT_EQ(third[0].due, sim.t0 + 1s + 14 * 320us);
         }},
        {"--duplicate-every 2", [](auto& o) { o.faults.nDuplicateEvery = 2; },
         [](SInstrument& sim)
         {
             EXPECT_EQ(sim.Send(kQryProtocol).size(), 1u);
             const auto twice = sim.Send(kQryVersionSpec, 5ms);
             ASSERT_EQ(twice.size(), 2u);
             EXPECT_EQ(twice[0].bytes, twice[1].bytes);
             EXPECT_EQ(twice[0].bytes[6], 0x07); // the version reply, not an earlier answer
             EXPECT_EQ(twice[0].due, sim.t0 + 5ms);
             EXPECT_EQ(twice[1].due, sim.t0 + 5ms);
             EXPECT_NE(twice[1].strMeaning.find("[sent twice: 2nd answer]"), std::string::npos)
                 << twice[1].strMeaning;
             EXPECT_EQ(sim.Send(kQryProtocol).size(), 1u);
             EXPECT_EQ(sim.Send(kQryProtocol).size(), 2u);
         }},
        {"--duplicate-every 1 --drop-every 2 --midi-cable",
         [](auto& o)
         {
             o.faults.nDuplicateEvery = 1;
             o.faults.nDropEvery = 2;
             o.faults.nRateLimit = 3125;
         },
         [](SInstrument& sim)
         {
             // Back to back on the line: the copy crosses it after the first.
             const auto first = sim.Send(kQryVersionSpec); // 16 bytes, 5120 us each copy
             ASSERT_EQ(first.size(), 2u);
             EXPECT_EQ(first[0].due, sim.t0 + 16 * 320us);
             EXPECT_EQ(first[1].due, sim.t0 + 32 * 320us);
             // A dropped answer is not sent, so not sent twice either.
             const auto dropped = sim.Send(kQryVersionSpec);
             ASSERT_EQ(dropped.size(), 1u);
             EXPECT_TRUE(dropped[0].bDropped);
         }},
        {"--late-every 2 --late-ms 6000",
         [](auto& o)
         {
             o.faults.nLateEvery = 2;
             o.faults.nLateMs = 6000;
         },
         [](SInstrument& sim)
         {
             const auto first = sim.Send(kQryProtocol);
             const auto late = sim.Send(kQryProtocol, 10ms);
             const auto third = sim.Send(kQryProtocol, 20ms);
             ASSERT_EQ(first.size() + late.size() + third.size(), 3u);
             EXPECT_EQ(first[0].due, sim.t0);
             EXPECT_EQ(late[0].due, sim.t0 + 6010ms);
             EXPECT_EQ(third[0].due, sim.t0 + 20ms);
             EXPECT_NE(late[0].strMeaning.find("[late by 6000 ms: 2nd answer]"), std::string::npos)
                 << late[0].strMeaning;
         }},
        {"--late-every 2 --late-ms 1000 --midi-cable",
         [](auto& o)
         {
             o.faults.nLateEvery = 2;
             o.faults.nLateMs = 1000;
             o.faults.nRateLimit = 3125;
         },
         [](SInstrument& sim)
         {
             // The late answer does not keep the line busy until it is sent: the answer after
             // it crosses the line right behind where it would have been.
             const auto first = sim.Send(kQryVersionSpec); // 16 bytes
             const auto late = sim.Send(kQryProtocol);     // 14 bytes
             const auto third = sim.Send(kQryVersionSpec); // 16 bytes
             ASSERT_EQ(first.size() + late.size() + third.size(), 3u);
             EXPECT_EQ(first[0].due, sim.t0 + 16 * 320us);
             EXPECT_EQ(late[0].due, sim.t0 + 30 * 320us + 1000ms);
             EXPECT_EQ(third[0].due, sim.t0 + 46 * 320us);
         }},
        {"--wrong-slot-every 2", [](auto& o) { o.faults.nWrongSlotEvery = 2; },
         [](SInstrument& sim)
         {
             sim.instrument.SetProgram(EKind::eKit, 2, 5, std::nullopt);
             sim.instrument.SetProgram(EKind::eKit, 2, 6, SProgram{3, {1, 2, 3}});
             sim.instrument.SetProgram(EKind::eKit, 2, 0, SProgram{3, {1, 2, 3}});
             sim.instrument.SetProgram(EKind::eKit, 2, 49, std::nullopt);
             EXPECT_EQ(sim.Answer(kQryKit25), KitAck(0x42, 0x05, 1));
             // The empty entry 5 is answered with the data of entry 6, named as entry 6.
             const auto wrong = sim.Send(kQryKit25);
             ASSERT_EQ(wrong.size(), 1u);
             EXPECT_EQ(wrong[0].bytes, KitData(0x42, 0x06));
             EXPECT_NE(wrong[0].strMeaning.find("[wrong slot: 2nd file query, asked for entry 5]"),
                       std::string::npos)
                 << wrong[0].strMeaning;
             // Drum queries count too; the next entry of the last one is the first.
             EXPECT_EQ(sim.Answer(kQryDrum00)[8], 0x00);
             EXPECT_EQ(sim.Answer(KitQuery(0x42, 49)), KitData(0x42, 0x00));
             EXPECT_EQ(sim.Answer(kQryKit25), KitAck(0x42, 0x05, 1));
         }},
        {"--lose-entry 5 --lose-times 2",
         [](auto& o)
         {
             o.faults.nLoseEntry = 5;
             o.faults.nLoseTimes = 2;
         },
         [](SInstrument& sim)
         {
             sim.instrument.SetProgram(EKind::eKit, 2, 5, SProgram{3, {1, 2, 3}});
             const auto before = sim.instrument.GetProgram(EKind::eKit, 1, 5);
             const Sim::SReceived lost = sim.instrument.Receive(kQryKit25, sim.t0);
             EXPECT_TRUE(lost.answers.empty());
             EXPECT_NE(lost.strMeaning.find("[not answered: lost, 1st of 2 for entry 5]"),
                       std::string::npos)
                 << lost.strMeaning;
             EXPECT_EQ(sim.Send(KitQuery(0x42, 6)).size(), 1u);
             // The second loss is a write to entry 5 of another bank: not stored, no answer.
             EXPECT_TRUE(sim.Send(KitData(0x41, 0x05)).empty());
             EXPECT_EQ(sim.instrument.GetProgram(EKind::eKit, 1, 5), before);
             // Then entry 5 is answered again.
             EXPECT_EQ(sim.Answer(kQryKit25), kDtaKit25);
             EXPECT_EQ(sim.Answer(KitData(0x41, 0x05)), KitAck(0x41, 0x05, 0));
             EXPECT_EQ(sim.instrument.GetProgram(EKind::eKit, 1, 5), (SProgram{3, {1, 2, 3}}));
         }},
        {"--alter-entry 5", [](auto& o) { o.faults.nAlterEntry = 5; },
         [](SInstrument& sim)
         {
             // Acknowledged as stored, but the middle byte 02 is kept as 12.
             EXPECT_EQ(sim.Answer(kDtaKit25), kAckKit25);
             EXPECT_EQ(sim.instrument.GetProgram(EKind::eKit, 2, 5), (SProgram{3, {1, 0x12, 3}}));
             EXPECT_NE(sim.Answer(kQryKit25), kDtaKit25);
             // Other entries are stored as sent.
             EXPECT_EQ(sim.Answer(KitData(0x42, 0x06)), KitAck(0x42, 0x06, 0));
             EXPECT_EQ(sim.instrument.GetProgram(EKind::eKit, 2, 6), (SProgram{3, {1, 2, 3}}));
         }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.flag);
        SInstrument sim(Options(c.set));
        c.check(sim);
    }
}

TEST(SimInstrument, StoredProgramsSurviveARestartWithState)
{
    Kettro::Test::CScratchDir dir;
    const auto options = Options([&](auto& o) { o.strStateDir = dir.Path() + "/state"; });
    std::string error;
    {
        SInstrument sim(options);
        ASSERT_TRUE(sim.instrument.LoadState(&error)) << error;
        EXPECT_EQ(sim.Answer(kDtaKit25), kAckKit25);
    }
    SInstrument restarted(options);
    ASSERT_TRUE(restarted.instrument.LoadState(&error)) << error;
    EXPECT_EQ(restarted.instrument.GetProgram(EKind::eKit, 2, 5), (SProgram{3, {1, 2, 3}}));
    EXPECT_EQ(restarted.Answer(kQryKit25), kDtaKit25);
    EXPECT_EQ(restarted.instrument.GetStateError(), "");
}

TEST(SimInstrument, AWriteThatCannotBeSavedIsAWriteError)
{
    Kettro::Test::CScratchDir dir;
    const std::string state = dir.Path() + "/state";
    SInstrument sim(Options([&](auto& o) { o.strStateDir = state; }));
    std::string error;
    ASSERT_TRUE(sim.instrument.LoadState(&error)) << error;
    const auto before = sim.instrument.GetProgram(EKind::eKit, 2, 5);
    // A folder where the bank file should be makes the save fail.
    std::filesystem::remove(state + "/kit-2.txt");
    std::filesystem::create_directory(state + "/kit-2.txt");

    EXPECT_EQ(sim.Answer(kDtaKit25), KitAck(0x42, 0x05, 4));
    EXPECT_EQ(sim.instrument.GetProgram(EKind::eKit, 2, 5), before);
    EXPECT_NE(sim.instrument.GetStateError(), "");
}

} // namespace

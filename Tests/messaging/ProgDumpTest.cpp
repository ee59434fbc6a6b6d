/*
 * Checks the program-dump messages in both directions: the exact bytes they are written as, and
 * what a handler sees once a frame has passed through the port and the protocol object. A header
 * mask decides which of H1 to H4 and the name precede the data block, and the block is packed
 * seven bits to a byte. On receipt the block is unpacked into a conversion buffer owned by the
 * protocol object, whose size limits what is accepted. A frame the protocol refuses still gives
 * the port result 0, so refusals are seen only in the recorded calls and data.
 */
#include "RecordingProtocols.h"
#include "TestPorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace TestPorts;
using namespace Tirra::Protocol::ProgDump;

namespace
{

Bytes Block(unsigned n)
{
    Bytes block(n);
    // Because 37 is odd, the first 256 bytes are all different, so a shifted or swapped byte shows
    // up. Values of 0x80 and above occur too, which a raw seven-bit copy would damage.
    for (unsigned i = 0; i < n; ++i)
        block[i] = static_cast<unsigned char>(i * 37 + 11);
    return block;
}

// Mask 11 is binary 1011 and selects H1, H2 and H4. H3 is bit 2 and the name is bit 4, so neither
// is sent.
CDtaPerf_File PerfFile(CProgDumpBase* p, const Bytes& block, unsigned mask = 11)
{
    CDtaPerf_File m(p, mask);
    m.SetH1(0x42); // bank 2
    m.SetH2(5);    // entry
    m.SetH4(3);    // file version
    m.SetData(block.data(), static_cast<unsigned>(block.size()));
    return m;
}

struct ProgDumpFixture : testing::Test
{
    // The port must stay declared before the protocol object: members are constructed in this
    // order, and the second one registers itself on the first.
    CMIDIPort midiPort{0x1A};
    CRecordingProgDump midi{midiPort};
};

using ProgDumpFrames = ProgDumpFixture;

TEST_F(ProgDumpFrames, QueryDataAndAcknowledgementFramesAreByteExact)
{
    CQryPerf_File kit(&midi);
    kit.SetBankCode(0x42);
    kit.SetEntry(5);
    EXPECT_EQ(WriteFrame(kit),
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x07, 0x42, 0x05, 0x3C, 0xF7}));

    CQryPatch_File drum(&midi);
    // The entry is left unset here and goes out as 00.
    drum.SetBankCode(0x40);
    EXPECT_EQ(WriteFrame(drum),
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x03, 0x40, 0x00, 0x49, 0xF7}));

    // header 42 05 03 (bank code, entry, version), then 01 02 03 packed into 00 40 40 30
    const Bytes data = {0x01, 0x02, 0x03};
    EXPECT_EQ(WriteFrame(PerfFile(&midi, data)),
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x08, 0x42, 0x05, 0x03, 0x00, 0x40, 0x40,
                     0x30, 0x38, 0xF7}));

    CAckPerf_File ack(&midi);
    ack.SetBankCode(0x42);
    ack.SetEntry(5);
    // The result is the third payload byte, and eSuccess is written as 00.
    ack.SetResult(eSuccess);
    EXPECT_EQ(WriteFrame(ack),
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x09, 0x42, 0x05, 0x00, 0x69, 0xF7}));
}

// Frame lengths of file data messages with three header bytes: 9 + 3 + ceil(8n / 7).
TEST_F(ProgDumpFrames, DataFrameLengthFollowsTheBlockSize)
{
    const struct
    {
        // For a block of 8 bytes, 64 bits need 10 packed bytes, and 9 + 3 + 10 makes 22. A block
        // of 7 fills 8 packed bytes with no bits left over and makes 20.
        unsigned block;
        unsigned frame;
    } cases[] = {{0, 12}, {1, 14}, {6, 19}, {7, 20}, {8, 22}, {14, 28}, {248, 296}, {288, 342}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.block);
        const Bytes block = Block(c.block);
        const Bytes frame = WriteFrame(PerfFile(&midi, block), 342);
        EXPECT_EQ(frame.size(), c.frame);
        if (c.block == 248)
        {
            EXPECT_EQ(frame.size() - 12, 284u) << "packed bytes";
        }
    }
}

// The largest block that fits a 342-byte send buffer is 288 bytes; one more byte is refused
// with 0, nothing is written past the buffer (exactly sized on the heap) and the cursor stays.
TEST_F(ProgDumpFrames, ABlockTooLargeForTheSendBufferIsRefused)
{
    // 288 bytes pack into 330, and 12 more for frame and header make 342. With 289 bytes the block
    // needs 331 and the frame 343.
    const unsigned largest = 288;
    auto buffer = std::make_unique<unsigned char[]>(342);
    for (unsigned extra : {0u, 1u, 5000u})
    {
        SCOPED_TRACE(extra);
        const Bytes block = Block(largest + extra);
        Tirra::CBitStreamO stream(buffer.get(), 342 * 8);
        // Write returns bytes while the stream's cursor counts bits, hence the factor of 8 below.
        // The stream is made anew for each size, so the cursor starts at 0.
        const unsigned written = PerfFile(&midi, block).Write(&stream);
        EXPECT_EQ(written, extra == 0 ? 342u : 0u);
        EXPECT_EQ(stream.GetPos(), written * 8);
    }
    // A stream too small even for header and epilog.
    Tirra::CBitStreamO tiny(buffer.get(), 8 * 8);
    // With mask 11 even an empty block needs 12 bytes, and the stream has 8.
    EXPECT_EQ(PerfFile(&midi, Bytes{}).Write(&tiny), 0u);
}

TEST_F(ProgDumpFrames, NameAndH3TravelWhenTheMaskAsksForThem)
{
    // Mask 0x1F selects the four header bytes and the name together.
    CDtaPerf_EditBuffer edit(&midi, 0x1F);
    edit.SetH1(0x81);
    edit.SetH2(0x22); // edit-buffer messages carry no H2: written as 0
    edit.SetH3(0x33);
    edit.SetH4(0x44);
    edit.SetName("Kick\xC1");
    const Bytes frame = WriteFrame(edit);
    // The name field is 32 characters wide whatever the length of the name.
    ASSERT_EQ(frame.size(), 9u + 4 + 32);
    // H1 and-ed with 0x7F, H2 0, H3, H4, then the name, each character and-ed with 0x7F
    Bytes expected = {0x01, 0x00, 0x33, 0x44, 'K', 'i', 'c', 'k', 0x41};
    // Growing the vector fills the rest of the name field with zeros, which is how a short name is
    // sent.
    expected.resize(4 + 32, 0x00);
    // The seven prolog bytes and the two epilog bytes are cut off, leaving only the payload.
    EXPECT_EQ(Bytes(frame.begin() + 7, frame.end() - 2), expected);
}

// Every message written, received through the port that framed it and handed to its handler,
// with the same fields.
void RoundTripEveryMessage(CMIDIPort& port, CRecordingProgDump& dump)
{
    // A failed ASSERT leaves only the lambda, so the messages after it are still delivered. The
    // comparison of the call list below then shows which one is missing.
    const auto deliver = [&](const Tirra::Port::CMsgBase& m)
    { ASSERT_EQ(Receive(port, WriteFrame(m)), 0); };
    const Bytes block = Block(40);

    CReqSendCC cc(&dump);
    cc.SetValue(0x11);
    deliver(cc);
    CQryPatch_EditBuffer qpe(&dump);
    qpe.SetValue(0x12);
    deliver(qpe);
    CDtaPatch_EditBuffer dpe(&dump, 11);
    dpe.SetH1(0x43);
    // This H2 is set so that the check further down can prove it is dropped for an edit buffer;
    // the file message below keeps its H2.
    dpe.SetH2(0x09);
    dpe.SetH4(0x02);
    dpe.SetData(block.data(), 40);
    deliver(dpe);
    CQryPatch_File qpf(&dump);
    qpf.SetBankCode(0x41);
    qpf.SetEntry(49);
    deliver(qpf);
    CDtaPatch_File dpf(&dump, 11);
    dpf.SetH1(0x41);
    dpf.SetH2(49);
    dpf.SetH4(0x05);
    dpf.SetData(block.data(), 40);
    deliver(dpf);
    CAckPatch_File apf(&dump);
    apf.SetBankCode(0x41);
    apf.SetEntry(49);
    apf.SetResult(eChecksumError);
    deliver(apf);
    CQryPerf_EditBuffer qke(&dump);
    qke.SetValue(0x13);
    deliver(qke);
    CDtaPerf_EditBuffer dke(&dump, 11);
    dke.SetH1(0x44);
    // One byte is the smallest block that is not empty: 8 bits take two packed bytes, with six
    // bits of padding.
    dke.SetData(block.data(), 1);
    deliver(dke);
    CQryPerf_File qkf(&dump);
    qkf.SetBankCode(0x42);
    qkf.SetEntry(5);
    deliver(qkf);
    // An empty block still reaches the handler, with its header bytes and length 0.
    deliver(PerfFile(&dump, Bytes{}));
    CAckPerf_File akf(&dump);
    akf.SetBankCode(0x42);
    akf.SetEntry(5);
    akf.SetResult(eFileDoesNotExist);
    deliver(akf);

    // The recorder keeps the calls in order of arrival, so this list must follow the order of the
    // deliver calls above.
    EXPECT_EQ(dump.calls,
              (std::vector<std::string>{"OnRequest(CReqSendCC)", "OnQuery(CQryPatch_EditBuffer)",
                                        "OnData(CDtaPatch_EditBuffer)", "OnQuery(CQryPatch_File)",
                                        "OnData(CDtaPatch_File)", "OnAck(CAckPatch_File)",
                                        "OnQuery(CQryPerf_EditBuffer)",
                                        "OnData(CDtaPerf_EditBuffer)", "OnQuery(CQryPerf_File)",
                                        "OnData(CDtaPerf_File)", "OnAck(CAckPerf_File)"}));
    // The single-byte messages, one request and the two edit-buffer queries, share this list.
    EXPECT_EQ(dump.values, (std::vector<unsigned>{0x11, 0x12, 0x13}));
    EXPECT_EQ(dump.qryBank, (Bytes{0x41, 0x42}));
    EXPECT_EQ(dump.qryEntry, (Bytes{49, 5}));
    EXPECT_EQ(dump.ackBank, (Bytes{0x41, 0x42}));
    EXPECT_EQ(dump.ackEntry, (Bytes{49, 5}));
    EXPECT_EQ(dump.ackResult, (std::vector<EResult>{eChecksumError, eFileDoesNotExist}));

    // The entries follow delivery order: patch edit buffer, patch file, perf edit buffer, perf
    // file.
    ASSERT_EQ(dump.data.size(), 4u);
    const SDataSeen& patchEdit = dump.data[0];
    EXPECT_EQ(patchEdit.h1, 0x43);
    EXPECT_EQ(patchEdit.h2, 0x00) << "an edit buffer's H2 is discarded";
    EXPECT_EQ(patchEdit.h4, 0x02);
    EXPECT_EQ(patchEdit.block, block);
    const SDataSeen& patchFile = dump.data[1];
    EXPECT_EQ(patchFile.h1, 0x41);
    EXPECT_EQ(patchFile.h2, 49);
    EXPECT_EQ(patchFile.h4, 0x05);
    EXPECT_EQ(patchFile.block, block);
    EXPECT_EQ(dump.data[2].block, Bytes{block[0]});
    EXPECT_EQ(dump.data[3].h1, 0x42);
    EXPECT_TRUE(dump.data[3].block.empty());
    for (const SDataSeen& d : dump.data)
    {
        // The handler gets a pointer into the protocol object's conversion buffer, even for the
        // empty block. The next data message is decoded into the same place, so a handler that
        // needs the bytes later must copy them.
        EXPECT_TRUE(d.pointsAtConvBuffer);
    }
}

TEST_F(ProgDumpFrames, EveryMessageRoundTripsToItsHandlerInMIDIForm)
{
    RoundTripEveryMessage(midiPort, midi);
}

// A name longer than 32 characters is cut; the name and the block come back as written.
TEST_F(ProgDumpFrames, ANameIsCutTo32CharactersAndReadBackWithTheBlock)
{
    // Registering on the same port takes the slot over from the fixture's object. The mask is not
    // part of the frame, so the receiver must be made with the sender's mask; with 11 the 32 name
    // characters would be counted as block data.
    CRecordingProgDump named(midiPort, 0x1B);
    CDtaPerf_File m(&named, 0x1B);
    m.SetH1(0x42);
    m.SetH2(0x05);
    m.SetH4(0x03);
    m.SetName(std::string(40, 'k'));
    const Bytes block = {0xFF, 0x80, 0x00};
    m.SetData(block.data(), 3);
    const Bytes frame = WriteFrame(m);
    // Frame 9, three header bytes, 32 for the name and 4 for the block, whose 24 bits need four
    // packed bytes.
    ASSERT_EQ(frame.size(), 9u + 3 + 32 + 4);

    ASSERT_EQ(Receive(midiPort, frame), 0);
    ASSERT_EQ(named.data.size(), 1u);
    EXPECT_EQ(named.data[0].h1, 0x42);
    EXPECT_EQ(named.data[0].name, std::string(32, 'k'));
    EXPECT_EQ(named.data[0].block, block);
}

// Data frames with the program's header mask 11 built by hand: header 42 05 03 and `packed`
// bytes of block.
Bytes DataFrame(unsigned packed)
{
    Bytes frame = {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x08, 0x42, 0x05, 0x03};
    for (unsigned i = 0; i < packed; ++i)
        frame.push_back(static_cast<unsigned char>(0x7F - (i & 0x3F)));
    return Seal(frame);
}

TEST(ProgDumpReceive, BlockLengthIsSevenEighthsOfThePackedBytes)
{
    CMIDIPort port(0x1A);
    CRecordingProgDump dump(port);
    // nDataSize 7 with mask 11: 4 packed bytes give floor(28 / 8) = 3 bytes; 4 padding bits.
    ASSERT_EQ(Receive(port, Seal({0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x08, 0x42, 0x05, 0x03, 0x00,
                                  0x40, 0x40, 0x30})),
              0);
    ASSERT_EQ(dump.data.size(), 1u);
    EXPECT_EQ(dump.data[0].h1, 0x42);
    EXPECT_EQ(dump.data[0].h2, 0x05);
    EXPECT_EQ(dump.data[0].h4, 0x03);
    EXPECT_EQ(dump.data[0].block, (Bytes{0x01, 0x02, 0x03}));
    // An object made without a size gets a buffer of 300 bytes.
    EXPECT_EQ(dump.GetConvBufferSize(), 300u);
}

// Each protocol object decodes into a buffer of its own, of the size it was made with: a block
// one object has read stays as it was while another object reads (the in-process stand-in reads
// on its own thread while the program's client reads on the GUI thread).
TEST(ProgDumpReceive, EachProtocolObjectDecodesIntoItsOwnConversionBuffer)
{
    CMIDIPort portA(0x1A);
    CMIDIPort portB(0x1A);
    CRecordingProgDump a(portA);
    // The second object needs a port of its own, since on the first port it would replace the
    // other in the slot.
    CRecordingProgDump small(portB, 11, 100);
    const Bytes blockA = Block(200);
    ASSERT_EQ(Receive(portA, WriteFrame(PerfFile(&a, blockA))), 0);
    ASSERT_EQ(a.data.size(), 1u);

    // A hundred bytes fill the small buffer exactly: they pack into 115, and 115 * 7 / 8 rounds
    // down to 100.
    const Bytes blockB(100, 0x5A);
    ASSERT_EQ(Receive(portB, WriteFrame(PerfFile(&small, blockB))), 0);
    ASSERT_EQ(small.data.size(), 1u);
    EXPECT_EQ(small.data[0].block, blockB);
    EXPECT_TRUE(small.data[0].pointsAtConvBuffer);
    // The buffer itself is compared, not the recorder's copy, because only the buffer would show a
    // write by the other object.
    EXPECT_TRUE(std::equal(blockA.begin(), blockA.end(), a.GetConvBuffer()))
        << "the other object's read left this object's block alone";

    // The frame is well formed, so the port reports 0; the refusal shows only in the unchanged
    // count.
    EXPECT_EQ(Receive(portB, WriteFrame(PerfFile(&small, blockA))), 0);
    EXPECT_EQ(small.data.size(), 1u) << "200 bytes do not fit a buffer of 100";
    EXPECT_EQ(small.GetConvBufferSize(), 100u);
}

// The 300-byte conversion buffer bounds a received block: 343 packed bytes decode to 300 bytes,
// 344 to 301, which is refused rather than decoded past the buffer.
TEST(ProgDumpReceive, ABlockLargerThanTheConversionBufferIsRefused)
{
    const struct
    {
        unsigned packed;
        bool accepted;
    } cases[] = {{0, true}, {343, true}, {344, false}, {2000, false}};
    // The sizes cover an empty block, the last one that fits, the first that does not, and one far
    // beyond, 2000 packed bytes or 1750 decoded.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.packed);
        CMIDIPort port(0x1A);
        CRecordingProgDump dump(port);
        EXPECT_EQ(Receive(port, DataFrame(c.packed)), 0);
        ASSERT_EQ(dump.data.size(), c.accepted ? 1u : 0u);
        if (c.accepted)
        {
            // The division rounds down and so leaves out the padding bits: 343 * 7 / 8 is 300.
            EXPECT_EQ(dump.data[0].block.size(), c.packed * 7 / 8);
        }
    }
}

// Frames the program-dump protocol must not hand to any handler.
TEST(ProgDumpReceive, IgnoredFramesReachNoHandler)
{
    struct Case
    {
        const char* what;
        // Seal adds a matching checksum, so these frames pass the port's checks and it is the
        // protocol that drops them.
        Bytes beforeChecksum;
    };
    // Versions 0 and 6 lie just outside the accepted range of 1 to 5. The short frames stop before
    // their fixed fields are complete, for instance two of the three header bytes that mask 11
    // calls for.
    const Case cases[] = {
        {"version 0", {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x00, 0x07, 0x42, 0x05}},
        {"version 6", {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x06, 0x07, 0x42, 0x05}},
        {"message id 11", {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x0B, 0x42, 0x05}},
        {"data header cut after H2", {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x08, 0x42, 0x05}},
        {"data header missing", {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x04}},
        {"file query with one byte", {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x07, 0x42}},
        {"acknowledgement with two bytes", {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x09, 0x42, 0x05}},
        {"CReqSendCC without its byte", {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x00}},
        {"edit-buffer query without its byte", {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x05}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CMIDIPort port(0x1A);
        CRecordingProgDump dump(port);
        EXPECT_EQ(Receive(port, Seal(c.beforeChecksum)), 0);
        EXPECT_TRUE(dump.calls.empty());
    }
}

TEST(ProgDumpReceive, EarlierProtocolVersionsAreAccepted)
{
    // The values are the lowest accepted version, one in between and the protocol's own version.
    for (unsigned char version : {1, 4, 5})
    {
        SCOPED_TRACE(version);
        CMIDIPort port(0x1A);
        CRecordingProgDump dump(port);
        EXPECT_EQ(Receive(port, Seal({0xF0, 0x7D, 0x7F, 0x1A, 0x08, version, 0x07, 0x42, 0x05})),
                  0);
        EXPECT_EQ(dump.calls, (std::vector<std::string>{"OnQuery(CQryPerf_File)"}));
    }
}

TEST(ProgDumpMessages, ProtocolAndMessageDefaults)
{
    CMIDIPort port(0x1A);
    CRecordingProgDump dump(port);
    EXPECT_EQ(dump.GetProtocolID(), Tirra::Port::eProtocolProgDump);
    EXPECT_EQ(dump.GetVersion(), 5u);
    EXPECT_EQ(dump.GetHeaderMask(), 11u);
    EXPECT_EQ(port.GetProtocolVersion(Tirra::Port::eProtocolProgDump), 5u);

    // A message carries its own mask, here different from the protocol's 11, so the mask has to be
    // given when the message is made.
    const CDtaPerf_File m(&dump, 0x1B);
    EXPECT_EQ(m.GetHeaderMask(), 0x1Bu);
    // The OR is 0 only if the four fields are 0, so one comparison covers them.
    EXPECT_EQ(m.GetH1() | m.GetH2() | m.GetH3() | m.GetH4(), 0);
    EXPECT_EQ(m.GetName(), "");
    // A message without data has a null pointer together with length 0, so code that reads the
    // block must go by the length.
    EXPECT_EQ(m.GetData(), nullptr);
    EXPECT_EQ(m.GetLength(), 0u);
}

} // namespace

/*
 * Checks the control protocol's messages in their SysEx form, in both directions. Messages are
 * built on a recording protocol attached to a port, framed, and compared with exact bytes; the
 * same frames are then received through the port, and the recorder keeps which handler ran and
 * what it was given. Hand-made frames cover what a sender might get wrong: unknown ids, another
 * version and payloads cut short. The framing accepts those, but they must not reach a handler.
 */
#include "RecordingProtocols.h"
#include "TestPorts.h"

#include <gtest/gtest.h>

#include <functional>

using namespace TestPorts;
using namespace Tirra::Protocol::Ctrl;
using Tirra::Port::EProtocolID;

namespace
{

// The payload of a frame: between the 7-byte SysEx header and checksum, F7.
Bytes MIDIPayload(const Bytes& frame)
{
    // The frame must have at least nine bytes. One of exactly nine, such as CQryProtocol's, gives
    // an empty payload.
    return Bytes(frame.begin() + 7, frame.end() - 2);
}

EProtocolID Id(unsigned id)
{
    // Lets the tests pick protocols by number, including 20, which a protocol list does not hold.
    return static_cast<EProtocolID>(id);
}

void FillVersion(CRpyVersion& m)
{
    // Bit 7 is set on purpose: this field travels as seven bits, so the receiver gets 0x05.
    m.m_nProduct = 0x85;
    m.m_nHardware = 2;
    m.m_nBootVersion = 0xABCD;
    m.m_nMajor = 3;
    m.m_nMinor = 1;
    // Too large for one 7-bit byte, so it shows whether the 16-bit packing works.
    m.m_nRevision = 300;
    m.m_nBuild = 1234;
    m.m_nSerial = 0x12345678;
}

struct FrameFixture : testing::Test
{
    // The port is declared first because the recorder is built on it; members are constructed in
    // this order and destroyed in reverse.
    CMIDIPort midiPort{0x1A};
    CRecordingCtrl midi{midiPort};
};

using CtrlFrames = FrameFixture;

TEST_F(CtrlFrames, HandshakeFramesAreByteExact)
{
    EXPECT_EQ(WriteFrame(CQryVersionSpec(&midi, 0)),
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x06, 0x00, 0x15, 0xF7}));
    EXPECT_EQ(WriteFrame(CQryProtocol(&midi)),
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x02, 0x3D, 0xF7}));

    CRpyVersionSpec spec(&midi);
    spec.SetResult(eResultOK);
    // A packed 16-bit number is cut into 7, 7 and 2 bits from the top, the last two moved to the
    // high end of their byte. 300 is 0000000 1001011 00, hence 00 4B 00.
    spec.SetVersion(300);
    spec.SetBuild(1234);
    // result 00, version 300 packed 00 4B 00, build 1234 packed 02 34 40
    EXPECT_EQ(WriteFrame(spec), (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x07, 0x00, 0x00, 0x4B,
                                       0x00, 0x02, 0x34, 0x40, 0x56, 0xF7}));

    CRpyProtocol list(&midi);
    list.SetSupported(Id(7), true);
    list.SetVersion(Id(7), 0);
    list.SetSupported(Id(8), true);
    list.SetVersion(Id(8), 5);
    // count 2, then (07, 00) and (08, 05)
    EXPECT_EQ(WriteFrame(list), (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x03, 0x02, 0x07, 0x00,
                                       0x08, 0x05, 0x65, 0xF7}));
}

// The payload of every message.
TEST_F(CtrlFrames, PayloadsOfEveryMessage)
{
    struct Case
    {
        const char* what;
        std::function<Bytes(CCtrlBase*)> write; // returns the frame
        Bytes midiPayload;
    };
    // The 32-bit numbers pack like the 16-bit ones, as four groups of seven bits and one of four:
    // 0x12345678 is 0001001 0001101 0001010 1100111 1000, and with three zero bits after the last
    // group that is 09 0D 0A 67 40.
    const Case cases[] = {
        {"CQryVersion has none", [](CCtrlBase* p) { return WriteFrame(CQryVersion(p)); }, {}},
        {"CRpyVersion: byte7 byte7 p16 byte7 byte7 p16 p16 p32",
         [](CCtrlBase* p)
         {
             CRpyVersion m(p);
             FillVersion(m);
             return WriteFrame(m);
         },
         {0x05, 0x02, 0x55, 0x73, 0x20, 0x03, 0x01, 0x00, 0x4B, 0x00, 0x02, 0x34, 0x40, 0x09, 0x0D,
          0x0A, 0x67, 0x40}},
        {"CQryProtocol has none", [](CCtrlBase* p) { return WriteFrame(CQryProtocol(p)); }, {}},
        {"CRpyProtocol with no protocol is the count 0",
         [](CCtrlBase* p) { return WriteFrame(CRpyProtocol(p)); },
         {0x00}},
        {"CRpyProtocol lists ids in increasing order with the low 8 bits of each version",
         [](CCtrlBase* p)
         {
             // Id 15 is set before id 0 and yet is listed after it. Id 0 keeps the version 0 it
             // started with, and 0x101 goes out as 01.
             CRpyProtocol m(p);
             m.SetSupported(Id(15), true);
             m.SetVersion(Id(15), 0x101);
             m.SetSupported(Id(0), true);
             m.SetVersion(Id(3), 9); // not supported: not listed
             return WriteFrame(m);
         },
         {0x02, 0x00, 0x00, 0x0F, 0x01}},
        {"CReqReboot: byte7",
         [](CCtrlBase* p)
         {
             CReqReboot m(p);
             // Bit 7 does not fit a 7-bit byte and is dropped, so 01 is sent.
             m.SetValue(0x81);
             return WriteFrame(m);
         },
         {0x01}},
        {"CReqBoot: p32",
         [](CCtrlBase* p)
         {
             CReqBoot m(p);
             m.SetValue(0x12345678);
             return WriteFrame(m);
         },
         {0x09, 0x0D, 0x0A, 0x67, 0x40}},
        {"CQryVersionSpec: one byte",
         [](CCtrlBase* p) { return WriteFrame(CQryVersionSpec(p, 0x22)); },
         {0x22}},
        {"CRpyVersionSpec after construction: result 3, FFFF, FFFF",
         [](CCtrlBase* p) { return WriteFrame(CRpyVersionSpec(p)); },
         {0x03, 0x7F, 0x7F, 0x60, 0x7F, 0x7F, 0x60}},
        {"CReqSetSerial: p32",
         [](CCtrlBase* p)
         {
             CReqSetSerial m(p);
             // All ones show the padding: the last four bits become 1111000, or 78.
             m.SetValue(0xFFFFFFFF);
             return WriteFrame(m);
         },
         {0x7F, 0x7F, 0x7F, 0x7F, 0x78}},
        {"CAckSetSerial: one byte",
         [](CCtrlBase* p)
         {
             CAckSetSerial m(p);
             m.SetValue(0x05);
             return WriteFrame(m);
         },
         {0x05}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Bytes midiFrame = c.write(&midi);
        EXPECT_EQ(MIDIPayload(midiFrame), c.midiPayload);
        // The first and last bytes, F0 and F7, are left out: they mark the ends of the frame and
        // are the ones that may have bit 7 set. Comparing i + 1 keeps the bound right even for an
        // empty frame, where size() - 1 would wrap.
        for (size_t i = 1; i + 1 < midiFrame.size(); ++i)
        {
            EXPECT_LT(midiFrame[i], 0x80) << "the MIDI form is 7-bit clean";
        }
    }
}

// Every message written, received through the port that framed it and handed to its handler
// with the same fields.
void RoundTripEveryMessage(CMIDIPort& port, CRecordingCtrl& ctrl)
{
    // A failed ASSERT returns from this lambda only, so the later messages are still sent; the
    // list of calls below then shows which one is missing.
    const auto deliver = [&](const Tirra::Port::CMsgBase& m)
    { ASSERT_EQ(Receive(port, WriteFrame(m)), 0); };
    deliver(CQryVersion(&ctrl));
    CRpyVersion version(&ctrl);
    FillVersion(version);
    deliver(version);
    deliver(CQryProtocol(&ctrl));
    CRpyProtocol list(&ctrl);
    list.SetSupported(Id(7), true);
    list.SetSupported(Id(8), true);
    list.SetVersion(Id(8), 5);
    deliver(list);
    CReqReboot reboot(&ctrl);
    reboot.SetValue(0x33);
    deliver(reboot);
    CReqBoot boot(&ctrl);
    boot.SetValue(0xDEADBEEF);
    deliver(boot);
    deliver(CQryVersionSpec(&ctrl, 0));
    CRpyVersionSpec spec(&ctrl);
    spec.SetResult(static_cast<EResult>(0x41)); // the instrument's own value passes through
    // The top bit of the 16 is set, which a field cut to seven or fourteen bits would lose.
    spec.SetVersion(0x8001);
    spec.SetBuild(1234);
    deliver(spec);
    CReqSetSerial serial(&ctrl);
    serial.SetValue(0x01020304);
    deliver(serial);
    CAckSetSerial ack(&ctrl);
    ack.SetValue(0x7E);
    deliver(ack);

    // One entry per message, in the order sent, so a lost, doubled or misrouted message fails here
    // before any field is looked at.
    EXPECT_EQ(ctrl.calls,
              (std::vector<std::string>{"OnRequest(CQryVersion)", "OnReply(CRpyVersion)",
                                        "OnRequest(CQryProtocol)", "OnReply(CRpyProtocol)",
                                        "OnRequest(CReqReboot)", "OnRequest(CReqBoot)",
                                        "OnRequest(CQryVersionSpec)", "OnReply(CRpyVersionSpec)",
                                        "OnRequest(CReqSetSerial)", "OnReply(CAckSetSerial)"}));
    // Must stop the test if nothing was recorded, because the next line indexes the vector
    // unchecked. The at(0) calls further down throw instead.
    ASSERT_EQ(ctrl.rpyVersion.size(), 1u);
    const CRpyVersion& v = ctrl.rpyVersion[0];
    EXPECT_EQ(v.m_nProduct, 0x05); // byte7
    EXPECT_EQ(v.m_nHardware, 2);
    EXPECT_EQ(v.m_nBootVersion, 0xABCD);
    EXPECT_EQ(v.m_nMajor, 3u);
    EXPECT_EQ(v.m_nMinor, 1u);
    EXPECT_EQ(v.m_nRevision, 300);
    EXPECT_EQ(v.m_nBuild, 1234);
    EXPECT_EQ(v.m_nSerial, 0x12345678u);
    ASSERT_EQ(ctrl.rpyProtocol.size(), 1u);
    // Goes through all sixteen ids, so that one marked as supported by mistake is noticed too.
    for (unsigned id = 0; id < 16; ++id)
        EXPECT_EQ(ctrl.rpyProtocol[0].IsSupported(Id(id)), id == 7 || id == 8) << id;
    EXPECT_EQ(ctrl.rpyProtocol[0].GetVersion(Id(8)), 5);
    EXPECT_EQ(ctrl.reqReboot.at(0).GetValue(), 0x33u);
    EXPECT_EQ(ctrl.reqBoot.at(0).GetValue(), 0xDEADBEEFu);
    EXPECT_EQ(ctrl.qryVersionSpec.at(0).GetValue(), 0u);
    EXPECT_EQ(ctrl.rpyVersionSpec.at(0).GetResult(), 0x41);
    EXPECT_EQ(ctrl.rpyVersionSpec.at(0).GetVersion(), 0x8001);
    EXPECT_EQ(ctrl.rpyVersionSpec.at(0).GetBuild(), 1234);
    EXPECT_EQ(ctrl.reqSetSerial.at(0).GetValue(), 0x01020304u);
    EXPECT_EQ(ctrl.ackSetSerial.at(0).GetValue(), 0x7Eu);
}

TEST_F(CtrlFrames, EveryMessageRoundTripsToItsHandlerInMIDIForm)
{
    RoundTripEveryMessage(midiPort, midi);
}

TEST(CtrlReceive, ProtocolListReadsKnownPairsAndSkipsIdsAbove15)
{
    CMIDIPort port(0x1A);
    // Building the recorder on the port is all it takes for it to get the port's frames.
    CRecordingCtrl ctrl(port);
    // count 3: (07, 00), (14, 09) skipped, (08, 05)
    const Bytes frame =
        Seal({0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x03, 0x03, 0x07, 0x00, 0x14, 0x09, 0x08, 0x05});
    ASSERT_EQ(Receive(port, frame), 0);
    ASSERT_EQ(ctrl.rpyProtocol.size(), 1u);
    const CRpyProtocol& list = ctrl.rpyProtocol[0];
    EXPECT_TRUE(list.IsSupported(Id(7)));
    EXPECT_EQ(list.GetVersion(Id(7)), 0);
    EXPECT_TRUE(list.IsSupported(Id(8)));
    EXPECT_EQ(list.GetVersion(Id(8)), 5);
    // Skipping id 14 has to take its version byte along. Otherwise 09 would be read as the next
    // id, with 08 as its version, and id 9 would show up as supported.
    EXPECT_FALSE(list.IsSupported(Id(9)));
    // Hex 14 is 20: asking for an id above 15 is allowed and answers false.
    EXPECT_FALSE(list.IsSupported(Id(20)));
}

// Frames the control protocol must not hand to any handler.
TEST(CtrlReceive, IgnoredFramesReachNoHandler)
{
    struct Case
    {
        const char* what;
        Bytes beforeChecksum;
    };
    // Each row is a frame up to its checksum, which Seal adds, so a rejection cannot come from the
    // checksum. The messages use ids 0 to 9, which makes 10 the first unknown one. The short
    // CRpyVersion has 17 of the 18 bytes its fields take, and a count of 2 needs four bytes after
    // it where three follow.
    const Case cases[] = {
        {"version byte 1, checksum right", {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x01, 0x06, 0x00}},
        {"message id 10", {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x0A, 0x00}},
        {"message id 0x7F", {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x7F}},
        {"CRpyVersion one byte short",
         {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x01, 0x05, 0x02, 0x55, 0x73, 0x20,
          0x03, 0x01, 0x00, 0x4B, 0x00, 0x02, 0x34, 0x40, 0x09, 0x0D, 0x0A, 0x67}},
        {"CRpyProtocol without its count", {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x03}},
        {"CRpyProtocol with a count beyond its pairs",
         {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x03, 0x02, 0x07, 0x00, 0x08}},
        {"CReqReboot without its byte", {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x04}},
        {"CReqBoot with four of five bytes",
         {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x05, 0x09, 0x0D, 0x0A, 0x67}},
        {"CQryVersionSpec without its byte", {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x06}},
        {"CRpyVersionSpec with six of seven bytes",
         {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x07, 0x00, 0x00, 0x4B, 0x00, 0x02, 0x34}},
        {"CReqSetSerial without its bytes", {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x08}},
        {"CAckSetSerial without its byte", {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x09}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new port and recorder for each row, so that a call recorded for one cannot fail the
        // next.
        CMIDIPort port(0x1A);
        CRecordingCtrl ctrl(port);
        EXPECT_EQ(Receive(port, Seal(c.beforeChecksum)), 0); // accepted by the framing ...
        EXPECT_TRUE(ctrl.calls.empty());                     // ... and dropped by the protocol
    }
}

TEST(CtrlMessages, DefaultsAfterConstruction)
{
    CMIDIPort port(0x1A);
    CRecordingCtrl ctrl(port);
    EXPECT_EQ(ctrl.GetProtocolID(), Tirra::Port::eProtocolCtrl);
    EXPECT_EQ(ctrl.GetVersion(), 0u);
    const CRpyVersionSpec spec(&ctrl);
    // A reply that nobody filled in thus says that there is no version, and does not pass for a
    // good result.
    EXPECT_EQ(spec.GetResult(), eResultNoVersion);
    EXPECT_EQ(spec.GetVersion(), 0xFFFF);
    EXPECT_EQ(spec.GetBuild(), 0xFFFF);
    const CRpyVersion version(&ctrl);
    EXPECT_EQ(version.m_nMinor, 1u); // the fifth number
    EXPECT_EQ(version.m_nSerial, 0u);
}

} // namespace

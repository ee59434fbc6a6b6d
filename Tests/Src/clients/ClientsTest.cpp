// The control and program-dump clients against frames fed in by hand: what they send, what
// they report for each answer, and how they treat answers nobody waits for.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PeerFrames.h"
#include "Protocol/Ctrl.h"
#include "Protocol/ProgDump.h"
#include "TapPort.h"
#include "ScratchDir.h"
#include "WxTest.h"

namespace
{

using namespace Kettro::Test;
using namespace std::chrono_literals;

// Drives two protocol clients through a test port: requests collect in port.sent, replies made by
// the peer enter through port.Inject, and the recorders keep each callback in order. The control
// client asks for the version, then for the protocol list, and reports after the second reply. The
// dump client allows one request at a time, which an answer of the fitting type ends. Time-outs
// are produced by stopping the timer and calling Notify, so no test waits for real time.
const auto& g_wx = UseWx();
namespace PD = Tirra::Protocol::ProgDump;
using Protocol::ProgDump::CProgDump;

struct SCtrlReport
{
    Protocol::ICtrl::EResult result;
    unsigned build;
};

// Keeps reports in a list rather than just the last one, so a test can also prove that a callback
// came once or not at all.
class CCtrlRecorder : public Protocol::ICtrl
{
public:
    void Ctrl_OnDone(EResult result, unsigned int build) override
    {
        reports.push_back({result, build});
    }
    std::vector<SCtrlReport> reports;
};

class CtrlTest : public ::testing::Test
{
protected:
    CEventLoop loop;
    // The port and the recorder are declared before the client that is built from them. Members
    // are destroyed in reverse order, so the client can still take itself off the port.
    CTapPort port{false};
    CCtrlRecorder recorder;
    Protocol::CCtrl ctrl{port, recorder};
    CPeer peer;
};

struct SDumpReport
{
    // A "done" report carries no record, so its bank, entry and version stay 0 and its body empty.
    // Tests use this field to tell which of the two callbacks ran.
    std::string kind; // "data" or "done"
    Protocol::ProgDump::EResult result;
    unsigned bank = 0, entry = 0, version = 0;
    Bytes body;
};

class CDumpRecorder : public Protocol::ProgDump::IProgDump
{
public:
    void ProgDump_OnData(Protocol::ProgDump::EResult result, const SData& data) override
    {
        // The bytes are copied during the callback, so later checks do not depend on how long the
        // client keeps its buffer. A size of 0 gives an empty body.
        reports.push_back({"data", result, data.nBank, data.nEntry, data.nVersion,
                           Bytes(data.pData, data.pData + data.nSize)});
    }
    void ProgDump_OnDone(Protocol::ProgDump::EResult result) override
    {
        reports.push_back({"done", result, 0, 0, 0, {}});
    }
    std::vector<SDumpReport> reports;
};

class ProgDumpTest : public ::testing::Test
{
protected:
    // The reply timer fires now, as it would 5000 ms after the request.
    void TimeOut()
    {
        ASSERT_TRUE(dump.IsRunning()) << "the request's timer must still run";
        // The real timer is stopped first so that it cannot fire a second time after the direct
        // call to Notify.
        dump.StopTimer();
        dump.Notify();
    }

    CEventLoop loop;
    CTapPort port{false};
    CDumpRecorder recorder;
    CProgDump dump{port, recorder};
    CPeer peer;
};
} // namespace

TEST_F(CtrlTest, HandshakeSendsBothQueriesAndReportsOnce)
{
    ctrl.HandshakeAsync();
    ASSERT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(port.sent[0].bytes,
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x06, 0x00, 0x15, 0xF7}));
    EXPECT_TRUE(ctrl.IsRunning());

    port.Inject(peer.VersionSpec(0, 300, 1234));
    ASSERT_EQ(port.sent.size(), 2u);
    EXPECT_EQ(port.sent[1].bytes, (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x02, 0x3D, 0xF7}));
    // The version reply alone reports nothing; it only triggers the second query. The build number
    // is held until the protocol list arrives and is then passed to the callback.
    EXPECT_TRUE(recorder.reports.empty());

    port.Inject(peer.Protocols(5));
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].result, Protocol::ICtrl::eSuccess);
    EXPECT_EQ(recorder.reports[0].build, 1234u);
    EXPECT_EQ(ctrl.GetVersion(), 300u);
    EXPECT_EQ(ctrl.GetBuild(), 1234u);
    EXPECT_TRUE(ctrl.ProgDump_IsSupported());
    EXPECT_EQ(ctrl.ProgDump_GetVersion(), 5);
    EXPECT_FALSE(ctrl.IsRunning());
}

TEST_F(CtrlTest, VersionReplyWithoutNumbersGivesFFFFAndGoesOn)
{
    ctrl.HandshakeAsync();
    // A first argument of 3 instead of 0 makes the client ignore 300 and 1234: both values read
    // 0xFFFF, yet the handshake continues.
    port.Inject(peer.VersionSpec(3, 300, 1234));
    EXPECT_EQ(ctrl.GetVersion(), 0xFFFFu);
    EXPECT_EQ(ctrl.GetBuild(), 0xFFFFu);
    EXPECT_EQ(port.sent.size(), 2u) << "the protocol query follows";
}

TEST_F(CtrlTest, ProtocolListWithoutProgramDump)
{
    ctrl.HandshakeAsync();
    port.Inject(peer.VersionSpec(0, 1, 2));
    // With -1 the peer's list leaves program dump out. The handshake still counts as a success,
    // and the missing protocol shows only in ProgDump_IsSupported and in version 0.
    port.Inject(peer.Protocols(-1));
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].result, Protocol::ICtrl::eSuccess);
    EXPECT_FALSE(ctrl.ProgDump_IsSupported());
    EXPECT_EQ(ctrl.ProgDump_GetVersion(), 0);
}

TEST_F(CtrlTest, ProtocolReplyOutOfTurnKeepsWaitingForTheVersion)
{
    ctrl.HandshakeAsync();
    // The list arrives while the version is awaited. The client reports the error with build 0 but
    // does not move on, so the same handshake can still finish and report a second time.
    port.Inject(peer.Protocols(5));
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].result, Protocol::ICtrl::eOutOfTurn);
    EXPECT_EQ(recorder.reports[0].build, 0u);

    // Still in state 1: the version reply goes on to the protocol query.
    port.Inject(peer.VersionSpec(0, 1, 129));
    EXPECT_EQ(port.sent.size(), 2u);
    port.Inject(peer.Protocols(5));
    ASSERT_EQ(recorder.reports.size(), 2u);
    EXPECT_EQ(recorder.reports[1].result, Protocol::ICtrl::eSuccess);
    EXPECT_EQ(recorder.reports[1].build, 129u);
}

TEST_F(CtrlTest, TimeOutKeepsTheStateSoALateReplyStillCompletes)
{
    ctrl.HandshakeAsync();
    ctrl.StopTimer();
    // A time-out reports eNoReply but does not reset the handshake. The two late replies are taken
    // as usual, so one HandshakeAsync leads to two reports here.
    ctrl.Notify();
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].result, Protocol::ICtrl::eNoReply);
    EXPECT_EQ(recorder.reports[0].build, 0u);

    port.Inject(peer.VersionSpec(0, 1, 128));
    port.Inject(peer.Protocols(5));
    ASSERT_EQ(recorder.reports.size(), 2u);
    EXPECT_EQ(recorder.reports[1].result, Protocol::ICtrl::eSuccess);
    EXPECT_EQ(recorder.reports[1].build, 128u);
}

TEST_F(CtrlTest, ResultTexts)
{
    EXPECT_EQ(Protocol::CCtrl::GetResultString(Protocol::ICtrl::eSuccess), "Success");
    // eOutOfTurn has no text of its own and shares the fallback with values outside the enum, such
    // as 7.
    EXPECT_EQ(Protocol::CCtrl::GetResultString(Protocol::ICtrl::eOutOfTurn), "Unknown error");
    EXPECT_EQ(Protocol::CCtrl::GetResultString(Protocol::ICtrl::eNoReply), "No reply");
    EXPECT_EQ(Protocol::CCtrl::GetResultString(Protocol::ICtrl::EResult(7)), "Unknown error");
}

TEST_F(CtrlTest, RegistersOnThePortForItsLifetime)
{
    EXPECT_TRUE(port.IsProtocolHandlerRegistered(&ctrl));
    {
        CCtrlRecorder other;
        // A second client for the same protocol id takes the place of the first on the port.
        Protocol::CCtrl second(port, other);
        EXPECT_FALSE(port.IsProtocolHandlerRegistered(&ctrl)) << "one protocol per id";
    }
    // When the second client goes, the first is not put back, so the id has no handler. The
    // fixture's own client is destroyed after this and must cope with no longer being registered.
    EXPECT_FALSE(port.IsProtocolRegistered(Tirra::Port::eProtocolCtrl));
}

TEST_F(ProgDumpTest, KitGetSendsOneQueryAndRefusesASecondWhileWaiting)
{
    // Upload means from the drum to the program: only a short query goes out and the data comes
    // back in the reply. Download is the opposite direction and sends the body.
    EXPECT_EQ(dump.PerfUploadAsync(2, 5), Protocol::ProgDump::eSuccess);
    ASSERT_EQ(port.sent.size(), 1u);
    // Kit file query, bank code 0x42, entry 5.
    EXPECT_EQ(port.sent[0].bytes,
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x07, 0x42, 0x05, 0x3C, 0xF7}));
    EXPECT_EQ(dump.PerfUploadAsync(2, 6), Protocol::ProgDump::eBusy);
    // Gets and sends share one busy state, so a waiting kit get also blocks a drum send.
    EXPECT_EQ(dump.PatchDownloadAsync(nullptr, 0, 1, 0, 0), Protocol::ProgDump::eBusy);
    EXPECT_EQ(port.sent.size(), 1u) << "nothing is sent while busy";

    const Bytes body = {1, 2, 3};
    port.Inject(peer.Data<PD::CDtaPerf_File>(0x42, 5, 3, body));
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].kind, "data");
    EXPECT_EQ(recorder.reports[0].result, Protocol::ProgDump::eSuccess);
    // The report gives the bank code from the frame, 0x42, not the bank number 2 passed to the
    // request. A caller that matches reports to requests has to translate one of them.
    EXPECT_EQ(recorder.reports[0].bank, 0x42u);
    EXPECT_EQ(recorder.reports[0].entry, 5u);
    EXPECT_EQ(recorder.reports[0].version, 3u);
    EXPECT_EQ(recorder.reports[0].body, body);
    EXPECT_FALSE(dump.IsRunning());
    // The answer has returned the client to idle, so a get of the other type is accepted at once.
    EXPECT_EQ(dump.PatchUploadAsync(0, 0), Protocol::ProgDump::eSuccess);
    // Drum file query, bank code 0x40, entry 0.
    EXPECT_EQ(port.sent[1].bytes,
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x03, 0x40, 0x00, 0x49, 0xF7}));
}

TEST_F(ProgDumpTest, KitSendFramesTheWholeProgramInOneMessage)
{
    // MIDI data bytes hold 7 bits, so the body is repacked from the top bit down. The 24 bits of
    // 01 02 03 split into 0000000, 1000000, 1000000 and 011; the last group is filled with zeros
    // to 0110000, which is 0x30.
    const Bytes body = {1, 2, 3};
    EXPECT_EQ(dump.PerfDownloadAsync(body.data(), 3, 3, 2, 5), Protocol::ProgDump::eSuccess);
    ASSERT_EQ(port.sent.size(), 1u);
    // Header 42 05 03 (bank code, entry, version), then 01 02 03 packed as 00 40 40 30.
    EXPECT_EQ(port.sent[0].bytes, (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x08, 0x42, 0x05, 0x03,
                                         0x00, 0x40, 0x40, 0x30, 0x38, 0xF7}));
    // Only the low part of the bank number reaches the code: 0x102 gives the same 0x42 as bank 2.
    EXPECT_EQ(CProgDump::TranslateBank(0x102), 0x42u);
}

TEST_F(ProgDumpTest, ProgramsLargerThanTheSendBufferHoldsAreRefused)
{
    // 288 bytes are 2304 bits, which need 330 groups of 7. With the 12 other bytes of the frame
    // that makes 342. One byte more needs 331 groups and a frame of 343.
    const Bytes largest(288, 0x55);
    EXPECT_EQ(dump.PatchDownloadAsync(largest.data(), 288, 1, 0, 0), Protocol::ProgDump::eSuccess);
    ASSERT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(port.sent[0].bytes.size(), 342u) << "fills the send buffer exactly";
    EXPECT_EQ(port.sent[0].bytes.back(), 0xF7);
    // This ends the first send. Without it the next call would be refused as busy and the size
    // check would not be tested.
    port.Inject(peer.Ack<PD::CAckPatch_File>(0x40, 0, 0));

    const Bytes tooLarge(289, 0x55);
    EXPECT_EQ(dump.PatchDownloadAsync(tooLarge.data(), 289, 1, 0, 0), Protocol::ProgDump::eError);
    EXPECT_EQ(dump.GetDetailedResultString(), "Program is too large (289 bytes, max is 288)");
    EXPECT_EQ(port.sent.size(), 1u) << "nothing is sent";
    EXPECT_FALSE(dump.IsRunning());
    // A refusal for size must leave the client idle, since no reply will ever come to release it.
    EXPECT_EQ(dump.PerfUploadAsync(0, 0), Protocol::ProgDump::eSuccess) << "not left busy";
}

TEST_F(ProgDumpTest, AcknowledgementsByStateAndResult)
{
    struct SCase
    {
        const char* name;
        bool kit;
        bool get;
        // The code in the acknowledgement means different things by request: 0 completes a send
        // but is an error for a get, which expects data, while 1 answers a get of an empty slot
        // and counts as success without data.
        unsigned result;
        const char* kind;
        Protocol::ProgDump::EResult reported;
        const char* detail; // nullptr: left as it was
    };
    const SCase cases[] = {
        {"empty kit slot", true, true, 1, "done", Protocol::ProgDump::eSuccess, nullptr},
        {"kit get refused with 0", true, true, 0, "done", Protocol::ProgDump::eError, nullptr},
        {"kit get read error", true, true, 5, "done", Protocol::ProgDump::eError, "Read error"},
        {"kit sent", true, false, 0, "done", Protocol::ProgDump::eSuccess, nullptr},
        {"kit checksum error", true, false, 3, "done", Protocol::ProgDump::eError,
         "Checksum error"},
        {"drum memory protected", false, false, 2, "done", Protocol::ProgDump::eError,
         "Memory is protected"},
        {"drum write error", false, false, 4, "done", Protocol::ProgDump::eError, "Write error"},
        {"drum unknown code", false, false, 9, "done", Protocol::ProgDump::eError, "Unknown error"},
        {"empty drum slot", false, true, 1, "done", Protocol::ProgDump::eSuccess, nullptr},
        {"drum get memory protected", false, true, 2, "done", Protocol::ProgDump::eError,
         "Memory is protected"},
    };
    const Bytes body = {7};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row has its own recorder, port and client, so a detail text left by one row cannot
        // satisfy the next.
        CDumpRecorder rec;
        CTapPort tap(false);
        CProgDump client(tap, rec);
        if (c.get)
            c.kit ? client.PerfUploadAsync(1, 2) : client.PatchUploadAsync(1, 2);
        else
            c.kit ? client.PerfDownloadAsync(body.data(), 1, 1, 1, 2)
                  : client.PatchDownloadAsync(body.data(), 1, 1, 1, 2);
        // Read after the request and before the answer, so that rows without a detail text can
        // check that the answer itself left the text alone.
        const wxString before = client.GetDetailedResultString();
        // Bank code 0x41 and entry 2 match the bank 1 and entry 2 requested above.
        tap.Inject(c.kit ? peer.Ack<PD::CAckPerf_File>(0x41, 2, c.result)
                         : peer.Ack<PD::CAckPatch_File>(0x41, 2, c.result));
        ASSERT_EQ(rec.reports.size(), 1u);
        EXPECT_EQ(rec.reports[0].kind, c.kind);
        EXPECT_EQ(rec.reports[0].result, c.reported);
        EXPECT_EQ(client.GetDetailedResultString(), c.detail ? wxString(c.detail) : before);
        EXPECT_FALSE(client.IsRunning());
        EXPECT_EQ(client.PerfUploadAsync(0, 0), Protocol::ProgDump::eSuccess) << "idle again";
    }
}

TEST_F(ProgDumpTest, TimeOutOfAGetReportsAnEmptyRecordAndStaysBusyUntilTheLateAnswer)
{
    ASSERT_EQ(dump.PerfUploadAsync(0, 3), Protocol::ProgDump::eSuccess);
    TimeOut();
    ASSERT_EQ(recorder.reports.size(), 1u);
    // A get that times out uses the data callback with an empty record. Bank and entry are 0
    // although entry 3 was asked for, so the caller must remember which request it made.
    EXPECT_EQ(recorder.reports[0].kind, "data");
    EXPECT_EQ(recorder.reports[0].result, Protocol::ProgDump::eNoReply);
    EXPECT_EQ(recorder.reports[0].bank, 0u);
    EXPECT_EQ(recorder.reports[0].entry, 0u);
    EXPECT_TRUE(recorder.reports[0].body.empty());
    EXPECT_EQ(dump.GetDetailedResultString(), "No reply from drum");

    // The time-out reports but does not release the client. Entry 4 is refused until the answer
    // for entry 3 arrives, which gives a second report for the same request.
    EXPECT_EQ(dump.PerfUploadAsync(0, 4), Protocol::ProgDump::eBusy);
    port.Inject(peer.Data<PD::CDtaPerf_File>(0x40, 3, 1, {9, 9}));
    ASSERT_EQ(recorder.reports.size(), 2u) << "the late answer is still reported";
    EXPECT_EQ(recorder.reports[1].result, Protocol::ProgDump::eSuccess);
    EXPECT_EQ(dump.PerfUploadAsync(0, 4), Protocol::ProgDump::eSuccess);
}

TEST_F(ProgDumpTest, TimeOutOfASendIsReportedWithoutData)
{
    const Bytes body = {1};
    ASSERT_EQ(dump.PatchDownloadAsync(body.data(), 1, 1, 0, 0), Protocol::ProgDump::eSuccess);
    TimeOut();
    ASSERT_EQ(recorder.reports.size(), 1u);
    // The kind of request waiting decides the callback: a send that times out ends with "done", a
    // get with an empty data record.
    EXPECT_EQ(recorder.reports[0].kind, "done");
    EXPECT_EQ(recorder.reports[0].result, Protocol::ProgDump::eNoReply);
    EXPECT_EQ(dump.GetDetailedResultString(), "No reply from drum");
}

TEST_F(ProgDumpTest, EmptyDataBlockGivesSizeZero)
{
    dump.PatchUploadAsync(0, 0);
    // A data frame without a body is a valid answer, not an error: it gives eSuccess and an empty
    // body.
    port.Inject(peer.Data<PD::CDtaPatch_File>(0x40, 0, 2, {}));
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].result, Protocol::ProgDump::eSuccess);
    EXPECT_TRUE(recorder.reports[0].body.empty());
}

// Regression: a stray answer used to stop the reply timer, so the awaited request waited
// forever and kept the client busy. It is now dropped and the time-out still ends the request.
TEST_F(ProgDumpTest, StrayAnswersNeitherEndNorStopTheAwaitedRequest)
{
    struct SCase
    {
        const char* name;
        bool drumGet; // else a kit send is waiting
        Bytes stray;
    };
    const Bytes body = {4, 5};
    // The stray frames use the same bank code 0x40 and entry 0 as the waiting request. Only the
    // message type tells them apart, so the client has to check the type before it touches its
    // timer or state.
    const SCase cases[] = {
        {"kit data while a drum get waits", true, peer.Data<PD::CDtaPerf_File>(0x40, 0, 1, body)},
        {"kit acknowledgement while a drum get waits", true,
         peer.Ack<PD::CAckPerf_File>(0x40, 0, 0)},
        {"drum data while a kit send waits", false,
         peer.Data<PD::CDtaPatch_File>(0x40, 0, 1, body)},
        {"drum acknowledgement while a kit send waits", false,
         peer.Ack<PD::CAckPatch_File>(0x40, 0, 0)},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CDumpRecorder rec;
        CTapPort tap(false);
        CProgDump client(tap, rec);
        if (c.drumGet)
            client.PatchUploadAsync(0, 0);
        else
            client.PerfDownloadAsync(body.data(), 2, 1, 0, 0);
        tap.Inject(c.stray);
        EXPECT_TRUE(rec.reports.empty());
        EXPECT_TRUE(client.IsRunning()) << "the reply timer still runs";

        client.StopTimer();
        client.Notify();
        // Exactly one report, the time-out, shows that the stray frame neither added a report of
        // its own nor used up the request.
        ASSERT_EQ(rec.reports.size(), 1u);
        EXPECT_EQ(rec.reports[0].result, Protocol::ProgDump::eNoReply);
    }
}

// An answer without a request (the client is idle) reports nothing.
TEST_F(ProgDumpTest, AnswersWhileIdleAreIgnored)
{
    // One data frame and one acknowledgement are tried, because each leads to a different callback
    // when a request is waiting.
    port.Inject(peer.Data<PD::CDtaPerf_File>(0x40, 0, 1, {1}));
    port.Inject(peer.Ack<PD::CAckPatch_File>(0x40, 0, 0));
    EXPECT_TRUE(recorder.reports.empty());
    EXPECT_FALSE(dump.IsRunning());
}

TEST_F(ProgDumpTest, ResultTexts)
{
    EXPECT_EQ(CProgDump::GetResultString(Protocol::ProgDump::eSuccess), "Success");
    EXPECT_EQ(CProgDump::GetResultString(Protocol::ProgDump::eError), "Error");
    EXPECT_EQ(CProgDump::GetResultString(Protocol::ProgDump::eNoReply), "No reply");
    EXPECT_EQ(CProgDump::GetResultString(Protocol::ProgDump::eBusy), "Busy");
    // A value outside the four tested above falls back to "Error", unlike the control client,
    // which says "Unknown error".
    EXPECT_EQ(CProgDump::GetResultString(Protocol::ProgDump::EResult(4)), "Error");
    // The index is the result code, so the order of the texts matters: code 3 must give "Checksum
    // error". Code 6 already gets the fallback text, as does 200 below.
    const char* const wire[] = {"Success",        "File does not exist", "Memory is protected",
                                "Checksum error", "Write error",         "Read error",
                                "Unknown error"};
    for (unsigned code = 0; code < 7; ++code)
        EXPECT_EQ(CProgDump::GetProtocolResultString(PD::EResult(code)), wire[code]) << code;
    EXPECT_EQ(CProgDump::GetProtocolResultString(PD::EResult(200)), "Unknown error");
}

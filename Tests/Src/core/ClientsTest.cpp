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

const auto& g_wx = UseWx();
namespace PD = Tirra::Protocol::ProgDump;
using Protocol::ProgDump::CProgDump;

struct SCtrlReport
{
    Protocol::ICtrl::EResult result;
    unsigned build;
};

class CCtrlRecorder : public Protocol::ICtrl
{
public:
    void Ctrl_OnDone(EResult result, unsigned int build) override
    {
        reports.push_back({result, build});
    }
    std::vector<SCtrlReport> reports;
};

// Requests leave after the client's pause; runs the loop until the port has seen count frames.
void AwaitSent(CEventLoop& loop, const CTapPort& port, size_t count)
{
    ASSERT_TRUE(loop.RunUntil([&] { return port.sent.size() >= count; }, std::chrono::seconds(5)))
        << "frame " << count << " was not sent";
}

class CtrlTest : public ::testing::Test
{
protected:
    void AwaitSent(size_t count) { ::AwaitSent(loop, port, count); }

    CEventLoop loop;
    CTapPort port{false};
    CCtrlRecorder recorder;
    Protocol::CCtrl ctrl{port, recorder};
    CPeer peer;
};

struct SDumpReport
{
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
    void TimeOut() { TimeOut(dump); }
    static void TimeOut(CProgDump& client)
    {
        ASSERT_TRUE(client.IsRunning()) << "the request's timer must still run";
        client.StopTimer();
        client.Notify();
    }
    void AwaitSent(size_t count) { ::AwaitSent(loop, port, count); }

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
    AwaitSent(1);
    ASSERT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(port.sent[0].bytes,
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x06, 0x00, 0x15, 0xF7}));
    EXPECT_TRUE(ctrl.IsRunning());

    port.Inject(peer.VersionSpec(0, 300, 1234));
    AwaitSent(2);
    ASSERT_EQ(port.sent.size(), 2u);
    EXPECT_EQ(port.sent[1].bytes, (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x02, 0x3D, 0xF7}));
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
    AwaitSent(1);
    port.Inject(peer.VersionSpec(3, 300, 1234));
    EXPECT_EQ(ctrl.GetVersion(), 0xFFFFu);
    EXPECT_EQ(ctrl.GetBuild(), 0xFFFFu);
    AwaitSent(2); // the protocol query follows
}

TEST_F(CtrlTest, ProtocolListWithoutProgramDump)
{
    ctrl.HandshakeAsync();
    AwaitSent(1);
    port.Inject(peer.VersionSpec(0, 1, 2));
    port.Inject(peer.Protocols(-1));
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].result, Protocol::ICtrl::eSuccess);
    EXPECT_FALSE(ctrl.ProgDump_IsSupported());
    EXPECT_EQ(ctrl.ProgDump_GetVersion(), 0);
}

TEST_F(CtrlTest, ProtocolReplyOutOfTurnKeepsWaitingForTheVersion)
{
    ctrl.HandshakeAsync();
    AwaitSent(1);
    port.Inject(peer.Protocols(5));
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].result, Protocol::ICtrl::eOutOfTurn);
    EXPECT_EQ(recorder.reports[0].build, 0u);

    // Still in state 1: the version reply goes on to the protocol query.
    port.Inject(peer.VersionSpec(0, 1, 129));
    AwaitSent(2);
    port.Inject(peer.Protocols(5));
    ASSERT_EQ(recorder.reports.size(), 2u);
    EXPECT_EQ(recorder.reports[1].result, Protocol::ICtrl::eSuccess);
    EXPECT_EQ(recorder.reports[1].build, 129u);
}

// A protocol reply that comes while the protocol query still waits its turn (one from an earlier
// handshake) completes the handshake; the query must not leave afterwards and time out.
TEST_F(CtrlTest, AReplyBeforeItsQueryLeftEndsTheQuery)
{
    ctrl.HandshakeAsync();
    AwaitSent(1);
    port.Inject(peer.VersionSpec(0, 1, 2));
    ASSERT_TRUE(ctrl.IsPausing());
    port.Inject(peer.Protocols(5));
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].result, Protocol::ICtrl::eSuccess);
    EXPECT_FALSE(ctrl.IsPausing());
    EXPECT_FALSE(ctrl.IsRunning());
}

TEST_F(CtrlTest, TimeOutKeepsTheStateSoALateReplyStillCompletes)
{
    ctrl.HandshakeAsync();
    AwaitSent(1);
    ctrl.StopTimer();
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
    EXPECT_TRUE(Protocol::CCtrl::GetResultString(Protocol::ICtrl::eOutOfTurn)
                    .StartsWith("the drum answered a question this program did not ask"));
    EXPECT_EQ(Protocol::CCtrl::GetResultString(Protocol::ICtrl::eNoReply), "No reply");
    EXPECT_EQ(Protocol::CCtrl::GetResultString(Protocol::ICtrl::EResult(7)), "Unknown error");
}

TEST_F(CtrlTest, RegistersOnThePortForItsLifetime)
{
    EXPECT_TRUE(port.IsProtocolHandlerRegistered(&ctrl));
    {
        CCtrlRecorder other;
        Protocol::CCtrl second(port, other);
        EXPECT_FALSE(port.IsProtocolHandlerRegistered(&ctrl)) << "one protocol per id";
    }
    EXPECT_FALSE(port.IsProtocolRegistered(Tirra::Port::eProtocolCtrl));
}

TEST_F(ProgDumpTest, KitGetSendsOneQueryAndRefusesASecondWhileWaiting)
{
    EXPECT_EQ(dump.PerfUploadAsync(2, 5), Protocol::ProgDump::eSuccess);
    EXPECT_TRUE(port.sent.empty()) << "a request leaves only after the pause";
    AwaitSent(1);
    // Kit file query, bank code 0x42, entry 5.
    EXPECT_EQ(port.sent[0].bytes,
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x07, 0x42, 0x05, 0x3C, 0xF7}));
    EXPECT_EQ(dump.PerfUploadAsync(2, 6), Protocol::ProgDump::eBusy);
    EXPECT_EQ(dump.PatchDownloadAsync(nullptr, 0, 1, 0, 0), Protocol::ProgDump::eBusy);
    EXPECT_EQ(port.sent.size(), 1u) << "nothing is sent while busy";

    const Bytes body = {1, 2, 3};
    port.Inject(peer.Data<PD::CDtaPerf_File>(0x42, 5, 3, body));
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].kind, "data");
    EXPECT_EQ(recorder.reports[0].result, Protocol::ProgDump::eSuccess);
    EXPECT_EQ(recorder.reports[0].bank, 0x42u);
    EXPECT_EQ(recorder.reports[0].entry, 5u);
    EXPECT_EQ(recorder.reports[0].version, 3u);
    EXPECT_EQ(recorder.reports[0].body, body);
    EXPECT_FALSE(dump.IsRunning());
    EXPECT_EQ(dump.PatchUploadAsync(0, 0), Protocol::ProgDump::eSuccess);
    AwaitSent(2);
    // Drum file query, bank code 0x40, entry 0.
    EXPECT_EQ(port.sent[1].bytes,
              (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x03, 0x40, 0x00, 0x49, 0xF7}));
}

TEST_F(ProgDumpTest, KitSendFramesTheWholeProgramInOneMessage)
{
    const Bytes body = {1, 2, 3};
    EXPECT_EQ(dump.PerfDownloadAsync(body.data(), 3, 3, 2, 5), Protocol::ProgDump::eSuccess);
    AwaitSent(1);
    // Header 42 05 03 (bank code, entry, version), then 01 02 03 packed as 00 40 40 30.
    EXPECT_EQ(port.sent[0].bytes, (Bytes{0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x08, 0x42, 0x05, 0x03,
                                         0x00, 0x40, 0x40, 0x30, 0x38, 0xF7}));
    EXPECT_EQ(CProgDump::TranslateBank(0x102), 0x42u);
}

TEST_F(ProgDumpTest, ProgramsLargerThanTheSendBufferHoldsAreRefused)
{
    const Bytes largest(288, 0x55);
    EXPECT_EQ(dump.PatchDownloadAsync(largest.data(), 288, 1, 0, 0), Protocol::ProgDump::eSuccess);
    AwaitSent(1);
    EXPECT_EQ(port.sent[0].bytes.size(), 342u) << "fills the send buffer exactly";
    EXPECT_EQ(port.sent[0].bytes.back(), 0xF7);
    port.Inject(peer.Ack<PD::CAckPatch_File>(0x40, 0, 0));

    const Bytes tooLarge(289, 0x55);
    EXPECT_EQ(dump.PatchDownloadAsync(tooLarge.data(), 289, 1, 0, 0), Protocol::ProgDump::eError);
    EXPECT_EQ(dump.GetDetailedResultString(), "Program is too large (289 bytes, max is 288)");
    EXPECT_EQ(port.sent.size(), 1u) << "nothing is sent";
    EXPECT_FALSE(dump.IsRunning());
    EXPECT_EQ(dump.PerfUploadAsync(0, 0), Protocol::ProgDump::eSuccess) << "not left busy";
}

TEST_F(ProgDumpTest, AcknowledgementsByStateAndResult)
{
    struct SCase
    {
        const char* name;
        bool kit;
        bool get;
        unsigned result;
        const char* kind;
        Protocol::ProgDump::EResult reported;
        const char* detail; // nullptr: left as it was
    };
    const SCase cases[] = {
        {"empty kit slot", true, true, 1, "done", Protocol::ProgDump::eSuccess, nullptr},
        {"kit get refused with 0", true, true, 0, "done", Protocol::ProgDump::eError,
         "Acknowledged a get without sending the file"},
        {"kit get read error", true, true, 5, "done", Protocol::ProgDump::eError, "Read error"},
        {"kit sent", true, false, 0, "done", Protocol::ProgDump::eSuccess, nullptr},
        {"kit checksum error", true, false, 3, "done", Protocol::ProgDump::eError,
         "the drum refused to store the program: Checksum error (error code 3)"},
        {"drum memory protected", false, false, 2, "done", Protocol::ProgDump::eError,
         "the drum refused to store the program: Memory is protected (error code 2)"},
        {"drum write error", false, false, 4, "done", Protocol::ProgDump::eError,
         "the drum refused to store the program: Write error (error code 4)"},
        {"drum write refused with 1, no file to a write", false, false, 1, "done",
         Protocol::ProgDump::eError, "the drum refused to store the program (error code 1)"},
        {"drum unknown code", false, false, 9, "done", Protocol::ProgDump::eError,
         "the drum refused to store the program (error code 9)"},
        {"empty drum slot", false, true, 1, "done", Protocol::ProgDump::eSuccess, nullptr},
        {"drum get memory protected", false, true, 2, "done", Protocol::ProgDump::eError,
         "Memory is protected"},
    };
    const Bytes body = {7};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CDumpRecorder rec;
        CTapPort tap(false);
        CProgDump client(tap, rec);
        if (c.get)
            c.kit ? client.PerfUploadAsync(1, 2) : client.PatchUploadAsync(1, 2);
        else
            c.kit ? client.PerfDownloadAsync(body.data(), 1, 1, 1, 2)
                  : client.PatchDownloadAsync(body.data(), 1, 1, 1, 2);
        ::AwaitSent(loop, tap, 1);
        const wxString before = client.GetDetailedResultString();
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

// Regression: after a time-out the client stayed busy until a late answer that might never
// come, so every later Get or Send failed with "Busy". A lost answer is now asked for once
// more; after the second loss the client is free at once and the late answer is dropped.
TEST_F(ProgDumpTest, ALostAnswerIsAskedForOnceMoreThenTheClientIsFree)
{
    ASSERT_EQ(dump.PerfUploadAsync(0, 3), Protocol::ProgDump::eSuccess);
    AwaitSent(1);
    TimeOut();
    EXPECT_TRUE(recorder.reports.empty()) << "one loss is not yet a failure";
    AwaitSent(2);
    EXPECT_EQ(port.sent[1].bytes, port.sent[0].bytes) << "the same query again";
    EXPECT_GE(port.sent[1].at - port.sent[0].at,
              std::chrono::milliseconds(CTransmitBase::s_kPauseMs))
        << "a retry keeps the pause";
    TimeOut();
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].kind, "data");
    EXPECT_EQ(recorder.reports[0].result, Protocol::ProgDump::eNoReply);
    EXPECT_TRUE(recorder.reports[0].body.empty());
    EXPECT_EQ(dump.GetDetailedResultString(), "No reply from drum");
    EXPECT_EQ(dump.GetEntry(), 3u) << "the slot that failed can be named";

    EXPECT_EQ(dump.PerfUploadAsync(0, 4), Protocol::ProgDump::eSuccess) << "not left busy";
    AwaitSent(3);
    port.Inject(peer.Data<PD::CDtaPerf_File>(0x40, 3, 1, {9, 9}));
    EXPECT_EQ(recorder.reports.size(), 1u) << "the late answer for slot 3 is not slot 4's";
    port.Inject(peer.Data<PD::CDtaPerf_File>(0x40, 4, 1, {8}));
    ASSERT_EQ(recorder.reports.size(), 2u);
    EXPECT_EQ(recorder.reports[1].entry, 4u);
    EXPECT_EQ(recorder.reports[1].body, Bytes{8});
}

TEST_F(ProgDumpTest, AnAnswerAfterOneLossCompletesTheRequest)
{
    ASSERT_EQ(dump.PatchUploadAsync(1, 7), Protocol::ProgDump::eSuccess);
    AwaitSent(1);
    TimeOut();
    AwaitSent(2);
    port.Inject(peer.Data<PD::CDtaPatch_File>(0x41, 7, 2, {5, 6}));
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].result, Protocol::ProgDump::eSuccess);
    EXPECT_EQ(recorder.reports[0].body, (Bytes{5, 6}));
    EXPECT_FALSE(dump.IsRunning());
}

// Each send of a request that timed out may still be answered after the next request left;
// those acknowledgements name slot 10 and cannot end the request for slot 11.
TEST_F(ProgDumpTest, ALateAcknowledgementCannotEndTheNextRequest)
{
    const Bytes body = {1};
    ASSERT_EQ(dump.PerfDownloadAsync(body.data(), 1, 1, 0, 10), Protocol::ProgDump::eSuccess);
    AwaitSent(1);
    TimeOut();
    AwaitSent(2);
    TimeOut();
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].result, Protocol::ProgDump::eNoReply);

    ASSERT_EQ(dump.PerfUploadAsync(0, 11), Protocol::ProgDump::eSuccess);
    AwaitSent(3);
    // Late: both sends of slot 10 landed after all.
    port.Inject(peer.Ack<PD::CAckPerf_File>(0x40, 10, 0));
    port.Inject(peer.Ack<PD::CAckPerf_File>(0x40, 10, 0));
    EXPECT_EQ(recorder.reports.size(), 1u) << "slot 11 is not taken for empty";
    EXPECT_TRUE(dump.IsBusy());
    port.Inject(peer.Ack<PD::CAckPerf_File>(0x40, 11, 1));
    ASSERT_EQ(recorder.reports.size(), 2u);
    EXPECT_EQ(recorder.reports[1].kind, "done");
    EXPECT_EQ(recorder.reports[1].result, Protocol::ProgDump::eSuccess);
}

// Regression: an acknowledgement was taken by whichever request was waiting, so a late "empty
// slot" for an earlier slot, or one answering another program's request on the same ports,
// made an existing program count as empty (or a send as written). An acknowledgement now
// answers only the request for its kind, bank and entry; any other is dropped, and the request
// still ends: with its own answer, else with no reply after the retry.
TEST_F(ProgDumpTest, AcknowledgementsOfOtherSlotsNeverAnswerTheRequest)
{
    struct SCase
    {
        const char* name;
        bool get;                 // else a kit send waits; either for bank A, entry 13
        std::vector<Bytes> stale; // arrive while the request waits
        Bytes answer;             // empty: none comes
        const char* kind;         // of the one report
        Protocol::ProgDump::EResult reported;
    };
    const Bytes body = {1, 2};
    const Bytes kitData = peer.Data<PD::CDtaPerf_File>(0x40, 13, 1, body);
    const Bytes emptySlot6 = peer.Ack<PD::CAckPerf_File>(0x40, 6, PD::eFileDoesNotExist);
    const Bytes written12 = peer.Ack<PD::CAckPerf_File>(0x40, 12, PD::eSuccess);
    const SCase cases[] = {
        {"late empty slot 6 while slot 13 is asked",
         true,
         {emptySlot6},
         kitData,
         "data",
         Protocol::ProgDump::eSuccess},
        {"late empty slot 6 and no answer",
         true,
         {emptySlot6},
         {},
         "data",
         Protocol::ProgDump::eNoReply},
        {"the previous send's ack twice",
         false,
         {written12, written12},
         peer.Ack<PD::CAckPerf_File>(0x40, 13, PD::eSuccess),
         "done",
         Protocol::ProgDump::eSuccess},
        {"the previous send's ack twice and no answer",
         false,
         {written12, written12},
         {},
         "done",
         Protocol::ProgDump::eNoReply},
        {"another program's empty slot 13 of bank B",
         true,
         {peer.Ack<PD::CAckPerf_File>(0x41, 13, PD::eFileDoesNotExist)},
         kitData,
         "data",
         Protocol::ProgDump::eSuccess},
        {"another program's send to slot 20",
         false,
         {peer.Ack<PD::CAckPerf_File>(0x40, 20, PD::eSuccess)},
         {},
         "done",
         Protocol::ProgDump::eNoReply},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CDumpRecorder rec;
        CTapPort tap(false);
        CProgDump client(tap, rec);
        if (c.get)
            client.PerfUploadAsync(0, 13);
        else
            client.PerfDownloadAsync(body.data(), 2, 1, 0, 13);
        ::AwaitSent(loop, tap, 1);
        for (const Bytes& frame : c.stale)
            tap.Inject(frame);
        EXPECT_TRUE(rec.reports.empty()) << "dropped";
        if (!c.answer.empty())
        {
            tap.Inject(c.answer);
        }
        else
        {
            TimeOut(client);
            ::AwaitSent(loop, tap, 2);
            for (const Bytes& frame : c.stale) // late again, now for the retry
                tap.Inject(frame);
            TimeOut(client);
        }
        ASSERT_EQ(rec.reports.size(), 1u);
        EXPECT_EQ(rec.reports[0].kind, c.kind);
        EXPECT_EQ(rec.reports[0].result, c.reported);
        if (c.kind == std::string("data") && c.reported == Protocol::ProgDump::eSuccess)
        {
            EXPECT_EQ(rec.reports[0].entry, 13u);
            EXPECT_EQ(rec.reports[0].body, body);
        }
        EXPECT_FALSE(client.IsBusy());
    }
}

// The answer to the first send of a request may come after its time-out, while the retry waits
// for its turn or after it left: it is this request's answer (same slot, same request). During
// the pause it ends the request, and the retry is not sent; the retry's own answer, coming
// later, is dropped.
TEST_F(ProgDumpTest, AnEarlierSendsLateAcknowledgementAnswersTheSameRequest)
{
    ASSERT_EQ(dump.PerfUploadAsync(0, 13), Protocol::ProgDump::eSuccess);
    AwaitSent(1);
    TimeOut();
    ASSERT_TRUE(dump.IsPausing());
    const Bytes empty13 = peer.Ack<PD::CAckPerf_File>(0x40, 13, PD::eFileDoesNotExist);
    port.Inject(empty13);
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].kind, "done");
    EXPECT_EQ(recorder.reports[0].result, Protocol::ProgDump::eSuccess) << "an empty slot";
    EXPECT_FALSE(dump.IsBusy());
    loop.RunFor(std::chrono::milliseconds(3 * CTransmitBase::s_kPauseMs));
    EXPECT_EQ(port.sent.size(), 1u) << "the retry is not sent";

    ASSERT_EQ(dump.PerfUploadAsync(0, 14), Protocol::ProgDump::eSuccess);
    AwaitSent(2);
    port.Inject(empty13);
    EXPECT_EQ(recorder.reports.size(), 1u);
    port.Inject(peer.Data<PD::CDtaPerf_File>(0x40, 14, 1, {3}));
    ASSERT_EQ(recorder.reports.size(), 2u);
    EXPECT_EQ(recorder.reports[1].entry, 14u);
}

// Abort ends the request at once without a report; its answer, should it come, is dropped.
TEST_F(ProgDumpTest, AbortFreesTheClientAndDropsTheAnswer)
{
    ASSERT_EQ(dump.PerfUploadAsync(0, 1), Protocol::ProgDump::eSuccess);
    AwaitSent(1);
    dump.Abort();
    EXPECT_FALSE(dump.IsBusy());
    EXPECT_FALSE(dump.IsRunning());
    port.Inject(peer.Data<PD::CDtaPerf_File>(0x40, 1, 1, {1}));
    EXPECT_TRUE(recorder.reports.empty());

    // Aborted while pausing: nothing goes out at all.
    ASSERT_EQ(dump.PerfUploadAsync(0, 2), Protocol::ProgDump::eSuccess);
    dump.Abort();
    loop.RunFor(std::chrono::milliseconds(3 * CTransmitBase::s_kPauseMs));
    EXPECT_EQ(port.sent.size(), 1u);
}

// A duplicated answer arrives while the next request still waits for its turn: nothing can
// answer a request that has not left, so it is dropped.
TEST_F(ProgDumpTest, AnAnswerBeforeTheRequestLeftIsDropped)
{
    const Bytes body = {1};
    ASSERT_EQ(dump.PatchDownloadAsync(body.data(), 1, 1, 0, 0), Protocol::ProgDump::eSuccess);
    AwaitSent(1);
    port.Inject(peer.Ack<PD::CAckPatch_File>(0x40, 0, 0));
    ASSERT_EQ(dump.PatchDownloadAsync(body.data(), 1, 1, 0, 1), Protocol::ProgDump::eSuccess);
    port.Inject(peer.Ack<PD::CAckPatch_File>(0x40, 0, 0)); // the duplicate
    EXPECT_EQ(recorder.reports.size(), 1u);
    AwaitSent(2);
    port.Inject(peer.Ack<PD::CAckPatch_File>(0x40, 1, 0));
    EXPECT_EQ(recorder.reports.size(), 2u);
}

TEST_F(ProgDumpTest, TimeOutOfASendIsReportedWithoutData)
{
    const Bytes body = {1};
    ASSERT_EQ(dump.PatchDownloadAsync(body.data(), 1, 1, 0, 0), Protocol::ProgDump::eSuccess);
    AwaitSent(1);
    TimeOut();
    AwaitSent(2);
    EXPECT_EQ(port.sent[1].bytes, port.sent[0].bytes) << "the same program again";
    TimeOut();
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].kind, "done");
    EXPECT_EQ(recorder.reports[0].result, Protocol::ProgDump::eNoReply);
    EXPECT_EQ(dump.GetDetailedResultString(), "No reply from drum");
}

TEST_F(ProgDumpTest, EmptyDataBlockGivesSizeZero)
{
    dump.PatchUploadAsync(0, 0);
    AwaitSent(1);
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
    const SCase cases[] = {
        {"kit data while a drum get waits", true, peer.Data<PD::CDtaPerf_File>(0x40, 0, 1, body)},
        {"kit acknowledgement while a drum get waits", true,
         peer.Ack<PD::CAckPerf_File>(0x40, 0, 0)},
        {"drum data while a kit send waits", false,
         peer.Data<PD::CDtaPatch_File>(0x40, 0, 1, body)},
        {"drum acknowledgement while a kit send waits", false,
         peer.Ack<PD::CAckPatch_File>(0x40, 0, 0)},
        {"drum data for another entry", true, peer.Data<PD::CDtaPatch_File>(0x40, 1, 1, body)},
        {"drum data for another bank", true, peer.Data<PD::CDtaPatch_File>(0x41, 0, 1, body)},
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
        ::AwaitSent(loop, tap, 1);
        tap.Inject(c.stray);
        EXPECT_TRUE(rec.reports.empty());
        EXPECT_TRUE(client.IsRunning()) << "the reply timer still runs";

        for (size_t sent = 2; sent <= CProgDump::s_kAttempts; ++sent)
        {
            TimeOut(client);
            ::AwaitSent(loop, tap, sent);
        }
        TimeOut(client);
        ASSERT_EQ(rec.reports.size(), 1u);
        EXPECT_EQ(rec.reports[0].result, Protocol::ProgDump::eNoReply);
    }
}

// An answer without a request (the client is idle) reports nothing.
TEST_F(ProgDumpTest, AnswersWhileIdleAreIgnored)
{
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
    EXPECT_EQ(CProgDump::GetResultString(Protocol::ProgDump::EResult(4)), "Error");
    const char* const wire[] = {"Success",        "File does not exist", "Memory is protected",
                                "Checksum error", "Write error",         "Read error",
                                "Unknown error"};
    for (unsigned code = 0; code < 7; ++code)
        EXPECT_EQ(CProgDump::GetProtocolResultString(PD::EResult(code)), wire[code]) << code;
    EXPECT_EQ(CProgDump::GetProtocolResultString(PD::EResult(200)), "Unknown error");
}

// A lost answer to a get that is then answered with data: the instrument answers that slot
// with data, so nothing late from it can be taken for an acknowledgement. The next empty slot
// is reported at once.
TEST_F(ProgDumpTest, ALostDataAnswerDoesNotHoldUpTheNextEmptySlot)
{
    ASSERT_EQ(dump.PerfUploadAsync(0, 5), Protocol::ProgDump::eSuccess);
    AwaitSent(1);
    TimeOut();
    AwaitSent(2);
    port.Inject(peer.Data<PD::CDtaPerf_File>(0x40, 5, 1, {5}));
    ASSERT_EQ(recorder.reports.size(), 1u);

    ASSERT_EQ(dump.PerfUploadAsync(0, 6), Protocol::ProgDump::eSuccess);
    AwaitSent(3);
    port.Inject(peer.Ack<PD::CAckPerf_File>(0x40, 6, 1));
    ASSERT_EQ(recorder.reports.size(), 2u);
    EXPECT_EQ(recorder.reports[1].kind, "done");
    // The first query's answer, late, changes nothing.
    port.Inject(peer.Data<PD::CDtaPerf_File>(0x40, 5, 1, {5}));
    EXPECT_EQ(recorder.reports.size(), 2u);
}

// The handshake against the stand-in instrument over a private JACK server: every outcome the
// engine can report, the frames on the wire, and the product model it leaves behind.
#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include <Oskel/MIDI/SysEx.h>

#include "Engine.h"
#include "Manager.h"
#include "PeerFrames.h"
#include "Product.h"
#include "RecordingProgress.h"
#include "BankFiles.h"
#include "SimLink.h"
#include "JackServer.h"
#include "ScratchDir.h"
#include "WxTest.h"

namespace
{

using namespace Kettro::Test;

using namespace std::chrono_literals;

const auto& g_jack = UseJackServer("kettro-clients", 1024);
const auto& g_wx = UseWx();

const Bytes kQryVersionSpec = {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x06, 0x00, 0x15, 0xF7};
const Bytes kQryProtocol = {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x02, 0x3D, 0xF7};

// Gives the tests the engine's control client, to let its reply timer fire early.
class CTestEngine : public CEngine
{
public:
    using CEngine::CEngine;
    Protocol::CCtrl& Ctrl() { return *m_pCtrl; }
};

class EngineMidiTest : public ::testing::Test
{
protected:
    // Runs the handshake until the engine has given its verdict, or the time is out.
    std::unique_ptr<CTestEngine> Handshake(CSimLink& link,
                                           std::chrono::milliseconds timeoutMs = 3000ms)
    {
        auto engine = std::make_unique<CTestEngine>(link.GetPort(), progress);
        loop.RunUntil([&] { return progress.statuses.size() >= 2; }, timeoutMs);
        return engine;
    }

    CEventLoop loop;
    CRecordingProgress progress;
};
} // namespace

TEST_F(EngineMidiTest, HandshakeOutcomes)
{
    struct SCase
    {
        const char* name;
        std::function<void(Sim::SOptions&)> setUp;
        const char* status;
        CEngine::EConnect connect;
    };
    const SCase cases[] = {
        {"program-dump version 5", [](Sim::SOptions&) {}, "Ready to roll", CEngine::eConnected},
        {"program-dump version 6", [](Sim::SOptions& o) { o.nProgDumpVersion = 6; },
         "ERROR: Please upgrade your Manager (PD 6 > 5).", CEngine::eUnsupported},
        {"program-dump version 4", [](Sim::SOptions& o) { o.nProgDumpVersion = 4; },
         "ERROR: Please upgrade your drum OS. (PD 4 < 5)", CEngine::eUnsupported},
        {"no program-dump protocol", [](Sim::SOptions& o) { o.bProgDump = false; },
         "ERROR: ProgDump not supported. Please restart drum.", CEngine::eUnsupported},
        {"version reply without numbers", [](Sim::SOptions& o) { o.nVersionResult = 3; },
         "Ready to roll", CEngine::eConnected},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        progress.Clear();
        Sim::SOptions options;
        c.setUp(options);
        CSimLink link(options);
        ASSERT_TRUE(link.IsOpen());
        auto engine = Handshake(link);

        EXPECT_EQ(progress.statuses, (std::vector<std::string>{"Handshaking...", c.status}));
        const bool connected = c.connect == CEngine::eConnected;
        EXPECT_EQ(progress.connects, std::vector<bool>{connected});
        EXPECT_EQ(engine->GetConnect(), c.connect);
        EXPECT_EQ(engine->GetManager() != nullptr, connected);
        EXPECT_EQ(progress.busy + progress.ready, 0);
        EXPECT_TRUE(progress.dialogs.empty()) << "handshake outcomes go to the status line only";
    }
}

TEST_F(EngineMidiTest, BuildDecidesTheKitBanks)
{
    struct SCase
    {
        unsigned build;
        std::vector<std::string> kitBanks;
    };
    const SCase cases[] = {
        {128, {"A", "B", "C", "D"}},
        {129, {"A", "B", "C", "D", "E", "F", "G", "H"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.build);
        progress.Clear();
        Sim::SOptions options;
        options.nBuild = c.build;
        CSimLink link(options);
        ASSERT_TRUE(link.IsOpen());
        auto engine = Handshake(link);
        ASSERT_EQ(progress.LastStatus(), "Ready to roll");

        const Product::SModel& model = engine->GetModel();
        EXPECT_EQ(model.nBuild, c.build);
        std::vector<std::string> names;
        for (unsigned i = 0; i < model.GetBankCnt_Perf(); ++i)
            names.emplace_back(Product::GetBankName_Perf(int(i)));
        EXPECT_EQ(names, c.kitBanks);
        EXPECT_EQ(model.GetBankCnt_Patch(), 8u);
        EXPECT_EQ(Product::GetEntryCnt_Perf(), 50u);
    }
}

TEST_F(EngineMidiTest, TheTwoHandshakeFramesAreByteExactAndAtLeast100msApart)
{
    CSimLink link;
    ASSERT_TRUE(link.IsOpen());
    const auto created = CTapPort::TClock::now();
    auto engine = Handshake(link);
    ASSERT_EQ(progress.LastStatus(), "Ready to roll");

    const auto& sent = link.GetPort().sent;
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bytes, kQryVersionSpec);
    EXPECT_EQ(sent[1].bytes, kQryProtocol);
    EXPECT_GE(sent[0].at - created, 100ms) << "every request waits 100 ms first";
    EXPECT_GE(sent[1].at - sent[0].at, 100ms);
    // The stand-in saw exactly these two requests.
    EXPECT_EQ(link.GetRequestCnt(), 2u);
}

// A reply out of turn: the stand-in answers a protocol query that reached it from elsewhere
// while the engine still waits for the version reply.
TEST_F(EngineMidiTest, ReplyOutOfTurnSaysAnotherProgramTalksOnThePorts)
{
    Sim::SOptions options;
    options.faults.nDelayMs = 300; // the engine's own answers come later
    CSimLink link(options);
    ASSERT_TRUE(link.IsOpen());
    Oskel::MIDI::CSysEx foreign(kQryProtocol.data(), unsigned(kQryProtocol.size()));
    ASSERT_GE(link.GetStream().SendSysExAsync(foreign, nullptr), 0);

    auto engine = Handshake(link);
    ASSERT_GE(progress.statuses.size(), 2u);
    EXPECT_EQ(progress.statuses[1],
              "Unable to connect to drum: the drum answered a question this program did not ask. "
              "Another program is talking to it on the same MIDI ports: close it (or wait until "
              "it is done) and try again");
    EXPECT_TRUE(progress.connects.empty()) << "a failed handshake leaves the window disconnected";
    EXPECT_EQ(engine->GetManager(), nullptr);

    // The awaited replies still complete the handshake afterwards.
    ASSERT_TRUE(loop.RunUntil([&] { return !progress.connects.empty(); }, 3000ms));
    EXPECT_EQ(progress.LastStatus(), "Ready to roll");
    EXPECT_EQ(progress.connects, std::vector<bool>{true});
}

TEST_F(EngineMidiTest, NoReplyAfterTheFullTimeOut)
{
    Sim::SOptions options;
    options.faults.nDropEvery = 1; // the stand-in hears but never answers
    CSimLink link(options);
    ASSERT_TRUE(link.IsOpen());
    auto engine = std::make_unique<CTestEngine>(link.GetPort(), progress);
    ASSERT_TRUE(loop.RunUntil([&] { return progress.statuses.size() >= 2; }, 8000ms));
    const auto reported = CTapPort::TClock::now();

    EXPECT_EQ(progress.statuses[1], "No reply from drum. Please check MIDI setup.");
    ASSERT_EQ(link.GetPort().sent.size(), 1u);
    const auto waited = reported - link.GetPort().sent[0].at;
    // The reply timer counts whole milliseconds: the one it may round away is allowed.
    EXPECT_GE(waited, 4999ms);
    EXPECT_LT(waited, 5600ms);
    EXPECT_TRUE(progress.connects.empty());
    EXPECT_EQ(engine->GetManager(), nullptr);
}

// An instrument that answers for another model id: the time-out names the id it carries.
TEST_F(EngineMidiTest, NoReplyButAnswersForAnotherModelNamesTheirId)
{
    Sim::SOptions options;
    options.faults.nModelID = 0x1B;
    CSimLink link(options);
    ASSERT_TRUE(link.IsOpen());
    auto engine = std::make_unique<CTestEngine>(link.GetPort(), progress);
    ASSERT_TRUE(loop.RunUntil([&] { return progress.statuses.size() >= 2; }, 8000ms));
    EXPECT_EQ(progress.statuses[1],
              "No reply from drum: the answers carry model id 0x1B, not 0x1A. Is another "
              "instrument on these ports, or is the drum set to another id?");
    EXPECT_EQ(engine->GetConnect(), CEngine::eNoReply);
}

// The client keeps its state after a time-out, and the engine handles every report of its
// handshake: an instrument that answers late still connects.
TEST_F(EngineMidiTest, LateReplyAfterTheTimeOutStillConnects)
{
    Sim::SOptions options;
    options.faults.nDelayMs = 400;
    CSimLink link(options);
    ASSERT_TRUE(link.IsOpen());
    auto engine = std::make_unique<CTestEngine>(link.GetPort(), progress);
    // The reply timer fires before the late version reply arrives.
    engine->Ctrl().StopTimer();
    engine->Ctrl().Notify();
    ASSERT_EQ(progress.LastStatus(), "No reply from drum. Please check MIDI setup.");
    EXPECT_TRUE(progress.connects.empty());

    ASSERT_TRUE(loop.RunUntil([&] { return !progress.connects.empty(); }, 4000ms));
    EXPECT_EQ(progress.LastStatus(), "Ready to roll");
    EXPECT_EQ(progress.connects, std::vector<bool>{true});
    EXPECT_NE(engine->GetManager(), nullptr);
    EXPECT_EQ(link.GetPort().sent.size(), 2u);
}

// A later handshake of the same engine that finds another program-dump version discards the
// bank manager the first one created.
TEST_F(EngineMidiTest, WrongVersionOnALaterHandshakeDiscardsTheBankManager)
{
    CSimLink link;
    ASSERT_TRUE(link.IsOpen());
    auto engine = Handshake(link);
    ASSERT_NE(engine->GetManager(), nullptr);

    // The repeated handshake is answered by hand, as an instrument updated meanwhile would.
    CPeer peer;
    engine->Ctrl().HandshakeAsync();
    link.GetPort().Inject(peer.VersionSpec(0, 300, 129));
    link.GetPort().Inject(peer.Protocols(6));
    EXPECT_EQ(progress.LastStatus(), "ERROR: Please upgrade your Manager (PD 6 > 5).");
    EXPECT_EQ(progress.connects, (std::vector<bool>{true, false}));
    EXPECT_EQ(engine->GetManager(), nullptr);
}

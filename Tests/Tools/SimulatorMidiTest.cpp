// The stand-in instrument on a private JACK server, talked to by a raw RtMidi peer: in-process
// (CSimulator) and as the kettro-sim program.

#include "kettro-sim/Simulator.h"

#include "ChildProcess.h"
#include "JackServer.h"
#include "SimPeer.h"
#include "SimProcess.h"
#include "ScratchDir.h"

#include <rtmidi/RtMidi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace
{

using Bytes = std::vector<unsigned char>;
using Sim::EKind;
using Sim::SProgram;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// A reference: the server object is owned elsewhere. The test that opens without a server reads
// the name from here to put the environment back.
auto& g_jack = Kettro::Test::UseJackServer("kettro-sim", 1024);

// Frames the program sends and the instrument's answers to them.
const Bytes kQryVersionSpec = {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x06, 0x00, 0x15, 0xF7};
// Its answer, kRpyProtocol, is the same with the default version and build as with 300 and 1234,
// so tests can use this query without setting either.
const Bytes kQryProtocol = {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x02, 0x3D, 0xF7};
// Result 0, version 300 (00 4B 00), build 1234 (02 34 40).
const Bytes kRpyVersionSpec = {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x07, 0x00,
                               0x00, 0x4B, 0x00, 0x02, 0x34, 0x40, 0x56, 0xF7};
// Protocol 7 version 0, protocol 8 version 5.
const Bytes kRpyProtocol = {0xF0, 0x7D, 0x7F, 0x1A, 0x07, 0x00, 0x03,
                            0x02, 0x07, 0x00, 0x08, 0x05, 0x65, 0xF7};
// Kit bank 2 (code 0x42), entry 5.
const Bytes kQryKit25 = {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x07, 0x42, 0x05, 0x3C, 0xF7};
// Kit data for bank 2, entry 5, version 3: bytes 01 02 03 packed as 00 40 40 30.
const Bytes kDtaKit25 = {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x08, 0x42,
                         0x05, 0x03, 0x00, 0x40, 0x40, 0x30, 0x38, 0xF7};
// Kit acknowledgement for 42 05 with result 0.
const Bytes kAckKit25 = {0xF0, 0x7D, 0x7F, 0x1A, 0x08, 0x05, 0x09, 0x42, 0x05, 0x00, 0x69, 0xF7};

// Port names unique within the test program's server.
std::string UniqueName()
{
    return Kettro::Test::UniqueName("Kettro");
}

using CPeer = Kettro::Test::CSimPeer;

// The in-process instrument with a peer on its ports.
struct SLink
{
    // The log callback captures this and is set before Open, so that lines from the opening are
    // kept as well. The peer comes last because it connects to the ports Open has made. If Open
    // fails, the exception carries the reason, since the destructor's log output doesn't run for a
    // half-built object.
    explicit SLink(Sim::SOptions options = {}) : sim(Named(std::move(options)))
    {
        // The log is kept for a failing test to show.
        sim.SetLog([this](const std::string& line) { log += line + '\n'; });
        std::string error;
        if (!sim.Open(&error))
            throw std::runtime_error(error);
        peer = std::make_unique<CPeer>(sim.GetInputPortName(), sim.GetOutputPortName());
    }
    ~SLink()
    {
        // Closing first ends the worker, which appends to log without a lock; reading the string
        // before that would be a data race. A test may have closed sim already, so Close has to
        // accept a second call.
        sim.Close();
        if (::testing::Test::HasFailure())
            std::cerr << "kettro-sim log:\n" << log;
    }
    // Static because the test without a server needs the same settings but no SLink. Version,
    // build and faults stay as the caller set them.
    static Sim::SOptions Named(Sim::SOptions options)
    {
        options.strName = UniqueName();
        options.strApi = "jack";
        options.bVerbose = true;
        return options;
    }

    std::string log; // written by the worker while it runs
    // Declared after log, so it is destroyed before the string its callback writes to.
    Sim::CSimulator sim;
    std::unique_ptr<CPeer> peer;
};

TEST(SimOverJack, HandshakeAnswersAreByteExact)
{
    Sim::SOptions options;
    options.nVersion = 300;
    options.nBuild = 1234;
    SLink link(options);
    // Both numbers travel as 16 bits cut into groups of 7 from the top, the last filled with
    // zeros: 300 is 0000000 1001011 00, giving 00 4B 00, and 1234 is 0000010 0110100 10, giving 02
    // 34 40.
    EXPECT_EQ(link.peer->Exchange(kQryVersionSpec), kRpyVersionSpec);
    EXPECT_EQ(link.peer->Exchange(kQryProtocol), kRpyProtocol);
}

TEST(SimOverJack, KitBank2Entry5IsReadWrittenAndReadBack)
{
    SLink link;
    Sim::CInstrument& instrument = link.sim.GetInstrument();

    // A generated 248-byte kit arrives as one 296-byte SysEx message.
    const auto generated = instrument.GetProgram(EKind::eKit, 2, 5);
    ASSERT_TRUE(generated.has_value());
    const auto kit = link.peer->Exchange(kQryKit25);
    ASSERT_TRUE(kit.has_value());
    // 248 bytes are 1984 bits, which need 284 groups of 7; the 12 other bytes of the frame make
    // 296.
    EXPECT_EQ(kit->size(), 296u);

    // Takes the generated kit out first, so that the read-back below can match only through the
    // written frame.
    ASSERT_TRUE(instrument.SetProgram(EKind::eKit, 2, 5, std::nullopt));
    EXPECT_EQ(link.peer->Exchange(kDtaKit25), kAckKit25);
    EXPECT_EQ(instrument.GetProgram(EKind::eKit, 2, 5), (SProgram{3, {1, 2, 3}}));
    EXPECT_EQ(link.peer->Exchange(kQryKit25), kDtaKit25);
}

TEST(SimOverJack, TimingFaultsShowOnTheWire)
{
    // The cable case needs the long kit answer: the 14 bytes of kRpyProtocol would pass in 4.5 ms,
    // too short to tell from no limit. Just a lower bound is checked, as a busy machine can add
    // any delay on top.
    struct SCase
    {
        const char* flag;
        void (*set)(Sim::SFaults&);
        Bytes request;
        std::chrono::milliseconds atLeast; // the answer comes no earlier than this
    } cases[] = {
        {"--delay 300", [](Sim::SFaults& f) { f.nDelayMs = 300; }, kQryProtocol, 300ms},
        // 296 bytes at 3125 bytes/s take 94.7 ms.
        {"--midi-cable", [](Sim::SFaults& f) { f.nRateLimit = 3125; }, kQryKit25, 94ms},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.flag);
        Sim::SOptions options;
        c.set(options.faults);
        SLink link(options);
        const auto start = TClock::now();
        const auto answer = link.peer->Exchange(c.request);
        EXPECT_TRUE(answer.has_value());
        EXPECT_GE(TClock::now() - start, c.atLeast);
    }
}

TEST(SimOverJack, DroppedAnswersNeverArrive)
{
    Sim::SOptions options;
    options.faults.nDropEvery = 2;
    SLink link(options);
    EXPECT_EQ(link.peer->Exchange(kQryProtocol), kRpyProtocol);
    // Answers count from 1, so the 2nd is the one dropped. This wait runs to its full length when
    // the test passes, hence the short 500 ms.
    EXPECT_EQ(link.peer->Exchange(kQryProtocol, 500ms), std::nullopt);
    EXPECT_EQ(link.peer->Exchange(kQryProtocol), kRpyProtocol);
}

TEST(SimOverJack, ALateAnswerIsOvertakenByTheAnswersAfterIt)
{
    Sim::SOptions options;
    options.nVersion = 300;
    options.nBuild = 1234;
    options.faults.nLateEvery = 2;
    options.faults.nLateMs = 2000;
    SLink link(options);
    // All three go out without waiting for answers; with Exchange the late answer would arrive
    // before the third request was sent. The version query differs from its neighbours so that the
    // order can be seen.
    link.peer->Send(kQryProtocol);
    link.peer->Send(kQryVersionSpec); // the 2nd answer, late
    link.peer->Send(kQryProtocol);
    EXPECT_EQ(link.peer->Next(), kRpyProtocol);
    EXPECT_EQ(link.peer->Next(), kRpyProtocol);
    EXPECT_EQ(link.peer->Next(10000ms), kRpyVersionSpec);
}

TEST(SimOverJack, VerboseLogShowsEachFrameAsHexWithItsMeaning)
{
    SLink link;
    ASSERT_TRUE(link.sim.GetInstrument().SetProgram(EKind::eKit, 2, 5, SProgram{3, {1, 2, 3}}));
    ASSERT_EQ(link.peer->Exchange(kQryKit25), kDtaKit25);
    link.sim.Close(); // the worker has written its last line
    const std::string& log = link.log;
    EXPECT_NE(log.find("in  prog-dump: kit file query, kit bank code 0x42 (bank 2) entry 5"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("F0 7D 7F 1A 08 05 07 42 05 3C F7"), std::string::npos) << log;
    EXPECT_NE(log.find("out prog-dump: kit data"), std::string::npos) << log;
    EXPECT_NE(log.find("F0 7D 7F 1A 08 05 08 42 05 03 00 40 40 30 38 F7"), std::string::npos)
        << log;
}

TEST(SimOverJack, OpeningWithoutAServerFailsAndStartsNone)
{
    const std::string missing = "kettro-sim-absent-" + std::to_string(getpid());
    const std::string server = g_jack.GetServer().GetName();
    // The JACK library takes its default server name from this variable. The checks below are
    // EXPECTs because an ASSERT would return before the last line restores it, leaving later tests
    // and child processes with the missing server.
    setenv("JACK_DEFAULT_SERVER", missing.c_str(), 1);
    Sim::CSimulator sim(SLink::Named({}));
    std::string error;
    EXPECT_FALSE(sim.Open(&error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_FALSE(Kettro::Test::CJackServer::S_IsReachable(missing));
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
}

TEST(SimProgram, StoredProgramsSurviveARestartWithState)
{
    Kettro::Test::CScratchDir dir;
    const std::string name = UniqueName();
    const std::vector<std::string> args = {
        "--name", name, "--api", "jack", "--state", dir.Path() + "/state", "--verbose"};
    const std::string inPort = name + " In:" + name;
    const std::string outPort = name + " Out:" + name;
    {
        Kettro::Test::CSimProcess sim(args, dir.Path() + "/first.log");
        ASSERT_TRUE(sim.WaitReady());
        CPeer peer(inPort, outPort);
        EXPECT_EQ(peer.Exchange(kDtaKit25), kAckKit25);
        EXPECT_EQ(sim.Stop(), 0);
    }
    const std::string text = Kettro::Test::ReadText(dir / "state/kit-2.txt");
    // The line holds entry, version and data in hex. The leading newline keeps entry 15 or 25 from
    // matching.
    EXPECT_NE(text.find("\n5 3 010203\n"), std::string::npos) << text;
    {
        Kettro::Test::CSimProcess sim(args, dir.Path() + "/second.log");
        ASSERT_TRUE(sim.WaitReady());
        CPeer peer(inPort, outPort);
        // Nothing is written in this run, so the answer can come only from the state folder.
        EXPECT_EQ(peer.Exchange(kQryKit25), kDtaKit25);
        EXPECT_EQ(sim.Stop(), 0);
    }
    const std::string log = Kettro::Test::ReadText(dir / "second.log");
    EXPECT_NE(log.find("out prog-dump: kit data"), std::string::npos) << log;
}

TEST(SimProgram, PrintsABankInTheStateFormat)
{
    Kettro::Test::CScratchDir dir;
    Kettro::Test::CChildProcess::SOptions options;
    options.strLog = dir / "bank.txt"; // stdout
    Kettro::Test::CChildProcess sim({Kettro::Test::SimProgramPath(), "--print-bank", "drum:U2"},
                                    options);
    ASSERT_EQ(sim.Wait(std::chrono::seconds(10)), 0);
    // Compares the whole output, so any extra line on stdout fails. The arguments of CBanks must
    // agree with what the program uses when given no other options; U2 is bank index 1.
    EXPECT_EQ(Kettro::Test::ReadText(dir / "bank.txt"),
              Sim::CBanks(8, 1).FormatBank(EKind::eDrum, 1));
}

} // namespace

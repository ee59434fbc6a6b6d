// Wall time of a full 50-program Get and Send of a kit bank against the stand-in instrument on
// a private JACK server, next to the protocol's floor measured in the same run: a raw MIDI
// client that pauses 100 ms before each request and then waits for the stand-in's answer.
// Run with and without the stand-in's 5-pin cable rate (3125 bytes per second), and once from a
// port whose stream has left the graph while idle; ComeBack times what that return costs.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <Oskel/MIDI/Stream.h>
#include <wx/init.h>

#include "JackServer.h"
#include "Manager.h"
#include "PeerFrames.h"
#include "Protocol/Ctrl.h"
#include "Product.h"
#include "RecordingProgress.h"
#include "BankFiles.h"
#include "ScratchDir.h"
#include "SimPeer.h"
#include "WxTest.h"
#include "kettro-sim/Simulator.h"

namespace
{
using TClock = std::chrono::steady_clock;
namespace PD = Tirra::Protocol::ProgDump;

constexpr unsigned kBank = 2;
constexpr unsigned kEntries = 50;
constexpr unsigned kKitSize = 248;
constexpr double kCableBytesPerSecond = 3125.0;

double Seconds(TClock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

Kettro::Test::CJackServer& Jack()
{
    static Kettro::Test::CJackServer s_jack = []
    {
        Kettro::Test::CJackServer::SOptions options;
        options.period = 256; // 5.3 ms cycles
        return Kettro::Test::CJackServer("kettro-bench", options);
    }();
    return s_jack;
}

Sim::SOptions SimOptions(bool cable)
{
    Sim::SOptions options;
    options.strName = Kettro::Test::UniqueName("Kettro-bench");
    options.strApi = "jack";
    if (cable)
        options.faults.nRateLimit = 3125;
    return options;
}

void FillBank(Sim::CInstrument& instrument)
{
    for (unsigned entry = 0; entry < kEntries; ++entry)
    {
        Sim::SProgram program{1 + entry % 4, Bytes(kKitSize)};
        for (unsigned i = 0; i < kKitSize; ++i)
            program.data[i] = static_cast<unsigned char>((entry + i) & 0x7F);
        instrument.SetProgram(Sim::EKind::eKit, kBank, entry, program);
    }
}

// A raw client on the stand-in's ports: one request, one answer, nothing else.
class CRawPeer
{
public:
    explicit CRawPeer(Sim::CSimulator& sim)
        : m_peer(sim.GetInputPortName(), sim.GetOutputPortName())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // connections settle
    }

    // Pauses 100 ms as every request of the program does, sends, waits for the answer.
    // Returns the answer's size; 0 when none came within 5000 ms.
    size_t Exchange(const Bytes& request)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_peer.Drop();
        const auto answer = m_peer.Exchange(request, std::chrono::milliseconds(5000));
        return answer ? answer->size() : 0;
    }

private:
    Kettro::Test::CSimPeer m_peer;
};

struct SFloor
{
    double seconds = 0;
    size_t answerBytes = 0;
    size_t requestBytes = 0;
};

// The same 50 requests, made by the raw client against a fresh stand-in.
SFloor MeasureFloor(bool cable, bool send)
{
    Sim::CSimulator sim(SimOptions(cable));
    std::string error;
    if (!sim.Open(&error))
        throw std::runtime_error(error);
    FillBank(sim.GetInstrument());
    CRawPeer raw(sim);
    CPeer frames;
    SFloor floor;
    const auto start = TClock::now();
    for (unsigned entry = 0; entry < kEntries; ++entry)
    {
        Bytes request;
        if (send)
            request = frames.Data<PD::CDtaPerf_File>(0x41, entry, 1, Bytes(kKitSize - 1, 0x12));
        else
        {
            PD::CQryPerf_File query(&frames.progDump);
            query.SetBankCode(0x40 | kBank);
            query.SetEntry(static_cast<unsigned char>(entry));
            request = frames.Frame(query);
        }
        floor.requestBytes += request.size();
        const size_t answer = raw.Exchange(request);
        if (answer == 0)
            throw std::runtime_error("the stand-in did not answer the raw client");
        floor.answerBytes += answer;
    }
    floor.seconds = Seconds(TClock::now() - start);
    return floor;
}

// A filled stand-in, a stream to it and a bank manager on that stream; error says why not.
struct SLink
{
    explicit SLink(bool cable) : sim(SimOptions(cable))
    {
        if (!sim.Open(&error))
            return;
        FillBank(sim.GetInstrument());
        const Oskel::MIDI::CStreamSpec spec(sim.GetOutputPortName(), sim.GetInputPortName(), 8,
                                            2048);
        pStream = std::make_unique<Oskel::MIDI::CStream>(spec, &port, wxID_ANY);
        port.SetOutStream(*pStream);
        pManager = std::make_unique<CManager>(port, progress, Product::SModel{129});
    }

    Kettro::Test::CScratchDir scratch{Kettro::Test::CScratchDir::eAsTmpDir};
    Sim::CSimulator sim;
    std::string error;
    CTapPort port{true};
    std::unique_ptr<Oskel::MIDI::CStream> pStream;
    CRecordingProgress progress;
    std::unique_ptr<CManager> pManager;
};

// fromIdle: the port lets its stream leave the graph while idle, as the window's does, and the
// transfer starts once it has left, so that its first request waits for the stream to come back.
void BankTransfer(benchmark::State& state, bool cable, bool send, bool fromIdle = false)
{
    Jack();
    static wxInitializer s_toolkit; // once for the program, as the application does
    Kettro::Test::CEventLoop loop;
    for (auto _ : state)
    {
        SLink link(cable);
        if (!link.error.empty())
        {
            state.SkipWithError(link.error.c_str());
            return;
        }
        Kettro::Test::CScratchDir& scratch = link.scratch;
        CRecordingProgress& progress = link.progress;
        CManager& manager = *link.pManager;
        const std::string archive = scratch / "bench.kxr_kitbank";

        int readyBefore = 0;
        if (send)
        {
            // The archive to send comes from a Get, outside the measurement.
            manager.PerfBankUpload(kBank, archive);
            loop.RunUntil([&] { return progress.ready > 0; }, std::chrono::seconds(60));
            readyBefore = progress.ready;
        }
        if (fromIdle)
        {
            link.port.SetReleaseWhenIdle(true);
            if (!loop.RunUntil([&] { return !link.port.IsListening(); }, std::chrono::seconds(5)))
            {
                state.SkipWithError("the stream did not leave the graph");
                return;
            }
        }
        const auto start = TClock::now();
        if (send)
            manager.PerfBankDownload(archive, 1);
        else
            manager.PerfBankUpload(kBank, archive);
        const bool done =
            loop.RunUntil([&] { return progress.ready > readyBefore; }, std::chrono::seconds(120));
        const double wall = Seconds(TClock::now() - start);
        const std::string expected =
            send ? "50 Kits sent to Bank B." : "50 Kits stored in bank archive.";
        if (!done || progress.LastStatus() != expected)
        {
            state.SkipWithError(("transfer ended with: " + progress.LastStatus()).c_str());
            return;
        }
        state.SetIterationTime(wall);

        const SFloor floor = MeasureFloor(cable, send);
        state.counters["wall_s"] = wall;
        state.counters["floor_s"] = floor.seconds;
        state.counters["overhead_pct"] = (wall - floor.seconds) / floor.seconds * 100.0;
        if (cable)
        {
            // The stand-in's answers through a 5-pin cable, plus the 100 ms pauses.
            const double wire = double(floor.answerBytes) / kCableBytesPerSecond;
            state.counters["answer_wire_s"] = wire;
            state.counters["pauses_plus_wire_s"] = wire + kEntries * 0.1;
        }
    }
}
// How long an event waits for the GUI thread while a Get runs, with both cores kept busy by
// other work: a thread queues an event every 10 ms (as a click or a repaint would arrive) and
// the GUI thread notes how late it handles each. The pauses between requests are timers, so
// nothing of the transfer should hold the thread for long.
void GuiLatencyDuringGet(benchmark::State& state)
{
    Jack();
    static wxInitializer s_toolkit;
    Kettro::Test::CEventLoop loop;
    for (auto _ : state)
    {
        SLink link(false);
        if (!link.error.empty())
        {
            state.SkipWithError(link.error.c_str());
            return;
        }
        Kettro::Test::CScratchDir& scratch = link.scratch;
        CRecordingProgress& progress = link.progress;
        CManager& manager = *link.pManager;

        std::atomic<bool> stop{false};
        std::vector<std::thread> load;
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            load.emplace_back(
                [&stop]
                {
                    volatile unsigned long spin = 0;
                    while (!stop)
                        spin = spin + 1;
                });
        wxEvtHandler sink;
        std::mutex mutex;
        std::vector<double> latencies;
        std::thread prober(
            [&]
            {
                while (!stop)
                {
                    const auto sent = TClock::now();
                    sink.CallAfter(
                        [&, sent]
                        {
                            const std::lock_guard<std::mutex> lock(mutex);
                            latencies.push_back(
                                std::chrono::duration<double, std::milli>(TClock::now() - sent)
                                    .count());
                        });
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            });

        manager.PerfBankUpload(kBank, scratch / "bench.kxr_kitbank");
        const bool done =
            loop.RunUntil([&] { return progress.ready > 0; }, std::chrono::seconds(120));
        stop = true;
        prober.join();
        for (std::thread& t : load)
            t.join();
        loop.RunFor(std::chrono::milliseconds(50));
        if (!done || progress.LastStatus() != "50 Kits stored in bank archive.")
        {
            state.SkipWithError(("transfer ended with: " + progress.LastStatus()).c_str());
            return;
        }
        const std::lock_guard<std::mutex> lock(mutex);
        std::sort(latencies.begin(), latencies.end());
        state.counters["events"] = double(latencies.size());
        state.counters["median_ms"] = latencies[latencies.size() / 2];
        state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
        state.counters["max_ms"] = latencies.back();
        state.counters["under_50ms_pct"] =
            100.0 *
            double(std::lower_bound(latencies.begin(), latencies.end(), 50.0) - latencies.begin()) /
            double(latencies.size());
    }
}

// Records how a handshake ended.
struct SHandshake : Protocol::ICtrl
{
    void Ctrl_OnDone(EResult r, unsigned int) override
    {
        result = r;
        done = true;
    }
    bool done = false;
    EResult result = eNoReply;
};

// What coming back into the JACK graph adds before the first request of a transfer: the port
// lets its stream leave while idle, as the window's does, and each of 20 rounds waits until it
// has left, then times the hold that brings it back (its client activated and connected to the
// stand-in) and checks that the stand-in answers through it.
void ComeBack(benchmark::State& state)
{
    Jack();
    static wxInitializer s_toolkit;
    Kettro::Test::CEventLoop loop;
    for (auto _ : state)
    {
        SLink link(false);
        if (!link.error.empty())
        {
            state.SkipWithError(link.error.c_str());
            return;
        }
        link.port.SetReleaseWhenIdle(true);
        std::vector<double> millis;
        for (int round = 0; round < 20; ++round)
        {
            if (!loop.RunUntil([&] { return !link.port.IsListening(); }, std::chrono::seconds(5)))
            {
                state.SkipWithError("the stream did not leave the graph");
                return;
            }
            const auto start = TClock::now();
            Oskel::Port::CPortMIDI::CHold hold = link.port.Hold();
            millis.push_back(
                std::chrono::duration<double, std::milli>(TClock::now() - start).count());
            SHandshake handshake;
            Protocol::CCtrl ctrl(link.port, handshake);
            ctrl.HandshakeAsync();
            hold.Reset(); // the handshake holds the stream itself from here on
            if (!loop.RunUntil([&] { return handshake.done; }, std::chrono::seconds(10)) ||
                handshake.result != Protocol::ICtrl::eSuccess)
            {
                state.SkipWithError("the stand-in did not answer after coming back");
                return;
            }
        }
        std::sort(millis.begin(), millis.end());
        state.SetIterationTime(millis[millis.size() / 2] / 1000.0);
        state.counters["median_ms"] = millis[millis.size() / 2];
        state.counters["max_ms"] = millis.back();
    }
}
} // namespace

BENCHMARK(ComeBack)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(GuiLatencyDuringGet)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BankTransfer, get, false, false)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BankTransfer, get_from_idle, false, false, true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BankTransfer, send, false, true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BankTransfer, get_cable, true, false)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BankTransfer, send_cable, true, true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

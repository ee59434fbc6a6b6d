// Round trip of a 300-byte SysEx through JACK to a peer that echoes it in the same cycle:
//   RoundTrip_PortMIDI  CPortMIDI::SendAsync -> stream -> ... -> framing -> protocol, GUI thread
//   RoundTrip_Stream    CStream::SendSysExAsync -> ... -> wxEVT_SYSEX handled on the GUI thread
//   RoundTrip_RtMidi    RtMidiOut::sendMessage -> ... -> RtMidiIn callback
// Each reports the median and 90th percentile of the single round trips (median_us, p90_us);
// every path waits for the answer the same way (poll every 50 us). The server runs with a
// 64-frame period at 48 kHz (1.3 ms cycles).
#include "JackServer.h"
#include "MIDI/MidiTestSupport.h"
#include "MidiPeer.h"
#include "Port/PortTestProtocol.h"
#include "WxTest.h"

#include "Oskel/MIDI/Stream.h"
#include "Oskel/Port/PortMIDI.h"

#include <benchmark/benchmark.h>
#include <rtmidi/RtMidi.h>

#include <wx/app.h>
#include <wx/init.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// Set by main for as long as the peer lives. The benchmarks dereference it without a check, so
// they may run only in that span.
Kettro::Test::CMidiPeer* g_pEcho = nullptr;

// A waiting loop can see the answer about one poll late, so differences under 50 us between the
// paths say little.
constexpr auto kPoll = std::chrono::microseconds(50);
constexpr auto kGiveUp = std::chrono::seconds(2);

// Sorts the caller's vector in place and picks by index: of 400 times, us[200] is the median and
// us[360] the 90th percentile. With no times those two counters are left out and lost is still
// reported.
void Report(benchmark::State& state, std::vector<double>& us, int lost)
{
    std::sort(us.begin(), us.end());
    if (!us.empty())
    {
        state.counters["median_us"] = us[us.size() / 2];
        state.counters["p90_us"] = us[us.size() * 9 / 10];
    }
    state.counters["lost"] = lost;
}

// Pumps the GUI thread's queued events until done() or the give-up time.
bool PumpUntil(const std::function<bool()>& done)
{
    return Kettro::Test::PumpUntil(done, kGiveUp, kPoll);
}

void RoundTrip_PortMIDI(benchmark::State& state)
{
    Oskel::Port::CPortMIDI port(0x1A);
    Kettro::Test::CTestProtocol protocol(&port);
    port.RegisterProtocol(&protocol);
    Oskel::MIDI::CStream stream(
        Oskel::MIDI::CStreamSpec(g_pEcho->GetSourceName(), g_pEcho->GetDestinationName(), 8, 2048),
        &port, -1);
    // The stream was given the port as the handler of its events; this gives the port the stream
    // to send on. Both links must exist before the first SendAsync.
    port.SetOutStream(stream);

    // 7 header bytes, 291 payload bytes, checksum, F7: 300 bytes.
    unsigned char buffer[342];
    // The bit stream counts in bits, hence the * 8 here and the / 8 below. The frame is built once
    // and the same one is sent on each pass.
    Tirra::CBitStreamO out(buffer, sizeof buffer * 8);
    Kettro::Test::CTestMsg(&protocol, std::vector<uint8_t>(291, 0x55)).Write(&out);
    if (out.GetPos() / 8 != 300)
        state.SkipWithError("frame is not 300 bytes");

    std::vector<double> us;
    int lost = 0;
    for (auto _ : state)
    {
        protocol.received.clear();
        protocol.done.clear();
        const auto t0 = Clock::now();
        port.SendAsync(&protocol, out);
        if (!PumpUntil([&] { return !protocol.received.empty(); }))
            ++lost;
        // A lost answer is recorded too, at about 2 s, so read the percentiles together with lost:
        // with 40 of 400 lost, us[360] is already one of them.
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        // Waits for the send's own completion after the time is taken, so that it is neither
        // measured nor mistaken for that of the next pass.
        PumpUntil([&] { return !protocol.done.empty(); });
    }
    // Locals are destroyed in reverse order, stream and protocol before port, so the port lets go
    // of both first.
    port.ClearOutStream();
    port.UnregisterProtocol(&protocol);
    Report(state, us, lost);
}

void RoundTrip_Stream(benchmark::State& state)
{
    Kettro::Test::CEventRecorder recorder;
    Oskel::MIDI::CStream stream(
        Oskel::MIDI::CStreamSpec(g_pEcho->GetSourceName(), g_pEcho->GetDestinationName(), 8, 2048),
        &recorder, -1);
    const Kettro::Test::Bytes bytes = Kettro::Test::MakeSysEx(300);
    Oskel::MIDI::CSysEx message(bytes.data(), static_cast<unsigned>(bytes.size()));

    std::vector<double> us;
    int lost = 0;
    for (auto _ : state)
    {
        recorder.sysEx.clear();
        recorder.done.clear();
        const auto t0 = Clock::now();
        stream.SendSysExAsync(message, nullptr);
        if (!PumpUntil([&] { return !recorder.sysEx.empty(); }))
            ++lost;
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        PumpUntil([&] { return !recorder.done.empty(); });
    }
    Report(state, us, lost);
}

void RoundTrip_RtMidi(benchmark::State& state)
{
    auto ignore = [](RtMidiError::Type, const std::string&, void*) {};
    // Atomic because the callback runs on a thread of RtMidi's while this one polls the count.
    std::atomic<int> received{0};
    RtMidiIn in(RtMidi::UNIX_JACK, "bench-in");
    in.setErrorCallback(ignore);
    // RtMidi drops SysEx by default; without the first false the callback would not see the echo.
    in.ignoreTypes(false, false, false);
    in.setCallback([](double, std::vector<unsigned char>*, void* p)
                   { static_cast<std::atomic<int>*>(p)->fetch_add(1); },
                   &received);
    RtMidiOut out(RtMidi::UNIX_JACK, "bench-out");
    out.setErrorCallback(ignore);
    auto open = [](RtMidi& m, const std::string& name, const char* port)
    {
        // RtMidi opens ports by number, so the number is looked up by exact name; false means that
        // no port has it.
        for (unsigned i = 0; i < m.getPortCount(); ++i)
            if (m.getPortName(i) == name)
            {
                m.openPort(i, port);
                return true;
            }
        return false;
    };
    if (!open(in, g_pEcho->GetSourceName(), "in") ||
        !open(out, g_pEcho->GetDestinationName(), "out"))
    {
        state.SkipWithError("echo peer not found");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // connections into the graph
    const Kettro::Test::Bytes bytes = Kettro::Test::MakeSysEx(300);

    std::vector<double> us;
    int lost = 0;
    for (auto _ : state)
    {
        // Comparing with the count before the send avoids a reset that could collide with the
        // callback adding to it.
        const int before = received.load();
        const auto t0 = Clock::now();
        out.sendMessage(bytes.data(), bytes.size());
        const auto deadline = t0 + kGiveUp;
        while (received.load() == before && Clock::now() < deadline)
            std::this_thread::sleep_for(kPoll);
        if (received.load() == before)
            ++lost;
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    Report(state, us, lost);
}

BENCHMARK(RoundTrip_RtMidi)->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(RoundTrip_Stream)->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(RoundTrip_PortMIDI)->Iterations(400)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Kettro::Test::CJackServer::SOptions options;
    options.period = 64;
    // Started after the arguments are checked and ahead of the peer, which connects to it. Being
    // declared earlier, it also outlives the peer and the toolkit.
    Kettro::Test::CJackServer server("kettro-bench", options);
    wxInitializer wx;
    if (!wx.IsOk())
        return 1;
    {
        Kettro::Test::CMidiPeer::SOptions echo;
        echo.echo = true;
        echo.quiet = true;
        Kettro::Test::CMidiPeer peer("kettro-echo", echo);
        g_pEcho = &peer;
        benchmark::RunSpecifiedBenchmarks();
        g_pEcho = nullptr;
    }
    // Runs once the peer is gone but while the server and the toolkit still exist, as those are
    // destroyed on return. It repeats until ClientDispose no longer returns a positive number.
    while (Oskel::MIDI::ClientDispose() > 0)
    {
    }
    benchmark::Shutdown();
    return 0;
}

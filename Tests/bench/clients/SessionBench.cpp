// Wall time of the session operations the window runs, in-process against the stand-in on a
// private JACK server (the window adds only its display):
//   SendVerify       a 50-program kit Send, then the same Send with its read-back; counters
//                    ratio_to_send_floor (the verified Send over the Send's pacing floor of
//                    50 requests x 100 ms; goal: <= 2.05) and ratio_to_send (over the plain
//                    Send measured in the same run; get_s: a Get of the bank, for scale).
//   BackupAllBanks   every bank (8 kit + 8 drum banks of 50 programs) into a folder; counter
//                    ratio_to_floor over 16 banks x 50 requests x 100 ms (goal: <= 1.02).
#include <chrono>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <Oskel/MIDI/Stream.h>

#include "JackServer.h"
#include "Product.h"
#include "ScratchDir.h"
#include "Engine.h"
#include "Session.h"
#include "TapPort.h"
#include "WxTest.h"
#include "kettro-sim/Simulator.h"

namespace
{
using TClock = std::chrono::steady_clock;

constexpr unsigned kEntries = 50;
constexpr double kPauseSeconds = 0.100;

Kettro::Test::CJackServer& Jack()
{
    static Kettro::Test::CJackServer s_jack = []
    {
        Kettro::Test::CJackServer::SOptions options;
        options.period = 256;
        return Kettro::Test::CJackServer("kettro-session-bench", options);
    }();
    return s_jack;
}

// The JACK server and the toolkit, once for the program.
void Prepare()
{
    Jack();
    static wxInitializer s_toolkit;
}

class CQuietListener : public ISession
{
public:
    bool Session_OnProgress(const wxString&, unsigned int, unsigned int) override { return false; }
    void Session_OnStatus(const wxString& text, bool, const wxString&) override { last = text; }
    wxString last;
};

// The engine's handshake reports, of which only the last text counts.
class CQuietProgress : public IProgress
{
public:
    void SetStatusLabel(const wxString& label) override { last = label; }
    bool SetProgress(float) override { return false; }
    void OnConnect(bool) override {}
    void OnBusy() override {}
    void OnReady() override {}
    wxString last;
};

// A stand-in with kit bank C full, a stream to it and a session on that stream.
struct SLink
{
    SLink() : sim(Options())
    {
        if (!sim.Open(&error))
            return;
        for (unsigned entry = 0; entry < kEntries; ++entry)
        {
            Sim::SProgram program{1 + entry % 4, Bytes(248)};
            for (unsigned i = 0; i < program.data.size(); ++i)
                program.data[i] = static_cast<unsigned char>((entry + i) & 0x7F);
            sim.GetInstrument().SetProgram(Sim::EKind::eKit, 2, entry, program);
        }
        const Oskel::MIDI::CStreamSpec spec(sim.GetOutputPortName(), sim.GetInputPortName(), 8,
                                            2048);
        pStream = std::make_unique<Oskel::MIDI::CStream>(spec, &port, wxID_ANY);
        port.SetOutStream(*pStream);
    }

    // The handshake of the one connection, then a session on it; false (error says why) when
    // it did not connect.
    bool Connect(Kettro::Test::CEventLoop& loop)
    {
        if (!error.empty())
            return false;
        pEngine = std::make_unique<CEngine>(port, handshake);
        loop.RunUntil([&] { return pEngine->GetConnect() != CEngine::eHandshaking; },
                      std::chrono::seconds(20));
        if (pEngine->GetConnect() != CEngine::eConnected)
        {
            error = handshake.last.ToStdString();
            return false;
        }
        pSession = std::make_unique<CSession>(*pEngine, listener);
        return true;
    }

    static Sim::SOptions Options()
    {
        Sim::SOptions options;
        options.strName = Kettro::Test::UniqueName("Kettro-session-bench");
        options.strApi = "jack";
        return options;
    }

    // Runs one operation to its end; its wall time in seconds, or a negative value when it did
    // not succeed (error then says why).
    template <class TStart> double Time(Kettro::Test::CEventLoop& loop, TStart start)
    {
        const auto begin = TClock::now();
        start(*pSession);
        loop.RunUntil([&] { return !pSession->IsRunning(); }, std::chrono::minutes(5));
        const double seconds = std::chrono::duration<double>(TClock::now() - begin).count();
        if (pSession->GetResult() != CSession::eDone)
        {
            error = listener.last.ToStdString();
            return -1.0;
        }
        return seconds;
    }

    Kettro::Test::CScratchDir scratch{Kettro::Test::CScratchDir::eAsTmpDir};
    Sim::CSimulator sim;
    std::string error;
    CTapPort port{true};
    std::unique_ptr<Oskel::MIDI::CStream> pStream;
    CQuietListener listener;
    CQuietProgress handshake;
    std::unique_ptr<CEngine> pEngine;
    std::unique_ptr<CSession> pSession;
};

void SendVerify(benchmark::State& state)
{
    Prepare();
    Kettro::Test::CEventLoop loop;
    for (auto _ : state)
    {
        SLink link;
        const std::string archive = link.scratch / "fifty.kxr_kitbank";
        const bool connected = link.Connect(loop);
        const double get =
            connected ? link.Time(loop, [&](CSession& s) { s.Get(Bank::eKit, 2, archive, true); })
                      : -1.0;
        const bool ready = get >= 0;
        const double send =
            ready ? link.Time(loop, [&](CSession& s) { s.Send(Bank::eKit, archive, 1, false); })
                  : -1.0;
        const double verified =
            send >= 0 ? link.Time(loop, [&](CSession& s) { s.Send(Bank::eKit, archive, 1, true); })
                      : -1.0;
        if (verified < 0)
        {
            state.SkipWithError(("the transfer ended with: " + link.error).c_str());
            return;
        }
        state.SetIterationTime(verified);
        const double floor = kEntries * kPauseSeconds;
        state.counters["get_s"] = get;
        state.counters["send_s"] = send;
        state.counters["send_verify_s"] = verified;
        state.counters["ratio_to_send_floor"] = verified / floor;
        state.counters["ratio_to_send"] = verified / send;
    }
}

void BackupAllBanks(benchmark::State& state)
{
    Prepare();
    Kettro::Test::CEventLoop loop;
    for (auto _ : state)
    {
        SLink link;
        if (!link.Connect(loop))
        {
            state.SkipWithError(("no connection: " + link.error).c_str());
            return;
        }
        const wxString folder = link.scratch / "backup";
        wxFileName::Mkdir(folder);
        const double seconds = link.Time(loop, [&](CSession& s) { s.Backup(folder); });
        const Product::SModel& model = link.pEngine->GetModel();
        const unsigned banks =
            Bank::GetBankCnt(model, Bank::eKit) + Bank::GetBankCnt(model, Bank::eDrum);
        if (seconds < 0 || link.pSession->GetWritten().size() != banks)
        {
            state.SkipWithError(("the backup ended with: " + link.error).c_str());
            return;
        }
        const double floor = banks * kEntries * kPauseSeconds;
        state.SetIterationTime(seconds);
        state.counters["banks"] = banks;
        state.counters["floor_s"] = floor;
        state.counters["ratio_to_floor"] = seconds / floor;
    }
}
} // namespace

BENCHMARK(SendVerify)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BackupAllBanks)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();

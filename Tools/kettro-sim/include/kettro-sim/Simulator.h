#pragma once

// The stand-in instrument on the MIDI service: two virtual ports, "<name> In" where it reads
// requests and "<name> Out" where it answers, and a worker thread that hands every received
// SysEx message to a CInstrument and sends the answers when they are due.
//
// Typical use in a test, with JACK_DEFAULT_SERVER naming a running JACK server:
//
//     Sim::SOptions options;
//     options.strName = "Kettro-t1";       // unique per server
//     options.faults.nDropEvery = 3;
//     Sim::CSimulator sim(options);
//     std::string error;
//     ASSERT_TRUE(sim.Open(&error)) << error;
//     ... talk to sim.GetInputPortName() / sim.GetOutputPortName() ...
//     auto kit = sim.GetInstrument().GetProgram(Sim::EKind::eKit, 2, 5);

#include "kettro-sim/Instrument.h"
#include "kettro-sim/Options.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RtMidi;
class RtMidiIn;
class RtMidiOut;

namespace Sim
{

class CSimulator
{
public:
    // Receives one log line at a time, from the worker thread or the MIDI service's thread,
    // never from two at once.
    using TLog = std::function<void(const std::string&)>;

    explicit CSimulator(const SOptions& options);
    ~CSimulator(); // closes the ports and stops the worker
    CSimulator(const CSimulator&) = delete;
    CSimulator& operator=(const CSimulator&) = delete;

    // Where --verbose lines go; standard error unless set. Set before Open.
    void SetLog(TLog log);

    // Loads the state folder (replacing the banks it holds), opens both ports and starts
    // answering. On JACK it only connects
    // to a running server (never starts one). False with the reason if anything fails; the
    // simulator is then closed.
    bool Open(std::string* error);
    void Close();
    bool IsOpen() const { return m_bOpen; }

    // The instrument behind the ports: its banks can be read and changed while it runs.
    CInstrument& GetInstrument() { return *m_pInstrument; }

    // The ports as other clients of the MIDI service list them, e.g. "Kettro In:Kettro" on
    // JACK; on ALSA the listed name continues with the client and port numbers. A peer sends
    // requests to the input port and reads answers from the output port.
    std::string GetInputPortName() const;
    std::string GetOutputPortName() const;
    // "jack" or "alsa", once open.
    std::string GetApiName() const { return m_strApi; }

    // Whether this machine has a kernel ALSA sequencer.
    static bool S_HasAlsa();
    // The index of the first port of `midi` whose listed name starts with `name`, or -1.
    static int S_FindPort(RtMidi& midi, const std::string& name);

private:
    struct SIncoming
    {
        std::vector<unsigned char> bytes;
        CInstrument::TClock::time_point time;
    };
    struct SPending
    {
        SOutFrame frame;
        unsigned long long nSeq; // keeps answers due at the same time in order
    };

    // RtMidi's error type, passed as int so that this header needs no RtMidi header.
    using RtMidiErrorType = int;
    static void S_OnMidiIn(double stamp, std::vector<unsigned char>* message, void* user);
    static void S_OnMidiError(RtMidiErrorType type, const std::string& text, void* user);
    void Work();
    void Log(const std::string& direction, const std::vector<unsigned char>& bytes,
             const std::string& meaning);
    // One line to the log sink; the worker and the MIDI service's threads both log.
    void Emit(const std::string& line);

    const SOptions m_options;
    std::unique_ptr<CInstrument> m_pInstrument;
    std::unique_ptr<RtMidiIn> m_pIn;
    std::unique_ptr<RtMidiOut> m_pOut;
    std::string m_strApi;
    TLog m_log;
    std::mutex m_logMutex;
    std::atomic<bool> m_bRunning{false}; // the worker runs; RtMidi errors go to the log
    bool m_bOpen = false;
    std::string m_strMidiError; // the first error RtMidi reported while opening
    CInstrument::TClock::time_point m_tStart;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<SIncoming> m_arrIncoming; // filled by the MIDI service's thread
    bool m_bStop = false;
    std::thread m_worker;
};

} // namespace Sim

/*
 * Runs a simulated MIDI instrument behind two virtual ports, one for requests and one for answers,
 * over ALSA or JACK. Open creates the ports through RtMidi and starts a worker thread; Close,
 * which Open and the destructor also run, undoes this and may be repeated. The MIDI callback
 * queues a message with its arrival time under m_mutex, and Work passes it to the instrument,
 * which returns answers with due times. Work holds those in a heap and sends them once they are
 * due. Log text goes through Emit, which has a mutex of its own.
 */
#include "kettro-sim/Simulator.h"

#include "kettro-sim/JackLeave.h"

#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sys/stat.h>

namespace Sim
{

namespace
{

const char kAlsaSequencer[] = "/dev/snd/seq";

// Breaks the dump after 32 bytes and puts the indent before each row, the first included. A
// 33-byte message gives two rows, the second holding one byte. Empty input gives an empty string.
std::string HexLines(const std::vector<unsigned char>& bytes, const std::string& indent)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        if (i % 32 == 0)
            text += (i == 0 ? "" : "\n") + indent;
        else
            text += ' ';
        text += hex[bytes[i] >> 4];
        text += hex[bytes[i] & 0xF];
    }
    return text;
}

} // namespace

CSimulator::CSimulator(const SOptions& options)
    : m_options(options), m_pInstrument(std::make_unique<CInstrument>(options))
{
    m_log = [](const std::string& line) { std::cerr << line << std::endl; };
}

CSimulator::~CSimulator()
{
    Close();
}

void CSimulator::SetLog(TLog log)
{
    m_log = std::move(log);
}

// Tests that the device node exists without opening it, so it says nothing about access rights.
bool CSimulator::S_HasAlsa()
{
    struct stat info;
    return stat(kAlsaSequencer, &info) == 0;
}

// Matches by prefix, because RtMidi's ALSA port names end in client and port numbers that are not
// known beforehand. The first match wins, and -1 means none.
int CSimulator::S_FindPort(RtMidi& midi, const std::string& name)
{
    const unsigned count = midi.getPortCount();
    for (unsigned i = 0; i < count; ++i)
        if (midi.getPortName(i).compare(0, name.size(), name) == 0)
            return static_cast<int>(i);
    return -1;
}

// Joins the client and port names that Open uses: with the name "Kit" the client is "Kit In" and
// the port "Kit", giving "Kit In:Kit". In and Out are seen from the simulator.
std::string CSimulator::GetInputPortName() const
{
    return m_options.strName + " In:" + m_options.strName;
}

std::string CSimulator::GetOutputPortName() const
{
    return m_options.strName + " Out:" + m_options.strName;
}

bool CSimulator::Open(std::string* error)
{
    Close();
    if (!m_pInstrument->LoadState(error))
        return false;

    // An empty strApi means ALSA if its sequencer is present and JACK otherwise. Any text other
    // than "alsa" selects JACK.
    RtMidi::Api api = RtMidi::UNIX_JACK;
    if (m_options.strApi == "alsa" || (m_options.strApi.empty() && S_HasAlsa()))
        api = RtMidi::LINUX_ALSA;
    if (api == RtMidi::LINUX_ALSA && !S_HasAlsa())
    {
        // Checked here, because the ALSA library prints its own complaints on stderr.
        *error = std::string("no ALSA sequencer (") + kAlsaSequencer + ")";
        return false;
    }
    std::vector<RtMidi::Api> compiled;
    RtMidi::getCompiledApi(compiled);
    if (std::find(compiled.begin(), compiled.end(), api) == compiled.end())
    {
        *error = "RtMidi was built without " + RtMidi::getApiDisplayName(api);
        return false;
    }
    if (api == RtMidi::UNIX_JACK)
        setenv("JACK_NO_START_SERVER", "1", 1); // a missing server is an error, never started
    m_strApi = api == RtMidi::UNIX_JACK ? "jack" : "alsa";

    m_strMidiError.clear();
    const RtMidiErrorCallback onError = [](RtMidiError::Type type, const std::string& text,
                                           void* user) { S_OnMidiError(type, text, user); };
    try
    {
        // With an error callback RtMidi reports failures there instead of throwing.
        m_pIn = std::make_unique<RtMidiIn>(api, m_options.strName + " In", 1024);
        // The constructor runs before this callback is set, so its failures still arrive as
        // exceptions, which the catch below handles.
        m_pIn->setErrorCallback(onError, this);
        m_pIn->ignoreTypes(false, true, true); // SysEx is what we are here for
        m_pIn->setCallback(&CSimulator::S_OnMidiIn, this);
        m_pIn->openVirtualPort(m_options.strName);
        if (m_strMidiError.empty())
        {
            m_pOut = std::make_unique<RtMidiOut>(api, m_options.strName + " Out");
            m_pOut->setErrorCallback(onError, this);
            m_pOut->openVirtualPort(m_options.strName);
        }
        // Turns a recorded error into an exception, so that both ways of failing share the cleanup
        // in the catch block.
        if (!m_strMidiError.empty())
            throw RtMidiError(m_strMidiError, RtMidiError::DRIVER_ERROR);
    }
    catch (const RtMidiError& e)
    {
        *error = e.getMessage();
        if (api == RtMidi::UNIX_JACK)
        {
            const char* server = std::getenv("JACK_DEFAULT_SERVER");
            *error += std::string(" (is a JACK server named '") +
                      (server != nullptr ? server : "default") + "' running?)";
        }
        m_pIn.reset();
        m_pOut.reset();
        return false;
    }

    // The start time and flags are set before the thread exists, since Work and Log read them.
    // m_bRunning also switches S_OnMidiError from recording errors to logging them. Messages that
    // arrived earlier wait in the queue.
    m_tStart = CInstrument::TClock::now();
    m_bStop = false;
    m_bRunning = true;
    m_worker = std::thread(&CSimulator::Work, this);
    m_bOpen = true;
    if (m_options.bVerbose)
        Emit("kettro-sim: " + m_strApi + " ports '" + GetInputPortName() + "' (requests) and '" +
             GetOutputPortName() + "' (answers) open");
    return true;
}

void CSimulator::Close()
{
    // The worker goes first because it sends through m_pOut. Setting m_bStop under the mutex keeps
    // the change from falling between the worker's test of it and its wait, where the wakeup would
    // be lost.
    if (m_worker.joinable())
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
        }
        m_wake.notify_all();
        m_worker.join();
    }
    m_bRunning = false;
    // Lives until the function returns, so it spans the closing and the destruction of both ports.
    const CLeavingGraph leaving;
    if (m_pIn)
        m_pIn->cancelCallback();
    // The port the program listens on goes first: a program that watches the two sees its
    // MIDI in go, as when the cable is pulled, however long the second one takes.
    if (m_pOut)
        m_pOut->closePort();
    if (m_pIn)
        m_pIn->closePort();
    m_pOut.reset();
    m_pIn.reset();
    // Cleared after m_pIn is gone, so that no callback can add a message behind it and a later
    // Open starts with an empty queue.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_arrIncoming.clear();
    m_bOpen = false;
}

void CSimulator::S_OnMidiError(RtMidiErrorType type, const std::string& text, void* user)
{
    auto* self = static_cast<CSimulator*>(user);
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING)
    {
        if (self->m_options.bVerbose)
            self->Emit("kettro-sim: warning: " + text);
        return;
    }
    if (self->m_bRunning)
        self->Emit("kettro-sim: error: " + text);
    else if (self->m_strMidiError.empty())
        self->m_strMidiError = text; // while opening, on the opening thread: why Open fails
}

// The arrival time is taken here rather than in Work, so time spent in the queue does not shift
// it. The bytes are copied because the vector belongs to RtMidi.
void CSimulator::S_OnMidiIn(double, std::vector<unsigned char>* message, void* user)
{
    // On the MIDI service's thread: only queue the message.
    auto* self = static_cast<CSimulator*>(user);
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_arrIncoming.push_back({*message, CInstrument::TClock::now()});
    }
    self->m_wake.notify_one();
}

void CSimulator::Log(const std::string& direction, const std::vector<unsigned char>& bytes,
                     const std::string& meaning)
{
    if (!m_options.bVerbose)
        return;
    const double seconds =
        std::chrono::duration<double>(CInstrument::TClock::now() - m_tStart).count();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%9.3f] ", seconds);
    // The indent of 16 puts the hex rows under the meaning: 12 characters of stamp, 3 of direction
    // and a space. This is why callers pad the direction to three characters, as in "in ".
    Emit(stamp + direction + ' ' + meaning + '\n' + HexLines(bytes, std::string(16, ' ')));
}

// The log function runs with m_logMutex held, so it must not call back into Emit.
void CSimulator::Emit(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    m_log(line);
}

void CSimulator::Work()
{
    std::vector<SPending> pending; // a heap, earliest due first
    unsigned long long seq = 0;
    // The standard heap functions keep the largest element in front, so the comparison is reversed
    // to bring up the earliest. Equal due times fall back on nSeq: of numbers 4 and 5, 4 is sent
    // first.
    auto later = [](const SPending& a, const SPending& b)
    { return a.frame.due != b.frame.due ? a.frame.due > b.frame.due : a.nSeq > b.nSeq; };

    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_bStop)
    {
        if (m_arrIncoming.empty())
        {
            // Neither wait has a predicate. A spurious wakeup just makes a pass with no new
            // messages and nothing due.
            if (pending.empty())
                m_wake.wait(lock);
            else
                m_wake.wait_until(lock, pending.front().frame.due);
        }
        if (m_bStop)
            break;
        // Takes the whole queue at once and releases the lock, so the MIDI callback is not held up
        // while messages are handled, logged and sent.
        std::deque<SIncoming> incoming;
        incoming.swap(m_arrIncoming);
        lock.unlock();

        for (SIncoming& in : incoming)
        {
            if (in.bytes.empty() || in.bytes.front() != 0xF0)
            {
                Log("in ", in.bytes, "ignored: not a SysEx message");
                continue;
            }
            SReceived received = m_pInstrument->Receive(in.bytes, in.time);
            Log("in ", in.bytes, received.strMeaning);
            for (SOutFrame& answer : received.answers)
            {
                if (answer.bDropped)
                {
                    Log("-- ", answer.bytes, answer.strMeaning);
                    continue;
                }
                pending.push_back({std::move(answer), seq++});
                std::push_heap(pending.begin(), pending.end(), later);
            }
        }
        // Read after the new messages are handled, so an answer that is already due leaves in this
        // same pass.
        const auto now = CInstrument::TClock::now();
        while (!pending.empty() && pending.front().frame.due <= now)
        {
            std::pop_heap(pending.begin(), pending.end(), later);
            SOutFrame frame = std::move(pending.back().frame);
            pending.pop_back();
            try
            {
                m_pOut->sendMessage(&frame.bytes);
                Log("out", frame.bytes, frame.strMeaning);
            }
            catch (const RtMidiError& e)
            {
                Log("!! ", frame.bytes, frame.strMeaning + " [not sent: " + e.getMessage() + "]");
            }
        }
        // The loop test and the waits need the lock. Answers still pending when m_bStop is seen
        // are discarded.
        lock.lock();
    }
}

} // namespace Sim

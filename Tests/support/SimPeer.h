// A raw MIDI client (RtMidi on JACK, nothing of the program) connected to the stand-in's two
// ports: what a test or benchmark uses to talk to the stand-in without the code under test.
#pragma once

#include <rtmidi/RtMidi.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Kettro::Test
{

class CSimPeer
{
public:
    using Bytes = std::vector<unsigned char>;

    // Connects to the stand-in's input port (where requests go) and output port (where its
    // answers come from), by their full JACK names. Throws std::runtime_error when either is not
    // listed.
    CSimPeer(const std::string& simInputPort, const std::string& simOutputPort);
    ~CSimPeer();
    CSimPeer(const CSimPeer&) = delete;
    CSimPeer& operator=(const CSimPeer&) = delete;

    void Send(const Bytes& message);
    // The next message from the stand-in, or nothing after the timeout.
    std::optional<Bytes> Next(std::chrono::milliseconds timeout = std::chrono::seconds(3));
    // Sends the request and returns the next message.
    std::optional<Bytes> Exchange(const Bytes& request,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(3));
    // Forgets every message received so far.
    void Drop();

private:
    static void S_OnMessage(double delta, std::vector<unsigned char>* message, void* user);

    RtMidiOut m_out;
    RtMidiIn m_in;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<Bytes> m_messages;
};

} // namespace Kettro::Test

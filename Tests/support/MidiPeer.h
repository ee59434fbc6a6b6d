// A MIDI peer in a child process (kettro-midi-peer), for tests that need something on the far
// side of a JACK MIDI connection. Needs a running server (CJackServer) in this process's
// JACK_DEFAULT_SERVER.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace Kettro::Test
{

class CMidiPeer
{
public:
    struct SOptions
    {
        bool echo = false;  // send every received event straight back
        bool quiet = false; // do not report received events (WaitReceived then never succeeds)
    };

    // Starts the peer and waits until its ports exist. Throws std::runtime_error on failure.
    explicit CMidiPeer(const std::string& name = "kettro-peer");
    CMidiPeer(const std::string& name, const SOptions& options);
    ~CMidiPeer(); // asks the peer to quit; kills it if it does not
    CMidiPeer(const CMidiPeer&) = delete;
    CMidiPeer& operator=(const CMidiPeer&) = delete;

    // JACK port names: what our input reads from, and what our output writes to.
    std::string GetSourceName() const { return m_strName + ":out"; }
    std::string GetDestinationName() const { return m_strName + ":in"; }

    // Sends one MIDI event from the peer's output.
    void Send(const std::vector<uint8_t>& bytes);
    // The next event the peer received; false after the timeout.
    bool WaitReceived(std::vector<uint8_t>& bytes,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Kills the peer with SIGKILL: its ports vanish without an orderly close.
    void Kill();

private:
    std::string m_strName;
    std::unique_ptr<CChildProcess> m_pProcess;
};

} // namespace Kettro::Test

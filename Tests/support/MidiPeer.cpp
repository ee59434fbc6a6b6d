/*
 * Drives a separate peer program over its stdin and stdout pipes, one text line per message. The
 * constructor starts it and waits for its READY line; afterwards Send turns bytes into a TX line
 * and WaitReceived turns an RX line back into bytes. The destructor closes the output pipe before
 * it writes QUIT.
 */
#include "MidiPeer.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#ifndef KETTRO_MIDI_PEER_PATH
#error "KETTRO_MIDI_PEER_PATH must name the kettro-midi-peer program"
#endif

namespace Kettro::Test
{

CMidiPeer::CMidiPeer(const std::string& name) : CMidiPeer(name, SOptions{}) {}

CMidiPeer::CMidiPeer(const std::string& name, const SOptions& options) : m_strName(name)
{
    std::vector<std::string> argv = {KETTRO_MIDI_PEER_PATH, "--name", m_strName};
    if (options.echo)
        argv.emplace_back("--echo");
    if (options.quiet)
        argv.emplace_back("--quiet");
    CChildProcess::SOptions child;
    child.bPipeStdin = true;
    child.bPipeStdout = true;
    m_pProcess = std::make_unique<CChildProcess>(argv, child);

    std::string line;
    // READY is the first line the peer prints, after its client is active, so connecting to its
    // ports works from here on.
    if (!m_pProcess->ReadLine(line, std::chrono::seconds(10)) || line != "READY")
        throw std::runtime_error("kettro-midi-peer " + m_strName + " did not start");
}

CMidiPeer::~CMidiPeer()
{
    // An orderly close first, so that the peer's ports leave the graph as a client's do.
    m_pProcess->CloseStdout();
    if (m_pProcess->Write("QUIT\n"))
        m_pProcess->Wait(std::chrono::seconds(5));
}

void CMidiPeer::Kill()
{
    m_pProcess->Kill();
}

void CMidiPeer::Send(const std::vector<uint8_t>& bytes)
{
    std::string line = "TX";
    char hex[4];
    for (uint8_t b : bytes)
    {
        // Four chars hold a space, two digits and the terminator: 90 3C 40 goes out as "TX 90 3C
        // 40".
        std::snprintf(hex, sizeof hex, " %02X", b);
        line += hex;
    }
    line += '\n';
    if (!m_pProcess->Write(line))
        throw std::runtime_error("kettro-midi-peer is gone");
}

bool CMidiPeer::WaitReceived(std::vector<uint8_t>& bytes, std::chrono::milliseconds timeout)
{
    std::string line;
    // One fixed deadline for the whole call, so skipped lines do not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !m_pProcess->ReadLine(line, left))
            return false;
        if (line.rfind("RX", 0) != 0)
            continue;
        // Cleared only once an event has arrived; a timeout leaves the caller's bytes untouched.
        bytes.clear();
        std::istringstream in(line.substr(2));
        std::string tok;
        while (in >> tok)
            bytes.push_back(static_cast<uint8_t>(std::stoul(tok, nullptr, 16)));
        return true;
    }
}

} // namespace Kettro::Test

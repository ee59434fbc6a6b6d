/*
 * Talks MIDI to the simulated instrument over two JACK ports: Send passes requests out directly,
 * while answers arrive through a callback that queues them. RtMidi's thread fills the queue and
 * the test's thread empties it through Next or Drop, so one mutex guards both sides.
 */
#include "SimPeer.h"

#include "kettro-sim/JackLeave.h"
#include "kettro-sim/Simulator.h"

#include <stdexcept>

namespace Kettro::Test
{

CSimPeer::CSimPeer(const std::string& simInputPort, const std::string& simOutputPort)
    : m_out(RtMidi::UNIX_JACK, "peer out"), m_in(RtMidi::UNIX_JACK, "peer in")
{
    const int out = Sim::CSimulator::S_FindPort(m_out, simInputPort);
    const int in = Sim::CSimulator::S_FindPort(m_in, simOutputPort);
    if (out < 0 || in < 0)
        throw std::runtime_error("stand-in ports not listed: " + simInputPort + ", " +
                                 simOutputPort);
    // Lets SysEx through, which RtMidi drops by default, and keeps timing and active sensing out
    // of the queue.
    m_in.ignoreTypes(false, true, true);
    m_in.setCallback(&CSimPeer::S_OnMessage, this);
    m_in.openPort(static_cast<unsigned>(in), "from instrument");
    m_out.openPort(static_cast<unsigned>(out), "to instrument");
}

CSimPeer::~CSimPeer()
{
    const Sim::CLeavingGraph leaving;
    m_in.cancelCallback();
    m_in.closePort();
    m_out.closePort();
}

void CSimPeer::Send(const Bytes& message)
{
    m_out.sendMessage(&message);
}

std::optional<CSimPeer::Bytes> CSimPeer::Next(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_arrived.wait_for(lock, timeout, [this] { return !m_messages.empty(); }))
        return std::nullopt;
    Bytes message = std::move(m_messages.front());
    m_messages.pop_front();
    return message;
}

// The result is the oldest queued message, not a matched answer: one left unread from an earlier
// request comes back first unless Drop() is called before.
std::optional<CSimPeer::Bytes> CSimPeer::Exchange(const Bytes& request,
                                                  std::chrono::milliseconds timeout)
{
    Send(request);
    return Next(timeout);
}

void CSimPeer::Drop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.clear();
}

void CSimPeer::S_OnMessage(double, std::vector<unsigned char>* message, void* user)
{
    auto* self = static_cast<CSimPeer*>(user);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    // Copied, because RtMidi owns the vector and it is only valid during the callback.
    self->m_messages.push_back(*message);
    self->m_arrived.notify_one();
}

} // namespace Kettro::Test

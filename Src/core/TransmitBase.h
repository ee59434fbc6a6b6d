// Sending side of both protocol clients: one send buffer, successive requests at least 100 ms
// apart, and a reply timer (5000 ms) started as the frame is handed to the port.
//
// From the request until its answer, its cancellation or its time-out the client holds the port
// (CPortMIDI::Hold), so that a port that leaves the MIDI service while idle is there for it.
//
// The pause is a timer, not a sleep: the GUI thread keeps running while a request waits for
// its turn. It counts from the previous request's sending, so the time its answer took is
// part of the gap rather than added to it. Only one request is in flight per client; the message is
// written into the send buffer at once, so the caller's data may go as soon as SendAsyncTimeout
// returns.
#pragma once

#include <chrono>
#include <memory>

#include <Oskel/Port/PortMIDI.h>
#include <Oskel/Port/TimeoutHandler.h>

namespace Tirra
{
class CBitStreamO;
namespace Port
{
class CMsgBase;
}
} // namespace Tirra

class CTransmitBase : public Oskel::Port::CTimeoutHandlerEx
{
public:
    static constexpr unsigned int s_kBufferSize = 342;
    static constexpr unsigned int s_kPauseMs = 100;
    static constexpr unsigned int s_kReplyTimeoutMs = 5000;

    // port: the port the requests go through; must outlive the client.
    explicit CTransmitBase(Oskel::Port::CPortMIDI& port);
    ~CTransmitBase() override;

    // Writes msg into the send buffer now; after the pause sends it and starts the reply timer
    // (OnTimeout when it expires). A request still pausing or waiting is replaced.
    void SendAsyncTimeout(const Tirra::Port::CMsgBase& msg);
    // Sends the frame of the last request again, after the pause, with a new reply timer.
    void ResendAsyncTimeout();
    // Stops the pause and the reply timer; nothing more is sent for the current request.
    void CancelSend();
    // True from SendAsyncTimeout until the frame has been handed to the port.
    bool IsPausing() const { return m_bPausing; }

    // The reply time-out in milliseconds (s_kReplyTimeoutMs unless changed; tests shorten it).
    void SetReplyTimeout(unsigned int ms) { m_nReplyTimeoutMs = ms; }
    unsigned int GetReplyTimeout() const { return m_nReplyTimeoutMs; }

    virtual int SendAsync(const Tirra::CBitStreamO& stream) = 0;

protected:
    // A fresh output stream over the whole send buffer, cursor at 0; replaces the previous one.
    Tirra::CBitStreamO* GetStream();
    // Called right after a frame was handed to the port.
    virtual void OnSent() {}

private:
    void StartPause();
    void Expire() override;          // the reply timer: lets go of the port, then OnTimeout
    void OnTimeoutSecond() override; // the pause is over: send

    Oskel::Port::CPortMIDI& m_holdPort;
    Oskel::Port::CPortMIDI::CHold m_hold; // while a request pauses or awaits its answer
    std::unique_ptr<Tirra::CBitStreamO> m_pStream;
    unsigned int m_nBufferSize = s_kBufferSize;
    std::unique_ptr<unsigned char[]> m_pBuffer;
    unsigned int m_nReplyTimeoutMs = s_kReplyTimeoutMs;
    bool m_bPausing = false;
    // When this client's previous request left (its creation before the first one).
    std::chrono::steady_clock::time_point m_tLastSent;
};

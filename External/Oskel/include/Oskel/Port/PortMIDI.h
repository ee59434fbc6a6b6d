// The MIDI port of the messaging framework: frames go out through a MIDI stream, and the
// stream's events bring received frames and send completions back on the GUI thread.
#pragma once

#include "Oskel/MIDI/Event.h"

#include <messaging/PortMIDIBase.h>

#include <wx/event.h>
#include <wx/timer.h>

#include <cstdint>
#include <string>

namespace Oskel::MIDI
{
class CStream;
}

namespace Oskel::Port
{

// Sees every SysEx frame that a port sends or receives, as raw bytes (F0 ... F7), before the
// framing checks it. Called on the GUI thread; the bytes are valid only during the call.
class IFrameObserver
{
public:
    IFrameObserver() = default;
    IFrameObserver(const IFrameObserver&) = delete;
    IFrameObserver& operator=(const IFrameObserver&) = delete;
    virtual ~IFrameObserver() = default;

    virtual void OnFrame(bool outgoing, const uint8_t* bytes, unsigned length) = 0;
    // The received frame reported last was dropped by the protocol client it went to (an answer
    // to no request of that client); reason says why in a few words. Called while that frame is
    // handled, after its OnFrame.
    virtual void OnFrameDropped(const char* reason) { static_cast<void>(reason); }
    // A port that lets its stream leave the MIDI service while idle stopped (false) or started
    // again (true) hearing what comes in. Called on the GUI thread.
    virtual void OnListening(bool listening) { static_cast<void>(listening); }
};

// Threads: GUI thread only. The adapter is the event handler of the streams it sends through;
// it must exist before them and outlive every stream that queues events to it.
class CPortMIDI : public wxEvtHandler, public Tirra::Port::CPortMIDIBase
{
public:
    // modelID: the model byte of every frame (0x1A for the Kettro).
    explicit CPortMIDI(unsigned char modelID);
    ~CPortMIDI() override;

    // How long a stream stays in its service after the last hold went, in milliseconds: the
    // steps of a transfer follow each other within it.
    static constexpr int s_kReleaseGraceMs = 500;

    // Keeps the port's stream in its MIDI service while it lives; see SetReleaseWhenIdle.
    // Move-only; must not outlive the port.
    class CHold
    {
    public:
        CHold() = default;
        CHold(CHold&& other) noexcept : m_pPort(other.m_pPort) { other.m_pPort = nullptr; }
        CHold& operator=(CHold&& other) noexcept;
        CHold(const CHold&) = delete;
        CHold& operator=(const CHold&) = delete;
        ~CHold() { Reset(); }

        void Reset();
        explicit operator bool() const { return m_pPort != nullptr; }

    private:
        friend class CPortMIDI;
        explicit CHold(CPortMIDI& port) : m_pPort(&port) {} // counted by Hold

        CPortMIDI* m_pPort = nullptr; // not owned
    };

    // The stream to send through; not owned. Call ClearOutStream before that stream is
    // destroyed unless the next SetOutStream comes first: sending through a destroyed stream is
    // not possible, and without a stream every send returns -1.
    void SetOutStream(MIDI::CStream& stream);
    void ClearOutStream();

    // Off by default. On: a stream whose service wakes it in every cycle (JACK) leaves the
    // service s_kReleaseGraceMs after the last hold went, and comes back for the next hold
    // before that returns; the frame observer hears both (OnListening). Event-driven services
    // are left alone.
    void SetReleaseWhenIdle(bool release);
    // A request is on its way or its answer awaited: the stream must be in its service. The
    // first hold brings a released stream back before it returns.
    CHold Hold();
    // The stream is there to hear what comes in (false while released or without a stream).
    bool IsListening() const;
    // The observer of the frames of every port of the process (the window's port and the
    // probing ports of a search alike); not owned, null stops the reports. Received frames are
    // reported before they are checked, sent frames once a stream has taken them. GUI thread.
    static void SetFrameObserver(IFrameObserver* observer) { s_pObserver = observer; }

    // A received SysEx: to the framing as a bit stream of length * 8 bits.
    void OnEvntSysEx(MIDI::CEventSysEx& event);
    // A finished send: OnSendDone of the sending protocol, if that is still registered.
    void OnEvntSysExDone(MIDI::CEventSysExDone& event);

    void RegisterProtocol(Tirra::Port::CProtocolBase* protocol) override;
    void UnregisterProtocol(Tirra::Port::CProtocolBase* protocol) override;

    // There is no synchronous send: transmits nothing and returns 1 (-1 without stream).
    int Send(Tirra::Port::CProtocolBase* protocol, const Tirra::CBitStreamO& stream) override;
    // Sends the frame (the stream's buffer up to its cursor) asynchronously with the protocol as
    // user data; returns the transaction id, or -1 when nothing could be sent.
    int SendAsync(Tirra::Port::CProtocolBase* protocol, const Tirra::CBitStreamO& stream) override;
    int Reply(Tirra::Port::CProtocolBase*, const Tirra::CBitStreamO&) override { return 0; }
    int ReplyAsync(Tirra::Port::CProtocolBase*, const Tirra::CBitStreamO&) override { return -1; }

    int GetPeerRecvBufferSize() const override { return 1024; }
    // 0 "OK", 46 "MIDI Error", 47 "Not a Velmar MIDI Message", 48 "Unknown MIDI Message",
    // any other "Unknown MIDI Error".
    std::string GetNativeErrorString(const Tirra::Port::SResult& result) const override;

    // Hands bytes to the framing as if they had been received.
    void HandleData(const uint8_t* bytes, int length);
    // Called by a protocol client that drops the received frame it is handling: passed on to the
    // frame observer (OnFrameDropped) when the observer saw that frame, else ignored.
    void ReportDropped(const char* reason) const;
    // Reads nothing; returns 0.
    int Read(uint8_t*, int) { return 0; }
    // Frames of this maker addressed to another model, received so far, and the model byte of
    // the last one: what an instrument of another model (or one set to another id) answers.
    unsigned int GetOtherModelCnt() const { return m_nOtherModelCnt; }
    unsigned char GetOtherModel() const { return m_nOtherModel; }

private:
    void Unhold();
    void OnReleaseTimer(wxTimerEvent& event);
    void ReportListening();

    MIDI::CStream* m_pStream = nullptr; // not owned
    bool m_bReleaseWhenIdle = false;
    int m_nHolds = 0;
    bool m_bReportedListening = true; // what the observer was told last
    wxTimer m_releaseTimer;
    static inline IFrameObserver* s_pObserver = nullptr; // not owned
    bool m_bHandlingObserved = false; // the frame being handled was reported to the observer
    unsigned int m_nOtherModelCnt = 0;
    unsigned char m_nOtherModel = 0;

    wxDECLARE_EVENT_TABLE();
};

} // namespace Oskel::Port

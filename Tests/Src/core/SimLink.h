// The program's side of a MIDI connection to the stand-in instrument on this test program's
// private JACK server: the stand-in in-process, a MIDI stream on its two ports and the port
// adapter (with a tap on its sending side) as the stream's event handler.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <Oskel/MIDI/Stream.h>

#include "kettro-sim/Simulator.h"

#include "TapPort.h"

class CSimLink
{
public:
    // Opens the stand-in with a unique name, then the stream to it. Failures are test failures.
    explicit CSimLink(Sim::SOptions options = {});
    // A second program on the same MIDI ports: a stream and port adapter of its own, connected
    // to the stand-in of `instrument`, which must outlive this link.
    explicit CSimLink(CSimLink& instrument);
    ~CSimLink();
    CSimLink(const CSimLink&) = delete;
    CSimLink& operator=(const CSimLink&) = delete;

    bool IsOpen() const { return m_bOpen; }
    Sim::CSimulator& GetSim() { return *m_pSim; }
    Sim::CInstrument& GetInstrument() { return m_pSim->GetInstrument(); }
    CTapPort& GetPort() { return m_port; }
    Oskel::MIDI::CStream& GetStream() { return *m_pStream; }
    // The stand-in's log of every frame in and out so far.
    std::string GetLog();
    // Frames the stand-in received, answered or not.
    unsigned GetRequestCnt() { return GetInstrument().GetRequestCnt(); }

private:
    // Opens the stream to the stand-in; its ports then have `connections` connections each.
    void Connect(int connections);

    std::mutex m_mutex;
    std::string m_strLog;
    CSimLink* m_pLogOwner = this;               // the link that opened the stand-in
    std::unique_ptr<Sim::CSimulator> m_pOwnSim; // null on a second program's link
    Sim::CSimulator* m_pSim = nullptr;
    CTapPort m_port{true};
    std::unique_ptr<Oskel::MIDI::CStream> m_pStream;
    bool m_bOpen = false;
};

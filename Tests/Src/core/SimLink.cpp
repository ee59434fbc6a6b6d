/*
 * Runs a simulator in-process and joins a MIDI stream to its two ports. The first constructor
 * opens a simulator of its own and collects its log; the second borrows both from another link and
 * adds only a stream. Both end in Connect, which sets the open flag last, once JACK shows the
 * expected connections. A failure on the way is recorded with ADD_FAILURE and leaves IsOpen()
 * false.
 */
#include "SimLink.h"

#include <iostream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "JackServer.h"
#include "ScratchDir.h"

CSimLink::CSimLink(Sim::SOptions options)
{
    options.strName = Kettro::Test::UniqueName("Kettro");
    options.strApi = "jack";
    options.bVerbose = true;
    m_pOwnSim = std::make_unique<Sim::CSimulator>(options);
    m_pSim = m_pOwnSim.get();
    m_pSim->SetLog(
        [this](const std::string& line)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_strLog += line + '\n';
        });
    std::string error;
    if (!m_pSim->Open(&error))
    {
        ADD_FAILURE() << "stand-in did not open: " << error;
        return;
    }
    // One connection per port, this stream's own. The second constructor waits for 2, because the
    // first link's stream is still attached to the same ports.
    Connect(1);
}

// Copies the log owner instead of pointing at `instrument`, so a link made from a borrowing link
// still locks the mutex that guards the log.
CSimLink::CSimLink(CSimLink& instrument)
    : m_pLogOwner(instrument.m_pLogOwner), m_pSim(instrument.m_pSim)
{
    if (instrument.IsOpen())
        Connect(2);
}

void CSimLink::Connect(int connections)
{
    // The stream reads what the stand-in answers and writes to where it listens.
    const Oskel::MIDI::CStreamSpec spec(wxString::FromUTF8(m_pSim->GetOutputPortName()),
                                        wxString::FromUTF8(m_pSim->GetInputPortName()), 8, 2048);
    m_pStream = std::make_unique<Oskel::MIDI::CStream>(spec, &m_port, wxID_ANY);
    if (!m_pStream->IsOpen())
    {
        ADD_FAILURE() << "stream to the stand-in did not open";
        return;
    }
    m_port.SetOutStream(*m_pStream);
    // Regression: a test sent its first request before JACK had made the connection, and the
    // request was lost on a loaded machine.
    if (!Kettro::Test::WaitForJackConnections(
            {m_pSim->GetInputPortName(), m_pSim->GetOutputPortName()}, std::chrono::seconds(10),
            connections))
    {
        ADD_FAILURE() << "the stream's connections to the stand-in did not appear";
        return;
    }
    m_bOpen = true;
}

CSimLink::~CSimLink()
{
    // The stream goes first, while the simulator's ports and the event handler m_port still exist.
    m_pStream.reset();
    if (!m_pOwnSim)
        return;
    m_pOwnSim->Close();
    if (::testing::Test::HasFailure())
        std::cerr << "kettro-sim log:\n" << GetLog();
}

std::string CSimLink::GetLog()
{
    std::lock_guard<std::mutex> lock(m_pLogOwner->m_mutex);
    return m_pLogOwner->m_strLog;
}

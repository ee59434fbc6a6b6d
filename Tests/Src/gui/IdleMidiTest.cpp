// The main window connected to the stand-in and idle, in-process under Xvfb over a private JACK
// server with short periods: its ports leave the JACK graph between requests (their clients
// closed or inactive), come back for a Get, and the instrument is still followed while they are
// out.
#include "FrameFixture.h"
#include "MidiMonitor.h"

#include "JackServer.h"
#include "WxTest.h"

#include <jack/jack.h>

#include <wx/filename.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Kettro::Test;
using namespace std::chrono_literals;

// The JACK server first: the window opens its ports while the toolkit environment is up.
const auto& g_jack = UseJackServer("kettro-idle", 256);
const auto* const g_env = UseFrameApp();

void JackSilent(const char*) {}

struct SJackCloser
{
    void operator()(jack_client_t* client) const { jack_client_close(client); }
};

// What the server's graph holds of the window: a client of this test that only reads the graph.
class CGraph
{
public:
    CGraph()
    {
        jack_set_error_function(JackSilent);
        jack_status_t status{};
        m_pClient.reset(jack_client_open("idle-test-graph", JackNoStartServer, &status));
        if (!m_pClient)
            return;
        m_pProbeIn = jack_port_register(m_pClient.get(), "probe-in", JACK_DEFAULT_MIDI_TYPE,
                                        JackPortIsInput, 0);
        m_pProbeOut = jack_port_register(m_pClient.get(), "probe-out", JACK_DEFAULT_MIDI_TYPE,
                                         JackPortIsOutput, 0);
        if (m_pProbeIn == nullptr || m_pProbeOut == nullptr || jack_activate(m_pClient.get()) != 0)
            m_pClient.reset();
    }

    bool IsOpen() const { return m_pClient != nullptr; }

    // Connections of a port given by its full name; -1 when there is no such port.
    int Connections(const std::string& port) const
    {
        jack_port_t* handle = jack_port_by_name(m_pClient.get(), port.c_str());
        if (handle == nullptr)
            return -1;
        const char** names = jack_port_get_all_connections(m_pClient.get(), handle);
        int count = 0;
        while (names != nullptr && names[count] != nullptr)
            ++count;
        jack_free(names);
        return count;
    }

    // Ports of the window's clients (named after the program).
    int WindowPorts() const { return static_cast<int>(WindowPortNames().size()); }

    // Ports of the window whose client is in the process cycle: the server connects only ports
    // of active clients, so each is probed with a connection to a port of this client, taken
    // away again at once.
    int ActiveWindowPorts() const
    {
        int count = 0;
        for (const std::string& name : WindowPortNames())
        {
            jack_port_t* handle = jack_port_by_name(m_pClient.get(), name.c_str());
            if (handle == nullptr)
                continue;
            const bool output = (jack_port_flags(handle) & JackPortIsOutput) != 0;
            const std::string source = output ? name : jack_port_name(m_pProbeOut);
            const std::string sink = output ? jack_port_name(m_pProbeIn) : name;
            if (jack_connect(m_pClient.get(), source.c_str(), sink.c_str()) == 0)
            {
                jack_disconnect(m_pClient.get(), source.c_str(), sink.c_str());
                ++count;
            }
        }
        return count;
    }

private:
    std::vector<std::string> WindowPortNames() const
    {
        std::vector<std::string> list;
        const char** names = jack_get_ports(m_pClient.get(), "^Kettro Manager", nullptr, 0);
        for (size_t i = 0; names != nullptr && names[i] != nullptr; ++i)
            list.emplace_back(names[i]);
        jack_free(names);
        return list;
    }

    std::unique_ptr<jack_client_t, SJackCloser> m_pClient;
    jack_port_t* m_pProbeIn = nullptr; // owned by the client
    jack_port_t* m_pProbeOut = nullptr;
};

class IdleMidiTest : public CFrameFixture
{
protected:
    // Both stream clients are in the graph, connected to the stand-in.
    bool InGraph() const
    {
        return m_graph.WindowPorts() == 2 && m_graph.Connections(m_pSim->GetInputPortName()) == 1 &&
               m_graph.Connections(m_pSim->GetOutputPortName()) == 1;
    }
    // None of them is: no port of the window in the process cycle (gone, or kept by an inactive
    // client), nothing connected to the stand-in.
    bool OutOfGraph() const
    {
        return m_graph.ActiveWindowPorts() == 0 &&
               m_graph.Connections(m_pSim->GetInputPortName()) == 0 &&
               m_graph.Connections(m_pSim->GetOutputPortName()) == 0;
    }

    CGraph m_graph;
};

TEST_F(IdleMidiTest, IdleWindowLeavesTheGraphAndAGetRightAfterBringsItBackForTheTransfer)
{
    ASSERT_TRUE(m_graph.IsOpen());
    ASSERT_TRUE(PumpUntil([this] { return OutOfGraph(); }, 5s))
        << "window ports: " << m_graph.WindowPorts() << ", active: " << m_graph.ActiveWindowPorts();
    EXPECT_EQ(Connected(), "Connected");
    EXPECT_EQ(Status(), "Ready to roll");
    const auto since = g_pApp->GetMidiMonitor().GetNotListeningSince();
    ASSERT_TRUE(since.has_value());
    EXPECT_LE(*since, CMidiMonitor::Clock::now());

    const wxString archive = m_strFolder + "/idle.kxr_kitbank";
    m_frame->GetEngine()->GetManager()->PerfBankUpload(2, archive);
    bool heldThroughout = true;
    unsigned checks = 0;
    int activeAtStart = -1;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            if (!m_frame->GetEngine()->IsBusy())
                return true;
            // Between two requests too: the steps follow each other within the grace time.
            heldThroughout = heldThroughout && InGraph();
            // Once: the probe that tells kept inactive ports from active ones sees them active.
            if (checks == 0)
                activeAtStart = m_graph.ActiveWindowPorts();
            ++checks;
            return false;
        },
        60s));
    EXPECT_GT(checks, 0u);
    EXPECT_TRUE(heldThroughout);
    EXPECT_EQ(activeAtStart, 2);
    EXPECT_TRUE(Status().EndsWith(" Kits stored in bank archive.")) << Status();
    EXPECT_TRUE(wxFileName::FileExists(archive));
    EXPECT_FALSE(g_pApp->GetMidiMonitor().GetNotListeningSince().has_value());

    EXPECT_TRUE(PumpUntil([this] { return OutOfGraph(); }, 5s));
    EXPECT_TRUE(g_pApp->GetMidiMonitor().GetNotListeningSince().has_value());
}

TEST_F(IdleMidiTest, InstrumentUnpluggedAndBackWhileTheWindowIsOutOfTheGraphIsFollowed)
{
    ASSERT_TRUE(m_graph.IsOpen());
    ASSERT_TRUE(PumpUntil([this] { return OutOfGraph(); }, 5s));
    ASSERT_TRUE(Unplug()) << Status();
    ASSERT_TRUE(Replug()) << Status();
    EXPECT_TRUE(PumpUntil([this] { return Status() == "Ready to roll"; }, 10s)) << Status();
    // The new handshake went through, and the window leaves the graph again afterwards.
    EXPECT_TRUE(PumpUntil([this] { return OutOfGraph(); }, 5s));
    EXPECT_EQ(Connected(), "Connected");
}

} // namespace

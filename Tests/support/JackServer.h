// Private JACK servers for tests that need a real MIDI service.
//
// CJackServer starts `jackd` with the dummy driver under a name of its own, waits until the
// server accepts clients and points this process at it (JACK_DEFAULT_SERVER), so that every
// JACK client opened afterwards — RtMidi's included, and those of child processes — meets this
// server and no other. Tests running in parallel each get their own server.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <chrono>
#include <string>
#include <vector>
#include <sys/types.h>

#include "ChildProcess.h"
#include "ScratchDir.h"

namespace Kettro::Test
{

class CJackServer
{
public:
    struct SOptions
    {
        unsigned sampleRate = 48000;
        unsigned period = 256; // frames per period: 256 at 48 kHz is a 5.3 ms cycle
        bool realtime = true;  // real-time scheduling where permitted; without it otherwise
        unsigned readyTimeoutMs = 10000;
        bool setDefault = true; // export JACK_DEFAULT_SERVER=<name> while the server runs
    };

    // Starts a server named "<prefix>-<pid>-<n>", after reclaiming the registry rows of dead
    // servers (CJackRegistry). Throws std::runtime_error when jackd cannot be
    // started or does not accept clients within readyTimeoutMs.
    explicit CJackServer(const std::string& prefix = "kettro");
    CJackServer(const std::string& prefix, const SOptions& options);
    // Stops the server (SIGTERM, then SIGKILL after 5 s) and restores JACK_DEFAULT_SERVER.
    // The server's output goes to $TMPDIR/<name>.log, kept when KETTRO_JACK_KEEP_LOG is set.

    ~CJackServer();

    CJackServer(const CJackServer&) = delete;
    CJackServer& operator=(const CJackServer&) = delete;

    const std::string& GetName() const { return m_strName; }
    pid_t GetPid() const { return m_pProcess ? m_pProcess->GetPid() : -1; }
    // True while a JACK client can connect to the server.
    bool IsReachable() const;
    // Stops the server now (what the destructor does); later calls do nothing.
    void Stop();

    // True when a JACK client can connect to the server of that name, without starting one.
    // Prints nothing.
    static bool S_IsReachable(const std::string& name);

private:
    void Start(const SOptions& options);
    bool Launch(const std::string& jackd, const SOptions& options, bool bRealtime);

    std::string m_strName;
    std::string m_strLog;
    std::unique_ptr<CChildProcess> m_pProcess;
    bool m_bSetDefault = true;
    std::optional<CScopedEnv> m_defaultServer; // JACK_DEFAULT_SERVER while the server runs
};

// A gtest environment that holds one private server for the whole test program:
//   static auto* const g_jack = ::testing::AddGlobalTestEnvironment(new CJackEnvironment);
// Started before the first test, stopped after the last; GetServer() is valid in between.
class CJackEnvironment : public ::testing::Environment
{
public:
    explicit CJackEnvironment(std::string prefix = "kettro", CJackServer::SOptions options = {})
        : m_strPrefix(std::move(prefix)), m_options(options)
    {
    }

    void SetUp() override;
    void TearDown() override;

    CJackServer& GetServer() { return *m_pServer; }

private:
    std::string m_strPrefix;
    CJackServer::SOptions m_options;
    std::unique_ptr<CJackServer> m_pServer;
};

// Registers one private server for the whole test program, the first time it is called (later
// calls return the same environment), with a period of that many frames. A period of 1024
// frames (21 ms) keeps a loaded machine from missing cycles, in which JACK loses MIDI events.
//   const auto& g_jack = UseJackServer("kettro-clients", 1024);
CJackEnvironment& UseJackServer(const std::string& prefix, unsigned period = 256);

// Waits until each of the named JACK ports (full names) has at least `connections` connections
// on the server of JACK_DEFAULT_SERVER; false when the time runs out first. A test sends nothing
// before its connections exist: a frame sent earlier is lost.
bool WaitForJackConnections(const std::vector<std::string>& ports,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10),
                            int connections = 1);

} // namespace Kettro::Test

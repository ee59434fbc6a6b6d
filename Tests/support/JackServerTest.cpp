#include "JackRegistry.h"
#include "JackServer.h"
#include "ScratchDir.h"

#include <jack/jack.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>
#include <string>

using Kettro::Test::CJackServer;

namespace
{

std::string DefaultServer()
{
    const char* v = std::getenv("JACK_DEFAULT_SERVER");
    return v != nullptr ? v : "";
}

} // namespace

TEST(JackServer, AcceptsClientsThroughTheDefaultNameAndStopsCleanly)
{
    ::setenv("JACK_DEFAULT_SERVER", "outer", 1);
    {
        CJackServer server("jstest");
        EXPECT_TRUE(server.IsReachable());
        EXPECT_EQ(DefaultServer(), server.GetName());

        // A client that names no server meets this one.
        jack_status_t status{};
        jack_client_t* client = jack_client_open("probe", JackNoStartServer, &status);
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(jack_get_sample_rate(client), 48000u);
        EXPECT_EQ(jack_get_buffer_size(client), 256u);
        jack_client_close(client);

        const std::string name = server.GetName();
        server.Stop();
        EXPECT_FALSE(CJackServer::S_IsReachable(name));
        EXPECT_EQ(DefaultServer(), "outer");
    }
    EXPECT_EQ(DefaultServer(), "outer");
    ::unsetenv("JACK_DEFAULT_SERVER");
}

TEST(JackServer, TwoServersRunSideBySideUnderDifferentNames)
{
    CJackServer::SOptions quiet;
    quiet.setDefault = false;
    CJackServer a("jstest", quiet);
    CJackServer b("jstest", quiet);
    EXPECT_NE(a.GetName(), b.GetName());
    EXPECT_TRUE(a.IsReachable());
    EXPECT_TRUE(b.IsReachable());
    a.Stop();
    EXPECT_FALSE(a.IsReachable());
    EXPECT_TRUE(b.IsReachable());
}

namespace
{

using Kettro::Test::CJackRegistry;

bool Registered(const CJackRegistry& registry, pid_t pid)
{
    for (const auto& server : registry.List())
    {
        if (server.pid == pid)
            return true;
    }
    return false;
}

// A registry of our own in shared memory, laid out as libjack lays out its own: a 24-byte header
// (magic "JACK", header size 2136 at offset 16), then eight rows of 264 bytes (pid, name).
class CFakeRegistry
{
public:
    explicit CFakeRegistry(uint32_t magic = 0x4a41434b)
        : m_strName("/" + Kettro::Test::UniqueName("kettro-registry"))
    {
        const int fd = ::shm_open(m_strName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0 || ::ftruncate(fd, kSize) != 0)
            throw std::runtime_error("no shared memory for " + m_strName);
        void* p = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (p == MAP_FAILED)
            throw std::runtime_error("cannot map " + m_strName);
        m_pData = static_cast<unsigned char*>(p);
        const int32_t headerSize = 2136;
        std::memcpy(m_pData, &magic, sizeof magic);
        std::memcpy(m_pData + 16, &headerSize, sizeof headerSize);
    }
    ~CFakeRegistry()
    {
        ::munmap(m_pData, kSize);
        ::shm_unlink(m_strName.c_str());
    }
    CFakeRegistry(const CFakeRegistry&) = delete;
    CFakeRegistry& operator=(const CFakeRegistry&) = delete;

    const std::string& GetName() const { return m_strName; }
    void SetRow(int row, pid_t pid, const std::string& name)
    {
        unsigned char* p = m_pData + 24 + static_cast<std::ptrdiff_t>(row) * 264;
        const int32_t value = pid;
        std::memcpy(p, &value, sizeof value);
        std::memcpy(p + 4, name.c_str(), name.size() + 1);
    }

private:
    static constexpr size_t kSize = 4096;
    std::string m_strName;
    unsigned char* m_pData = nullptr;
};

// The pid of a process that has ended and been reaped.
pid_t DeadPid()
{
    Kettro::Test::CChildProcess child({"/bin/true"});
    const pid_t pid = child.GetPid();
    child.Wait(std::chrono::seconds(10));
    return pid;
}

} // namespace

// A killed server keeps its registry row, and eight such rows refuse every new server ("Too
// many servers already active"): the reaper clears dead servers' rows and no live one, and
// leaves a registry it does not know alone.
TEST(JackRegistry, ReapingClearsOnlyTheRowsOfDeadServers)
{
    const pid_t dead = DeadPid();
    const pid_t alive = ::getpid();
    {
        SCOPED_TRACE("dead rows between live ones");
        CFakeRegistry fake;
        fake.SetRow(0, alive, "jack-0:live-a:");
        fake.SetRow(1, dead, "jack-0:dead-b:");
        fake.SetRow(3, alive, "jack-0:live-c:");
        fake.SetRow(7, dead, "jack-0:dead-d:");
        const CJackRegistry registry(fake.GetName());
        ASSERT_EQ(registry.List().size(), 4u);
        EXPECT_EQ(registry.List()[1].strName, "jack-0:dead-b:");
        EXPECT_EQ(registry.ReapDead(), 2);
        ASSERT_EQ(registry.List().size(), 2u);
        EXPECT_EQ(registry.List()[0].strName, "jack-0:live-a:");
        EXPECT_EQ(registry.List()[1].strName, "jack-0:live-c:");
        EXPECT_EQ(registry.ReapDead(), 0);
    }
    {
        SCOPED_TRACE("a registry of another layout");
        CFakeRegistry fake(0x12345678);
        fake.SetRow(1, dead, "jack-0:dead-b:");
        const CJackRegistry registry(fake.GetName());
        EXPECT_TRUE(registry.List().empty());
        EXPECT_EQ(registry.ReapDead(), 0);
    }
    {
        SCOPED_TRACE("no registry at all");
        const CJackRegistry registry("/" + Kettro::Test::UniqueName("kettro-none"));
        EXPECT_TRUE(registry.List().empty());
        EXPECT_EQ(registry.ReapDead(), 0);
    }
}

// JACK's own registry has the layout the reaper knows: a running server is listed under its name.
TEST(JackRegistry, ListsARunningServerOfJackItself)
{
    CJackServer::SOptions quiet;
    quiet.setDefault = false;
    CJackServer server("jstest", quiet);
    const CJackRegistry registry;
    ASSERT_TRUE(Registered(registry, server.GetPid()));
    for (const auto& row : registry.List())
    {
        if (row.pid == server.GetPid())
        {
            EXPECT_NE(row.strName.find(":" + server.GetName() + ":"), std::string::npos);
        }
    }
}

#include "JackServer.h"

#include <jack/jack.h>

#include <cstdlib>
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

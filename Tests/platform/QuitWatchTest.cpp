#include "Oskel/Platform/QuitWatch.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

#include <gtest/gtest.h>

namespace Platform = Oskel::Platform;

namespace
{

// Counts the requests the watch reports and lets the test wait for them.
class CRequests
{
public:
    void Add()
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        ++m_nCount;
        m_changed.notify_all();
    }
    bool WaitFor(int count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return m_nCount >= count; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_nCount = 0;
};

// A `kill`, Ctrl+C and a closed terminal each reach the watch instead of ending the process;
// once the watch is gone the handling before it is back.
TEST(PlatformQuitWatch, EachQuitSignalIsReportedAndTheOldHandlingComesBack)
{
    const auto previous = std::signal(SIGHUP, SIG_IGN);
    CRequests requests;
    {
        Platform::CQuitWatch watch([&] { requests.Add(); });
        int expected = 0;
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        {
            SCOPED_TRACE(signal);
            ASSERT_EQ(std::raise(signal), 0);
            EXPECT_TRUE(requests.WaitFor(++expected));
        }
    }
    EXPECT_EQ(std::signal(SIGHUP, previous), SIG_IGN);
}

} // namespace

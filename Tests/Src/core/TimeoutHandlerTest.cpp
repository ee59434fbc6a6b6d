#include <atomic>
#include <chrono>

#include <gtest/gtest.h>

#ifdef __linux__
#include <dlfcn.h>
#include <sys/time.h>
#endif

#include <Oskel/Port/TimeoutHandler.h>

#include "WxTest.h"

namespace
{

using namespace Kettro::Test;
using namespace std::chrono_literals;

const auto& g_wx = UseWx();

using Clock = std::chrono::steady_clock;

class CRecorder : public Oskel::Port::CTimeoutHandlerEx
{
public:
    int first = 0;
    int second = 0;
    Clock::time_point firstAt;
    Clock::time_point secondAt;

protected:
    void OnTimeout() override
    {
        ++first;
        firstAt = Clock::now();
    }
    void OnTimeoutSecond() override
    {
        ++second;
        secondAt = Clock::now();
    }
};

long long MsSince(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
}
} // namespace

#ifdef __linux__
namespace
{
// How far the wall clock runs ahead of the true time, in microseconds.
std::atomic<long long> g_wallClockAheadUs{0};
} // namespace

// The wall clock as this program reads it: the toolkit's timers outside a display follow it.
// It stands in for the C library's own, which it asks first, so that a test can move it ahead
// as a loaded virtual machine's clock corrections do.
extern "C" int gettimeofday(struct timeval* __restrict tv, void* __restrict tz) noexcept
{
    using TReal = int (*)(struct timeval*, void*);
    static const auto real = reinterpret_cast<TReal>(::dlsym(RTLD_NEXT, "gettimeofday"));
    const int result = real(tv, tz);
    const long long ahead = g_wallClockAheadUs.load();
    if (result == 0 && ahead != 0) // tv is never null (the C library says so)
    {
        const long long us = tv->tv_usec + ahead;
        tv->tv_sec += us / 1000000;
        tv->tv_usec = us % 1000000;
    }
    return result;
}

// The wall clock jumps ahead while both timers run: neither fires before its time has passed.
TEST(TimeoutHandlerTest, NeitherTimerFiresBeforeItsTimeWhenTheWallClockJumpsAhead)
{
    CEventLoop loop;
    CRecorder timer;
    const auto start = Clock::now();
    timer.StartTimer(300);
    timer.StartTimerSecond(300);
    g_wallClockAheadUs = 200000;
    const bool fired = loop.RunUntil([&] { return timer.first > 0 && timer.second > 0; }, 2000ms);
    g_wallClockAheadUs = 0;
    ASSERT_TRUE(fired);
    EXPECT_GE(MsSince(start, timer.firstAt), 300);
    EXPECT_GE(MsSince(start, timer.secondAt), 300);
    loop.RunFor(100ms);
    EXPECT_EQ(timer.first, 1);
    EXPECT_EQ(timer.second, 1);
}
#endif

TEST(TimeoutHandlerTest, FiresOnceAfterTheTimeAndRestartMovesTheDeadline)
{
    CEventLoop loop;
    CRecorder timer;
    const auto start = Clock::now();
    timer.StartTimer(100);
    loop.RunFor(60ms);
    timer.StartTimer(100); // restart: the deadline moves to 160 ms after start
    ASSERT_TRUE(loop.RunUntil([&] { return timer.first > 0; }, 2000ms));
    EXPECT_GE(MsSince(start, timer.firstAt), 155);
    loop.RunFor(250ms);
    EXPECT_EQ(timer.first, 1) << "one-shot";
    EXPECT_FALSE(timer.IsRunning());
}

TEST(TimeoutHandlerTest, StopPreventsTheTimeoutAndIsHarmlessWhenIdle)
{
    CEventLoop loop;
    CRecorder timer;
    timer.StopTimer();
    timer.StopTimerIfRunning();
    timer.StartTimer(50);
    timer.StopTimerIfRunning();
    timer.StartTimer(50);
    timer.StopTimer();
    loop.RunFor(150ms);
    EXPECT_EQ(timer.first, 0);
}

TEST(TimeoutHandlerTest, SecondTimerIsIndependentAndNotRestartedWhileRunning)
{
    CEventLoop loop;
    CRecorder timer;
    EXPECT_TRUE(timer.StartTimerSecond(80));
    EXPECT_FALSE(timer.StartTimerSecond(5000)); // left alone, still due after 80 ms
    timer.StartTimer(400);
    ASSERT_TRUE(loop.RunUntil([&] { return timer.second > 0; }, 1000ms));
    EXPECT_EQ(timer.first, 0);
    ASSERT_TRUE(loop.RunUntil([&] { return timer.first > 0; }, 2000ms));
    EXPECT_EQ(timer.second, 1);

    EXPECT_TRUE(timer.StartTimerSecond(50));
    timer.StopTimerSecondIfRunning();
    timer.StopTimerSecond();
    loop.RunFor(120ms);
    EXPECT_EQ(timer.second, 1);
}

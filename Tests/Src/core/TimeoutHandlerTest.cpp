#include <chrono>

#include <gtest/gtest.h>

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

protected:
    void OnTimeout() override
    {
        ++first;
        firstAt = Clock::now();
    }
    void OnTimeoutSecond() override { ++second; }
};

long long MsSince(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
}
} // namespace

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

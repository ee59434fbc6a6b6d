// JACK ends its client threads by cancelling them asynchronously; a thread cancelled inside code
// that may not throw aborts the whole program. Our callbacks hold cancellation off.
#include "MIDI/JackPort.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

std::atomic<bool> g_started{false};
std::atomic<bool> g_cancelSent{false};
std::atomic<bool> g_bodyDone{false};

// Busy in a frame that may not throw when its thread is cancelled, as the toolkit's code was
// when the server went away.
void BusyBody(void*) noexcept
{
    g_started = true;
    while (!g_cancelSent)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a cancellation point too
    g_bodyDone = true;
}

void* CallbackThread(void*)
{
    pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr); // as JACK's threads run
    Oskel::MIDI::Service::HoldingOffCancel(&BusyBody, nullptr);
    for (;;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

TEST(JackCallbacks, ACancelWhileTheCallbackRunsEndsTheThreadOnlyAfterIt)
{
    pthread_t thread{};
    ASSERT_EQ(pthread_create(&thread, nullptr, &CallbackThread, nullptr), 0);
    while (!g_started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(pthread_cancel(thread), 0);
    g_cancelSent = true;
    // The thread ends (a cancel lost would keep it sleeping, and the join waiting), and the
    // program is still here.
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    EXPECT_TRUE(g_bodyDone);
}

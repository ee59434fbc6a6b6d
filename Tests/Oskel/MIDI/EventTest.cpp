// Event classes and transaction ids.
#include "Oskel/MIDI/Event.h"
#include "Oskel/MIDI/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

using namespace Oskel::MIDI;

TEST(MIDIEvents, TypesAreDistinctAndAllocatedInOrder)
{
    // Event types are numbers given out at run time, so only their order is compared, not fixed
    // values.
    EXPECT_LT(static_cast<int>(wxEVT_MIDI), static_cast<int>(wxEVT_SYSEX));
    EXPECT_LT(static_cast<int>(wxEVT_SYSEX), static_cast<int>(wxEVT_SYSEX_DONE));
    EXPECT_EQ(CEventMsg().GetEventType(), wxEVT_MIDI);
    EXPECT_EQ(CEventSysEx().GetEventType(), wxEVT_SYSEX);
    EXPECT_EQ(CEventSysExDone().GetEventType(), wxEVT_SYSEX_DONE);
    EXPECT_EQ(CEventSysEx().GetId(), -1);
}

// wxWidgets clones an event to queue it for later, so a clone must stay usable after its original
// and the sender's buffer are gone.
TEST(MIDIEvents, SysExCloneOwnsItsOwnBytes)
{
    std::vector<uint8_t> bytes = {0xF0, 0x7D, 0x01, 0xF7};
    auto original = std::make_unique<CEventSysEx>(bytes.data(), 4, true);
    original->SetId(12);
    bytes[2] = 0x55; // the event copied the bytes when it was made
    std::unique_ptr<wxEvent> clone(original->Clone());
    // The original is destroyed before the clone is read, so a clone that merely shared its buffer
    // would now point to freed memory.
    original.reset();

    // The cast fails if Clone returned a plain base event rather than the derived type.
    auto* pSysEx = dynamic_cast<CEventSysEx*>(clone.get());
    ASSERT_NE(pSysEx, nullptr);
    int32_t length = 0;
    const uint8_t* p = pSysEx->GetSysEx(&length);
    ASSERT_EQ(length, 4);
    EXPECT_EQ(std::vector<uint8_t>(p, p + length), (std::vector<uint8_t>{0xF0, 0x7D, 0x01, 0xF7}));
    EXPECT_TRUE(pSysEx->IsValid());
    EXPECT_EQ(pSysEx->GetId(), 12);
}

TEST(MIDIEvents, DefaultsAndClonesCarryTheFields)
{
    const CEventSysEx empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_EQ(empty.GetSysEx(), nullptr);

    const CEventSysExDone none;
    EXPECT_EQ(none.GetTransactionID(), -1);
    EXPECT_EQ(none.GetUserData(), nullptr);

    // Only the address of token matters: the user data must come back as the same pointer.
    int token = 0;
    // The temporary dies at the end of this statement, so the clone has to carry the fields
    // itself.
    std::unique_ptr<wxEvent> done(CEventSysExDone(7, &token).Clone());
    EXPECT_EQ(static_cast<CEventSysExDone*>(done.get())->GetTransactionID(), 7);
    EXPECT_EQ(static_cast<CEventSysExDone*>(done.get())->GetUserData(), &token);

    CEventMsg msg;
    msg.SetMsg(0x90, 0x3C, 0x64);
    std::unique_ptr<wxEvent> msgClone(msg.Clone());
    auto* pMsg = static_cast<CEventMsg*>(msgClone.get());
    EXPECT_EQ(pMsg->GetStatus(), 0x90);
    EXPECT_EQ(pMsg->GetData1(), 0x3C);
    EXPECT_EQ(pMsg->GetData2(), 0x64);
}

TEST(TransactionID, IdsAreUniqueAndConsecutiveAcrossThreads)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    // All inner vectors exist before the threads start and each thread appends only to its own, so
    // no lock is needed; the results are read after the joins.
    std::vector<std::vector<int32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&ids, t]
            {
                for (int i = 0; i < kPerThread; ++i)
                    ids[t].push_back(GetNextTransactionID());
            });
    for (auto& th : threads)
        th.join();

    std::vector<int32_t> all;
    for (const auto& v : ids)
    {
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end())); // increasing within each thread
        all.insert(all.end(), v.begin(), v.end());
    }
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), size_t(kThreads * kPerThread));
    // The first id may be above 1, because other tests in the same process may have drawn ids
    // already.
    EXPECT_GE(all.front(), 1);
    // Over the 8000 sorted ids a step of exactly one rules out both a duplicate (step 0) and a gap
    // (step 2 or more).
    for (size_t i = 1; i < all.size(); ++i)
        ASSERT_EQ(all[i], all[i - 1] + 1);
}

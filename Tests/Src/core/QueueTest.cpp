/*
 * Runs the transfer queue with small logging steps and checks order, lifetime, result texts and
 * progress. Each test adds steps and calls Process, which discards the step before and starts the
 * next; the shared log then shows what ran, what received data and when each step was destroyed.
 * The last test leaves the queue out and executes the real pack and unpack steps on scratch
 * folders, comparing the bytes that come back.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Oskel/FileSystem/FileSystem.h>

#include "Queue/Entries.h"
#include "Queue/Queue.h"
#include "ScratchDir.h"
#include "WxTest.h"

namespace
{
// The pack steps use the toolkit's files and conversions.
const auto& g_wx = Kettro::Test::UseWx();

// A step that records its life in a shared log.
class CStep : public Queue::CQueueEntryBase
{
public:
    // Keeps a reference to the log and writes to it even while being destroyed, so the log has to
    // outlive the queue that owns the step. The tests therefore declare the log before the queue.
    CStep(std::vector<std::string>& log, std::string name, bool sync,
          Queue::EResult result = Queue::eSuccess)
        : m_log(log), m_name(std::move(name)), m_bSync(sync), m_result(result)
    {
    }
    // The "~" entry makes the moment visible at which the queue lets go of a step.
    ~CStep() override { m_log.push_back("~" + m_name); }

    Queue::EResult Execute() override
    {
        m_log.push_back("run " + m_name);
        // The text is set on failure only, so a successful step keeps the one its base class
        // starts with.
        if (m_result != Queue::eSuccess)
            SetResultString(m_name + " broke");
        return m_result;
    }
    Queue::EResult OnData(const Protocol::ProgDump::IProgDump::SData& data) override
    {
        // Records the size alone, so seven bytes for step a give "data a 7".
        m_log.push_back("data " + m_name + " " + std::to_string(data.nSize));
        return Queue::eSuccess;
    }
    bool IsSynchronous() const override { return m_bSync; }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
    bool m_bSync;
    Queue::EResult m_result;
};

std::unique_ptr<CStep> Step(std::vector<std::string>& log, const std::string& name,
                            bool sync = false, Queue::EResult result = Queue::eSuccess)
{
    return std::make_unique<CStep>(log, name, sync, result);
}
} // namespace

TEST(QueueTest, EmptyQueueIsEmptyAtOnce)
{
    Queue::CQueue queue;
    // With no steps there is nothing to divide by, and progress still has to be a plain 0.
    EXPECT_EQ(queue.GetProgress(), 0u);
    EXPECT_EQ(queue.Process(), Queue::eQueueEmpty);
    EXPECT_EQ(queue.Process(), Queue::eQueueEmpty);
}

TEST(QueueTest, RunsStepsInOrderAndDiscardsEachAtTheNextProcess)
{
    // Declared outside the inner block so that it survives the queue and can be read after the
    // queue's destructor has run.
    std::vector<std::string> log;
    {
        Queue::CQueue queue;
        queue.Add(Step(log, "a"));
        queue.Add(Step(log, "b", true));
        queue.Add(Step(log, "c"));
        queue.Add(Step(log, "never"));

        EXPECT_EQ(queue.Process(), Queue::eSuccess);
        // Step a is not synchronous, so having run does not complete it; it stays current and
        // receives the data below. Step b is synchronous and counts as completed as soon as
        // Process returns.
        EXPECT_FALSE(queue.IsActionCompleted());
        Protocol::ProgDump::IProgDump::SData data;
        data.nSize = 7;
        EXPECT_EQ(queue.OnData(data), Queue::eSuccess);
        EXPECT_EQ(queue.Process(), Queue::eSuccess);
        EXPECT_TRUE(queue.IsActionCompleted());
        EXPECT_EQ(queue.Process(), Queue::eSuccess);
        // "~a" stands before "run b": the old step is gone before the new one runs. There is no
        // "~c" yet, because c is still the current step.
        EXPECT_EQ(log,
                  (std::vector<std::string>{"run a", "data a 7", "~a", "run b", "~b", "run c"}));
        // Leaves only the entries that the queue's destructor adds.
        log.clear();
    }
    // The queue's end discards the current step and every step not yet started.
    EXPECT_EQ(log, (std::vector<std::string>{"~c", "~never"}));
}

TEST(QueueTest, FailingStepGivesItsResultText)
{
    std::vector<std::string> log;
    Queue::CQueue queue;
    queue.Add(Step(log, "bad", false, Queue::eError));
    EXPECT_EQ(queue.Process(), Queue::eError);
    EXPECT_EQ(queue.GetExecuteResultString(), "bad broke");
}

TEST(QueueTest, StepResultTextStartsAsUnknownError)
{
    std::vector<std::string> log;
    Queue::CQueue queue;
    queue.Add(Step(log, "ok"));
    queue.Process();
    // The step succeeded and set no text, so this is the initial value and does not mean that
    // anything failed.
    EXPECT_EQ(queue.GetExecuteResultString(), "Unknown error");
}

TEST(QueueTest, ResultTexts)
{
    EXPECT_EQ(Queue::CQueue::GetResultString(Queue::eSuccess), "Success");
    EXPECT_EQ(Queue::CQueue::GetResultString(Queue::eQueueEmpty), "Queue is empty");
    EXPECT_EQ(Queue::CQueue::GetResultString(Queue::eError), "Error");
    // Values without a text of their own, here 2 and 99, get the fallback.
    EXPECT_EQ(Queue::CQueue::GetResultString(Queue::EResult(2)), "Unknown error");
    EXPECT_EQ(Queue::CQueue::GetResultString(Queue::EResult(99)), "Unknown error");
}

// The division is done in single precision: 1/50 is slightly below 0.02 there.
TEST(QueueTest, ProgressIsTheTruncatedShareOfStepsStarted)
{
    // A Get: 50 fetches and the pack step, after 0, 1, 2, ... 51 steps started.
    const std::vector<unsigned int> get = {0,  1,  3,  5,  7,  9,  11, 13, 15, 17, 19, 21, 23,
                                           25, 27, 29, 31, 33, 35, 37, 39, 41, 43, 45, 47, 49,
                                           50, 52, 54, 56, 58, 60, 62, 64, 66, 68, 70, 72, 74,
                                           76, 78, 80, 82, 84, 86, 88, 90, 92, 94, 96, 98, 100};
    struct SCase
    {
        unsigned int steps;
        unsigned int started;
        unsigned int expected;
    };
    std::vector<SCase> cases = {
        {50, 1, 1},                 // 1/50 in single precision is below 0.02
        {50, 5, 10},                // 5/50 is just above 0.1
        {50, 50, 100}, {1, 1, 100}, // a Send of one program
        {3, 2, 66},                 // thirds truncate
    };
    // The index into the table is the number of steps started. For example, 2 of 51 is 3.92
    // percent and gives 3, and 26 of 51 is 50.98 and gives 50, which is why the table goes from 49
    // to 50 there and not to 51.
    for (unsigned int started = 0; started < get.size(); ++started)
        cases.push_back({51, started, get[started]});

    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.started) + " of " + std::to_string(c.steps));
        std::vector<std::string> log;
        Queue::CQueue queue;
        for (unsigned int i = 0; i < c.steps; ++i)
            queue.Add(Step(log, std::to_string(i), true));
        // Progress counts a step once Process has started it, so the last of these calls already
        // brings a full queue to 100, although that step has not been discarded yet.
        for (unsigned int i = 0; i < c.started; ++i)
            ASSERT_EQ(queue.Process(), Queue::eSuccess);
        EXPECT_EQ(queue.GetProgress(), c.expected);
    }
}

// The pack step of a Get: a file at the archive's path stays when replacing is refused, and
// what the unpack step would refuse (a program beyond the bank's limits) is never packed.
TEST(QueueTest, PackStepReplacesOnlyWhenAllowedAndPacksOnlyWhatUnpacks)
{
    using Kettro::Test::Bytes;
    using Kettro::Test::Wx;
    using Oskel::Zip::EReplace;
    struct SCase
    {
        const char* what;
        bool existing;
        EReplace replace;
        size_t programSize;
        const char* error; // part of the detail text, "" for success
    };
    // One byte over the unpack step's own constant, so the case follows if that limit is changed.
    const size_t tooLarge = static_cast<size_t>(Queue::CFolderUnzip::s_kMaxEntrySize) + 1;
    const SCase cases[] = {
        {"new archive, replacing refused", false, EReplace::eRefused, 288, ""},
        {"over a file, replacing allowed", true, EReplace::eAllowed, 288, ""},
        {"over a file, replacing refused", true, EReplace::eRefused, 288, "already exists"},
        {"a program beyond the limit", false, EReplace::eAllowed, tooLarge, "too large"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Fresh folders for each case, so no archive is left from the one before. The archive goes
        // to a folder of its own, which keeps it out of the folder being packed.
        Kettro::Test::CScratchDir bank;
        Kettro::Test::CScratchDir work;
        const Bytes program(c.programSize, 0x5A);
        Kettro::Test::WriteBytes(bank.Sub("Kit 000.kxrk"), program);
        const std::string archive = work.Sub("bank.kxr_kitbank");
        const Bytes old = {1, 2, 3};
        if (c.existing)
            Kettro::Test::WriteBytes(archive, old);

        Queue::CFolderZip pack(Wx(bank.Path()), Wx(archive), c.replace);
        const Queue::EResult result = pack.Execute();
        if (*c.error != 0)
        {
            EXPECT_EQ(result, Queue::eError);
            EXPECT_NE(pack.GetDetailString().Find(c.error), wxNOT_FOUND) << pack.GetDetailString();
            // A failed pack must not change what is there: no archive appears for the program that
            // is too large, and a file that was there keeps its three old bytes.
            EXPECT_EQ(Kettro::Test::Exists(archive), c.existing);
            if (c.existing)
            {
                EXPECT_EQ(Kettro::Test::ReadBytes(archive), old);
            }
            continue;
        }
        // Stops the test here on failure, since the steps below need the archive.
        ASSERT_EQ(result, Queue::eSuccess) << pack.GetDetailString();
        Queue::CFolderUnzip unpack(Wx(archive), Wx(work.Sub("unpacked")));
        ASSERT_TRUE(Oskel::FileSystem::Fix_CreateDir(Wx(work.Sub("unpacked"))));
        ASSERT_EQ(unpack.Execute(), Queue::eSuccess) << unpack.GetResultString();
        // The bank folder held a single file, so exactly one has to come back, with the same
        // bytes.
        ASSERT_EQ(unpack.GetFiles().size(), 1u);
        EXPECT_EQ(Kettro::Test::ReadBytes(unpack.GetFiles()[0].ToStdString()), program);
    }
}

// The child-process fixture: what it promises every test that starts a program.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Kettro::Test::CChildProcess;
using namespace std::chrono_literals;

namespace
{

CChildProcess::SOptions Piped()
{
    CChildProcess::SOptions options;
    options.bPipeStdin = true;
    options.bPipeStdout = true;
    return options;
}

// True once the process is gone or a zombie nobody reaps (in a container, pid 1 may not).
bool IsGone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidField, name, state;
    return !(stat >> pidField >> name >> state) || state == "Z";
}

} // namespace

TEST(ChildProcess, TalksThroughItsPipesAndIsReapedWithItsExitStatus)
{
    CChildProcess child({"/bin/sh", "-c", "read x; echo got $x; exit 3"}, Piped());
    const pid_t pid = child.GetPid();
    ASSERT_TRUE(child.Write("hello\n"));
    std::string line;
    ASSERT_TRUE(child.ReadLine(line, 5s));
    EXPECT_EQ(line, "got hello");
    EXPECT_EQ(child.Wait(5s), 3);
    EXPECT_FALSE(child.IsRunning());
    EXPECT_EQ(child.Stop(), 3) << "later calls give the same status";
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << "already reaped";
    EXPECT_EQ(errno, ECHILD);
}

TEST(ChildProcess, ProgramThatCannotRunIsAnErrorAtOnce)
{
    try
    {
        CChildProcess child({"/nonexistent/kettro-program"});
        FAIL() << "started a program that does not exist";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }
}

// Regression: a descriptor the test held open (here one without close-on-exec) reached every
// child, so a pipe's reader never saw the end of its input.
TEST(ChildProcess, InheritsNoDescriptorOfTheTestButItsStandardStreams)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0); // no O_CLOEXEC on purpose
    const std::string probe = "for fd in 0 1 2 " + std::to_string(fds[0]) + " " +
                              std::to_string(fds[1]) +
                              "; do test -e /proc/$$/fd/$fd && printf \"$fd \"; done; echo";
    CChildProcess child({"/bin/sh", "-c", probe}, Piped());
    std::string line;
    ASSERT_TRUE(child.ReadLine(line, 5s));
    EXPECT_EQ(line, "0 1 2 ");
    EXPECT_EQ(child.Wait(5s), 0);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(ChildProcess, DiesWithTheProcessThatStartedIt)
{
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0)
    {
        // A test process that crashes: it starts a child and ends without any clean-up.
        CChildProcess child({"/bin/sleep", "60"});
        const pid_t pid = child.GetPid();
        (void)!::write(report[1], &pid, sizeof pid);
        ::_exit(0);
    }
    ::close(report[1]);
    pid_t grandchild = -1;
    ASSERT_EQ(::read(report[0], &grandchild, sizeof grandchild),
              static_cast<ssize_t>(sizeof grandchild));
    ::close(report[0]);
    ASSERT_EQ(::waitpid(parent, nullptr, 0), parent);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!IsGone(grandchild) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(IsGone(grandchild)) << "pid " << grandchild << " outlived its parent";
}

TEST(ChildProcess, StopKillsAChildThatIgnoresTheStopSignal)
{
    CChildProcess::SOptions options = Piped();
    options.stopGrace = 200ms;
    CChildProcess child({"/bin/sh", "-c", "trap '' TERM; echo up; read x"}, options);
    std::string line;
    ASSERT_TRUE(child.ReadLine(line, 5s));
    ASSERT_EQ(line, "up");
    EXPECT_EQ(child.Stop(), 128 + SIGKILL);
    EXPECT_FALSE(child.IsRunning());
}

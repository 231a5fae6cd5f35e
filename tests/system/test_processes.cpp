/*
 * Checks the process queries against this test process and children it forks. CPU ticks must grow
 * with work, and the start time must fall within the last day in epoch seconds. Every query must
 * come back empty for a child that has ended and been reaped. A two-level process tree holding
 * memory shows that residentBytesOfTree counts a grandchild's memory.
 */
#include "processMemory.h"
#include "processes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include <signal.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(processes, TellAboutARunningProcessAndNothingOfAnEndedOne)
{
    // Work enough for the tick counter to move.
    const auto before = cpuTicksOf(::getpid());
    ASSERT_TRUE(before);
    // volatile keeps the busy loop from being optimized away, so about 100 ms of CPU time is
    // really spent.
    volatile unsigned long long sum = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < until)
        sum = sum + 1;
    EXPECT_GT(*cpuTicksOf(::getpid()), *before);

    const auto started = processStartOf(::getpid());
    ASSERT_TRUE(started);
    EXPECT_LE(*started, static_cast<long long>(std::time(nullptr)));
    EXPECT_GT(*started, static_cast<long long>(std::time(nullptr)) - 24 * 3600);

    // The child exits at once and is reaped, so its pid no longer names any process.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(cpuTicksOf(child));
    EXPECT_FALSE(processStartOf(child));
    EXPECT_FALSE(parentOf(child));
    EXPECT_FALSE(residentBytesOfTree(child));
}

TEST(processes, CountTheMemoryOfAProcessAndOfWhatItStarted)
{
    // A child whose own child holds 64 MB: the memory is the tree's, not the child's.
    constexpr std::size_t Held = 64 << 20;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0); // one group, so that one kill ends both
        if (::fork() == 0) {
            std::vector<char> block(Held);
            // Writing every byte makes the pages resident, so the 64 MB shows in the resident
            // size.
            std::memset(block.data(), 1, block.size());
            // The pipe byte is sent only after the memory is touched. The parent's read blocks
            // until then, so the measurement sees it.
            if (::write(ready[1], "x", 1) != 1)
                ::_exit(1);
            ::pause();
        }
        ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    // Measured while both processes are still alive, before the kill.
    const auto tree = residentBytesOfTree(child);
    const auto parent = parentOf(child);
    ::kill(-child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_TRUE(tree);
    EXPECT_GE(*tree, static_cast<std::int64_t>(Held));
    EXPECT_EQ(parent, ::getpid());
}

} // namespace

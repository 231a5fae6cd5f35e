#include "processes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(processes, TellAboutARunningProcessAndNothingOfAnEndedOne)
{
    // Work enough for the tick counter to move.
    const auto before = cpuTicksOf(::getpid());
    ASSERT_TRUE(before);
    volatile unsigned long long sum = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < until)
        sum = sum + 1;
    EXPECT_GT(*cpuTicksOf(::getpid()), *before);

    const auto started = processStartOf(::getpid());
    ASSERT_TRUE(started);
    EXPECT_LE(*started, static_cast<long long>(std::time(nullptr)));
    EXPECT_GT(*started, static_cast<long long>(std::time(nullptr)) - 24 * 3600);

    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(cpuTicksOf(child));
    EXPECT_FALSE(processStartOf(child));
}

} // namespace

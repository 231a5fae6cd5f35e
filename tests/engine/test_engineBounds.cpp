// The engine's time bounds on their own: no engine starts.

#include "engineBounds.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

TEST(EngineBounds, ADocumentsBudgetGrowsWithItsSizeUpToTheCap)
{
    const struct { std::int64_t bytes; std::chrono::milliseconds budget; } cases[] = {
        {0, DocumentBudgetBase},
        {1500, DocumentBudgetBase},
        {100 << 10, DocumentBudgetBase + 100 * DocumentBudgetPerKilobyte},
        {1LL << 40, CallCap},
    };
    for (const auto &c : cases)
        EXPECT_EQ(documentBudgetOf(c.bytes).count(), c.budget.count()) << c.bytes;
    // Whole seconds, as the messages name it.
    EXPECT_EQ(documentBudgetOf(1234567).count() % 1000, 0);
}

// Every step of a document draws on one budget; the engine's own start or
// renewal within a step does not.
TEST(EngineBounds, ADocumentsBudgetIsSharedByItsStepsAndStopsWhileTheEngineStarts)
{
    WorkerLink link;
    const CallBounds call{30s, 15min};
    link.setBounds(call);
    link.setDocumentBudget(DocumentBudget{5s, Clock::now() - 1ms});
    const auto reason = link.overdueReason();
    ASSERT_TRUE(reason);
    EXPECT_EQ(*reason,
              "The conversion engine was still busy with the document after 5 seconds (its time budget) and was stopped");

    link.setDocumentBudget(DocumentBudget{5s, Clock::now() + 1h});
    EXPECT_FALSE(link.overdueReason());
    const auto before = link.documentBudget()->deadline;
    link.setBound(60s); // the engine starts
    std::this_thread::sleep_for(20ms);
    link.setBound(60s); // and restarts: the pause began at the first
    link.setBounds(call);
    EXPECT_GE(link.documentBudget()->deadline - before, 20ms);

    // Out of time while the engine starts: only the start's own bound counts.
    link.setDocumentBudget(DocumentBudget{5s, Clock::now() - 1ms});
    link.setBound(60s);
    EXPECT_FALSE(link.overdueReason());

    // A step of no document has none.
    link.setDocumentBudget(std::nullopt);
    link.setBounds(call);
    EXPECT_FALSE(link.overdueReason());
}

} // namespace

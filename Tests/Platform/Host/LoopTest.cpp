#include "Support/HostTest.h"

#include <thread>

namespace {

class LoopTest : public HostTest {
protected:
    Host::Loop& loop() { return host().loop; }

    // Notes the name and the moment of each task that runs.
    Host::Loop::Task Note(const std::wstring& name)
    {
        return [this, name] { ran.push_back(name + L"@" + std::to_wstring(loop().Now())); };
    }

    std::vector<std::wstring> ran;
};

TEST_F(LoopTest, VirtualTimeRunsEachTimerAtItsMomentInArmingOrder)
{
    const auto late = loop().After(30, Note(L"late"));
    const auto first = loop().After(10, Note(L"first"));
    const auto second = loop().After(10, Note(L"second"));
    Host::Loop::Timer armedByTimer;
    const auto arming = loop().After(20, [&] { armedByTimer = loop().After(5, Note(L"armed")); });

    loop().Advance(29);
    EXPECT_EQ(ran, (std::vector<std::wstring>{L"first@10", L"second@10", L"armed@25"}));
    EXPECT_EQ(loop().Now(), 29u);

    loop().Advance(1);
    EXPECT_EQ(ran.back(), L"late@30");
}

TEST_F(LoopTest, DroppingATimerCancelsIt)
{
    auto cancelled = loop().After(10, Note(L"cancelled"));
    Host::Loop::Timer selfCancelling;
    selfCancelling = loop().After(10, [&] {
        selfCancelling.reset();
        ran.push_back(L"self");
    });
    cancelled.reset();
    loop().Advance(100);
    EXPECT_EQ(ran, std::vector<std::wstring>{L"self"});
}

TEST_F(LoopTest, PostedTasksRunLaterInOrderAndLetNoTimePass)
{
    const auto timer = loop().After(1, Note(L"timer"));
    loop().Post([&] {
        ran.push_back(L"one");
        loop().Post(Note(L"caused"));
    });
    loop().Post(Note(L"two"));
    EXPECT_TRUE(ran.empty());

    loop().Pump();
    EXPECT_EQ(ran, (std::vector<std::wstring>{L"one", L"two@0", L"caused@0"}));
}

TEST_F(LoopTest, AnyMessageLoopServesIt)
{
    bool done = false;
    loop().Post([&] {
        done = true;
        PostQuitMessage(0);
    });
    // As a modal dialog would run it.
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    EXPECT_TRUE(done);
}

TEST_F(LoopTest, WorkKeepsVirtualTimeStillUntilItsAnswerComes)
{
    bool answered = false;
    const auto timeout = loop().After(500, Note(L"timeout"));
    std::thread worker([&loop = loop(), &answered, work = loop().BeginWork()]() mutable {
        Sleep(50);
        loop.Post([&answered, work = std::move(work)] { answered = true; });
    });

    EXPECT_TRUE(loop().AdvanceUntil([&] { return answered; }, 1000));
    worker.join();
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(loop().Now(), 0u);

    // Nothing under way: time moves on to the limit.
    EXPECT_FALSE(loop().AdvanceUntil([] { return false; }, 1000));
    EXPECT_EQ(ran, std::vector<std::wstring>{L"timeout@500"});
    EXPECT_EQ(loop().Now(), 1000u);
}

TEST_F(LoopTest, AdvanceUntilStopsAtTheMomentTheConditionHolds)
{
    bool done = false;
    const auto finish = loop().After(300, [&] { done = true; });
    const auto later = loop().After(301, Note(L"later"));
    EXPECT_TRUE(loop().AdvanceUntil([&] { return done; }, 1000));
    EXPECT_EQ(loop().Now(), 300u);
    EXPECT_TRUE(ran.empty());
}

TEST_F(LoopTest, PostsFromOtherThreadsWakeAWait)
{
    std::atomic<int> count = 0;
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] { loop().Post([&] { ++count; }); });
    EXPECT_TRUE(loop().RunUntil([&] { return count == 4; }));
    for (auto& worker : workers)
        worker.join();
}

TEST_F(LoopTest, ServerTimeFollowsTheClock)
{
    loop().SetServerTime(std::nullopt);
    __time64_t now = 7;
    EXPECT_FALSE(Util::Time::GetRegulatedTime(&now));
    EXPECT_EQ(now, 7);

    loop().SetServerTime(1'000'000);
    loop().Advance(2500);
    ASSERT_TRUE(Util::Time::GetRegulatedTime(&now));
    EXPECT_EQ(now, 1'000'002);
}

TEST_F(LoopTest, RealClockTimersComeThroughTheSystemTimer)
{
    options().clock = Host::Clock::Real;
    Restart();
    bool fired = false;
    const auto timer = loop().After(30, [&] { fired = true; });
    EXPECT_TRUE(loop().RunUntil([&] { return fired; }));
    EXPECT_GE(loop().Now(), 30u);
}

} // namespace

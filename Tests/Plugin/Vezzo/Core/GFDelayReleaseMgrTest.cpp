/*
 * Drives the process-wide delayed release manager by passing chosen tick counts to OnTimer instead
 * of waiting for a real timer. Reference counts show whether the manager still holds an element,
 * and IsRunning shows whether it still has work. The tests share that one manager, so a test that
 * left elements behind would disturb the counts and locks of the next.
 */
#include "Core/GFDelayReleaseMgr.h"

#include "FakeElement.h"

#include <gmock/gmock.h>

namespace {

// The manager lives for the process: each test hands in elements and lets every one go again at the end.
class DelayReleaseTest : public testing::Test {
protected:
    void TearDown() override
    {
        // The time passed is ten delays ahead, so whatever is left is due. A pass examines five
        // elements, so one call may not be enough; the limit of ten keeps a stuck manager from
        // looping for good and lets the check below report it.
        for (int pass = 0; pass < 10 && manager.IsRunning(); ++pass)
            manager.OnTimer(GetTickCount() + 10 * CGFDelayReleaseMgr::kDelayMs);
        EXPECT_FALSE(manager.IsRunning());
    }

    CGFDelayReleaseMgr& manager = CGFDelayReleaseMgr::GetInstance();
};

TEST_F(DelayReleaseTest, DetachesAtOnceAndReleasesASecondLater)
{
    const auto element = Com::Make<FakeElement>();
    const auto orphan = Com::Make<FakeElement>();
    // Only an element with a parent has something to be detached from, which is why the orphan is
    // expected to record no call.
    element->parent = Com::Make<FakeElement>();
    const DWORD start = GetTickCount();

    manager.DelayRelease(element.Get());
    manager.DelayRelease(orphan.Get());
    manager.DelayRelease(nullptr);
    EXPECT_THAT(element->calls, testing::ElementsAre(L"Detach"));
    EXPECT_THAT(orphan->calls, testing::IsEmpty());
    EXPECT_TRUE(manager.IsRunning());

    // start was read before the hand-in, so at start + 989 the elements are at most 989 ms old and
    // must still be held: one reference here, one in the manager.
    manager.OnTimer(start + 999 - 10);
    EXPECT_EQ(CountOf(element.Get()), 2u);
    EXPECT_TRUE(manager.IsRunning());

    manager.OnTimer(start + 2000);
    EXPECT_EQ(CountOf(element.Get()), 1u);
    EXPECT_EQ(CountOf(orphan.Get()), 1u);
    EXPECT_FALSE(manager.IsRunning());
}

TEST_F(DelayReleaseTest, KeepsTheLibraryLoadedWhileItsTimerIsArmed)
{
    const long idle = Com::Module::Locks();
    const auto element = Com::Make<FakeElement>();
    const DWORD start = GetTickCount();
    manager.DelayRelease(element.Get());
    manager.DelayRelease(element.Get());
    // Two hand-ins add a single lock, so the lock belongs to the armed timer and not to the
    // entries.
    EXPECT_EQ(Com::Module::Locks(), idle + 1);

    manager.OnTimer(start);
    EXPECT_EQ(Com::Module::Locks(), idle + 1);
    manager.OnTimer(start + 5000);
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_EQ(Com::Module::Locks(), idle);
}

TEST_F(DelayReleaseTest, AnElementHandedInTwiceIsHeldTwice)
{
    const auto element = Com::Make<FakeElement>();
    const DWORD start = GetTickCount();
    manager.DelayRelease(element.Get());
    manager.DelayRelease(element.Get());

    EXPECT_EQ(CountOf(element.Get()), 3u);
    manager.OnTimer(start + 5000);
    EXPECT_EQ(CountOf(element.Get()), 1u);
}

TEST_F(DelayReleaseTest, APassExaminesFiveElementsInPointerOrder)
{
    std::vector<ComPtr<FakeElement>> elements(7);
    for (auto& element : elements) {
        element = Com::Make<FakeElement>();
        manager.DelayRelease(element.Get());
    }
    // Sorted by interface pointer, because the order of creation says nothing about the order of
    // the addresses.
    std::ranges::sort(elements, {}, [](const ComPtr<FakeElement>& e) { return static_cast<IGFElement*>(e.Get()); });
    const DWORD later = GetTickCount() + 5000;

    manager.OnTimer(later);
    // Of the seven, indexes 0 to 4 are released in the first pass; 5 and 6 keep the manager's
    // reference until the second, although they are just as due.
    for (size_t i = 0; i < elements.size(); ++i)
        EXPECT_EQ(CountOf(elements[i].Get()), i < 5 ? 1u : 2u) << i;
    EXPECT_TRUE(manager.IsRunning());

    manager.OnTimer(later);
    for (const auto& element : elements)
        EXPECT_EQ(CountOf(element.Get()), 1u);
    EXPECT_FALSE(manager.IsRunning());
}

} // namespace

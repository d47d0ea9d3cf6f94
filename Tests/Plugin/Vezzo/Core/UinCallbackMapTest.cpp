/*
 * Tests a table that keeps callbacks per user number and calls those of one user with a result.
 * Callback notes its calls in the fixture's list and can run a function from inside the call,
 * which is how the tests change the table in the middle of a notification. Reference counts show
 * what the table holds.
 */
#include "Core/UinCallbackMap.h"

#include <gmock/gmock.h>

#include <functional>

using testing::ElementsAre;

namespace {

// Notes each call as "name:result:key", and may act on the table from inside it.
class Callback final : public Com::Object<ICallback> {
public:
    Callback(std::vector<std::wstring>& calls, std::wstring name) : m_calls(calls), m_name(std::move(name)) {}

    STDMETHODIMP OnCallback(long result, DWORD key, IYKData* data) override
    {
        m_calls.push_back(m_name + L":" + std::to_wstring(result) + L":" + std::to_wstring(key) +
                          (data ? L":data" : L""));
        if (during)
            during();
        // Returns a failure every time, so the tests also show that one callback's failure does
        // not keep the next from being called.
        return E_FAIL;
    }

    std::function<void()> during;

private:
    std::vector<std::wstring>& m_calls;
    std::wstring m_name;
};

ULONG CountOf(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

class UinCallbackMapTest : public testing::Test {
protected:
    ComPtr<Callback> Make(const wchar_t* name) { return Com::Make<Callback>(calls, name); }

    std::vector<std::wstring> calls;
};

TEST_F(UinCallbackMapTest, HoldsACallbackOncePerUser)
{
    const auto a = Make(L"a");
    CUinCallbackMap table;

    // The repeated Add for user 1 is ignored and so is the null callback. The count is 3: this
    // test, user 1 and user 2.
    table.Add(1, a.Get());
    table.Add(1, a.Get());
    table.Add(2, a.Get());
    table.Add(2, nullptr);
    EXPECT_EQ(CountOf(a.Get()), 3u);

    table.Notify(CallbackResult::Succeeded, 1, nullptr);
    // Succeeded is -2 here, and Failed shows as -3 in the next test.
    EXPECT_THAT(calls, ElementsAre(L"a:-2:1"));

    table.Remove(2);
    EXPECT_EQ(CountOf(a.Get()), 2u);
    EXPECT_FALSE(table.IsWaiting(2));
    EXPECT_TRUE(table.IsWaiting(1));
}

TEST_F(UinCallbackMapTest, NotifiesInOrderAndKeepsTheCallbacks)
{
    const auto a = Make(L"a"), b = Make(L"b");
    CUinCallbackMap table;
    table.Add(5, a.Get());
    table.Add(5, b.Get());
    table.Add(6, b.Get());

    // Nobody waits under 7, so that call adds nothing. The callbacks under 5 stay in the table
    // after a notification and hear the later result too.
    table.Notify(CallbackResult::Failed, 5, nullptr);
    table.Notify(CallbackResult::Failed, 7, nullptr);
    table.Notify(CallbackResult::Succeeded, 5, nullptr);

    EXPECT_THAT(calls, ElementsAre(L"a:-3:5", L"b:-3:5", L"a:-2:5", L"b:-2:5"));
}

TEST_F(UinCallbackMapTest, ACallbackMayChangeTheTableDuringTheNotification)
{
    const auto a = Make(L"a"), b = Make(L"b"), late = Make(L"late");
    CUinCallbackMap table;
    table.Add(5, a.Get());
    table.Add(5, b.Get());
    // While a is being called, the table loses a and b and gains late. The running notification
    // must keep to the callbacks present when it began: b is still called, late is not.
    a->during = [&] {
        table.Remove(5);
        table.Add(5, late.Get());
    };

    table.Notify(CallbackResult::Succeeded, 5, nullptr);
    EXPECT_THAT(calls, ElementsAre(L"a:-2:5", L"b:-2:5"));
    // Nothing keeps b beyond the notification, so only this test's reference is left.
    EXPECT_EQ(CountOf(b.Get()), 1u);

    a->during = nullptr;
    // The table now holds late alone, so exactly one entry is added.
    table.Notify(CallbackResult::Succeeded, 5, nullptr);
    EXPECT_THAT(calls, ElementsAre(L"a:-2:5", L"b:-2:5", L"late:-2:5"));
}

TEST_F(UinCallbackMapTest, ACallbackMayDropTheLastReferenceToItself)
{
    CUinCallbackMap table;
    {
        const auto a = Make(L"a");
        table.Add(5, a.Get());
        // When this block ends the table has the only reference. Clear then drops it while
        // OnCallback is still running, so Notify must hold a reference of its own until the call
        // returns, or the object would be destroyed under its own method.
        a->during = [&] { table.Clear(); };
    }

    table.Notify(CallbackResult::Succeeded, 5, nullptr);

    EXPECT_THAT(calls, ElementsAre(L"a:-2:5"));
    EXPECT_FALSE(table.IsWaiting(5));
}

TEST_F(UinCallbackMapTest, ReleasesEveryCallbackOnceWhenDestroyed)
{
    const auto a = Make(L"a"), b = Make(L"b");
    {
        CUinCallbackMap table;
        // a is held once for each user, which makes 3 with this test's reference. The destructor
        // must release both, not one per distinct callback.
        table.Add(1, a.Get());
        table.Add(2, a.Get());
        table.Add(2, b.Get());
        EXPECT_EQ(CountOf(a.Get()), 3u);
    }

    EXPECT_EQ(CountOf(a.Get()), 1u);
    EXPECT_EQ(CountOf(b.Get()), 1u);
}

} // namespace

/*
 * Checks timeouts, intervals and idle calls against the loop's own clock. Nothing waits in real
 * time: Advance moves the clock and runs the calls that fall due, up to and including the moment
 * it reaches. The Callback notes each call with its moment, so order and timing are compared as
 * one list. Later tests act from inside a call, and watch how long the host keeps a callback
 * alive.
 */
#include "Support/HostTest.h"

namespace {

// Notes each call as "id@moment", and runs what a test gives it from inside the call.
class Callback final : public Com::Object<IYKTimerCallback, IYKIdleCallback> {
public:
    // The loop and the list are held by reference and must outlive the callback. The flag is
    // optional and reports the destruction.
    Callback(const Host::Loop& loop, std::vector<std::wstring>& calls, bool* destroyed = nullptr)
        : m_loop(loop), m_calls(calls), m_destroyed(destroyed)
    {}
    ~Callback() override
    {
        if (m_destroyed)
            *m_destroyed = true;
    }

    STDMETHODIMP OnTimer(UINT id) override { return Note(id); }
    STDMETHODIMP OnIdle(UINT id) override { return Note(id); }

    std::function<void(UINT id)> during;

private:
    HRESULT Note(UINT id)
    {
        // Noted before during runs, so a test that looks at calls from inside the call already
        // finds the current one there.
        m_calls.push_back(std::to_wstring(id) + L"@" + std::to_wstring(m_loop.Now()));
        if (during)
            during(id);
        return S_OK;
    }

    const Host::Loop& m_loop;
    std::vector<std::wstring>& m_calls;
    bool* m_destroyed;
};

class TimersTest : public HostTest {
protected:
    ComPtr<Callback> MakeCallback() { return Com::Make<Callback>(host().loop, calls); }

    std::vector<std::wstring> calls;
};

using Calls = std::vector<std::wstring>;

TEST_F(TimersTest, TimeoutsComeOnceAndIntervalsRepeat)
{
    const auto callback = MakeCallback();
    ASSERT_TRUE(YKTimer::SetTimeout(15, callback.Get(), 1));
    ASSERT_TRUE(YKTimer::SetInterval(10, callback.Get(), 2));
    // Stops at 35, so the interval's next call at 40 is not reached.
    host().loop.Advance(35);
    EXPECT_EQ(calls, (Calls{L"2@10", L"1@15", L"2@20", L"2@30"}));
}

// A callback and an id together name one timer. Arming that pair again drops the earlier timer,
// even an interval replaced by a timeout, and counts from the new arming; id 2 stays separate.
TEST_F(TimersTest, ArmingAgainReplaces)
{
    const auto callback = MakeCallback();
    YKTimer::SetInterval(10, callback.Get(), 1);
    YKTimer::SetTimeout(100, callback.Get(), 1);
    YKTimer::SetTimeout(50, callback.Get(), 1);
    YKTimer::SetTimeout(50, callback.Get(), 2);
    host().loop.Advance(200);
    EXPECT_EQ(calls, (Calls{L"1@50", L"2@50"}));
}

TEST_F(TimersTest, ErasingIdZeroErasesAllOfTheCallbacksOnly)
{
    const auto callback = MakeCallback(), other = MakeCallback();
    YKTimer::SetTimeout(10, callback.Get(), 1);
    YKTimer::SetInterval(10, callback.Get(), 2);
    YKTimer::SetIdleCallback(callback.Get(), 3);
    YKTimer::SetTimeout(10, other.Get(), 4);
    YKTimer::SetTimeout(10, other.Get(), 5);

    // Takes both timers of this callback, one of them an interval, but not the timeout with id 4,
    // which has another callback.
    EXPECT_TRUE(YKTimer::EraseTimerCallback(callback.Get(), YKTimer::kAllIds));
    EXPECT_TRUE(YKTimer::EraseTimerCallback(other.Get(), 5));
    host().loop.Advance(100);
    // The idle call belongs to the callback's other interface.
    EXPECT_EQ(calls, (Calls{L"4@10", L"3@25"}));
}

TEST_F(TimersTest, ACallMayEraseOrReplaceItsOwnTimer)
{
    const auto callback = MakeCallback();
    callback->during = [&](UINT id) {
        // The second call erases the interval from within itself, so nothing comes at 30 from id
        // 1.
        if (id == 1 && calls.size() == 2)
            YKTimer::EraseTimerCallback(callback.Get(), 1);
        // Each call arms a new timeout 7 ms later: 30, 37, 44. The next would come at 51, after
        // the end at 50.
        if (id == 2)
            YKTimer::SetTimeout(7, callback.Get(), 2);
    };
    YKTimer::SetInterval(10, callback.Get(), 1);
    YKTimer::SetTimeout(30, callback.Get(), 2);
    host().loop.Advance(50);
    EXPECT_EQ(calls, (Calls{L"1@10", L"1@20", L"2@30", L"2@37", L"2@44"}));
}

// Arming the same idle call twice before it comes gives one call. Idle calls keep 25 ms between
// arming and call, so re-arming from inside a call cannot fill the loop.
TEST_F(TimersTest, IdleCallsComeOncePerArmingAndArePaced)
{
    const auto callback = MakeCallback();
    YKTimer::SetIdleCallback(callback.Get(), 1);
    YKTimer::SetIdleCallback(callback.Get(), 1);
    host().loop.Advance(60);
    EXPECT_EQ(calls, Calls{L"1@25"});

    // Arming again from inside the call does not spin.
    calls.clear();
    callback->during = [&](UINT id) { YKTimer::SetIdleCallback(callback.Get(), id); };
    YKTimer::SetIdleCallback(callback.Get(), 2);
    // The clock stands at 60 after the first part, so the calls come at 85, 110, 135 and 160. The
    // last falls exactly on the end and is still included.
    host().loop.Advance(100);
    EXPECT_EQ(calls, (Calls{L"2@85", L"2@110", L"2@135", L"2@160"}));
    // The last call has armed the next one, which is dropped here, so the count stays at 4.
    YKTimer::EraseIdleCallback(callback.Get(), 2);
    host().loop.Advance(100);
    EXPECT_EQ(calls.size(), 4u);
}

TEST_F(TimersTest, TheHostHoldsTheCallbackOnlyWhileItIsArmed)
{
    bool destroyed = false;
    ComPtr<Callback> callback = Com::Make<Callback>(host().loop, calls, &destroyed);
    // A plain pointer that holds no reference. It stays usable after the Reset below only because
    // the armed timers keep the object alive.
    Callback* const armed = callback.Get();
    YKTimer::SetTimeout(10, armed, 1);
    YKTimer::SetInterval(10, armed, 2);
    callback.Reset();

    // Both fall due at 10 and come in the order of arming. The timeout is then done and gives up
    // its hold.
    host().loop.Advance(10);
    EXPECT_EQ(calls, (Calls{L"1@10", L"2@10"}));
    // The interval holds it still; erasing lets it go.
    EXPECT_FALSE(destroyed);
    YKTimer::EraseTimerCallback(armed, 2);
    EXPECT_TRUE(destroyed);
}

TEST_F(TimersTest, ACallbackThatOnlyTheHostHoldsOutlivesItsOwnErasing)
{
    bool destroyed = false, aliveAfterErasing = false;
    ComPtr<Callback> callback = Com::Make<Callback>(host().loop, calls, &destroyed);
    // The lambda keeps a plain pointer: it is stored inside the callback, and a counted one would
    // make the object hold itself for ever.
    callback->during = [&, armed = callback.Get()](UINT) {
        YKTimer::EraseTimerCallback(armed, YKTimer::kAllIds);
        // The erased interval was the last holder. The object, and the lambda stored in it, must
        // still exist until this call has returned.
        aliveAfterErasing = !destroyed;
    };
    YKTimer::SetInterval(10, callback.Get(), 1);
    callback.Reset();

    host().loop.Advance(30);
    EXPECT_EQ(calls, Calls{L"1@10"});
    EXPECT_TRUE(aliveAfterErasing);
    EXPECT_TRUE(destroyed);
}

// A zero delay is not called from within SetTimeout but 1 ms later. So arming from inside the call
// gives one call per millisecond, and Advance(3) ends after three of them.
TEST_F(TimersTest, AZeroDelayComesAfterTheArmingCall)
{
    const auto callback = MakeCallback();
    callback->during = [&](UINT id) { YKTimer::SetTimeout(0, callback.Get(), id); };
    YKTimer::SetTimeout(0, callback.Get(), 1);
    EXPECT_TRUE(calls.empty());
    host().loop.Advance(3);
    EXPECT_EQ(calls, (Calls{L"1@1", L"1@2", L"1@3"}));
}

// A null callback is refused with FALSE for timers, idle calls and erasing alike, even with the id
// that stands for all timers.
TEST_F(TimersTest, NothingIsArmedWithoutAHostOrCallback)
{
    EXPECT_FALSE(YKTimer::SetTimeout(10, nullptr, 1));
    EXPECT_FALSE(YKTimer::SetIdleCallback(nullptr, 1));
    EXPECT_FALSE(YKTimer::EraseTimerCallback(nullptr, 0));
}

} // namespace

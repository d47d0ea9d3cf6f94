#include "Host/Base/Timers.h"

#include <algorithm>
#include <vector>

namespace Host {

Timers::~Timers()
{
    Clear();
}

void Timers::Arm(IUnknown* callback, UINT id, DWORD milliseconds, bool repeats, const Loop::Task& call)
{
    // A zero delay would let a callback that arms itself again keep a virtual clock from ever moving on.
    Schedule({callback, id}, std::max<DWORD>(milliseconds, 1), repeats, call);
}

void Timers::Schedule(const Key& key, DWORD milliseconds, bool repeats, const Loop::Task& call)
{
    Loop::Timer timer = m_loop.After(milliseconds, [this, key, milliseconds, repeats, call] {
        if (repeats) {
            // Armed before the call, so that the call may erase or replace it.
            Schedule(key, milliseconds, true, call);
        } else if (const auto armed = m_armed.find(key); armed != m_armed.end()) {
            const Loop::Timer done = std::move(armed->second);
            m_armed.erase(armed);
        }
        call();
    });
    // The replaced timer goes only once the map holds the new one: its task may release the last reference to an
    // object whose destructor erases timers.
    const Loop::Timer replaced = std::exchange(m_armed[key], std::move(timer));
}

void Timers::Erase(IUnknown* callback, UINT id)
{
    std::vector<Loop::Timer> erased;
    for (auto armed = m_armed.begin(); armed != m_armed.end();) {
        if (armed->first.first == callback && (id == YKTimer::kAllIds || armed->first.second == id)) {
            erased.push_back(std::move(armed->second));
            armed = m_armed.erase(armed);
        } else {
            ++armed;
        }
    }
}

void Timers::Clear()
{
    while (!m_armed.empty()) {
        const auto erased = std::exchange(m_armed, {});
    }
}

} // namespace Host

namespace {

template <class Callback, class Call>
bool Arm(Callback* callback, UINT id, DWORD milliseconds, bool repeats, Call call)
try {
    Host::Timers* const timers = Host::Timers::Current();
    if (!timers || !callback)
        return false;
    timers->Arm(callback, id, milliseconds, repeats,
                [held = ComPtr<Callback>(callback), id, call] { call(held.Get(), id); });
    return true;
} catch (...) {
    return false;
}

bool Erase(IUnknown* callback, UINT id)
{
    Host::Timers* const timers = Host::Timers::Current();
    if (!timers || !callback)
        return false;
    timers->Erase(callback, id);
    return true;
}

void Tick(IYKTimerCallback* callback, UINT id)
{
    callback->OnTimer(id);
}

void Idle(IYKIdleCallback* callback, UINT id)
{
    callback->OnIdle(id);
}

} // namespace

namespace YKTimer {

bool SetTimeout(DWORD milliseconds, IYKTimerCallback* callback, UINT id)
{
    return Arm(callback, id, milliseconds, false, Tick);
}

bool SetInterval(DWORD milliseconds, IYKTimerCallback* callback, UINT id)
{
    return Arm(callback, id, milliseconds, true, Tick);
}

bool EraseTimerCallback(IYKTimerCallback* callback, UINT id)
{
    return Erase(callback, id);
}

bool SetIdleCallback(IYKIdleCallback* callback, UINT id)
{
    return Arm(callback, id, Host::Timers::kIdlePaceMs, false, Idle);
}

bool EraseIdleCallback(IYKIdleCallback* callback, UINT id)
{
    return Erase(callback, id);
}

} // namespace YKTimer

namespace Util::Time {

bool GetRegulatedTime(__time64_t* now)
{
    const Host::Loop* const loop = Host::Loop::Current();
    const std::optional<__time64_t> serverTime = loop ? loop->ServerTime() : std::nullopt;
    if (!now || !serverTime)
        return false;
    *now = *serverTime;
    return true;
}

} // namespace Util::Time

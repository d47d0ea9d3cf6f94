#pragma once

#include "Host/Base/Loop.h"
#include "Sdk/Timer.h"

namespace Host {

// The timers and idle calls that plug-ins arm, on the loop's clock. User-interface thread.
class YKHOST_API Timers : public Facility<Timers> {
public:
    // An idle call comes this long after its arming, so that re-arming from inside the call does not spin.
    static constexpr DWORD kIdlePaceMs = 25;

    explicit Timers(Loop& loop) : m_loop(loop) {}
    ~Timers();

    // The callback is held by the call, which comes at the earliest a millisecond after the arming, and never from
    // inside the call that arms it. Arming a callback and id again replaces the earlier arming.
    void Arm(IUnknown* callback, UINT id, DWORD milliseconds, bool repeats, const Loop::Task& call);
    // Id kAllIds erases everything that the callback has armed.
    void Erase(IUnknown* callback, UINT id);
    // Lets go of every callback.
    void Clear();

private:
    using Key = std::pair<IUnknown*, UINT>;

    void Schedule(const Key& key, DWORD milliseconds, bool repeats, const Loop::Task& call);

    Loop& m_loop;
    std::map<std::pair<IUnknown*, UINT>, Loop::Timer> m_armed;
};

} // namespace Host

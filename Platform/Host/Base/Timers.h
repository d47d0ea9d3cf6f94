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

    void Arm(IUnknown* callback, UINT id, DWORD milliseconds, bool repeats, const Loop::Task& call);
    void Erase(IUnknown* callback, UINT id);

private:
    Loop& m_loop;
    std::map<std::pair<IUnknown*, UINT>, Loop::Timer> m_armed;
};

} // namespace Host

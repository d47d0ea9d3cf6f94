// The host's timers, idle calls and clock.
#pragma once

#include "Sdk/Api.h"

#include <ctime>

struct IYKTimerCallback : IUnknown {
    STDMETHOD(OnTimer)(UINT id) = 0;
};
COM_INTERFACE(IYKTimerCallback, IUnknown, "{0AB2C872-5004-4948-83F6-B1D965D446F4}");

struct IYKIdleCallback : IUnknown {
    STDMETHOD(OnIdle)(UINT id) = 0;
};
COM_INTERFACE(IYKIdleCallback, IUnknown, "{B1B07711-24AE-4439-A4DB-7544DAE85936}");

// The host holds the callback while it is armed. Arming a callback and id again replaces the earlier arming.
namespace YKTimer {

// As an id to erase: everything that the callback has armed.
constexpr UINT kAllIds = 0;

YKHOST_API bool SetTimeout(DWORD milliseconds, IYKTimerCallback* callback, UINT id);
YKHOST_API bool SetInterval(DWORD milliseconds, IYKTimerCallback* callback, UINT id);
YKHOST_API bool EraseTimerCallback(IYKTimerCallback* callback, UINT id);

// One call for each arming.
YKHOST_API bool SetIdleCallback(IYKIdleCallback* callback, UINT id);
YKHOST_API bool EraseIdleCallback(IYKIdleCallback* callback, UINT id);

} // namespace YKTimer

namespace Util::Time {

// Seconds since 1970 on the server's clock.
YKHOST_API bool GetRegulatedTime(__time64_t* now);

} // namespace Util::Time

// Takes over elements that may still be inside a call of their own, and releases them a second or more later. One for
// the process, never destroyed. User-interface thread.
#pragma once

#include "Sdk/Element.h"

#include <map>

class CGFDelayReleaseMgr {
public:
    static constexpr DWORD kDelayMs = 1000;
    static constexpr size_t kEntriesPerPass = 5;

    static CGFDelayReleaseMgr& GetInstance();

    // The element leaves its parent and window at once. Null is ignored.
    void DelayRelease(IGFElement* element);

    // One pass at that tick count.
    void OnTimer(DWORD now);

    // Whether the thread timer is armed, as it is while anything is held.
    bool IsRunning() const { return m_running; }

private:
    struct Held {
        ComPtr<IGFElement> element;
        DWORD tick;
    };

    CGFDelayReleaseMgr() = default;

    static void CALLBACK TimerProc(HWND, UINT, UINT_PTR, DWORD now);
    void Start();
    void Stop();

    bool m_running = false;
    std::multimap<IGFElement*, Held> m_held;
    UINT_PTR m_timerId = 0;
};

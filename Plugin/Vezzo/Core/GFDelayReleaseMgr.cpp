#include "Core/GFDelayReleaseMgr.h"

#include "Com/Object.h"

#include <vector>

CGFDelayReleaseMgr& CGFDelayReleaseMgr::GetInstance()
{
    // Never destroyed: elements still held at exit may belong to a host that is gone.
    static CGFDelayReleaseMgr* const instance = new CGFDelayReleaseMgr;
    return *instance;
}

void CGFDelayReleaseMgr::DelayRelease(IGFElement* element)
{
    if (!element)
        return;
    const ComPtr<IGFElement> held = element;
    if (held->GetParent())
        held->Detach();
    m_held.emplace(held.Get(), Held{held, GetTickCount()});
    if (!m_running)
        Start();
}

void CGFDelayReleaseMgr::OnTimer(DWORD now)
{
    Stop();
    // Released after the walk: an element's destruction may hand in others.
    std::vector<ComPtr<IGFElement>> released;
    auto entry = m_held.begin();
    for (size_t visited = 0; entry != m_held.end() && visited < kEntriesPerPass; ++visited) {
        if (now - entry->second.tick >= kDelayMs) {
            released.push_back(std::move(entry->second.element));
            entry = m_held.erase(entry);
        } else {
            ++entry;
        }
    }
    released.clear();
    if (!m_held.empty() && !m_running)
        Start();
}

void CALLBACK CGFDelayReleaseMgr::TimerProc(HWND, UINT, UINT_PTR, DWORD now)
{
    GetInstance().OnTimer(now);
}

void CGFDelayReleaseMgr::Start()
{
    // The timer calls into this library, which must stay loaded until the timer is gone.
    Com::Module::Lock();
    m_running = true;
    m_timerId = SetTimer(nullptr, 1, kDelayMs, TimerProc);
}

void CGFDelayReleaseMgr::Stop()
{
    if (m_timerId)
        KillTimer(nullptr, m_timerId);
    m_timerId = 0;
    if (m_running)
        Com::Module::Unlock();
    m_running = false;
}

#include "Host/Base/Loop.h"

#include <algorithm>

namespace Host {

namespace {

constexpr wchar_t kWindowClass[] = L"YKHostLoop";
// Tells the window that a task was posted.
constexpr UINT kRunTask = WM_APP + 1;
constexpr UINT_PTR kSystemTimer = 1;
// How long a wait sleeps at most before it looks at its condition again, for conditions that other threads change
// without posting.
constexpr DWORD kWaitSliceMs = 5;

HINSTANCE ThisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

} // namespace

Loop::Loop(Clock clock) : m_clock(clock)
{
    const HINSTANCE module = ThisModule();
    WNDCLASSEXW windowClass{
        .cbSize = sizeof(WNDCLASSEXW), .lpfnWndProc = WindowProc, .hInstance = module, .lpszClassName = kWindowClass};
    // A second host of the process finds the class registered already.
    RegisterClassExW(&windowClass);
    m_window.reset(CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, this));
}

Loop::~Loop()
{
    m_window.reset();
    // Tasks may release objects that ask the loop for something; they find it empty.
    auto timers = std::exchange(*m_timers, {});
    std::deque<Task> posted;
    {
        const std::lock_guard lock(m_postedLock);
        posted.swap(m_posted);
    }
}

LRESULT CALLBACK Loop::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* loop = reinterpret_cast<Loop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (loop && message == kRunTask) {
        loop->RunNextPostedTask();
        return 0;
    }
    if (loop && message == WM_TIMER && wParam == kSystemTimer) {
        KillTimer(window, kSystemTimer);
        loop->RunDueTimers();
        loop->ArmSystemTimer();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Loop::Post(Task task)
{
    {
        const std::lock_guard lock(m_postedLock);
        m_posted.push_back(std::move(task));
    }
    PostMessageW(m_window.get(), kRunTask, 0, 0);
}

Loop::Timer Loop::After(DWORD milliseconds, Task task)
{
    const Deadline deadline{Now() + milliseconds, m_nextSerial++};
    m_timers->emplace(deadline, std::move(task));
    ArmSystemTimer();
    // The task is taken out of the map before it is destroyed, since its destruction may reach the loop again.
    return Timer(m_timers.get(), [timers = std::weak_ptr<Timers>(m_timers), deadline](void*) {
        if (const auto owner = timers.lock())
            auto cancelled = owner->extract(deadline);
    });
}

Loop::Time Loop::Now() const
{
    if (m_clock == Clock::Virtual)
        return m_virtualNow;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count();
}

std::optional<__time64_t> Loop::ServerTime() const
{
    if (!m_serverTimeAtStart)
        return std::nullopt;
    return *m_serverTimeAtStart + static_cast<__time64_t>(Now() / 1000);
}

void Loop::SetServerTime(std::optional<__time64_t> now)
{
    m_serverTimeAtStart.reset();
    if (now)
        m_serverTimeAtStart = *now - static_cast<__time64_t>(Now() / 1000);
}

void Loop::Pump()
{
    // Timers that come due meanwhile wait for the next pump: an interval shorter than its own call would never let
    // this one end.
    const Time now = Now();
    for (bool busy = true; busy;) {
        busy = false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // It belongs to the message loop outside, which has yet to see it.
                PostQuitMessage(static_cast<int>(message.wParam));
                return;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
            busy = true;
        }
        while (RunNextPostedTask())
            busy = true;
        while (RunNextTimer(now))
            busy = true;
    }
    ArmSystemTimer();
}

bool Loop::Wait(const Condition& condition, std::chrono::milliseconds patience)
{
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    for (;;) {
        Pump();
        if (condition())
            return true;
        const auto left = giveUp - std::chrono::steady_clock::now();
        if (left <= std::chrono::milliseconds::zero())
            return false;
        const auto slice = std::min<std::chrono::milliseconds::rep>(
            std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1, kWaitSliceMs);
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(slice), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

bool Loop::RunUntil(const Condition& condition)
{
    return Wait(condition, kPatience);
}

bool Loop::Settle()
{
    return Wait([this] { return !IsBusy(); }, kPatience);
}

void Loop::Advance(DWORD milliseconds)
{
    if (m_clock == Clock::Real) {
        const Time until = Now() + milliseconds;
        Wait([this, until] { return Now() >= until; }, std::chrono::milliseconds(milliseconds) + kPatience);
        return;
    }
    const Time until = m_virtualNow + milliseconds;
    Pump();
    while (RunNextTimer(until))
        Pump();
    m_virtualNow = std::max(m_virtualNow, until);
    Pump();
}

bool Loop::AdvanceUntil(const Condition& condition, DWORD limitMs)
{
    if (m_clock == Clock::Real)
        return Wait(condition, std::chrono::milliseconds(limitMs));
    const Time until = m_virtualNow + limitMs;
    for (;;) {
        if (!Settle())
            return false;
        if (condition())
            return true;
        if (!RunNextTimer(until))
            break;
    }
    m_virtualNow = std::max(m_virtualNow, until);
    return Settle() && condition();
}

bool Loop::RunNextPostedTask()
{
    Task task;
    {
        const std::lock_guard lock(m_postedLock);
        if (m_posted.empty())
            return false;
        task = std::move(m_posted.front());
        m_posted.pop_front();
    }
    task();
    return true;
}

bool Loop::RunNextTimer(Time until)
{
    if (m_timers->empty() || m_timers->begin()->first.first > until)
        return false;
    // Out of the map first: the task may arm, cancel or destroy timers, its own handle included.
    auto next = m_timers->extract(m_timers->begin());
    if (m_clock == Clock::Virtual)
        m_virtualNow = std::max(m_virtualNow, next.key().first);
    next.mapped()();
    return true;
}

void Loop::RunDueTimers()
{
    while (RunNextTimer(Now())) {
    }
}

void Loop::ArmSystemTimer()
{
    if (m_clock != Clock::Real || !m_window)
        return;
    if (m_timers->empty()) {
        KillTimer(m_window.get(), kSystemTimer);
        return;
    }
    const Time due = m_timers->begin()->first.first;
    const Time now = Now();
    const Time delay = std::clamp<Time>(due > now ? due - now : 0, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    SetTimer(m_window.get(), kSystemTimer, static_cast<UINT>(delay), nullptr);
}

} // namespace Host

#pragma once

#include "Com/Unique.h"
#include "Host/Base/Facility.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace Host {

enum class Clock { Real, Virtual };

// The user-interface thread's tasks and time. It works through a message window, so any message loop serves it, a
// modal one too. A virtual clock stands still until it is advanced. Only Post and Work belong to other threads too.
class YKHOST_API Loop : public Facility<Loop> {
public:
    using Task = std::function<void()>;
    using Condition = std::function<bool()>;
    // Milliseconds since the host started.
    using Time = ULONGLONG;

    // Cancels its task when destroyed or assigned to.
    using Timer = std::shared_ptr<void>;

    // Held while a socket or a worker owes the host an answer. AdvanceUntil lets no virtual time pass meanwhile.
    using Work = std::shared_ptr<void>;

    // How much real time a wait may take before it is given up as hung.
    static constexpr std::chrono::seconds kPatience{30};

    explicit Loop(Clock clock);
    ~Loop();

    void Post(Task task);
    [[nodiscard]] Timer After(DWORD milliseconds, Task task);
    [[nodiscard]] Work BeginWork() const { return m_work; }

    Time Now() const;

    // Seconds since 1970 on the server's clock; nothing while that is unknown.
    std::optional<__time64_t> ServerTime() const;
    void SetServerTime(std::optional<__time64_t> now);

    // Handles the messages and tasks that wait, and those that they cause.
    void Pump();
    // Pumps until the condition holds, or in vain for kPatience. No virtual time passes.
    bool RunUntil(const Condition& condition);
    // Pumps until nothing is under way.
    bool Settle();
    // Lets that much time pass, running each timer at its moment. On a virtual clock it waits for no answer.
    void Advance(DWORD milliseconds);
    // Lets time pass, settling before each timer, until the condition holds or the limit is reached.
    bool AdvanceUntil(const Condition& condition, DWORD limitMs);

private:
    // The moment, and a serial number that keeps the timers of one moment in the order armed.
    using Deadline = std::pair<Time, ULONGLONG>;
    using Timers = std::map<Deadline, Task>;

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    bool IsBusy() const { return m_work.use_count() > 1; }
    bool Wait(const Condition& condition, std::chrono::milliseconds patience);
    bool RunNextPostedTask();
    bool RunNextTimer(Time until);
    void RunDueTimers();
    void ArmSystemTimer();

    const Clock m_clock;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    Time m_virtualNow = 0;
    std::optional<__time64_t> m_serverTimeAtStart;

    std::shared_ptr<Timers> m_timers = std::make_shared<Timers>();
    ULONGLONG m_nextSerial = 0;
    const Work m_work = std::make_shared<int>();

    std::mutex m_postedLock;
    std::deque<Task> m_posted;
    Com::UniqueWindow m_window;
};

} // namespace Host

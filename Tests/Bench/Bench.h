// The benchmark's common parts: a clock, a message loop that times every call it dispatches, the results' table, and
// the stage that each measure runs on: a host on its own data folder, the avatar service on loopback and the plug-in
// as the host starts it from the sandbox's installation.
//
//     Bench::Stage stage(Bench::StageOptions{.contacts = {50001}});
//     stage.LogIn();
//     stage.loop.RunUntil([&] { return stage.listener->Updated(50001); }, 10000);
//
// Everything here belongs to the user-interface thread, and a program has one stage at a time.
#pragma once

#include "Host/Runtime.h"
#include "Server/Service.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Bench {

// Milliseconds on the performance counter.
double NowMs();

// How long each call took, in milliseconds.
class CallTimes {
public:
    void Add(double ms) { m_ms.push_back(ms); }
    size_t Count() const { return m_ms.size(); }
    double Sum() const;
    double Max() const;
    // The share p (0..1) of the calls took this long or less.
    double Percentile(double p) const;

private:
    std::vector<double> m_ms;
};

// Runs the host's loop as a messenger's message loop does: one message at a time, each dispatch being one call from
// the host into what it serves (a posted task, the due timers, a window's message), and each timed.
class TimedLoop {
public:
    using OnCall = std::function<void(double ms)>;

    // Dispatches until the condition holds or the limit passes; false then. With times, each dispatch is added.
    bool RunUntil(const std::function<bool()>& condition, double limitMs, CallTimes* times = nullptr);
    bool RunUntil(const std::function<bool()>& condition, double limitMs, const OnCall& onCall);
    // Dispatches for that long.
    void RunFor(double ms, CallTimes* times = nullptr);
};

// One row of the table.
struct Result {
    std::wstring measure;
    std::wstring figure;
    std::wstring goal;
    bool met = false;
    // What the figure is made of, on the lines below it.
    std::vector<std::wstring> notes;
};

std::wstring Fixed(double value, int decimals);

// Hears the avatar updates and the reports.
class Listener;

struct StageOptions {
    // Avatar users on the contact list, whom the service dresses in turn in the outfits (and every third also in the
    // function XML).
    std::vector<DWORD> contacts;
    std::vector<std::wstring> outfits;
    // Every contact, not only every third, has a function XML.
    bool functions = false;
    // The messenger's windows add their own people; the list then holds only them.
    bool messengerPeople = false;
    Host::Clock clock = Host::Clock::Real;
};

class Stage {
public:
    explicit Stage(const StageOptions& options);
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    ~Stage();

    // Starts the plug-in as at a log-in; the work of the log-in is timed into times when given.
    bool StartPlugin(CallTimes* times = nullptr);
    // Waits for the log-in's fetch of every contact's time stamps and the own avatar's refresh that follows.
    bool LogIn(CallTimes* times = nullptr);

    // Updates that the plug-in announced for the user so far.
    size_t Updates(DWORD uin) const;
    // The last one's "nDownloadReulst"; -1 for none.
    int LastResult(DWORD uin) const;
    // When the last item that a user waited for was stored (the plug-in's log says so), on NowMs; 0 until then.
    double ItemsCompleteAt() const;
    void ForgetItemsComplete();
    // How many snapshots the plug-in has asked the player for.
    size_t SnapshotsAsked() const;
    bool TimeStampsFetched() const;

    Host::Runtime& Host() { return *m_host; }
    Sandbox::Service& Service() { return *m_service; }
    const std::wstring& DataFolder() const { return m_dataFolder; }

    TimedLoop loop;

private:
    const StageOptions m_options;
    std::wstring m_dataFolder;
    std::unique_ptr<Host::Runtime> m_host;
    std::unique_ptr<Sandbox::Service> m_service;
    Listener* m_listener = nullptr;
    bool m_started = false;
};

// The service's content with the outfits that the benchmark adds: "forty-N.xml", each of 40 items of its own.
const std::wstring& Content();
std::wstring FortyItemOutfit(int n);
// The item numbers of that outfit.
std::vector<DWORD> FortyItems(int n);

// The five measures.
Result FillAndRefresh(Result* refresh);
Result LogInWork();
Result CallsWhileLoading();
Result ChatWindows();

} // namespace Bench

// How long one call from the host into the plug-in takes while fifty avatars load at once, each with its snapshot.
#include "Bench.h"

#include "Core/HostAccess.h"
#include "Services/IVezzoFileMgr.h"

#include <numeric>

namespace Bench {

namespace {

// The contacts are numbered 60000 to 60049, filled in by iota below.
constexpr DWORD kFirstUser = 60000;
constexpr DWORD kUsers = 50;
constexpr auto kServerDelay = std::chrono::milliseconds(20);
// One picture at 60 per second: 1000 / 60 gives 16.67 ms, which the goal shows as 16.7.
constexpr double kFrameMs = 1000.0 / 60;
constexpr double kLimitMs = 120000;

} // namespace

Result CallsWhileLoading()
{
    Result result{.measure = L"one call into the plug-in, 99th percentile, while 50 avatars load",
                  .goal = L"< " + Fixed(kFrameMs, 1) + L" ms"};
    StageOptions options;
    options.contacts.resize(kUsers);
    std::iota(options.contacts.begin(), options.contacts.end(), kFirstUser);
    Stage stage(options);
    if (!stage.StartPlugin() || !stage.LogIn()) {
        result.figure = L"the log-in did not end";
        return result;
    }
    // Set after the log-in, so that the log-in itself runs without this delay.
    stage.Service().Http().Inject("", {.delay = kServerDelay});
    const auto files = Util::Core::GetService<IVezzoFileMgr>();
    // The calls in which the player drew a snapshot, and the others.
    CallTimes times, snapshots, others;
    // Read after the log-in, so that snapshots drawn during it are not put down to the first call.
    size_t asked = stage.SnapshotsAsked();
    // Sorts a call by whether the snapshot count moved while it ran. The count must be read again
    // after every call, or all calls after the first snapshot would land in that group.
    const auto add = [&](double ms) {
        times.Add(ms);
        (stage.SnapshotsAsked() != asked ? snapshots : others).Add(ms);
        asked = stage.SnapshotsAsked();
    };
    const double begin = NowMs();
    for (const DWORD uin : options.contacts) {
        const double start = NowMs();
        files->UpdateVezzo(uin, TRUE);
        add(NowMs() - start);
    }
    // The same add takes the dispatched messages, so the 50 direct calls above and the loop's
    // calls form one distribution.
    const bool loaded = stage.loop.RunUntil(
        [&] { return std::ranges::all_of(options.contacts, [&](DWORD uin) { return stage.Updates(uin) > 0; }); },
        kLimitMs, add);
    const double took = NowMs() - begin;
    if (!loaded || !std::ranges::all_of(options.contacts, [&](DWORD uin) { return stage.LastResult(uin) == 0; })) {
        result.figure = L"not every avatar loaded";
        return result;
    }
    // With 1,000 calls this is index 990 of the sorted times, so nine calls may be longer.
    const double p99 = times.Percentile(0.99);
    result.figure = Fixed(p99, 1) + L" ms";
    // The unrounded time decides: 16.68 ms is shown as 16.7 and misses.
    result.met = p99 < kFrameMs;
    result.notes = {std::to_wstring(times.Count()) + L" calls in " + Fixed(took, 0) + L" ms; median " +
                        Fixed(times.Percentile(0.5), 2) + L" ms, longest " + Fixed(times.Max(), 1) + L" ms",
                    std::to_wstring(snapshots.Count()) + L" calls in which the player drew a snapshot: median " +
                        Fixed(snapshots.Percentile(0.5), 1) + L" ms, longest " + Fixed(snapshots.Max(), 1) + L" ms",
                    L"the other calls: 99th percentile " + Fixed(others.Percentile(0.99), 1) + L" ms, longest " +
                        Fixed(others.Max(), 1) + L" ms"};
    return result;
}

} // namespace Bench

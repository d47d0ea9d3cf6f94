// Opening and closing a chat window a thousand times, with the partner's avatar loaded each time: what is left over in
// COM objects, GDI and USER handles and heap.
#include "Bench.h"

#include "Avatar/FlashAvatarControl.h"
#include "Core/GFDelayReleaseMgr.h"
#include "Core/HostAccess.h"
#include "Messenger/ChatWindow.h"
#include "Messenger/Windows.h"
#include "Services/IVezzoFileMgr.h"
#include "Support/HeapInUse.h"

namespace Bench {

namespace {

using Sandbox::Service;

constexpr int kCycles = 1000;
constexpr DWORD kPartner = Service::kBen;
// Long enough for the avatar to load its movie.
constexpr DWORD kOpenMs = CFlashAvatarControl::kDelayLoadMs + 200;
constexpr DWORD kClosedMs = 200;
// The delayed release lets a few elements go at each pass, once they have been held long enough.
constexpr int kDrainPasses = 100000;
constexpr DWORD kDrainAfterMs = 10 * CGFDelayReleaseMgr::kDelayMs;
constexpr double kHeapGoalBytes = 1024 * 1024;
// Handles of GDI and USER below this are the system's; the first that a process can have.
constexpr UINT_PTR kFirstHandle = 0x20;
constexpr UINT_PTR kHandleIndexes = 0x10000;

struct Counts {
    long objects = 0;
    DWORD gdi = 0;
    DWORD user = 0;
    double heap = 0;
};

// Where the system does not count a process's GUI handles, they are found by asking for each handle number.
DWORD GdiHandles()
{
    if (const DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS))
        return counted;
    DWORD count = 0;
    for (UINT_PTR handle = kFirstHandle; handle < kHandleIndexes; ++handle)
        count += GetObjectType(reinterpret_cast<HGDIOBJ>(handle)) != 0 ? 1 : 0;
    return count;
}

DWORD UserHandles()
{
    if (const DWORD counted = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS))
        return counted;
    DWORD count = 0;
    for (UINT_PTR handle = kFirstHandle; handle < kHandleIndexes; ++handle) {
        count += IsWindow(reinterpret_cast<HWND>(handle)) ? 1 : 0;
        count += IsMenu(reinterpret_cast<HMENU>(handle)) ? 1 : 0;
    }
    return count;
}

Counts Count()
{
    return {Com::Module::LiveObjects() + Host::LiveObjects(), GdiHandles(), UserHandles(), HeapInUse()};
}

} // namespace

Result ChatWindows()
{
    Result result{.measure = L"opening and closing a chat window 1,000 times",
                  .goal = L"objects and handles as before; heap within 1 MB"};
    Stage stage({.messengerPeople = true, .clock = Host::Clock::Virtual});
    Host::Runtime& host = stage.Host();
    if (!stage.StartPlugin()) {
        result.figure = L"the plug-in did not start";
        return result;
    }
    Counts before, after;
    {
        Messenger::Windows windows(host, stage.Service());
        if (!windows.ShowContactList() || !stage.LogIn()) {
            result.figure = L"the log-in did not end";
            return result;
        }
        // The partner's avatar is current before the first window opens.
        Util::Core::GetService<IVezzoFileMgr>()->UpdateVezzo(kPartner, TRUE);
        if (!host.loop.AdvanceUntil([&] { return stage.Updates(kPartner) > 0; }, 120000)) {
            result.figure = L"the partner's avatar did not load";
            return result;
        }
        bool opened = true;
        const auto cycle = [&] {
            opened = opened && windows.OpenChat(kPartner);
            host.loop.Advance(kOpenMs);
            windows.CloseChat(kPartner);
            host.loop.Advance(kClosedMs);
        };
        // What lets go late: the elements' delayed release, and the tasks that a closing window posts.
        const auto settle = [&] {
            CGFDelayReleaseMgr& delayed = CGFDelayReleaseMgr::GetInstance();
            for (int pass = 0; pass < kDrainPasses && delayed.IsRunning(); ++pass)
                delayed.OnTimer(GetTickCount() + kDrainAfterMs);
            host.loop.Advance(kClosedMs);
            host.loop.Settle();
        };
        // The first window loads what every later one shares.
        cycle();
        settle();
        before = Count();
        for (int i = 0; i < kCycles && opened; ++i)
            cycle();
        settle();
        after = Count();
        if (!opened) {
            result.figure = L"a chat window did not open";
            return result;
        }
    }
    const double heapGrowth = after.heap - before.heap;
    result.figure = Format(L"objects %+ld, GDI %+ld, USER %+ld, heap %+.0f KB", after.objects - before.objects,
                           static_cast<long>(after.gdi) - static_cast<long>(before.gdi),
                           static_cast<long>(after.user) - static_cast<long>(before.user), heapGrowth / 1024);
    result.met = after.objects <= before.objects && after.gdi <= before.gdi && after.user <= before.user &&
                 heapGrowth <= kHeapGoalBytes;
    result.notes = {Format(L"after the first window: %ld objects, %lu GDI and %lu USER handles, %.0f KB of heap in use",
                           before.objects, before.gdi, before.user, before.heap / 1024)};
    return result;
}

} // namespace Bench

/*
 * Gives each measure a stage of its own: a host with an empty data folder, a local service, and a
 * listener on the plug-in's events. A measure builds the stage, starts the plug-in, logs in and
 * then pumps messages until what it waits for has come. The host's events and log lines change the
 * listener's fields, and the stage's queries read them, so the conditions of a wait change while
 * messages are handled. The message loop also times each dispatched message, and CallTimes turns
 * those times into sums and percentiles.
 */
#include "Bench.h"

#include "Support/InstalledPlugin.h"

#include "Sdk/Report.h"
#include "Services/IVezzoFileMgr.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace Bench {

namespace {

// The report that marks the time stamps as fetched; LogIn waits for it.
constexpr wchar_t kStampsFetched[] = L"6D0A7947-1738-4b3c-B064-88927E558898";
// What the loader logs once no item is left that a user waits for.
constexpr wchar_t kItemsComplete[] = L"NotifyDownloadCompleteItem uSize = 0";
// What the snapshot logs as it asks the player, which draws the picture inside that call.
constexpr wchar_t kSnapshotAsked[] = L"快照CallFunction:";
constexpr DWORD kSelf = Sandbox::Service::kAmy;
constexpr wchar_t kFunctions[] = L"functions.xml";
// How long a log-in may take, the datagram time stamps' four seconds' wait included.
constexpr double kLogInLimitMs = 60000;
// Milliseconds of the virtual clock, not of real waiting.
constexpr DWORD kVirtualLogInMs = 120000;

// Numbers the folders within the process, as in "1234.1" and "1234.2", so a second stage does not
// find the first one's cache. The path ends in a backslash because callers append names to it
// directly.
std::wstring NewDataFolder()
{
    static unsigned count = 0;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / L"VezzoBench" /
                                         (std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(++count));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.wstring() + L"\\";
}

} // namespace

// Holds what the stage's queries answer from. The COM callbacks fill the first two fields, the
// stage's log handler the other two.
class Listener final : public Com::Object<IVezzoUpdateExt, IReportExt> {
public:
    STDMETHODIMP OnVezzoUpdateEvent(DWORD uin, IYKData* result) override
    {
        // A user's first event creates the entry with a count of 0.
        auto& [count, last] = updates[uin];
        ++count;
        // The key is spelled as the plug-in's result is read here and must stay so; -1 means that
        // the result held no such value.
        last = Bag::Get<int>(result, L"nDownloadReulst", -1);
        return S_OK;
    }
    STDMETHODIMP OnReport(LPCWSTR report) override
    {
        if (TextOf(report) == kStampsFetched)
            stampsFetched = true;
        return S_OK;
    }

    std::map<DWORD, std::pair<size_t, int>> updates;
    bool stampsFetched = false;
    double itemsCompleteAt = 0;
    size_t snapshotsAsked = 0;
};

// Milliseconds from an arbitrary start, so only differences mean anything. The ticks become a
// double before the multiplication, which therefore cannot overflow an integer. At 10,000,000
// ticks a second, 25,000,000 ticks are 2,500 ms.
double NowMs()
{
    static const double frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return static_cast<double>(value.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / frequency;
}

Stage::Stage(const StageOptions& options) : m_options(options), m_dataFolder(NewDataFolder())
{
    m_host = std::make_unique<Host::Runtime>(Host::Options{m_dataFolder, kSelf, options.clock});
    m_service = std::make_unique<Sandbox::Service>(Content());
    const std::vector<std::wstring> outfits =
        options.outfits.empty() ? std::vector<std::wstring>{L"ben.xml", L"cleo.xml", L"dan.xml", L"ben_sport.xml"}
                                : options.outfits;
    // Outfits are dealt out in turn: with the four standard ones, contact 4 gets ben.xml again.
    // Unless all are to have functions, contacts 0, 3, 6 and so on get them.
    for (size_t i = 0; i < options.contacts.size(); ++i)
        m_service->SetUser(options.contacts[i], outfits[i % outfits.size()],
                           options.functions || i % 3 == 0 ? kFunctions : L"");
    // Without the messenger's own people, the contacts are entered here, and they and the user
    // himself are marked as registered and having an avatar. The user is already in the list, so
    // he is not added.
    if (!options.messengerPeople) {
        std::vector<DWORD> people = {kSelf};
        people.insert(people.end(), options.contacts.begin(), options.contacts.end());
        for (const DWORD uin : people) {
            Host::Contact& contact = uin == kSelf ? m_host->contacts.Self() : m_host->contacts.Add(uin);
            contact.vasFlags.insert(VasFlag::Avatar);
            contact.flags |= ContactFlag::Registered;
        }
    }
    auto listener = Com::Make<Listener>();
    m_listener = listener.Get();
    for (const GUID& point : {__uuidof(IVezzoUpdateExt), __uuidof(IReportExt)})
        m_host->core.Advise(point, Com::Query<IUnknown>(listener).Get());
    // The completion line must match in full, so one that ends in "uSize = 3" is passed over, and
    // a later match replaces the earlier time. The snapshot line is matched by its beginning
    // alone.
    m_host->journal.onLog = [this](const Host::LogLine& line) {
        if (line.text == kItemsComplete)
            m_listener->itemsCompleteAt = NowMs();
        if (line.text.starts_with(kSnapshotAsked))
            ++m_listener->snapshotsAsked;
    };
    for (const auto& [id, text] : m_service->Settings())
        m_host->strings.Set(L"Vezzo:" + id, text);
    if (m_host->udp.Connect(m_service->Udp().Address()))
        m_host->loop.RunUntil([this] { return m_host->udp.IsConnected(); });
}

Stage::~Stage()
{
    // The server goes first, so that the answers it holds back let the transfers end.
    m_service.reset();
    // The plug-in stops and its delayed releases are drained while the host still exists.
    if (m_started) {
        m_host->core.StopPlugin();
        DrainDelayedRelease();
    }
    for (const GUID& point : {__uuidof(IVezzoUpdateExt), __uuidof(IReportExt)})
        m_host->core.Unadvise(point, static_cast<IVezzoUpdateExt*>(m_listener));
    // The host goes before its folder, since Windows does not normally delete files that are still
    // open. The error code keeps a failed removal from throwing out of the destructor.
    m_host.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_dataFolder, ignored);
}

// The whole start counts as one call. The outcome is kept, so that the destructor knows whether
// there is a plug-in to stop.
bool Stage::StartPlugin(CallTimes* times)
{
    const double begin = NowMs();
    m_started = SUCCEEDED(StartInstalledPlugin(*m_host, true));
    if (times)
        times->Add(NowMs() - begin);
    return m_started;
}

bool Stage::LogIn(CallTimes* times)
{
    // Both are needed: the time stamps' report and an update event for the user's own avatar.
    // Contacts' avatars are not waited for.
    const auto done = [this] { return TimeStampsFetched() && Updates(kSelf) > 0; };
    if (m_options.clock == Host::Clock::Real)
        return loop.RunUntil(done, kLogInLimitMs, times);
    // On the virtual clock no calls are timed, so times stays as it was.
    return m_host->loop.AdvanceUntil(done, kVirtualLogInMs);
}

size_t Stage::Updates(DWORD uin) const
{
    const auto found = m_listener->updates.find(uin);
    return found == m_listener->updates.end() ? 0 : found->second.first;
}

// -1 for a user without an event, because 0 is a real answer.
int Stage::LastResult(DWORD uin) const
{
    const auto found = m_listener->updates.find(uin);
    return found == m_listener->updates.end() ? -1 : found->second.second;
}

double Stage::ItemsCompleteAt() const
{
    return m_listener->itemsCompleteAt;
}

void Stage::ForgetItemsComplete()
{
    m_listener->itemsCompleteAt = 0;
}

size_t Stage::SnapshotsAsked() const
{
    return m_listener->snapshotsAsked;
}

bool Stage::TimeStampsFetched() const
{
    return m_listener->stampsFetched;
}

double CallTimes::Sum() const
{
    double sum = 0;
    for (const double ms : m_ms)
        sum += ms;
    return sum;
}

double CallTimes::Max() const
{
    return m_ms.empty() ? 0 : *std::ranges::max_element(m_ms);
}

// Takes the value at index p x count, rounded down: the median of four is the one at index 2, and
// 0.99 of 50 is index 49, the longest. The cap keeps p = 1 inside the list.
double CallTimes::Percentile(double p) const
{
    if (m_ms.empty())
        return 0;
    std::vector<double> sorted = m_ms;
    std::ranges::sort(sorted);
    const size_t index = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
    return sorted[index];
}

bool TimedLoop::RunUntil(const std::function<bool()>& condition, double limitMs, CallTimes* times)
{
    return RunUntil(condition, limitMs, [times](double ms) {
        if (times)
            times->Add(ms);
    });
}

// The condition is tested before the limit, so it counts as met even if the last call ran past the
// limit. A call in progress is not interrupted.
bool TimedLoop::RunUntil(const std::function<bool()>& condition, double limitMs, const OnCall& onCall)
{
    const double giveUp = NowMs() + limitMs;
    while (!condition()) {
        if (NowMs() > giveUp)
            return false;
        MSG message;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Waits 1 ms at most, so that conditions which depend on time alone are tested again
            // without a message. The flag makes it return for input that is already queued. This
            // waiting is not timed as a call.
            MsgWaitForMultipleObjectsEx(0, nullptr, 1, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            continue;
        }
        const double start = NowMs();
        TranslateMessage(&message);
        DispatchMessageW(&message);
        onCall(NowMs() - start);
    }
    return true;
}

void TimedLoop::RunFor(double ms, CallTimes* times)
{
    const double until = NowMs() + ms;
    // The limit lies 1 ms beyond the end, so that normally the condition ends the loop.
    RunUntil([until] { return NowMs() >= until; }, ms + 1, times);
}

// Rounds for display: 16.667 with one decimal gives "16.7".
std::wstring Fixed(double value, int decimals)
{
    wchar_t text[64];
    _snwprintf(text, std::size(text), L"%.*f", decimals, value);
    return text;
}

} // namespace Bench

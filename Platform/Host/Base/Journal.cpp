// The log writer and the performance recorder, which hand what they are given to the journal's listeners.
#include "Host/Base/Journal.h"

#include "Sdk/Strings.h"

#include <mutex>

namespace Host {
namespace {

// Records may come from the host's workers too; a listener hears them one at a time, and may log from inside.
std::recursive_mutex& JournalLock()
{
    static std::recursive_mutex lock;
    return lock;
}

void Hand(const LogLine& line)
{
    const std::lock_guard hold(JournalLock());
    if (Journal* journal = Journal::Current(); journal && journal->onLog)
        journal->onLog(line);
}

void Hand(const PerfMark& mark)
{
    const std::lock_guard hold(JournalLock());
    if (Journal* journal = Journal::Current(); journal && journal->onPerfMark)
        journal->onPerfMark(mark);
}

LONGLONG Counter()
{
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

} // namespace

void Journal::Log(const std::wstring& text)
{
    Hand(LogLine{3, L"YKHost", std::wstring(), text});
}

} // namespace Host

void YKLog_DoYKLogVW(const tagLogObj* record, LPCWSTR module, LPCWSTR format, va_list arguments)
try {
    if (!record)
        return;
    Host::Hand(Host::LogLine{record->level, TextOf(module), TextOf(record->function), FormatV(format, arguments)});
} catch (...) {
    // A record that cannot be made is lost; the caller goes on.
}

namespace Util::Perf {

void Record(LPCWSTR, int, int level, LPCWSTR function, LPCWSTR name)
try {
    Host::Hand(Host::PerfMark{level, TextOf(function), TextOf(name)});
} catch (...) {
}

LONGLONG RecordTransBegin(LPCWSTR file, int line, int level, LPCWSTR function, LPCWSTR name)
{
    Record(file, line, level, function, name);
    return Host::Counter();
}

// The time is the real one, also on a virtual clock: it measures the host's work, not the plug-in's waiting.
void RecordTransEnd(LONGLONG start, LPCWSTR, int, int level, LPCWSTR function, LPCWSTR name, int)
try {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    const double elapsedMs =
        frequency.QuadPart ? static_cast<double>(Host::Counter() - start) * 1000.0 / frequency.QuadPart : 0;
    Host::Hand(Host::PerfMark{level, TextOf(function), TextOf(name), elapsedMs});
} catch (...) {
}

} // namespace Util::Perf

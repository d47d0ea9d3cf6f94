// The host's log and performance recorder.
#pragma once

#include "Sdk/Api.h"

#include <cstdarg>
#include <ctime>

struct tagLogObj {
    int level;
    int line;
    DWORD thread;
    DWORD tick;
    __time64_t time;
    LONGLONG performanceCounter;
    LPCWSTR file;
    LPCWSTR function;
};

YKHOST_API void YKLog_DoYKLogVW(const tagLogObj* record, LPCWSTR module, LPCWSTR format, va_list arguments);

namespace Util::Perf {

YKHOST_API void Record(LPCWSTR file, int line, int level, LPCWSTR function, LPCWSTR name);

// The value that a transaction's end hands back.
YKHOST_API LONGLONG RecordTransBegin(LPCWSTR file, int line, int level, LPCWSTR function, LPCWSTR name);
YKHOST_API void RecordTransEnd(LONGLONG start, LPCWSTR file, int line, int level, LPCWSTR function, LPCWSTR name,
                               int thresholdMs);

} // namespace Util::Perf

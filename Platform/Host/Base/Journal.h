#pragma once

#include "Host/Base/Facility.h"
#include "Sdk/Log.h"

#include <functional>
#include <string>

namespace Host {

struct LogLine {
    int level;
    std::wstring module;
    std::wstring function;
    std::wstring text;
};

struct PerfMark {
    int level;
    std::wstring function;
    std::wstring name;
    // How long the transaction took that this mark ends; 0 for every other mark.
    double elapsedMs = 0;
};

// Where log records and performance marks go: to whoever runs the host, or nowhere. User-interface thread.
class YKHOST_API Journal : public Facility<Journal> {
public:
    // A record of the host's own.
    static void Log(const std::wstring& text);

    std::function<void(const LogLine&)> onLog;
    std::function<void(const PerfMark&)> onPerfMark;
};

} // namespace Host

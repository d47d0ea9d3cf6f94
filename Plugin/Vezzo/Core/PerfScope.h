// Marks in the host's performance recorder. A scope brackets a region of its enclosing function: it writes its name
// followed by ".Begin" when made and by ".End" when destroyed, however the region is left.
//
//     VEZZO_PERF_SCOPE(1, L"*.CVezzoFileMgr::UpdateVezzo");
//
// A transaction scope also hands the recorder how long the region took, against a threshold in milliseconds.
// User-interface thread.
#pragma once

#include "Core/Log.h"

// "<" + text + ">".
CYKStringW MakeTraceName(const CYKStringW& text);

// The name of an extension call: "*.ExtPt-CallExten<OnReport(bsReport)>".
CYKStringW MakeExtensionCallName(const CYKStringW& callText);

class CPerfScope {
public:
    CPerfScope(LPCWSTR file, int line, int level, CYKStringW function, CYKStringW name);
    CPerfScope(const LogSite& site, int level, CYKStringW name);
    CPerfScope(const CPerfScope&) = delete;
    CPerfScope& operator=(const CPerfScope&) = delete;
    ~CPerfScope();

private:
    LPCWSTR m_file;
    int m_line;
    int m_level;
    CYKStringW m_function;
    CYKStringW m_name;
};

class CPerfTransScope {
public:
    static constexpr int kThresholdMs = 50;
    static constexpr int kLevel = 2;

    CPerfTransScope(LPCWSTR file, int line, int level, CYKStringW function, CYKStringW name,
                    int thresholdMs = kThresholdMs);
    CPerfTransScope(const CPerfTransScope&) = delete;
    CPerfTransScope& operator=(const CPerfTransScope&) = delete;
    ~CPerfTransScope();

private:
    LPCWSTR m_file;
    int m_line;
    int m_level;
    int m_thresholdMs;
    CYKStringW m_function;
    CYKStringW m_name;
    LONGLONG m_start;
};

#define VEZZO_CONCAT_(a, b) a##b
#define VEZZO_CONCAT(a, b) VEZZO_CONCAT_(a, b)
#define VEZZO_PERF_SCOPE(level, name) const CPerfScope VEZZO_CONCAT(perfScope_, __LINE__)(VEZZO_HERE, level, name)

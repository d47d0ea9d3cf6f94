/*
 * Turns the lifetime of a scope object into a pair of calls to the host's recorder, one from the
 * constructor and one from the destructor, both built from the same stored members so that the two
 * marks match.
 */
#include "Core/PerfScope.h"

CYKStringW MakeTraceName(const CYKStringW& text)
{
    return L"<" + text + L">";
}

CYKStringW MakeExtensionCallName(const CYKStringW& callText)
{
    return L"*.ExtPt-CallExten" + MakeTraceName(callText);
}

// The file pointer is kept, not copied, so its text must outlive the scope.
CPerfScope::CPerfScope(LPCWSTR file, int line, int level, CYKStringW function, CYKStringW name)
    : m_file(file), m_line(line), m_level(level), m_function(std::move(function)), m_name(std::move(name))
{
    Util::Perf::Record(m_file, m_line, m_level, m_function.c_str(), (m_name + L".Begin").c_str());
}

CPerfScope::CPerfScope(const LogSite& site, int level, CYKStringW name)
    : CPerfScope(site.file, site.line, level, FunctionName(site.signature), std::move(name))
{}

CPerfScope::~CPerfScope()
{
    Util::Perf::Record(m_file, m_line, m_level, m_function.c_str(), (m_name + L".End").c_str());
}

// m_start is declared last, so its initialiser runs when the members it reads are ready; moved up,
// it would pass unset values.
CPerfTransScope::CPerfTransScope(LPCWSTR file, int line, int level, CYKStringW function, CYKStringW name,
                                 int thresholdMs)
    : m_file(file), m_line(line), m_level(level), m_thresholdMs(thresholdMs), m_function(std::move(function)),
      m_name(std::move(name)),
      m_start(Util::Perf::RecordTransBegin(m_file, m_line, m_level, m_function.c_str(), (m_name + L".Begin").c_str()))
{}

CPerfTransScope::~CPerfTransScope()
{
    Util::Perf::RecordTransEnd(m_start, m_file, m_line, m_level, m_function.c_str(), (m_name + L".End").c_str(),
                               m_thresholdMs);
}

// Log records for the host's log. A record names its source file, line and function (as "Class::Method"), its level
// and the module key under which the host files it:
//
//     VEZZO_LOG(LogKey::Vezzo, L"Begin to fetch miscTS");
//     VEZZO_LOG(LogKey::Vezzolog, L"下载失败,UIN=%lu,URL=%s", uin, url);
//     VEZZO_LOG_ASSERT(L"找不到IVezzoFileMgr");
//
// The text is formatted here, not by the host, so that the user's value-added signature never reaches the log: every
// occurrence of it, in any case, is masked. A signed address or a movie call that carries one may be logged as it is.
// User-interface thread.
#pragma once

#include "Sdk/Log.h"
#include "Sdk/Strings.h"

// The module keys.
namespace LogKey {
inline constexpr wchar_t Vezzo[] = L"Vezzo";
// Avatar loading, snapshots, face actions, the avatar control and contact images.
inline constexpr wchar_t Vezzolog[] = L"Vezzolog";
inline constexpr wchar_t VezzoReport[] = L"VezzoReport";
inline constexpr wchar_t AccessTime[] = L"Vezzo|AccessTime";
inline constexpr wchar_t VezzoUrl[] = L"VezzoUrl";
inline constexpr wchar_t Snapshot[] = L"SNAPSHOT";
inline constexpr wchar_t AutoVezzoToolBar[] = L"AutoVezzoToolBar";
inline constexpr wchar_t CfgSync[] = L"CfgSync";
inline constexpr wchar_t DunkoIco[] = L"DunkoIco";
inline constexpr wchar_t CustomPelmoShowTaskMgr[] = L"CCustomPelmoShowTaskMgr";
inline constexpr wchar_t PelmoShowMgr[] = L"CPelmoShowMgr";
inline constexpr wchar_t PelmoShowLogicMgr[] = L"CYKPelmoShowLogicMgr";
// A failed internal check: a service not found, a file not opened or parsed, an unknown command.
inline constexpr wchar_t Assert[] = L"Assert";
} // namespace LogKey

namespace LogLevel {
// Failed checks, and the records of the second client's picture service and of the setting sync.
constexpr int Check = 2;
// Progress and results.
constexpr int Progress = 3;
// From here on a record also carries the performance counter.
constexpr int WithCounter = 4;
} // namespace LogLevel

// Where a record or a performance mark comes from.
struct LogSite {
    LPCWSTR file;
    int line;
    // __PRETTY_FUNCTION__ of the function.
    const char* signature;
};

#define VEZZO_WIDEN_(text) L##text
#define VEZZO_WIDEN(text) VEZZO_WIDEN_(text)
#define VEZZO_HERE (::LogSite{VEZZO_WIDEN(__FILE__), __LINE__, __PRETTY_FUNCTION__})

// "CVezzoEntry::OnStartup" of "virtual HRESULT CVezzoEntry::OnStartup(IHostCore*, BOOL)". A lambda is named after the
// function that it is in.
CYKStringW FunctionName(const char* signature);

// The text with every occurrence of the current value-added signature, whatever its case, replaced by asterisks.
CYKStringW MaskSignature(CYKStringW text);

// Writes one record of that text. The text is masked first.
void LogRecordText(LPCWSTR file, int line, LPCWSTR function, int level, LPCWSTR module, const CYKStringW& text);
void LogRecordV(LPCWSTR file, int line, LPCWSTR function, int level, LPCWSTR module, LPCWSTR format, va_list arguments);

// printf-style: %s takes a wide text, a CYKStringW or a CYKBSTR. Without arguments the text is written as it stands,
// so that a "%" in it cannot make the formatter read arguments that are not there.
template <class... Args>
void LogRecord(const LogSite& site, int level, LPCWSTR module, LPCWSTR format, const Args&... args)
{
    LogRecordText(site.file, site.line, FunctionName(site.signature).c_str(), level, module,
                  sizeof...(Args) ? Format(format, args...) : TextOf(format));
}

#define VEZZO_LOG(module, format, ...)                                                                                 \
    ::LogRecord(VEZZO_HERE, LogLevel::Progress, module, format __VA_OPT__(, ) __VA_ARGS__)
#define VEZZO_LOG_AT(level, module, format, ...)                                                                       \
    ::LogRecord(VEZZO_HERE, level, module, format __VA_OPT__(, ) __VA_ARGS__)
#define VEZZO_LOG_ASSERT(format, ...)                                                                                  \
    ::LogRecord(VEZZO_HERE, LogLevel::Check, LogKey::Assert, format __VA_OPT__(, ) __VA_ARGS__)

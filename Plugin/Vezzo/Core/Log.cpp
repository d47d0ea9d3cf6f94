/*
 * Builds a log record and hands it to the host. Every text passes through LogRecordText, which
 * fills in the thread and times, masks the signature and only then writes; LogRecordV formats
 * first, so that a signature among the arguments is masked as well. FunctionName shortens a
 * compiler's signature for the record.
 */
#include "Core/Log.h"

#include "Sdk/Contacts.h"

#include <cwctype>

namespace {

constexpr wchar_t kMask[] = L"********";

// Hands the host a text that is formatted already.
void WriteRecord(const tagLogObj* record, LPCWSTR module, LPCWSTR format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    YKLog_DoYKLogVW(record, module, format, arguments);
    va_end(arguments);
}

CYKStringW Lowered(CYKStringW text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

} // namespace

CYKStringW FunctionName(const char* signature)
{
    const std::string_view text = signature ? signature : "";
    // The name ends at the first parenthesis outside template arguments, and starts after the last space before it
    // (after the return type), again outside template arguments.
    size_t start = 0, end = text.size();
    // Keeps spaces and parentheses inside template arguments from counting: in "map<int, long>
    // Make(int)" the space after the comma is skipped, and the name is "Make".
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
        else if (depth == 0 && c == ' ')
            start = i + 1;
        else if (depth == 0 && c == '(') {
            // For "virtual HRESULT CVezzoEntry::OnStartup(", start moves to 8 and then 16, and end
            // is 38.
            end = i;
            break;
        }
    }
    if (start > end)
        start = 0;
    const std::string_view name = text.substr(start, end - start);
    return CYKStringW(name.begin(), name.end());
}

CYKStringW MaskSignature(CYKStringW text)
{
    // An empty signature must leave here: it would be found at every position without moving on,
    // and the loop would never end.
    const CYKStringW signature = Lowered(Util::Misc::Get32ByteValueAddedSign());
    if (signature.empty())
        return text;
    // Lowering goes character by character and keeps the length, so positions found here hold in
    // the text too.
    const CYKStringW lowered = Lowered(text);
    CYKStringW masked;
    size_t from = 0;
    for (size_t found = lowered.find(signature); found != CYKStringW::npos; found = lowered.find(signature, from)) {
        masked.append(text, from, found - from).append(kMask);
        from = found + signature.size();
    }
    // A match moves from past 0, so 0 means that none was found.
    return from == 0 ? text : masked.append(text, from, CYKStringW::npos);
}

void LogRecordText(LPCWSTR file, int line, LPCWSTR function, int level, LPCWSTR module, const CYKStringW& text)
{
    tagLogObj record{};
    record.level = level;
    record.line = line;
    record.thread = GetCurrentThreadId();
    record.tick = GetTickCount();
    record.time = _time64(nullptr);
    if (level >= LogLevel::WithCounter) {
        LARGE_INTEGER counter{};
        QueryPerformanceCounter(&counter);
        record.performanceCounter = counter.QuadPart;
    }
    // Borrowed pointers: they have to stay valid until the record is written.
    record.file = file;
    record.function = function;
    const CYKStringW masked = MaskSignature(text);
    // The text goes in as an argument, so a "%" in it is not taken for a format.
    WriteRecord(&record, module, L"%s", masked.c_str());
}

void LogRecordV(LPCWSTR file, int line, LPCWSTR function, int level, LPCWSTR module, LPCWSTR format, va_list arguments)
{
    LogRecordText(file, line, function, level, module, FormatV(format, arguments));
}

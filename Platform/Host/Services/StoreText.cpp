#include "Host/Services/StoreText.h"

#include <charconv>
#include <limits>
#include <set>

namespace Host::StoreText {

namespace {

constexpr std::string_view kHeader = "VezzoStore 1";
// Deeper files are not written by this host; reading them is refused rather than trusted.
constexpr size_t kMaxDepth = 64;

bool IsHighSurrogate(wchar_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(wchar_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

std::wstring Escape(std::wstring_view text)
{
    if (text.empty())
        return L"%-";
    std::wstring escaped;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            escaped += c;
            escaped += text[++i];
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            escaped += Format(L"%%u%04X", static_cast<unsigned>(c));
        } else if (c <= L' ' || c == L'%' || c == 0x7F) {
            escaped += Format(L"%%%02X", static_cast<unsigned>(c));
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::optional<unsigned> ParseHex(std::wstring_view digits)
{
    unsigned value = 0;
    for (const wchar_t c : digits) {
        const size_t digit = std::wstring_view(L"0123456789ABCDEF").find(c);
        if (digit == std::wstring_view::npos)
            return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

std::optional<std::wstring> Unescape(std::wstring_view token)
{
    if (token == L"%-")
        return std::wstring();
    if (token.empty())
        return std::nullopt;
    std::wstring text;
    for (size_t i = 0; i < token.size(); ++i) {
        if (token[i] != L'%') {
            text += token[i];
            continue;
        }
        const bool wide = i + 1 < token.size() && token[i + 1] == L'u';
        const size_t digits = wide ? 4 : 2;
        const size_t start = i + (wide ? 2 : 1);
        if (start + digits > token.size())
            return std::nullopt;
        const auto code = ParseHex(token.substr(start, digits));
        if (!code)
            return std::nullopt;
        text += static_cast<wchar_t>(*code);
        i = start + digits - 1;
    }
    return text;
}

template <class T>
std::optional<T> ParseNumber(std::wstring_view token)
{
    // Digits only: no blanks, no plus sign, no other base.
    std::string narrow;
    for (const wchar_t c : token) {
        if (!(c >= L'0' && c <= L'9') && !(c == L'-' && narrow.empty() && std::numeric_limits<T>::is_signed))
            return std::nullopt;
        narrow += static_cast<char>(c);
    }
    T value{};
    const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    if (error != std::errc() || end != narrow.data() + narrow.size() || narrow.empty())
        return std::nullopt;
    return value;
}

class Writer {
public:
    std::string Text(IYKData* root)
    {
        m_text = std::wstring(kHeader.begin(), kHeader.end()) + L"\n";
        WriteBag(root, 0);
        m_text += L"end\n";
        return Util::Convert::UnicodeToUtf8(m_text);
    }

private:
    void Line(size_t depth, std::wstring_view kind, const std::wstring* key, const std::wstring& value = {})
    {
        m_text.append(depth * 2, L' ');
        m_text += kind;
        if (key)
            m_text += L" " + Escape(*key);
        if (!value.empty())
            m_text += L" " + value;
        m_text += L"\n";
    }

    void WriteValue(size_t depth, const std::wstring* key, const YKValue& value)
    {
        std::visit(
            [&](const auto& item) {
                using T = std::decay_t<decltype(item)>;
                if constexpr (std::is_same_v<T, bool>)
                    Line(depth, L"bool", key, item ? L"true" : L"false");
                else if constexpr (std::is_same_v<T, BYTE>)
                    Line(depth, L"byte", key, std::to_wstring(item));
                else if constexpr (std::is_same_v<T, WORD>)
                    Line(depth, L"word", key, std::to_wstring(item));
                else if constexpr (std::is_same_v<T, DWORD>)
                    Line(depth, L"dword", key, std::to_wstring(item));
                else if constexpr (std::is_same_v<T, int>)
                    Line(depth, L"int", key, std::to_wstring(item));
                else if constexpr (std::is_same_v<T, GUID>)
                    Line(depth, L"guid", key, Com::ToString(item));
                else if constexpr (std::is_same_v<T, CYKStringW>)
                    Line(depth, L"string", key, Escape(item));
                else if constexpr (std::is_same_v<T, ComPtr<IYKBuffer>>)
                    Line(depth, L"buffer", key, item ? Escape(Util::Encode::Encode16(Bag::Bytes(item))) : L"%-");
                else if constexpr (std::is_same_v<T, ComPtr<IYKData>>)
                    WriteContainer(depth, L"bag", key, item.Get(), [&] { WriteBag(item.Get(), depth + 1); });
                else if constexpr (std::is_same_v<T, ComPtr<IYKArray>>)
                    WriteContainer(depth, L"array", key, item.Get(), [&] { WriteArray(item.Get(), depth + 1); });
                // Objects are not stored.
            },
            value);
    }

    template <class Body>
    void WriteContainer(size_t depth, std::wstring_view kind, const std::wstring* key, IUnknown* container,
                        const Body& body)
    {
        if (!container || m_open.contains(container))
            return;
        m_open.insert(container);
        Line(depth, kind, key);
        body();
        Line(depth, L"end", nullptr);
        m_open.erase(container);
    }

    void WriteBag(IYKData* bag, size_t depth)
    {
        std::vector<CYKStringW> keys;
        if (!bag || FAILED(bag->GetKeys(&keys)))
            return;
        for (const CYKStringW& key : keys) {
            if (key.starts_with(L'@'))
                continue;
            if (const YKValue* value = bag->Find(key.c_str()))
                WriteValue(depth, &key, *value);
        }
    }

    void WriteArray(IYKArray* array, size_t depth)
    {
        for (UINT i = 0; i < array->GetCount(); ++i) {
            if (const YKValue* value = array->At(i))
                WriteValue(depth, nullptr, *value);
        }
    }

    std::wstring m_text;
    // The bags and arrays being written, which a value inside them must not name again.
    std::set<IUnknown*> m_open;
};

std::vector<std::wstring_view> Split(std::wstring_view line)
{
    std::vector<std::wstring_view> tokens;
    while (!line.empty()) {
        const size_t end = line.find(L' ');
        tokens.push_back(line.substr(0, end));
        if (end == std::wstring_view::npos)
            break;
        line.remove_prefix(end + 1);
    }
    return tokens;
}

std::optional<YKValue> ParseScalar(std::wstring_view kind, std::wstring_view token)
{
    if (kind == L"bool") {
        if (token == L"true" || token == L"false")
            return YKValue(token == L"true");
        return std::nullopt;
    }
    if (kind == L"byte")
        return ParseNumber<BYTE>(token);
    if (kind == L"word")
        return ParseNumber<WORD>(token);
    if (kind == L"dword")
        return ParseNumber<DWORD>(token);
    if (kind == L"int")
        return ParseNumber<int>(token);
    if (kind == L"guid") {
        GUID guid;
        if (token.size() != 38 || FAILED(IIDFromString(std::wstring(token).c_str(), &guid)))
            return std::nullopt;
        return YKValue(guid);
    }
    if (kind == L"string") {
        if (auto text = Unescape(token))
            return YKValue(std::move(*text));
        return std::nullopt;
    }
    if (kind == L"buffer") {
        if (token == L"%-")
            return YKValue(Util::Data::CreateYKBuffer());
        if (token.size() % 2)
            return std::nullopt;
        std::vector<BYTE> bytes;
        for (size_t i = 0; i < token.size(); i += 2) {
            const auto byte = ParseHex(token.substr(i, 2));
            if (!byte)
                return std::nullopt;
            bytes.push_back(static_cast<BYTE>(*byte));
        }
        return YKValue(Util::Data::CreateYKBuffer(bytes));
    }
    return std::nullopt;
}

// What a line opens or holds, and where it goes.
struct Container {
    ComPtr<IYKData> bag;
    ComPtr<IYKArray> array;

    bool Put(const std::wstring* key, const YKValue& value) const
    {
        return bag ? SUCCEEDED(bag->Set(key->c_str(), value)) : SUCCEEDED(array->Add(value));
    }
};

} // namespace

std::string Write(IYKData* root)
{
    return Writer().Text(root);
}

ComPtr<IYKData> Read(std::string_view bytes)
{
    const std::wstring text = Util::Convert::Utf8ToUnicode(bytes);
    if (!text.ends_with(L'\n'))
        return nullptr;

    const ComPtr<IYKData> root = Util::Data::CreateYKData();
    std::vector<Container> open;
    bool headerSeen = false;
    bool closed = false;
    for (std::wstring_view rest = text; !rest.empty();) {
        const size_t end = rest.find(L'\n');
        std::wstring_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (line.ends_with(L'\r'))
            line.remove_suffix(1);
        if (!headerSeen) {
            if (line != std::wstring(kHeader.begin(), kHeader.end()))
                return nullptr;
            headerSeen = true;
            open.push_back({root, nullptr});
            continue;
        }
        line.remove_prefix(std::min(line.find_first_not_of(L' '), line.size()));
        if (line.empty())
            continue;
        if (closed)
            return nullptr;

        const std::vector<std::wstring_view> tokens = Split(line);
        const std::wstring_view kind = tokens[0];
        if (kind == L"end") {
            if (tokens.size() != 1)
                return nullptr;
            open.pop_back();
            closed = open.empty();
            continue;
        }

        const Container& container = open.back();
        std::optional<std::wstring> key;
        size_t next = 1;
        if (container.bag) {
            if (tokens.size() < 2 || !(key = Unescape(tokens[1])))
                return nullptr;
            next = 2;
        }
        const std::wstring* keyPointer = key ? &*key : nullptr;
        if (kind == L"bag" || kind == L"array") {
            if (tokens.size() != next || open.size() > kMaxDepth)
                return nullptr;
            Container inner;
            if (kind == L"bag")
                inner.bag = Util::Data::CreateYKData();
            else
                inner.array = Util::Data::CreateYKArray();
            if (!container.Put(keyPointer, inner.bag ? YKValue(inner.bag) : YKValue(inner.array)))
                return nullptr;
            open.push_back(inner);
            continue;
        }
        if (tokens.size() != next + 1)
            return nullptr;
        const std::optional<YKValue> value = ParseScalar(kind, tokens[next]);
        if (!value || !container.Put(keyPointer, *value))
            return nullptr;
    }
    return closed ? root : nullptr;
}

} // namespace Host::StoreText

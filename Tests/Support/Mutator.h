// Seeded changes to what comes from outside: datagrams, files, XML and the movies' calls. The same seed makes the same
// changes, so that an input that broke something can be made again from its seed alone.
//
//     Mutator mutate(Mutator::SeedOf(run, L"pushes", index));
//     std::vector<BYTE> body = mutate.Bytes(sample);
//     std::string xml = mutate.Xml(sampleXml);
//
// A plain value; one thread.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class Mutator {
public:
    explicit Mutator(uint64_t seed) : m_state(seed) {}

    // One input's seed: the run's seed, the kind of input and its place in the run, mixed.
    static uint64_t SeedOf(uint64_t run, std::wstring_view kind, uint64_t index)
    {
        uint64_t seed = run ^ 0x9E3779B97F4A7C15ull;
        for (const wchar_t c : kind)
            seed = Mix(seed ^ c);
        return Mix(seed ^ Mix(index + 1));
    }

    uint64_t Next() { return Mix(m_state += 0x9E3779B97F4A7C15ull); }
    // 0 to count - 1; 0 for a count of 0.
    size_t Below(size_t count) { return count == 0 ? 0 : static_cast<size_t>(Next() % count); }
    bool OneIn(size_t count) { return Below(count) == 0; }
    template <class T>
    T Pick(std::initializer_list<T> values)
    {
        return values.begin()[Below(values.size())];
    }

    // A number that codecs and readers tend to get wrong: 0, 1, the ends of each width, a count of 255, or a length
    // just past what there is.
    DWORD EdgeNumber(size_t length = 0)
    {
        switch (Below(12)) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            return 0x7F;
        case 3:
            return 0xFF;
        case 4:
            return 0x7FFF;
        case 5:
            return 0xFFFF;
        case 6:
            return 0x7FFFFFFF;
        case 7:
            return 0xFFFFFFFF;
        case 8:
            return static_cast<DWORD>(length);
        case 9:
            return static_cast<DWORD>(length + 1);
        case 10:
            return static_cast<DWORD>(length / 2);
        default:
            return static_cast<DWORD>(Next());
        }
    }

    // One to four changes of the bytes: bits flipped, bytes and big- or little-endian fields set to edge values, cut,
    // lengthened, a stretch removed, repeated or filled with noise.
    template <class Bytes>
    Bytes Bytes_(Bytes data)
    {
        const size_t changes = 1 + Below(4);
        for (size_t i = 0; i < changes; ++i)
            ChangeOnce(data);
        return data;
    }
    std::vector<BYTE> Bytes(std::vector<BYTE> data) { return Bytes_(std::move(data)); }
    std::string Bytes(std::string data) { return Bytes_(std::move(data)); }

    // Changes that keep XML looking like XML as often as not: elements nested deep or repeated up to a thousand times,
    // huge or odd attribute values (edge numbers, paths that climb or name a drive, entities, broken UTF-8), tags cut
    // or lost, a document type with an external entity; and now and then plain byte changes on top.
    std::string Xml(std::string xml)
    {
        const size_t changes = 1 + Below(3);
        for (size_t i = 0; i < changes; ++i)
            ChangeXmlOnce(xml);
        if (OneIn(4))
            xml = Bytes(std::move(xml));
        return xml;
    }

    // A text value of the kind that a peer or a movie may send: empty, huge, lone UTF-16 halves, controls and
    // zeros, quotes and angle brackets, paths out of their folder, numbers at the edges.
    std::wstring OddText()
    {
        switch (Below(12)) {
        case 0:
            return L"";
        case 1:
            return std::wstring(1000 + Below(70000), static_cast<wchar_t>(L'A' + Below(26)));
        case 2:
            return std::wstring(1, static_cast<wchar_t>(0xD800 + Below(0x800)));
        case 3:
            return L"\xDC00\xD800\xFFFE\xFFFF";
        case 4:
            return std::wstring(L"a\0b\x01\x1F\x7F", 6);
        case 5:
            return L"\"'<>&;%00%s%n%x";
        case 6:
            return L"..\\..\\..\\evil.txt";
        case 7:
            return L"C:\\windows\\evil.txt";
        case 8:
            return L"\\\\?\\C:\\evil.txt";
        case 9:
            return L"OSRoot:C:\\evil.txt";
        case 10:
            return std::to_wstring(static_cast<long long>(EdgeNumber())) + (OneIn(2) ? L"" : L"0000000000");
        default:
            return L"-" + std::to_wstring(EdgeNumber());
        }
    }

    // The text as the UTF-8 that XML carries; lone halves become replacement characters.
    static std::string Utf8(const std::wstring& text)
    {
        if (text.empty())
            return {};
        const int length =
            WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<size_t>(length), '\0');
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr,
                            nullptr);
        return utf8;
    }

    // Text made safe to stand between tags or quotes, so that an odd value reaches the reader whole.
    static std::string Escaped(std::string_view text)
    {
        std::string escaped;
        for (const char c : text) {
            switch (c) {
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '&':
                escaped += "&amp;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\0':
                escaped += "&#1;";
                break;
            default:
                escaped += c;
            }
        }
        return escaped;
    }

private:
    static uint64_t Mix(uint64_t z)
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    template <class Bytes>
    void SetField(Bytes& data, size_t at, size_t width, DWORD value, bool bigEndian)
    {
        for (size_t i = 0; i < width && at + i < data.size(); ++i) {
            const size_t shift = 8 * (bigEndian ? width - 1 - i : i);
            data[at + i] = static_cast<typename Bytes::value_type>(value >> shift);
        }
    }

    template <class Bytes>
    void ChangeOnce(Bytes& data)
    {
        using Byte = typename Bytes::value_type;
        const size_t size = data.size();
        const size_t at = Below(size);
        switch (Below(10)) {
        case 0:
            if (size)
                data[at] = static_cast<Byte>(data[at] ^ (1u << Below(8)));
            break;
        case 1:
            if (size)
                data[at] = static_cast<Byte>(Pick<BYTE>({0, 1, 0x7F, 0x80, 0xFE, 0xFF}));
            break;
        case 2:
        case 3: {
            const size_t width = Pick<size_t>({1, 2, 4});
            SetField(data, at, width, EdgeNumber(size), OneIn(4) == false);
            break;
        }
        case 4:
            data.resize(Below(size + 1));
            break;
        case 5: {
            const size_t extra = OneIn(16) ? 1 + Below(70000) : 1 + Below(64);
            for (size_t i = 0; i < extra; ++i)
                data.push_back(static_cast<Byte>(OneIn(2) ? Next() : 0));
            break;
        }
        case 6:
            if (size)
                data.erase(data.begin() + static_cast<ptrdiff_t>(at),
                           data.begin() + static_cast<ptrdiff_t>(at + 1 + Below(size - at)));
            break;
        case 7:
            if (size) {
                const size_t length = 1 + Below(std::min<size_t>(size - at, 256));
                const Bytes piece(data.begin() + static_cast<ptrdiff_t>(at),
                                  data.begin() + static_cast<ptrdiff_t>(at + length));
                const size_t copies = OneIn(8) ? 255 : 1 + Below(4);
                for (size_t i = 0; i < copies; ++i)
                    data.insert(data.begin() + static_cast<ptrdiff_t>(at), piece.begin(), piece.end());
            }
            break;
        case 8:
            for (size_t i = at, end = std::min(size, at + 1 + Below(32)); i < end; ++i)
                data[i] = static_cast<Byte>(Next());
            break;
        default:
            if (size)
                data.insert(data.begin() + static_cast<ptrdiff_t>(at), static_cast<Byte>(Next()));
            break;
        }
    }

    // A place between two tags, or the end.
    size_t TagBoundary(const std::string& xml)
    {
        std::vector<size_t> places;
        for (size_t i = 0; i < xml.size(); ++i) {
            if (xml[i] == '>')
                places.push_back(i + 1);
        }
        return places.empty() ? xml.size() : places[Below(places.size())];
    }

    // The value of a random attribute: the place of its first character and its length.
    bool FindAttributeValue(const std::string& xml, size_t& at, size_t& length)
    {
        std::vector<size_t> quotes;
        for (size_t i = 1; i < xml.size(); ++i) {
            if (xml[i] == '"' && xml[i - 1] == '=')
                quotes.push_back(i + 1);
        }
        if (quotes.empty())
            return false;
        at = quotes[Below(quotes.size())];
        const size_t end = xml.find('"', at);
        if (end == std::string::npos)
            return false;
        length = end - at;
        return true;
    }

    std::string OddAttributeValue()
    {
        switch (Below(6)) {
        case 0:
            return std::to_string(EdgeNumber());
        case 1:
            return "-1";
        case 2:
            return "99999999999999999999";
        case 3:
            return "&amp;&#0;&#xD800;&#x110000;&bogus;";
        case 4:
            return "\xC0\x80\xED\xA0\x80\xFF\xFE";
        default:
            return Escaped(Utf8(OddText()));
        }
    }

    void ChangeXmlOnce(std::string& xml)
    {
        switch (Below(9)) {
        case 0: {
            // Deep nesting, past what a recursive reader's stack holds.
            const size_t depth = Pick<size_t>({64, 1000, 20000});
            std::string nest;
            for (size_t i = 0; i < depth; ++i)
                nest += "<item>";
            for (size_t i = 0; i < depth; ++i)
                nest += "</item>";
            xml.insert(TagBoundary(xml), nest);
            break;
        }
        case 1: {
            // An element of the document repeated, up to a thousand times: past counts of a byte, short of what
            // Wine's checked heap lets MSXML read in seconds.
            const size_t start = xml.find('<', Below(xml.size()));
            const size_t end = start == std::string::npos ? std::string::npos : xml.find('>', start);
            if (end == std::string::npos)
                break;
            const std::string element = xml.substr(start, end + 1 - start);
            const size_t copies = Pick<size_t>({2, 255, 256, 1000});
            std::string repeated;
            for (size_t i = 0; i < copies; ++i)
                repeated += element;
            xml.insert(start, repeated);
            break;
        }
        case 2:
        case 3: {
            size_t at = 0;
            size_t length = 0;
            if (FindAttributeValue(xml, at, length))
                xml.replace(at, length, OddAttributeValue());
            break;
        }
        case 4: {
            size_t at = 0;
            size_t length = 0;
            if (FindAttributeValue(xml, at, length))
                xml.replace(at, length, std::string(1000 + Below(200000), 'x'));
            break;
        }
        case 5: {
            // A tag's bracket lost, or the document cut.
            const size_t bracket = xml.find_first_of("<>/", Below(xml.size()));
            if (bracket != std::string::npos && OneIn(2))
                xml.erase(bracket, 1);
            else
                xml.resize(Below(xml.size() + 1));
            break;
        }
        case 6:
            xml.insert(0, Pick<const char*>({
                              "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///C:/windows/win.ini\">]>",
                              "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                              "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]>",
                              "\xEF\xBB\xBF",
                              "<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
                          }));
            break;
        case 7:
            xml.insert(TagBoundary(xml), Pick<const char*>({"&e;", "&d;", "<![CDATA[", "]]>", "<!--", "<?pi ?>"}));
            break;
        default:
            xml.insert(TagBoundary(xml), Escaped(Utf8(OddText())));
            break;
        }
    }

    uint64_t m_state;
};

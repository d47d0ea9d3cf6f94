#include "Server/NewsChannel.h"

#include "Com/Text.h"

#include <charconv>

namespace Sandbox {

namespace {

constexpr BYTE kResultOk = 0;
constexpr BYTE kResultFailed = 1;
// Version, reserved byte and count.
constexpr size_t kQueryHead = 4;
constexpr char kListField[] = "uinlist=";

template <class T>
void Put(std::vector<BYTE>& bytes, T value)
{
    for (size_t left = sizeof(T); left-- > 0;)
        bytes.push_back(static_cast<BYTE>(value >> 8 * left));
}

std::string Escape(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string Element(const char* name, const std::string& text)
{
    return std::string("<") + name + ">" + text + "</" + name + ">";
}

// The numbers of "uinlist=1-2-3"; nothing when the body is anything else.
std::optional<std::vector<DWORD>> ParseList(std::string_view body)
{
    if (!body.starts_with(kListField))
        return std::nullopt;
    body.remove_prefix(std::size(kListField) - 1);
    std::vector<DWORD> uins;
    for (size_t start = 0; start <= body.size();) {
        const size_t end = std::min(body.find('-', start), body.size());
        DWORD uin = 0;
        const auto [last, error] = std::from_chars(body.data() + start, body.data() + end, uin);
        if (error != std::errc() || last != body.data() + end || end == start)
            return std::nullopt;
        uins.push_back(uin);
        start = end + 1;
    }
    return uins;
}

} // namespace

NewsChannel::NewsChannel(UdpServer& udp, HttpServer& http, std::function<DWORD()> nextStamp)
    : m_nextStamp(std::move(nextStamp))
{
    udp.Handle(kQueryCommand, [this](const UdpRequest& request) { return AnswerQuery(request); });
    http.Handle(kPath, [this](const HttpRequest& request) { return AnswerPost(request); });
}

DWORD NewsChannel::Publish(DWORD uin, News news)
{
    news.stamp = m_nextStamp();
    const DWORD stamp = news.stamp;
    std::lock_guard guard(m_lock);
    m_news.insert_or_assign(uin, std::move(news));
    return stamp;
}

std::optional<NewsChannel::News> NewsChannel::Find(DWORD uin) const
{
    std::lock_guard guard(m_lock);
    const auto found = m_news.find(uin);
    return found == m_news.end() ? std::nullopt : std::optional(found->second);
}

std::vector<std::vector<DWORD>> NewsChannel::Queries() const
{
    std::lock_guard guard(m_lock);
    return m_queries;
}

std::vector<std::vector<DWORD>> NewsChannel::Posts() const
{
    std::lock_guard guard(m_lock);
    return m_posts;
}

// In: 1, reserved, a WORD count and that many user numbers. Out: result, reserved, a WORD count and, for each user
// asked for who has news, his number and the time stamp of his news.
std::optional<std::vector<BYTE>> NewsChannel::AnswerQuery(const UdpRequest& request)
{
    const std::vector<BYTE>& body = request.body;
    const size_t count = body.size() >= kQueryHead ? static_cast<size_t>(body[2] << 8 | body[3]) : 0;
    if (body.size() < kQueryHead || count == 0 || count > kMaxUsersAsked || body.size() != kQueryHead + 4 * count)
        return std::vector<BYTE>{kResultFailed, 0, 0, 0};

    std::vector<DWORD> asked;
    for (size_t at = kQueryHead; at < body.size(); at += 4)
        asked.push_back(static_cast<DWORD>(body[at]) << 24 | static_cast<DWORD>(body[at + 1]) << 16 |
                        static_cast<DWORD>(body[at + 2]) << 8 | body[at + 3]);
    std::lock_guard guard(m_lock);
    m_queries.push_back(asked);
    std::vector<BYTE> records;
    WORD listed = 0;
    for (const DWORD uin : asked) {
        const auto found = m_news.find(uin);
        if (found == m_news.end())
            continue;
        Put(records, uin);
        Put(records, found->second.stamp);
        ++listed;
    }
    std::vector<BYTE> reply = {kResultOk, 0};
    Put(reply, listed);
    reply.insert(reply.end(), records.begin(), records.end());
    return reply;
}

HttpAnswer NewsChannel::AnswerPost(const HttpRequest& request)
{
    if (request.method != "POST" || request.path != kPath)
        return {.status = 404};
    const std::optional<std::vector<DWORD>> uins = ParseList(request.body);
    if (!uins)
        return {.status = 400};
    {
        std::lock_guard guard(m_lock);
        m_posts.push_back(*uins);
    }
    return {.body = Document(*uins), .headers = {{"Content-Type", "text/xml; charset=utf-8"}}};
}

std::string NewsChannel::Document(const std::vector<DWORD>& uins) const
{
    const auto twice = [](const std::wstring& text) { return Escape(Escape(Com::ToUtf8(text))); };
    std::string document = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<msgchannel>\n";
    std::lock_guard guard(m_lock);
    for (const DWORD uin : uins) {
        const auto found = m_news.find(uin);
        if (found == m_news.end())
            continue;
        const News& news = found->second;
        document += "  <userinfo>" + Element("uin", std::to_string(uin)) + Element("type", std::to_string(news.type)) +
                    Element("title", twice(news.title)) + Element("titleurl", twice(news.titleUrl)) +
                    Element("text", twice(news.text)) + Element("texturl", twice(news.textUrl)) + "</userinfo>\n";
    }
    return document + "</msgchannel>\n";
}

} // namespace Sandbox

#include "Server/GifUsers.h"

#include "Server/BigEndian.h"
#include "Server/Cabinet.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace Sandbox {

namespace {

constexpr BYTE kResultOk = 0;
constexpr BYTE kResultFailed = 1;
// The first byte of a server-address reply that carries an address; anything else says that there is none.
constexpr BYTE kAddressFound = 0xFF;
constexpr BYTE kAddressMissing = 0;
constexpr size_t kMaxUsersAsked = 50;
constexpr size_t kServerRequestSize = 17;
constexpr BYTE kLoopback[] = {127, 0, 0, 1};

std::string ReadPicture(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::string content{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (content.empty())
        throw std::runtime_error("the avatar service has no " + file.string());
    return content;
}

} // namespace

GifUsers::GifUsers(UdpServer& udp, HttpServer& http, const std::wstring& content, std::function<DWORD()> nextStamp)
    : m_http(http), m_nextStamp(std::move(nextStamp))
{
    const std::filesystem::path folder = std::filesystem::path(content) / L"gifs";
    Publish(kEve, ReadPicture(folder / L"eve.gif"));
    Publish(kFinn, ReadPicture(folder / L"finn.gif"));
    udp.Handle(kStampCommand, [this](const UdpRequest& request) { return AnswerStamps(request); });
    udp.Handle(kServerCommand, [this](const UdpRequest& request) { return AnswerServer(request); });
}

DWORD GifUsers::Publish(DWORD uin, std::string content)
{
    Gif gif{.content = std::move(content), .stamp = m_nextStamp()};
    gif.digest = Md5(gif.content);
    const DWORD stamp = gif.stamp;
    m_http.Put(Path(uin), {.body = gif.content, .headers = {{"Content-Type", "image/gif"}}});
    std::lock_guard guard(m_lock);
    m_gifs.insert_or_assign(uin, std::move(gif));
    return stamp;
}

std::optional<GifUsers::Gif> GifUsers::Find(DWORD uin) const
{
    std::lock_guard guard(m_lock);
    const auto found = m_gifs.find(uin);
    return found == m_gifs.end() ? std::nullopt : std::optional(found->second);
}

std::string GifUsers::Path(DWORD uin)
{
    return "/" + std::to_string(uin) + "/10/00/";
}

// In: 1, reserved, a WORD count and that many user numbers. Out: result, reserved, a WORD count and, for each user
// asked for who has a GIF, his number, its time stamp and its digest.
std::optional<std::vector<BYTE>> GifUsers::AnswerStamps(const UdpRequest& request) const
{
    const std::vector<BYTE>& body = request.body;
    const size_t count = body.size() >= 4 ? static_cast<size_t>(body[2] << 8 | body[3]) : 0;
    if (body.size() < 4 || body[0] != 1 || count == 0 || count > kMaxUsersAsked || body.size() != 4 + 4 * count)
        return std::vector<BYTE>{kResultFailed, 0, 0, 0};

    std::vector<BYTE> records;
    WORD listed = 0;
    std::lock_guard guard(m_lock);
    for (size_t i = 0; i < count; ++i) {
        const DWORD uin = GetDWord(body, 4 + 4 * i);
        const auto found = m_gifs.find(uin);
        if (found == m_gifs.end())
            continue;
        PutDWord(records, uin);
        PutDWord(records, found->second.stamp);
        records.insert(records.end(), found->second.digest.begin(), found->second.digest.end());
        ++listed;
    }
    std::vector<BYTE> reply = {kResultOk, 0};
    PutWord(reply, listed);
    reply.insert(reply.end(), records.begin(), records.end());
    return reply;
}

// In: the user's number, 1, the time stamp that command 6 gave, 0xFFFFFFFF and 0. Out: 0xFF, the user's number, two
// unused DWORDs, the HTTP server's IPv4 address in address order and its port; a lone 0 for a user without a GIF.
std::optional<std::vector<BYTE>> GifUsers::AnswerServer(const UdpRequest& request) const
{
    const std::vector<BYTE>& body = request.body;
    if (body.size() != kServerRequestSize)
        return std::vector<BYTE>{kAddressMissing};
    const DWORD uin = GetDWord(body, 0);
    if (!Find(uin))
        return std::vector<BYTE>{kAddressMissing};
    std::vector<BYTE> reply = {kAddressFound};
    PutDWord(reply, uin);
    PutDWord(reply, 0);
    PutDWord(reply, 0);
    reply.insert(reply.end(), std::begin(kLoopback), std::end(kLoopback));
    PutWord(reply, m_http.Port());
    return reply;
}

} // namespace Sandbox

/*
 * Runs an avatar service on loopback: clients ask over datagrams which time stamps the files have,
 * then fetch the files themselves over HTTP. Each outfit or shared file made here takes the next
 * value of one counter, so a changed file shows by a higher stamp. The datagram and HTTP handlers
 * call back into the Service, and m_lock guards the users, the shared files, the counter and the
 * recorded requests between them. PublishLocked expects that lock to be held, whereas FindUser,
 * MakeXml and SetUser take it themselves and are called without it.
 */
#include "Server/Service.h"

#include "Server/BigEndian.h"
#include "Server/Cabinet.h"
#include "Server/ImagePeers.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace Sandbox {

namespace {

// The first time stamp that the service gives; every new file takes the next.
constexpr DWORD kFirstStamp = 20260101;

constexpr BYTE kResultOk = 0;
constexpr BYTE kResultFailed = 1;
constexpr size_t kMaxUsersAsked = 50;
// One byte of type, four of time stamp and 16 of MD5 digest.
constexpr size_t kSharedItemSize = 21;

// Throws for a file that cannot be opened and for an empty one, so a gap in the content folder
// stops the caller instead of being served as an empty file.
std::string ReadContent(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::string content{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (!stream.good() && !stream.eof())
        throw std::runtime_error("the avatar service cannot read " + file.string());
    if (content.empty())
        throw std::runtime_error("the avatar service has no " + file.string());
    return content;
}

// Turns each char into one wchar_t without a code page, which is right for ASCII such as the paths
// of SharedPath.
std::wstring Widen(std::string_view text)
{
    return {text.begin(), text.end()};
}

// The path's parts after the prefix, split at slashes, as numbers; nothing when one is not a number.
std::optional<std::vector<DWORD>> Numbers(std::string_view path, std::string_view prefix, size_t count)
{
    if (!path.starts_with(prefix))
        return std::nullopt;
    path.remove_prefix(prefix.size());
    std::vector<DWORD> numbers;
    // The end may equal the size, so that an empty last part is still looked at and refused:
    // "/outfit/10001/1/" gives nothing. After the last part, start is one past the size and the
    // loop ends.
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        DWORD value = 0;
        const auto [last, error] = std::from_chars(path.data() + start, path.data() + end, value);
        // The number has to fill its part: "12a", an empty part and a value too large for a DWORD
        // all fail. Leading zeros are fine, so "/item/1234/99/02" gives 1234, 99 and 2.
        if (error != std::errc() || last != path.data() + end || end == start)
            return std::nullopt;
        numbers.push_back(value);
        start = end + 1;
    }
    if (numbers.size() != count)
        return std::nullopt;
    return numbers;
}

// The paths are relative to the content folder.
std::wstring SharedFileName(Service::SharedType type)
{
    switch (type) {
    case Service::SharedType::ClientMovie:
        return L"movies\\vezzo2.0_clientV2.swf";
    case Service::SharedType::SnapshotMovie:
        return L"movies\\vezzo2.0_snapshot.swf";
    case Service::SharedType::FaceMap:
        return L"VezzoCharFaceMap.xml";
    case Service::SharedType::DefaultAvatar0:
        return L"movies\\default_av_boy.swf";
    case Service::SharedType::DefaultAvatar1:
        return L"movies\\default_av_girl.swf";
    case Service::SharedType::DefaultAvatar2:
        return L"movies\\default_av_boy_friend.swf";
    case Service::SharedType::DefaultAvatar3:
        return L"movies\\default_av_girl_friend.swf";
    }
    return {};
}

} // namespace

// Loads the content first and opens the servers afterwards, so a request finds the users and
// shared files in place. Throws when a file is missing or empty or cannot be packed. The counter
// starts one below kFirstStamp because it is raised before each use. The inner block lets go of
// m_lock before SetUser, which takes it itself.
Service::Service(std::wstring content) : m_content(std::move(content)), m_lastStamp(kFirstStamp - 1)
{
    {
        std::lock_guard guard(m_lock);
        for (const SharedType type : kSharedTypes)
            PublishLocked(type, ReadContent(std::filesystem::path(m_content) / SharedFileName(type)));
    }
    SetUser(kAmy, L"amy.xml", L"functions.xml");
    SetUser(kBen, L"ben.xml");
    SetUser(kCleo, L"cleo.xml", L"functions.xml");
    SetUser(kDan, L"dan.xml");

    m_http = std::make_unique<HttpServer>(m_content);
    m_http->Handle("/outfit/", [this](const HttpRequest& request) { return AnswerXml(request); });
    m_http->Handle("/item/", [this](const HttpRequest& request) { return AnswerItem(request); });
    m_udp = std::make_unique<UdpServer>();
    m_udp->Handle(kStampCommand, [this](const UdpRequest& request) { return AnswerStamps(request); });
    PlayImagePeers(*m_udp, {kBen, kCleo, kDan});
    // The animated pictures' users draw their stamps from the same counter as the files here, so
    // no two get the same one.
    m_gifs = std::make_unique<GifUsers>(*m_udp, *m_http, m_content, [this] {
        std::lock_guard guard(m_lock);
        return ++m_lastStamp;
    });
    // News is stamped with the server's time in seconds, from which the client tells how old it is.
    m_news = std::make_unique<NewsChannel>(*m_udp, *m_http, [this, last = DWORD{0}]() mutable {
        std::lock_guard guard(m_lock);
        last = std::max(last + 1, static_cast<DWORD>(_time64(nullptr)));
        return last;
    });
    // The stamp function above takes m_lock, so the news is published before the lock is taken
    // below.
    PublishNews();
    std::lock_guard guard(m_lock);
    // PublishLocked only stores a file, and there was no HTTP server yet when the shared ones were
    // loaded; here they become available at their paths.
    for (const auto& [type, file] : m_shared)
        m_http->Put(SharedPath(type), {.body = file.content});
}

// The datagram server goes first, as its handlers lead into this object and into members that are
// still whole at that point. The HTTP server, which the picture users and the news channel were
// given, outlives them both.
Service::~Service()
{
    m_udp.reset();
    m_gifs.reset();
    m_news.reset();
    m_http.reset();
}

std::vector<std::pair<std::wstring, std::wstring>> Service::Settings() const
{
    return Settings(m_udp->Port(), m_http->Port());
}

std::vector<std::pair<std::wstring, std::wstring>> Service::Settings(WORD udpPort, WORD httpPort)
{
    const std::wstring base = L"http://127.0.0.1:" + std::to_wstring(httpPort);
    const std::wstring udp = L"127.0.0.1:" + std::to_wstring(udpPort);
    std::vector<std::pair<std::wstring, std::wstring>> settings = {
        {L"VEZZO2_MAINFILM_URL_V2", base + Widen(SharedPath(SharedType::ClientMovie)) + L"?lang=$LANG$"},
        {L"IDS_VEZZO_SNAPSHOT_URL", base + Widen(SharedPath(SharedType::SnapshotMovie)) + L"?lang=$LANG$"},
        {L"IDS_VEZZO_BASEIMAGE_URL", base + L"/default/$TYPE$?lang=$LANG$"},
        {L"VEZZO2_CHARFACEXML_URL", base + Widen(SharedPath(SharedType::FaceMap)) + L"?lang=$LANG$"},
        {L"VEZZO2_USER_XML_URL", base + L"/outfit/$UIN$/$TYPE$?lang=$LANG$"},
        {L"VEZZO2_ITEM_URL", base + L"/item/$ITEMNO$/$LAYERNO$/$TYPE$?lang=$LANG$"},
        {L"VEZZO2_ITEM_SERVER_TAG", Widen(kItemServerTag)},
        {L"IDS_VEZZO_MSGCHANNEL_HTTP", base + Widen(NewsChannel::kPath)},
        // The plug-in's own datagram components ask the same server.
        {L"IDS_VEZZO_TIMESTAMP_UDP", udp},
        {L"IDS_VEZZO_MSGCHANNEL", udp},
    };
    // The movie's servers, 5 included, are all this one.
    for (int number = 0; number <= 7; ++number)
        settings.emplace_back(L"VEZZO2_MOVIE_BASE_URL_" + std::to_wstring(number), base);
    return settings;
}

// Ben's news is for both places, Cleo's for the chat window only, Dan's for the contact list only.
void Service::PublishNews()
{
    m_news->Publish(kBen, {.type = NewsChannel::kChatFrame | NewsChannel::kContactList,
                           .title = L"Ben has a new look",
                           .titleUrl = m_http->Url("/news/ben"),
                           .text = L"A sporty outfit for the summer",
                           .textUrl = m_http->Url("/news/ben/outfit")});
    m_news->Publish(kCleo, {.type = NewsChannel::kChatFrame,
                            .title = L"Cleo & friends",
                            .titleUrl = m_http->Url("/news/cleo"),
                            .text = L"Three new hats <for the winter>",
                            .textUrl = m_http->Url("/news/cleo/hats")});
    m_news->Publish(kDan, {.type = NewsChannel::kContactList,
                           .title = L"Dan joined the avatar club",
                           .titleUrl = m_http->Url("/news/dan"),
                           .text = L"Dress him up in the shop",
                           .textUrl = m_http->Url("/news/dan/shop")});
}

// Replaces all that is known of the user. Without a functions file his function cabinet stays
// empty, and AnswerXml gives 404 for it.
void Service::SetUser(DWORD uin, const std::wstring& outfit, const std::wstring& functions)
{
    User user;
    // The files are made before the lock is taken below, as MakeXml takes it for the stamp.
    user.avatar = MakeXml(uin, XmlKind::Avatar, outfit);
    if (!functions.empty())
        user.function = MakeXml(uin, XmlKind::Function, functions);
    std::lock_guard guard(m_lock);
    m_users.insert_or_assign(uin, std::move(user));
}

// Returns a copy, which the caller can use after the lock is gone.
std::optional<Service::User> Service::FindUser(DWORD uin) const
{
    std::lock_guard guard(m_lock);
    const auto found = m_users.find(uin);
    return found == m_users.end() ? std::nullopt : std::optional(found->second);
}

// Gives the new stamp, or 0 for an unknown user, for whom nothing is made or sent. The function
// file and its stamp stay as they are.
DWORD Service::ChangeOutfit(DWORD uin, const std::wstring& outfit)
{
    if (!FindUser(uin))
        return 0;
    XmlFile avatar = MakeXml(uin, XmlKind::Avatar, outfit);
    const DWORD stamp = avatar.stamp;
    {
        std::lock_guard guard(m_lock);
        m_users[uin].avatar = std::move(avatar);
    }
    // Sent only once the new file is stored, so a client that asks as soon as it hears of the
    // stamp finds that file. The 0 says that no function stamp is sent.
    PushAll(uin, stamp, 0);
    return stamp;
}

bool Service::PushRefreshOwn(DWORD uin)
{
    // The client reads nothing of the body; it carries the user's number.
    std::vector<BYTE> body;
    PutDWord(body, uin);
    return m_udp->Push(uin, kRefreshOwnMessage, body);
}

// Swaps the bytes alone: the stamp stays and no client is told. A user who is not known yet gets
// an entry, and an empty cabinet makes AnswerXml give 404.
void Service::SetCabinet(DWORD uin, XmlKind kind, std::string cabinet)
{
    std::lock_guard guard(m_lock);
    User& user = m_users[uin];
    (kind == XmlKind::Avatar ? user.avatar : user.function).cabinet = std::move(cabinet);
}

DWORD Service::Publish(SharedType type, std::string content)
{
    std::lock_guard guard(m_lock);
    PublishLocked(type, std::move(content));
    const SharedFile& file = m_shared.at(type);
    // Takes the stored content, which for the face map is the cabinet and not the XML passed in.
    // Doing it under the lock keeps the served file and the stored stamp in step when two threads
    // publish.
    m_http->Put(SharedPath(type), {.body = file.content});
    return file.stamp;
}

Service::SharedFile Service::Shared(SharedType type) const
{
    std::lock_guard guard(m_lock);
    return m_shared.at(type);
}

// Holds the well-formed requests for user stamps in order of arrival, with the unknown users who
// were asked for; those that UserStamps refuses are not in it.
std::vector<std::vector<DWORD>> Service::StampRequests() const
{
    std::lock_guard guard(m_lock);
    return m_stampRequests;
}

// Makes a test for datagrams that ask for stamps with that sub-command. It captures the
// sub-command by value, so it can be kept longer than the Service.
std::function<bool(const UdpRequest&)> Service::Asking(BYTE subCommand)
{
    return [subCommand](const UdpRequest& request) {
        return !request.fetch && request.command == kStampCommand && !request.body.empty() &&
               request.body[0] == subCommand;
    };
}

// AnswerXml accepts only 1 and 2 as the last number, so the enumerators' values are part of the
// address.
std::string Service::XmlPath(DWORD uin, XmlKind kind)
{
    return "/outfit/" + std::to_string(uin) + "/" + std::to_string(static_cast<int>(kind));
}

// Layers and types have at least two digits, and file layer 0 is written as 99: item 1234 with
// layer 0 and type 2 is "/item/1234/99/02", with layer 5 "/item/1234/05/02". AnswerItem turns 99
// back into 0.
std::string Service::ItemPath(DWORD item, DWORD fileLayer, DWORD type)
{
    const auto twoDigits = [](DWORD value) { return (value < 10 ? "0" : "") + std::to_string(value); };
    const std::string layer = fileLayer == 0 ? "99" : twoDigits(fileLayer);
    return "/item/" + std::to_string(item) + "/" + layer + "/" + twoDigits(type);
}

std::string Service::SharedPath(SharedType type)
{
    switch (type) {
    case SharedType::ClientMovie:
        return "/client";
    case SharedType::SnapshotMovie:
        return "/snapshot";
    case SharedType::FaceMap:
        return "/facemap";
    default:
        // The default avatars count from DefaultAvatar0, which is at "/default/0"; the number
        // takes the place of $TYPE$ in the base image setting.
        return "/default/" + std::to_string(static_cast<int>(type) - static_cast<int>(SharedType::DefaultAvatar0));
    }
}

// The first byte of the body picks the answer. An empty body or another sub-command yields none.
std::optional<std::vector<BYTE>> Service::AnswerStamps(const UdpRequest& request)
{
    if (request.body.empty())
        return std::nullopt;
    switch (request.body[0]) {
    case kUserStamps:
        return UserStamps(request);
    case kSharedStamps:
        return SharedStamps(request);
    default:
        return std::nullopt;
    }
}

// In: sub-command, avatar type, reserved, a WORD count and that many user numbers. Out: sub-command, result, reserved,
// a WORD count and, for each user asked for whom it knows, his number and the two time stamps.
std::vector<BYTE> Service::UserStamps(const UdpRequest& request)
{
    const std::vector<BYTE>& body = request.body;
    const size_t count = body.size() >= 5 ? static_cast<size_t>(body[3] << 8 | body[4]) : 0;
    // The size has to match the count exactly: two users make 5 + 4 * 2 = 13 bytes. A count of 0
    // or above 50 fails as well, and the failure carries a count of 0.
    if (body.size() < 5 || count == 0 || count > kMaxUsersAsked || body.size() != 5 + 4 * count)
        return {kUserStamps, kResultFailed, 0, 0, 0};

    std::vector<DWORD> asked;
    for (size_t i = 0; i < count; ++i)
        asked.push_back(GetDWord(body, 5 + 4 * i));
    std::lock_guard guard(m_lock);
    m_stampRequests.push_back(asked);
    // Collected apart from the reply because the count stands before the entries and is known only
    // after the search. Unknown users are left out, so when one of two is known, the reply has 5 +
    // 12 = 17 bytes and a count of 1.
    std::vector<BYTE> known;
    WORD listed = 0;
    for (const DWORD uin : asked) {
        const auto found = m_users.find(uin);
        if (found == m_users.end())
            continue;
        PutDWord(known, uin);
        PutDWord(known, found->second.avatar.stamp);
        PutDWord(known, found->second.function.stamp);
        ++listed;
    }
    std::vector<BYTE> reply = {kUserStamps, kResultOk, 0};
    PutWord(reply, listed);
    reply.insert(reply.end(), known.begin(), known.end());
    return reply;
}

// In: sub-command, the user's number, a BYTE count and as many items of type, local time stamp and digest. Out:
// sub-command, result, the user's number, a BYTE count and, for each shared file, its type, time stamp and digest.
std::vector<BYTE> Service::SharedStamps(const UdpRequest& request) const
{
    const std::vector<BYTE>& body = request.body;
    const DWORD uin = body.size() >= 5 ? GetDWord(body, 1) : 0;
    std::vector<BYTE> reply = {kSharedStamps};
    // The sixth byte is the count, so the body has 6 bytes for no items and 27 for one. The items'
    // own stamps and digests are not compared: the reply lists every shared file, and the client
    // finds out what has changed.
    if (body.size() < 6 || body.size() != 6 + kSharedItemSize * body[5]) {
        reply.push_back(kResultFailed);
        PutDWord(reply, uin);
        reply.push_back(0);
        return reply;
    }
    reply.push_back(kResultOk);
    PutDWord(reply, uin);
    reply.push_back(static_cast<BYTE>(std::size(kSharedTypes)));
    std::lock_guard guard(m_lock);
    for (const SharedType type : kSharedTypes) {
        const SharedFile& file = m_shared.at(type);
        reply.push_back(static_cast<BYTE>(type));
        PutDWord(reply, file.stamp);
        reply.insert(reply.end(), file.digest.begin(), file.digest.end());
    }
    return reply;
}

// The second number picks the file: 1 for the avatar, 2 for the function. A wrong path, an unknown
// user and an empty cabinet all give 404.
HttpAnswer Service::AnswerXml(const HttpRequest& request) const
{
    const auto numbers = Numbers(request.path, "/outfit/", 2);
    if (!numbers || ((*numbers)[1] != 1 && (*numbers)[1] != 2))
        return {.status = 404};
    std::lock_guard guard(m_lock);
    const auto found = m_users.find((*numbers)[0]);
    if (found == m_users.end())
        return {.status = 404};
    const XmlFile& file = (*numbers)[1] == 1 ? found->second.avatar : found->second.function;
    if (file.cabinet.empty())
        return {.status = 404};
    // The digest is computed for each answer from the bytes being sent, so it also fits a cabinet
    // that SetCabinet put in. Both are copied while the lock is held.
    return {
        .body = file.cabinet,
        .headers = {{"Content-Type", "application/vnd.ms-cab-compressed"}, {"Content-MD5", Base64(Md5(file.cabinet))}}};
}

// An item's file layer 0 is asked for as 99.
HttpAnswer Service::AnswerItem(const HttpRequest& request) const
{
    // The third number, the type, must be there and be a number, but it does not affect which file
    // is sent.
    const auto numbers = Numbers(request.path, "/item/", 3);
    if (!numbers)
        return {.status = 404};
    const DWORD item = (*numbers)[0];
    const DWORD fileLayer = (*numbers)[1] == 99 ? 0 : (*numbers)[1];
    // Item 1234 with layer 99 in the path is read from "items\1234-0.png".
    const std::filesystem::path file = std::filesystem::path(m_content) / L"items" /
                                       (std::to_wstring(item) + L"-" + std::to_wstring(fileLayer) + L".png");
    std::error_code error;
    // The overload with an error code reports a file that cannot be looked up as false instead of
    // throwing. The 404 carries the server tag just as the picture does.
    if (!std::filesystem::is_regular_file(file, error))
        return {.status = 404, .headers = {{"Server", kItemServerTag}}};
    return {.body = ReadContent(file), .headers = {{"Content-Type", "image/png"}, {"Server", kItemServerTag}}};
}

// Reads and packs the XML before it takes the lock, so requests are not held up meanwhile, and a
// failure uses up no stamp. The name inside the cabinet comes from the user and the kind, not from
// the source: 10001 gives "10001.xml" or "10001_f.xml".
Service::XmlFile Service::MakeXml(DWORD uin, XmlKind kind, const std::wstring& source)
{
    const std::string xml = ReadContent(std::filesystem::path(m_content) / L"outfits" / source);
    const std::string name = std::to_string(uin) + (kind == XmlKind::Avatar ? ".xml" : "_f.xml");
    std::optional<std::string> cabinet = MakeCabinet({{name, xml}});
    if (!cabinet)
        throw std::runtime_error("the avatar service cannot make a cabinet");
    std::lock_guard guard(m_lock);
    return {.source = source, .stamp = ++m_lastStamp, .cabinet = std::move(*cabinet)};
}

// The caller holds m_lock, for the counter and the map.
void Service::PublishLocked(SharedType type, std::string content)
{
    // The face map travels as a cabinet of its XML, as the plug-in unpacks it.
    if (type == SharedType::FaceMap) {
        std::optional<std::string> cabinet = MakeCabinet({{"VezzoCharFaceMap.xml", content}});
        if (!cabinet)
            throw std::runtime_error("the avatar service cannot make a cabinet");
        content = std::move(*cabinet);
    }
    SharedFile file{.content = std::move(content), .stamp = ++m_lastStamp};
    // Taken after the packing, so for the face map it is the digest of the cabinet, the bytes that
    // a client downloads.
    file.digest = Md5(file.content);
    m_shared.insert_or_assign(type, std::move(file));
}

// The body: sub-command 0, reserved, the user's number and the two time stamps, 0 for one that is not sent.
void Service::PushAll(DWORD uin, DWORD avatarStamp, DWORD functionStamp)
{
    std::vector<BYTE> body = {0, 0};
    PutDWord(body, uin);
    PutDWord(body, avatarStamp);
    PutDWord(body, functionStamp);
    for (const DWORD client : m_udp->LoggedIn())
        m_udp->Push(client, kNewStampsMessage, body);
}

} // namespace Sandbox

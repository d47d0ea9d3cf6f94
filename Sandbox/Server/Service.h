// The avatar service as the sandbox messenger and the tests run it, on loopback: its HTTP server and its datagram
// server, a few users with dressed-up avatars, and the files that every user shares.
//
//     Sandbox::Service service;
//     ASSERT_TRUE(service.Serve(host()));
//     service.ChangeOutfit(10002, L"ben_sport.xml");
//     service.Udp().Inject(Service::kStampCommand, {.cutAfter = 4, .when = Service::Asking(Service::kUserStamps)});
//
// Over datagrams it answers command 0x14D: sub-command 1 with the avatar and function XML time stamps of the users
// asked for, sub-command 2 with the time stamp and digest of each shared file; it pushes 0xCA when a user's avatar
// changes and 0x33 to ask a client to refresh its own. It plays the clients of ben, cleo and dan, who answer that they
// show their avatars when they are asked (ImagePeers.h), and the users eve and finn of the older GIF avatars, with the
// datagram queries 6 and 5 of their pictures (GifUsers.h). Over HTTP it serves each user's XML as a cabinet with its
// "Content-MD5", the items with the item servers' "Server" tag, the shared movies, and the face map as a cabinet. It
// builds every packet byte by byte, on its own. Its message channel has news of ben, cleo and dan, by datagram 0x43 and
// a POST (NewsChannel.h).
//
// Owned by whoever runs it; every method may be called from any thread. The servers' fault injection spoils any answer.
#pragma once

#include "Server/GifUsers.h"
#include "Server/HttpServer.h"
#include "Server/NewsChannel.h"
#include "Server/UdpServer.h"

#include <map>
#include <mutex>

namespace Sandbox {

class Service {
public:
    static constexpr WORD kStampCommand = 0x14D;
    static constexpr BYTE kUserStamps = 1;
    static constexpr BYTE kSharedStamps = 2;
    static constexpr WORD kNewStampsMessage = 0xCA;
    static constexpr WORD kRefreshOwnMessage = 0x33;
    // What the item servers send as their "Server" header.
    static constexpr char kItemServerTag[] = "VezzoItems";

    // The shared files by their type in sub-command 2, in the order the service lists them.
    enum class SharedType : BYTE {
        ClientMovie = 9,
        SnapshotMovie = 2,
        FaceMap = 4,
        DefaultAvatar0 = 5,
        DefaultAvatar1 = 6,
        DefaultAvatar2 = 7,
        DefaultAvatar3 = 8,
    };
    static constexpr SharedType kSharedTypes[] = {
        SharedType::ClientMovie,    SharedType::SnapshotMovie,  SharedType::FaceMap,        SharedType::DefaultAvatar0,
        SharedType::DefaultAvatar1, SharedType::DefaultAvatar2, SharedType::DefaultAvatar3,
    };

    // The two XML files of a user.
    enum class XmlKind { Avatar = 1, Function = 2 };

    struct XmlFile {
        // The file of the content's "outfits" folder; empty for none.
        std::wstring source;
        DWORD stamp = 0;
        std::string cabinet;
    };

    struct User {
        XmlFile avatar;
        XmlFile function;
    };

    struct SharedFile {
        // What is served: the file itself, and for the face map a cabinet of its XML.
        std::string content;
        DWORD stamp = 0;
        // The 16 bytes of its MD5 digest.
        std::string digest;
    };

    // The users 10001 (amy), 10002 (ben), 10003 (cleo) and 10004 (dan), amy and cleo with function XML.
    static constexpr DWORD kAmy = 10001;
    static constexpr DWORD kBen = 10002;
    static constexpr DWORD kCleo = 10003;
    static constexpr DWORD kDan = 10004;

    explicit Service(std::wstring content = HttpServer::StagedContent());
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;
    ~Service();

    HttpServer& Http() { return *m_http; }
    UdpServer& Udp() { return *m_udp; }
    GifUsers& Gifs() { return *m_gifs; }
    NewsChannel& News() { return *m_news; }

    // The string-bundle entries, by id, that point the plug-in at this service.
    std::vector<std::pair<std::wstring, std::wstring>> Settings() const;
    // Those of a service that another process runs, at its datagram and HTTP ports on loopback.
    static std::vector<std::pair<std::wstring, std::wstring>> Settings(WORD udpPort, WORD httpPort);

    // Points a host at this service: the plug-in's settings, and the host's own server. True once the host has
    // logged in.
    template <class Runtime>
    bool Serve(Runtime& host, const std::wstring& plugin = L"Vezzo") const
    {
        for (const auto& [id, text] : Settings())
            host.strings.Set(plugin + L":" + id, text);
        return host.udp.Connect(m_udp->Address()) && host.loop.RunUntil([&] { return host.udp.IsConnected(); });
    }

    // Dresses the user in the outfit, with the function XML or none; each file gets a new time stamp.
    void SetUser(DWORD uin, const std::wstring& outfit, const std::wstring& functions = {});
    std::optional<User> FindUser(DWORD uin) const;
    // A new outfit and avatar time stamp, told to every client that has logged in with a push 0xCA that carries only
    // that time stamp. The new time stamp; 0 for an unknown user.
    DWORD ChangeOutfit(DWORD uin, const std::wstring& outfit);
    // Asks the user's client to refresh his own avatar (push 0x33). False when he has not logged in.
    bool PushRefreshOwn(DWORD uin);
    // Serves these bytes, made elsewhere, as the user's XML cabinet from now on, with the same time stamp.
    void SetCabinet(DWORD uin, XmlKind kind, std::string cabinet);

    // A new version of a shared file, with a new time stamp, which it answers. The face map is given as its XML.
    DWORD Publish(SharedType type, std::string content);
    SharedFile Shared(SharedType type) const;

    // The users asked for in each request of sub-command 1, in order of arrival.
    std::vector<std::vector<DWORD>> StampRequests() const;

    // For a fault of the datagram server that spoils only the answers of one sub-command of 0x14D.
    static std::function<bool(const UdpRequest&)> Asking(BYTE subCommand);

    // The paths of the answers, for the servers' fault injection.
    static std::string XmlPath(DWORD uin, XmlKind kind);
    // As the plug-in fills the item template.
    static std::string ItemPath(DWORD item, DWORD fileLayer, DWORD type);
    static std::string SharedPath(SharedType type);

private:
    std::optional<std::vector<BYTE>> AnswerStamps(const UdpRequest& request);
    std::vector<BYTE> UserStamps(const UdpRequest& request);
    std::vector<BYTE> SharedStamps(const UdpRequest& request) const;
    HttpAnswer AnswerXml(const HttpRequest& request) const;
    HttpAnswer AnswerItem(const HttpRequest& request) const;
    XmlFile MakeXml(DWORD uin, XmlKind kind, const std::wstring& source);
    void PublishLocked(SharedType type, std::string content);
    void PushAll(DWORD uin, DWORD avatarStamp, DWORD functionStamp);
    void PublishNews();

    const std::wstring m_content;
    mutable std::mutex m_lock;
    DWORD m_lastStamp;
    std::map<DWORD, User> m_users;
    std::map<SharedType, SharedFile> m_shared;
    std::vector<std::vector<DWORD>> m_stampRequests;

    // Last, so that they stop before what they answer from goes.
    std::unique_ptr<HttpServer> m_http;
    std::unique_ptr<UdpServer> m_udp;
    std::unique_ptr<GifUsers> m_gifs;
    std::unique_ptr<NewsChannel> m_news;
};

} // namespace Sandbox

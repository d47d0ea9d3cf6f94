// The users of the older avatar service as the sandbox plays them: each owns one GIF picture, and the service answers
// the two datagram queries of the GIF path and serves the pictures over HTTP.
//
//     Sandbox::GifUsers gifs(udp, http, content);
//     gifs.Publish(Sandbox::GifUsers::kEve, otherPicture);
//
// Command 6 asks for the time stamp and MD5 digest of users' GIFs, command 5 for the address of the HTTP server that
// holds one; the picture lies at "/<uin>/10/00/". It builds every packet byte by byte, on its own.
//
// Owned by the service that runs it; every method may be called from any thread. It must outlive neither server.
#pragma once

#include "Server/HttpServer.h"
#include "Server/UdpServer.h"

#include <map>
#include <mutex>

namespace Sandbox {

class GifUsers {
public:
    static constexpr WORD kStampCommand = 6;
    static constexpr WORD kServerCommand = 5;
    // The users 10005 (eve) and 10006 (finn), with the pictures of the content's "gifs" folder.
    static constexpr DWORD kEve = 10005;
    static constexpr DWORD kFinn = 10006;

    struct Gif {
        std::string content;
        DWORD stamp = 0;
        // The 16 bytes of its MD5 digest.
        std::string digest;
    };

    // Answers from the moment it is made. Each picture takes the next time stamp from the counter.
    GifUsers(UdpServer& udp, HttpServer& http, const std::wstring& content, std::function<DWORD()> nextStamp);
    GifUsers(const GifUsers&) = delete;
    GifUsers& operator=(const GifUsers&) = delete;

    // A new picture for the user, with a new time stamp, which it returns.
    DWORD Publish(DWORD uin, std::string content);
    std::optional<Gif> Find(DWORD uin) const;

    // Where the user's picture is served, for the HTTP server's fault injection.
    static std::string Path(DWORD uin);

private:
    std::optional<std::vector<BYTE>> AnswerStamps(const UdpRequest& request) const;
    std::optional<std::vector<BYTE>> AnswerServer(const UdpRequest& request) const;

    HttpServer& m_http;
    const std::function<DWORD()> m_nextStamp;
    mutable std::mutex m_lock;
    std::map<DWORD, Gif> m_gifs;
};

} // namespace Sandbox

// The avatar service's message channel as the sandbox plays it: a small news item for each avatar user who has one,
// with the time stamp of its last change. Over datagrams it answers command 0x43 with the time stamps of the users
// asked for; over HTTP a POST of "uinlist=10002-10003" answers an XML document with one userinfo element for each of
// them that has news.
//
//     Sandbox::NewsChannel news(udp, http, [] { return ++stamp; });
//     news.Publish(10002, {.type = 3, .title = L"Ben", .text = L"New shoes", .textUrl = L"http://127.0.0.1/ben"});
//
// The item's texts are sent escaped twice, as the client decodes them once more after its parser. It builds every
// packet byte by byte, on its own.
//
// Owned by the service that runs it; every method may be called from any thread. It must outlive neither server.
#pragma once

#include "Server/HttpServer.h"
#include "Server/UdpServer.h"

#include <map>
#include <mutex>

namespace Sandbox {

class NewsChannel {
public:
    static constexpr WORD kQueryCommand = 0x43;
    static constexpr size_t kMaxUsersAsked = 100;
    // Where the POST goes.
    static constexpr char kPath[] = "/msgchannel";

    // The bits of the type: news for the chat window, and for the contact list.
    static constexpr DWORD kChatFrame = 1;
    static constexpr DWORD kContactList = 2;

    struct News {
        DWORD type = kChatFrame | kContactList;
        std::wstring title;
        std::wstring titleUrl;
        std::wstring text;
        std::wstring textUrl;
        // Set by Publish.
        DWORD stamp = 0;
    };

    // Answers from the moment it is made. Each item takes the next time stamp from the counter.
    NewsChannel(UdpServer& udp, HttpServer& http, std::function<DWORD()> nextStamp);
    NewsChannel(const NewsChannel&) = delete;
    NewsChannel& operator=(const NewsChannel&) = delete;

    // New news for the user, with a new time stamp, which it returns.
    DWORD Publish(DWORD uin, News news);
    std::optional<News> Find(DWORD uin) const;

    // The users of each time-stamp query and of each POST, in order of arrival.
    std::vector<std::vector<DWORD>> Queries() const;
    std::vector<std::vector<DWORD>> Posts() const;

private:
    std::optional<std::vector<BYTE>> AnswerQuery(const UdpRequest& request);
    HttpAnswer AnswerPost(const HttpRequest& request);
    // The answer for these users, in their order.
    std::string Document(const std::vector<DWORD>& uins) const;

    const std::function<DWORD()> m_nextStamp;
    mutable std::mutex m_lock;
    std::map<DWORD, News> m_news;
    std::vector<std::vector<DWORD>> m_queries;
    std::vector<std::vector<DWORD>> m_posts;
};

} // namespace Sandbox

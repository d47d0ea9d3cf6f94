// The avatar service's HTTP side, on loopback at a port that the system picks. It serves the files of a folder (the
// service content staged beside the program, unless told otherwise) and the answers that it is given, and it can spoil
// any answer on purpose, so that a test sees how its client copes with a slow, silent, broken or unexpected server.
//
//     Sandbox::HttpServer server;
//     server.Put("/xml/123.cab", {.body = cabinet, .headers = {{"Content-MD5", digest}}});
//     server.Inject("/items/101-1.png", {.cutAfter = 10});
//     download.Download(server.Url("/items/101-1.png"));
//
// Owned by whoever runs it; every method may be called from any thread. It answers on threads of its own and stops
// when destroyed, letting go at once of the answers that it holds back.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Sandbox {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The value of the first header of that name, compared without case.
std::optional<std::string> FindHeader(const HttpHeaders& headers, std::string_view name);

// What the server answers to a path, whatever the method.
struct HttpAnswer {
    int status = 200;
    std::string body;
    HttpHeaders headers;
};

struct HttpRequest;

// How the answers to a path are spoilt. The parts combine, in this order: the answer is rewritten, its status and
// headers are changed, it is held back, and then it is dropped, or its body is corrupted and cut short.
struct HttpFault {
    static constexpr std::chrono::milliseconds kForever = std::chrono::milliseconds::max();

    // Real time that the answer waits before it leaves; kForever waits for Release or the server's end.
    std::chrono::milliseconds delay{0};
    // The connection closes without an answer.
    bool drop = false;
    // One byte in the middle of the body is changed; the length stays.
    bool corrupt = false;
    // The whole length is announced, but only so many bytes of the body are sent before the connection closes.
    std::optional<size_t> cutAfter;
    std::optional<int> status;
    // Each replaces the answer's headers of its name; an empty value only removes them.
    HttpHeaders headers;
    // How many answers are spoilt before the fault goes away; 0 for all.
    unsigned count = 0;
    // Changes the answer at will, before anything else; it runs on the server's threads.
    std::function<void(const HttpRequest&, HttpAnswer&)> rewrite;
};

// One request as the server received it.
struct HttpRequest {
    std::string method;
    // Percent-decoded, without the query.
    std::string path;
    std::string query;
    HttpHeaders headers;
    std::string body;

    std::optional<std::string> Header(std::string_view name) const { return FindHeader(headers, name); }
};

class HttpServer {
public:
    // The service content that the build stages beside the program.
    static std::wstring StagedContent();

    // Serves the folder's files below "/". Listens from the moment it is made.
    explicit HttpServer(std::wstring folder = StagedContent());
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;
    ~HttpServer();

    unsigned short Port() const;
    // "http://127.0.0.1:port" followed by the path.
    std::wstring Url(std::string_view path) const;

    // From now on the path has this answer, in place of a file of the folder.
    void Put(const std::string& path, HttpAnswer answer);
    void Remove(const std::string& path);

    // From now on the paths that begin with the prefix are answered by the responder, on the server's threads, unless
    // an answer is put for the path. The longest prefix that matches serves.
    using Responder = std::function<HttpAnswer(const HttpRequest&)>;
    void Handle(const std::string& prefix, Responder responder);

    // Spoils the answers to the path, or to every path for an empty one. A fault of the path comes before one for
    // every path; a new fault replaces the one of the same path.
    void Inject(const std::string& path, HttpFault fault);
    void ClearFaults();
    // Lets the answers that are held back go now.
    void Release();

    // What has been asked so far, in order of arrival.
    std::vector<HttpRequest> Requests() const;
    // How many requests for the path have arrived.
    size_t RequestCount(std::string_view path) const;

private:
    class Listener;
    struct State;

    std::shared_ptr<State> m_state;
    std::unique_ptr<Listener> m_listener;
};

} // namespace Sandbox

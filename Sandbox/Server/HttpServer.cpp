#include "Server/HttpServer.h"

#include <httplib.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace Sandbox {

namespace {

// How often a connection that waits for its next request looks whether the server stops.
constexpr time_t kStopCheckMicroseconds = 10000;

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

std::wstring Widen(std::string_view text)
{
    std::wstring wide(text.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                    wide.data(), static_cast<int>(wide.size())));
    return wide;
}

// The file below the folder that a request path names; nothing for a path that would lead out of it or that is not
// plain text.
std::optional<std::filesystem::path> FileBelow(const std::filesystem::path& folder, std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    std::filesystem::path file = folder;
    for (size_t start = 1; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        const std::wstring name = Widen(segment);
        if (name.empty() || name == L"." || name == L".." || name.find_first_of(L"\\:*?\"<>|") != std::wstring::npos ||
            std::ranges::any_of(name, [](wchar_t c) { return c < L' '; }))
            return std::nullopt;
        file /= name;
        start = end + 1;
    }
    return file;
}

std::optional<std::string> ReadFile(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    std::ifstream stream(file, std::ios::binary);
    std::string content{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (stream.bad())
        return std::nullopt;
    return content;
}

// One thread for each connection, so that an answer held back never keeps another connection waiting.
class ConnectionThreads final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> task) override
    {
        std::lock_guard lock(m_lock);
        std::erase_if(m_threads, [](Thread& thread) {
            if (!*thread.done)
                return false;
            thread.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_threads.push_back({std::thread([task = std::move(task), done] {
                                 task();
                                 *done = true;
                             }),
                             done});
    }

    void shutdown() override
    {
        std::list<Thread> threads;
        {
            std::lock_guard lock(m_lock);
            threads.swap(m_threads);
        }
        for (Thread& thread : threads)
            thread.thread.join();
    }

private:
    struct Thread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    std::mutex m_lock;
    std::list<Thread> m_threads;
};

} // namespace

std::optional<std::string> FindHeader(const HttpHeaders& headers, std::string_view name)
{
    const auto found =
        std::ranges::find_if(headers, [name](const auto& header) { return EqualsNoCase(header.first, name); });
    return found == headers.end() ? std::nullopt : std::optional(found->second);
}

// What the server's threads and its owner share.
struct HttpServer::State {
    std::filesystem::path folder;

    mutable std::mutex lock;
    std::condition_variable released;
    // Counts the calls of Release, so that a held answer knows when it may go.
    unsigned releases = 0;
    bool stopping = false;

    std::map<std::string, HttpAnswer, std::less<>> answers;
    std::map<std::string, HttpFault, std::less<>> faults;
    std::map<std::string, Responder, std::less<>> responders;
    std::vector<HttpRequest> requests;

    // Takes one use of the fault for the path, if there is one.
    std::optional<HttpFault> TakeFault(const std::string& path)
    {
        std::lock_guard guard(lock);
        auto found = faults.find(path);
        if (found == faults.end())
            found = faults.find("");
        if (found == faults.end())
            return std::nullopt;
        HttpFault fault = found->second;
        if (found->second.count != 0 && --found->second.count == 0)
            faults.erase(found);
        return fault;
    }

    std::optional<HttpAnswer> FindAnswer(const HttpRequest& request) const
    {
        const std::string& path = request.path;
        Responder responder;
        {
            std::lock_guard guard(lock);
            if (const auto found = answers.find(path); found != answers.end())
                return found->second;
            for (const auto& [prefix, candidate] : responders) {
                if (path.starts_with(prefix))
                    responder = candidate;
            }
        }
        if (responder)
            return responder(request);
        const auto file = FileBelow(folder, path);
        const auto content = file ? ReadFile(*file) : std::nullopt;
        if (!content)
            return std::nullopt;
        return HttpAnswer{.body = *content, .headers = {{"Content-Type", "application/octet-stream"}}};
    }

    // Until the time has passed, or Release has been called since the request was seen.
    void HoldBack(std::chrono::milliseconds delay, unsigned seen)
    {
        std::unique_lock guard(lock);
        const auto ready = [&] { return stopping || releases != seen; };
        if (delay == HttpFault::kForever)
            released.wait(guard, ready);
        else
            released.wait_for(guard, delay, ready);
    }
};

// cpp-httplib keeps the connection from its handlers. A dropped answer needs it, and stopping needs every open one, so
// this listener keeps track of them, and it ends a connection's wait for another request as soon as it stops.
class HttpServer::Listener final : public httplib::Server {
public:
    Listener()
    {
        new_task_queue = [] { return new ConnectionThreads; };
    }

    // The connection of the request that the calling thread handles.
    static socket_t CurrentConnection() { return t_connection; }

    ~Listener() override { Stop(); }

    void Start()
    {
        const int port = bind_to_any_port("127.0.0.1");
        if (port <= 0)
            throw std::runtime_error("the HTTP server cannot listen on loopback");
        m_port = static_cast<unsigned short>(port);
        m_thread = std::thread([this] { listen_after_bind(); });
        // Stopping is lost on a listener that has not begun.
        while (!is_running())
            std::this_thread::yield();
    }

    // Closes the listening socket first, so that no connection starts after the open ones are ended.
    void Stop()
    {
        if (!m_thread.joinable())
            return;
        m_stopping = true;
        stop();
        {
            std::lock_guard lock(m_lock);
            for (const socket_t connection : m_connections)
                ::shutdown(connection, SD_BOTH);
        }
        m_thread.join();
    }

    unsigned short Port() const { return m_port; }

private:
    // The library's own loop, but for the wait between requests, which sees the server stop.
    bool process_and_close_socket(socket_t connection) override
    {
        {
            std::lock_guard lock(m_lock);
            m_connections.insert(connection);
        }
        t_connection = connection;
        bool result = false;
        for (size_t left = keep_alive_max_count_; left > 0 && WaitForRequest(connection); --left) {
            httplib::detail::SocketStream stream(connection, read_timeout_sec_, read_timeout_usec_, write_timeout_sec_,
                                                 write_timeout_usec_);
            bool closed = false;
            result = process_request(stream, left == 1, closed, nullptr);
            if (!result || closed)
                break;
        }
        {
            std::lock_guard lock(m_lock);
            m_connections.erase(connection);
        }
        httplib::detail::shutdown_socket(connection);
        httplib::detail::close_socket(connection);
        return result;
    }

    bool WaitForRequest(socket_t connection) const
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
        while (!m_stopping) {
            if (const auto ready = httplib::detail::select_read(connection, 0, kStopCheckMicroseconds); ready != 0)
                return ready > 0;
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
        }
        return false;
    }

    static inline thread_local socket_t t_connection = INVALID_SOCKET;

    unsigned short m_port = 0;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;
    std::mutex m_lock;
    std::set<socket_t> m_connections;
};

namespace {

HttpRequest Record(const httplib::Request& request)
{
    HttpRequest record{.method = request.method, .path = request.path, .body = request.body};
    if (const size_t query = request.target.find('?'); query != std::string::npos)
        record.query = request.target.substr(query + 1);
    for (const auto& [name, value] : request.headers) {
        // The library adds these of its own.
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT")
            record.headers.emplace_back(name, value);
    }
    return record;
}

void SendCut(httplib::Response& response, std::string body, const std::string& contentType, size_t cutAfter)
{
    const size_t length = body.size();
    response.set_content_provider(length, contentType,
                                  [body = std::move(body), cutAfter](size_t offset, size_t, httplib::DataSink& sink) {
                                      if (offset >= cutAfter)
                                          return false;
                                      return sink.write(body.data() + offset, std::min(body.size(), cutAfter) - offset);
                                  });
}

} // namespace

std::wstring HttpServer::StagedContent()
{
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    return std::filesystem::path(std::wstring(program, length)).parent_path() / L"Sandbox" / L"Service";
}

HttpServer::HttpServer(std::wstring folder)
    : m_state(std::make_shared<State>()), m_listener(std::make_unique<Listener>())
{
    m_state->folder = std::move(folder);
    const auto serve = [state = m_state](const httplib::Request& request, httplib::Response& response) {
        const HttpRequest record = Record(request);
        unsigned seen = 0;
        {
            std::lock_guard guard(state->lock);
            state->requests.push_back(record);
            seen = state->releases;
        }
        const std::optional<HttpFault> fault = state->TakeFault(request.path);
        HttpAnswer answer = state->FindAnswer(record).value_or(HttpAnswer{.status = 404});
        if (fault && fault->rewrite)
            fault->rewrite(record, answer);
        if (fault && fault->status)
            answer.status = *fault->status;
        for (const auto& [name, value] : fault ? fault->headers : HttpHeaders()) {
            std::erase_if(answer.headers,
                          [&key = name](const auto& header) { return EqualsNoCase(header.first, key); });
            if (!value.empty())
                answer.headers.emplace_back(name, value);
        }
        if (fault && fault->delay.count() > 0)
            state->HoldBack(fault->delay, seen);
        if (fault && fault->drop) {
            // Whatever the library writes now goes nowhere, and the client sees the connection close.
            ::shutdown(Listener::CurrentConnection(), SD_BOTH);
            return;
        }
        if (fault && fault->corrupt && !answer.body.empty())
            answer.body[answer.body.size() / 2] ^= 0x5A;

        response.status = answer.status;
        std::string contentType = "application/octet-stream";
        for (const auto& [name, value] : answer.headers) {
            if (EqualsNoCase(name, "Content-Type"))
                contentType = value;
            else
                response.set_header(name, value);
        }
        if (fault && fault->cutAfter && *fault->cutAfter < answer.body.size())
            SendCut(response, std::move(answer.body), contentType, *fault->cutAfter);
        else
            response.set_content(answer.body, contentType);
    };
    m_listener->Get(".*", serve);
    m_listener->Post(".*", serve);
    m_listener->Start();
}

HttpServer::~HttpServer()
{
    {
        std::lock_guard guard(m_state->lock);
        m_state->stopping = true;
    }
    m_state->released.notify_all();
    m_listener->Stop();
}

unsigned short HttpServer::Port() const
{
    return m_listener->Port();
}

std::wstring HttpServer::Url(std::string_view path) const
{
    return L"http://127.0.0.1:" + std::to_wstring(Port()) + Widen(path);
}

void HttpServer::Put(const std::string& path, HttpAnswer answer)
{
    std::lock_guard guard(m_state->lock);
    m_state->answers.insert_or_assign(path, std::move(answer));
}

void HttpServer::Remove(const std::string& path)
{
    std::lock_guard guard(m_state->lock);
    m_state->answers.erase(path);
}

void HttpServer::Handle(const std::string& prefix, Responder responder)
{
    std::lock_guard guard(m_state->lock);
    m_state->responders.insert_or_assign(prefix, std::move(responder));
}

void HttpServer::Inject(const std::string& path, HttpFault fault)
{
    std::lock_guard guard(m_state->lock);
    m_state->faults.insert_or_assign(path, std::move(fault));
}

void HttpServer::ClearFaults()
{
    std::lock_guard guard(m_state->lock);
    m_state->faults.clear();
}

void HttpServer::Release()
{
    {
        std::lock_guard guard(m_state->lock);
        ++m_state->releases;
    }
    m_state->released.notify_all();
}

std::vector<HttpRequest> HttpServer::Requests() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->requests;
}

size_t HttpServer::RequestCount(std::string_view path) const
{
    std::lock_guard guard(m_state->lock);
    return std::ranges::count(m_state->requests, path, &HttpRequest::path);
}

} // namespace Sandbox

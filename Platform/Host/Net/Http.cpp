/*
 * Runs HTTP requests through WinINet, each on a thread of its own, and hands each result back on
 * the loop. Start creates the transfer and its worker; the worker executes Run, which checks the
 * request, sends it and lets Receive gather the body, then posts Deliver to call the completion.
 * The worker writes the answer before it posts, so the loop reads it only when it is finished.
 * Http keeps the list of workers and joins them, the finished ones at the next Start and the rest
 * on destruction.
 */
#include "Host/Net/Http.h"

#include "Com/Unique.h"

#include <bcrypt.h>
#include <chrono>
#include <wininet.h>

namespace Host {

namespace {

using UniqueInternet = Com::Unique<HINTERNET, InternetCloseHandle>;

// The room made for each read, and so the most by which a body can pass its limit before it is
// refused.
constexpr DWORD kReadChunk = 64 * 1024;

struct Target {
    bool secure = false;
    std::wstring host;
    INTERNET_PORT port = 0;
    // The path and the query.
    std::wstring object;
};

// Covers carriage return and line feed, which would end the request line early, as well as tab,
// zero and DEL.
bool IsControl(wchar_t c)
{
    return c < L' ' || c == 0x7F;
}

// Only http and https are asked, and nothing that could change the request line.
std::optional<Target> Crack(const std::wstring& url)
{
    if (url.empty() || std::ranges::any_of(url, IsControl))
        return std::nullopt;
    URL_COMPONENTSW parts{.dwStructSize = sizeof(parts)};
    // A length other than zero beside a null pointer asks WinINet to point into the URL itself
    // instead of copying. The parts are therefore not terminated and must be read with their
    // lengths.
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
    if (!InternetCrackUrlW(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
        return std::nullopt;
    if ((parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) ||
        parts.dwHostNameLength == 0)
        return std::nullopt;
    Target target{.secure = parts.nScheme == INTERNET_SCHEME_HTTPS,
                  .host = std::wstring(parts.lpszHostName, parts.dwHostNameLength),
                  .port = parts.nPort};
    if (parts.lpszUrlPath)
        target.object.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The extra part begins with its own question mark, so "/p" and "?q=1" simply join to
    // "/p?q=1".
    if (parts.lpszExtraInfo)
        target.object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    // A request needs a path: an empty one becomes "/", and "?q=1" becomes "/?q=1".
    if (target.object.empty() || target.object.front() != L'/')
        target.object.insert(0, 1, L'/');
    return target;
}

// A header name is a token; a value is printable ASCII, so that neither can start another header.
bool IsHeaderField(const std::wstring& name, const std::wstring& value)
{
    const auto isTokenCharacter = [](wchar_t c) {
        return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
               (c != 0 && std::wstring_view(L"!#$%&'*+-.^_`|~").find(c) != std::wstring_view::npos);
    };
    const auto isValueCharacter = [](wchar_t c) { return c == L'\t' || (c >= L' ' && c < 0x7F); };
    // A value may be empty, a name may not.
    return !name.empty() && std::ranges::all_of(name, isTokenCharacter) && std::ranges::all_of(value, isValueCharacter);
}

// The headers that go with the request, each ended by its line break.
std::optional<std::wstring> RequestHeaders(const HttpTransfer::Request& request)
{
    std::wstring headers;
    bool hasContentType = false;
    for (const auto& [name, value] : request.fields) {
        // One bad field refuses the whole request instead of being left out quietly.
        if (!IsHeaderField(name, value))
            return std::nullopt;
        // A content type given by the caller, in whatever case, keeps the default for forms from
        // being added.
        hasContentType = hasContentType || EqualsNoCase(name, L"Content-Type");
        headers += name + L": " + value + L"\r\n";
    }
    if (request.form && !hasContentType)
        headers += L"Content-Type: application/x-www-form-urlencoded\r\n";
    return headers;
}

std::wstring_view Trim(std::wstring_view text)
{
    while (!text.empty() && (text.front() == L' ' || text.front() == L'\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\t'))
        text.remove_suffix(1);
    return text;
}

// The header lines that follow the status line; a folded line continues the header before it.
std::vector<std::pair<std::wstring, std::wstring>> ParseHeaders(std::wstring_view raw)
{
    std::vector<std::pair<std::wstring, std::wstring>> headers;
    bool statusLine = true;
    while (!raw.empty()) {
        // Without a further line break find gives npos, and the minimum turns that into the rest
        // of the text. The same guard below keeps the step over the break from passing the end.
        const size_t end = std::min(raw.find(L"\r\n"), raw.size());
        const std::wstring_view line = raw.substr(0, end);
        raw.remove_prefix(std::min(end + 2, raw.size()));
        // The exchange is true for the first line alone, which drops the status line; the empty
        // line that ends the headers goes here too.
        if (std::exchange(statusLine, false) || line.empty())
            continue;
        // "X: a" followed by "  b" gives X the value "a b".
        if ((line.front() == L' ' || line.front() == L'\t') && !headers.empty()) {
            headers.back().second.append(L" ").append(Trim(line));
            continue;
        }
        // The first colon divides, so a value such as "10:20" stays whole. A line without a colon
        // is dropped, and repeated names stay separate entries in their order.
        const size_t colon = line.find(L':');
        if (colon != std::wstring_view::npos)
            headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return headers;
}

// Asks twice: the first call has no buffer and is meant to fail, leaving the needed size in bytes.
// Any other outcome means that there is no such text.
std::optional<std::wstring> QueryText(HINTERNET request, DWORD query)
{
    DWORD size = 0;
    HttpQueryInfoW(request, query, nullptr, &size, nullptr);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
        return std::nullopt;
    // One character more than asked leaves room for the terminator. On success WinINet reports the
    // length without it, and the text is cut to that.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (!HttpQueryInfoW(request, query, text.data(), &size, nullptr))
        return std::nullopt;
    text.resize(size / sizeof(wchar_t));
    return text;
}

// Digits only, because _wcstoui64 alone would also take leading blanks, a sign or trailing text. A
// number beyond 64 bits comes out as the largest value instead of wrapping round to a small one.
std::optional<size_t> AnnouncedLength(const std::wstring& text)
{
    if (text.empty() || !std::ranges::all_of(text, [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return std::nullopt;
    return static_cast<size_t>(_wcstoui64(text.c_str(), nullptr, 10));
}

// Com::Unique closes with a function of the handle alone, while the provider's close also wants
// flags.
void CloseAlgorithm(BCRYPT_ALG_HANDLE algorithm)
{
    BCryptCloseAlgorithmProvider(algorithm, 0);
}

// Gives 16 bytes, or an empty vector when any step fails, so an empty digest means that there is
// none.
std::vector<BYTE> Md5(std::span<const BYTE> bytes)
{
    BCRYPT_ALG_HANDLE rawAlgorithm = nullptr;
    // These functions return an NTSTATUS, in which failures are negative.
    if (BCryptOpenAlgorithmProvider(&rawAlgorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0) < 0)
        return {};
    const Com::Unique<BCRYPT_ALG_HANDLE, CloseAlgorithm> algorithm(rawAlgorithm);
    BCRYPT_HASH_HANDLE rawHash = nullptr;
    if (BCryptCreateHash(algorithm.get(), &rawHash, nullptr, 0, nullptr, 0, 0) < 0)
        return {};
    // Declared after the algorithm and so destroyed before it, as the hash was created from it.
    const Com::Unique<BCRYPT_HASH_HANDLE, BCryptDestroyHash> hash(rawHash);
    std::vector<BYTE> digest(16);
    // The const_cast only meets the signature; hashing does not write to the input.
    if (BCryptHashData(hash.get(), const_cast<BYTE*>(bytes.data()), static_cast<ULONG>(bytes.size()), 0) < 0 ||
        BCryptFinishHash(hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0) < 0)
        return {};
    return digest;
}

// Each limit covers one phase, so a transfer that keeps moving may take longer than this in all.
void SetTimeouts(HINTERNET handle, DWORD milliseconds)
{
    for (const DWORD option :
         {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
          INTERNET_OPTION_DATA_SEND_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT})
        InternetSetOptionW(handle, option, &milliseconds, sizeof(milliseconds));
}

// Wine reports an answer that does not come in time as an aborted connection, so the time taken tells too.
DWORD SendFailure(DWORD error, std::chrono::steady_clock::duration taken, DWORD timeoutMs)
{
    // With a limit of 5000 ms, some other error after 5200 ms counts as Interrupted, but after 100
    // ms as Unreachable.
    return error == ERROR_INTERNET_TIMEOUT || taken >= std::chrono::milliseconds(timeoutMs) ? HttpError::Interrupted
                                                                                            : HttpError::Unreachable;
}

} // namespace

// Worker thread. Each early return leaves either an error in the answer or a cancelled transfer,
// whose answer Deliver does not pass on.
void HttpTransfer::Run(void* session)
{
    const std::optional<Target> target = Crack(m_request.url);
    const std::optional<std::wstring> headers = RequestHeaders(m_request);
    if (!target || !headers) {
        m_answer.error = HttpError::BadRequest;
        return;
    }

    // For HTTP this only prepares a handle; the server is first contacted when the request is
    // sent. The request handle is declared later and so closes first.
    const UniqueInternet connection(
        InternetConnectW(session, target->host.c_str(), target->port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) {
        m_answer.error = HttpError::Unreachable;
        return;
    }
    SetTimeouts(connection.get(), m_request.timeoutMs);
    // The answer is kept in memory only: nothing of it reaches WinINet's cache on the disk.
    const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                        INTERNET_FLAG_NO_UI | (target->secure ? INTERNET_FLAG_SECURE : 0);
    const UniqueInternet request(HttpOpenRequestW(connection.get(), m_request.form ? L"POST" : L"GET",
                                                  target->object.c_str(), nullptr, nullptr, nullptr, flags, 0));
    if (!request) {
        m_answer.error = HttpError::BadRequest;
        return;
    }
    SetTimeouts(request.get(), m_request.timeoutMs);

    // A form that is present but empty still makes a POST, with a null body of length 0. The copy
    // must live until the send has returned, as WinINet reads from it.
    std::string form = m_request.form.value_or(std::string());
    const auto sent = std::chrono::steady_clock::now();
    if (!HttpSendRequestW(request.get(), headers->c_str(), static_cast<DWORD>(headers->size()),
                          form.empty() ? nullptr : form.data(), static_cast<DWORD>(form.size()))) {
        m_answer.error = SendFailure(GetLastError(), std::chrono::steady_clock::now() - sent, m_request.timeoutMs);
        return;
    }
    // Sending may have blocked for a long time, so the flag is looked at again before the answer
    // is read.
    if (m_cancelled)
        return;

    DWORD status = 0;
    DWORD size = sizeof(status);
    // A connection that closes without a word passes for an answer without a status line.
    if (!HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) ||
        status == 0) {
        m_answer.error = HttpError::Unreachable;
        return;
    }
    // Status and headers are stored before the range is tested, so a 404 still delivers both. Its
    // body is not read.
    m_answer.status = status;
    m_answer.headers = ParseHeaders(QueryText(request.get(), HTTP_QUERY_RAW_HEADERS_CRLF).value_or(std::wstring()));
    if (status < 200 || status > 299) {
        m_answer.error = HttpError::Status;
        return;
    }
    Receive(request.get());
}

// Reads until WinINet reports no more bytes. On every error the partial body is cleared, so a
// caller never takes a fragment for the answer.
void HttpTransfer::Receive(void* request)
{
    std::vector<BYTE>& body = m_answer.body;
    for (;;) {
        if (m_cancelled)
            return;
        const size_t start = body.size();
        // The body grows by a whole chunk for the read and then shrinks to what came: 100000 bytes
        // grow to 165536, and a read of 500 leaves 100500.
        body.resize(start + kReadChunk);
        DWORD read = 0;
        if (!InternetReadFile(request, body.data() + start, kReadChunk, &read)) {
            body.clear();
            m_answer.error = HttpError::Interrupted;
            return;
        }
        body.resize(start + read);
        // A successful read of zero bytes is the end; the resize above has already taken the
        // unused chunk off.
        if (read == 0)
            break;
        if (body.size() > CYKHttpDownload::kMaxBodySize) {
            body.clear();
            m_answer.error = HttpError::TooLarge;
            return;
        }
    }

    // WinINet ends a body that breaks off as if it were complete; the announced length tells.
    const auto length = std::ranges::find_if(
        m_answer.headers, [](const auto& header) { return EqualsNoCase(header.first, L"Content-Length"); });
    // A length that is not a plain number gives nothing, which equals no size, and so counts as
    // broken off. Without the header the body is taken as it is.
    if (length != m_answer.headers.end() && AnnouncedLength(length->second) != body.size()) {
        body.clear();
        m_answer.error = HttpError::Interrupted;
        return;
    }
    // Reached only with a complete body, so a digest never describes part of one.
    m_answer.digest = Md5(body);
}

// Runs on the loop. The completion is moved out before it is called, so it runs at most once.
void HttpTransfer::Deliver()
{
    if (m_cancelled)
        return;
    m_delivered = true;
    // The completion may end the download object, and with it this transfer's completion.
    const Completion completion = std::exchange(m_completion, nullptr);
    if (completion)
        completion(m_answer.error);
}

Http::Http(Loop& loop)
    : m_loop(loop),
      m_session(InternetOpenW(L"YKHost", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0), InternetCloseHandle)
{}

// All transfers are told to stop before the first join, so that their waits overlap rather than
// add up. The loop must still exist, because workers post to it until they end.
Http::~Http()
{
    for (Worker& worker : m_workers) {
        if (const auto transfer = worker.transfer.lock())
            transfer->Cancel();
    }
    for (Worker& worker : m_workers)
        worker.thread.join();
}

std::shared_ptr<HttpTransfer> Http::Start(HttpTransfer::Request request, HttpTransfer::Completion completion)
{
    // A finished thread still has to be joined: destroying a joinable std::thread ends the
    // process.
    JoinFinished();
    auto transfer = std::make_shared<HttpTransfer>(std::move(request), std::move(completion));
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The token goes with the posted completion, so that the loop counts the transfer as under way until it is handled.
    Loop::Work work = m_loop.BeginWork();
    // The entry exists before the thread, so starting the thread is the last step that can fail
    // here, and the handler below has just this entry to take back.
    Worker& worker = m_workers.emplace_back(Worker{{}, done, transfer});
    try {
        // The work is copied into the thread, not moved, because the failure path below still
        // needs it. The session is shared too, so it closes only after its last user.
        worker.thread = std::thread([transfer, done, work, session = m_session, loop = &m_loop]() mutable {
            try {
                transfer->Run(session.get());
            } catch (const std::bad_alloc&) {
                // Replaces the whole answer, which also frees whatever part of the body had been
                // read.
                transfer->m_answer = {.error = HttpError::TooLarge};
            }
            loop->Post([transfer, work = std::move(work)] { transfer->Deliver(); });
            *done = true;
        });
    } catch (const std::system_error&) {
        m_workers.pop_back();
        // Without a thread the failure still goes through the loop, so the completion is never
        // called from inside Start.
        transfer->m_answer.error = HttpError::Unreachable;
        m_loop.Post([transfer, work] { transfer->Deliver(); });
    }
    return transfer;
}

void Http::JoinFinished()
{
    // The flag is the last thing that a worker sets, so these joins hardly wait. Workers still
    // under way are left alone.
    std::erase_if(m_workers, [](Worker& worker) {
        if (!*worker.done)
            return false;
        worker.thread.join();
        return true;
    });
}

} // namespace Host

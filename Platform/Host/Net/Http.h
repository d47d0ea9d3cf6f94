#pragma once

#include "Host/Base/Loop.h"
#include "Sdk/Http.h"

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

namespace Host {

// One request and, once it is delivered, its answer. The worker that runs it writes the answer; the user-interface
// thread reads it only after the completion has been posted back. A download object holds the transfer it started.
class HttpTransfer {
public:
    struct Request {
        std::wstring url;
        // With a form, a POST.
        std::optional<std::string> form;
        std::vector<std::pair<std::wstring, std::wstring>> fields;
        DWORD timeoutMs = CYKHttpDownload::kTimeoutMs;
    };

    struct Answer {
        DWORD error = HttpError::None;
        DWORD status = 0;
        std::vector<std::pair<std::wstring, std::wstring>> headers;
        std::vector<BYTE> body;
        // The body's MD5 digest; empty unless the transfer succeeded.
        std::vector<BYTE> digest;
    };

    using Completion = std::function<void(DWORD error)>;

    HttpTransfer(Request request, Completion completion)
        : m_request(std::move(request)), m_completion(std::move(completion))
    {}

    // User-interface thread: no completion follows. The worker stops at its next step.
    void Cancel()
    {
        m_cancelled = true;
        m_completion = nullptr;
    }

    // User-interface thread: the answer, once delivered; null before.
    const Answer* Delivered() const { return m_delivered ? &m_answer : nullptr; }

private:
    friend class Http;

    // Worker: sends the request and takes in the answer.
    // The handles are WinINet's, kept out of this header.
    void Run(void* session);
    void Receive(void* request);
    // User-interface thread, from the posted task: makes the answer visible and calls the completion.
    void Deliver();

    const Request m_request;
    Completion m_completion;
    std::atomic<bool> m_cancelled = false;
    bool m_delivered = false;
    Answer m_answer;
};

// The host's HTTP transfers over WinINet: each runs on a worker thread of its own, and its completion is posted to the
// user-interface loop, never called from inside the call that started it. While a transfer is under way the loop
// counts it as work. Destroying the facility cancels every transfer and waits for its worker, which ends within the
// time-out.
class YKHOST_API Http : public Facility<Http> {
public:
    explicit Http(Loop& loop);
    ~Http();

    // How long a transfer waits for the server at each step: to connect, to send, and for every part of the answer.
    // For the transfers that start from now on.
    void SetTimeout(DWORD milliseconds) { m_timeoutMs = milliseconds; }
    DWORD Timeout() const { return m_timeoutMs; }

    // User-interface thread. The completion runs on the loop later, unless the transfer is cancelled first; a request
    // that cannot be sent completes with BadRequest.
    std::shared_ptr<HttpTransfer> Start(HttpTransfer::Request request, HttpTransfer::Completion completion);

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
        std::weak_ptr<HttpTransfer> transfer;
    };

    void JoinFinished();

    Loop& m_loop;
    DWORD m_timeoutMs = CYKHttpDownload::kTimeoutMs;
    std::shared_ptr<void> m_session;

    std::list<Worker> m_workers;
};

} // namespace Host

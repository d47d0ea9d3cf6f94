/*
 * Runs one socket with two threads and hands what they see to the loop. The reader cuts the stream
 * into frames and posts each to the handlers that Redirect set; the writer empties a queue that
 * Send fills. Both threads and the posted tasks share ownership of a State, whose stopping flag
 * turns late tasks into nothing. One lock guards the queue, the writing flag and the holds, while
 * the handlers need none, as they stay on the user-interface thread.
 */
#include "Host/Net/PeerLink.h"

#include <ws2tcpip.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace Host {

namespace {

// How often the reader looks whether it should stop, since closing its socket need not wake it.
constexpr long kPollMs = 20;
// How long a link that is stopped lets its writer pass on what was sent before, such as a last receipt.
constexpr auto kDrainTime = std::chrono::milliseconds(200);

using SteadyClock = std::chrono::steady_clock;

// A claim on the loop's work with a deadline. The caller owns it and State keeps only a weak
// pointer, so dropping the handle ends the claim at once.
struct Hold {
    Loop::Work work;
    std::chrono::milliseconds grace;
    SteadyClock::time_point deadline;
};

} // namespace

struct PeerLink::State {
    explicit State(Loop& loop, SOCKET handle) : loop(loop), handle(handle) {}

    Loop& loop;
    SOCKET handle;
    std::atomic<bool> stopping = false;

    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::vector<BYTE>> outgoing;
    // The writer has a frame in hand.
    bool writing = false;
    std::vector<std::weak_ptr<Hold>> holds;

    // User-interface thread only.
    Receiver receiver;
    Ended ended;
    Progress progress;

    std::thread reader;
    std::thread writer;

    // Reader thread: something came, so every hold waits its grace again; and those past it let go.
    void RenewHolds(bool heard)
    {
        const std::lock_guard guard(lock);
        const auto now = SteadyClock::now();
        // A frame just heard moves the deadline first, so its hold stays: with a grace of 1000 ms,
        // a hold made at 0 and a frame at 600 last until 1600. Otherwise an expired hold gives its
        // work back even though the caller still has the handle.
        std::erase_if(holds, [&](const std::weak_ptr<Hold>& weak) {
            const auto hold = weak.lock();
            if (!hold)
                return true;
            if (heard)
                hold->deadline = now + hold->grace;
            if (now < hold->deadline)
                return false;
            hold->work.reset();
            return true;
        });
    }

    void Post(std::function<void(State&)> task)
    {
        loop.Post([self = shared_from_this_state(), task = std::move(task)] {
            // Tested when the task runs, not when it is posted, since Stop may come in between.
            if (!self->stopping)
                task(*self);
        });
    }

    std::shared_ptr<State> shared_from_this_state() { return self.lock(); }
    std::weak_ptr<State> self;

    bool ReadExactly(BYTE* data, size_t size)
    {
        size_t done = 0;
        while (done < size) {
            if (stopping)
                return false;
            // A wait lasts at most 20 ms, so expired holds are let go even while the peer is
            // silent.
            RenewHolds(false);
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(handle, &readable);
            timeval wait{0, kPollMs * 1000};
            const int ready = select(0, &readable, nullptr, nullptr, &wait);
            if (ready < 0)
                return false;
            if (ready == 0)
                continue;
            const int received = recv(handle, reinterpret_cast<char*>(data + done), static_cast<int>(size - done), 0);
            if (received <= 0)
                return false;
            done += static_cast<size_t>(received);
        }
        return true;
    }

    void Read()
    {
        for (;;) {
            BYTE head[5];
            if (!ReadExactly(head, sizeof(head)))
                break;
            // Bytes 04 00 00 00 05 announce kind 4 with five bytes of payload. The head always has
            // the four bytes from offset 1, so the result is never empty.
            const DWORD length = *ReadNumber<DWORD>(head, 1);
            // Tested before the buffer is made, so that a wild length costs no memory.
            if (length > kLargestPeerFrame)
                break;
            std::vector<BYTE> payload(length);
            if (!ReadExactly(payload.data(), payload.size()))
                break;
            // Only a whole frame renews the holds; a part of one does not.
            RenewHolds(true);
            Post([kind = head[0], payload = std::move(payload)](State& state) {
                // A copy: the receiver may stop the link, and with it the one held here.
                if (const Receiver receiver = state.receiver)
                    receiver(kind, payload);
            });
        }
        // Posted behind the frames already read. The exchange empties the handler, so that it runs
        // once and may itself redirect or stop the link.
        Post([](State& state) {
            if (const Ended ended = std::exchange(state.ended, nullptr))
                ended();
        });
    }

    void Finished()
    {
        {
            const std::lock_guard guard(lock);
            writing = false;
        }
        wake.notify_all();
    }

    void Write()
    {
        for (;;) {
            std::vector<BYTE> frame;
            {
                std::unique_lock guard(lock);
                wake.wait(guard, [this] { return stopping || !outgoing.empty(); });
                if (stopping)
                    return;
                frame = std::move(outgoing.front());
                outgoing.pop_front();
                // Set under the same lock that took the frame off the queue, so that Stop never
                // finds the queue empty and overlooks a frame still being sent.
                writing = true;
            }
            size_t done = 0;
            while (done < frame.size()) {
                const int sent = send(handle, reinterpret_cast<const char*>(frame.data() + done),
                                      static_cast<int>(frame.size() - done), 0);
                // A failed send ends the writer without a report; only the reader posts the end.
                if (sent <= 0)
                    return Finished();
                done += static_cast<size_t>(sent);
            }
            Finished();
            Post([](State& state) {
                if (const Progress progress = state.progress)
                    progress();
            });
        }
    }
};

std::shared_ptr<PeerLink> PeerLink::Connect(Loop& loop, WORD port)
{
    if (port == 0)
        return nullptr;
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (handle == INVALID_SOCKET)
        return nullptr;
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port)};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        closesocket(handle);
        return nullptr;
    }
    return Adopt(loop, handle);
}

// Takes over the socket, which Stop closes. Nagle's delay is turned off so that small frames leave
// at once. Setting handlers and calling Start is left to the caller.
std::shared_ptr<PeerLink> PeerLink::Adopt(Loop& loop, SOCKET handle)
{
    const BOOL noDelay = TRUE;
    setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
    return std::shared_ptr<PeerLink>(new PeerLink(loop, handle));
}

PeerLink::PeerLink(Loop& loop, SOCKET handle) : m_state(std::make_shared<State>(loop, handle))
{
    m_state->self = m_state;
}

PeerLink::~PeerLink()
{
    Stop();
}

void PeerLink::Redirect(Receiver receiver, Ended ended, Progress progress)
{
    m_state->receiver = std::move(receiver);
    m_state->ended = std::move(ended);
    m_state->progress = std::move(progress);
}

void PeerLink::Start()
{
    m_state->reader = std::thread([state = m_state] { state->Read(); });
    m_state->writer = std::thread([state = m_state] { state->Write(); });
}

// Works before Start too: the frames wait for the writer. The size is not checked here, so the
// caller must stay within kLargestPeerFrame, beyond which the peer's reader ends the link.
void PeerLink::Send(BYTE kind, std::span<const BYTE> payload)
{
    std::vector<BYTE> frame;
    frame.reserve(5 + payload.size());
    frame.push_back(kind);
    PutNumber(frame, static_cast<DWORD>(payload.size()));
    frame.insert(frame.end(), payload.begin(), payload.end());
    {
        const std::lock_guard guard(m_state->lock);
        m_state->outgoing.push_back(std::move(frame));
    }
    m_state->wake.notify_one();
}

void PeerLink::Stop()
{
    if (m_state->stopping)
        return;
    {
        std::unique_lock guard(m_state->lock);
        if (m_state->writer.joinable())
            m_state->wake.wait_for(guard, kDrainTime,
                                   [this] { return m_state->outgoing.empty() && !m_state->writing; });
        // Set under the lock, so that the writer cannot miss it between its test and its wait, and
        // HoldWork cannot add a hold once the list is emptied.
        m_state->stopping = true;
        m_state->outgoing.clear();
        for (const auto& weak : m_state->holds) {
            if (const auto hold = weak.lock())
                hold->work.reset();
        }
        m_state->holds.clear();
    }
    m_state->wake.notify_all();
    // Wakes a writer stuck in send. The socket is closed only after both joins, as neither thread
    // may touch a handle that is closed or given out anew.
    shutdown(m_state->handle, SD_BOTH);
    if (m_state->reader.joinable())
        m_state->reader.join();
    if (m_state->writer.joinable())
        m_state->writer.join();
    closesocket(m_state->handle);
    // Cleared last, which also releases what they captured. A handler that is running now
    // survives, because it was copied or moved out before its call.
    m_state->receiver = nullptr;
    m_state->ended = nullptr;
    m_state->progress = nullptr;
}

std::shared_ptr<void> PeerLink::HoldWork(DWORD graceMs)
{
    auto hold = std::make_shared<Hold>();
    hold->grace = std::chrono::milliseconds(graceMs);
    hold->deadline = SteadyClock::now() + hold->grace;
    {
        const std::lock_guard guard(m_state->lock);
        if (m_state->stopping)
            return nullptr;
        hold->work = m_state->loop.BeginWork();
        m_state->holds.push_back(hold);
    }
    return hold;
}

} // namespace Host

/*
 * Sends and receives datagrams over a connected UDP socket and packs or unpacks the nine-byte
 * header in front of them. Connect resolves the server, sets up the state and starts a thread that
 * blocks in short receives and posts what arrives to the loop, where the receiver runs. The state
 * is shared by the socket object, that thread and the posted tasks, so it outlives whichever goes
 * first. The same thread lets go of held loop work once its deadline has passed. Destruction
 * raises the stop flag, joins the thread and only then drops the receiver.
 */
#include "Host/Net/DatagramSocket.h"

#include "Host/Base/Journal.h"
#include "Sdk/Udp.h"

#include <chrono>
#include <mutex>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace Host {

namespace {

// How often the receiving thread looks whether it should stop, since closing its socket need not wake it.
constexpr DWORD kReceivePollMs = 20;
// A UDP length field has 16 bits, so a receive buffer of this size takes any datagram whole.
constexpr size_t kLargestDatagram = 65535;

// Writes the highest byte first: the WORD 0x1234 gives 0x12, then 0x34. The condition tests left
// before lowering it, so the shift runs from the top byte down to 0.
void Put(std::vector<BYTE>& bytes, std::unsigned_integral auto value)
{
    for (size_t left = sizeof(value); left-- > 0;)
        bytes.push_back(static_cast<BYTE>(value >> 8 * left));
}

// The inverse of Put. The bounds are the caller's to check: offset plus the size of T must lie
// within the bytes.
template <std::unsigned_integral T>
T Read(std::span<const BYTE> bytes, size_t offset)
{
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>(value << 8 | bytes[offset + i]);
    return value;
}

} // namespace

// The order of the fields fixes the offsets that Parse reads: kind at 0, command at 1, sequence at
// 3, uin at 5, and the body from 9. Change both together.
std::vector<BYTE> DatagramHeader::Frame(std::span<const BYTE> body) const
{
    std::vector<BYTE> datagram;
    datagram.reserve(kSize + body.size());
    Put(datagram, kind);
    Put(datagram, command);
    Put(datagram, sequence);
    Put(datagram, uin);
    datagram.insert(datagram.end(), body.begin(), body.end());
    return datagram;
}

std::optional<DatagramHeader> DatagramHeader::Parse(std::span<const BYTE> datagram)
{
    // Eight bytes give nothing; nine give a header with an empty body. This check covers all the
    // reads below.
    if (datagram.size() < kSize)
        return std::nullopt;
    return DatagramHeader{.kind = datagram[0],
                          .command = Read<WORD>(datagram, 1),
                          .sequence = Read<WORD>(datagram, 3),
                          .uin = Read<DWORD>(datagram, 5)};
}

namespace {

// The loop's work, let go of by whichever comes first: its handle or the receiving thread at the deadline.
struct Hold {
    std::mutex lock;
    Loop::Work work;

    // Whoever comes second finds the work already empty and changes nothing.
    void Release()
    {
        const std::lock_guard guard(lock);
        work.reset();
    }
};

} // namespace

// Shared with the receiving thread and with the tasks that it posts.
struct DatagramSocket::State {
    // Closed only when the last sharer lets go of the state, so the receiving thread never uses a
    // handle that has been closed under it.
    SOCKET handle = INVALID_SOCKET;
    std::atomic<bool> stopping = false;
    // User-interface thread only.
    Receiver receiver;

    std::mutex holdsLock;
    // Weak, because the handle given out by HoldWork owns the hold; an entry here must not prolong
    // it.
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::weak_ptr<Hold>>> holds;

    // Receiving thread.
    void ReleaseDueHolds()
    {
        // Gathered under the lock but released after it, so that letting go of the loop's work
        // never happens while holdsLock is taken.
        std::vector<std::shared_ptr<Hold>> due;
        {
            const std::lock_guard guard(holdsLock);
            const auto now = std::chrono::steady_clock::now();
            std::erase_if(holds, [&](const auto& hold) {
                // An entry stays only while its deadline is ahead and its handle still lives, so
                // answered requests do not pile up in the list.
                if (hold.first > now && !hold.second.expired())
                    return false;
                if (auto held = hold.second.lock())
                    due.push_back(std::move(held));
                return true;
            });
        }
        for (const auto& hold : due)
            hold->Release();
    }

    ~State()
    {
        // Closing the socket needs Winsock still started, hence this order.
        if (handle != INVALID_SOCKET)
            closesocket(handle);
        WSACleanup();
    }
};

std::unique_ptr<DatagramSocket> DatagramSocket::Connect(Loop& loop, const std::wstring& address, Receiver receiver)
{
    CYKStringW host;
    WORD port = 0;
    if (!Util::Convert::StringToIPPort(address, &host, &port))
        return nullptr;
    return Connect(loop, host, port, std::move(receiver));
}

std::unique_ptr<DatagramSocket> DatagramSocket::Connect(Loop& loop, const std::wstring& host, WORD port,
                                                        Receiver receiver)
{
    if (host.empty() || port == 0)
        return nullptr;
    auto state = std::make_shared<State>();
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);

    const addrinfo hints{.ai_family = AF_INET, .ai_socktype = SOCK_DGRAM, .ai_protocol = IPPROTO_UDP};
    addrinfo* found = nullptr;
    // The lookup blocks the calling thread, and only the first address found is used.
    if (getaddrinfo(Util::Convert::UnicodeToUtf8(host).c_str(), std::to_string(port).c_str(), &hints, &found) != 0 ||
        !found)
        return nullptr;
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> server(found, freeaddrinfo);
    state->handle = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (state->handle == INVALID_SOCKET)
        return nullptr;
    const DWORD poll = kReceivePollMs;
    // Without this limit a quiet socket would block in recv, and the thread would neither see the
    // stop flag nor release holds that are due.
    setsockopt(state->handle, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&poll), sizeof(poll));
    // Connected, the socket takes datagrams from the server's address alone.
    if (connect(state->handle, server->ai_addr, static_cast<int>(server->ai_addrlen)) != 0) {
        Journal::Log(L"The host cannot reach " + host + L":" + std::to_wstring(port));
        return nullptr;
    }
    // Set before the thread starts, so that no posted task can find it missing.
    state->receiver = std::move(receiver);

    std::unique_ptr<DatagramSocket> socket(new DatagramSocket(state));
    // The thread shares the state but only refers to the loop, so the loop must outlive the join
    // in the destructor.
    socket->m_thread = std::thread([state, &loop] {
        std::vector<BYTE> buffer(kLargestDatagram);
        while (!state->stopping) {
            state->ReleaseDueHolds();
            const int received =
                recv(state->handle, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0);
            // Zero is no error: UDP allows an empty datagram, and it is passed on like any other.
            if (received < 0) {
                // A look at the flag, or a refusal that an earlier datagram met: neither ends the socket.
                const int error = WSAGetLastError();
                if (error == WSAETIMEDOUT || error == WSAECONNRESET || error == WSAEMSGSIZE)
                    continue;
                return;
            }
            // The task gets its own copy of the bytes, since the next receive overwrites the
            // buffer.
            loop.Post([state, datagram = std::vector<BYTE>(buffer.begin(), buffer.begin() + received)] {
                // A copy: the receiver may destroy the socket, and with it the one held here.
                if (const Receiver receiver = state->receiver; receiver && !state->stopping)
                    receiver(datagram);
            });
        }
    });
    return socket;
}

DatagramSocket::DatagramSocket(std::shared_ptr<State> state) : m_state(std::move(state)) {}

DatagramSocket::~DatagramSocket()
{
    // The flag goes first: tasks already posted then do nothing. After the join no more are
    // posted, and clearing the receiver frees what it captured even while such tasks still share
    // the state.
    m_state->stopping = true;
    shutdown(m_state->handle, SD_BOTH);
    if (m_thread.joinable())
        m_thread.join();
    m_state->receiver = nullptr;
}

std::shared_ptr<void> DatagramSocket::HoldWork(Loop::Work work, DWORD graceMs)
{
    auto hold = std::make_shared<Hold>();
    hold->work = std::move(work);
    {
        const std::lock_guard guard(m_state->holdsLock);
        m_state->holds.emplace_back(std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs), hold);
    }
    // The pointer's deleter owns the hold, so the work goes with the last copy of the handle,
    // unless the deadline released it earlier.
    return std::shared_ptr<void>(hold.get(), [hold](void*) { hold->Release(); });
}

bool DatagramSocket::Send(std::span<const BYTE> datagram)
{
    if (datagram.size() > kLargestDatagram)
        return false;
    const int sent =
        send(m_state->handle, reinterpret_cast<const char*>(datagram.data()), static_cast<int>(datagram.size()), 0);
    // True says that the system took the whole datagram, not that it arrived.
    return sent == static_cast<int>(datagram.size());
}

} // namespace Host

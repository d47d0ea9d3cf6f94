// A UDP socket connected to one server, and the header that frames the host's datagrams (Udp.h says what it holds).
// What the socket receives is handed to the user-interface loop; once the socket is destroyed nothing more is.
#pragma once

#include "Host/Base/Loop.h"
#include "Sdk/Api.h"

#include <functional>
#include <memory>
#include <span>
#include <thread>
#include <vector>

namespace Host {

namespace DatagramKind {
constexpr BYTE LogIn = 1;
constexpr BYTE LoggedIn = 2;
constexpr BYTE Request = 3;
constexpr BYTE Reply = 4;
constexpr BYTE SystemMessage = 5;
// A request of one of the plug-in's own datagram components, to a server of its choice, and that server's reply.
constexpr BYTE Fetch = 6;
constexpr BYTE Fetched = 7;
// Commands between clients, which the server carries, and their receipts.
constexpr BYTE ToClient = 8;
constexpr BYTE FromClient = 9;
constexpr BYTE Received = 10;
constexpr BYTE PassedOn = 11;
} // namespace DatagramKind

struct DatagramHeader {
    static constexpr size_t kSize = 9;

    BYTE kind = 0;
    WORD command = 0;
    WORD sequence = 0;
    DWORD uin = 0;

    std::vector<BYTE> Frame(std::span<const BYTE> body) const;
    // Nothing for a datagram too short to hold a header.
    static std::optional<DatagramHeader> Parse(std::span<const BYTE> datagram);
};

class DatagramSocket {
public:
    // User-interface thread, for each datagram received.
    using Receiver = std::function<void(std::span<const BYTE> datagram)>;

    // Nothing when the address, "host:port", cannot be reached.
    static std::unique_ptr<DatagramSocket> Connect(Loop& loop, const std::wstring& address, Receiver receiver);
    static std::unique_ptr<DatagramSocket> Connect(Loop& loop, const std::wstring& host, WORD port, Receiver receiver);

    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;
    ~DatagramSocket();

    bool Send(std::span<const BYTE> datagram);

    // Keeps the loop's work while an answer may still be on its way: until the handle goes, or at most so much real
    // time. A test that settles thus sees what loopback brings at once, and a lost answer does not hold it.
    [[nodiscard]] std::shared_ptr<void> HoldWork(Loop::Work work, DWORD graceMs);

private:
    struct State;

    explicit DatagramSocket(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace Host

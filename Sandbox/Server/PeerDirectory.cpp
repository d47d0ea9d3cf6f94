#include "Server/PeerDirectory.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace Sandbox {

namespace {

constexpr long kPollMs = 20;
constexpr size_t kLongestLine = 64;

} // namespace

struct PeerDirectory::State {
    SOCKET listener = INVALID_SOCKET;
    WORD port = 0;
    bool listening = false;
    std::atomic<bool> stopping = false;
    mutable std::mutex lock;
    std::map<DWORD, WORD> ports;
    std::thread thread;

    std::string Answer(const std::string& line)
    {
        unsigned uin = 0, port = 0;
        const std::lock_guard guard(lock);
        if (std::sscanf(line.c_str(), "HERE %u %u", &uin, &port) == 2 && uin != 0 && port != 0 && port <= 0xFFFF) {
            ports[uin] = static_cast<WORD>(port);
            return "OK\n";
        }
        if (std::sscanf(line.c_str(), "WHERE %u", &uin) == 1) {
            const auto found = ports.find(uin);
            return found == ports.end() ? "NONE\n" : "AT " + std::to_string(found->second) + "\n";
        }
        return "NONE\n";
    }

    void Serve(SOCKET client)
    {
        const DWORD patience = 2000;
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&patience), sizeof(patience));
        std::string line;
        char c = 0;
        while (line.size() < kLongestLine && recv(client, &c, 1, 0) == 1 && c != '\n')
            line.push_back(c);
        if (c == '\n') {
            const std::string answer = Answer(line);
            send(client, answer.data(), static_cast<int>(answer.size()), 0);
        }
        closesocket(client);
    }
};

PeerDirectory::PeerDirectory(WORD port) : m_state(std::make_shared<State>())
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    m_state->listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    m_state->port = port;
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port)};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    // Another process's directory keeps its port.
    const BOOL exclusive = TRUE;
    setsockopt(m_state->listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof(exclusive));
    if (m_state->listener == INVALID_SOCKET ||
        bind(m_state->listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_state->listener, SOMAXCONN) != 0 ||
        getsockname(m_state->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_state->port = ntohs(address.sin_port);
    m_state->listening = true;
    m_state->thread = std::thread([state = m_state] {
        while (!state->stopping) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(state->listener, &readable);
            timeval wait{0, kPollMs * 1000};
            const int ready = select(0, &readable, nullptr, nullptr, &wait);
            if (ready < 0)
                return;
            if (ready == 0)
                continue;
            if (const SOCKET client = accept(state->listener, nullptr, nullptr); client != INVALID_SOCKET)
                state->Serve(client);
        }
    });
}

PeerDirectory::~PeerDirectory()
{
    m_state->stopping = true;
    if (m_state->thread.joinable())
        m_state->thread.join();
    if (m_state->listener != INVALID_SOCKET)
        closesocket(m_state->listener);
}

bool PeerDirectory::IsListening() const
{
    return m_state->listening;
}

std::wstring PeerDirectory::Address() const
{
    return L"127.0.0.1:" + std::to_wstring(m_state->port);
}

std::optional<WORD> PeerDirectory::Find(DWORD uin) const
{
    const std::lock_guard guard(m_state->lock);
    const auto found = m_state->ports.find(uin);
    return found == m_state->ports.end() ? std::nullopt : std::optional(found->second);
}

} // namespace Sandbox

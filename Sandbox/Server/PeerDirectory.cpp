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
constexpr DWORD kPatienceMs = 2000;

// One line from the socket, without its end; nothing when it ends first or runs too long.
std::optional<std::string> ReadLine(SOCKET handle)
{
    std::string line;
    char c = 0;
    while (line.size() < kLongestLine && recv(handle, &c, 1, 0) == 1 && c != '\n')
        line.push_back(c);
    return c == '\n' ? std::optional(line) : std::nullopt;
}

// One line to the directory at "host:port" and its one-line answer.
std::optional<std::string> Ask(const std::wstring& directory, const std::string& line)
{
    const size_t colon = directory.rfind(L':');
    if (colon == std::wstring::npos)
        return std::nullopt;
    const std::string host(directory.begin(), directory.begin() + static_cast<std::ptrdiff_t>(colon));
    const int port = _wtoi(directory.c_str() + colon + 1);
    sockaddr_in to{.sin_family = AF_INET, .sin_port = htons(static_cast<u_short>(port))};
    if (port <= 0 || port > 0xFFFF || inet_pton(AF_INET, host.c_str(), &to.sin_addr) != 1)
        return std::nullopt;
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (handle == INVALID_SOCKET)
        return std::nullopt;
    setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&kPatienceMs), sizeof(kPatienceMs));
    std::optional<std::string> answer;
    if (connect(handle, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0 &&
        send(handle, line.data(), static_cast<int>(line.size()), 0) == static_cast<int>(line.size()))
        answer = ReadLine(handle);
    closesocket(handle);
    return answer;
}

} // namespace

struct PeerDirectory::State {
    SOCKET listener = INVALID_SOCKET;
    WORD port = 0;
    bool listening = false;
    std::atomic<bool> stopping = false;
    mutable std::mutex lock;
    std::map<DWORD, WORD> ports;
    std::map<DWORD, size_t> lookups;
    std::map<DWORD, BYTE> products;
    std::optional<ServicePorts> service;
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
            ++lookups[uin];
            const auto found = ports.find(uin);
            return found == ports.end() ? "NONE\n" : "AT " + std::to_string(found->second) + "\n";
        }
        unsigned product = 0;
        if (std::sscanf(line.c_str(), "RUNS %u %u", &uin, &product) == 2 && uin != 0 && product != 0 &&
            product <= 0xFF) {
            products[uin] = static_cast<BYTE>(product);
            return "OK\n";
        }
        if (std::sscanf(line.c_str(), "WHICH %u", &uin) == 1) {
            const auto found = products.find(uin);
            return found == products.end() ? "NONE\n" : "RUNS " + std::to_string(found->second) + "\n";
        }
        if (line == "SERVICE" && service)
            return "AT " + std::to_string(service->udp) + " " + std::to_string(service->http) + "\n";
        return "NONE\n";
    }

    void Serve(SOCKET client)
    {
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&kPatienceMs), sizeof(kPatienceMs));
        if (const auto line = ReadLine(client)) {
            const std::string answer = Answer(*line);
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

size_t PeerDirectory::Lookups(DWORD uin) const
{
    const std::lock_guard guard(m_state->lock);
    const auto found = m_state->lookups.find(uin);
    return found == m_state->lookups.end() ? 0 : found->second;
}

void PeerDirectory::OfferService(ServicePorts ports)
{
    const std::lock_guard guard(m_state->lock);
    m_state->service = ports;
}

bool PeerDirectory::Register(const std::wstring& directory, DWORD uin, WORD port)
{
    return Ask(directory, "HERE " + std::to_string(uin) + " " + std::to_string(port) + "\n") == "OK";
}

bool PeerDirectory::TellClient(const std::wstring& directory, DWORD uin, BYTE product)
{
    return Ask(directory, "RUNS " + std::to_string(uin) + " " + std::to_string(product) + "\n") == "OK";
}

std::optional<BYTE> PeerDirectory::AskClient(const std::wstring& directory, DWORD uin)
{
    const auto answer = Ask(directory, "WHICH " + std::to_string(uin) + "\n");
    unsigned product = 0;
    if (!answer || std::sscanf(answer->c_str(), "RUNS %u", &product) != 1 || product == 0 || product > 0xFF)
        return std::nullopt;
    return static_cast<BYTE>(product);
}

std::optional<PeerDirectory::ServicePorts> PeerDirectory::AskService(const std::wstring& directory)
{
    const auto answer = Ask(directory, "SERVICE\n");
    unsigned udp = 0, http = 0;
    if (!answer || std::sscanf(answer->c_str(), "AT %u %u", &udp, &http) != 2 || udp == 0 || udp > 0xFFFF ||
        http == 0 || http > 0xFFFF)
        return std::nullopt;
    return ServicePorts{static_cast<WORD>(udp), static_cast<WORD>(http)};
}

} // namespace Sandbox

// Where each logged-in client listens for its peers, which client its user runs, and where the avatar service of the
// messengers that share it is: hosts register their user and loopback port here and ask for a peer's (the host's
// LongConnections.h speaks that side), and messengers tell each other their client and find the service. One line
// each way over TCP on loopback:
//
//     "HERE 10001 50123\n"  ->  "OK\n"
//     "WHERE 10002\n"       ->  "AT 50777\n", or "NONE\n"
//     "RUNS 10001 2\n"      ->  "OK\n"                     the user runs the client of that product (IMProduct)
//     "WHICH 10002\n"       ->  "RUNS 2\n", or "NONE\n"
//     "SERVICE\n"           ->  "AT 50301 50302\n", or "NONE\n"   the datagram and the HTTP port of the service
//
//     Sandbox::PeerDirectory directory;
//     directory.OfferService(service.Udp().Port(), service.Http().Port());
//     host.peers.Join(directory.Address());
//
// Messengers in several processes share one: the first to start runs it at kSandboxPort with its service, and the
// others, finding that port taken, join the one there. Owned by whoever runs it; every method may be called from any
// thread. It stops when destroyed.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

namespace Sandbox {

class PeerDirectory {
public:
    static constexpr WORD kSandboxPort = 47310;

    struct ServicePorts {
        WORD udp = 0;
        WORD http = 0;
    };

    // Listens from the moment it is made, at the port or, for 0, at one that the system picks.
    explicit PeerDirectory(WORD port = 0);
    // False when the port was taken.
    bool IsListening() const;
    PeerDirectory(const PeerDirectory&) = delete;
    PeerDirectory& operator=(const PeerDirectory&) = delete;
    ~PeerDirectory();

    // "127.0.0.1:port", the port asked for even when another process listens there.
    std::wstring Address() const;
    std::optional<WORD> Find(DWORD uin) const;
    // How often a host has asked where the user is.
    size_t Lookups(DWORD uin) const;
    // The service that the messengers joining this directory use.
    void OfferService(ServicePorts ports);

    // The other side, for a messenger that joins the directory at "host:port". Nothing when it does not answer.
    static bool Register(const std::wstring& directory, DWORD uin, WORD port);
    static bool TellClient(const std::wstring& directory, DWORD uin, BYTE product);
    static std::optional<BYTE> AskClient(const std::wstring& directory, DWORD uin);
    static std::optional<ServicePorts> AskService(const std::wstring& directory);

private:
    struct State;

    std::shared_ptr<State> m_state;
};

} // namespace Sandbox

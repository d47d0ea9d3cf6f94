// Where each logged-in client listens for its peers: hosts register their user and loopback port here and ask for a
// peer's, one line each way over TCP on loopback (the host's LongConnections.h speaks the other side):
//
//     "HERE 10001 50123\n"  ->  "OK\n"
//     "WHERE 10002\n"       ->  "AT 50777\n", or "NONE\n"
//
//     Sandbox::PeerDirectory directory;
//     host.peers.Join(directory.Address());
//
// Messengers in several processes share one: the first to start runs it at kSandboxPort, and the others, finding that
// port taken, join the one there. Owned by whoever runs it; every method may be called from any thread. It stops when
// destroyed.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

namespace Sandbox {

class PeerDirectory {
public:
    static constexpr WORD kSandboxPort = 47310;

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

private:
    struct State;

    std::shared_ptr<State> m_state;
};

} // namespace Sandbox

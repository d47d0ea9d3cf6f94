// The avatar service's datagram side, on loopback at a port that the system picks: the clients' log-ins, their requests
// and the server's pushes, and the requests of the plug-in's own datagram components. It frames datagrams as the host
// does (a header of kind, command, sequence and user number, then the body; see the host's Udp.h), byte by byte and on
// its own, so that each side checks the other. It can spoil any reply on purpose.
//
//     Sandbox::UdpServer server;
//     server.Handle(0x14D, [](const Sandbox::UdpRequest& request) { return std::optional(Reply(request)); });
//     server.Inject(0x14D, {.cutAfter = 2});
//     server.Push(10001, 0x33, {0, 0, 0x27, 0x11});
//
// Owned by whoever runs it; every method may be called from any thread. Handlers run on its receiving thread. It stops
// when destroyed, dropping the replies that it holds back.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Sandbox {

// One request as the server received it.
struct UdpRequest {
    // From one of the plug-in's own datagram components, which do not log in, rather than from the host itself.
    bool fetch = false;
    WORD command = 0;
    WORD sequence = 0;
    DWORD uin = 0;
    std::vector<BYTE> body;
};

// A command from one client to another.
struct ClientCommand {
    DWORD from = 0;
    DWORD to = 0;
    WORD command = 0;
    std::vector<BYTE> body;

    bool operator==(const ClientCommand&) const = default;
};

// How the replies to a command are spoilt, or the receipts of a command to a peer that the server plays: the reply is
// rewritten and held back, and then it is dropped, or its body is corrupted and cut short.
struct UdpFault {
    static constexpr std::chrono::milliseconds kForever = std::chrono::milliseconds::max();

    // Real time that the reply waits before it leaves; kForever waits for Release.
    std::chrono::milliseconds delay{0};
    bool drop = false;
    // One byte in the middle of the body is changed.
    bool corrupt = false;
    // Only so many bytes of the body are sent.
    std::optional<size_t> cutAfter;
    // Changes a reply's body at will, before anything else; it runs on the server's receiving thread.
    std::function<void(const UdpRequest&, std::vector<BYTE>&)> rewrite;
    // Spoils only the requests for which it holds; every one when empty.
    std::function<bool(const UdpRequest&)> when;
    // How many replies are spoilt before the fault goes away; 0 for all.
    unsigned count = 0;
};

class UdpServer {
public:
    // The reply's body; nothing leaves the request unanswered.
    using Handler = std::function<std::optional<std::vector<BYTE>>(const UdpRequest&)>;
    // Hears a command to a peer that the server plays, once it has sent the receipt.
    using PeerHandler = std::function<void(const ClientCommand&)>;

    // Listens from the moment it is made.
    UdpServer();
    UdpServer(const UdpServer&) = delete;
    UdpServer& operator=(const UdpServer&) = delete;
    ~UdpServer();

    unsigned short Port() const;
    // "127.0.0.1:port", as the host connects to it.
    std::wstring Address() const;

    // A command without a handler is not answered.
    void Handle(WORD command, Handler handler);

    // A new fault replaces the one of the same command.
    void Inject(WORD command, UdpFault fault);
    void ClearFaults();
    // Lets the replies that are held back go now.
    void Release();

    // Sends a system message to the user's client. False when that user has not logged in.
    bool Push(DWORD uin, WORD type, const std::vector<BYTE>& body);
    bool IsLoggedIn(DWORD uin) const;
    std::vector<DWORD> LoggedIn() const;

    // A command to a client that has logged in reaches it, and its receipt goes back to the sender. The server plays
    // the peers that are online here: it sends the receipt of a command to one of them itself. A command to anybody
    // else gets no receipt.
    void SetPeer(DWORD uin, bool online);
    void HandlePeers(PeerHandler handler);
    // The commands between clients so far, in order of arrival.
    std::vector<ClientCommand> Commands() const;
    // Sends a command, as from its sender, to the client of its addressee. False when that client has not logged in.
    bool SendCommand(const ClientCommand& command);
    // How many receipts the clients have sent.
    size_t Receipts() const;

    // The requests so far, log-ins left out, in order of arrival; commands between clients too.
    std::vector<UdpRequest> Requests() const;
    // How many replies and pushes have left, those held back once they go.
    size_t Sent() const;

private:
    struct State;

    std::shared_ptr<State> m_state;
};

} // namespace Sandbox

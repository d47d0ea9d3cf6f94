/*
 * Runs a loopback datagram server on one receiving thread, which sorts what arrives by the kind in
 * its header: log-ins record the client's address, requests go to the handler of their command,
 * and commands between clients are delivered or acknowledged. A reply passes through the command's
 * fault on its way out, and one that is held back waits on a thread of its own. The public methods
 * and these threads meet in one shared state under one mutex. Request and peer handlers run with
 * that mutex free, so they may call the server again.
 */
#include "Server/UdpServer.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace Sandbox {

namespace {

// The datagram kinds, as the host numbers them.
constexpr BYTE kLogIn = 1;
constexpr BYTE kLoggedIn = 2;
constexpr BYTE kRequest = 3;
constexpr BYTE kReply = 4;
constexpr BYTE kSystemMessage = 5;
constexpr BYTE kFetch = 6;
constexpr BYTE kFetched = 7;
// A command between clients arrives as kToClient and leaves as kFromClient; the addressee's client
// answers kReceived, and the sender then gets kPassedOn.
constexpr BYTE kToClient = 8;
constexpr BYTE kFromClient = 9;
constexpr BYTE kReceived = 10;
constexpr BYTE kPassedOn = 11;
constexpr size_t kHeaderSize = 9;

// The longest that the receiver blocks before it looks at the stop flag again, so the destructor's
// join does not wait for traffic.
constexpr DWORD kReceivePollMs = 20;

// Writes the numbers high byte first: a reply to command 0x14D with sequence 1 for user 10001
// begins 04 01 4D 00 01 00 00 27 11.
std::vector<BYTE> Frame(BYTE kind, WORD command, WORD sequence, DWORD uin, const std::vector<BYTE>& body)
{
    std::vector<BYTE> datagram;
    datagram.reserve(kHeaderSize + body.size());
    datagram.push_back(kind);
    for (int shift = 8; shift >= 0; shift -= 8)
        datagram.push_back(static_cast<BYTE>(command >> shift));
    for (int shift = 8; shift >= 0; shift -= 8)
        datagram.push_back(static_cast<BYTE>(sequence >> shift));
    for (int shift = 24; shift >= 0; shift -= 8)
        datagram.push_back(static_cast<BYTE>(uin >> shift));
    for (const BYTE byte : body)
        datagram.push_back(byte);
    return datagram;
}

} // namespace

// The socket and port are set before the receiver starts and stay fixed while it runs. The two
// atomics can be read without the lock; the containers and counters below the mutex need it.
struct UdpServer::State {
    SOCKET socket = INVALID_SOCKET;
    unsigned short port = 0;
    std::atomic<bool> stopping = false;
    mutable std::atomic<size_t> sent = 0;
    std::thread receiver;

    mutable std::mutex lock;
    std::condition_variable released;
    // A count and not a flag: a held reply compares it with the value seen when its request
    // arrived, so one Release frees the replies of earlier requests and leaves later ones waiting.
    unsigned releases = 0;
    std::map<WORD, Handler> handlers;
    std::map<WORD, UdpFault> faults;
    std::vector<UdpRequest> requests;
    std::map<DWORD, sockaddr_in> clients;
    // A thread stays here after its reply has gone, until the destructor joins it.
    std::list<std::thread> held;
    std::set<DWORD> peers;
    PeerHandler peerHandler;
    std::vector<ClientCommand> commands;
    // The commands that the server delivered, by the sequence it gave them, until their receipt comes.
    struct Delivery {
        DWORD from = 0;
        WORD command = 0;
        // The sender's own sequence, which its receipt must carry, not the one that the server
        // gave the delivery.
        WORD sequence = 0;
        // Where the receipt goes; nowhere for a command that a test sent.
        std::optional<sockaddr_in> sender;
    };
    std::map<WORD, Delivery> deliveries;
    WORD lastDelivery = 0;
    size_t receipts = 0;

    void SendTo(const sockaddr_in& to, const std::vector<BYTE>& datagram) const
    {
        sendto(socket, reinterpret_cast<const char*>(datagram.data()), static_cast<int>(datagram.size()), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        if (datagram[0] != kLoggedIn)
            ++sent;
    }

    // Takes one use of the command's fault, when it applies to the request.
    std::optional<UdpFault> TakeFault(const UdpRequest& request)
    {
        // The fault's condition is called with the lock held, so it must not call a method of this
        // server that takes the lock.
        std::lock_guard guard(lock);
        const auto found = faults.find(request.command);
        if (found == faults.end() || (found->second.when && !found->second.when(request)))
            return std::nullopt;
        // Copied before the count is touched, since the erase destroys the entry. A count of 2
        // goes to 1 and then to 0, which removes the fault; a count that starts at 0 is never
        // lowered and the fault stays.
        UdpFault fault = found->second;
        if (found->second.count != 0 && --found->second.count == 0)
            faults.erase(found);
        return fault;
    }

    void Receive()
    {
        std::vector<BYTE> buffer(65535);
        while (!stopping) {
            sockaddr_in from{};
            int fromLength = sizeof(from);
            const int received =
                recvfrom(socket, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0,
                         reinterpret_cast<sockaddr*>(&from), &fromLength);
            // A timeout or an error gives -1. The size is cast to int because an unsigned
            // comparison would turn -1 into a huge length and let it through.
            if (received < static_cast<int>(kHeaderSize))
                continue;
            const BYTE kind = buffer[0];
            // The bytes 01 4D make command 0x14D. The user number's bytes are widened to DWORD
            // first, as a shift by 24 of a promoted int could reach its sign bit.
            UdpRequest request{.fetch = kind == kFetch,
                               .command = static_cast<WORD>(buffer[1] << 8 | buffer[2]),
                               .sequence = static_cast<WORD>(buffer[3] << 8 | buffer[4]),
                               .uin = static_cast<DWORD>(buffer[5]) << 24 | static_cast<DWORD>(buffer[6]) << 16 |
                                      static_cast<DWORD>(buffer[7]) << 8 | buffer[8],
                               .body = std::vector<BYTE>(buffer.begin() + kHeaderSize, buffer.begin() + received)};
            if (kind == kLogIn) {
                {
                    std::lock_guard guard(lock);
                    // A repeated log-in replaces the address, so later pushes go to where the user
                    // logged in last.
                    clients[request.uin] = from;
                }
                SendTo(from, Frame(kLoggedIn, 0, request.sequence, request.uin, {}));
            } else if (kind == kRequest || kind == kFetch) {
                Answer(request, from);
            } else if (kind == kToClient) {
                Carry(request, from);
            } else if (kind == kReceived) {
                PassOn(request);
            }
        }
    }

    void Answer(const UdpRequest& request, const sockaddr_in& from)
    {
        Handler handler;
        // A Release that comes once the request is seen lets its reply go.
        unsigned seen = 0;
        {
            std::lock_guard guard(lock);
            // Recorded before the handler is looked up, so a request that nobody answers is listed
            // too.
            requests.push_back(request);
            seen = releases;
            if (const auto found = handlers.find(request.command); found != handlers.end())
                handler = found->second;
        }
        std::optional<std::vector<BYTE>> body = handler ? handler(request) : std::nullopt;
        if (!body)
            return;
        // Taken only once there is a reply to spoil, so an unanswered request does not use up the
        // fault's count.
        const std::optional<UdpFault> fault = TakeFault(request);
        if (fault && fault->rewrite)
            fault->rewrite(request, *body);
        // The exclusive or with a nonzero value always changes the byte. The middle is that of the
        // uncut body: of 10 bytes it is byte 5, which a cutAfter of 4 then removes.
        if (fault && fault->corrupt && !body->empty())
            (*body)[body->size() / 2] ^= 0x5A;
        // A limit at or beyond the body's size changes nothing; 0 still sends the header alone.
        if (fault && fault->cutAfter && *fault->cutAfter < body->size())
            body->resize(*fault->cutAfter);
        SendSpoilt(fault, from,
                   Frame(request.fetch ? kFetched : kReply, request.command, request.sequence, request.uin, *body),
                   seen);
    }

    // The datagram leaves now, later or never, as the fault says.
    void SendSpoilt(const std::optional<UdpFault>& fault, const sockaddr_in& to, std::vector<BYTE> datagram,
                    unsigned seen)
    {
        if (!fault || (fault->delay.count() == 0 && !fault->drop)) {
            SendTo(to, datagram);
            return;
        }
        if (fault->delay.count() == 0)
            return;
        // The new thread takes this same lock first, so it starts waiting only after its entry is
        // in the list. It may use the state through this because the destructor joins it.
        std::lock_guard guard(lock);
        held.emplace_back([this, delay = fault->delay, drop = fault->drop, datagram = std::move(datagram), to, seen] {
            std::unique_lock waiting(lock);
            const auto ready = [&] { return stopping || releases != seen; };
            // kForever needs the wait without a time limit: wait_for would add the largest
            // duration to the current time and overflow.
            if (delay == UdpFault::kForever)
                released.wait(waiting, ready);
            else
                released.wait_for(waiting, delay, ready);
            // With both a delay and a drop, the thread waits and then sends nothing.
            if (!stopping && !drop)
                SendTo(to, datagram);
        });
    }

    // Delivers a command to the client of its addressee, or takes it for a peer that the server plays.
    void Carry(const UdpRequest& request, const sockaddr_in& from)
    {
        // The body must begin with the addressee's number; a shorter one is ignored and not
        // recorded.
        if (request.body.size() < 4)
            return;
        const ClientCommand command{.from = request.uin,
                                    .to = static_cast<DWORD>(request.body[0]) << 24 |
                                          static_cast<DWORD>(request.body[1]) << 16 |
                                          static_cast<DWORD>(request.body[2]) << 8 | request.body[3],
                                    .command = request.command,
                                    .body = std::vector<BYTE>(request.body.begin() + 4, request.body.end())};
        std::optional<sockaddr_in> addressee;
        PeerHandler handler;
        unsigned seen = 0;
        {
            std::lock_guard guard(lock);
            requests.push_back(request);
            commands.push_back(command);
            seen = releases;
            // A client that has logged in comes before a played peer of the same number. With
            // neither, the command stays recorded but gets no receipt.
            if (const auto found = clients.find(command.to); found != clients.end())
                addressee = found->second;
            else if (!peers.contains(command.to))
                return;
            handler = peerHandler;
        }
        if (addressee) {
            // No receipt goes out here: it follows when the addressee's client confirms, in
            // PassOn. This path does not consult the faults.
            Deliver(command, *addressee, Delivery{command.from, command.command, request.sequence, from});
            return;
        }
        // A receipt has no body, so only the fault's delay and drop have an effect on it.
        SendSpoilt(TakeFault(request), from, Frame(kPassedOn, request.command, request.sequence, request.uin, {}),
                   seen);
        if (handler)
            handler(command);
    }

    // Turns the addressing round: the header now names the addressee, and the body begins with the
    // sender's number.
    void Deliver(const ClientCommand& command, const sockaddr_in& to, const Delivery& delivery)
    {
        WORD sequence = 0;
        {
            std::lock_guard guard(lock);
            // After 65535 the counter wraps to 0, which is skipped, as is a number whose receipt
            // is still awaited. The entry is stored before the datagram leaves, so that a quick
            // receipt finds it.
            do
                sequence = ++lastDelivery;
            while (sequence == 0 || deliveries.contains(sequence));
            deliveries[sequence] = delivery;
        }
        std::vector<BYTE> body = {static_cast<BYTE>(command.from >> 24), static_cast<BYTE>(command.from >> 16),
                                  static_cast<BYTE>(command.from >> 8), static_cast<BYTE>(command.from)};
        body.insert(body.end(), command.body.begin(), command.body.end());
        SendTo(to, Frame(kFromClient, command.command, sequence, command.to, body));
    }

    void PassOn(const UdpRequest& receipt)
    {
        Delivery delivery;
        {
            std::lock_guard guard(lock);
            const auto found = deliveries.find(receipt.sequence);
            // A receipt that matches no delivery is ignored. A repeated one finds its entry
            // erased, so it is neither counted nor passed on twice.
            if (found == deliveries.end() || found->second.command != receipt.command)
                return;
            delivery = found->second;
            deliveries.erase(found);
            ++receipts;
        }
        // If a client's command with sequence 7 was delivered as 3, the receipt for 3 goes back to
        // that client as 7.
        if (delivery.sender)
            SendTo(*delivery.sender, Frame(kPassedOn, delivery.command, delivery.sequence, delivery.from, {}));
    }
};

UdpServer::UdpServer() : m_state(std::make_shared<State>())
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    State& state = *m_state;
    state.socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    if (state.socket == INVALID_SOCKET ||
        bind(state.socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(state.socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The destructor does not run when the constructor throws, so the socket and the Winsock
        // start-up are undone here.
        if (state.socket != INVALID_SOCKET)
            closesocket(state.socket);
        WSACleanup();
        throw std::runtime_error("the UDP server cannot listen on loopback");
    }
    state.port = ntohs(address.sin_port);
    const DWORD poll = kReceivePollMs;
    setsockopt(state.socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&poll), sizeof(poll));
    // Started last, since the receiver uses the socket at once.
    state.receiver = std::thread([&state] { state.Receive(); });
}

UdpServer::~UdpServer()
{
    State& state = *m_state;
    {
        // Set under the lock so that a held reply cannot miss the wake-up between testing its
        // condition and going to sleep.
        std::lock_guard guard(state.lock);
        state.stopping = true;
    }
    state.released.notify_all();
    state.receiver.join();
    // No thread adds to the held replies any more.
    for (std::thread& thread : state.held)
        thread.join();
    // Closed only after the joins, because the receiver and the held replies use the socket.
    closesocket(state.socket);
    WSACleanup();
}

unsigned short UdpServer::Port() const
{
    return m_state->port;
}

std::wstring UdpServer::Address() const
{
    return L"127.0.0.1:" + std::to_wstring(Port());
}

// A request already being answered keeps the copy of the handler that it took.
void UdpServer::Handle(WORD command, Handler handler)
{
    std::lock_guard guard(m_state->lock);
    m_state->handlers.insert_or_assign(command, std::move(handler));
}

void UdpServer::Inject(WORD command, UdpFault fault)
{
    std::lock_guard guard(m_state->lock);
    m_state->faults.insert_or_assign(command, std::move(fault));
}

// Replies already held back keep their delay; Release lets those go.
void UdpServer::ClearFaults()
{
    std::lock_guard guard(m_state->lock);
    m_state->faults.clear();
}

void UdpServer::Release()
{
    {
        std::lock_guard guard(m_state->lock);
        ++m_state->releases;
    }
    m_state->released.notify_all();
}

bool UdpServer::Push(DWORD uin, WORD type, const std::vector<BYTE>& body)
{
    sockaddr_in to{};
    {
        std::lock_guard guard(m_state->lock);
        const auto found = m_state->clients.find(uin);
        if (found == m_state->clients.end())
            return false;
        to = found->second;
    }
    // Sent from a copy of the address, outside the lock, with sequence 0. Faults do not touch
    // pushes.
    m_state->SendTo(to, Frame(kSystemMessage, type, 0, uin, body));
    return true;
}

bool UdpServer::IsLoggedIn(DWORD uin) const
{
    std::lock_guard guard(m_state->lock);
    return m_state->clients.contains(uin);
}

// In ascending order of user number, as the map keeps them, not in order of log-in.
std::vector<DWORD> UdpServer::LoggedIn() const
{
    std::lock_guard guard(m_state->lock);
    std::vector<DWORD> users;
    for (const auto& [uin, address] : m_state->clients)
        users.push_back(uin);
    return users;
}

std::vector<UdpRequest> UdpServer::Requests() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->requests;
}

void UdpServer::SetPeer(DWORD uin, bool online)
{
    std::lock_guard guard(m_state->lock);
    if (online)
        m_state->peers.insert(uin);
    else
        m_state->peers.erase(uin);
}

void UdpServer::HandlePeers(PeerHandler handler)
{
    std::lock_guard guard(m_state->lock);
    m_state->peerHandler = std::move(handler);
}

std::vector<ClientCommand> UdpServer::Commands() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->commands;
}

bool UdpServer::SendCommand(const ClientCommand& command)
{
    sockaddr_in to{};
    {
        std::lock_guard guard(m_state->lock);
        const auto found = m_state->clients.find(command.to);
        if (found == m_state->clients.end())
            return false;
        to = found->second;
    }
    // No sender's address is given, so the client's receipt is counted but passed on to nobody.
    // The command does not appear in Commands.
    m_state->Deliver(command, to, {.from = command.from, .command = command.command});
    return true;
}

// Counts receipts that matched an awaited delivery; those that the server sends for its played
// peers are not among them.
size_t UdpServer::Receipts() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->receipts;
}

// Deliveries between clients and their receipts count too; the answers to log-ins do not.
size_t UdpServer::Sent() const
{
    return m_state->sent;
}

} // namespace Sandbox

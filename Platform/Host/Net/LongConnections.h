// The host's direct connections to other clients (IHostLongConnectionFactory), and the file sender and receiver that
// travel over them. Each host listens on a loopback TCP port of the system's choice; PeerLink.h frames the stream.
//
// Finding a peer: a host learns a peer's port from its finder. Join points the finder at a peer directory
// ("host:port"), the small service with which each logged-in host registers its user and port and which it asks for
// a peer's; the sandbox runs one (Sandbox/Server/PeerDirectory.h), so that two messengers in two processes, each with
// its own data folder, reach each other through it. Tests may set a finder of their own.
//
// The caller of a connection sends a hello with the application, its own user, the user called and a random token of
// the call. The called host answers only for its own user, and only for a caller whom the host that the finder gives
// for the caller's user vouches for: it asks that host, on a link of its own, whether it has the call of that token
// under way to this user. Then only when an IYKLongCnnAppBeRequested extension takes the connection during its
// OnBeRequested; it is then accepted or refused by its taker. A received file is kept in memory and takes its name,
// written aside and renamed, only once it is whole; one that passes kMaxFileTransferSize, or that makes no progress
// for kFileTransferStallMs of the loop's clock, fails. User-interface thread; the sockets' threads only post to it.
#pragma once

#include "Host/Base/Core.h"
#include "Host/Base/Loop.h"
#include "Sdk/Peers.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

namespace Host {

class PeerLink;

// A call's token, which the caller's host vouches for.
using CallToken = std::array<BYTE, 16>;

// A connection that a peer asks for, until an extension takes it.
struct PeerOffer {
    std::shared_ptr<PeerLink> link;
    GUID app{};
    DWORD appNumber = 0;
    DWORD from = 0;
};

class YKHOST_API LongConnections : public Facility<LongConnections> {
public:
    // How long a socket that owes an answer holds the loop's work; loopback answers in far less.
    static constexpr DWORD kAnswerGraceMs = 1000;

    // The port at which the user's host listens; nothing when unknown. Called on a worker thread.
    using Finder = std::function<std::optional<WORD>(DWORD uin)>;

    LongConnections(Core& core, Loop& loop, DWORD selfUin);
    ~LongConnections();

    // 0 when the host could not listen.
    WORD Port() const { return m_port; }

    void SetFinder(Finder finder);
    // Registers the own user and port with the directory at "host:port", and asks it for peers from now on. False
    // when the directory does not answer.
    bool Join(const std::wstring& directory);
    // Any thread.
    std::optional<WORD> Find(DWORD uin) const;

    // For the factory: the offer of that request, which is then no longer on offer.
    std::optional<PeerOffer> TakeOffer(DWORD request);

    Loop& EventLoop() { return m_loop; }
    DWORD SelfUin() const { return m_selfUin; }

    // For the connections: the calls under way, which this host vouches for while they wait for their answer.
    void BeginCall(const CallToken& token, DWORD to);
    void EndCall(const CallToken& token);

private:
    void Arrived(UINT_PTR handle);
    void Greeted(const std::shared_ptr<PeerLink>& link, std::span<const BYTE> hello);
    void AskVouch(PeerLink* caller, const std::shared_ptr<PeerLink>& voucher);
    void Vouched(PeerLink* caller, bool vouched);
    void Offer(PeerOffer offer);
    void AnswerVouch(const std::shared_ptr<PeerLink>& link, std::span<const BYTE> question);

    Core& m_core;
    Loop& m_loop;
    const DWORD m_selfUin;

    mutable std::mutex m_finderLock;
    Finder m_finder;

    UINT_PTR m_listener;
    WORD m_port = 0;
    std::atomic<bool> m_stopping = false;
    std::thread m_acceptor;

    // Links that have not said hello yet.
    std::map<PeerLink*, std::shared_ptr<PeerLink>> m_strangers;
    // Callers waiting while their host is asked.
    struct Vouching {
        PeerOffer offer;
        CallToken token{};
        // Finds the caller's host and calls it.
        std::thread finder;
        // The link on which that host is asked, once there is one.
        std::shared_ptr<PeerLink> voucher;
        std::shared_ptr<void> work;
        // The caller left while his host was being found.
        bool gone = false;
    };
    std::map<PeerLink*, Vouching> m_vouching;
    // The own calls under way, by their tokens, with the users called.
    std::map<CallToken, DWORD> m_calls;
    DWORD m_lastRequest = 0;
    std::map<DWORD, PeerOffer> m_offers;
};

} // namespace Host

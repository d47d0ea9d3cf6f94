// One TCP stream on loopback between two hosts, cut into frames: a kind of one byte, a big-endian length of four bytes,
// and that many bytes. A reading and a writing thread serve it; what is read reaches the user-interface loop in order,
// and once the link is stopped nothing more does. Sending never blocks the caller.
//
//     kind  payload
//     1     hello: the application's GUID (16 bytes as in memory), its number, the caller's and the callee's users,
//           and the call's token of 16 random bytes
//     2     welcome: the callee has accepted; 3 refused
//     4     data: the send information's command (WORD), then the bytes
//     5     file offer: its size (DWORD), then its name, UTF-16 little-endian
//     6     a piece of the file; 7 its end
//     8     the receiver has stored the file; 9 it has not
//     10    on a link of its own, from the callee to the host where the caller's user is found: the token, the caller's
//           and the callee's users; 11 that host has that call under way, 12 it has not
//
// Numbers are big-endian.
#pragma once

#include "Host/Base/Loop.h"

#include <winsock2.h>

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace Host {

namespace PeerFrame {
constexpr BYTE Hello = 1;
constexpr BYTE Welcome = 2;
constexpr BYTE Refused = 3;
constexpr BYTE Data = 4;
constexpr BYTE FileOffer = 5;
constexpr BYTE FilePiece = 6;
constexpr BYTE FileEnd = 7;
constexpr BYTE FileStored = 8;
constexpr BYTE FileNotStored = 9;
constexpr BYTE Vouch = 10;
constexpr BYTE Vouched = 11;
constexpr BYTE NotVouched = 12;
} // namespace PeerFrame

constexpr size_t kCallTokenSize = 16;

// A longer frame ends the link: nothing this host sends comes near it.
constexpr DWORD kLargestPeerFrame = 256 * 1024;
constexpr DWORD kFilePieceSize = 64 * 1024;

void PutNumber(std::vector<BYTE>& bytes, std::unsigned_integral auto value)
{
    for (size_t left = sizeof(value); left-- > 0;)
        bytes.push_back(static_cast<BYTE>(value >> 8 * left));
}

template <std::unsigned_integral T>
std::optional<T> ReadNumber(std::span<const BYTE> bytes, size_t offset)
{
    if (bytes.size() < offset + sizeof(T))
        return std::nullopt;
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>(value << 8 | bytes[offset + i]);
    return value;
}

class PeerLink {
public:
    // User-interface thread.
    using Receiver = std::function<void(BYTE kind, std::span<const BYTE> payload)>;
    // User-interface thread, once, when the stream ends or breaks; not after Stop.
    using Ended = std::function<void()>;
    // User-interface thread, as the writer hands bytes to the stream.
    using Progress = std::function<void()>;

    // Blocks while it connects; nothing when no host listens there.
    static std::shared_ptr<PeerLink> Connect(Loop& loop, WORD port);
    static std::shared_ptr<PeerLink> Adopt(Loop& loop, SOCKET handle);

    PeerLink(const PeerLink&) = delete;
    PeerLink& operator=(const PeerLink&) = delete;
    ~PeerLink();

    // Starts the threads; what is read before the handlers are set is handed to no one.
    void Start();
    // User-interface thread. Replaces the handlers, also from inside one of them.
    void Redirect(Receiver receiver, Ended ended, Progress progress = {});
    void Send(BYTE kind, std::span<const BYTE> payload);
    // Nothing more is read, written or reported. Not from the link's own threads.
    void Stop();

    // Keeps the loop's work while the peer may answer at once: until the handle goes, or until the stream has been
    // quiet for the grace time of real time, so that a test settles on what loopback brings and a silent peer lets
    // its clock move on.
    [[nodiscard]] std::shared_ptr<void> HoldWork(DWORD graceMs);

private:
    struct State;
    explicit PeerLink(Loop& loop, SOCKET handle);

    std::shared_ptr<State> m_state;
};

} // namespace Host

// The datagrams of the GIF path, byte by byte: command 6 asks for the time stamp and MD5 digest of a user's GIF,
// command 5 for the address of the HTTP server that holds it. Numbers are big-endian; an IPv4 address stands in address
// order. A reader never reads past the datagram that it is given.
#pragma once

#include "Sdk/Packets.h"

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace GifPackets {

constexpr BYTE kStampCommand = 6;
constexpr BYTE kServerCommand = 5;
// The first byte of a server-address reply that carries an address.
constexpr BYTE kServerFound = 0xFF;
// Result, reserved byte, record count.
constexpr size_t kStampReplyHead = 4;
constexpr size_t kServerReplySize = 19;

struct StampRecord {
    DWORD uin = 0;
    DWORD timeStamp = 0;
    std::array<BYTE, 16> md5{};
};

struct ServerAddress {
    DWORD uin = 0;
    // Dotted decimal.
    CYKStringW ip;
    WORD port = 0;
};

// Asks for one user's time stamp: 1, 0, a WORD count of 1 and the user number.
CYKCommPack StampQuery(DWORD uin);
// Asks where the GIF of that time stamp lies: the user number, 1, the time stamp, 0xFFFFFFFF and 0.
CYKCommPack ServerQuery(DWORD uin, DWORD timeStamp);
// The user that a query of either command asks for; none for a body too short.
std::optional<DWORD> AskedUin(BYTE command, std::span<const BYTE> query);

// The records of a successful reply, as many as its count names and the data holds; none for a failure or a reply too
// short for its head.
std::optional<std::vector<StampRecord>> ParseStampReply(std::span<const BYTE> reply);
// None unless the reply is marked valid and whole.
std::optional<ServerAddress> ParseServerReply(std::span<const BYTE> reply);

// "http://ip:port/uin/10/00/".
CYKStringW GifUrl(const ServerAddress& address, DWORD uin);

} // namespace GifPackets

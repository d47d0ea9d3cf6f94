#include "Cache/VezzoFileLoaderCodec.h"

namespace GifPackets {

namespace {

constexpr BYTE kOneUser = 1;
constexpr BYTE kServerQueryMark = 1;
constexpr DWORD kServerQueryAll = 0xFFFFFFFF;
constexpr size_t kStampQueryUinOffset = 4;

} // namespace

CYKCommPack StampQuery(DWORD uin)
{
    CYKCommPack pack;
    pack.AddByte(1).AddByte(0).AddWord(kOneUser).AddDWord(uin);
    return pack;
}

CYKCommPack ServerQuery(DWORD uin, DWORD timeStamp)
{
    CYKCommPack pack;
    pack.AddDWord(uin).AddByte(kServerQueryMark).AddDWord(timeStamp).AddDWord(kServerQueryAll).AddDWord(0);
    return pack;
}

std::optional<DWORD> AskedUin(BYTE command, std::span<const BYTE> query)
{
    CYKCommPack pack(query);
    if (command == kStampCommand && !pack.Take(kStampQueryUinOffset))
        return std::nullopt;
    DWORD uin = 0;
    if ((command != kStampCommand && command != kServerCommand) || !pack.GetDWord(&uin))
        return std::nullopt;
    return uin;
}

std::optional<std::vector<StampRecord>> ParseStampReply(std::span<const BYTE> reply)
{
    CYKCommPack pack(reply);
    BYTE result = 0;
    WORD count = 0;
    if (!pack.GetByte(&result) || result != 0 || !pack.JumpByte() || !pack.GetWord(&count))
        return std::nullopt;
    std::vector<StampRecord> records;
    for (WORD read = 0; read < count; ++read) {
        StampRecord record;
        if (!pack.GetDWord(&record.uin) || !pack.GetDWord(&record.timeStamp) ||
            !pack.GetBuf(record.md5.data(), record.md5.size()))
            break;
        records.push_back(record);
    }
    return records;
}

std::optional<ServerAddress> ParseServerReply(std::span<const BYTE> reply)
{
    CYKCommPack pack(reply);
    BYTE mark = 0;
    ServerAddress address;
    std::array<BYTE, 4> ip{};
    if (!pack.GetByte(&mark) || mark != kServerFound || !pack.GetDWord(&address.uin) || !pack.JumpDWord() ||
        !pack.JumpDWord() || !pack.GetBuf(ip.data(), ip.size()) || !pack.GetWord(&address.port))
        return std::nullopt;
    address.ip = Format(L"%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
    return address;
}

CYKStringW GifUrl(const ServerAddress& address, DWORD uin)
{
    return Format(L"http://%s:%hu/%lu/10/00/", address.ip, address.port, uin);
}

} // namespace GifPackets

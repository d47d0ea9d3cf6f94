/*
 * Checks the byte layout of the two datagram queries and how their replies are read, with no host,
 * network or clock involved. Small builders put replies together with CYKCommPack, some tests cut
 * or alter the bytes, and the GifPackets functions must then give back the values, an empty
 * optional, or as many whole records as the data holds. The tests share two constant records and
 * no changing state, so their order does not matter.
 */
#include "Cache/VezzoFileLoaderCodec.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<BYTE>;

Bytes Of(const CYKCommPack& pack)
{
    return {pack.Bytes().begin(), pack.Bytes().end()};
}

// A time-stamp reply of result 0 with that count, followed by the records given.
Bytes StampReply(WORD count, std::initializer_list<GifPackets::StampRecord> records)
{
    CYKCommPack pack;
    // The head takes four bytes and a record 4 + 4 + 16 = 24, so two records make 52. The count is
    // written as given and may disagree with the records.
    pack.AddByte(0).AddByte(0x7E).AddWord(count);
    for (const auto& record : records)
        pack.AddDWord(record.uin).AddDWord(record.timeStamp).AddBuf(record.md5);
    return Of(pack);
}

// Builds 1 + 4 + 4 + 4 + 4 + 2 = 19 bytes; the leading 0xFF is the result that marks an address as
// found.
Bytes ServerReply(DWORD uin, std::array<BYTE, 4> ip, WORD port)
{
    CYKCommPack pack;
    pack.AddByte(0xFF).AddDWord(uin).AddDWord(0x11111111).AddDWord(0x22222222).AddBuf(ip).AddWord(port);
    return Of(pack);
}

const GifPackets::StampRecord kEve{10005, 20260105, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
const GifPackets::StampRecord kFinn{10006, 20260106, {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}};

} // namespace

TEST(VezzoFileLoaderCodecTest, QueriesAreLaidOutByteByByte)
{
    // Numbers go out high byte first: 10001 is 0x2711 and ends the query as 0x27, 0x11.
    EXPECT_EQ(Of(GifPackets::StampQuery(10001)), (Bytes{1, 0, 0, 1, 0, 0, 0x27, 0x11}));
    EXPECT_EQ(Of(GifPackets::ServerQuery(10001, 0x01020304)),
              (Bytes{0, 0, 0x27, 0x11, 1, 1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
    EXPECT_EQ(GifPackets::AskedUin(6, Of(GifPackets::StampQuery(10001))), 10001u);
    EXPECT_EQ(GifPackets::AskedUin(5, Of(GifPackets::ServerQuery(10002, 7))), 10002u);
    // Two bytes short, the user's number is incomplete, so there is none to give; command 7 is
    // neither of the two queries.
    EXPECT_EQ(GifPackets::AskedUin(6, Bytes{1, 0, 0, 1, 0, 0}), std::nullopt);
    EXPECT_EQ(GifPackets::AskedUin(7, Of(GifPackets::StampQuery(10001))), std::nullopt);
}

// A count larger than the data gives the whole records that are there, and nothing of a broken one.
TEST(VezzoFileLoaderCodecTest, StampRepliesAreReadOnlyAsFarAsTheirData)
{
    struct Case {
        const char* name;
        Bytes reply;
        std::optional<size_t> records;
    };
    Bytes broken = StampReply(2, {kEve, kFinn});
    // Of 52 bytes 51 are left, so the second record has 23 of its 24 and is dropped.
    broken.resize(broken.size() - 1);
    const Case cases[] = {
        {"two records", StampReply(2, {kEve, kFinn}), 2},     {"none listed", StampReply(0, {}), 0},
        {"count past the data", StampReply(900, {kEve}), 1},  {"last record cut", broken, 1},
        {"count without records", StampReply(0xFFFF, {}), 0}, {"failure result", Bytes{1, 0, 0, 1}, std::nullopt},
        {"head cut short", Bytes{0, 0, 0}, std::nullopt},     {"empty", Bytes{}, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto records = GifPackets::ParseStampReply(test.reply);
        ASSERT_EQ(records.has_value(), test.records.has_value());
        if (!records)
            continue;
        ASSERT_EQ(records->size(), *test.records);
        // An accepted reply may list nobody, and front() on an empty vector is undefined.
        if (!records->empty()) {
            EXPECT_EQ(records->front().uin, kEve.uin);
            EXPECT_EQ(records->front().timeStamp, kEve.timeStamp);
            EXPECT_EQ(records->front().md5, kEve.md5);
        }
    }
}

TEST(VezzoFileLoaderCodecTest, ServerRepliesGiveTheDottedAddressAndTheUrl)
{
    const auto address = GifPackets::ParseServerReply(ServerReply(10001, {10, 0, 0, 1}, 80));
    ASSERT_TRUE(address);
    EXPECT_EQ(address->uin, 10001u);
    EXPECT_EQ(address->ip, L"10.0.0.1");
    EXPECT_EQ(address->port, 80);
    EXPECT_EQ(GifPackets::GifUrl(*address, address->uin), L"http://10.0.0.1:80/10001/10/00/");

    // Both numbers exceed the signed types of their width, so a signed conversion on the way would
    // print them as negative.
    const auto high = GifPackets::ParseServerReply(ServerReply(4000000000u, {192, 168, 255, 254}, 65535));
    ASSERT_TRUE(high);
    EXPECT_EQ(GifPackets::GifUrl(*high, high->uin), L"http://192.168.255.254:65535/4000000000/10/00/");

    Bytes notFound = ServerReply(10001, {10, 0, 0, 1}, 80);
    notFound[0] = 0;
    Bytes cut = ServerReply(10001, {10, 0, 0, 1}, 80);
    cut.pop_back();
    for (const Bytes& reply : {notFound, cut, Bytes{0xFF}, Bytes{}})
        EXPECT_FALSE(GifPackets::ParseServerReply(reply));
}

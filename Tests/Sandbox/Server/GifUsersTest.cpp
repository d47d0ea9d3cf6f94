// The service's answers to the GIF path's two queries, byte by byte, as a datagram component of the host gets them.
#include "Server/Service.h"
#include "Support/HostTest.h"

#include "Sdk/Udp.h"

namespace {

using Sandbox::GifUsers;
using Bytes = std::vector<BYTE>;

// Keeps one entry for each callback: the bytes of a success that brought a buffer, otherwise
// nullopt, so an empty answer stays distinct from a failure.
class Replies final : public Com::Object<ICallback> {
public:
    STDMETHODIMP OnCallback(long result, DWORD, IYKData* data) override
    {
        const auto content = Bag::GetBuffer(data, L"bufFileContent");
        heard.push_back(result == CallbackResult::Succeeded && content
                            ? std::optional(Bytes(Bag::Bytes(content).begin(), Bag::Bytes(content).end()))
                            : std::nullopt);
        return S_OK;
    }

    std::vector<std::optional<Bytes>> heard;
};

// Highest byte first: 10001, which is 0x2711, becomes 0, 0, 0x27, 0x11.
Bytes BigEndian(DWORD value)
{
    return {static_cast<BYTE>(value >> 24), static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 8),
            static_cast<BYTE>(value)};
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes joined;
    for (const Bytes& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

class GifUsersTest : public HostTest {
protected:
    // Sends one query through a fetcher of its own and runs the host's loop until the callback
    // comes or the time is up. A failed query and one without a callback both return nullopt,
    // which equals none of the expected answers.
    std::optional<Bytes> Ask(BYTE command, const Bytes& body)
    {
        const auto fetcher = Com::Query<IUDPFetcher>(host().core.Create(__uuidof(IUDPFetcher)));
        EXPECT_TRUE(fetcher);
        if (!fetcher)
            return std::nullopt;
        const std::wstring address = service.Udp().Address();
        // The address has the form host:port; SetServer takes the host as text and the port as a
        // number.
        const size_t colon = address.find(L':');
        EXPECT_EQ(fetcher->SetServer(address.substr(0, colon).c_str(), service.Udp().Port()), S_OK);
        const auto replies = Com::Make<Replies>();
        EXPECT_EQ(fetcher->Send(1, command, Util::Data::CreateYKBuffer(body).Get(), replies.Get()), S_OK);
        EXPECT_TRUE(host().loop.AdvanceUntil([&] { return !replies->heard.empty(); }, kUdpTimeoutMs));
        return replies->heard.empty() ? std::nullopt : replies->heard.front();
    }

    Sandbox::Service service;
};

} // namespace

TEST_F(GifUsersTest, TimeStampsAreListedForTheUsersWhoHaveAGif)
{
    const auto eve = service.Gifs().Find(GifUsers::kEve);
    ASSERT_TRUE(eve);
    const Bytes digest(eve->digest.begin(), eve->digest.end());
    // In the full queries the fourth byte is the number of users, followed by four bytes for each.
    // An answer starts with 0 if served or 1 if refused, its fourth byte counts the users listed,
    // and an entry is number, stamp and digest. A user without a GIF is left out without an error,
    // while a count of 2 with one user behind it is refused.
    const struct {
        const char* name;
        Bytes query;
        Bytes reply;
    } cases[] = {
        {"eve", Join({{1, 0, 0, 1}, BigEndian(GifUsers::kEve)}),
         Join({{0, 0, 0, 1}, BigEndian(GifUsers::kEve), BigEndian(eve->stamp), digest})},
        {"eve and someone without a GIF", Join({{1, 0, 0, 2}, BigEndian(10001), BigEndian(GifUsers::kEve)}),
         Join({{0, 0, 0, 1}, BigEndian(GifUsers::kEve), BigEndian(eve->stamp), digest})},
        {"nobody with a GIF", Join({{1, 0, 0, 1}, BigEndian(10001)}), {0, 0, 0, 0}},
        {"count past the users", Join({{1, 0, 0, 2}, BigEndian(GifUsers::kEve)}), {1, 0, 0, 0}},
        {"no users", {1, 0, 0, 0}, {1, 0, 0, 0}},
        {"short", {1, 0}, {1, 0, 0, 0}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Ask(GifUsers::kStampCommand, test.query), test.reply);
    }
}

TEST_F(GifUsersTest, TheAddressIsThatOfTheServiceOnLoopbackWhereThePictureLies)
{
    const WORD port = service.Http().Port();
    const Bytes query = Join({BigEndian(GifUsers::kFinn), {1}, BigEndian(7), {0xFF, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 0}});
    // The address takes four bytes and the port two, high byte first: port 8080, or 0x1F90, would
    // be 0x1F, 0x90.
    EXPECT_EQ(Ask(GifUsers::kServerCommand, query), Join({{0xFF},
                                                          BigEndian(GifUsers::kFinn),
                                                          BigEndian(0),
                                                          BigEndian(0),
                                                          {127, 0, 0, 1},
                                                          {static_cast<BYTE>(port >> 8), static_cast<BYTE>(port)}}));
    // The answer for this user is a single zero byte; the braces make a vector with one element,
    // not an empty one.
    EXPECT_EQ(Ask(GifUsers::kServerCommand, Join({BigEndian(10001), {1}, BigEndian(7), BigEndian(~0u), BigEndian(0)})),
              Bytes{0});
    // A query that ends after the user number gets the same one-byte answer.
    EXPECT_EQ(Ask(GifUsers::kServerCommand, BigEndian(GifUsers::kFinn)), Bytes{0});
    EXPECT_EQ(GifUsers::Path(GifUsers::kFinn), "/10006/10/00/");
}

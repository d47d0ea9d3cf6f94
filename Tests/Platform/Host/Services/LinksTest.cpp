/*
 * Checks the way of a clicked link: first through the filters advised for the link route, then to
 * the browser or to the plug-in's own handler. Each filter notes its name in a list shared with
 * the test, so the order of asking can be compared. A filter passes a click on by calling the
 * host's router from inside its own call, which makes the route a chain of nested calls.
 */
#include "Support/HostTest.h"

// An HRESULT is negative when it means failure, so this accepts any error code.
#define EXPECT_FAILED(expression) EXPECT_LT((expression), 0)

namespace {

constexpr DWORD kFriend = 20001;

// A filter on the route of links. It passes the click on, takes it, or fails, and writes down where it was asked.
class RouteFilter final : public Com::Object<IYKDataRouteFilter> {
public:
    // PassOn asks the router for the rest of the route, while Take and Fail return without calling
    // it. Take ends the route with success. After Fail the host itself goes on to the next filter.
    enum class Answer { PassOn, Take, Fail };

    // The list belongs to the test and is kept by reference, as is the core, so both have to
    // outlive the filter.
    RouteFilter(Host::Core& core, std::wstring name, Answer answer, std::vector<std::wstring>& asked)
        : m_core(core), m_name(std::move(name)), m_answer(answer), m_asked(asked)
    {}

    STDMETHODIMP OnRouteData(LPCWSTR key, IYKData* data, IYKData* result) override
    {
        // The frame number is not in the routed data itself but one level down, in the bag under
        // pIDataInfo.
        const ComPtr<IYKData> info = Bag::GetBag(data, L"pIDataInfo");
        m_asked.push_back(m_name + Format(L" %s %lu", key, Bag::Get<DWORD>(info, L"dwChatFrameID")));
        if (m_answer == Answer::Fail)
            return E_FAIL;
        if (m_answer == Answer::Take)
            return S_OK;
        const auto router = Com::Query<IHostDataRouter>(m_core.FindService(__uuidof(IHostDataRouter)));
        // The result of the remaining route becomes this filter's own, so a success further down
        // reaches the one who clicked.
        return router->RouteToNext(key, data, result);
    }

private:
    Host::Core& m_core;
    const std::wstring m_name;
    const Answer m_answer;
    std::vector<std::wstring>& m_asked;
};

// The plug-in's handler of its own links.
class LinkHandler final : public Com::Object<ILinkExt> {
public:
    STDMETHODIMP Execute(IYKData* linkData) override
    {
        // One value of the link's data is noted, enough to show that the handler got the data of
        // the link that was clicked.
        executed.push_back(Bag::GetString(linkData, L"VersionOld"));
        return S_OK;
    }

    std::vector<CYKStringW> executed;
};

class LinksTest : public HostTest {
protected:
    void AddFilter(LPCWSTR name, LPCWSTR level, RouteFilter::Answer answer)
    {
        // The filter bag names the route by its key and gives the level as text, not as a number.
        const ComPtr<IYKData> filter =
            Util::Data::CreateYKData({{kLinkRoute, CYKStringW(L"route")}, {L"level", CYKStringW(level)}});
        host().core.Advise(__uuidof(IYKDataRouteFilter), Com::Make<RouteFilter>(host().core, name, answer, asked).Get(),
                           filter.Get());
    }

    MsgLink WebLink()
    {
        return {kWebLink, L"Vezzo",
                Util::Data::CreateYKData({{L"strLinkHttp", CYKStringW(L"https://www.vezzo.invalid/")}})};
    }

    std::vector<std::wstring> asked;
};

TEST_F(LinksTest, FiltersAreAskedFromTheHighestLevelBeforeTheLinkIsFollowed)
{
    // Added in the order 100, 800, 500 but asked in the order 800, 500, 100, so the level decides
    // and not the order of advising.
    AddFilter(L"low", L"100", RouteFilter::Answer::PassOn);
    AddFilter(L"high", L"800", RouteFilter::Answer::PassOn);
    AddFilter(L"failing", L"500", RouteFilter::Answer::Fail);
    // Filters of other routes are not asked.
    host().core.Advise(__uuidof(IYKDataRouteFilter),
                       Com::Make<RouteFilter>(host().core, L"other", RouteFilter::Answer::Take, asked).Get(),
                       Util::Data::CreateYKData({{L"strOtherRoute", CYKStringW(L"x")}}).Get());

    EXPECT_EQ(host().links.Click(kFriend, WebLink()), S_OK);
    EXPECT_EQ(asked, (std::vector<std::wstring>{L"high strLinkRouteName 20001", L"failing strLinkRouteName 20001",
                                                L"low strLinkRouteName 20001"}));
    // The failure at level 500 stopped neither the low filter nor the link itself, which is opened
    // once.
    ASSERT_EQ(host().urls.opened.size(), 1u);
    EXPECT_EQ(host().urls.opened[0].url, L"https://www.vezzo.invalid/");
}

TEST_F(LinksTest, AFilterThatTakesTheClickEndsTheRoute)
{
    AddFilter(L"taking", L"800", RouteFilter::Answer::Take);
    AddFilter(L"low", L"100", RouteFilter::Answer::PassOn);
    EXPECT_EQ(host().links.Click(kFriend, WebLink()), S_OK);
    // Level 800 takes the click, so the filter at 100 is never asked and no address is opened. The
    // click still counts as a success.
    EXPECT_EQ(asked, std::vector<std::wstring>{L"taking strLinkRouteName 20001"});
    EXPECT_TRUE(host().urls.opened.empty());

    const auto router = Com::Query<IHostDataRouter>(host().core.FindService(__uuidof(IHostDataRouter)));
    // The router can only go on from a filter that is being asked. With no click under way it
    // refuses.
    EXPECT_EQ(router->RouteToNext(kLinkRoute, Util::Data::CreateYKData().Get(), Util::Data::CreateYKData().Get()),
              E_UNEXPECTED)
        << "outside a route there is no next filter";
}

TEST_F(LinksTest, APluginsLinkGoesToThatPluginsHandler)
{
    AddFilter(L"low", L"100", RouteFilter::Answer::PassOn);
    const ComPtr<LinkHandler> handler = Com::Make<LinkHandler>();
    host().core.Advise(__uuidof(ILinkExt), handler.Get());
    const ComPtr<IYKData> data = Util::Data::CreateYKData({{L"VersionOld", CYKStringW(L"https://x.invalid/player")}});

    // The link carries the name the core knows this plug-in by. The low filter passes it on first,
    // as plug-in links take the same route.
    EXPECT_EQ(host().links.Click(kFriend, {kPluginLink, host().core.PluginName(), data}), S_OK);
    EXPECT_EQ(handler->executed, std::vector<CYKStringW>{L"https://x.invalid/player"});
    // The same link under another plug-in's name fails, without reaching this handler and without
    // falling back to the browser.
    EXPECT_FAILED(host().links.Click(kFriend, {kPluginLink, L"AnotherPlugin", data}));
    EXPECT_EQ(handler->executed.size(), 1u) << "a link of another plug-in reached this one";
    EXPECT_TRUE(host().urls.opened.empty());
}

} // namespace

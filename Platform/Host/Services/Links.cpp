#include "Host/Services/Links.h"

#include "Host/Services/Urls.h"

namespace Host {

namespace {

constexpr wchar_t kRouteValue[] = L"route";

// Advised without a filter, a filter hears every route at the lowest level.
bool FiltersRoute(const Core::Extension& extension)
{
    return !extension.filter || extension.filter->Find(kLinkRoute);
}

int LevelOf(const Core::Extension& extension)
{
    return Util::Convert::StringToInt(Bag::GetString(extension.filter, L"level"));
}

class LinkRouting final : public Com::Object<IHostLinkRouting> {};

class DataRouter final : public Com::Object<IHostDataRouter> {
public:
    STDMETHODIMP RouteToNext(LPCWSTR key, IYKData* data, IYKData* result) override
    try {
        Links* links = Links::Current();
        if (!links)
            return E_UNEXPECTED;
        if (TextOf(key) != kLinkRoute)
            return E_INVALIDARG;
        return links->RouteToNext(data, result);
    }
    COM_CATCH_RETURN()
};

} // namespace

Links::Links(Core& core) : m_core(core)
{
    core.SetService(ComPtr<IHostLinkRouting>(Com::Make<LinkRouting>()));
    core.SetService(ComPtr<IHostDataRouter>(Com::Make<DataRouter>()));
}

HRESULT Links::Click(DWORD partner, MsgLink link)
{
    Route route{std::move(link), {}, false};
    for (const auto& extension : m_core.Extensions(__uuidof(IYKDataRouteFilter))) {
        if (FiltersRoute(*extension))
            route.filters.push_back(extension);
    }
    std::ranges::stable_sort(route.filters, std::greater<>(),
                             [](const std::shared_ptr<const Core::Extension>& filter) { return LevelOf(*filter); });

    const ComPtr<IYKData> data = Util::Data::CreateYKData({
        {kLinkRoute, CYKStringW(kRouteValue)},
        {L"guidLink", route.link.kind},
        {L"strCoreName", route.link.pluginName},
        {L"pIDataInfo", Util::Data::CreateYKData({{L"dwChatFrameID", partner}})},
    });
    if (route.link.data)
        data->Set(L"pLinkData", route.link.data);
    const ComPtr<IYKData> result = Util::Data::CreateYKData();

    Route* outer = std::exchange(m_route, &route);
    const HRESULT routed = RouteToNext(data.Get(), result.Get());
    m_route = outer;
    return routed;
}

HRESULT Links::RouteToNext(IYKData* data, IYKData* result)
{
    if (!m_route)
        return E_UNEXPECTED;
    Route& route = *m_route;
    while (!route.ended) {
        if (route.filters.empty()) {
            route.ended = true;
            return Follow(route.link);
        }
        const std::shared_ptr<const Core::Extension> filter = route.filters.front();
        route.filters.pop_front();
        const auto sink = Com::Query<IYKDataRouteFilter>(filter->object);
        if (!sink || filter->withdrawn)
            continue;
        const size_t left = route.filters.size();
        const HRESULT answer = sink->OnRouteData(kLinkRoute, data, result);
        // A filter that passed the route on has had it followed through already; one that took it ends it here.
        if (route.ended || route.filters.size() != left || SUCCEEDED(answer)) {
            route.ended = true;
            return answer;
        }
    }
    return S_FALSE;
}

HRESULT Links::Follow(const MsgLink& link)
{
    if (IsEqualGUID(link.kind, kWebLink)) {
        Urls* urls = Urls::Current();
        const CYKStringW address = Bag::GetString(link.data, L"strLinkHttp");
        return urls && urls->Open({address, UrlModifyLevel::Full, {}}) ? S_OK : E_FAIL;
    }
    if (IsEqualGUID(link.kind, kPluginLink)) {
        if (!EqualsNoCase(link.pluginName, m_core.PluginName()))
            return E_FAIL;
        HRESULT executed = E_FAIL;
        m_core.Fire<ILinkExt>([&](ILinkExt* handler) {
            if (SUCCEEDED(handler->Execute(link.data.Get())))
                executed = S_OK;
        });
        return executed;
    }
    // Links of other kinds mean something only to the filters on the route.
    return S_FALSE;
}

} // namespace Host

#include "Core/GFUtil.h"

#include "Core/HostAccess.h"
#include "Core/PerfScope.h"

namespace Util::GF {

namespace {

CYKStringW NameOrOwn(const CYKStringW& pluginName)
{
    return pluginName.empty() ? Util::Core::GetPluginName() : pluginName;
}

} // namespace

CYKStringW PluginLayout(const CYKStringW& layout)
{
    return GetPluginXtmlKey() + layout;
}

HRESULT CreateGFElementByXtml(const CYKStringW& layout, IGFElement** element, IGFElement* parent,
                              const CYKStringW& pluginName)
{
    return RawCreateGFElementByXtml(layout, element, parent, NameOrOwn(pluginName));
}

HRESULT InitGFElementByXtml(const CYKStringW& layout, IGFElement* element, IGFElement* parent,
                            const CYKStringW& pluginName)
{
    const CPerfScope scope(VEZZO_WIDEN(__FILE__), __LINE__, 1, L"Util::GF::InitGFElementByXtmlEx",
                           L"*.InitGFElementByXtmlEx" + MakeTraceName(layout));
    return RawInitGFElementByXtml(layout, element, parent, NameOrOwn(pluginName));
}

RECT GetWorkArea()
{
    RECT work{};
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) && !IsRectEmpty(&work))
        return work;
    MONITORINFO monitor{.cbSize = sizeof(MONITORINFO)};
    if (GetMonitorInfoW(MonitorFromPoint({}, MONITOR_DEFAULTTOPRIMARY), &monitor) && !IsRectEmpty(&monitor.rcWork))
        return monitor.rcWork;
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

} // namespace Util::GF

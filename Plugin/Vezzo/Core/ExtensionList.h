// The host's extension points are the program's event bus: an announcement collects every extension registered for
// one extension interface, at that moment, and calls its event on each, in the host's order.
//
//     FireExtensions<IReportExt>(VEZZO_HERE, L"OnReport(bsReport)", [&](IReportExt* ext) { ext->OnReport(report); });
//
// Nothing is kept between announcements. User-interface thread.
#pragma once

#include "Core/HostAccess.h"
#include "Core/PerfScope.h"

#include <vector>

// Every extension of the point whose identifier is I's, each with a reference. The walk ends at the first item that
// cannot be had; an item that is no I is skipped. Empty without a core, a point or its list.
template <class I>
std::vector<ComPtr<I>> GetExtensionList()
{
    std::vector<ComPtr<I>> extensions;
    ComPtr<IHostExtensionPoint> point;
    if (!Util::Core::GetExtensionPoint(__uuidof(I), &point) || !point)
        return extensions;
    ComPtr<IHostExtensionList> items;
    if (FAILED(point->GetItems(&items)) || !items)
        return extensions;
    const UINT count = items->GetCount();
    for (UINT i = 0; i < count; ++i) {
        ComPtr<IHostExtensionItem> item;
        if (FAILED(items->GetItem(i, &item)))
            break;
        ComPtr<I> extension;
        if (item && SUCCEEDED(item->QueryExtension(__uuidof(I), reinterpret_cast<void**>(extension.GetAddressOf()))) &&
            extension)
            extensions.push_back(std::move(extension));
    }
    return extensions;
}

// Calls call(I*) on every extension of I, inside a performance scope of level 2 named "*.ExtPt-CallExten" and the call
// text, which is the event call as the source writes it. Results are the caller's to ignore.
template <class I, class Call>
void FireExtensions(const LogSite& site, const CYKStringW& callText, const Call& call)
{
    const CPerfScope scope(site, 2, MakeExtensionCallName(callText));
    for (const ComPtr<I>& extension : GetExtensionList<I>())
        call(extension.Get());
}

// Firing the events whose sinks are advised with a filter of types (see MakeTypeFilter). Internal to the services.
#pragma once

#include "Host/Base/Core.h"

namespace Host {

// A sink advised without a filter, or with one that names no type, hears every type.
inline bool HearsType(const Core::Extension& extension, const std::wstring& type)
{
    const std::vector<ComPtr<IYKData>> types = Bag::Children(extension.filter, L"info");
    if (types.empty())
        return true;
    return std::ranges::any_of(types,
                               [&](const ComPtr<IYKData>& item) { return Bag::GetString(item, L"type") == type; });
}

// Calls each extension of the point I that hears the type, in order, but for those unadvised before their turn.
template <class I, class Call>
void FireTyped(Core& core, const std::wstring& type, const Call& call)
{
    for (const auto& extension : core.Extensions(__uuidof(I))) {
        if (const auto sink = Com::Query<I>(extension->object);
            sink && !extension->withdrawn && HearsType(*extension, type))
            call(sink.Get());
    }
}

} // namespace Host

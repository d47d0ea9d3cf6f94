// Creating elements from layouts, and finding their children.
#pragma once

#include "Sdk/Layout.h"

namespace Util::GF {

// The desktop's work area on the screen. Wine sometimes answers an empty one; the primary monitor's stands for it then.
RECT GetWorkArea();

// The layout reference of "File.xml|Name" in the plug-in's layout folder.
CYKStringW PluginLayout(const CYKStringW& layout);

// In these, an empty plug-in name is this plug-in's.
HRESULT CreateGFElementByXtml(const CYKStringW& layout, IGFElement** element, IGFElement* parent,
                              const CYKStringW& pluginName = {});
HRESULT InitGFElementByXtml(const CYKStringW& layout, IGFElement* element, IGFElement* parent,
                            const CYKStringW& pluginName = {});

// CreateGFElementByXtml<IGFMenu>(PluginLayout(L"VezzoPanel.xml|Menu"), nullptr). Null, and nothing is left in the
// parent, when the layout cannot be built or its element is no I.
template <class I>
ComPtr<I> CreateGFElementByXtml(const CYKStringW& layout, IGFElement* parent)
{
    ComPtr<IGFElement> element;
    if (FAILED(CreateGFElementByXtml(layout, &element, parent)))
        return nullptr;
    ComPtr<I> result = Com::Query<I>(element);
    if (!result)
        element->Destroy();
    return result;
}

// The descendant of that name. Null when an argument is null, when there is none, or when it is no I.
template <class I = IGFElement>
ComPtr<I> GetChildElement(IGFElement* element, LPCWSTR name)
{
    return element && name ? Com::Query<I>(element->FindChild(name)) : nullptr;
}

} // namespace Util::GF

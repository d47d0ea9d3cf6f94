// Reading layout files into elements. User-interface thread.
#pragma once

#include "Sdk/Layout.h"

namespace Host::Layouts {

using Attributes = std::vector<std::pair<std::wstring, std::wstring>>;

// The attributes of a layout file's <Style> by layout reference, or of one of the host's by plain name.
bool FindStyle(const std::wstring& style, Attributes& attributes);

// Builds the layout's element, or fills the one given, and creates it in the parent. Logs what fails.
HRESULT Build(const std::wstring& layout, IGFElement* existing, IGFElement* parent, const std::wstring& pluginName,
              ComPtr<IGFElement>* built);

} // namespace Host::Layouts

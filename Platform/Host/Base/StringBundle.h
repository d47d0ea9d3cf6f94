#pragma once

#include "Host/Base/Facility.h"
#include "Sdk/Strings.h"

namespace Host {

// The texts and settings of the host and its plug-in, by "owner:id". User-interface thread.
class YKHOST_API StringBundle : public Facility<StringBundle> {
public:
    // Adds the <string id="" text=""/> entries of every XML file in the folder. What is set already stays.
    void Load(const std::wstring& owner, const std::wstring& folder);

    void Set(const std::wstring& key, const std::wstring& text) { m_texts[key] = text; }
    LPCWSTR Get(const std::wstring& key) const;

private:
    std::map<std::wstring, std::wstring> m_texts;
};

} // namespace Host

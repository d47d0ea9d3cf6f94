#include "Host/Base/StringBundle.h"

#include "Host/Base/Journal.h"
#include "Sdk/Files.h"
#include "Sdk/Xml.h"

#include <filesystem>

namespace Host {

void StringBundle::Load(const std::wstring& owner, const std::wstring& folder)
{
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator(folder, failure)) {
        if (!entry.is_regular_file() || !EqualsNoCase(entry.path().extension().wstring(), L".xml"))
            continue;
        const ComPtr<IYKData> strings = Util::Convert::ConvertXMLToYKData(L"OSRoot:" + entry.path().wstring());
        if (!strings) {
            Journal::Log(L"The strings of " + entry.path().wstring() + L" cannot be read");
            continue;
        }
        for (const ComPtr<IYKData>& string : Bag::Children(strings, L"string")) {
            const std::wstring id = Bag::GetString(string, L"id");
            if (!id.empty())
                m_texts.try_emplace(owner + L":" + id, Bag::GetString(string, L"text"));
        }
    }
    if (failure)
        Journal::Log(L"The strings' folder " + folder + L" cannot be read");
}

LPCWSTR StringBundle::Get(const std::wstring& key) const
{
    const auto found = m_texts.find(key);
    return found == m_texts.end() ? L"" : found->second.c_str();
}

} // namespace Host

#include "Host/Services/Settings.h"

#include "Host/Services/Stores.h"

namespace Host {

namespace {

// How an item travels to and from the server.
constexpr wchar_t kItemId[] = L"wItemId";
constexpr wchar_t kBoolValue[] = L"bValue";

// Where the user's registry values lie: a record for each main key.
constexpr wchar_t kRegistryOwner[] = L"~Host";
constexpr wchar_t kRegistryStore[] = L"Registry";

class ConfigCenter final : public Com::Object<IHostConfigCenter> {
public:
    STDMETHODIMP GetValue(WORD itemId, BOOL* value) override
    try {
        if (!value)
            return E_POINTER;
        Settings* settings = Settings::Current();
        if (!settings)
            return E_UNEXPECTED;
        const std::optional<bool> found = settings->Get(itemId);
        if (!found)
            return E_FAIL;
        *value = *found;
        return S_OK;
    }
    COM_CATCH_RETURN()

    STDMETHODIMP SetValue(WORD itemId, BOOL value) override
    try {
        Settings* settings = Settings::Current();
        if (!settings)
            return E_UNEXPECTED;
        return settings->Set(itemId, value != FALSE) ? S_OK : E_FAIL;
    }
    COM_CATCH_RETURN()
};

std::vector<ComPtr<IAdvConfigExt>> Owners(Core& core)
{
    std::vector<ComPtr<IAdvConfigExt>> owners;
    core.Fire<IAdvConfigExt>([&](IAdvConfigExt* owner) { owners.emplace_back(owner); });
    return owners;
}

ComPtr<IYKData> RegistryKey(LPCWSTR mainKey, bool create)
{
    Stores* stores = Stores::Current();
    if (!stores || !mainKey || !*mainKey)
        return nullptr;
    const ComPtr<IHostDataStore> store = stores->Store(kRegistryOwner, kRegistryStore, StoreScope::User);
    ComPtr<IYKData> key;
    if (store)
        create ? store->OpenNamedRecord(mainKey, &key) : store->GetNamedRecord(mainKey, &key);
    return key;
}

} // namespace

Settings::Settings(Core& core) : m_core(core)
{
    core.SetService(ComPtr<IHostConfigCenter>(Com::Make<ConfigCenter>()));
}

std::optional<bool> Settings::Get(WORD itemId)
{
    for (const ComPtr<IAdvConfigExt>& owner : Owners(m_core)) {
        BOOL value = FALSE;
        if (SUCCEEDED(owner->GetValue(itemId, 0, &value)))
            return value != FALSE;
    }
    return std::nullopt;
}

bool Settings::Set(WORD itemId, bool value)
{
    for (const ComPtr<IAdvConfigExt>& owner : Owners(m_core)) {
        BOOL current = FALSE;
        if (FAILED(owner->GetValue(itemId, 0, &current)))
            continue;
        BOOL changed = value;
        return SUCCEEDED(owner->SetValue(itemId, 0, &changed, uploaded.Get()));
    }
    return false;
}

ComPtr<IYKData> Settings::Collect()
{
    const ComPtr<IYKData> collection = Util::Data::CreateYKData();
    for (const ComPtr<IAdvConfigExt>& owner : Owners(m_core))
        owner->CollectValues(collection.Get());
    return collection;
}

void Settings::Update(IYKData* serverData)
{
    if (!serverData)
        return;
    for (const ComPtr<IAdvConfigExt>& owner : Owners(m_core))
        owner->UpdateValues(serverData);
}

} // namespace Host

namespace AdvConfig::API {

ComPtr<IYKData> CodeServerData_BoolValue(WORD itemId, BOOL value)
{
    return Util::Data::CreateYKData({{Host::kItemId, itemId}, {Host::kBoolValue, value != FALSE}});
}

bool DecodeServerData_BoolValue(WORD itemId, IYKData* item, BOOL* value)
{
    const std::optional<bool> coded = Bag::Find<bool>(item, Host::kBoolValue);
    if (!value || !coded || Bag::Find<WORD>(item, Host::kItemId) != itemId)
        return false;
    *value = *coded;
    return true;
}

bool PutItem(IYKData* items, WORD itemId, IYKData* item)
{
    return items && item && SUCCEEDED(items->Set(std::to_wstring(itemId).c_str(), ComPtr<IYKData>(item)));
}

ComPtr<IYKData> GetItem(IYKData* items, WORD itemId)
{
    return Bag::GetBag(items, std::to_wstring(itemId).c_str());
}

} // namespace AdvConfig::API

namespace Registry::API {

bool GetRegMainKeyBoolField(LPCWSTR mainKey, LPCWSTR field, BOOL* value)
{
    if (!field || !value)
        return false;
    const std::optional<bool> stored = Bag::Find<bool>(Host::RegistryKey(mainKey, false), field);
    if (!stored)
        return false;
    *value = *stored;
    return true;
}

bool SetRegMainKeyBoolField(LPCWSTR mainKey, LPCWSTR field, BOOL value)
{
    const ComPtr<IYKData> key = Host::RegistryKey(mainKey, true);
    return key && field && SUCCEEDED(key->Set(field, value != FALSE));
}

} // namespace Registry::API

/*
 * The registry holds the value, and the collection and the server's item are only carriers of it.
 * GetValue and SetValue are the two ways to the registry, and CollectValue and UpdateValue go
 * through them, so the default is applied in one place.
 */
#include "AdvConfig/EnableVezzoFaceEntry.h"

#include "Core/Log.h"
#include "Sdk/Settings.h"

#include <new>

// The loops over this table stop at the id 0, so a new row goes above the last one.
const AdvConfigEntryRow kAdvConfigEntries[] = {
    {ConfigItem::FaceAction, &ImplEnableVezzoFaceEntry::Create},
    {0, nullptr},
};

HRESULT ImplEnableVezzoFaceEntry::Create(IAdvConfigEntry** entry)
{
    if (!entry)
        return E_POINTER;
    *entry = new (std::nothrow) ImplEnableVezzoFaceEntry;
    // The count starts at 1, so the caller owns the new object without an AddRef.
    return *entry ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP ImplEnableVezzoFaceEntry::QueryInterface(REFIID, void** out)
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP_(ULONG) ImplEnableVezzoFaceEntry::AddRef()
{
    return ++m_references;
}

STDMETHODIMP_(ULONG) ImplEnableVezzoFaceEntry::Release()
{
    // The new count is kept in a local because the member is gone after the delete.
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

// Only a value other than the default is uploaded.
STDMETHODIMP ImplEnableVezzoFaceEntry::CollectValue(IYKData* collection)
try {
    BOOL value = TRUE;
    GetValue(0, &value);
    // TRUE is the default, so only a stored FALSE gets past this point, and the value uploaded
    // from here is 0.
    if (value)
        return S_OK;
    VEZZO_LOG_AT(LogLevel::Check, LogKey::CfgSync, L"上传逻辑:数据项Id=%u,Type=BOOL,当前值为%u",
                 static_cast<unsigned>(ConfigItem::FaceAction), static_cast<unsigned>(value));
    if (const ComPtr<IYKData> item = AdvConfig::API::CodeServerData_BoolValue(ConfigItem::FaceAction, value))
        AdvConfig::API::PutItem(collection, ConfigItem::FaceAction, item.Get());
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP ImplEnableVezzoFaceEntry::GetValue(DWORD, BOOL* value)
{
    if (!value)
        return FALSE;
    *value = TRUE;
    // The field is preset to TRUE before the read, which is what a user with nothing stored gets.
    Registry::API::GetRegMainKeyBoolField(kMainKey, kField, value);
    return *value ? 1 : 0;
}

STDMETHODIMP ImplEnableVezzoFaceEntry::SetValue(DWORD, BOOL* value, IYKData* collection)
try {
    if (!value)
        return E_POINTER;
    Registry::API::SetRegMainKeyBoolField(kMainKey, kField, *value);
    // The registry is already written here; without a collection the change stays local.
    if (!collection)
        return S_OK;
    if (const ComPtr<IYKData> item = AdvConfig::API::CodeServerData_BoolValue(ConfigItem::FaceAction, *value)) {
        VEZZO_LOG_AT(LogLevel::Check, LogKey::CfgSync, L"上传逻辑:数据项Id=%lu,Type=BOOL,更新为%u",
                     static_cast<unsigned long>(ConfigItem::FaceAction), static_cast<unsigned>(*value));
        AdvConfig::API::PutItem(collection, ConfigItem::FaceAction, item.Get());
    }
    return S_OK;
}
COM_CATCH_RETURN()

// What the server says is stored, and nothing goes back up.
STDMETHODIMP ImplEnableVezzoFaceEntry::UpdateValue(IYKData* serverItem)
try {
    BOOL value = TRUE;
    if (!AdvConfig::API::DecodeServerData_BoolValue(ConfigItem::FaceAction, serverItem, &value))
        return S_OK;
    VEZZO_LOG_AT(LogLevel::Check, LogKey::CfgSync, L"下载逻辑:数据项Id=%u,Type=BOOL,更新为%u",
                 static_cast<unsigned>(ConfigItem::FaceAction), static_cast<unsigned>(value));
    // The null collection is what keeps a downloaded value from being queued for upload again.
    SetValue(0, &value, nullptr);
    return S_OK;
}
COM_CATCH_RETURN()

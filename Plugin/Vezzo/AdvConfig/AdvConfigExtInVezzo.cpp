/*
 * Each call walks or searches the table kAdvConfigEntries, makes a short-lived entry object for
 * the row, lets it do the work on the registry or the data bag, and drops it at the end of the
 * scope. Collecting and updating visit the whole table; reading and writing first look up the one
 * row for the item id.
 */
#include "AdvConfig/AdvConfigExtInVezzo.h"

#include "AdvConfig/EnableVezzoFaceEntry.h"

namespace {

// The row that owns the item; null when none does.
const AdvConfigEntryRow* FindRow(WORD itemId)
{
    // Id 0 ends the table, so a request for item 0 finds no row.
    for (const AdvConfigEntryRow* row = kAdvConfigEntries; row->itemId != 0; ++row) {
        if (row->itemId == itemId && row->create)
            return row;
    }
    return nullptr;
}

ComPtr<IAdvConfigEntry> CreateEntry(const AdvConfigEntryRow& row)
{
    // The creator hands over an object with one reference; entry takes it over, and the object is
    // deleted when the last ComPtr goes.
    ComPtr<IAdvConfigEntry> entry;
    if (!row.create || FAILED(row.create(entry.GetAddressOf())))
        return nullptr;
    return entry;
}

} // namespace

STDMETHODIMP CAdvConfigExtInVezzo::GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension)
{
    if (point != __uuidof(IAdvConfigExt))
        return E_FAIL;
    return Com::HandOut(static_cast<IAdvConfigExt*>(this), extension);
}

STDMETHODIMP CAdvConfigExtInVezzo::CollectValues(IYKData* collection)
try {
    for (const AdvConfigEntryRow* row = kAdvConfigEntries; row->itemId != 0; ++row) {
        if (const ComPtr<IAdvConfigEntry> entry = CreateEntry(*row))
            entry->CollectValue(collection);
    }
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CAdvConfigExtInVezzo::GetValue(WORD itemId, DWORD reserved, BOOL* value)
try {
    const AdvConfigEntryRow* row = FindRow(itemId);
    if (!row)
        return E_FAIL;
    // The entry answers the value itself, not an HRESULT, so its result must not be returned from
    // here.
    if (const ComPtr<IAdvConfigEntry> entry = CreateEntry(*row))
        entry->GetValue(reserved, value);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CAdvConfigExtInVezzo::SetValue(WORD itemId, DWORD reserved, BOOL* value, IYKData* collection)
try {
    const AdvConfigEntryRow* row = FindRow(itemId);
    if (!row)
        return E_FAIL;
    if (const ComPtr<IAdvConfigEntry> entry = CreateEntry(*row))
        entry->SetValue(reserved, value, collection);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CAdvConfigExtInVezzo::UpdateValues(IYKData* serverData)
try {
    for (const AdvConfigEntryRow* row = kAdvConfigEntries; row->itemId != 0; ++row) {
        // An item absent from the server's data keeps its local value.
        const ComPtr<IYKData> item = AdvConfig::API::GetItem(serverData, row->itemId);
        if (!item)
            continue;
        if (const ComPtr<IAdvConfigEntry> entry = CreateEntry(*row))
            entry->UpdateValue(item.Get());
    }
    return S_OK;
}
COM_CATCH_RETURN()

// The settings entries that the plug-in owns, and the one there is: item 33, whether the avatar acts out the faces
// of chat messages. The value lives in the user's registry values, enabled while nothing is stored; a collection for
// the server receives it only while it differs from that default.
//
// An entry object lives for one call of the settings extension, which creates it from the table and lets it go.
// User-interface thread.
#pragma once

#include "Sdk/Data.h"

#include <atomic>

// Counted, but with no identifiers of its own: QueryInterface answers E_NOTIMPL.
struct IAdvConfigEntry : IUnknown {
    STDMETHOD(CollectValue)(IYKData* collection) = 0;
    // Answers the value itself, 1 or 0, rather than an HRESULT.
    STDMETHOD(GetValue)(DWORD reserved, BOOL* value) = 0;
    // Codes the value into the collection when one is given.
    STDMETHOD(SetValue)(DWORD reserved, BOOL* value, IYKData* collection) = 0;
    STDMETHOD(UpdateValue)(IYKData* serverItem) = 0;
    STDMETHOD(Reserved)(DWORD reserved) = 0;
};

using AdvConfigEntryCreator = HRESULT (*)(IAdvConfigEntry** entry);

struct AdvConfigEntryRow {
    WORD itemId;
    AdvConfigEntryCreator create;
};

// Ended by a row whose id is 0.
extern const AdvConfigEntryRow kAdvConfigEntries[];

class ImplEnableVezzoFaceEntry final : public IAdvConfigEntry {
public:
    static constexpr wchar_t kMainKey[] = L"VezzoCharFaceXml";
    static constexpr wchar_t kField[] = L"bEnable";

    // A new entry with one reference; E_OUTOFMEMORY when it cannot be made.
    static HRESULT Create(IAdvConfigEntry** entry);

    STDMETHODIMP QueryInterface(REFIID, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP CollectValue(IYKData* collection) override;
    STDMETHODIMP GetValue(DWORD reserved, BOOL* value) override;
    STDMETHODIMP SetValue(DWORD reserved, BOOL* value, IYKData* collection) override;
    STDMETHODIMP UpdateValue(IYKData* serverItem) override;
    STDMETHODIMP Reserved(DWORD) override { return E_NOTIMPL; }

private:
    ImplEnableVezzoFaceEntry() = default;
    ~ImplEnableVezzoFaceEntry() = default;

    std::atomic<ULONG> m_references{1};
};

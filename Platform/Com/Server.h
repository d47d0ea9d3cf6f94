// What an in-process server does with its object map: class factories, registration and unregistration.
#pragma once

#include "Com/Object.h"
#include "Com/Unique.h"

#include <olectl.h>

#include <span>
#include <vector>

namespace Com {

struct ClassOptions {
    // The version-independent ProgID, for a class whose ProgID does not follow from its name.
    const wchar_t* progId = nullptr;
    // When false, ClassFactory::CreateInstance refuses an outer object with CLASS_E_NOAGGREGATION.
    bool aggregatable = true;
};

// One row of an object map.
struct ClassEntry {
    CLSID clsid;
    const wchar_t* name;
    ObjectBase* (*construct)();
    ClassOptions options;

    // The name twice, the second copy cut so that the versioned ProgID keeps within COM's limit.
    std::wstring VersionIndependentProgId() const
    {
        constexpr size_t kMaxProgIdLength = 39;
        if (options.progId)
            return options.progId;
        // The version takes 2 of the 39 characters, which leaves 37 here. A name of 20 characters
        // gives 20 + 1 + 20 = 41, cut to 37, and ProgId() then has 39. Names of up to 18
        // characters fit uncut, and a ProgID from the options is taken whole, whatever its length.
        return (std::wstring(name) + L"." + name).substr(0, kMaxProgIdLength - kVersion.size());
    }

    std::wstring ProgId() const { return VersionIndependentProgId().append(kVersion); }

    static constexpr std::wstring_view kVersion = L".1";
};

using ObjectMap = std::span<const ClassEntry>;

template <class T>
consteval ClassEntry Class(const wchar_t* name, const char (&clsid)[39], ClassOptions options = {})
{
    // The object starts with one reference, which whoever calls construct must take over.
    return {Guid(clsid), name, []() -> ObjectBase* { return new T; }, options};
}

class ClassFactory final : public Object<IClassFactory> {
public:
    explicit ClassFactory(const ClassEntry& entry) : m_entry(entry) {}

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    try {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // An outer object has to ask for IUnknown, because only the inner IUnknown counts for the
        // object itself; the other interfaces delegate to the outer object.
        if (outer && (!m_entry.options.aggregatable || iid != __uuidof(IUnknown)))
            return CLASS_E_NOAGGREGATION;

        ObjectBase* object = m_entry.construct();
        // Takes over the first reference without adding one. If QueryInterface fails below, its
        // release deletes the object; if it succeeds, the caller's reference is the one that
        // remains.
        ComPtr<IUnknown> inner;
        *inner.GetAddressOf() = object->InnerUnknown();
        if (outer)
            object->AggregateInto(outer);
        return inner->QueryInterface(iid, out);
    }
    COM_CATCH_RETURN()

    STDMETHODIMP LockServer(BOOL lock) override
    {
        lock ? Module::Lock() : Module::Unlock();
        return S_OK;
    }

private:
    // Refers to the row in the object map, so the map must outlive the factory.
    const ClassEntry& m_entry;
};

inline HRESULT GetClassObject(ObjectMap classes, REFCLSID clsid, REFIID iid, void** out)
try {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    for (const ClassEntry& entry : classes) {
        // The temporary pointer holds the factory until QueryInterface has added the caller's
        // reference. With an interface that the factory lacks, the factory is deleted again and
        // the caller gets E_NOINTERFACE.
        if (entry.clsid == clsid)
            return Make<ClassFactory>(entry)->QueryInterface(iid, out);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}
COM_CATCH_RETURN()

// The file of a loaded module; of the program for null.
inline std::wstring ModulePath(HMODULE module)
{
    std::wstring path(UNICODE_STRING_MAX_CHARS, L'\0');
    path.resize(GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size())));
    // Copies just the path, so that the caller does not keep the buffer of maximum length. When
    // the call fails, its length is 0 and the result is empty.
    return path.c_str();
}

// Stops at the first value that cannot be written and leaves the earlier ones in place;
// RegisterServer removes them.
inline HRESULT WriteRegistration(const ClassEntry& entry, const std::wstring& serverPath)
{
    const std::wstring clsid = ToString(entry.clsid);
    const std::wstring classKey = L"CLSID\\" + clsid;
    const std::wstring friendlyName = std::wstring(entry.name) + L" Object";
    const std::wstring progId = entry.ProgId();
    const std::wstring anyVersion = entry.VersionIndependentProgId();

    const struct {
        std::wstring key, text;
        // Null stands for the key's default value.
        const wchar_t* name = nullptr;
    } values[] = {
        {classKey, friendlyName},
        {classKey + L"\\ProgID", progId},
        {classKey + L"\\VersionIndependentProgID", anyVersion},
        {classKey + L"\\InprocServer32", serverPath},
        {classKey + L"\\InprocServer32", L"Apartment", L"ThreadingModel"},
        {progId, friendlyName},
        {progId + L"\\CLSID", clsid},
        {anyVersion, friendlyName},
        {anyVersion + L"\\CLSID", clsid},
        {anyVersion + L"\\CurVer", progId},
    };
    for (const auto& [key, text, name] : values) {
        // REG_SZ data is counted in bytes with its terminator: "Apartment" takes (9 + 1) * 2 = 20.
        const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        if (RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), name, REG_SZ, text.c_str(), bytes) != ERROR_SUCCESS)
            return SELFREG_E_CLASS;
    }
    return S_OK;
}

inline HRESULT UnregisterServer(ObjectMap classes)
try {
    HRESULT result = S_OK;
    // Goes on after a failure, so that one key that cannot be deleted does not keep the others
    // registered.
    for (const ClassEntry& entry : classes) {
        for (const auto& key : {L"CLSID\\" + ToString(entry.clsid), entry.ProgId(), entry.VersionIndependentProgId()}) {
            const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
            // A missing key counts as deleted, which lets this run after a registration that
            // stopped halfway.
            if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
                result = SELFREG_E_CLASS;
        }
    }
    return result;
}
COM_CATCH_RETURN()

// Registers every class or none.
inline HRESULT RegisterServer(ObjectMap classes, HMODULE module)
try {
    const std::wstring path = ModulePath(module);
    for (const ClassEntry& entry : classes) {
        if (const HRESULT result = WriteRegistration(entry, path); FAILED(result)) {
            // Covers the whole map, including classes whose turn had not come, so keys from an
            // earlier registration go too.
            UnregisterServer(classes);
            return result;
        }
    }
    return S_OK;
}
COM_CATCH_RETURN()

} // namespace Com

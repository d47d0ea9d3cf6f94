#include "Host/Services/Stores.h"

#include "Host/Base/Journal.h"
#include "Host/Services/StoreText.h"
#include "Sdk/Files.h"

namespace Host {

namespace {

// Below each scope's data folder.
constexpr wchar_t kStoreFolder[] = L"~Stores\\";
constexpr wchar_t kConfigFile[] = L"Config.store";
constexpr wchar_t kStoreSuffix[] = L".store";
// What a damaged file is renamed to, followed by a number when that is taken.
constexpr wchar_t kDamagedSuffix[] = L".damaged";
constexpr int kMaxDamagedCopies = 100;

// The two name spaces of a data store's records.
constexpr wchar_t kNumbered[] = L"Numbered";
constexpr wchar_t kNamed[] = L"Named";

std::wstring ScopeFolder(StoreScope scope)
{
    return std::wstring(scope == StoreScope::User ? L"UserDataMisc:" : L"GlobalDataMisc:") + kStoreFolder;
}

// A name that is one part of a file name, and leads nowhere else.
bool IsPlainName(const std::wstring& name)
{
    return !name.empty() && name.find_first_of(L"\\/:") == std::wstring::npos &&
           Util::FS::IsPathNameValid(L"UserDataMisc:" + name);
}

// The value under the key, made a new one of its kind when there is none. Null when the key holds another kind.
template <class I, class Create>
ComPtr<I> OpenChild(IYKData* parent, LPCWSTR key, const Create& create)
{
    if (!parent)
        return nullptr;
    if (const YKValue* value = parent->Find(key)) {
        const auto* child = std::get_if<ComPtr<I>>(value);
        return child ? *child : nullptr;
    }
    ComPtr<I> child = create();
    return SUCCEEDED(parent->Set(key, child)) ? child : nullptr;
}

ComPtr<IYKData> OpenBag(IYKData* parent, LPCWSTR key)
{
    return OpenChild<IYKData>(parent, key, [] { return Util::Data::CreateYKData(); });
}

ComPtr<IYKArray> OpenArray(IYKData* parent, LPCWSTR key)
{
    return OpenChild<IYKArray>(parent, key, [] { return Util::Data::CreateYKArray(); });
}

} // namespace

// One store's file and its content, which is read at the first use. What it holds outlives the host's Stores, so a
// store that a plug-in keeps goes on working after the host has stopped; it is then no longer saved.
class StoreFile {
public:
    explicit StoreFile(std::wstring path) : m_path(std::move(path)) {}

    IYKData* Root()
    {
        if (!m_root)
            Load();
        return m_root.Get();
    }

    // True when the file holds what is in memory.
    bool Save()
    {
        if (!m_root)
            return true;
        if (m_unreadable)
            return false;
        if (m_damaged && !SetAside())
            return false;
        std::string text = StoreText::Write(m_root.Get());
        if (text == m_saved)
            return true;
        const auto bytes = std::as_bytes(std::span(text));
        if (!Util::FS::WriteWholeFile(m_path, {reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()})) {
            Journal::Log(L"A store could not be written: " + m_path);
            return false;
        }
        m_saved = std::move(text);
        return true;
    }

private:
    void Load()
    {
        m_root = Util::Data::CreateYKData();
        if (!FS::IsFileExist(m_path))
            return;
        const std::optional<std::vector<BYTE>> bytes = Util::FS::ReadWholeFile(m_path);
        if (!bytes) {
            // A file that the disk would not give up is not known to be damaged: it stays as it is, for the next run,
            // and this run's changes to the store are what is lost.
            Journal::Log(L"A store cannot be read; it starts empty and is not saved: " + m_path);
            m_unreadable = true;
            return;
        }
        const ComPtr<IYKData> read = StoreText::Read({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
        if (!read) {
            // Written over, the file would be lost for good: it goes aside first, and the store starts empty.
            Journal::Log(L"A store is damaged and starts empty: " + m_path);
            m_damaged = true;
            SetAside();
            return;
        }
        m_root = read;
        m_saved = StoreText::Write(m_root.Get());
    }

    bool SetAside()
    {
        for (int copy = 1; copy <= kMaxDamagedCopies; ++copy) {
            std::wstring aside = m_path + kDamagedSuffix;
            if (copy > 1)
                aside += std::to_wstring(copy);
            if (FS::IsFileExist(aside))
                continue;
            if (!FS::MoveFileW(m_path, aside))
                break;
            Journal::Log(L"The damaged store was set aside as " + aside);
            m_damaged = false;
            return true;
        }
        Journal::Log(L"The damaged store could not be set aside, so it is not written over: " + m_path);
        return false;
    }

    const std::wstring m_path;
    ComPtr<IYKData> m_root;
    // The text that the file holds.
    std::string m_saved;
    // The file on disk is damaged and still in its place.
    bool m_damaged = false;
    // The file on disk could not be read, and is left alone.
    bool m_unreadable = false;
};

namespace {

class ConfigStore final : public Com::Object<IHostConfigStore> {
public:
    STDMETHODIMP OpenSection(LPCWSTR name, StoreScope scope, IYKData** section) override
    try {
        if (!section)
            return E_POINTER;
        *section = nullptr;
        if (!name)
            return E_INVALIDARG;
        Stores* stores = Stores::Current();
        if (!stores)
            return E_UNEXPECTED;
        const ComPtr<IYKData> found = stores->Section(name, scope);
        return found ? Com::HandOut(found, section) : E_FAIL;
    }
    COM_CATCH_RETURN()

    STDMETHODIMP OpenArray(LPCWSTR sectionName, StoreScope scope, LPCWSTR key, IYKArray** array) override
    try {
        if (!array)
            return E_POINTER;
        *array = nullptr;
        if (!sectionName || !key)
            return E_INVALIDARG;
        Stores* stores = Stores::Current();
        if (!stores)
            return E_UNEXPECTED;
        const ComPtr<IYKArray> found = Host::OpenArray(stores->Section(sectionName, scope).Get(), key);
        return found ? Com::HandOut(found, array) : E_FAIL;
    }
    COM_CATCH_RETURN()

    STDMETHODIMP Flush() override
    try {
        Stores* stores = Stores::Current();
        if (!stores)
            return E_UNEXPECTED;
        return stores->Save() ? S_OK : E_FAIL;
    }
    COM_CATCH_RETURN()
};

class DataStore final : public Com::Object<IHostDataStore> {
public:
    explicit DataStore(std::shared_ptr<StoreFile> file) : m_file(std::move(file)) {}

    STDMETHODIMP GetRecord(DWORD key, IYKData** record) override
    {
        return Get(kNumbered, std::to_wstring(key), record);
    }

    STDMETHODIMP OpenRecord(DWORD key, IYKData** record) override
    {
        return Open(kNumbered, std::to_wstring(key), record);
    }

    STDMETHODIMP PutRecord(DWORD key, IYKData* record) override
    try {
        if (!record)
            return E_INVALIDARG;
        const ComPtr<IYKData> records = OpenBag(m_file->Root(), kNumbered);
        return records ? records->Set(std::to_wstring(key).c_str(), ComPtr<IYKData>(record)) : E_FAIL;
    }
    COM_CATCH_RETURN()

    STDMETHODIMP GetKeys(std::vector<DWORD>* keys) override
    try {
        if (!keys)
            return E_POINTER;
        keys->clear();
        std::vector<CYKStringW> names;
        const ComPtr<IYKData> records = Bag::GetBag(m_file->Root(), kNumbered);
        if (records)
            RETURN_IF_FAILED(records->GetKeys(&names));
        for (const CYKStringW& name : names) {
            // Only what this store wrote: the decimal form of a number, and a record.
            const DWORD key = Util::Convert::StringToDWord(name);
            if (std::to_wstring(key) == name && Bag::GetBag(records, name.c_str()))
                keys->push_back(key);
        }
        std::ranges::sort(*keys);
        return S_OK;
    }
    COM_CATCH_RETURN()

    STDMETHODIMP GetNamedRecord(LPCWSTR name, IYKData** record) override
    {
        return name ? Get(kNamed, name, record) : E_INVALIDARG;
    }

    STDMETHODIMP OpenNamedRecord(LPCWSTR name, IYKData** record) override
    {
        return name ? Open(kNamed, name, record) : E_INVALIDARG;
    }

    STDMETHODIMP Commit() override
    try {
        return m_file->Save() ? S_OK : E_FAIL;
    }
    COM_CATCH_RETURN()

private:
    HRESULT Get(LPCWSTR space, const std::wstring& key, IYKData** record)
    try {
        if (!record)
            return E_POINTER;
        *record = nullptr;
        const ComPtr<IYKData> found = Bag::GetBag(Bag::GetBag(m_file->Root(), space), key.c_str());
        return found ? Com::HandOut(found, record) : E_FAIL;
    }
    COM_CATCH_RETURN()

    HRESULT Open(LPCWSTR space, const std::wstring& key, IYKData** record)
    try {
        if (!record)
            return E_POINTER;
        *record = nullptr;
        const ComPtr<IYKData> found = OpenBag(OpenBag(m_file->Root(), space).Get(), key.c_str());
        return found ? Com::HandOut(found, record) : E_FAIL;
    }
    COM_CATCH_RETURN()

    const std::shared_ptr<StoreFile> m_file;
};

class DataStores final : public Com::Object<IHostDataStores> {
public:
    STDMETHODIMP OpenStore(LPCWSTR pluginName, LPCWSTR storeName, StoreScope scope, IHostDataStore** store) override
    try {
        if (!store)
            return E_POINTER;
        *store = nullptr;
        if (!pluginName || !storeName)
            return E_INVALIDARG;
        Stores* stores = Stores::Current();
        if (!stores)
            return E_UNEXPECTED;
        const ComPtr<IHostDataStore> found = stores->Store(pluginName, storeName, scope);
        return found ? Com::HandOut(found, store) : E_INVALIDARG;
    }
    COM_CATCH_RETURN()
};

} // namespace

Stores::Stores(Core& core, Loop& loop) : m_loop(loop)
{
    core.SetService(ComPtr<IHostConfigStore>(Com::Make<ConfigStore>()));
    core.SetService(ComPtr<IHostDataStores>(Com::Make<DataStores>()));
}

Stores::~Stores()
try {
    Save();
} catch (...) {
    Journal::Log(L"The stores could not be saved as the host stopped");
}

ComPtr<IYKData> Stores::Section(const std::wstring& name, StoreScope scope)
{
    return OpenBag(File(ScopeFolder(scope) + kConfigFile, scope)->Root(), name.c_str());
}

ComPtr<IHostDataStore> Stores::Store(const std::wstring& pluginName, const std::wstring& storeName, StoreScope scope)
{
    if (!IsPlainName(pluginName) || !IsPlainName(storeName))
        return nullptr;
    return Com::Make<DataStore>(File(ScopeFolder(scope) + pluginName + L"\\" + storeName + kStoreSuffix, scope));
}

bool Stores::Save()
{
    bool saved = true;
    for (const auto& [path, file] : m_files)
        saved = file->Save() && saved;
    return saved;
}

std::shared_ptr<StoreFile> Stores::File(const std::wstring& name, StoreScope)
{
    std::shared_ptr<StoreFile>& file = m_files[ToLower(name)];
    if (!file) {
        file = std::make_shared<StoreFile>(name);
        SaveLater();
    }
    return file;
}

void Stores::SaveLater()
{
    if (m_saveTimer)
        return;
    m_saveTimer = m_loop.After(kSaveIntervalMs, [this] {
        m_saveTimer.reset();
        try {
            Save();
        } catch (...) {
            Journal::Log(L"The stores could not be saved");
        }
        SaveLater();
    });
}

} // namespace Host

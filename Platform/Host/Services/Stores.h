#pragma once

#include "Host/Base/Core.h"
#include "Host/Base/Loop.h"
#include "Sdk/Stores.h"

namespace Host {

class StoreFile;

// The configuration store and the named data stores, one file each, read at their first use. User-interface thread.
class YKHOST_API Stores : public Facility<Stores> {
public:
    static constexpr DWORD kSaveIntervalMs = 60'000;

    Stores(Core& core, Loop& loop);
    ~Stores();

    // Both create what is not there.
    ComPtr<IYKData> Section(const std::wstring& name, StoreScope scope);
    // Null for a name that cannot be part of a file name.
    ComPtr<IHostDataStore> Store(const std::wstring& pluginName, const std::wstring& storeName, StoreScope scope);

    // Writes the files whose content has changed. False when one could not be written; it is tried again next time.
    bool Save();

private:
    std::shared_ptr<StoreFile> File(const std::wstring& name, StoreScope scope);
    void SaveLater();

    Loop& m_loop;
    // By path in lower case, as the file system compares them.
    std::map<std::wstring, std::shared_ptr<StoreFile>> m_files;
    Loop::Timer m_saveTimer;
};

} // namespace Host

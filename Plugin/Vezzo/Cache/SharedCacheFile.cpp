#include "Cache/SharedCacheFile.h"

#include "Core/HostAccess.h"
#include "Sdk/Files.h"
#include "Sdk/Stores.h"

namespace {

constexpr wchar_t kWaitingSuffix[] = L".tmp";

} // namespace

CYKStringW CSharedCacheFile::InUsePath() const
{
    return GetGlobalDataMiscDir() + m_fileName;
}

CYKStringW CSharedCacheFile::WaitingPath() const
{
    return InUsePath() + kWaitingSuffix;
}

CYKStringW CSharedCacheFile::ShippedPath() const
{
    return GetPluginMiscKey() + m_fileName;
}

bool CSharedCacheFile::IsInUse() const
{
    return FS::IsFileExist(InUsePath());
}

CYKStringW CSharedCacheFile::PathToLoad() const
{
    if (CYKStringW inUse = InUsePath(); FS::IsFileExist(inUse))
        return inUse;
    if (CYKStringW shipped = ShippedPath(); FS::IsFileExist(shipped))
        return shipped;
    return {};
}

bool CSharedCacheFile::InUseMatches(const CYKBuffer& hash) const
{
    CYKBuffer actual;
    return hash.GetLength() != 0 && HashOfFile(InUsePath(), &actual) && actual == hash;
}

CSharedCacheFile::Promotion CSharedCacheFile::PromoteWaiting() const
{
    const CYKStringW waiting = WaitingPath();
    if (!FS::IsFileExist(waiting))
        return Promotion::NothingWaiting;
    if (!FS::CopyFileW(waiting, InUsePath()))
        return Promotion::Failed;
    FS::DeleteFileW(waiting);
    return Promotion::Replaced;
}

bool CSharedCacheFile::StageVerified(CYKHttpDownload& download, const CYKBuffer& expected) const
{
    CYKBuffer received;
    if (expected.GetLength() == 0 || !download.GetDownloadHash(&received) || !(received == expected)) {
        download.CancelDownload();
        return false;
    }
    return download.MoveDownloadFile(WaitingPath());
}

ComPtr<IYKData> OpenSharedSection(LPCWSTR name)
{
    ComPtr<IYKData> section;
    if (const auto store = Util::Core::GetService<IHostConfigStore>())
        store->OpenSection(name, StoreScope::Global, &section);
    return section;
}

bool HashOfFile(const CYKStringW& path, CYKBuffer* hash)
{
    CYKBuffer computed;
    if (!Util::FS::GetFileHash(path, &computed) || computed.GetLength() == 0)
        return false;
    *hash = computed;
    return true;
}

HRESULT ReadSharedVersion(const SharedVersionKeys& keys, DWORD* timeStamp, IYKBuffer** hash)
{
    if (!timeStamp || !hash)
        return E_POINTER;
    const ComPtr<IYKData> section = OpenSharedSection(keys.section);
    if (!section)
        return E_FAIL;
    *timeStamp = Bag::Get<DWORD>(section, keys.timeStamp);
    if (const ComPtr<IYKBuffer> stored = Bag::GetBuffer(section, keys.hash)) {
        if (*hash)
            (*hash)->Release();
        *hash = Util::Data::CreateYKBuffer(Bag::Bytes(stored)).Detach();
    }
    return S_OK;
}

bool SaveSharedVersion(const SharedVersionKeys& keys, DWORD timeStamp, const CYKStringW& path,
                       const CYKBuffer& expected)
{
    const ComPtr<IYKData> section = OpenSharedSection(keys.section);
    if (!section)
        return false;
    CYKBuffer hash;
    if (!HashOfFile(path, &hash) || !(hash == expected)) {
        FS::DeleteFileW(path);
        return false;
    }
    section->Set(keys.hash, ComPtr<IYKBuffer>(hash.GetBuffer()));
    section->Set(keys.timeStamp, timeStamp);
    return true;
}

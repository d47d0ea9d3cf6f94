#include "Cache/VezzoFileAccessTimeModify.h"

#include "Core/Holders.h"
#include "Core/HostAccess.h"
#include "Core/Log.h"
#include "Core/VezzoHelper.h"
#include "Sdk/Client.h"
#include "Sdk/Files.h"
#include "Services/IVezzo2FileLoader.h"
#include "Services/IVezzoFileMgr.h"
#include "Services/IYKBaseImageUpdateMgr.h"

#include <algorithm>
#include <vector>

class CVezzoFileAccessTimeModify::IdleRelay final
    : public Holders::HolderObject<CVezzoFileAccessTimeModify, IYKIdleCallback,
                                   Holders::Handler<CVezzoFileAccessTimeModify, UINT>> {
public:
    explicit IdleRelay(CVezzoFileAccessTimeModify* owner) : m_refresher(owner)
    {
        Bind(owner, {&CVezzoFileAccessTimeModify::OnIdleCallback});
    }

    ~IdleRelay() override
    {
        if (m_refresher)
            m_refresher->m_pIdleCallback = nullptr;
    }

    // Calls that still arrive do nothing.
    void Detach()
    {
        m_refresher = nullptr;
        Unbind();
    }

    STDMETHODIMP OnIdle(UINT id) override { return Forward<0>(L"CYKIdleCallback", L"OnIdle", id); }

private:
    CVezzoFileAccessTimeModify* m_refresher;
};

CVezzoFileAccessTimeModify& CVezzoFileAccessTimeModify::GetInstance()
{
    static CVezzoFileAccessTimeModify* const instance = new CVezzoFileAccessTimeModify();
    return *instance;
}

CVezzoFileAccessTimeModify::~CVezzoFileAccessTimeModify()
{
    if (m_pIdleCallback)
        m_pIdleCallback->Detach();
}

void CVezzoFileAccessTimeModify::AddFile(const CYKStringW& path, BOOL arm)
{
    if (!Util::Misc::IsOverWindowVista() || m_mapFiles.contains(path))
        return;
    m_mapFiles[path] = 1;
    const CYKStringW file = FS::ConvertToPureFile(path);
    m_vecPendingFiles.push_back(file);
    if (arm)
        ResetIdleCallback();
    VEZZO_LOG(LogKey::AccessTime, L"[CVezzoFileAccessTimeModify]:将Vezzo文件(path=%s)加入修改最后访问时间队列", file);
}

void CVezzoFileAccessTimeModify::AddFile(DWORD uin, BOOL arm)
{
    if (!Util::Misc::IsOverWindowVista() || m_mapUin.contains(uin))
        return;
    m_mapUin[uin] = Queued;
    if (arm)
        ResetIdleCallback();
    VEZZO_LOG(LogKey::AccessTime, L"[CVezzoFileAccessTimeModify]将(ToviUin=%lu)加入修改最后访问时间队列", uin);
}

HRESULT CVezzoFileAccessTimeModify::OnIdleCallback(UINT id)
{
    if (id == kIdleModifyFiles) {
        InternalModifyAccessTime();
        ResetIdleCallback();
    } else if (id == kIdleExpandUin) {
        CheckUinMap();
        ResetIdleCallback();
    }
    return S_OK;
}

// One user a pass, the smallest number first.
void CVezzoFileAccessTimeModify::CheckUinMap()
{
    const auto queued = std::ranges::find(m_mapUin, int(Queued), &decltype(m_mapUin)::value_type::second);
    if (queued == m_mapUin.end())
        return;
    const DWORD uin = queued->first;
    VEZZO_LOG(LogKey::AccessTime, L"[CVezzoFileAccessTimeModify]----CheckUinMap---读取(ToviUin=%lu)的素材列表", uin);
    AddUinFiles(uin);
    m_mapUin[uin] = Expanded;
}

// A file whose time cannot be set is dropped without a word and never tried again.
int CVezzoFileAccessTimeModify::InternalModifyAccessTime()
{
    int modified = 0;
    for (int n = std::min<int>(static_cast<int>(m_vecPendingFiles.size()), m_nPerRound); n > 0; --n) {
        const CYKStringW file = std::move(m_vecPendingFiles.front());
        m_vecPendingFiles.pop_front();
        if (!Util::Misc::UpdateFileLastAccessTime(file))
            continue;
        VEZZO_LOG(LogKey::AccessTime,
                  L"[CVezzoFileAccessTimeModify]----InternalModifyAccessTime---修改了Vezzo文件(path=%s)的修后访问时间",
                  file);
        ++modified;
    }
    return modified;
}

// A complete user's XML files and items; otherwise his XML files as far as they are there and the default movie that
// stands in for them. Then the still picture.
void CVezzoFileAccessTimeModify::AddUinFiles(DWORD uin)
{
    const auto fileManager = Util::Core::GetService<IVezzoFileMgr>();
    if (!fileManager)
        return;
    std::vector<CYKStringW> files;
    CYKBSTR avatarXml, functionXml;
    BOOL complete = FALSE;
    fileManager->GetVezzo2XmlFiles(uin, avatarXml.Put(), functionXml.Put(), &complete);
    files.push_back(avatarXml.Text());
    files.push_back(functionXml.Text());
    if (complete) {
        if (const auto loader = Util::Core::GetService<IVezzo2FileLoader>()) {
            loader->GetItemFileList(uin, TRUE, &files);
            loader->GetItemFileList(uin, FALSE, &files);
        }
    } else if (const auto defaults = Util::Core::GetService<IYKBaseImageUpdateMgr>()) {
        CYKBSTR movie;
        defaults->GetDefaultAvatarPath(uin, movie.Put());
        if (!movie.IsEmpty())
            files.push_back(movie.Text());
    }
    files.push_back(VezzoHelper::GetStillImagePath(uin).Text());
    for (const CYKStringW& file : files)
        AddFile(file, FALSE);
}

void CVezzoFileAccessTimeModify::ResetIdleCallback()
{
    const bool uinQueued = std::ranges::count(m_mapUin, int(Queued), &decltype(m_mapUin)::value_type::second) != 0;
    const bool filesPending = !m_vecPendingFiles.empty();
    if (!uinQueued && !filesPending) {
        if (const ComPtr<IdleRelay> relay = std::exchange(m_pIdleCallback, nullptr)) {
            relay->Detach();
            YKTimer::EraseIdleCallback(relay.Get(), YKTimer::kAllIds);
        }
        return;
    }
    // The host holds what it has armed; a relay that it did not take goes at the end of this scope.
    ComPtr<IdleRelay> relay = m_pIdleCallback;
    if (!relay) {
        relay = Com::Make<IdleRelay>(this);
        m_pIdleCallback = relay.Get();
    }
    if (uinQueued)
        YKTimer::SetIdleCallback(relay.Get(), kIdleExpandUin);
    if (filesPending)
        YKTimer::SetIdleCallback(relay.Get(), kIdleModifyFiles);
}

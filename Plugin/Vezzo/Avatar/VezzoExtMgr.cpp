#include "Avatar/VezzoExtMgr.h"

#include "Core/HostAccess.h"
#include "Core/Log.h"
#include "Core/VezzoHelper.h"
#include "Sdk/Files.h"
#include "Sdk/Url.h"
#include "Services/IVezzoContactTabCtrl.h"

namespace {

constexpr wchar_t kTabText[] = L"IDS_VEZZO_RICHINFO_TAB_TEXT";
constexpr wchar_t kTabTexture[] = L"RichInfoTab.png";
constexpr wchar_t kTabReportId[] = L"AF26B092-CE6E-486E-A7F6-1D030421B716";
constexpr wchar_t kReportTag[] = L"ContactInfo";

// The page templates of one form of the card.
struct CardPages {
    LPCWSTR own;
    LPCWSTR friendOf;
    LPCWSTR function;
};
constexpr CardPages kOldCard{L"IDS_VEZZO_RICHINFO_SELF", L"IDS_VEZZO_RICHINFO_FRIEND",
                             L"CVezzoExtMgr::GetContactInfoTabControl"};
constexpr CardPages kNewCard{L"IDS_VEZZO_RICHINFO_SELF_NEW", L"IDS_VEZZO_RICHINFO_FRIEND_NEW",
                             L"CVezzoExtMgr::GetNewContactInfoTabControl"};

// The card's owner; 8888 stands for the user's own card.
std::optional<DWORD> CardOwner(IYKData* card)
{
    return card ? Bag::Find<DWORD>(card, L"dwUin") : std::nullopt;
}

HRESULT MakeTabProperties(IYKData** properties, bool withReport)
{
    if (!properties)
        return E_FAIL;
    *properties = nullptr;
    ComPtr<IYKData> bag = Util::Data::CreateYKData();
    if (!bag)
        return E_FAIL;
    bag->Set(L"text", CYKStringW(LoadPluginString(kTabText)));
    bag->Set(L"texture", GetPluginResKey() + kTabTexture);
    if (withReport)
        bag->Set(L"reportId", CYKStringW(kTabReportId));
    *properties = bag.Detach();
    return S_OK;
}

HRESULT MakeTabPage(IYKData* card, IGFElement* parent, IGFElement** control, const CardPages& pages)
{
    const std::optional<DWORD> owner = CardOwner(card);
    if (!owner)
        return E_FAIL;
    const auto page = Util::Core::CreateInstance<IVezzoContactTabCtrl>();
    if (!page || FAILED(page->Create(parent)))
        return E_FAIL;

    CFmtString format = Util::URL::GetSignFmt();
    if (*owner != kSlotSelfUin)
        format.PropertyDWord(L"CUIN", *owner);
    const CYKStringW url = Util::URL::AddReport(
        format.DoFormat(LoadPluginString(*owner == kSlotSelfUin ? pages.own : pages.friendOf)), kReportTag);
    page->Navigate(CYKBSTR(url));
    // The record is masked, and the signature in the address with it.
    LogRecordText(VEZZO_WIDEN(__FILE__), __LINE__, pages.function, LogLevel::Progress, LogKey::VezzoUrl, url);

    // The page was made and shown all the same; without a place for it, it goes.
    if (!control)
        return E_FAIL;
    return Com::HandOut(page, control);
}

} // namespace

STDMETHODIMP CVezzoExtMgr::OnInit()
{
    m_oldTab.Bind(&CVezzoExtMgr::GetTabProperties, &CVezzoExtMgr::GetContactInfoTabControl);
    m_newTab.Bind(&CVezzoExtMgr::GetNewTabProperties, &CVezzoExtMgr::GetNewContactInfoTabControl);
    m_tempFiles.Bind(&CVezzoExtMgr::OnCollectTempFileInfo);
    return S_OK;
}

STDMETHODIMP CVezzoExtMgr::OnUnInit()
{
    m_oldTab.Bind();
    m_newTab.Bind();
    m_tempFiles.Bind();
    return S_OK;
}

STDMETHODIMP CVezzoExtMgr::GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension)
{
    if (!extension)
        return E_INVALIDARG;
    *extension = nullptr;
    if (point == ContactInfoTabExtension)
        return Com::HandOut(m_oldTab.Get(), extension);
    if (point == NewContactInfoTabExtension)
        return Com::HandOut(m_newTab.Get(), extension);
    if (point == __uuidof(IYKClearTempFileEvent))
        return Com::HandOut(m_tempFiles.Get(), extension);
    return S_OK;
}

HRESULT CVezzoExtMgr::GetTabProperties(REFGUID, LPCWSTR, IYKData* card, IYKData** properties)
{
    if (!CardOwner(card))
        return E_FAIL;
    return MakeTabProperties(properties, true);
}

HRESULT CVezzoExtMgr::GetNewTabProperties(REFGUID, LPCWSTR, IYKData* card, IYKData** properties)
{
    const std::optional<DWORD> owner = CardOwner(card);
    if (!owner)
        return E_FAIL;
    // The new card shows the tab only to users of the older avatar service.
    if (!VezzoHelper::IsRegistered(*owner == kSlotSelfUin ? Util::Contact::GetSelfUin() : *owner))
        return E_INVALIDARG;
    return MakeTabProperties(properties, false);
}

HRESULT CVezzoExtMgr::GetContactInfoTabControl(IYKData* card, IGFElement* parent, IGFElement** control)
{
    return MakeTabPage(card, parent, control, kOldCard);
}

HRESULT CVezzoExtMgr::GetNewContactInfoTabControl(IYKData* card, IGFElement* parent, IGFElement** control)
{
    return MakeTabPage(card, parent, control, kNewCard);
}

HRESULT CVezzoExtMgr::OnCollectTempFileInfo()
{
    const auto collector = Util::Core::GetService<IHostTempFileCollector>();
    if (!collector)
        return S_OK;
    collector->AddTempPath(FS::ConvertToPureFile(GetGlobalDataMiscDir()).c_str());
    return S_OK;
}

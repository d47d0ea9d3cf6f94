#include "Contact/PersonalImageProvider.h"

#include "Contact/ContactImagePlacement.h"
#include "Core/HostAccess.h"
#include "Include/IContactImageMgr.h"
#include "Services/IVezzoFileMgr.h"
#include "Services/IVezzoUIWrapper.h"

STDMETHODIMP CPersonalImageProvider::GetExtension(REFIID, DWORD, DWORD, IUnknown** extension)
{
    return Com::HandOut(m_tip.Get(), extension);
}

HRESULT CPersonalImageProvider::GetControl(IYKData* occurrence, IGFElement* parent, IGFElement** control)
{
    if (!occurrence || !parent || !control)
        return E_INVALIDARG;
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    YKTimer::EraseTimerCallback(m_timer, kRefreshTimerId);
    m_uin = ReadOccurrence<DWORD>(occurrence, L"dwUin", 0);
    const int tip = ReadOccurrence<int>(occurrence, L"nContainType", 0);

    std::optional<int> scene;
    if (tip == ContainType::HoverTip)
        scene = m_uin == Util::Contact::GetSelfUin() ? AvatarScene::MyTip : AvatarScene::FriendTip;
    else if (tip == ContainType::ReminderTip)
        scene = AvatarScene::MemberTip;
    RETURN_IF_FAILED(PlaceContactImage({.uin = m_uin,
                                        .layout = ImageLayout::FromParent,
                                        .smallSize = FALSE,
                                        .refreshButton = TRUE,
                                        .funcPanel = FALSE,
                                        .rightButtonMenu = FALSE,
                                        .scene = scene},
                                       parent, control));

    if (const auto files = Util::Core::GetService<IVezzoFileMgr>()) {
        CYKBSTR file;
        BOOL onlyDefault = FALSE;
        if (SUCCEEDED(files->GetGifFile(m_uin, file.Put(), &onlyDefault)) && onlyDefault)
            YKTimer::SetTimeout(kRefreshDelayMs, m_timer, kRefreshTimerId);
    }
    return S_OK;
}

HRESULT CPersonalImageProvider::OnTimer(UINT id)
{
    if (id != kRefreshTimerId)
        return S_OK;
    if (const auto images = Util::Core::GetService<IContactImageMgr>())
        images->UpdateContactImage(m_uin, FALSE);
    return S_OK;
}

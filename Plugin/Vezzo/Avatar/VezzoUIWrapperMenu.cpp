// The wrapper's right-button menus, one for the own avatar and one for anybody else's: pages of the avatar service,
// the refresh of the avatar, and the switch of the movie's dynamic show. Each command sends its click report.
#include "Avatar/VezzoUIWrapper.h"

#include "Core/HostAccess.h"
#include "Core/ReportHelper.h"
#include "Core/VezzoHelper.h"
#include "Flash/FlashAvatar.h"
#include "Sdk/Client.h"
#include "Sdk/Url.h"

namespace {

constexpr wchar_t kOwnMenuLayout[] = L"VezzoPanel.xml|VezzoSelfRightButtonMenu";
constexpr wchar_t kOtherMenuLayout[] = L"VezzoPanel.xml|VezzoRightButtonMenu";

constexpr wchar_t kDynaShowItem[] = L"RMenu_DynaShow";
constexpr wchar_t kRefreshItem[] = L"RMenu_Refresh";
constexpr wchar_t kRavelleItem[] = L"RMenu_ViewRavellePri";
constexpr wchar_t kImpeachItem[] = L"RMenu_Impeach";

// The privileges' report, by whether the shown user has them.
constexpr int kRavelleMemberReport = 51;
constexpr int kRavelleOtherReport = 52;
constexpr int kNoReport = 0;

constexpr wchar_t kUrlTag[] = L"vezzo";

struct MenuCommand {
    LPCWSTR item;
    // Click reports for the own avatar and for another's.
    int ownReport;
    int otherReport;
    // The address's key; null for a command that opens none.
    LPCWSTR url;
};

// The refresh sends its report itself; the privileges' report follows the user, not the avatar.
constexpr MenuCommand kCommands[] = {
    {L"RMenu_GotoMarket", 17, 22, L"IDS_VEZZO_GOT0_MARKET"},
    {L"RMenu_Photo", 24, 24, L"IDS_VEZZO_PHOTO"},
    {L"RMenu_ViewVezzoInfo", 23, 23, L"IDS_VEZZO_VIEW_VEZZO_INFO"},
    {kRefreshItem, kNoReport, kNoReport, nullptr},
    {L"RMenu_GotoHouse", 19, 26, L"IDS_VEZZO_HOUSE"},
    {kDynaShowItem, 20, 27, nullptr},
    {L"RMenu_ViewMyVezzoInfo", 21, 28, L"IDS_VEZZO_VEZZO_DATA"},
    {kRavelleItem, kNoReport, kNoReport, L"IDS_VEZZO_RavellePriv"},
    {kImpeachItem, kNoReport, kNoReport, L"IDS_VEZZO_ImpeachUrl"},
};

const MenuCommand* FindCommand(const CYKStringW& item)
{
    for (const MenuCommand& command : kCommands) {
        // The report item has been written in more than one way.
        if (command.item == std::wstring_view(kImpeachItem) ? EqualsNoCase(item, command.item) : item == command.item)
            return &command;
    }
    return nullptr;
}

CYKStringW Text(LPCWSTR key)
{
    return TextOf(LoadPluginString(key));
}

} // namespace

HRESULT CVezzoUIWrapper::ShowRightButtonMenu()
{
    if (!m_bRightButtonMenu)
        return S_OK;
    const BOOL own = IsOwnAvatar();
    const ComPtr<IGFMenu> menu = Util::GF::CreateGFElementByXtml<IGFMenu>(
        Util::GF::PluginLayout(own ? kOwnMenuLayout : kOtherMenuLayout), nullptr);
    if (!menu)
        return E_FAIL;

    if (const auto item = Util::GF::GetChildElement<IGFMenuItem>(menu.Get(), kDynaShowItem)) {
        if (!Util::Misc::IsServerControlBitOn(ControlBit::DynamicShow))
            item->SetEnabled(false);
        else
            item->SetText(
                Text(m_bDynaShow ? L"IDS_VEZZO_RIGHTBUTTON_MENU_DYNA_SHOW" : L"IDS_VEZZO_RIGHTBUTTON_MENU_DYNA_SHOW1"));
    }
    if (own) {
        if (const auto item = Util::GF::GetChildElement<IGFMenuItem>(menu.Get(), kRavelleItem))
            item->SetText(Text(VezzoHelper::IsVip(m_uin) ? L"IDS_View_RavellePrivil" : L"IDS_Learn_RavellePrivil"));
    }

    POINT cursor{};
    GetCursorPos(&cursor);
    menu->Popup(cursor);
    if (const auto events = Com::Query<IGFEventSource>(menu))
        events->AddEventListener(GFEvent::MenuCommand, m_menuEvents);
    return S_OK;
}

HRESULT CVezzoUIWrapper::OnMenuCommand(UINT, IGFElement* source, IYKData* data)
{
    if (!Com::Query<IGFMenuBase>(source))
        return S_OK;
    const CYKStringW item = Bag::GetString(data, L"name");
    const MenuCommand* const command = item.empty() ? nullptr : FindCommand(item);
    if (!command)
        return S_OK;
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);

    CFmtString format = Util::URL::GetSignFmt();
    format.PropertyDWord(L"CUIN", m_uin);
    const BOOL own = IsOwnAvatar();
    int report = own ? command->ownReport : command->otherReport;
    if (command->item == std::wstring_view(kRavelleItem))
        report = VezzoHelper::IsVip(m_uin) ? kRavelleMemberReport : kRavelleOtherReport;

    if (command->item == std::wstring_view(kDynaShowItem)) {
        if (!Util::Misc::IsServerControlBitOn(ControlBit::DynamicShow))
            return S_OK;
        CReportHelper::ReportClickData(report);
        if (m_avatar) {
            if (m_bDynaShow)
                m_avatar->NotifyDynaShowOn();
            else
                m_avatar->NotifyDynaShowOff();
            m_bDynaShow = !m_bDynaShow;
        }
        return S_OK;
    }
    if (command->item == std::wstring_view(kRefreshItem)) {
        OnMenuRefresh();
        return S_OK;
    }

    if (report != kNoReport)
        CReportHelper::ReportClickData(report);
    if (const CYKStringW url = format.DoFormat(Text(command->url)); !url.empty())
        Util::URL::OpenUrlInIM(url, UrlModifyLevel::None, kUrlTag);
    return S_OK;
}

#include "News/ContactNodeProvider.h"

#include "Core/HostAccess.h"
#include "Core/ReportHelper.h"
#include "Core/VezzoHelper.h"
#include "News/MsgChannelChatFrameCtrl.h"
#include "News/MsgChannelInfo.h"
#include "Sdk/Url.h"

namespace {

constexpr wchar_t kTimeStampKey[] = L"timestamp";
constexpr DWORD kSecondsPerDay = 86400;

// The node flag's pictures: the animation of news not yet seen, and the still picture once it was.
constexpr wchar_t kUpdateIcon02[] = L"flash\\Vezzo_update_02.bmp";
constexpr wchar_t kUpdateIcon03[] = L"flash\\Vezzo_update_03.bmp";
constexpr wchar_t kUpdateIcon04[] = L"flash\\Vezzo_update_04.bmp";
constexpr const wchar_t* kUnseenAnimation[] = {kUpdateIcon03, kUpdateIcon03, kUpdateIcon04, kUpdateIcon04,
                                               kUpdateIcon03, kUpdateIcon03, kUpdateIcon02, kUpdateIcon02};

constexpr wchar_t kFlagFolder[] = L"VASFlag\\";
constexpr wchar_t kVipImage[] = L"ContactTipsVASFlagExt_VezzoVip.png";
constexpr wchar_t kVipLevelImage[] = L"ContactTipsVASFlagExt_ravelle_level%d.png";
constexpr wchar_t kDunkoImage[] = L"ContactTipsVASFlagExt_Dunko.png";

// The host tells the flags apart by these keys.
constexpr DWORD kVipMaskFlagKey = 1;
constexpr DWORD kDunkoMaskFlagKey = 80;

// Where a tip flag is shown, as "dwContainType" says.
namespace FlagPlace {
constexpr DWORD Tip = 1;
constexpr DWORD Card = 2;
} // namespace FlagPlace

// The exposure reports of the avatar-VIP flag.
constexpr wchar_t kVipExposalOwnCard[] = L"FB0540D8-4766-419C-88FB-D5A9E2CFA5FF";
constexpr wchar_t kVipExposalFriendCard[] = L"7A835C8F-1207-46E7-BE3F-73DE72FF3896";
constexpr wchar_t kVipExposalTip[] = L"3350DA14-3592-494A-9736-878B9DD74BA0";

// The click reports of the avatar-VIP flag, by place and owner, each for a user who is a VIP and one who is not.
constexpr int kVipClickTipOwn[] = {31, 32};
constexpr int kVipClickTipFriend[] = {33, 34};
constexpr int kVipClickCardOwn[] = {35, 36};
constexpr int kVipClickCardFriend[] = {37, 38};
constexpr wchar_t kVipCardOwnReport[] = L"8194F3CE-3B40-4391-B6E2-9354D78D5A4F";
constexpr wchar_t kVipCardFriendReport[] = L"D7D44755-FB47-48A8-9A26-D2613E2C0ABA";

// The co-branded flag's reports, by the tag of the place it was clicked in.
constexpr wchar_t kDunkoTipReport[] = L"0x8001b9f";
constexpr wchar_t kDunkoInfoReport[] = L"0x8001ba0";

constexpr int kNodeFlagClickReport = 43;

// The chat window's announcement of the news.
constexpr wchar_t kAnnounceImage[] = L"aio_show_12.png";
constexpr wchar_t kUpdatePrefix[] = L"IDS_VEZZO_UPDATE_VEZZO";
constexpr DWORD kAnnounceColor = 0x808080;
constexpr wchar_t kLineBreak[] = L"\r\n";

// 8888 in a request stands for the user himself.
DWORD ResolveUin(DWORD uin)
{
    return uin == kSlotSelfUin ? Util::Contact::GetSelfUin() : uin;
}

bool IsKey(LPCWSTR key, LPCWSTR wanted)
{
    return key && wcscmp(key, wanted) == 0;
}

CYKStringW FlagTexture(const CYKStringW& image)
{
    return GetPluginResKey() + kFlagFolder + image;
}

CYKStringW NewsText(DWORD uin, int lineMode)
{
    CMsgChannelInfo info(uin);
    CYKBSTR title;
    CYKBSTR text;
    info.GetTitle(title);
    info.GetText(text);
    CYKStringW news = title.Text() + kLineBreak + text.Text();
    if (lineMode == static_cast<int>(MsgChannelLineMode::OneText)) {
        for (size_t at; (at = news.find(kLineBreak)) != CYKStringW::npos;)
            news.erase(at, 2);
    }
    return news + kLineBreak;
}

} // namespace

STDMETHODIMP CContactNodeProvider::OnInit()
try {
    m_msgChannelSink.Bind(&CContactNodeProvider::OnFriendMsgChannelUpdate);
    m_nodeFlag.Bind(&CContactNodeProvider::ContactNodeFlagExt_GetProperties, nullptr,
                    &CContactNodeProvider::ContactNodeFlagExt_OnEvent);
    m_tipFlags.Bind(&CContactNodeProvider::ContactTipsVASFlagExt_GetProperties, nullptr,
                    &CContactNodeProvider::ContactTipsVASFlagExt_OnEvent);
    m_firstLine.Bind(nullptr, &CContactNodeProvider::FirstLine_GetControl,
                     &CContactNodeProvider::MsgChannelLine_OnEvent);
    m_secondLine.Bind(nullptr, &CContactNodeProvider::SecondLine_GetControl,
                      &CContactNodeProvider::MsgChannelLine_OnEvent);
    m_chatFrame.Bind(&CContactNodeProvider::OnChatFrameEvent);
    m_contactFlags.Bind(&CContactNodeProvider::OnIMContactFlagChange);

    // Only the co-branded flags' changes.
    const auto filter = Util::Data::CreateYKData(
        {{L"info", Util::Data::CreateYKArray(
                       {Util::Data::CreateYKData({{L"type", CYKStringW(std::to_wstring(kMaskFlagType))}})})}});
    Util::Core::Advise(__uuidof(IYKIMContactFlagEvent), GUID_NULL, filter.Get(), m_contactFlags);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CContactNodeProvider::GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension)
{
    IUnknown* object = nullptr;
    if (point == ExtPtContactNodeFlag)
        object = m_nodeFlag;
    else if (point == ExtPtContactTipsVASFlag)
        object = m_tipFlags;
    else if (point == __uuidof(IAFChatFrameExt))
        object = m_chatFrame;
    else if (point == ExtPtChatMsgChannelLine[0])
        object = m_firstLine;
    else if (point == ExtPtChatMsgChannelLine[1])
        object = m_secondLine;
    else if (point == __uuidof(IYKVezzoMsgChannelEvt))
        object = m_msgChannelSink;
    if (!object)
        return E_NOINTERFACE;
    return Com::HandOut(object, extension);
}

// The contact-list node

HRESULT CContactNodeProvider::ContactNodeFlagExt_GetProperties(REFGUID element, LPCWSTR key, IYKData* in, IYKData** out)
try {
    if (element != kNodeFlagElement)
        return E_FAIL;
    const std::optional<DWORD> contact = in ? Bag::Find<DWORD>(in, L"dwUin") : std::nullopt;
    if (!contact || !out)
        return E_INVALIDARG;
    const DWORD uin = ResolveUin(*contact);
    if (!VezzoHelper::IsVezzo2User(uin))
        return E_INVALIDARG;
    CMsgChannelInfo info(uin);
    if (!info.HasNewInfo() || !info.TestType(MsgChannelType::ContactList))
        return E_INVALIDARG;

    const auto properties = Util::Data::CreateYKData();
    if (IsKey(key, kTimeStampKey)) {
        properties->Set(L"dwTimeStamp", info.GetServerTS());
        return Com::HandOut(properties, out);
    }

    const auto icons = Util::Data::CreateYKArray();
    if (!icons)
        return E_FAIL;
    const CYKStringW resources = GetPluginResKey();
    if (!info.GetShowedInContactList()) {
        for (const wchar_t* icon : kUnseenAnimation)
            icons->Add(resources + icon);
        info.SetShowedInContactList(TRUE);
    } else {
        icons->Add(resources + kUpdateIcon03);
    }
    properties->Set(L"toolTip", TextOf(LoadPluginString(L"IDS_VEZZO_CONTACTNODE_UPDATEFLAG_TIPS")));
    properties->Set(L"arIcons", icons);

    CYKBSTR title;
    CYKBSTR text;
    if (info.GetText(text) && info.GetTitle(title)) {
        const CYKStringW news = title.Text() + L":" + text.Text();
        properties->Set(L"text", news);
        properties->Set(L"textToolTip", news);
    }
    return Com::HandOut(properties, out);
}
COM_CATCH_RETURN()

HRESULT CContactNodeProvider::ContactNodeFlagExt_OnEvent(REFGUID element, DWORD event, IYKData* data)
try {
    if (!data)
        return E_INVALIDARG;
    if (element != kNodeFlagElement)
        return E_FAIL;
    if (event != kSlotEventClick)
        return S_OK;
    const std::optional<DWORD> contact = Bag::Find<DWORD>(data, L"dwUin");
    if (!contact)
        return E_INVALIDARG;
    const DWORD uin = ResolveUin(*contact);
    CMsgChannelInfo info(uin);
    info.OpenTextUrl();
    info.MarkClicked();
    // The flag goes when the host reads it again.
    RefreshContactNodeFlag(uin);
    CReportHelper::ReportClickData(kNodeFlagClickReport);
    return S_OK;
}
COM_CATCH_RETURN()

HRESULT CContactNodeProvider::OnFriendMsgChannelUpdate(DWORD uin, DWORD)
try {
    RefreshContactNodeFlag(uin);
    return S_OK;
}
COM_CATCH_RETURN()

// The tip's flags

HRESULT CContactNodeProvider::ContactTipsVASFlagExt_GetProperties(REFGUID element, LPCWSTR, IYKData* in, IYKData** out)
try {
    if (element == kVipFlagElement) {
        if (!in || !out)
            return E_INVALIDARG;
        return VipFlagProperties(Bag::Get<DWORD>(in, L"dwUin", 0), Bag::Get<DWORD>(in, L"dwContainType", 0), out);
    }
    if (element == kDunkoFlagElement) {
        if (!in || !out)
            return E_INVALIDARG;
        return DunkoFlagProperties(Bag::Get<DWORD>(in, L"dwUin", 0), out);
    }
    return S_OK;
}
COM_CATCH_RETURN()

// A VIP's flag is lit and shows his level; the user's own is shown unlit too, as an invitation.
HRESULT CContactNodeProvider::VipFlagProperties(DWORD uin, DWORD place, IYKData** out)
{
    const bool self = uin == Util::Contact::GetSelfUin();
    const bool vip = VezzoHelper::IsVip(uin);
    if (!vip && !self)
        return S_OK;
    const auto properties = Util::Data::CreateYKData();
    RETURN_IF_FAILED(Com::HandOut(properties, out));

    CYKStringW toolTip;
    CYKStringW image;
    if (!vip) {
        toolTip = TextOf(LoadPluginString(L"IDS_VEZZO_ContactTipsVASFlagExt_VezzoVip"));
        image = kVipImage;
    } else {
        const DWORD level = std::max<DWORD>(Util::Contact::IsVASFlagValidEx(uin, VasValue::VipLevel), 1);
        toolTip = CFmtString()
                      .PropertyDWord(L"COUNT", level)
                      .DoFormat(TextOf(LoadPluginString(L"IDS_VEZZO_ContactTipsVASFlagExt_VezzoVip_level")));
        image = Format(kVipLevelImage, static_cast<int>(level));
    }
    properties->Set(L"bLighting", vip);
    properties->Set(L"nFlagType", 0);
    properties->Set(L"dwMaskFlagKey", kVipMaskFlagKey);
    properties->Set(L"toolTip", toolTip);
    properties->Set(L"texture", FlagTexture(image));
    if (place == FlagPlace::Card)
        properties->Set(L"exposalId", CYKStringW(self ? kVipExposalOwnCard : kVipExposalFriendCard));
    else if (place == FlagPlace::Tip)
        properties->Set(L"exposalId", CYKStringW(kVipExposalTip));
    return S_OK;
}

// Given for every contact, lit or not.
HRESULT CContactNodeProvider::DunkoFlagProperties(DWORD uin, IYKData** out)
{
    const bool lit = Util::Contact::IsMaskFlagValid(uin, MaskFlag::Dunko);
    const auto properties = Util::Data::CreateYKData({
        {L"toolTip", TextOf(LoadPluginString(L"IDS_ContactTips_DunkoTips"))},
        {L"bLighting", lit},
        {L"nFlagType", 0},
        {L"dwMaskFlagKey", kDunkoMaskFlagKey},
        {L"texture", FlagTexture(kDunkoImage)},
    });
    return Com::HandOut(properties, out);
}

HRESULT CContactNodeProvider::ContactTipsVASFlagExt_OnEvent(REFGUID element, DWORD event, IYKData* data)
try {
    if (event != kSlotEventClick || !data)
        return E_NOTIMPL;
    const DWORD uin = Bag::Get<DWORD>(data, L"dwUin", 0);
    const CYKStringW adtag = Bag::GetString(data, L"strAdtag");
    if (element == kVipFlagElement)
        OnVipFlagClick(uin, Bag::Get<DWORD>(data, L"dwContainType", 0), adtag);
    else if (element == kDunkoFlagElement)
        OnDunkoFlagClick(adtag);
    return S_OK;
}
COM_CATCH_RETURN()

void CContactNodeProvider::OnVipFlagClick(DWORD uin, DWORD place, const CYKStringW& adtag)
{
    const DWORD self = Util::Contact::GetSelfUin();
    const bool own = uin == self;
    const CYKStringW url = Util::URL::GetSignFmt()
                               .PropertyDWord(L"CUIN", uin)
                               .DoFormat(TextOf(LoadPluginString(own ? L"IDS_VEZZO_VIP_VIEWMYSELF_URL"
                                                                     : L"IDS_VEZZO_VIP_VIEWFRIEND_URL")));

    // By whether the user himself is a VIP, whoever's flag it is.
    const size_t ownVip = VezzoHelper::IsVip(self) ? 0 : 1;
    if (place == FlagPlace::Tip) {
        CReportHelper::ReportClickData((own ? kVipClickTipOwn : kVipClickTipFriend)[ownVip]);
    } else if (place == FlagPlace::Card) {
        CReportHelper::ReportClickData((own ? kVipClickCardOwn : kVipClickCardFriend)[ownVip]);
        CReportHelper::AnnounceReport(VEZZO_HERE, own ? kVipCardOwnReport : kVipCardFriendReport);
    }
    Util::URL::OpenUrlInIM(url, UrlModifyLevel::Low, adtag);
}

void CContactNodeProvider::OnDunkoFlagClick(const CYKStringW& adtag)
{
    const CYKStringW url = Util::URL::GetSignFmt()
                               .PropertyDWord(L"UIN", Util::Contact::GetSelfUin())
                               .DoFormat(TextOf(LoadPluginString(L"IDS_ContactTips_Dunko")));
    Util::URL::OpenUrlInIM(url, UrlModifyLevel::Full, {});

    LPCWSTR report = nullptr;
    if (adtag == L"MyTip" || adtag == L"FriendTip")
        report = kDunkoTipReport;
    else if (adtag == L"MyInfo_PersonalInfo" || adtag == L"FriendInfo_PersonalInfo")
        report = kDunkoInfoReport;
    if (!report)
        return;
    VEZZO_LOG(LogKey::DunkoIco, report);
    CReportHelper::AnnounceReport(VEZZO_HERE, report);
}

// The host's co-branded flags changed: the user's own may have.
HRESULT CContactNodeProvider::OnIMContactFlagChange(BYTE flagType, IYKData* change, DWORD code)
try {
    if (flagType != kMaskFlagType || code != FlagChange::Modified)
        return S_FALSE;
    if (!change)
        return E_INVALIDARG;
    const auto self = Util::Data::CreateYKData({{L"dwUin", Util::Contact::GetSelfUin()}});
    Util::Core::NotifyExtension(ExtPtContactTipsVASFlag, kDunkoFlagElement, L"default", self.Get());
    return S_OK;
}
COM_CATCH_RETURN()

// The chat window

BOOL CContactNodeProvider::ShouldShowMsgChannelLine(DWORD uin)
{
    CMsgChannelInfo info(uin);
    if (!info.HasNewInfo() || info.GetShowedInChatFrame() || !info.TestType(MsgChannelType::ChatFrame) ||
        info.GetClickFlag())
        return FALSE;
    // Unsigned, so that news stamped in the future is ages old.
    const DWORD age = GetRegulatedTime32() - info.GetServerTS();
    if (age / kSecondsPerDay > kFreshDays)
        return FALSE;
    CYKBSTR text;
    CYKBSTR title;
    return info.GetText(text) && info.GetTitle(title);
}

HRESULT CContactNodeProvider::OnChatFrameEvent(DWORD uin, DWORD event, IYKData* data)
try {
    if (event != ChatFrameEvent::QueryUpdateContent)
        return S_OK;
    if (!data || !ShouldShowMsgChannelLine(uin))
        return E_INVALIDARG;
    ComPtr<IYKMsgPack> oneLine = Util::Msg::CreateMsgPack();
    ComPtr<IYKMsgPack> twoLines = Util::Msg::CreateMsgPack();
    if (!oneLine || !twoLines)
        return E_FAIL;
    if (FAILED(BuildMsgChannelMsgPack(uin, oneLine.Get(), MsgChannelLineMode::OneText)))
        oneLine.Reset();
    if (FAILED(BuildMsgChannelMsgPack(uin, twoLines.Get(), MsgChannelLineMode::TwoTexts)))
        twoLines.Reset();
    const auto content = Util::Data::CreateYKArray();
    if (!content)
        return E_FAIL;
    if (!oneLine || !twoLines)
        return E_FAIL;
    content->Add(Util::Data::CreateYKData({{L"nContentMode", 0}, {L"iMsgPack", ComPtr<IUnknown>(oneLine)}}));
    content->Add(Util::Data::CreateYKData({{L"nContentMode", 1}, {L"iMsgPack", ComPtr<IUnknown>(twoLines)}}));
    data->Set(L"arUpdateContent", content);
    return S_OK;
}
COM_CATCH_RETURN()

HRESULT CContactNodeProvider::BuildMsgChannelMsgPack(DWORD uin, IYKMsgPack* pack, int lineMode)
try {
    if (!pack)
        return E_POINTER;
    CMsgChannelInfo info(uin);
    if (IYKData* format = pack->GetFormat())
        format->Set(L"dwColor", kAnnounceColor);
    RETURN_IF_FAILED(pack->Add(MsgImage{GetPluginResKey() + kAnnounceImage}));
    RETURN_IF_FAILED(pack->Add(MsgText{TextOf(LoadPluginString(kUpdatePrefix)), std::nullopt, nullptr}));
    CYKBSTR link;
    info.GetTextUrl(link);
    MsgLink web{kWebLink, Util::Core::GetPluginName(), Util::Data::CreateYKData({{L"strLinkHttp", link.Text()}})};
    RETURN_IF_FAILED(pack->Add(MsgText{NewsText(uin, lineMode), std::move(web), nullptr}));
    return S_OK;
}
COM_CATCH_RETURN()

HRESULT CContactNodeProvider::MsgChannelLine_GetControl(IYKData* props, IGFElement* parent, IGFElement** out,
                                                        DWORD lineMode)
{
    const std::optional<DWORD> uin = props ? Bag::Find<DWORD>(props, L"dwUin") : std::nullopt;
    if (!uin || !ShouldShowMsgChannelLine(*uin))
        return E_FAIL;
    const auto line = Util::Core::CreateInstance<IYKMsgChannelChatFrameCtrl>();
    if (!line)
        return E_FAIL;
    line->SetContact(*uin, lineMode);
    line->Create(parent);
    RETURN_IF_FAILED(Com::HandOut(line, out));
    // A line is handed out once for each piece of news.
    CMsgChannelInfo info(*uin);
    info.SetShowedInChatFrame(TRUE);
    return S_OK;
}

HRESULT CContactNodeProvider::FirstLine_GetControl(IYKData* props, IGFElement* parent, IGFElement** out)
try {
    return MsgChannelLine_GetControl(props, parent, out, MsgChannelLineMode::TwoTexts);
}
COM_CATCH_RETURN()

HRESULT CContactNodeProvider::SecondLine_GetControl(IYKData* props, IGFElement* parent, IGFElement** out)
try {
    return MsgChannelLine_GetControl(props, parent, out, MsgChannelLineMode::OneText);
}
COM_CATCH_RETURN()

HRESULT CContactNodeProvider::MsgChannelLine_OnEvent(REFGUID, DWORD, IYKData*)
{
    return S_OK;
}

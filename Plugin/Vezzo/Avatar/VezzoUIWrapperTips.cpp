// The wrapper's refresh of the shown avatar and the tips that tell the user how it went, written into the chat
// session of the window that holds the control.
#include "Avatar/VezzoUIWrapper.h"

#include "Avatar/VezzoBusiness.h"
#include "Core/HostAccess.h"
#include "Core/ReportHelper.h"
#include "Core/VezzoHelper.h"
#include "Include/IContactImageMgr.h"
#include "Sdk/Chat.h"
#include "Sdk/Report.h"
#include "Services/IYKVezzoActionMgr.h"

namespace {

constexpr int kTipIconIndex = 0;
constexpr int kTipLifetimeMs = 5000;
constexpr int kTipMaxLineCount = 2;

constexpr wchar_t kReportOwnCardRefresh[] = L"170899F8-D1A7-49DD-8600-1B115D201D00";

namespace ClickReport {
constexpr int FriendPanelRefresh = 8;
constexpr int OwnPanelRefresh = 9;
constexpr int TipRefresh = 10;
constexpr int OwnMenuRefresh = 18;
constexpr int FriendMenuRefresh = 25;
} // namespace ClickReport

// The texts of one update state: for the own avatar and for another user's, and the link that follows them.
struct TipTexts {
    LPCWSTR own;
    LPCWSTR other;
    LPCWSTR ownLink;
    LPCWSTR otherLink;
};

constexpr wchar_t kOwnInfoLink[] = L"IDS_VEZZO_TIP_VIEW_MYVEZZO_INFORMATION";
constexpr wchar_t kFriendInfoLink[] = L"IDS_VEZZO_TIP_VIEW_FRIENDVEZZO_INFORMATION";

// By state: under way, succeeded, failed, nothing new.
constexpr TipTexts kUpdateTips[] = {
    {L"IDS_VEZZO_TIP_MYSHOW_UPDATING", L"IDS_VEZZO_TIP_FRIENDSHOW_UPDATING", nullptr, nullptr},
    {L"IDS_VEZZO_TIP_UPDATE_SUCCEED", L"IDS_VEZZO_TIP_UPDATE_SUCCEED", kOwnInfoLink, kFriendInfoLink},
    {L"IDS_VEZZO_TIP_UPDATE_FAIL_TRY_LATER", L"IDS_VEZZO_TIP_UPDATE_FAIL_TRY_LATER", nullptr, nullptr},
    {L"IDS_VEZZO_TIP_MYSHOW_NOUPDATE", L"IDS_VEZZO_TIP_NOUPDATE", kOwnInfoLink, kFriendInfoLink},
};

// A null key gives an empty string instead of a lookup, so the rows of kUpdateTips can leave their
// link null.
CYKStringW PluginText(LPCWSTR key)
{
    return key ? TextOf(LoadPluginString(key)) : CYKStringW();
}

} // namespace

// Asks the image service for a new image of m_uin and shows the "updating" tip, row 0 of
// kUpdateTips. The flag is set last, so when the service is not there neither a tip nor a pending
// refresh is left behind.
void CVezzoUIWrapper::RefreshAvatar()
{
    const auto images = Util::Core::GetService<IContactImageMgr>();
    if (!images)
        return;
    images->UpdateContactImage(m_uin, TRUE);
    ShowUpdateTip(0);
    m_bRefreshPending = TRUE;
}

void CVezzoUIWrapper::OnRefreshButtonClick()
{
    // Holds a reference until the handler returns: the calls below may let others release the
    // control, and RefreshAvatar still writes a member at its end.
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    ReportClickRefresh();
    // The scenes counted here and the one in ReportClickRefresh do not overlap, so a click is
    // reported at most once, and in the remaining scenes not at all.
    if (m_scene == AvatarScene::MyTip || m_scene == AvatarScene::FriendTip)
        CReportHelper::ReportClickData(ClickReport::TipRefresh);
    RefreshAvatar();
}

void CVezzoUIWrapper::OnPanelRefreshClick()
{
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    CReportHelper::ReportClickData(IsOwnAvatar() ? ClickReport::OwnPanelRefresh : ClickReport::FriendPanelRefresh);
    RefreshAvatar();
    // The face actions that the new outfit allows are read again.
    if (const auto actions = Util::Core::GetService<IYKVezzoActionMgr>()) {
        // The list is dropped on return; the call is made for the reading itself, not for its
        // result.
        std::vector<DWORD> faces;
        actions->GetUserActionFace(m_uin, &faces, TRUE);
    }
}

// Does the same refresh as the panel button but counts under the menu's own numbers, and does not
// read the face actions again.
void CVezzoUIWrapper::OnMenuRefresh()
{
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    CReportHelper::ReportClickData(IsOwnAvatar() ? ClickReport::OwnMenuRefresh : ClickReport::FriendMenuRefresh);
    RefreshAvatar();
}

void CVezzoUIWrapper::ReportClickRefresh()
{
    if (m_scene != AvatarScene::MyInfo)
        return;
    CReportHelper::AnnounceReport(VEZZO_HERE, kReportOwnCardRefresh);
}

// The state is the row of kUpdateTips, so the range test must come before the indexing. State 1
// for a friend gives the "succeed" text followed by the friend link; state 0 gives a text without
// a link; -1 and 4 show nothing.
void CVezzoUIWrapper::ShowUpdateTip(int state)
{
    if (state < 0 || state >= static_cast<int>(std::size(kUpdateTips)))
        return;
    const TipTexts& texts = kUpdateTips[state];
    const bool own = IsOwnAvatar();
    ShowChatTip(kTipIconIndex, PluginText(own ? texts.own : texts.other), kTipLifetimeMs,
                PluginText(own ? texts.ownLink : texts.otherLink));
}

// Builds the tip first and only then decides whether there is a session to write it to. An empty
// link leaves out both the joined text and the link entries.
void CVezzoUIWrapper::ShowChatTip(int iconIndex, const CYKStringW& text, int lifetime, const CYKStringW& link)
{
    using namespace Util::Data;
    const ComPtr<IYKData> tip = CreateYKData({
        {L"nIconIndex", iconIndex},
        {L"strText", link.empty() ? text : text + L" " + link},
        {L"nLifetime", lifetime},
        {L"nMaxLineCount", kTipMaxLineCount},
    });
    if (!link.empty()) {
        const GUID kind = IsOwnAvatar() ? AvatarInfoLink::kOwn : AvatarInfoLink::kFriend;
        // The link text stands in three places: at the end of strText, in strLinkText and in
        // parrSubItems. All three come from the same string, so they cannot drift apart.
        tip->Set(L"arLinkData", CreateYKArray({CreateYKData({
                                    {L"guidLink", kind},
                                    {L"strCoreName", Util::Core::GetPluginName()},
                                    {L"strLinkText", link},
                                })}));
        tip->Set(L"parrSubItems", CreateYKArray({link}));
    }

    // Only a control in a chat window has a session to write to; in the other scenes a refresh
    // runs without a tip.
    if (m_scene != AvatarScene::ChatWindow)
        return;
    // The partner is worked out from the window on each call; 0 means that none was found, and the
    // earlier tip then stays as it is.
    const DWORD partner = VezzoHelper::GetUinFromChatWnd(GetElement());
    if (partner == 0)
        return;
    // One tip at a time: the newest replaces the last.
    if (m_nChatTipId != Util::ChatSession::kNoTip)
        Util::ChatSession::DeleteTipInContactChatSession(partner, CreateYKData({{L"nBlueBarID", m_nChatTipId}}).Get());
    // The id is kept so that the next call can delete this tip before it writes its own.
    m_nChatTipId = Util::ChatSession::WriteTipInContactChatSession(partner, tip.Get());
}

// The tour's scenes of the message channel's news and of the tip's flags.
#include "ChatWindow.h"
#include "News.h"
#include "Tour.h"

namespace Messenger {

namespace {

// His news is for the contact list and the chat window both.
constexpr DWORD kNewsPartner = Sandbox::Service::kBen;
// His is for the contact list only.
constexpr DWORD kListNewsContact = Sandbox::Service::kDan;
// A VIP with the co-branded service.
constexpr DWORD kFlaggedContact = Sandbox::Service::kCleo;
// The news comes a minute after the log-in.
constexpr DWORD kNewsLimitMs = 90000;
constexpr DWORD kShowLimitMs = 3000;

bool FlagShown(Windows& windows, DWORD uin)
{
    const ComPtr<IGFElement> row = windows.ContactRow(uin);
    return row && Host::Automation::IsShown(row->FindChild(L"NodeFlag").Get());
}

} // namespace

void Tour::NewsNodeFlag()
{
    m_automation.MoveAway();
    if (!IsSlotOffered(m_windows.host.core, ExtPtContactNodeFlag))
        return Note(L"the plug-in gives no node flag yet");
    WaitFor([&] { return FlagShown(m_windows, kNewsPartner) && FlagShown(m_windows, kListNewsContact); }, kNewsLimitMs,
            L"the news flags on the contact list");
    const auto news = Windows::Child<IGFStatic>(m_windows.ContactRow(kNewsPartner).Get(), L"NodeNews");
    Require(news && Host::Automation::IsShown(news.Get()) && !news->GetText().empty(), L"the news on the line");
    // Its animation has played by now; the tool tip says what the flag means.
    m_windows.host.loop.Advance(2000);
    const ComPtr<IGFElement> flag = m_windows.ContactRow(kNewsPartner)->FindChild(L"NodeFlag");
    Require(m_automation.Hover(flag.Get()), L"the flag under the cursor");
    WaitFor([&] { return !m_automation.ToolTip().empty(); }, kShowLimitMs, L"the flag's tool tip");
}

void Tour::NewsChatLine()
{
    m_automation.MoveAway();
    if (!IsSlotOffered(m_windows.host.core, ExtPtChatMsgChannelLine[0]))
        return Note(L"the plug-in fills no news line yet");
    m_windows.CloseChat(kNewsPartner);
    ChatWindow& chat = OpenChat(kNewsPartner);
    const ComPtr<IGFElement> place = chat.Frame()->FindChild(L"NewsLine");
    Require(place && Host::Automation::IsShown(place.Get()) && !place->GetChildren().empty(), L"the news line");
    const auto title = Windows::Child<IGFStatic>(place.Get(), L"AIOSimpleInfoStatic");
    Require(title && !title->GetText().empty(), L"the news title on the line");
    m_pendingPicture = m_automation.CaptureDesktop();

    // A click opens the news and clears the flag on the contact list.
    const size_t opened = m_windows.host.urls.opened.size();
    Require(m_automation.Click(title.Get()), L"a click on the news title");
    WaitFor([&] { return !FlagShown(m_windows, kNewsPartner); }, kShowLimitMs, L"the partner's flag gone");
    Require(m_windows.host.urls.opened.size() == opened + 1, L"the news opened");
    // A window opened again shows it no more.
    m_windows.CloseChat(kNewsPartner);
    ChatWindow& again = OpenChat(kNewsPartner);
    Require(!Host::Automation::IsShown(again.Frame()->FindChild(L"NewsLine").Get()), L"no news line the second time");
    m_windows.CloseChat(kNewsPartner);
}

void Tour::TipFlags()
{
    m_automation.MoveAway();
    const ComPtr<IGFElement> row = m_windows.ContactRow(kFlaggedContact);
    Require(row && m_automation.Hover(row.Get(), POINT{40, 20}), L"the contact's line under the cursor");
    WaitFor([&] { return Host::Automation::IsShown(m_automation.Find(L"TipFlags").Get()); }, kShowLimitMs, L"the tip");
    const ComPtr<IGFElement> flags = m_automation.Find(L"TipFlags");
    if (!IsSlotOffered(m_windows.host.core, ExtPtContactTipsVASFlag))
        return Note(L"the plug-in gives no tip flags yet");
    WaitFor([&] { return flags && flags->GetChildren().size() >= 2; }, kShowLimitMs, L"the tip's flags");
}

} // namespace Messenger

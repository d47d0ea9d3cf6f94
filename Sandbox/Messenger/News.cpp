/*
 * Asks the plug-ins' extensions for news about a contact and puts the answers into his line of the
 * contact list and into a chat window. Attach hooks the click and reads once; Refresh reads again,
 * and its key decides whether a time stamp is stored or Show redraws the line and hands the icons
 * to Play. Timers and time stamps are kept by contact, so one contact's news leaves another's
 * alone.
 */
#include "News.h"

#include "Sdk/Controls.h"

namespace Messenger {

namespace {

// What the first extension that answers gives for the contact's node flag; null when none does.
ComPtr<IYKData> AskNodeFlag(Host::Core& core, DWORD uin, const std::wstring& key)
{
    for (const auto& extension : core.Extensions(ExtPtContactNodeFlag)) {
        const auto flag = Com::Query<IGFElementExt>(extension->object);
        if (!flag || extension->withdrawn)
            continue;
        ComPtr<IYKData> properties;
        const auto occurrence = Util::Data::CreateYKData({{L"dwUin", uin}});
        // Success without properties counts as no answer too, and the next extension is asked.
        if (SUCCEEDED(flag->GetProperties(kNodeFlagElement, key.c_str(), occurrence.Get(), &properties)) && properties)
            return properties;
    }
    return nullptr;
}

} // namespace

void NodeFlags::Attach(DWORD uin, IGFElement* row)
{
    if (!row)
        return;
    Windows::OnEvent(row->FindChild(L"NodeFlag").Get(), GFEvent::Click, [this, uin](IYKData*) { Click(uin); });
    // Show finds the line through ContactRow and not through the parameter, so the line must be
    // findable there by now for this first read to appear.
    Refresh(uin, L"default");
}

void NodeFlags::Refresh(DWORD uin, const std::wstring& key)
{
    const ComPtr<IYKData> properties = AskNodeFlag(m_windows.host.core, uin, key);
    // A time-stamp request leaves icons and text untouched, and stores 0 when the answer holds no
    // stamp.
    if (key == L"timestamp") {
        m_timeStamps[uin] = Bag::Get<DWORD>(properties, L"dwTimeStamp", 0);
        return;
    }
    Show(uin, properties.Get());
}

DWORD NodeFlags::TimeStamp(DWORD uin) const
{
    const auto found = m_timeStamps.find(uin);
    return found == m_timeStamps.end() ? 0 : found->second;
}

void NodeFlags::Show(DWORD uin, IYKData* properties)
{
    const ComPtr<IGFElement> row = m_windows.ContactRow(uin);
    const auto flag = Windows::Child<IGFPictureItem>(row.Get(), L"NodeFlag");
    const auto news = Windows::Child<IGFStatic>(row.Get(), L"NodeNews");
    // The old animation's timer goes first, so that frames of earlier news do not follow the new
    // ones.
    m_animations.erase(uin);
    std::vector<std::wstring> icons;
    for (const CYKStringW& icon : Bag::Items<CYKStringW>(Bag::GetArray(properties, L"arIcons")))
        icons.push_back(icon);
    if (flag) {
        flag->SetHidden(icons.empty());
        flag->SetToolTip(Bag::GetString(properties, L"toolTip"));
    }
    if (news) {
        news->SetText(Bag::GetString(properties, L"text"));
        news->SetToolTip(Bag::GetString(properties, L"textToolTip"));
        // Reads back the text set just above, so the order counts.
        news->SetHidden(!properties || news->GetText().empty());
    }
    if (!icons.empty())
        Play(uin, std::move(icons), 0);
}

// One frame now, the next a little later, until the last stays.
void NodeFlags::Play(DWORD uin, std::vector<std::wstring> icons, size_t next)
{
    const auto flag = Windows::Child<IGFPictureItem>(m_windows.ContactRow(uin).Get(), L"NodeFlag");
    // The line is looked up for each frame, and the animation ends quietly once it is gone.
    if (!flag || next >= icons.size())
        return;
    flag->SetPicture(icons[next]);
    // Three icons show at 0, 200 and 400 ms; after the third no timer is started.
    if (next + 1 < icons.size())
        m_animations[uin] = m_windows.host.loop.After(
            kFrameMs, [this, uin, icons = std::move(icons), next]() mutable { Play(uin, std::move(icons), next + 1); });
}

void NodeFlags::Click(DWORD uin)
{
    const auto click = Util::Data::CreateYKData({{L"dwUin", uin}});
    for (const auto& extension : m_windows.host.core.Extensions(ExtPtContactNodeFlag)) {
        // A click goes to each extension that is not withdrawn, while a read stops at the first
        // answer.
        if (const auto flag = Com::Query<IGFElementExt>(extension->object); flag && !extension->withdrawn)
            flag->OnEvent(kNodeFlagElement, kSlotEventClick, click.Get());
    }
}

void ShowChatNews(Windows& windows, DWORD partner, IGFElement* place)
{
    if (place) {
        const auto occurrence = Util::Data::CreateYKData({{L"dwUin", partner}});
        place->SetHidden(!FillSlot(windows.host.core, ExtPtChatMsgChannelLine[0], occurrence.Get(), place));
    }
    const auto offered = windows.host.chats.QueryUpdateContent(partner);
    // Only the entry under key 0 is written, with 0 as its sender.
    if (const auto oneLine = offered.find(0); oneLine != offered.end())
        windows.host.chats.Write(partner, {0, MsgKind::Notice, oneLine->second});
}

} // namespace Messenger

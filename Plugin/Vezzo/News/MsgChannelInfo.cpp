#include "News/MsgChannelInfo.h"

#include "Core/HostAccess.h"
#include "Sdk/Url.h"
#include "Services/IVezzoMsgChannelMgr.h"

namespace {

// Where a link opened from the news says it came from.
constexpr wchar_t kUrlTag[] = L"vezzo";

} // namespace

ComPtr<IHostDataStore> OpenMsgChannelStore()
{
    const auto stores = Util::Core::GetService<IHostDataStores>();
    if (!stores)
        return nullptr;
    ComPtr<IHostDataStore> store;
    // What the user has seen and clicked is his own business.
    if (FAILED(stores->OpenStore(Util::Core::GetPluginName().c_str(), kMsgChannelStore, StoreScope::User, &store)))
        return nullptr;
    return store;
}

CMsgChannelInfo::CMsgChannelInfo(DWORD uin) : m_uin(uin)
{
    const auto channel = Util::Core::GetService<IVezzoMsgChannelMgr>();
    ComPtr<IYKData> record;
    if (channel && SUCCEEDED(channel->GetMsgChannelInfo(uin, &record)))
        m_record = record;
}

CMsgChannelInfo::~CMsgChannelInfo()
{
    if (!m_record)
        return;
    if (const ComPtr<IHostDataStore> store = OpenMsgChannelStore())
        store->PutRecord(m_uin, m_record.Get());
}

BOOL CMsgChannelInfo::HasNewInfo() const
{
    return GetFlag(MsgChannelKey::HasNewInfo, false);
}

BOOL CMsgChannelInfo::GetString(LPCWSTR key, CYKBSTR& out) const
{
    if (!m_record)
        return FALSE;
    const CYKStringW text = Bag::GetString(m_record, key);
    out = CYKBSTR(text);
    return !text.empty();
}

BOOL CMsgChannelInfo::GetTitle(CYKBSTR& out) const
{
    return GetString(MsgChannelKey::Title, out);
}

BOOL CMsgChannelInfo::GetText(CYKBSTR& out) const
{
    return GetString(MsgChannelKey::Text, out);
}

BOOL CMsgChannelInfo::GetTextUrl(CYKBSTR& out) const
{
    return GetString(MsgChannelKey::TextUrl, out);
}

void CMsgChannelInfo::OpenTextUrl() const
{
    OpenUrl(MsgChannelKey::TextUrl);
}

void CMsgChannelInfo::OpenTitleUrl() const
{
    OpenUrl(MsgChannelKey::TitleUrl);
}

void CMsgChannelInfo::MarkClicked()
{
    SetFlag(MsgChannelKey::ClickFlag, TRUE);
    SetFlag(MsgChannelKey::HasNewInfo, FALSE);
    SetFlag(MsgChannelKey::ShowedInChatFrame, TRUE);
}

BOOL CMsgChannelInfo::GetClickFlag() const
{
    return GetFlag(MsgChannelKey::ClickFlag, true);
}

BOOL CMsgChannelInfo::GetShowedInChatFrame() const
{
    return GetFlag(MsgChannelKey::ShowedInChatFrame, true);
}

void CMsgChannelInfo::SetShowedInChatFrame(BOOL showed)
{
    SetFlag(MsgChannelKey::ShowedInChatFrame, showed);
}

BOOL CMsgChannelInfo::GetShowedInContactList() const
{
    return GetFlag(MsgChannelKey::ShowedInContactList, true);
}

void CMsgChannelInfo::SetShowedInContactList(BOOL showed)
{
    SetFlag(MsgChannelKey::ShowedInContactList, showed);
}

void CMsgChannelInfo::SetHasNewInfo(BOOL hasNew)
{
    SetFlag(MsgChannelKey::HasNewInfo, hasNew);
}

DWORD CMsgChannelInfo::GetServerTS() const
{
    return Bag::Get<DWORD>(m_record, MsgChannelKey::ServerTS, 0);
}

DWORD CMsgChannelInfo::GetType() const
{
    return Bag::Get<DWORD>(m_record, MsgChannelKey::Type, 0);
}

DWORD CMsgChannelInfo::TestType(DWORD mask) const
{
    return GetType() & mask;
}

BOOL CMsgChannelInfo::GetFlag(LPCWSTR key, bool fallback) const
{
    return Bag::Get<bool>(m_record, key, fallback) ? TRUE : FALSE;
}

void CMsgChannelInfo::SetFlag(LPCWSTR key, BOOL value)
{
    if (m_record)
        m_record->Set(key, value != FALSE);
}

void CMsgChannelInfo::OpenUrl(LPCWSTR key) const
{
    const CYKStringW url = Bag::GetString(m_record, key);
    if (!url.empty())
        Util::URL::OpenUrlInIM(url, UrlModifyLevel::Full, kUrlTag);
}

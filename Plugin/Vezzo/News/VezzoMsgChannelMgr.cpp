#include "News/VezzoMsgChannelMgr.h"

#include "Core/ExtensionList.h"
#include "Core/HostAccess.h"
#include "Core/Log.h"
#include "Core/ReportHelper.h"
#include "Core/VezzoHelper.h"
#include "News/MsgChannelInfo.h"
#include "Sdk/Client.h"
#include "Sdk/Files.h"
#include "Sdk/Packets.h"
#include "Sdk/Xml.h"

#include <wininet.h>

namespace {

constexpr UINT kStartTimerId = 1;
constexpr UINT kReleaseTimerId = 2;
constexpr DWORD kSeqMask = 0xFFFF;
// The query's first two bytes.
constexpr BYTE kQueryVersion = 1;
constexpr BYTE kQueryReserved = 0;
constexpr BYTE kReplySucceeded = 0;

constexpr wchar_t kCookieTemplate[] = L"uin = $uin$; key = $key$;";

// The text of the node's child, empty when it has none.
CYKStringW ChildText(IXMLDOMNode* node, LPCWSTR name, bool* found = nullptr)
{
    ComPtr<IXMLDOMNode> child;
    CYKBSTR query(name);
    if (found)
        *found = false;
    if (FAILED(node->selectSingleNode(query, &child)) || !child)
        return {};
    CYKBSTR text;
    if (FAILED(child->get_text(text.Put())))
        return {};
    if (found)
        *found = true;
    return text.Text();
}

CYKStringW ReplaceAll(CYKStringW text, std::wstring_view from, const CYKStringW& to)
{
    for (size_t at = text.find(from); at != CYKStringW::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

CYKVezzoMsgChannelMgr::CYKVezzoMsgChannelMgr() = default;

CYKVezzoMsgChannelMgr::~CYKVezzoMsgChannelMgr()
{
    m_upload.SetUIInterface(nullptr);
}

// IVezzoMsgChannelMgr

STDMETHODIMP CYKVezzoMsgChannelMgr::UpdateMsgChannelInfo()
{
    YKTimer::SetTimeout(kStartDelayMs, m_pTimer, kStartTimerId);
    return S_OK;
}

STDMETHODIMP CYKVezzoMsgChannelMgr::HasNewInfo(DWORD uin, BOOL* pbHasNewInfo)
try {
    ComPtr<IYKData> record;
    if (!pbHasNewInfo || FAILED(GetMsgChannelInfo(uin, &record)) || !record)
        return E_FAIL;
    *pbHasNewInfo = Bag::Get<bool>(record, MsgChannelKey::HasNewInfo, false) ? TRUE : FALSE;
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CYKVezzoMsgChannelMgr::GetMsgChannelInfo(DWORD uin, IYKData** record)
try {
    if (!record)
        return E_POINTER;
    const ComPtr<IHostDataStore> store = OpenMsgChannelStore();
    ComPtr<IYKData> found;
    if (!store || FAILED(store->OpenRecord(uin, &found)) || !found)
        return E_FAIL;
    *record = found.Detach();
    return S_OK;
}
COM_CATCH_RETURN()

// IPluginComponent

STDMETHODIMP CYKVezzoMsgChannelMgr::OnInit()
try {
    if (FAILED(InitUDPFetcher()))
        return E_FAIL;
    m_pStore = OpenMsgChannelStore();
    if (!m_pStore)
        return E_FAIL;
    m_upload.SetUIInterface(this);
    m_pContactInfoEvt.Bind(nullptr, nullptr, &CYKVezzoMsgChannelMgr::OnAllContactInfoUpdated);
    m_pTimer.Bind(&CYKVezzoMsgChannelMgr::OnTimer);
    return S_OK;
}
COM_CATCH_RETURN()

// Armed timers are left to reach the unbound holder. The POST under way is cancelled: its answer would come to a
// component that is shutting down.
STDMETHODIMP CYKVezzoMsgChannelMgr::OnUnInit()
try {
    ReleaseUDPFetcher();
    Util::Core::Unadvise(__uuidof(IYKIMContactInfoEvt), m_pContactInfoEvt);
    m_pContactInfoEvt.Unbind();
    m_pTimer.Unbind();
    m_upload.CancelUpload();
    m_upload.SetUIInterface(nullptr);
    return S_OK;
}
COM_CATCH_RETURN()

// Host calls

HRESULT CYKVezzoMsgChannelMgr::OnTimer(UINT id)
{
    switch (id) {
    case kStartTimerId:
        Internal_UpdateMsgChannelInfo();
        YKTimer::EraseTimerCallback(m_pTimer, kStartTimerId);
        break;
    case kReleaseTimerId:
        ReleaseUDPFetcher();
        YKTimer::EraseTimerCallback(m_pTimer, kReleaseTimerId);
        VEZZO_LOG_AT(LogLevel::Check, LogKey::Vezzo, L"销毁Vezzo消息通道使用的udp组件");
        break;
    default:
        break;
    }
    return S_OK;
}

HRESULT CYKVezzoMsgChannelMgr::OnAllContactInfoUpdated(DWORD kind, IYKData* data)
{
    if (kind == ContactInfoEvent::Vas && data)
        SendQueries();
    return S_OK;
}

// A missing first byte counts as success, so that an empty reply is read, finds nothing and still ends its query.
HRESULT CYKVezzoMsgChannelMgr::AnalyseBuffer(DWORD, BYTE command, IYKBuffer* datagram, IYKData** result)
{
    if (!datagram || !result)
        return E_FAIL;
    ComPtr<IYKData> analysed = Util::Data::CreateYKData();
    if (command == kQueryCommand) {
        const std::span<const BYTE> bytes = Bag::Bytes(datagram);
        analysed->Set(L"bSuccessful", bytes.empty() || bytes.front() == kReplySucceeded);
        analysed->Set(L"bufValidContent", Util::Data::CreateYKBuffer(bytes));
    }
    *result = analysed.Detach();
    return S_OK;
}

// A query that failed or timed out ends like one that was answered, so that the others' news still comes.
HRESULT CYKVezzoMsgChannelMgr::OnUDPResult(long nResult, DWORD dwKey, IYKData* pData)
{
    const bool answered = nResult == CallbackResult::Succeeded && pData;
    if (pData && Bag::Get<BYTE>(pData, L"cUDPCmd", 0) != kQueryCommand)
        return S_OK;
    if (m_nPendingReplies <= 0)
        return S_OK;
    --m_nPendingReplies;
    if (!answered)
        VEZZO_LOG(LogKey::Vezzo, L"消息通道时间戳查询%lu没有回应", dwKey);
    else if (const ComPtr<IYKBuffer> reply = Bag::GetBuffer(pData, L"bufFileContent"))
        ParseQueryReply(dwKey, reply.Get());
    if (m_nPendingReplies == 0)
        OnAllQueriesAnswered();
    return answered ? S_OK : E_FAIL;
}

void CYKVezzoMsgChannelMgr::OnDownloadComplete(CYKHttpDownload* download, DWORD error)
{
    // The refresh is over, whatever the answer.
    ReleaseUDPFetcher();
    if (error != HttpError::None)
        return;
    const CYKStringW path = GetGlobalDataMiscDir() + kMsgChannelFileName;
    std::vector<DWORD> list;
    if (!download->MoveDownloadFile(path) || FAILED(ParseInfoXml(path, list))) {
        VEZZO_LOG_ASSERT(L"解析Vezzo下发通道xml失败");
        return;
    }
    UpdateUI(list);
    CommitStore();
    FS::DeleteFileW(path);
}

// The datagram component

HRESULT CYKVezzoMsgChannelMgr::InitUDPFetcher()
{
    m_pUDPFetcher = Util::Core::CreateInstance<IUDPFetcher>();
    if (!m_pUDPFetcher)
        return E_FAIL;
    m_pCallbackKey.Bind(&CYKVezzoMsgChannelMgr::OnUDPResult);
    m_pAnalyser.Bind(&CYKVezzoMsgChannelMgr::AnalyseBuffer);
    WORD port = kDefaultPort;
    CYKStringW host;
    const LPCWSTR server = LoadPluginString(kServerKey);
    Util::Convert::StringToIPPort(server ? CYKStringW(server) : CYKStringW(), &host, &port);
    if (port == 0)
        port = kDefaultPort;
    m_pUDPFetcher->SetServer(host.c_str(), port);
    m_pUDPFetcher->SetAnalyser(m_pAnalyser);
    return S_OK;
}

void CYKVezzoMsgChannelMgr::ReleaseUDPFetcher()
{
    if (m_pUDPFetcher) {
        m_pUDPFetcher->SetAnalyser(nullptr);
        m_pUDPFetcher.Reset();
    }
    m_pCallbackKey.Unbind();
    m_pAnalyser.Unbind();
}

// The queries

void CYKVezzoMsgChannelMgr::Internal_UpdateMsgChannelInfo()
{
    const auto vas = Util::Core::GetService<IHostVasState>();
    if (!vas)
        return;
    VasState state = VasState::Unknown;
    vas->GetUpdateState(&state);
    if (state == VasState::UpToDate) {
        VEZZO_LOG_AT(LogLevel::Check, LogKey::Vezzo, L"查询到VAS已经更新，触发时间戳更新");
        SendQueries();
        return;
    }
    Util::Core::Advise(__uuidof(IYKIMContactInfoEvt), GUID_NULL, nullptr, m_pContactInfoEvt);
}

// While the feature is off nothing is marked, so that a later announcement tries again.
void CYKVezzoMsgChannelMgr::SendQueries()
{
    if (!Util::Misc::IsServerControlBitOn(ControlBit::MessageChannel) || m_bQueried)
        return;
    m_vecNewInfoUins.clear();
    BuildQueryQueue();
    while (!m_dqQueryUins.empty()) {
        if (SUCCEEDED(SendNextQuery()))
            ++m_nPendingReplies;
    }
    m_bQueried = TRUE;
}

HRESULT CYKVezzoMsgChannelMgr::BuildQueryQueue()
{
    m_dqQueryUins.clear();
    const auto contacts = Util::Core::GetService<IHostContactList>();
    if (!contacts)
        return E_POINTER;
    const DWORD self = Util::Contact::GetSelfUin();
    if (VezzoHelper::IsVezzo2User(self))
        m_dqQueryUins.push_back(self);
    ComPtr<IYKArray> uins;
    if (FAILED(contacts->GetContactList(&uins)))
        return S_OK;
    for (const DWORD uin : Bag::Items<DWORD>(uins)) {
        if (uin != 0 && uin != self && VezzoHelper::IsVezzo2User(uin))
            m_dqQueryUins.push_back(uin);
    }
    return S_OK;
}

// 1, 0, a WORD count and that many user numbers.
HRESULT CYKVezzoMsgChannelMgr::SendNextQuery()
{
    m_dwSeq = (m_dwSeq + 1) & kSeqMask;
    const size_t count = std::min(m_dqQueryUins.size(), kMaxUinsPerQuery);
    CYKCommPack query;
    query.AddByte(kQueryVersion).AddByte(kQueryReserved).AddWord(static_cast<WORD>(count));
    for (size_t i = 0; i < count; ++i) {
        query.AddDWord(m_dqQueryUins.front());
        m_dqQueryUins.pop_front();
    }
    if (!m_pUDPFetcher) {
        const HRESULT created = InitUDPFetcher();
        if (FAILED(created))
            return created;
    }
    return m_pUDPFetcher->Send(m_dwSeq, kQueryCommand, query.GetBufferOut().Get(), m_pCallbackKey);
}

// The result, a byte not read, a WORD count and that many pairs of user number and server time stamp; only the pairs
// that the datagram holds whole are read.
void CYKVezzoMsgChannelMgr::ParseQueryReply(DWORD, IYKBuffer* reply)
{
    CYKCommPack pack;
    pack.SetBufferIn(reply);
    BYTE result = 0;
    WORD count = 0;
    if (!pack.GetByte(&result) || result != kReplySucceeded || !pack.JumpByte() || !pack.GetWord(&count))
        return;
    for (WORD i = 0; i < count; ++i) {
        DWORD uin = 0;
        DWORD serverTS = 0;
        if (!pack.GetDWord(&uin) || !pack.GetDWord(&serverTS))
            return;
        SetServerTS(uin, serverTS);
        if (GetLocalTS(uin) == serverTS)
            continue;
        m_vecNewInfoUins.push_back(uin);
        SetHasNewInfo(uin, TRUE);
        CReportHelper::IncReportData(ReportCounter::MsgChannelUpdate, 1);
    }
}

void CYKVezzoMsgChannelMgr::OnAllQueriesAnswered()
{
    if (!m_vecNewInfoUins.empty())
        PostInfoRequest();
    else
        YKTimer::SetTimeout(kReleaseDelayMs, m_pTimer, kReleaseTimerId);
}

// The items

HRESULT CYKVezzoMsgChannelMgr::PostInfoRequest()
{
    const LPCWSTR text = LoadPluginString(kUrlKey);
    const CYKStringW url = text ? CYKStringW(text) : CYKStringW();
    const CYKStringA body = BuildUinListBody();
    m_upload.CancelUpload();
    SetRequestCookie(url);
    m_upload.AddInfo(L"ToviClientVer", Version::GetClientVersion());
    m_upload.AddInfo(L"ToviLCID", Format(L"%u", YKI18N::GetLCID()));
    m_upload.UploadFile(url, body);
    return S_OK;
}

CYKStringA CYKVezzoMsgChannelMgr::BuildUinListBody() const
{
    CYKStringA body = "uinlist=";
    for (size_t i = 0; i < m_vecNewInfoUins.size(); ++i) {
        if (i > 0)
            body += '-';
        body += std::to_string(m_vecNewInfoUins[i]);
    }
    return body;
}

// The signature is asked of the host for each request and goes into the cookie only.
void CYKVezzoMsgChannelMgr::SetRequestCookie(const CYKStringW& url) const
{
    CYKStringW cookie = ReplaceAll(kCookieTemplate, L"$uin$", Format(L"%lu", Util::Contact::GetSelfUin()));
    cookie = ReplaceAll(std::move(cookie), L"$key$", Util::Misc::Get32ByteValueAddedSign());
    InternetSetCookieW(url.c_str(), nullptr, cookie.c_str());
}

// Every userinfo element of the document is one item; one without a valid user number is skipped.
HRESULT CYKVezzoMsgChannelMgr::ParseInfoXml(const CYKStringW& path, std::vector<DWORD>& list)
{
    if (!FS::IsFileExist(path))
        return E_FAIL;
    const ComPtr<IXMLDOMDocument> document = Util::FS::LoadXmlByName(path);
    ComPtr<IXMLDOMNodeList> nodes;
    if (!document || FAILED(document->selectNodes(CYKBSTR(L"//userinfo"), &nodes)) || !nodes)
        return E_FAIL;
    for (ComPtr<IXMLDOMNode> node; nodes->nextNode(node.ReleaseAndGetAddressOf()) == S_OK && node;) {
        bool hasUin = false;
        const CYKStringW uinText = ChildText(node.Get(), L"uin", &hasUin);
        if (!hasUin || Util::Misc::CheckUinValid(uinText) != Util::Misc::UinCheck::Valid)
            continue;
        MsgChannelInfoItem item;
        item.uin = Util::Convert::StringToDWord(uinText);
        item.type = Util::Convert::StringToDWord(Util::Convert::XmlToString(ChildText(node.Get(), L"type")));
        item.title = Util::Convert::XmlToString(ChildText(node.Get(), L"title"));
        item.titleurl = Util::Convert::XmlToString(ChildText(node.Get(), L"titleurl"));
        item.text = Util::Convert::XmlToString(ChildText(node.Get(), L"text"));
        item.texturl = Util::Convert::XmlToString(ChildText(node.Get(), L"texturl"));
        list.push_back(item.uin);
        SaveMsgChannelInfo(item);
    }
    return S_OK;
}

// The new item, not yet clicked nor shown anywhere. "bHasNewInfo" stays as the time-stamp reply set it, so that the
// news is flagged until a reader clears it.
void CYKVezzoMsgChannelMgr::SaveMsgChannelInfo(const MsgChannelInfoItem& item)
{
    ComPtr<IYKData> record;
    if (FAILED(GetMsgChannelInfo(item.uin, &record)) || !record) {
        VEZZO_LOG_ASSERT(L"保存消息通道信息失败");
        return;
    }
    record->Set(MsgChannelKey::Title, item.title);
    record->Set(MsgChannelKey::TitleUrl, item.titleurl);
    record->Set(MsgChannelKey::Text, item.text);
    record->Set(MsgChannelKey::TextUrl, item.texturl);
    record->Set(MsgChannelKey::ClickFlag, false);
    record->Set(MsgChannelKey::Type, item.type);
    record->Set(MsgChannelKey::ShowedInChatFrame, false);
    record->Set(MsgChannelKey::ShowedInContactList, false);
    if (const std::optional<DWORD> serverTS = Bag::Find<DWORD>(record, MsgChannelKey::ServerTS))
        record->Set(MsgChannelKey::LocalTS, *serverTS);
    PutRecord(item.uin, record.Get());
}

void CYKVezzoMsgChannelMgr::UpdateUI(std::vector<DWORD>& list)
{
    for (const DWORD uin : list) {
        FireExtensions<IYKVezzoMsgChannelEvt>(
            VEZZO_HERE, L"OnFriendMsgChannelUpdate(vecUinList[i],0)",
            [uin](IYKVezzoMsgChannelEvt* sink) { sink->OnFriendMsgChannelUpdate(uin, 0); });
    }
    list.clear();
}

HRESULT CYKVezzoMsgChannelMgr::CommitStore()
{
    const ComPtr<IHostDataStore> store = OpenMsgChannelStore();
    return store ? store->Commit() : E_FAIL;
}

// Record values

void CYKVezzoMsgChannelMgr::SetServerTS(DWORD uin, DWORD timeStamp)
{
    SetRecordValue(uin, MsgChannelKey::ServerTS, timeStamp);
}

void CYKVezzoMsgChannelMgr::SetHasNewInfo(DWORD uin, BOOL hasNew)
{
    SetRecordValue(uin, MsgChannelKey::HasNewInfo, hasNew != FALSE);
}

void CYKVezzoMsgChannelMgr::SetRecordValue(DWORD uin, LPCWSTR key, const YKValue& value)
{
    ComPtr<IYKData> record;
    if (FAILED(GetMsgChannelInfo(uin, &record)) || !record)
        return;
    record->Set(key, value);
    PutRecord(uin, record.Get());
}

void CYKVezzoMsgChannelMgr::PutRecord(DWORD uin, IYKData* record)
{
    if (m_pStore)
        m_pStore->PutRecord(uin, record);
}

DWORD CYKVezzoMsgChannelMgr::GetLocalTS(DWORD uin)
{
    ComPtr<IYKData> record;
    if (FAILED(GetMsgChannelInfo(uin, &record)) || !record)
        return 0;
    return Bag::Get<DWORD>(record, MsgChannelKey::LocalTS, 0);
}

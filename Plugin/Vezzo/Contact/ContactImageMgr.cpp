#include "Contact/ContactImageMgr.h"

#include "Contact/ContactImageCmdCodec.h"
#include "Core/ExtensionList.h"
#include "Core/HostAccess.h"
#include "Core/Log.h"
#include "Include/IPelmoShow.h"
#include "Services/IVezzoFileMgr.h"

namespace {

constexpr wchar_t kImageStore[] = L"Image";

// The image type shown for someone of whom nothing is known yet.
constexpr BYTE kDefaultType = ImageType::System;

BYTE ReadByte(IYKData* record, LPCWSTR key, BYTE fallback)
{
    return Bag::Get<BYTE>(record, key, fallback);
}

// Whether the contact's client can be asked for his image type.
bool CanBeAsked(DWORD uin)
{
    const RelationType relation = Util::Contact::GetRTypeByUin(uin);
    return (relation == RelationType::Friend || relation == RelationType::Stranger) &&
           Util::Contact::GetIMVersion(uin) >= CContactImageMgr::kFirstAskableVersion && Util::Contact::IsOnline(uin) &&
           Util::Contact::IsAllowSendCCCmd(uin);
}

} // namespace

CContactImageMgr::CContactImageMgr() = default;

CContactImageMgr::~CContactImageMgr()
{
    m_mapPendingUpdate.clear();
    m_setRecentUpdate.clear();
    m_setHadSendCC.clear();
    m_mapWaitReply.clear();
}

// Component

STDMETHODIMP CContactImageMgr::OnInit()
try {
    const auto stores = Util::Core::GetService<IHostDataStores>();
    if (!stores)
        return E_FAIL;
    ComPtr<IHostDataStore> store;
    // What a contact shows is the logged-in user's own business.
    if (FAILED(stores->OpenStore(Util::Core::GetPluginName().c_str(), kImageStore, StoreScope::User, &store)) || !store)
        return E_FAIL;
    m_store = store;
    Util::Core::Advise(__uuidof(IYKModeMgrExt), GUID_NULL, nullptr, m_modeMgr);
    Util::Core::Advise(__uuidof(IModeEvent), GUID_NULL, nullptr, m_modeEvent);
    Util::Core::Advise(__uuidof(IYKIMContactInfoEvt), GUID_NULL, nullptr, m_contactInfo);
    YKTimer::SetInterval(kReplayIntervalMs, m_timer, kReplayTimerId);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CContactImageMgr::OnUnInit()
{
    m_store.Reset();
    Util::Core::Unadvise(__uuidof(IYKModeMgrExt), m_modeMgr);
    Util::Core::Unadvise(__uuidof(IModeEvent), m_modeEvent);
    Util::Core::Unadvise(__uuidof(IYKIMContactInfoEvt), m_contactInfo);
    YKTimer::EraseTimerCallback(m_timer, YKTimer::kAllIds);
    // A request still on its way ends in nothing.
    m_replySink.Unbind();
    return S_OK;
}

STDMETHODIMP CContactImageMgr::GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension)
{
    if (point != __uuidof(IYKCCReceiverEx))
        return E_FAIL;
    return Com::HandOut(m_ccReceiver.Get(), extension);
}

// Records

bool CContactImageMgr::IsPelmoUserByData(DWORD uin, IYKData* record)
{
    if (uin == Util::Contact::GetSelfUin())
        return Util::Contact::GetIMProduct(uin) == IMProduct::Pelmo;
    if (!record)
        return false;
    const BYTE product = ReadByte(record, ContactRecord::ProductType, 0);
    return product == IMProduct::Pelmo ||
           (product == IMProduct::Main && ReadByte(record, ContactRecord::Mode, 0) == IMMode::Pelmo);
}

ComPtr<IYKData> CContactImageMgr::FindStoredRecord(DWORD uin) const
{
    ComPtr<IYKData> record;
    if (m_store && SUCCEEDED(m_store->GetRecord(uin, &record)))
        return record;
    return nullptr;
}

STDMETHODIMP CContactImageMgr::GetContactData(DWORD uin, IYKData** record)
try {
    if (!record)
        return E_POINTER;
    *record = nullptr;
    if (!m_store)
        return E_FAIL;
    ComPtr<IYKData> stored = FindStoredRecord(uin);
    if (!stored && (FAILED(m_store->OpenRecord(uin, &stored)) || !stored))
        return E_FAIL;

    bool changed = false;
    if (!Bag::Find<BYTE>(stored, ContactRecord::ImageType)) {
        stored->Set(ContactRecord::ImageType, kDefaultType);
        changed = true;
    }
    // The shown type is not kept from one run to the next, so this is the record's first use in the run.
    if (!Bag::Find<BYTE>(stored, ContactRecord::DisplayImageType)) {
        const struct {
            LPCWSTR key;
            BYTE host;
            BYTE fallback;
        } fields[] = {
            {ContactRecord::ProductType, Util::Contact::GetIMProduct(uin), IMProduct::Main},
            {ContactRecord::Mode, Util::Contact::GetMode(uin), IMMode::Standard},
        };
        for (const auto& [key, host, fallback] : fields) {
            const BYTE kept = ReadByte(stored.Get(), key, 0);
            // What the host does not know yet leaves what is stored.
            const BYTE wanted = host != 0 ? host : (kept == 0 ? fallback : kept);
            if (wanted != kept) {
                stored->Set(key, wanted);
                changed = true;
            }
        }
        stored->Set(ContactRecord::DisplayImageType, kDefaultType);
        UpdateDisplayImageType(uin, stored.Get(), FALSE);
    }
    if (changed)
        Commit();
    *record = stored.Detach();
    return S_OK;
}
COM_CATCH_RETURN()

void CContactImageMgr::UpdateDisplayImageType(DWORD uin, IYKData* record, BOOL fire)
{
    // A record without a shown type is one not yet used in this run. Its first use asks the host which client the
    // contact runs before working the type out; a type written now, from what an earlier run stored, would skip that.
    const std::optional<BYTE> kept = record ? Bag::Find<BYTE>(record, ContactRecord::DisplayImageType) : std::nullopt;
    if (!kept)
        return;
    const BYTE shown = *kept;
    BYTE type = ReadByte(record, ContactRecord::ImageType, kDefaultType);
    const bool selfPelmo = IsPelmoUserByData(Util::Contact::GetSelfUin(), nullptr);
    if (uin == Util::Contact::GetSelfUin()) {
        if (!selfPelmo)
            type = ImageType::Avatar;
    } else {
        const bool contactPelmo = IsPelmoUserByData(uin, record);
        // The cases stay apart, in the order that decides between them.
        if (selfPelmo && !contactPelmo)
            type = ImageType::System; // NOLINT(bugprone-branch-clone)
        else if (!selfPelmo && !contactPelmo)
            type = ImageType::Avatar;
        else if (!selfPelmo && type == ImageType::Custom)
            // This client cannot fetch a custom picture.
            type = ImageType::System;
    }
    if (type == shown)
        return;
    record->Set(ContactRecord::DisplayImageType, type);
    if (!fire)
        return;
    FireExtensions<IContactImageEvt>(VEZZO_HERE, L"OnImageTypeUpdate(dwUin, cDisplayImageTypeNew)",
                                     [&](IContactImageEvt* listener) { listener->OnImageTypeUpdate(uin, type); });
}

// Queries and changes

STDMETHODIMP CContactImageMgr::GetDisplayImageType(DWORD uin, BYTE* type)
try {
    if (!type)
        return E_FAIL;
    if (Util::Misc::Farvio::IsFarvioUser(uin)) {
        *type = ImageType::Avatar;
        return S_OK;
    }
    ComPtr<IYKData> record;
    if (FAILED(GetContactData(uin, &record)) || !record)
        return E_FAIL;
    *type = ReadByte(record.Get(), ContactRecord::DisplayImageType, kDefaultType);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CContactImageMgr::IsPelmoUser(DWORD uin, BOOL* pelmoUser)
try {
    ComPtr<IYKData> record;
    if (!pelmoUser || FAILED(GetContactData(uin, &record)) || !record)
        return E_FAIL;
    *pelmoUser = IsPelmoUserByData(uin, record.Get());
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CContactImageMgr::SetImageType(DWORD uin, BYTE type)
try {
    ComPtr<IYKData> record;
    if (FAILED(GetContactData(uin, &record)) || !record)
        return E_FAIL;
    if (ReadByte(record.Get(), ContactRecord::ImageType, ImageType::Unknown) != type) {
        record->Set(ContactRecord::ImageType, type);
        Commit();
    }
    UpdateDisplayImageType(uin, record.Get(), TRUE);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CContactImageMgr::SetSelfContactImage(BYTE type, IYKData* info)
try {
    if (!info || type == 0 || type > ImageType::Avatar)
        return E_INVALIDARG;
    if (type == ImageType::System || type == ImageType::Custom) {
        const auto pelmoShow = Util::Core::GetService<IPelmoShow>();
        if (!pelmoShow)
            return E_INVALIDARG;
        pelmoShow->SetSelfInfo(info);
    }
    SetImageType(Util::Contact::GetSelfUin(), type);
    return S_OK;
}
COM_CATCH_RETURN()

// Refreshes

void CContactImageMgr::RefreshAvatar(DWORD uin, BOOL force)
{
    if (const auto files = Util::Core::GetService<IVezzoFileMgr>())
        files->UpdateVezzo(uin, force);
}

STDMETHODIMP CContactImageMgr::UpdateContactImage(DWORD uin, BOOL force)
try {
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    VEZZO_PERF_SCOPE(1, L"*.CContactImageMgr::UpdateContactImage");
    VEZZO_LOG(LogKey::Vezzo, L"刷新Vezzo(UpdateContactImage),UIN=%lu, ForceUpdate=%d", uin, force);

    if (!force && m_setRecentUpdate.contains(uin)) {
        m_mapPendingUpdate[uin] = FALSE;
        return S_OK;
    }
    m_setRecentUpdate.insert(uin);
    m_mapPendingUpdate.erase(uin);

    if (uin != Util::Contact::GetSelfUin()) {
        const bool hadSendCC = m_setHadSendCC.contains(uin);
        VEZZO_LOG(LogKey::Vezzolog, L"Vezzo更新:开始更新形象逻辑；dwUin = %lu, bHadSendCC = %d", uin,
                  hadSendCC ? 1 : 0);
        if (!hadSendCC && CanBeAsked(uin)) {
            RETURN_IF_FAILED(SendImageTypePull(uin));
            VEZZO_LOG(LogKey::Vezzolog, L"Vezzo更新:发送CC消息，拉取对方形象类型，等待应答....");
            m_setHadSendCC.insert(uin);
            m_mapWaitReply[uin] = force;
            return S_OK;
        }
    }
    BYTE shown = ImageType::Unknown;
    GetDisplayImageType(uin, &shown);
    if (shown != ImageType::Avatar)
        return S_OK;
    if (uin != Util::Contact::GetSelfUin())
        VEZZO_LOG(LogKey::Vezzolog, L"Vezzo更新:直接触发更新逻辑");
    RefreshAvatar(uin, force);
    return S_OK;
}
COM_CATCH_RETURN()

HRESULT CContactImageMgr::SendImageTypePull(DWORD uin)
{
    using namespace ContactImageCmd;
    const ComPtr<IYKData> command = Util::Data::CreateYKData({{kCommandNumber, kImageTypePull}, {kToUin, uin}});
    ComPtr<IYKCmdCodec> codec;
    if (FAILED(CreateCmdCodec<CImageTypePullCmdCodec>(&codec)))
        return E_FAIL;
    const auto sender = Util::Core::GetService<IHostCCSender>();
    if (!sender || FAILED(sender->Send(command.Get(), codec.Get(), m_replySink)))
        return E_FAIL;
    return S_OK;
}

HRESULT CContactImageMgr::OnTimer(UINT)
{
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    // Each refresh takes its own entry out of the map.
    const std::map<DWORD, BOOL> pending = m_mapPendingUpdate;
    size_t replayed = 0;
    for (const auto& [uin, force] : pending) {
        if (replayed++ == kReplaysPerTick)
            break;
        m_setRecentUpdate.erase(uin);
        UpdateContactImage(uin, force);
    }
    return S_OK;
}

// Other clients

HRESULT CContactImageMgr::OnCCExDataCome(WORD command, IYKData* header, IYKBuffer* body)
{
    switch (command) {
    case ContactImageCmd::kImageTypePull:
        return OnImageTypePull(header);
    case ContactImageCmd::kContactImage:
        return OnContactImage(header, body);
    default:
        return E_NOTIMPL;
    }
}

HRESULT CContactImageMgr::OnImageTypePull(IYKData* header)
{
    const std::optional<DWORD> from = Bag::Find<DWORD>(header, ContactImageCmd::kFromUin);
    if (!from)
        return E_FAIL;
    VEZZO_LOG(LogKey::Vezzolog, L"Vezzo更新:收到%lu发来的CC消息形象类型拉取请求", *from);
    if (const auto pelmoShow = Util::Core::GetService<IPelmoShow>())
        pelmoShow->SendContactImage(*from);
    return S_OK;
}

HRESULT CContactImageMgr::OnContactImage(IYKData* header, IYKBuffer* body)
{
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    ComPtr<IYKCmdCodec> codec;
    ComPtr<IYKData> answer;
    if (FAILED(CreateCmdCodec<CContactImageCmdCodec>(&codec)) || FAILED(codec->DecodeBuffer(body, &answer)) || !answer)
        return E_FAIL;
    const std::optional<DWORD> from = Bag::Find<DWORD>(header, ContactImageCmd::kFromUin);
    if (!from)
        return E_FAIL;
    const BYTE type = ReadByte(answer.Get(), ContactImageCmd::kImageType, ImageType::System);
    // Before the record is looked at, so that an answer of no known type leaves no trace, not even a new record.
    if (type != ImageType::System && type != ImageType::Custom && type != ImageType::Avatar) {
        VEZZO_LOG_ASSERT(L"Vezzo更新:%lu应答的形象类型%d不正确", *from, type);
        return E_FAIL;
    }
    ComPtr<IYKData> record;
    if (FAILED(GetContactData(*from, &record)) || !record)
        return E_FAIL;
    const BYTE old = ReadByte(record.Get(), ContactRecord::ImageType, ImageType::System);
    VEZZO_LOG(LogKey::Vezzolog, L"Vezzo更新:收到%lu发来的CC消息形象类型拉取请求应答，其形象类型为%d", *from, type);

    if (type == ImageType::Avatar) {
        const auto files = Util::Core::GetService<IVezzoFileMgr>();
        if (!files)
            return E_FAIL;
        const auto waiting = m_mapWaitReply.find(*from);
        // An answer nobody asked for is news all the same.
        const BOOL force = waiting != m_mapWaitReply.end() ? waiting->second : TRUE;
        if (waiting != m_mapWaitReply.end())
            m_mapWaitReply.erase(waiting);
        files->UpdateVezzo(*from, force);
        SetImageType(*from, ImageType::Avatar);
        return S_OK;
    }
    const auto pelmoShow = Util::Core::GetService<IPelmoShow>();
    if (!pelmoShow)
        return E_FAIL;
    pelmoShow->ReceivePelmoShow(*from, answer.Get());
    m_mapWaitReply.erase(*from);
    // A custom picture counts once its file is here, which the second client's service decides.
    if (type == ImageType::System || old == ImageType::Custom)
        SetImageType(*from, type);
    return S_OK;
}

HRESULT CContactImageMgr::OnTimeout(IYKData* request)
{
    const DWORD uin = Bag::Get<DWORD>(request, ContactImageCmd::kToUin, 0);
    if (uin == 0)
        return S_OK;
    VEZZO_LOG(LogKey::Vezzolog, L"Vezzo更新:CC消息应答超时，直接触发%lu的形象拉取", uin);
    const auto files = Util::Core::GetService<IVezzoFileMgr>();
    if (!files)
        return E_FAIL;
    files->UpdateVezzo(uin, FALSE);
    return S_OK;
}

// Host changes, for records already stored

void CContactImageMgr::UpdateMode(DWORD uin)
{
    const BYTE mode = Util::Contact::GetMode(uin);
    const ComPtr<IYKData> record = FindStoredRecord(uin);
    if (!record || mode == 0 || mode == ReadByte(record.Get(), ContactRecord::Mode, 0))
        return;
    record->Set(ContactRecord::Mode, mode);
    UpdateDisplayImageType(uin, record.Get(), TRUE);
    Commit();
}

HRESULT CContactImageMgr::OnModeUpdate(DWORD uin)
{
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    UpdateMode(uin);
    return S_OK;
}

HRESULT CContactImageMgr::OnModeChange()
{
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    if (!m_store)
        return E_FAIL;
    UpdateMode(Util::Contact::GetSelfUin());
    std::vector<DWORD> uins;
    m_store->GetKeys(&uins);
    // This client's own mode decides what every contact shows.
    for (const DWORD uin : uins)
        UpdateDisplayImageType(uin, FindStoredRecord(uin).Get(), TRUE);
    return S_OK;
}

HRESULT CContactImageMgr::OnIMContactInfoEvt(DWORD kind, DWORD uin)
{
    if (kind != ContactInfoEvent::Product)
        return S_OK;
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    const BYTE product = Util::Contact::GetIMProduct(uin);
    const ComPtr<IYKData> record = FindStoredRecord(uin);
    if (!record || product == 0 || product == ReadByte(record.Get(), ContactRecord::ProductType, 0))
        return S_OK;
    record->Set(ContactRecord::ProductType, product);
    UpdateDisplayImageType(uin, record.Get(), TRUE);
    Commit();
    return S_OK;
}

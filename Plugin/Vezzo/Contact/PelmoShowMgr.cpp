#include "Contact/PelmoShowMgr.h"

#include "Contact/ContactImageCmdCodec.h"
#include "Core/ExtensionList.h"
#include "Core/HostAccess.h"
#include "Core/Log.h"
#include "Include/IContactImageMgr.h"
#include "Sdk/Client.h"
#include "Sdk/Contacts.h"
#include "Sdk/Files.h"
#include "Sdk/Udp.h"

namespace {

ComPtr<IYKData> RecordOf(DWORD uin)
{
    const auto images = Util::Core::GetService<IContactImageMgr>();
    ComPtr<IYKData> record;
    if (!images || FAILED(images->GetContactData(uin, &record)))
        return nullptr;
    return record;
}

void CommitRecords()
{
    if (const auto images = Util::Core::GetService<IContactImageMgr>())
        images->Commit();
}

void SetImageType(DWORD uin, BYTE type)
{
    if (const auto images = Util::Core::GetService<IContactImageMgr>())
        images->SetImageType(uin, type);
}

void FireSystemIndex(DWORD uin, BYTE index, LPCWSTR callText)
{
    FireExtensions<IPelmoShowEvt>(VEZZO_HERE, callText,
                                  [&](IPelmoShowEvt* listener) { listener->OnSystemIndexUpdate(uin, index); });
}

void FireCustomFile(DWORD uin, const CYKStringW& path, LPCWSTR callText)
{
    const CYKBSTR text(path);
    FireExtensions<IPelmoShowEvt>(VEZZO_HERE, callText,
                                  [&](IPelmoShowEvt* listener) { listener->OnCustomFileUpdate(uin, text); });
}

} // namespace

CPelmoShowMgr::CPelmoShowMgr() = default;

CPelmoShowMgr::~CPelmoShowMgr()
{
    m_beRequested.Unbind();
    m_mapTask.clear();
}

STDMETHODIMP CPelmoShowMgr::OnUnInit()
{
    for (auto& [uin, task] : m_mapTask)
        task->CloseAll();
    m_mapTask.clear();
    return S_OK;
}

STDMETHODIMP CPelmoShowMgr::GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension)
{
    if (point != __uuidof(IYKLongCnnAppBeRequested))
        return E_NOINTERFACE;
    return Com::HandOut(m_beRequested.Get(), extension);
}

CCustomPelmoShowTaskMgr* CPelmoShowMgr::GetOrCreateTask(DWORD uin)
{
    if (uin == 0)
        return nullptr;
    auto& task = m_mapTask[uin];
    if (!task)
        task = std::make_unique<CCustomPelmoShowTaskMgr>(uin);
    return task.get();
}

// Information

STDMETHODIMP CPelmoShowMgr::GetPelmoShowInfo(DWORD uin, IYKData** info)
try {
    if (!info)
        return E_INVALIDARG;
    const ComPtr<IYKData> record = RecordOf(uin);
    if (!record)
        return E_FAIL;
    BYTE index = Bag::Get<BYTE>(record, ContactRecord::PelmoShowIndex, 0);
    CYKStringW path = Bag::GetString(record, ContactRecord::CustomPelmoShow);
    if (!m_bInfoInited) {
        bool changed = false;
        if (!Bag::Find<BYTE>(record, ContactRecord::PelmoShowIndex) && uin == Util::Contact::GetSelfUin()) {
            const int drawn = Util::Sys::Random() % kSystemPictureCount;
            index = static_cast<BYTE>(drawn >= 1 && drawn < kSystemPictureCount ? drawn : 1);
            changed = true;
        }
        // A picture whose file has gone is no picture.
        if (!path.empty() && !FS::IsFileExist(path)) {
            path.clear();
            changed = true;
        }
        if (changed) {
            record->Set(ContactRecord::PelmoShowIndex, index);
            record->Set(ContactRecord::CustomPelmoShow, path);
            CommitRecords();
            if (path.empty() &&
                Bag::Get<BYTE>(record, ContactRecord::ImageType, ImageType::Unknown) == ImageType::Custom)
                SetImageType(uin, ImageType::System);
        }
        m_bInfoInited = TRUE;
    }
    *info = Util::Data::CreateYKData({{PelmoShowInfo::SystemIndex, index}, {PelmoShowInfo::CustomFile, path}}).Detach();
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CPelmoShowMgr::SetSelfInfo(IYKData* info)
try {
    if (!info)
        return E_INVALIDARG;
    const ComPtr<IYKData> record = RecordOf(Util::Contact::GetSelfUin());
    if (!record)
        return E_FAIL;
    if (const auto index = Bag::Find<BYTE>(info, PelmoShowInfo::SystemIndex)) {
        record->Set(ContactRecord::PelmoShowIndex, *index);
        FireSystemIndex(Util::Contact::GetSelfUin(), *index,
                        L"OnSystemIndexUpdate(Util::Contact::GetSelfUin(), cSystemIndex)");
    }
    if (const auto path = Bag::Find<CYKStringW>(info, PelmoShowInfo::CustomFile)) {
        record->Set(ContactRecord::CustomPelmoShow, *path);
        FireCustomFile(Util::Contact::GetSelfUin(), *path,
                       L"OnCustomFileUpdate(Util::Contact::GetSelfUin(), bsCustomFile)");
    }
    CommitRecords();
    return S_OK;
}
COM_CATCH_RETURN()

// The answer to a contact who asked

STDMETHODIMP CPelmoShowMgr::SendContactImage(DWORD toUin)
try {
    using namespace ContactImageCmd;
    if (Util::Contact::GetIMVersion(toUin) < kFirstAnsweredVersion) {
        VEZZO_LOG_AT(LogLevel::Check, LogKey::PelmoShowMgr, L"用户%lu版本不支持SendContactImage", toUin);
        return S_OK;
    }
    if (!Util::Contact::IsAllowSendCCCmd(toUin)) {
        VEZZO_LOG_AT(LogLevel::Check, LogKey::PelmoShowMgr, L"对用户%lu不允许发CC消息SendContactImage", toUin);
        return S_OK;
    }
    const DWORD self = Util::Contact::GetSelfUin();
    const BYTE type = GetContactDisplayImageType(self);
    const ComPtr<IYKData> command = Util::Data::CreateYKData();
    switch (type) {
    case ImageType::System: {
        ComPtr<IYKData> own;
        GetPelmoShowInfo(self, &own);
        command->Set(kImageIndex, Bag::Get<BYTE>(own, PelmoShowInfo::SystemIndex, 0));
        break;
    }
    case ImageType::Custom: {
        ComPtr<IYKData> own;
        GetPelmoShowInfo(self, &own);
        // A file that cannot be read leaves the digest empty, which the contact takes as a different picture.
        CYKBuffer hash;
        Util::FS::GetFileHash(Bag::GetString(own, PelmoShowInfo::CustomFile), &hash);
        command->Set(kFileHash, ComPtr<IYKBuffer>(hash.GetBuffer()));
        break;
    }
    case ImageType::Avatar:
        break;
    default:
        VEZZO_LOG_AT(LogLevel::Check, LogKey::PelmoShowMgr, L"对用户%lu发SendContactImage失败，不正确的Image类型",
                     toUin);
        return S_OK;
    }
    command->Set(kCommandNumber, kContactImage);
    command->Set(kToUin, toUin);
    command->Set(kImageType, type);
    ComPtr<IYKCmdCodec> codec;
    if (FAILED(CreateCmdCodec<CContactImageCmdCodec>(&codec)))
        return E_FAIL;
    const auto sender = Util::Core::GetService<IHostCCSender>();
    if (!sender || FAILED(sender->Send(command.Get(), codec.Get(), nullptr)))
        return E_FAIL;
    return S_OK;
}
COM_CATCH_RETURN()

// A contact's answer, and his picture

STDMETHODIMP CPelmoShowMgr::ReceivePelmoShow(DWORD uin, IYKData* body)
try {
    using namespace ContactImageCmd;
    if (!body)
        return E_INVALIDARG;
    const BYTE type = Bag::Get<BYTE>(body, kImageType, ImageType::Unknown);
    const ComPtr<IYKData> record = RecordOf(uin);
    if (!record)
        return E_FAIL;
    if (type == ImageType::System) {
        const BYTE index = Bag::Get<BYTE>(body, kImageIndex, 0);
        if (index != Bag::Get<BYTE>(record, ContactRecord::PelmoShowIndex, 0)) {
            record->Set(ContactRecord::PelmoShowIndex, index);
            CommitRecords();
            FireSystemIndex(uin, index, L"OnSystemIndexUpdate(dwToUin, cSystemIndexNew)");
        }
        return S_OK;
    }
    if (type != ImageType::Custom)
        return E_FAIL;
    const ComPtr<IYKBuffer> received = Bag::GetBuffer(body, kFileHash);
    const CYKStringW path = Bag::GetString(record, ContactRecord::CustomPelmoShow);
    CYKBuffer local;
    if (!path.empty())
        Util::FS::GetFileHash(path, &local);
    // Either digest missing counts as a different picture.
    if (received && !path.empty() && local.Compare(received.Get()) == 0) {
        SetImageType(uin, ImageType::Custom);
        return S_OK;
    }
    CCustomPelmoShowTaskMgr* const task = GetOrCreateTask(uin);
    if (!task)
        return E_FAIL;
    task->StartRequestForRecving(Bag::Bytes(received));
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CPelmoShowMgr::SetCustomPelmoShow(DWORD uin, BSTR path)
try {
    const ComPtr<IYKData> record = RecordOf(uin);
    if (!record)
        return E_FAIL;
    const CYKStringW file = path ? path : L"";
    record->Set(ContactRecord::CustomPelmoShow, file);
    CommitRecords();
    FireCustomFile(uin, file, L"OnCustomFileUpdate(dwUin, bsCustomFile)");
    SetImageType(uin, ImageType::Custom);
    return S_OK;
}
COM_CATCH_RETURN()

// A contact connects for our picture

HRESULT CPelmoShowMgr::OnBeRequested(REFGUID app, DWORD request, DWORD uin)
{
    if (!Util::Contact::IsAllowSendCCCmd(uin)) {
        VEZZO_LOG_AT(LogLevel::Check, LogKey::PelmoShowLogicMgr, L"对用户%lu不允许发CC消息了", uin);
        return S_OK;
    }
    if (app != PelmoShowPeer::kAppGuid || request == 0)
        return E_FAIL;
    const auto factory = Util::Core::GetService<IHostLongConnectionFactory>();
    if (!factory)
        return S_OK;
    ComPtr<IYKLongConnection> connection;
    if (FAILED(factory->CreateConnection(request, &connection)) || !connection)
        return S_OK;
    ComPtr<IYKLongConnectionInfo> info;
    DWORD peer = 0;
    if (FAILED(connection->GetInfo(&info)) || !info || FAILED(info->GetPeerUin(&peer)))
        return E_FAIL;
    info->SetAppNumber(PelmoShowPeer::kAppNumber);
    CCustomPelmoShowTaskMgr* const task = GetOrCreateTask(peer);
    if (!task)
        return E_FAIL;
    return task->StartAcceptForSending(connection.Get()) ? S_OK : E_FAIL;
}

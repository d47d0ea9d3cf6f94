#include "Contact/CustomPelmoShowTaskMgr.h"

#include "Core/HostAccess.h"
#include "Core/Log.h"
#include "Include/IPelmoShow.h"
#include "Sdk/Contacts.h"
#include "Sdk/Files.h"

#define TASK_LOG(format, ...)                                                                                          \
    VEZZO_LOG_AT(LogLevel::Check, LogKey::CustomPelmoShowTaskMgr, format __VA_OPT__(, ) __VA_ARGS__)

namespace {

// The one request of a connection: the send information that goes with the requester's number.
ComPtr<IYKData> PeerRequestSendInfo()
{
    return Util::Data::CreateYKData({
        {L"wCmd_SendInfo", PelmoShowPeer::kRequestCommand},
        {L"wSeq_SendInfo", WORD{0}},
        {L"cSubCmd_SendInfo", BYTE{0}},
        {L"bNeedEncrpt_SendInfo", false},
        {L"bNeedReply_SendInfo", false},
        {L"cPacketNumPerTime_SendInfo", BYTE{3}},
        {L"cRetryLimit_SendInfo", BYTE{3}},
        {L"cRetryInterval_SendInfo", BYTE{1}},
    });
}

// Decimal digits only: anything else names no user.
std::optional<DWORD> ParseUin(const CYKStringW& text)
{
    if (text.empty() || text.size() > 10 ||
        !std::ranges::all_of(text, [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return std::nullopt;
    const unsigned long long value = std::wcstoull(text.c_str(), nullptr, 10);
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<DWORD>(value);
}

bool StateOf(IYKLongConnection* connection, LongConnectionState* state)
{
    return connection && SUCCEEDED(connection->GetState(state));
}

} // namespace

CYKStringW GetUserDataMiscDir()
{
    return L"UserDataMisc:" + Util::Core::GetPluginName() + L"\\";
}

CYKStringW BufferToString(const BYTE* data, DWORD size)
{
    CYKStringW text(size / sizeof(wchar_t), L'\0');
    if (data && !text.empty())
        std::memcpy(text.data(), data, text.size() * sizeof(wchar_t));
    return text;
}

std::vector<BYTE> StringToBuffer(const CYKStringW& text)
{
    const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    return std::vector<BYTE>(bytes, bytes + text.size() * sizeof(wchar_t));
}

CCustomPelmoShowTaskMgr::CCustomPelmoShowTaskMgr(DWORD peer)
    : m_peer(peer), m_filePath(Format(L"%spelmoshow_%lu.gif", GetUserDataMiscDir(), peer)),
      m_arrivingPath(m_filePath + L".part")
{}

CCustomPelmoShowTaskMgr::~CCustomPelmoShowTaskMgr()
{
    CloseAll();
}

// Receiving side

BOOL CCustomPelmoShowTaskMgr::StartRequestForRecving(std::span<const BYTE> announcedDigest)
{
    if (m_receiver) {
        TASK_LOG(L"StartRequestForRecving当前正在接收Pelmo秀操作：%lu\n", m_peer);
        return FALSE;
    }
    // A connection still being made brings the peer's latest picture, which is the one he last announced.
    m_announcedDigest.assign(announcedDigest.begin(), announcedDigest.end());
    return CreateLongCnnForReceiving();
}

BOOL CCustomPelmoShowTaskMgr::CreateLongCnnForReceiving()
{
    TASK_LOG(L"Creating LongConn.\n");
    if (m_receivingConnection) {
        LongConnectionState state{};
        if (StateOf(m_receivingConnection.Get(), &state) && state < LongConnectionState::Connected)
            return TRUE;
        DropReceivingConnection();
    }
    const auto factory = Util::Core::GetService<IHostLongConnectionFactory>();
    if (!factory)
        return FALSE;
    ComPtr<IYKLongConnection> connection;
    if (FAILED(factory->CreateConnection(0, &connection)) || !connection)
        return FALSE;
    m_receivingConnection = connection;
    connection->Advise(m_receivingSink);

    ComPtr<IYKLongConnectionInfo> info;
    if (FAILED(connection->GetInfo(&info)) || !info)
        return FALSE;
    info->SetAppGuid(PelmoShowPeer::kAppGuid);
    info->SetAppNumber(PelmoShowPeer::kAppNumber);
    info->SetPeerUin(m_peer);
    if (FAILED(connection->RequestHandShake())) {
        // Kept, a connection that never started would pass for one being set up, and turn every later fetch away.
        DropReceivingConnection();
        return FALSE;
    }
    YKTimer::SetTimeout(kTimeoutMs, m_timer, kTimeoutId);
    TASK_LOG(L"RequestHandShake成功.\n");
    return TRUE;
}

HRESULT CCustomPelmoShowTaskMgr::OnHandShakeEvent_Receiver(IYKLongConnection*, HandShakeEvent event)
{
    TASK_LOG(L"OnHandShakeEvent_Receiver, Event:%d", static_cast<int>(event));
    if (event != HandShakeEvent::Started)
        YKTimer::EraseTimerCallback(m_timer, kTimeoutId);
    return S_OK;
}

HRESULT CCustomPelmoShowTaskMgr::OnConnectionEvent_Receiver(IYKLongConnection*, ConnectionEvent event)
{
    if (event != ConnectionEvent::Connected)
        return S_OK;
    TASK_LOG(L"长连接建立成功．\n");
    if (IsConnected(FALSE) && !m_receiver)
        CreateFileTransfer(FALSE);
    if (!m_receivingConnection)
        return S_OK;
    const std::vector<BYTE> request = StringToBuffer(Format(L"%lu", Util::Contact::GetSelfUin()));
    const ComPtr<IYKData> sendInfo = PeerRequestSendInfo();
    return m_receivingConnection->SendData(sendInfo.Get(), request.data(), static_cast<DWORD>(request.size()));
}

HRESULT CCustomPelmoShowTaskMgr::OnFileRequest(IYKFileReceiver* receiver, LPCWSTR offeredName)
{
    // The offered name is the peer's text: the file goes where this task keeps the peer's picture, whatever it says.
    TASK_LOG(L"OnFileRequest, FileName:%s\n", offeredName ? offeredName : L"");
    if (!m_receiver || receiver != m_receiver.Get() || FAILED(m_receiver->AcceptFile(m_arrivingPath.c_str()))) {
        TASK_LOG(L"Accept fail, FileName:%s\n", m_filePath);
        return E_FAIL;
    }
    TASK_LOG(L"Accept Suc, FileName:%s\n", m_filePath);
    return S_OK;
}

HRESULT CCustomPelmoShowTaskMgr::OnReceiveComplete(IYKFileReceiver* receiver, FileTransferResult result)
{
    if (receiver != m_receiver.Get())
        return S_OK;
    if (result == FileTransferResult::Succeeded && KeepArrivedPicture()) {
        TASK_LOG(L"Reveive CustomPelmoShow, Suc.\n");
        if (const auto pelmoShow = Util::Core::GetService<IPelmoShow>())
            pelmoShow->SetCustomPelmoShow(m_peer, CYKBSTR(m_filePath));
    } else {
        TASK_LOG(L"Reveive CustomPelmoShow, Failed.\n");
    }
    DropReceiver();
    DropReceivingConnection();
    return S_OK;
}

bool CCustomPelmoShowTaskMgr::KeepArrivedPicture()
{
    CYKBuffer digest;
    // The peer's answer named the picture by its digest: a file of another digest is not that picture.
    if (!Util::FS::GetFileHash(m_arrivingPath, &digest) || !std::ranges::equal(digest.Bytes(), m_announcedDigest)) {
        TASK_LOG(L"CustomPelmoShow的MD5与对方通知的不符：%lu\n", m_peer);
        FS::DeleteFileW(m_arrivingPath);
        return false;
    }
    if (!FS::MoveFileW(m_arrivingPath, m_filePath)) {
        FS::DeleteFileW(m_arrivingPath);
        return false;
    }
    return true;
}

HRESULT CCustomPelmoShowTaskMgr::OnTimer(UINT id)
{
    if (id != kTimeoutId)
        return S_OK;
    DropReceiver();
    DropReceivingConnection();
    return S_OK;
}

// Sending side

BOOL CCustomPelmoShowTaskMgr::StartAcceptForSending(IYKLongConnection* connection)
{
    if (m_sender) {
        TASK_LOG(L"StartAcceptForSending当前正在发送Pelmo秀操作：%lu\n", m_peer);
        return FALSE;
    }
    if (!connection)
        return FALSE;
    DropSendingConnection();
    m_sendingConnection = connection;
    connection->Advise(m_sendingSink);
    return SUCCEEDED(connection->Accept());
}

HRESULT CCustomPelmoShowTaskMgr::OnHandShakeEvent_Sender(IYKLongConnection*, HandShakeEvent event)
{
    TASK_LOG(L"OnHandShakeEvent_Sender, Event:%d", static_cast<int>(event));
    return S_OK;
}

HRESULT CCustomPelmoShowTaskMgr::OnRecvData_Sender(IYKLongConnection* connection, const BYTE* data, DWORD size)
{
    ComPtr<IYKLongConnectionInfo> info;
    GUID app{};
    if (!connection || FAILED(connection->GetInfo(&info)) || !info || FAILED(info->GetAppGuid(&app)) ||
        app != PelmoShowPeer::kAppGuid)
        return E_FAIL;
    TASK_LOG(L"收到数据．\n");
    if (!data)
        return E_FAIL;
    const std::optional<DWORD> asker = ParseUin(BufferToString(data, size));
    if (asker != m_peer || connection != m_sendingConnection.Get() || !IsConnected(TRUE))
        return S_OK;
    // A request repeated while the picture is on its way is the same request.
    if (m_sender)
        return S_OK;
    if (!CreateFileTransfer(TRUE))
        return S_OK;

    CYKStringW file;
    if (const auto pelmoShow = Util::Core::GetService<IPelmoShow>()) {
        ComPtr<IYKData> own;
        if (SUCCEEDED(pelmoShow->GetPelmoShowInfo(Util::Contact::GetSelfUin(), &own)))
            file = Bag::GetString(own, PelmoShowInfo::CustomFile);
    }
    if (FAILED(m_sender->SendFile(file.c_str()))) {
        TASK_LOG(L"OnFileRequest, 失败发送，文件名：%s\n", file);
        // A sender that failed never completes: held, it would turn away the peer's next request.
        DropSender();
        return S_OK;
    }
    TASK_LOG(L"OnFileRequest, 开始发送，文件名：%s\n", file);
    return S_OK;
}

HRESULT CCustomPelmoShowTaskMgr::OnSendComplete(IYKFileSender* sender, FileTransferResult result)
{
    if (sender != m_sender.Get())
        return S_OK;
    if (result == FileTransferResult::Succeeded)
        TASK_LOG(L"Send CustomPelmoShow, Suc.\n");
    else
        TASK_LOG(L"Send CustomPelmoShow, Failed.\n");
    DropSender();
    return S_OK;
}

// Shared

BOOL CCustomPelmoShowTaskMgr::CreateFileTransfer(BOOL sender)
{
    if (sender) {
        if (!m_sendingConnection)
            return FALSE;
        const auto created = Util::Core::CreateInstance<IYKFileSender>();
        if (!created || FAILED(created->Attach(m_sendingConnection.Get())))
            return FALSE;
        m_sender = created;
        m_sender->Advise(m_senderSink);
        return TRUE;
    }
    if (m_receiver || !m_receivingConnection)
        return FALSE;
    const auto created = Util::Core::CreateInstance<IYKFileReceiver>();
    if (!created || FAILED(created->Attach(m_receivingConnection.Get())))
        return FALSE;
    m_receiver = created;
    m_receiver->Advise(m_receiverSink);
    return TRUE;
}

BOOL CCustomPelmoShowTaskMgr::IsConnected(BOOL sender) const
{
    LongConnectionState state{};
    return StateOf((sender ? m_sendingConnection : m_receivingConnection).Get(), &state) &&
           state == LongConnectionState::Connected;
}

void CCustomPelmoShowTaskMgr::DropReceiver()
{
    if (const auto receiver = std::exchange(m_receiver, nullptr))
        receiver->Unadvise(m_receiverSink);
}

void CCustomPelmoShowTaskMgr::DropReceivingConnection()
{
    if (const auto connection = std::exchange(m_receivingConnection, nullptr)) {
        connection->Unadvise(m_receivingSink);
        connection->Close();
    }
}

void CCustomPelmoShowTaskMgr::DropSender()
{
    if (const auto sender = std::exchange(m_sender, nullptr))
        sender->Unadvise(m_senderSink);
}

void CCustomPelmoShowTaskMgr::DropSendingConnection()
{
    if (const auto connection = std::exchange(m_sendingConnection, nullptr)) {
        connection->Unadvise(m_sendingSink);
        connection->Close();
    }
}

void CCustomPelmoShowTaskMgr::CloseAll()
{
    m_senderSink.Unbind();
    DropSender();
    m_receiverSink.Unbind();
    DropReceiver();
    DropReceivingConnection();
    m_receivingSink.Unbind();
    DropSendingConnection();
    m_sendingSink.Unbind();
    YKTimer::EraseTimerCallback(m_timer, kTimeoutId);
    m_timer.Unbind();
}

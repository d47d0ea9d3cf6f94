// The transfer of a second-client user's custom picture between this client and one peer, both ways. As the
// requester it opens a long connection to the peer, asks with its own user number, and stores the file that comes
// back as the peer's picture once its digest is the one the peer announced; as the owner it accepts the peer's
// connection, checks the request, and sends the own custom picture. The host carries the file; a failed, timed-out or
// mismatched reception leaves the stored picture as it was.
// Owned by CPelmoShowMgr, one per peer, until the service shuts down. User-interface thread.
#pragma once

#include "Core/Holders.h"

#include <span>
#include <vector>

// The folder of the user's own data: "UserDataMisc:" with the plug-in's name and a backslash.
CYKStringW GetUserDataMiscDir();

namespace PelmoShowPeer {
// Every connection of the feature.
inline constexpr GUID kAppGuid = Com::Guid("{00000000-0000-0000-0000-00000000006C}");
constexpr DWORD kAppNumber = 4005;
constexpr WORD kRequestCommand = 15;
} // namespace PelmoShowPeer

// A byte buffer read as UTF-16 text, half as many characters as bytes, and the other way, without the terminator.
CYKStringW BufferToString(const BYTE* data, DWORD size);
std::vector<BYTE> StringToBuffer(const CYKStringW& text);

class CCustomPelmoShowTaskMgr final {
public:
    static constexpr DWORD kTimeoutMs = 20000;
    static constexpr UINT kTimeoutId = 100;

    explicit CCustomPelmoShowTaskMgr(DWORD peer);
    CCustomPelmoShowTaskMgr(const CCustomPelmoShowTaskMgr&) = delete;
    CCustomPelmoShowTaskMgr& operator=(const CCustomPelmoShowTaskMgr&) = delete;
    ~CCustomPelmoShowTaskMgr();

    // Fetches the peer's picture, which is taken only when its MD5 digest is the one given, the digest the peer
    // announced. FALSE while one is being received, or when no connection can be started.
    BOOL StartRequestForRecving(std::span<const BYTE> announcedDigest);
    // Serves the peer's request on the connection that the peer asked for. FALSE while the own picture is being
    // sent, or when the connection cannot be accepted.
    BOOL StartAcceptForSending(IYKLongConnection* connection);
    // Ends everything; later calls of the host reach nothing.
    void CloseAll();

    const CYKStringW& FilePath() const { return m_filePath; }
    // Where a picture lands until its digest has been checked, beside the stored one.
    const CYKStringW& ArrivingPath() const { return m_arrivingPath; }

private:
    BOOL CreateLongCnnForReceiving();
    BOOL CreateFileTransfer(BOOL sender);
    BOOL IsConnected(BOOL sender) const;
    void DropReceiver();
    void DropReceivingConnection();
    void DropSender();
    void DropSendingConnection();
    // Puts the arrived file in the picture's place when it is the announced picture, and clears it away otherwise.
    bool KeepArrivedPicture();

    HRESULT OnRecvData_Sender(IYKLongConnection* connection, const BYTE* data, DWORD size);
    HRESULT OnHandShakeEvent_Sender(IYKLongConnection* connection, HandShakeEvent event);
    HRESULT OnConnectionEvent_Receiver(IYKLongConnection* connection, ConnectionEvent event);
    HRESULT OnHandShakeEvent_Receiver(IYKLongConnection* connection, HandShakeEvent event);
    HRESULT OnFileRequest(IYKFileReceiver* receiver, LPCWSTR offeredName);
    HRESULT OnReceiveComplete(IYKFileReceiver* receiver, FileTransferResult result);
    HRESULT OnSendComplete(IYKFileSender* sender, FileTransferResult result);
    HRESULT OnTimer(UINT id);

    const DWORD m_peer;
    const CYKStringW m_filePath;
    const CYKStringW m_arrivingPath;
    std::vector<BYTE> m_announcedDigest;

    ComPtr<IYKLongConnection> m_sendingConnection;
    CYKLongConnectionSink<CCustomPelmoShowTaskMgr> m_sendingSink{
        this, &CCustomPelmoShowTaskMgr::OnRecvData_Sender, nullptr, &CCustomPelmoShowTaskMgr::OnHandShakeEvent_Sender};
    ComPtr<IYKLongConnection> m_receivingConnection;
    CYKLongConnectionSink<CCustomPelmoShowTaskMgr> m_receivingSink{this, nullptr,
                                                                   &CCustomPelmoShowTaskMgr::OnConnectionEvent_Receiver,
                                                                   &CCustomPelmoShowTaskMgr::OnHandShakeEvent_Receiver};
    ComPtr<IYKFileReceiver> m_receiver;
    CYKFileReceiverSink<CCustomPelmoShowTaskMgr> m_receiverSink{this, &CCustomPelmoShowTaskMgr::OnFileRequest,
                                                                &CCustomPelmoShowTaskMgr::OnReceiveComplete};
    ComPtr<IYKFileSender> m_sender;
    CYKFileSenderSink<CCustomPelmoShowTaskMgr> m_senderSink{this, &CCustomPelmoShowTaskMgr::OnSendComplete};
    CYKTimerCallback<CCustomPelmoShowTaskMgr> m_timer{this, &CCustomPelmoShowTaskMgr::OnTimer};
};

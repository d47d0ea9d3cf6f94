// The objects behind LongConnections.h: a connection with its info, and the transfers that ride on it. A transfer
// is attached to one connection, which hands it the file frames; each unhooks from the other when it goes.
// User-interface thread.
#pragma once

#include "Host/Net/LongConnections.h"
#include "Host/Net/PeerLink.h"

#include <vector>

namespace Host {

class PeerConnection;

class PeerTransfer {
public:
    virtual void OnFrame(BYTE kind, std::span<const BYTE> payload) = 0;
    // The connection has ended, was closed, or has gone.
    virtual void OnConnectionEnded() = 0;
    virtual void OnProgress() {}

protected:
    ~PeerTransfer() = default;
};

class PeerConnection final : public Com::Object<IYKLongConnection> {
public:
    explicit PeerConnection(LongConnections& owner);
    PeerConnection(LongConnections& owner, PeerOffer offer);
    ~PeerConnection() override;

    STDMETHODIMP Advise(IYKLongConnectionSink* sink) override;
    STDMETHODIMP Unadvise(IYKLongConnectionSink* sink) override;
    STDMETHODIMP GetInfo(IYKLongConnectionInfo** info) override;
    STDMETHODIMP GetState(LongConnectionState* state) override;
    STDMETHODIMP RequestHandShake() override;
    STDMETHODIMP Accept() override;
    STDMETHODIMP SendData(IYKData* sendInfo, const BYTE* data, DWORD size) override;
    STDMETHODIMP Close() override;

    void Attach(PeerTransfer* transfer);
    void Detach(PeerTransfer* transfer);
    bool IsConnected() const { return m_state == LongConnectionState::Connected; }
    void SendFrame(BYTE kind, std::span<const BYTE> payload);
    std::shared_ptr<void> HoldWork();
    Loop& EventLoop() { return m_owner.EventLoop(); }

private:
    void Use(std::shared_ptr<PeerLink> link);
    void Receive(BYTE kind, std::span<const BYTE> payload);
    void Ended();
    void Located(std::shared_ptr<PeerLink> link);
    void End(LongConnectionState state);
    // This host vouches for the call no more.
    void EndCall();
    // Posted, and heard only while the connection is open.
    void Notify(std::function<void(IYKLongConnectionSink*)> call);

    LongConnections& m_owner;
    ComPtr<IYKLongConnectionInfo> m_info;
    ComPtr<IYKLongConnectionSink> m_sink;
    LongConnectionState m_state = LongConnectionState::New;
    bool m_closed = false;
    std::shared_ptr<PeerLink> m_link;
    std::shared_ptr<void> m_answerWork;
    std::thread m_locator;
    // While this host vouches for the call.
    std::optional<CallToken> m_call;
    std::vector<PeerTransfer*> m_transfers;
    const std::shared_ptr<PeerConnection*> m_token = std::make_shared<PeerConnection*>(this);
};

} // namespace Host

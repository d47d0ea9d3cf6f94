#include "Host/Net/LongConnections.h"

#include "Host/Base/Journal.h"
#include "Host/Net/PeerConnection.h"
#include "Sdk/Udp.h"

#include <bcrypt.h>
#include <ws2tcpip.h>

#include <sstream>

namespace Host {

ComPtr<IUnknown> MakeFileSender();
ComPtr<IUnknown> MakeFileReceiver();

namespace {

constexpr size_t kHelloSize = sizeof(GUID) + 3 * sizeof(DWORD) + kCallTokenSize;
constexpr size_t kVouchSize = kCallTokenSize + 2 * sizeof(DWORD);
constexpr long kAcceptPollMs = 20;

class ConnectionInfo final : public Com::Object<IYKLongConnectionInfo> {
public:
    GUID app{};
    DWORD appNumber = 0;
    DWORD peer = 0;

    STDMETHODIMP SetAppGuid(REFGUID value) override
    {
        app = value;
        return S_OK;
    }
    STDMETHODIMP GetAppGuid(GUID* value) override
    {
        if (!value)
            return E_POINTER;
        *value = app;
        return S_OK;
    }
    STDMETHODIMP SetAppNumber(DWORD value) override
    {
        appNumber = value;
        return S_OK;
    }
    STDMETHODIMP SetPeerUin(DWORD value) override
    {
        peer = value;
        return S_OK;
    }
    STDMETHODIMP GetPeerUin(DWORD* value) override
    {
        if (!value)
            return E_POINTER;
        *value = peer;
        return S_OK;
    }
};

class Factory final : public Com::Object<IHostLongConnectionFactory> {
public:
    STDMETHODIMP CreateConnection(DWORD request, IYKLongConnection** connection) override
    try {
        if (!connection)
            return E_POINTER;
        *connection = nullptr;
        LongConnections* const owner = LongConnections::Current();
        if (!owner)
            return E_FAIL;
        if (request == 0)
            return Com::HandOut(Com::Make<PeerConnection>(*owner), connection);
        std::optional<PeerOffer> offer = owner->TakeOffer(request);
        if (!offer)
            return E_FAIL;
        return Com::HandOut(Com::Make<PeerConnection>(*owner, std::move(*offer)), connection);
    }
    COM_CATCH_RETURN()
};

// One line to the directory and its one-line answer; nothing when it cannot be reached.
std::optional<std::string> AskDirectory(const std::wstring& address, const std::string& line)
{
    CYKStringW host;
    WORD port = 0;
    if (!Util::Convert::StringToIPPort(address, &host, &port) || port == 0)
        return std::nullopt;
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (handle == INVALID_SOCKET)
        return std::nullopt;
    const DWORD patience = 5000;
    setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&patience), sizeof(patience));
    sockaddr_in to{.sin_family = AF_INET, .sin_port = htons(port)};
    std::optional<std::string> answer;
    if (inet_pton(AF_INET, Util::Convert::UnicodeToUtf8(host).c_str(), &to.sin_addr) == 1 &&
        connect(handle, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0 &&
        send(handle, line.data(), static_cast<int>(line.size()), 0) == static_cast<int>(line.size())) {
        std::string text;
        char c = 0;
        while (text.size() < 64 && recv(handle, &c, 1, 0) == 1 && c != '\n')
            text.push_back(c);
        if (c == '\n')
            answer = text;
    }
    closesocket(handle);
    return answer;
}

} // namespace

LongConnections::LongConnections(Core& core, Loop& loop, DWORD selfUin)
    : m_core(core), m_loop(loop), m_selfUin(selfUin), m_listener(INVALID_SOCKET)
{
    m_core.SetService(ComPtr<IHostLongConnectionFactory>(Com::Make<Factory>()));
    m_core.SetClass(__uuidof(IYKFileSender), MakeFileSender);
    m_core.SetClass(__uuidof(IYKFileReceiver), MakeFileReceiver);

    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET)
        return;
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, SOMAXCONN) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        Journal::Log(L"The host cannot listen for its peers");
        closesocket(listener);
        return;
    }
    m_listener = listener;
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this, listener] {
        while (!m_stopping) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(listener, &readable);
            timeval wait{0, kAcceptPollMs * 1000};
            const int ready = select(0, &readable, nullptr, nullptr, &wait);
            if (ready < 0)
                return;
            if (ready == 0)
                continue;
            const SOCKET peer = accept(listener, nullptr, nullptr);
            if (peer == INVALID_SOCKET)
                continue;
            // The loop outlives this facility, whose destructor stops the thread before it goes; a task still
            // waiting then finds the facility gone.
            m_loop.Post([peer] {
                if (LongConnections* const self = Current())
                    self->Arrived(peer);
                else
                    closesocket(peer);
            });
        }
    });
}

LongConnections::~LongConnections()
{
    m_stopping = true;
    if (m_acceptor.joinable())
        m_acceptor.join();
    if (m_listener != INVALID_SOCKET)
        closesocket(m_listener);
    for (auto& [key, vouching] : m_vouching) {
        if (vouching.finder.joinable())
            vouching.finder.join();
    }
    m_vouching.clear();
    m_offers.clear();
    m_strangers.clear();
}

void LongConnections::SetFinder(Finder finder)
{
    const std::lock_guard guard(m_finderLock);
    m_finder = std::move(finder);
}

bool LongConnections::Join(const std::wstring& directory)
{
    if (m_port == 0)
        return false;
    const auto answer =
        AskDirectory(directory, "HERE " + std::to_string(m_selfUin) + " " + std::to_string(m_port) + "\n");
    if (answer != "OK")
        return false;
    SetFinder([directory](DWORD uin) -> std::optional<WORD> {
        const auto found = AskDirectory(directory, "WHERE " + std::to_string(uin) + "\n");
        unsigned port = 0;
        if (!found || std::sscanf(found->c_str(), "AT %u", &port) != 1 || port == 0 || port > 0xFFFF)
            return std::nullopt;
        return static_cast<WORD>(port);
    });
    return true;
}

std::optional<WORD> LongConnections::Find(DWORD uin) const
{
    Finder finder;
    {
        const std::lock_guard guard(m_finderLock);
        finder = m_finder;
    }
    return finder ? finder(uin) : std::nullopt;
}

std::optional<PeerOffer> LongConnections::TakeOffer(DWORD request)
{
    const auto found = m_offers.find(request);
    if (found == m_offers.end())
        return std::nullopt;
    PeerOffer offer = std::move(found->second);
    m_offers.erase(found);
    return offer;
}

void LongConnections::Arrived(UINT_PTR handle)
{
    const std::shared_ptr<PeerLink> link = PeerLink::Adopt(m_loop, handle);
    m_strangers[link.get()] = link;
    PeerLink* const key = link.get();
    link->Redirect(
        [this, key](BYTE kind, std::span<const BYTE> payload) {
            const auto found = m_strangers.find(key);
            if (found == m_strangers.end())
                return;
            const std::shared_ptr<PeerLink> stranger = found->second;
            m_strangers.erase(found);
            if (kind == PeerFrame::Hello)
                Greeted(stranger, payload);
            else if (kind == PeerFrame::Vouch)
                AnswerVouch(stranger, payload);
            else
                stranger->Stop();
        },
        [this, key] { m_strangers.erase(key); });
    link->Start();
}

void LongConnections::Greeted(const std::shared_ptr<PeerLink>& link, std::span<const BYTE> hello)
{
    if (hello.size() != kHelloSize) {
        link->Stop();
        return;
    }
    PeerOffer offer{.link = link};
    std::memcpy(&offer.app, hello.data(), sizeof(GUID));
    offer.appNumber = *ReadNumber<DWORD>(hello, sizeof(GUID));
    offer.from = *ReadNumber<DWORD>(hello, sizeof(GUID) + 4);
    const DWORD to = *ReadNumber<DWORD>(hello, sizeof(GUID) + 8);
    // A caller who means another user, or names nobody, has reached the wrong host.
    if (to != m_selfUin || offer.from == 0 || offer.from == m_selfUin) {
        link->Stop();
        return;
    }
    // The caller is who he says only when the host of that user has this call under way.
    PeerLink* const key = link.get();
    Vouching& vouching = m_vouching[key];
    vouching.offer = std::move(offer);
    std::memcpy(vouching.token.data(), hello.data() + sizeof(GUID) + 3 * sizeof(DWORD), kCallTokenSize);
    vouching.work = m_loop.BeginWork();
    link->Redirect(nullptr, [this, key] { Vouched(key, false); });
    vouching.finder = std::thread([this, key, from = vouching.offer.from] {
        const std::optional<WORD> port = Find(from);
        std::shared_ptr<PeerLink> voucher = port ? PeerLink::Connect(m_loop, *port) : nullptr;
        m_loop.Post([key, voucher = std::move(voucher)] {
            if (LongConnections* const self = Current())
                self->AskVouch(key, voucher);
            else if (voucher)
                voucher->Stop();
        });
    });
}

void LongConnections::AskVouch(PeerLink* caller, const std::shared_ptr<PeerLink>& voucher)
{
    const auto found = m_vouching.find(caller);
    if (found == m_vouching.end()) {
        if (voucher)
            voucher->Stop();
        return;
    }
    Vouching& vouching = found->second;
    if (vouching.finder.joinable())
        vouching.finder.join();
    if (!voucher || vouching.gone) {
        if (voucher)
            voucher->Stop();
        Vouched(caller, false);
        return;
    }
    vouching.voucher = voucher;
    voucher->Redirect([this, caller](BYTE kind, std::span<const BYTE>) { Vouched(caller, kind == PeerFrame::Vouched); },
                      [this, caller] { Vouched(caller, false); });
    voucher->Start();
    std::vector<BYTE> question(vouching.token.begin(), vouching.token.end());
    PutNumber(question, vouching.offer.from);
    PutNumber(question, m_selfUin);
    voucher->Send(PeerFrame::Vouch, question);
    vouching.work = voucher->HoldWork(kAnswerGraceMs);
}

void LongConnections::Vouched(PeerLink* caller, bool vouched)
{
    const auto found = m_vouching.find(caller);
    if (found == m_vouching.end())
        return;
    // Still looking for the caller's host, which AskVouch then need not ask.
    if (found->second.finder.joinable()) {
        found->second.gone = true;
        return;
    }
    Vouching vouching = std::move(found->second);
    m_vouching.erase(found);
    if (vouching.voucher)
        vouching.voucher->Stop();
    if (!vouched) {
        Journal::Log(L"A peer who says he is " + std::to_wstring(vouching.offer.from) + L" is not, and is refused");
        vouching.offer.link->Stop();
        return;
    }
    Offer(std::move(vouching.offer));
}

void LongConnections::AnswerVouch(const std::shared_ptr<PeerLink>& link, std::span<const BYTE> question)
{
    bool vouched = false;
    if (question.size() == kVouchSize) {
        CallToken token;
        std::memcpy(token.data(), question.data(), kCallTokenSize);
        const auto call = m_calls.find(token);
        vouched = *ReadNumber<DWORD>(question, kCallTokenSize) == m_selfUin && call != m_calls.end() &&
                  call->second == *ReadNumber<DWORD>(question, kCallTokenSize + sizeof(DWORD));
    }
    link->Send(vouched ? PeerFrame::Vouched : PeerFrame::NotVouched, {});
    link->Stop();
}

void LongConnections::BeginCall(const CallToken& token, DWORD to)
{
    m_calls[token] = to;
}

void LongConnections::EndCall(const CallToken& token)
{
    m_calls.erase(token);
}

void LongConnections::Offer(PeerOffer offer)
{
    const std::shared_ptr<PeerLink> link = offer.link;
    link->Redirect(nullptr, nullptr);
    const DWORD request = ++m_lastRequest;
    const GUID app = offer.app;
    const DWORD from = offer.from;
    m_offers.emplace(request, std::move(offer));
    m_core.Fire<IYKLongCnnAppBeRequested>(
        [&](IYKLongCnnAppBeRequested* extension) { extension->OnBeRequested(app, request, from); });
    // Nobody took it: the caller is refused.
    if (const auto left = TakeOffer(request))
        left->link->Stop();
}

// Connection

PeerConnection::PeerConnection(LongConnections& owner) : m_owner(owner), m_info(Com::Make<ConnectionInfo>()) {}

PeerConnection::PeerConnection(LongConnections& owner, PeerOffer offer) : PeerConnection(owner)
{
    auto* const info = static_cast<ConnectionInfo*>(m_info.Get());
    info->app = offer.app;
    info->appNumber = offer.appNumber;
    info->peer = offer.from;
    m_state = LongConnectionState::HandShaking;
    Use(std::move(offer.link));
}

PeerConnection::~PeerConnection()
{
    Close();
}

void PeerConnection::Use(std::shared_ptr<PeerLink> link)
{
    m_link = std::move(link);
    const std::weak_ptr<PeerConnection*> token = m_token;
    m_link->Redirect(
        [token](BYTE kind, std::span<const BYTE> payload) {
            if (const auto self = token.lock())
                (*self)->Receive(kind, payload);
        },
        [token] {
            if (const auto self = token.lock())
                (*self)->Ended();
        },
        [token] {
            if (const auto self = token.lock()) {
                for (PeerTransfer* transfer : std::vector((*self)->m_transfers))
                    transfer->OnProgress();
            }
        });
}

STDMETHODIMP PeerConnection::Advise(IYKLongConnectionSink* sink)
{
    if (!sink)
        return E_INVALIDARG;
    m_sink = sink;
    return S_OK;
}

STDMETHODIMP PeerConnection::Unadvise(IYKLongConnectionSink* sink)
{
    if (sink != m_sink.Get())
        return E_INVALIDARG;
    m_sink.Reset();
    return S_OK;
}

STDMETHODIMP PeerConnection::GetInfo(IYKLongConnectionInfo** info)
{
    return Com::HandOut(m_info, info);
}

STDMETHODIMP PeerConnection::GetState(LongConnectionState* state)
{
    if (!state)
        return E_POINTER;
    *state = m_state;
    return S_OK;
}

STDMETHODIMP PeerConnection::RequestHandShake()
try {
    const auto* info = static_cast<ConnectionInfo*>(m_info.Get());
    if (m_state != LongConnectionState::New || m_closed || info->peer == 0 || info->peer == m_owner.SelfUin())
        return E_FAIL;
    m_state = LongConnectionState::Locating;
    Notify([this](IYKLongConnectionSink* sink) { sink->OnHandShakeEvent(this, HandShakeEvent::Started); });
    m_answerWork = m_owner.EventLoop().BeginWork();
    const std::weak_ptr<PeerConnection*> token = m_token;
    m_locator = std::thread([token, owner = &m_owner, peer = info->peer] {
        const std::optional<WORD> port = owner->Find(peer);
        std::shared_ptr<PeerLink> link = port ? PeerLink::Connect(owner->EventLoop(), *port) : nullptr;
        owner->EventLoop().Post([token, link = std::move(link)] {
            if (const auto self = token.lock())
                (*self)->Located(link);
        });
    });
    return S_OK;
}
COM_CATCH_RETURN()

void PeerConnection::Located(std::shared_ptr<PeerLink> link)
{
    if (m_locator.joinable())
        m_locator.join();
    m_answerWork.reset();
    if (m_closed)
        return;
    if (!link) {
        End(LongConnectionState::Closed);
        Notify([this](IYKLongConnectionSink* sink) { sink->OnHandShakeEvent(this, HandShakeEvent::Failed); });
        return;
    }
    CallToken token;
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, token.data(), kCallTokenSize, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        link->Stop();
        End(LongConnectionState::Closed);
        Notify([this](IYKLongConnectionSink* sink) { sink->OnHandShakeEvent(this, HandShakeEvent::Failed); });
        return;
    }
    m_state = LongConnectionState::HandShaking;
    Use(std::move(link));
    const auto* info = static_cast<ConnectionInfo*>(m_info.Get());
    std::vector<BYTE> hello(sizeof(GUID));
    std::memcpy(hello.data(), &info->app, sizeof(GUID));
    PutNumber(hello, info->appNumber);
    PutNumber(hello, m_owner.SelfUin());
    PutNumber(hello, info->peer);
    hello.insert(hello.end(), token.begin(), token.end());
    m_call = token;
    m_owner.BeginCall(token, info->peer);
    m_link->Start();
    m_link->Send(PeerFrame::Hello, hello);
    m_answerWork = m_link->HoldWork(LongConnections::kAnswerGraceMs);
}

STDMETHODIMP PeerConnection::Accept()
{
    if (m_state != LongConnectionState::HandShaking || m_closed || !m_link || m_locator.joinable())
        return E_FAIL;
    m_link->Send(PeerFrame::Welcome, {});
    m_state = LongConnectionState::Connected;
    Notify([this](IYKLongConnectionSink* sink) { sink->OnHandShakeEvent(this, HandShakeEvent::Accepted); });
    Notify([this](IYKLongConnectionSink* sink) { sink->OnConnectionEvent(this, ConnectionEvent::Connected); });
    return S_OK;
}

STDMETHODIMP PeerConnection::SendData(IYKData* sendInfo, const BYTE* data, DWORD size)
try {
    if ((!data && size != 0) || size > kLargestPeerFrame - sizeof(WORD))
        return E_INVALIDARG;
    if (!IsConnected())
        return E_FAIL;
    std::vector<BYTE> payload;
    PutNumber(payload, Bag::Get<WORD>(sendInfo, L"wCmd_SendInfo", 0));
    payload.insert(payload.end(), data, data + size);
    m_link->Send(PeerFrame::Data, payload);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP PeerConnection::Close()
{
    m_closed = true;
    m_answerWork.reset();
    if (m_locator.joinable())
        m_locator.join();
    End(LongConnectionState::Closed);
    return S_OK;
}

void PeerConnection::EndCall()
{
    if (const auto call = std::exchange(m_call, std::nullopt))
        m_owner.EndCall(*call);
}

void PeerConnection::End(LongConnectionState state)
{
    EndCall();
    m_state = state;
    if (const auto link = std::exchange(m_link, nullptr))
        link->Stop();
    for (PeerTransfer* transfer : std::exchange(m_transfers, {}))
        transfer->OnConnectionEnded();
}

void PeerConnection::Receive(BYTE kind, std::span<const BYTE> payload)
{
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    switch (kind) {
    case PeerFrame::Welcome:
        if (m_state != LongConnectionState::HandShaking)
            return;
        m_answerWork.reset();
        EndCall();
        m_state = LongConnectionState::Connected;
        Notify([this](IYKLongConnectionSink* sink) { sink->OnHandShakeEvent(this, HandShakeEvent::Accepted); });
        Notify([this](IYKLongConnectionSink* sink) { sink->OnConnectionEvent(this, ConnectionEvent::Connected); });
        return;
    case PeerFrame::Refused:
        Ended();
        return;
    case PeerFrame::Data:
        if (IsConnected() && payload.size() >= sizeof(WORD)) {
            std::vector<BYTE> data(payload.begin() + sizeof(WORD), payload.end());
            Notify([this, data = std::move(data)](IYKLongConnectionSink* sink) {
                sink->OnRecvData(this, data.data(), static_cast<DWORD>(data.size()));
            });
        }
        return;
    default:
        if (IsConnected()) {
            for (PeerTransfer* transfer : std::vector(m_transfers))
                transfer->OnFrame(kind, payload);
        }
        return;
    }
}

void PeerConnection::Ended()
{
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    const LongConnectionState was = m_state;
    m_answerWork.reset();
    End(LongConnectionState::Closed);
    if (was == LongConnectionState::Connected)
        Notify([this](IYKLongConnectionSink* sink) { sink->OnConnectionEvent(this, ConnectionEvent::Lost); });
    else if (was != LongConnectionState::Closed)
        Notify([this](IYKLongConnectionSink* sink) { sink->OnHandShakeEvent(this, HandShakeEvent::Failed); });
}

void PeerConnection::Notify(std::function<void(IYKLongConnectionSink*)> call)
{
    const std::weak_ptr<PeerConnection*> token = m_token;
    m_owner.EventLoop().Post([token, call = std::move(call)] {
        const auto self = token.lock();
        if (!self || (*self)->m_closed || !(*self)->m_sink)
            return;
        [[maybe_unused]] const auto alive = Com::KeepAlive(*self);
        const ComPtr<IYKLongConnectionSink> sink = (*self)->m_sink;
        call(sink.Get());
    });
}

void PeerConnection::Attach(PeerTransfer* transfer)
{
    m_transfers.push_back(transfer);
}

void PeerConnection::Detach(PeerTransfer* transfer)
{
    std::erase(m_transfers, transfer);
}

void PeerConnection::SendFrame(BYTE kind, std::span<const BYTE> payload)
{
    if (m_link)
        m_link->Send(kind, payload);
}

std::shared_ptr<void> PeerConnection::HoldWork()
{
    return m_link ? m_link->HoldWork(LongConnections::kAnswerGraceMs) : nullptr;
}

} // namespace Host

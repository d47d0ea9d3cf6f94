#include "Host/Net/Udp.h"

#include "Host/Base/Journal.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace Host {

namespace {

// How often the receiving thread looks whether it should stop, should closing its socket not wake it.
constexpr DWORD kReceivePollMs = 20;
constexpr size_t kLargestDatagram = 65535;

class UdpSender final : public Com::Object<IHostUdpSender> {
public:
    STDMETHODIMP Send(IYKData* request, IYKCmdCodec* codec, IYKNetSendSink* sink) override
    try {
        Udp* const udp = Udp::Current();
        return udp ? udp->Send(request, codec, sink) : E_FAIL;
    }
    COM_CATCH_RETURN()
};

void Put(std::vector<BYTE>& bytes, std::unsigned_integral auto value)
{
    for (size_t left = sizeof(value); left-- > 0;)
        bytes.push_back(static_cast<BYTE>(value >> 8 * left));
}

template <std::unsigned_integral T>
T Read(std::span<const BYTE> bytes, size_t offset)
{
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>(value << 8 | bytes[offset + i]);
    return value;
}

} // namespace

// The socket is shared with the receiving thread, which ends once it is stopped.
struct Udp::Socket {
    SOCKET handle = INVALID_SOCKET;
    std::atomic<bool> stopping = false;

    ~Socket()
    {
        if (handle != INVALID_SOCKET)
            closesocket(handle);
    }
};

Udp::Udp(Core& core, Loop& loop, DWORD selfUin) : m_core(core), m_loop(loop), m_selfUin(selfUin)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    m_core.SetService(ComPtr<IHostUdpSender>(Com::Make<UdpSender>()));
}

Udp::~Udp()
{
    Disconnect();
    // The host is going: what is still owed is never called.
    m_pending.clear();
    WSACleanup();
}

bool Udp::Connect(const std::wstring& address)
{
    Disconnect();
    CYKStringW host;
    WORD port = 0;
    if (!Util::Convert::StringToIPPort(address, &host, &port) || port == 0)
        return false;

    const addrinfo hints{.ai_family = AF_INET, .ai_socktype = SOCK_DGRAM, .ai_protocol = IPPROTO_UDP};
    addrinfo* found = nullptr;
    if (getaddrinfo(Util::Convert::UnicodeToUtf8(host).c_str(), std::to_string(port).c_str(), &hints, &found) != 0 ||
        !found)
        return false;
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> server(found, freeaddrinfo);

    auto socket = std::make_shared<Socket>();
    socket->handle = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (socket->handle == INVALID_SOCKET)
        return false;
    const DWORD poll = kReceivePollMs;
    setsockopt(socket->handle, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&poll), sizeof(poll));
    // Connected, the socket takes datagrams from the server's address alone.
    if (::connect(socket->handle, server->ai_addr, static_cast<int>(server->ai_addrlen)) != 0) {
        Journal::Log(L"The host cannot reach its server at " + address);
        return false;
    }

    m_socket = socket;
    m_receiver = std::thread([socket, loop = &m_loop] {
        std::vector<BYTE> buffer(kLargestDatagram);
        while (!socket->stopping) {
            const int received =
                recv(socket->handle, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0);
            if (received < 0) {
                // A time-out to look at the flag, or a refusal that an earlier datagram met: neither ends the
                // socket.
                const int error = WSAGetLastError();
                if (error == WSAETIMEDOUT || error == WSAECONNRESET || error == WSAEMSGSIZE)
                    continue;
                return;
            }
            loop->Post([weak = std::weak_ptr<Socket>(socket),
                        datagram = std::vector<BYTE>(buffer.begin(), buffer.begin() + received)] {
                Udp* const udp = Udp::Current();
                const auto current = weak.lock();
                if (udp && current && udp->m_socket == current)
                    udp->Receive(datagram);
            });
        }
    });

    m_logIn = NextSequence();
    m_logInWork = m_loop.BeginWork();
    m_logInTimeout = m_loop.After(m_timeoutMs, [this, sequence = m_logIn] { LogInTimedOut(sequence); });
    if (!SendDatagram(DatagramKind::LogIn, 0, m_logIn, {})) {
        Disconnect();
        return false;
    }
    return true;
}

void Udp::Disconnect()
{
    m_connected = false;
    m_logIn = 0;
    m_logInTimeout.reset();
    m_logInWork.reset();
    if (m_socket) {
        m_socket->stopping = true;
        // Wakes the receiving thread, which the poll would end anyway.
        shutdown(m_socket->handle, SD_BOTH);
        if (m_receiver.joinable())
            m_receiver.join();
        m_socket.reset();
    }
    for (auto& [sequence, pending] : m_pending)
        pending.timeout = m_loop.After(0, [this, sequence] { TimeOut(sequence); });
}

bool Udp::IsConnected() const
{
    return m_connected;
}

HRESULT Udp::Send(IYKData* request, IYKCmdCodec* codec, IYKNetSendSink* sink)
{
    if (!request || !codec || !sink)
        return E_INVALIDARG;
    const std::optional<WORD> command = Bag::Find<WORD>(request, L"wCsCmdNo:");
    if (!command)
        return E_INVALIDARG;
    if (!m_connected)
        return E_FAIL;
    ComPtr<IYKBuffer> body;
    RETURN_IF_FAILED(codec->CodeData(request, &body));

    const WORD sequence = NextSequence();
    if (!SendDatagram(DatagramKind::Request, *command, sequence, Bag::Bytes(body)))
        return E_FAIL;
    m_pending[sequence] = {.command = *command,
                           .request = request,
                           .codec = codec,
                           .sink = sink,
                           .timeout = m_loop.After(m_timeoutMs, [this, sequence] { TimeOut(sequence); }),
                           .work = m_loop.BeginWork()};
    return S_OK;
}

WORD Udp::NextSequence()
{
    do
        ++m_lastSequence;
    while (m_lastSequence == 0 || m_lastSequence == m_logIn || m_pending.contains(m_lastSequence));
    return m_lastSequence;
}

bool Udp::SendDatagram(BYTE kind, WORD command, WORD sequence, std::span<const BYTE> body)
{
    if (!m_socket)
        return false;
    std::vector<BYTE> datagram;
    datagram.reserve(kDatagramHeaderSize + body.size());
    Put(datagram, kind);
    Put(datagram, command);
    Put(datagram, sequence);
    Put(datagram, m_selfUin);
    datagram.insert(datagram.end(), body.begin(), body.end());
    if (datagram.size() > kLargestDatagram)
        return false;
    const int sent =
        send(m_socket->handle, reinterpret_cast<const char*>(datagram.data()), static_cast<int>(datagram.size()), 0);
    return sent == static_cast<int>(datagram.size());
}

void Udp::Receive(std::span<const BYTE> datagram)
{
    if (datagram.size() < kDatagramHeaderSize || Read<DWORD>(datagram, 5) != m_selfUin)
        return;
    const BYTE kind = datagram[0];
    const WORD command = Read<WORD>(datagram, 1);
    const WORD sequence = Read<WORD>(datagram, 3);
    const std::span<const BYTE> body = datagram.subspan(kDatagramHeaderSize);

    switch (kind) {
    case DatagramKind::LoggedIn:
        if (sequence != 0 && sequence == m_logIn) {
            m_connected = true;
            m_logIn = 0;
            m_logInTimeout.reset();
            m_logInWork.reset();
        }
        break;
    case DatagramKind::Reply:
        Reply(command, sequence, body);
        break;
    case DatagramKind::SystemMessage: {
        if (!m_connected)
            break;
        const ComPtr<IYKData> header = Util::Data::CreateYKData({{L"dwUin", m_selfUin}});
        const ComPtr<IYKBuffer> message = Util::Data::CreateYKBuffer(body);
        m_core.Fire<IYKSYSReceiver>(
            [&](IYKSYSReceiver* receiver) { receiver->OnSysDataCome(command, header.Get(), message.Get()); });
        break;
    }
    default:
        break;
    }
}

void Udp::Reply(WORD command, WORD sequence, std::span<const BYTE> body)
{
    const auto found = m_pending.find(sequence);
    if (found == m_pending.end() || found->second.command != command)
        return;
    ComPtr<IYKData> reply;
    // A reply too short for its codec is as good as lost: the request waits on for its time-out.
    if (found->second.codec->DecodeBuffer(Util::Data::CreateYKBuffer(body).Get(), &reply) == E_FAIL || !reply)
        return;
    // Out of the table first, since the sink may send again from inside its call.
    const Pending answered = std::move(m_pending.extract(found).mapped());
    answered.sink->OnRecvReply(reply.Get(), answered.request.Get());
}

void Udp::TimeOut(WORD sequence)
{
    auto node = m_pending.extract(sequence);
    if (node.empty())
        return;
    const Pending lost = std::move(node.mapped());
    lost.sink->OnTimeOut(lost.request.Get());
}

void Udp::LogInTimedOut(WORD sequence)
{
    if (sequence != m_logIn)
        return;
    Journal::Log(L"The host's server did not answer the log-in");
    Disconnect();
}

} // namespace Host

namespace Util::Convert {

bool StringToIPPort(const CYKStringW& text, CYKStringW* host, WORD* port)
{
    if (!host || !port)
        return false;
    const size_t colon = text.rfind(L':');
    *host = text.substr(0, colon);
    if (colon == CYKStringW::npos)
        return !host->empty() && *port != 0;
    const CYKStringW digits = text.substr(colon + 1);
    unsigned long value = 0;
    const bool number = !digits.empty() && digits.size() <= 5 &&
                        std::ranges::all_of(digits, [](wchar_t c) { return c >= L'0' && c <= L'9'; }) &&
                        (value = std::stoul(digits)) <= 65535;
    *port = number ? static_cast<WORD>(value) : 0;
    return !host->empty() && *port != 0;
}

} // namespace Util::Convert

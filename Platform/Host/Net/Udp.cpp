/*
 * Talks to a server in datagrams for one user: it logs in, sends requests and commands for other
 * clients, and passes on what comes unasked. The two COM senders only forward to the current Udp.
 * Whatever awaits an answer sits in m_pending under its sequence number, with its sink, codec and
 * timer. Receive matches an answer to its entry, or the timer ends the wait; either way the entry
 * leaves the table before its sink is called, so a sink is called once. Connect must come first,
 * and sending works only after the server has answered the log-in.
 */
#include "Host/Net/Udp.h"

#include "Host/Base/Journal.h"
#include "Host/Net/DatagramSocket.h"
#include "Host/Net/UdpFetcher.h"

namespace Host {

namespace {

// Keeps no Udp of its own: it looks up the current one at each call and returns E_FAIL when there
// is none.
class UdpSender final : public Com::Object<IHostUdpSender> {
public:
    STDMETHODIMP Send(IYKData* request, IYKCmdCodec* codec, IYKNetSendSink* sink) override
    try {
        Udp* const udp = Udp::Current();
        return udp ? udp->Send(request, codec, sink) : E_FAIL;
    }
    COM_CATCH_RETURN()
};

class CCSender final : public Com::Object<IHostCCSender> {
public:
    STDMETHODIMP Send(IYKData* command, IYKCmdCodec* codec, IYKNetSendSink* sink) override
    try {
        Udp* const udp = Udp::Current();
        return udp ? udp->SendCommand(command, codec, sink) : E_FAIL;
    }
    COM_CATCH_RETURN()
};

// Highest byte first: 10001 becomes 00 00 27 11.
void PutDWord(std::vector<BYTE>& bytes, DWORD value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<BYTE>(value >> shift));
}

} // namespace

Udp::Udp(Core& core, Loop& loop, DWORD selfUin) : m_core(core), m_loop(loop), m_selfUin(selfUin)
{
    m_core.SetService(ComPtr<IHostUdpSender>(Com::Make<UdpSender>()));
    m_core.SetService(ComPtr<IHostCCSender>(Com::Make<CCSender>()));
    m_core.SetClass(__uuidof(IUDPFetcher), [this] { return MakeUdpFetcher(m_loop, m_selfUin); });
}

Udp::~Udp()
{
    Disconnect();
    // The host is going: what is still owed is never called.
    m_pending.clear();
}

// True says only that the log-in went out. Until a LoggedIn with the same sequence arrives,
// m_connected stays false and both Send and SendCommand fail.
bool Udp::Connect(const std::wstring& address)
{
    Disconnect();
    m_socket = DatagramSocket::Connect(m_loop, address, [this](std::span<const BYTE> datagram) { Receive(datagram); });
    if (!m_socket)
        return false;
    m_logIn = NextSequence();
    m_logInWork = m_socket->HoldWork(m_loop.BeginWork(), kReplyGraceMs);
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
    m_socket.reset();
    // The sinks hear of the loss from the loop, not from inside this call. The entries stay in the
    // table until then, so NextSequence does not give out their numbers again.
    for (auto& [sequence, pending] : m_pending)
        pending.timeout = m_loop.After(0, [this, key = sequence] { TimeOut(key); });
}

bool Udp::IsConnected() const
{
    return m_connected;
}

// Arguments are checked before the connection, so a bad request gives E_INVALIDARG even when
// offline. If the datagram cannot be sent, no entry is made and the sink is not called: the
// returned error is the only report.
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
                           .work = m_socket->HoldWork(m_loop.BeginWork(), kReplyGraceMs)};
    return S_OK;
}

// The addressee goes in front of the coded command as four bytes. The sink is optional: without
// one no entry is made, and a PassedOn for this sequence finds no match and is dropped.
HRESULT Udp::SendCommand(IYKData* command, IYKCmdCodec* codec, IYKNetSendSink* sink)
{
    if (!command || !codec)
        return E_INVALIDARG;
    const std::optional<WORD> number = Bag::Find<WORD>(command, L"wCmdNo");
    const std::optional<DWORD> to = Bag::Find<DWORD>(command, L"dwToUin");
    if (!number || !to || *to == 0)
        return E_INVALIDARG;
    if (!m_connected)
        return E_FAIL;
    ComPtr<IYKBuffer> coded;
    RETURN_IF_FAILED(codec->CodeData(command, &coded));
    std::vector<BYTE> body;
    PutDWord(body, *to);
    const auto bytes = Bag::Bytes(coded);
    body.insert(body.end(), bytes.begin(), bytes.end());

    const WORD sequence = NextSequence();
    if (!SendDatagram(DatagramKind::ToClient, *number, sequence, body))
        return E_FAIL;
    if (sink) {
        m_pending[sequence] = {.toClient = true,
                               .command = *number,
                               .request = command,
                               .codec = codec,
                               .sink = sink,
                               .timeout = m_loop.After(m_timeoutMs, [this, sequence] { TimeOut(sequence); }),
                               .work = m_socket->HoldWork(m_loop.BeginWork(), kReplyGraceMs)};
    }
    return S_OK;
}

WORD Udp::NextSequence()
{
    // 0 is skipped because m_logIn uses it for no log-in under way: after 65535 the number wraps
    // to 0 and moves on to 1, if that is free.
    do
        ++m_lastSequence;
    while (m_lastSequence == 0 || m_lastSequence == m_logIn || m_pending.contains(m_lastSequence));
    return m_lastSequence;
}

bool Udp::SendDatagram(BYTE kind, WORD command, WORD sequence, std::span<const BYTE> body)
{
    const DatagramHeader header{.kind = kind, .command = command, .sequence = sequence, .uin = m_selfUin};
    return m_socket && m_socket->Send(header.Frame(body));
}

void Udp::Receive(std::span<const BYTE> datagram)
{
    const std::optional<DatagramHeader> header = DatagramHeader::Parse(datagram);
    if (!header || header->uin != m_selfUin)
        return;
    const std::span<const BYTE> body = datagram.subspan(DatagramHeader::kSize);
    switch (header->kind) {
    case DatagramKind::LoggedIn:
        // The test for 0 matters: m_logIn is 0 when no log-in is under way, and a datagram with
        // sequence 0 would otherwise count as its answer. An answer that comes after the time-out
        // fails the comparison.
        if (header->sequence != 0 && header->sequence == m_logIn) {
            m_connected = true;
            m_logIn = 0;
            m_logInTimeout.reset();
            m_logInWork.reset();
        }
        break;
    case DatagramKind::Reply:
        Reply(header->command, header->sequence, body);
        break;
    case DatagramKind::PassedOn:
        CommandReceived(header->command, header->sequence);
        break;
    case DatagramKind::FromClient:
        // Replies need no such test, since they must match an entry in m_pending; a command from
        // another client comes unasked.
        if (m_connected)
            CommandCame(header->command, header->sequence, body);
        break;
    case DatagramKind::SystemMessage: {
        if (!m_connected)
            break;
        const ComPtr<IYKData> bag = Util::Data::CreateYKData({{L"dwUin", m_selfUin}});
        const ComPtr<IYKBuffer> message = Util::Data::CreateYKBuffer(body);
        m_core.Fire<IYKSYSReceiver>(
            [&](IYKSYSReceiver* receiver) { receiver->OnSysDataCome(header->command, bag.Get(), message.Get()); });
        break;
    }
    default:
        break;
    }
}

void Udp::Reply(WORD command, WORD sequence, std::span<const BYTE> body)
{
    const auto found = m_pending.find(sequence);
    // Sequence, sort of entry and command must all agree. A second copy of a reply finds no entry
    // and is dropped.
    if (found == m_pending.end() || found->second.toClient || found->second.command != command)
        return;
    ComPtr<IYKData> reply;
    // A reply too short for its codec is as good as lost: the request waits on for its time-out.
    if (found->second.codec->DecodeBuffer(Util::Data::CreateYKBuffer(body).Get(), &reply) == E_FAIL || !reply)
        return;
    // Out of the table first, since the sink may send again from inside its call.
    const Pending answered = std::move(m_pending.extract(found).mapped());
    answered.sink->OnRecvReply(reply.Get(), answered.request.Get());
}

void Udp::CommandReceived(WORD command, WORD sequence)
{
    const auto found = m_pending.find(sequence);
    if (found == m_pending.end() || !found->second.toClient || found->second.command != command)
        return;
    const Pending received = std::move(m_pending.extract(found).mapped());
    // The sink gets empty data, since the body of a PassedOn is not used; the call itself is the
    // news.
    received.sink->OnRecvReply(Util::Data::CreateYKData().Get(), received.request.Get());
}

// The receipt goes first: the other client has the command once it is here, whatever the extensions make of it.
void Udp::CommandCame(WORD command, WORD sequence, std::span<const BYTE> body)
{
    // Too short to name its sender, so it is dropped without a receipt.
    if (body.size() < sizeof(DWORD))
        return;
    const DWORD from = static_cast<DWORD>(body[0]) << 24 | static_cast<DWORD>(body[1]) << 16 |
                       static_cast<DWORD>(body[2]) << 8 | body[3];
    // Command and sequence are echoed from the datagram. The extensions get the command even if
    // the receipt cannot be sent.
    SendDatagram(DatagramKind::Received, command, sequence, {});
    const ComPtr<IYKData> header = Util::Data::CreateYKData({{L"dwUin", from}});
    const ComPtr<IYKBuffer> message = Util::Data::CreateYKBuffer(body.subspan(sizeof(DWORD)));
    m_core.Fire<IYKCCReceiverEx>(
        [&](IYKCCReceiverEx* receiver) { receiver->OnCCExDataCome(command, header.Get(), message.Get()); });
}

void Udp::TimeOut(WORD sequence)
{
    // The node is empty when the entry has already been answered. Taking it out before the call
    // lets the sink send again from inside it.
    auto node = m_pending.extract(sequence);
    if (node.empty())
        return;
    const Pending lost = std::move(node.mapped());
    lost.sink->OnTimeOut(lost.request.Get());
}

void Udp::LogInTimedOut(WORD sequence)
{
    // A timer left from an earlier attempt must not end a newer one.
    if (sequence != m_logIn)
        return;
    Journal::Log(L"The host's server did not answer the log-in");
    Disconnect();
}

} // namespace Host

namespace Util::Convert {

// Splits at the last colon. Without one, the port passed in serves as the default, so the caller
// must set it: "server" with 8000 in *port gives true and keeps 8000. *host is written even when
// the result is false, as for ":80", where it is empty.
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
    // The limit of five digits keeps stoul from overflowing. 70000 passes it but not the last
    // test, so the port becomes 0 and the result false. Signs and spaces are refused too.
    const bool number = !digits.empty() && digits.size() <= 5 &&
                        std::ranges::all_of(digits, [](wchar_t c) { return c >= L'0' && c <= L'9'; }) &&
                        (value = std::stoul(digits)) <= 65535;
    *port = number ? static_cast<WORD>(value) : 0;
    return !host->empty() && *port != 0;
}

} // namespace Util::Convert

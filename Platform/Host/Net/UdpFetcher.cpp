/*
 * Sends requests over a datagram socket to a server that the caller names, and matches each reply
 * to its request by sequence number. SetServer has to succeed before Send can. A request then
 * waits in m_pending until Receive or TimeOut takes its entry out and calls the callback, so a
 * request is never called back twice. An analyser, when one is set, reads the reply first and
 * decides whether the request ends with it.
 */
#include "Host/Net/UdpFetcher.h"

#include "Host/Net/DatagramSocket.h"
#include "Host/Net/Udp.h"

namespace Host {

namespace {

class UdpFetcher final : public Com::Object<IUDPFetcher> {
public:
    UdpFetcher(Loop& loop, DWORD selfUin) : m_loop(loop), m_selfUin(selfUin) {}

    // What is still owed is never called.
    ~UdpFetcher() override
    {
        // The socket's handler holds a bare pointer to this object, so the socket goes before the
        // map that Receive uses.
        m_socket.reset();
        m_pending.clear();
    }

    STDMETHODIMP SetServer(LPCWSTR host, WORD port) override
    try {
        if (!host)
            return E_INVALIDARG;
        // When Connect gives null the earlier socket is gone too, and Send answers E_FAIL until
        // another call succeeds.
        m_socket =
            DatagramSocket::Connect(m_loop, host, port, [this](std::span<const BYTE> datagram) { Receive(datagram); });
        return m_socket ? S_OK : E_FAIL;
    }
    COM_CATCH_RETURN()

    STDMETHODIMP SetAnalyser(IYKUDPBufferAnalyser* analyser) override
    {
        m_analyser = analyser;
        return S_OK;
    }

    STDMETHODIMP Send(DWORD key, BYTE command, IYKBuffer* body, ICallback* callback) override
    try {
        if (!body || !callback)
            return E_INVALIDARG;
        if (!m_socket)
            return E_FAIL;
        // The count wraps from 65535 to 0, which is skipped, and so is a number that still waits,
        // since reusing it would overwrite that request. After 65535, with 1 still pending, the
        // next is 2.
        do
            ++m_lastSequence;
        while (m_lastSequence == 0 || m_pending.contains(m_lastSequence));
        const WORD sequence = m_lastSequence;
        const DatagramHeader header{
            .kind = DatagramKind::Fetch, .command = command, .sequence = sequence, .uin = m_selfUin};
        // Nothing is recorded before the datagram has gone out, so a failed send leaves neither an
        // entry nor a timer behind.
        if (!m_socket->Send(header.Frame(Bag::Bytes(body))))
            return E_FAIL;
        m_pending[sequence] = {.key = key,
                               .command = command,
                               .body = Util::Data::CreateYKBuffer(Bag::Bytes(body)),
                               .callback = callback,
                               .timeout = m_loop.After(kUdpTimeoutMs, [this, sequence] { TimeOut(sequence); }),
                               .work = m_socket->HoldWork(m_loop.BeginWork(), Udp::kReplyGraceMs)};
        return S_OK;
    }
    COM_CATCH_RETURN()

private:
    struct Pending {
        DWORD key = 0;
        BYTE command = 0;
        ComPtr<IYKBuffer> body;
        ComPtr<ICallback> callback;
        Loop::Timer timeout;
        std::shared_ptr<void> work;
    };

    void Receive(std::span<const BYTE> datagram)
    {
        const std::optional<DatagramHeader> header = DatagramHeader::Parse(datagram);
        if (!header || header->kind != DatagramKind::Fetched || header->uin != m_selfUin)
            return;
        const auto found = m_pending.find(header->sequence);
        if (found == m_pending.end() || found->second.command != header->command)
            return;
        ComPtr<IYKBuffer> content = Util::Data::CreateYKBuffer(datagram.subspan(DatagramHeader::kSize));
        // The callback may let go of this component.
        const ComPtr<UdpFetcher> self(this);
        if (const ComPtr<IYKUDPBufferAnalyser> analyser = m_analyser) {
            ComPtr<IYKData> analysed;
            // A datagram that the analyser cannot read leaves the request waiting.
            if (FAILED(analyser->AnalyseBuffer(found->second.key, header->command, content.Get(), &analysed)) ||
                !analysed)
                return;
            content = Bag::GetBuffer(analysed, L"bufValidContent");
        }
        // The analyser is outside code and may have changed m_pending meanwhile, so the entry is
        // looked up afresh instead of through the earlier iterator.
        const auto answered = m_pending.find(header->sequence);
        if (answered == m_pending.end())
            return;
        // Out of the map before the callback runs, since that may call Send; the local keeps the
        // callback and the body alive meanwhile.
        const Pending request = std::move(m_pending.extract(answered).mapped());
        const ComPtr<IYKData> result = Util::Data::CreateYKData(
            {{L"cUDPCmd", request.command}, {L"bufRequest", request.body}, {L"bufFileContent", content}});
        request.callback->OnCallback(CallbackResult::Succeeded, request.key, result.Get());
    }

    void TimeOut(WORD sequence)
    {
        auto node = m_pending.extract(sequence);
        if (node.empty())
            return;
        const ComPtr<UdpFetcher> self(this);
        // The entry owns the timer that is running this call; held here, it lives until the
        // callback has returned.
        const Pending lost = std::move(node.mapped());
        const ComPtr<IYKData> result =
            Util::Data::CreateYKData({{L"cUDPCmd", lost.command}, {L"bufRequest", lost.body}});
        lost.callback->OnCallback(CallbackResult::Failed, lost.key, result.Get());
    }

    Loop& m_loop;
    const DWORD m_selfUin;
    std::unique_ptr<DatagramSocket> m_socket;
    ComPtr<IYKUDPBufferAnalyser> m_analyser;
    WORD m_lastSequence = 0;
    std::map<WORD, Pending> m_pending;
};

} // namespace

ComPtr<IUnknown> MakeUdpFetcher(Loop& loop, DWORD selfUin)
{
    return ComPtr<IUnknown>(static_cast<IUDPFetcher*>(Com::Make<UdpFetcher>(loop, selfUin).Get()));
}

} // namespace Host

// The file sender and receiver of LongConnections.h.
#include "Host/Net/PeerConnection.h"
#include "Sdk/Files.h"

namespace Host {

namespace {

// What both kinds share: the connection they ride on, the stall watch, and the one completion, always posted.
template <class Interface, class Sink>
class Transfer : public Com::Object<Interface>, public PeerTransfer {
public:
    // The connection must not keep a pointer to a transfer that is gone.
    ~Transfer() override { Unhook(); }

    STDMETHODIMP Attach(IYKLongConnection* connection) override
    {
        // The cast turns away null and any connection that is not a PeerConnection. A transfer
        // takes one connection in its life, since losing it sets m_done.
        auto* const peer = dynamic_cast<PeerConnection*>(connection);
        if (!peer || m_connection || m_done)
            return E_INVALIDARG;
        m_connection = peer;
        peer->Attach(this);
        Attached();
        return S_OK;
    }

    STDMETHODIMP Advise(Sink* sink) override
    {
        if (!sink)
            return E_INVALIDARG;
        // There is one sink at a time; a later one replaces it.
        m_sink = sink;
        return S_OK;
    }

    STDMETHODIMP Unadvise(Sink* sink) override
    {
        if (sink != m_sink.Get())
            return E_INVALIDARG;
        m_sink.Reset();
        return S_OK;
    }

    void OnConnectionEnded() override
    {
        // Cleared first, so that Complete does not call Detach on a connection that is just
        // ending. Complete then falls back on the current loop.
        m_connection = nullptr;
        Complete(FileTransferResult::ConnectionLost);
    }

protected:
    virtual void Attached() {}
    virtual void Report(Sink* sink, FileTransferResult result) = 0;

    // The watch starts again: so long without progress is a stall.
    void Watch()
    {
        if (m_done || !m_connection)
            return;
        // The work is taken once and kept over later restarts of the watch, until Complete lets it
        // go.
        if (!m_work)
            m_work = m_connection->HoldWork();
        // A weak token instead of this: if the transfer is destroyed before the timer fires, the
        // lock fails and nothing is touched.
        const std::weak_ptr<Transfer*> token = m_token;
        m_stall = m_connection->EventLoop().After(kFileTransferStallMs, [token] {
            if (const auto self = token.lock())
                (*self)->Complete(FileTransferResult::Stalled);
        });
    }

    // The first result wins and later ones are dropped. The report is posted, so the sink never
    // hears of the end from inside the call that caused it.
    void Complete(FileTransferResult result)
    {
        if (m_done)
            return;
        m_done = true;
        m_stall.reset();
        m_work.reset();
        // Fetched before Unhook, which clears m_connection.
        Loop* const loop = m_connection ? &m_connection->EventLoop() : (Loop::Current());
        Unhook();
        if (!loop)
            return;
        const std::weak_ptr<Transfer*> token = m_token;
        loop->Post([token, result] {
            const auto self = token.lock();
            // The sink is looked up when the task runs, so one that was unadvised in the meantime
            // hears nothing.
            if (!self || !(*self)->m_sink)
                return;
            [[maybe_unused]] const auto alive = Com::KeepAlive(*self);
            // Report may lead to Unadvise, which empties m_sink; this reference keeps the sink
            // until its call returns.
            const ComPtr<Sink> sink = (*self)->m_sink;
            (*self)->Report(sink.Get(), result);
        });
    }

    // Not owned. It is null before Attach and again after the connection ends or the transfer
    // completes.
    PeerConnection* m_connection = nullptr;
    ComPtr<Sink> m_sink;
    bool m_done = false;

private:
    void Unhook()
    {
        if (const auto connection = std::exchange(m_connection, nullptr))
            connection->Detach(this);
    }

    Loop::Timer m_stall;
    std::shared_ptr<void> m_work;
    // Dies with the transfer, which is how the timer and the posted report learn that it is gone.
    const std::shared_ptr<Transfer*> m_token = std::make_shared<Transfer*>(this);
};

// Sends the offer, all pieces and the end in one go, without waiting for the other side to accept.
// Only the other side's answer, a stall or a lost connection then completes the transfer.
class FileSender final : public Transfer<IYKFileSender, IYKFileSenderSink> {
public:
    STDMETHODIMP SendFile(LPCWSTR path) override
    try {
        // One object sends one file: m_sending is never reset.
        if (!m_connection || !m_connection->IsConnected() || m_sending || m_done || !path || !*path)
            return E_FAIL;
        const auto content = Util::FS::ReadWholeFile(path);
        if (!content || content->size() > kMaxFileTransferSize)
            return E_FAIL;
        m_sending = true;
        const CYKStringW name = Util::FS::GetFileName(path);
        std::vector<BYTE> offer;
        // The offer is the size followed by the name in UTF-16 without a terminator. For "a.txt"
        // that is 4 + 10 = 14 bytes, from which the receiver gets (14 - 4) / 2 = 5 characters.
        PutNumber(offer, static_cast<DWORD>(content->size()));
        const auto* characters = reinterpret_cast<const BYTE*>(name.c_str());
        offer.insert(offer.end(), characters, characters + name.size() * sizeof(wchar_t));
        m_connection->SendFrame(PeerFrame::FileOffer, offer);
        // The last piece may be shorter than the others. An empty file sends no piece, just the
        // offer and the end.
        for (size_t at = 0; at < content->size(); at += kFilePieceSize) {
            const size_t length = std::min<size_t>(kFilePieceSize, content->size() - at);
            m_connection->SendFrame(PeerFrame::FilePiece, std::span(content->data() + at, length));
        }
        m_connection->SendFrame(PeerFrame::FileEnd, {});
        Watch();
        return S_OK;
    }
    COM_CATCH_RETURN()

    void OnFrame(BYTE kind, std::span<const BYTE>) override
    {
        // Before SendFile there is nothing that such an answer could be about.
        if (!m_sending)
            return;
        if (kind == PeerFrame::FileStored)
            Complete(FileTransferResult::Succeeded);
        else if (kind == PeerFrame::FileNotStored)
            Complete(FileTransferResult::NotStored);
    }

    void OnProgress() override
    {
        if (m_sending)
            Watch();
    }

private:
    void Report(IYKFileSenderSink* sink, FileTransferResult result) override { sink->OnComplete(this, result); }

    bool m_sending = false;
};

// Gathers the file in memory and writes it once two things have happened, in either order: the
// last frame has come and AcceptFile has named a path. Both ends call Store, which waits for the
// other.
class FileReceiver final : public Transfer<IYKFileReceiver, IYKFileReceiverSink> {
public:
    // May be called from inside OnFileRequest or after the whole file has come. S_OK means that
    // the path was taken; whether the write worked reaches the sink through OnComplete.
    STDMETHODIMP AcceptFile(LPCWSTR path) override
    try {
        if (!path || !*path || !Util::FS::IsPathNameValid(path))
            return E_INVALIDARG;
        if (!m_offered || m_done)
            return E_FAIL;
        m_path = path;
        Store();
        return S_OK;
    }
    COM_CATCH_RETURN()

    void OnFrame(BYTE kind, std::span<const BYTE> payload) override
    {
        // The sink that Offered calls may drop the last outside reference to this receiver while
        // the frame is still being handled.
        [[maybe_unused]] const auto alive = Com::KeepAlive(this);
        switch (kind) {
        case PeerFrame::FileOffer:
            return Offered(payload);
        case PeerFrame::FilePiece:
            // A piece before the offer or after the end breaks the order.
            if (!m_offered || m_whole)
                return Refuse(FileTransferResult::NotStored);
            // Tested before the insertion, so the content never outgrows the offer: with 10 bytes
            // offered and 8 held, a piece of 3 is refused.
            if (m_content.size() + payload.size() > m_size)
                return Refuse(FileTransferResult::TooLarge);
            m_content.insert(m_content.end(), payload.begin(), payload.end());
            return Watch();
        case PeerFrame::FileEnd:
            // Too few bytes are refused too. An empty file passes, as 0 equals 0.
            if (!m_offered || m_content.size() != m_size)
                return Refuse(FileTransferResult::NotStored);
            // The watch is not restarted here, so the time left to accept runs from the last
            // piece, or from the offer of an empty file.
            m_whole = true;
            return Store();
        default:
            return;
        }
    }

private:
    // The watch begins at once, so an offer that never comes ends as a stall. The sender's begins
    // only in SendFile.
    void Attached() override { Watch(); }

    void Offered(std::span<const BYTE> payload)
    {
        const std::optional<DWORD> size = ReadNumber<DWORD>(payload, 0);
        if (m_offered || !size)
            return Refuse(FileTransferResult::NotStored);
        // Tested before the reserve below, so that an announced size alone cannot claim more
        // memory than the limit.
        if (*size > kMaxFileTransferSize)
            return Refuse(FileTransferResult::TooLarge);
        // The state is complete before the sink is called, because the sink may call AcceptFile at
        // once and that needs m_offered.
        m_offered = true;
        m_size = *size;
        m_content.reserve(m_size);
        Watch();
        // The subtraction counts on the payload holding at least the size. An odd byte at the end
        // is dropped: 7 bytes of name give 3 characters.
        std::wstring name((payload.size() - sizeof(DWORD)) / sizeof(wchar_t), L'\0');
        std::memcpy(name.data(), payload.data() + sizeof(DWORD), name.size() * sizeof(wchar_t));
        if (const ComPtr<IYKFileReceiverSink> sink = m_sink)
            sink->OnFileRequest(this, name.c_str());
    }

    // Once the file is whole and has a place.
    void Store()
    {
        if (!m_whole || m_path.empty() || m_done)
            return;
        const bool stored = Util::FS::WriteWholeFile(m_path, m_content);
        m_content.clear();
        // The answer must go out before Complete, which detaches from the connection.
        if (m_connection)
            m_connection->SendFrame(stored ? PeerFrame::FileStored : PeerFrame::FileNotStored, {});
        Complete(stored ? FileTransferResult::Succeeded : FileTransferResult::NotStored);
    }

    // Frees what has been gathered, tells the sender, then completes. After completion the
    // connection is null, so no second answer is sent.
    void Refuse(FileTransferResult result)
    {
        m_content.clear();
        if (m_connection)
            m_connection->SendFrame(PeerFrame::FileNotStored, {});
        Complete(result);
    }

    void Report(IYKFileReceiverSink* sink, FileTransferResult result) override { sink->OnComplete(this, result); }

    bool m_offered = false;
    bool m_whole = false;
    DWORD m_size = 0;
    std::vector<BYTE> m_content;
    CYKStringW m_path;
};

} // namespace

// The sender starts without a connection; SendFile fails until Attach has been called.
ComPtr<IUnknown> MakeFileSender()
{
    return ComPtr<IUnknown>(static_cast<IYKFileSender*>(Com::Make<FileSender>().Get()));
}

ComPtr<IUnknown> MakeFileReceiver()
{
    return ComPtr<IUnknown>(static_cast<IYKFileReceiver*>(Com::Make<FileReceiver>().Get()));
}

} // namespace Host

/*
 * Plays each shown user as a client of his own, with one datagram socket, one listening stream
 * socket and a thread for each. Show fills a Client, starts it and then tells the peer directory
 * the listener's port and the client's product; m_clients keeps it running until PelmoPeers is
 * destroyed. The datagram thread answers what other users ask through the server, and the peer
 * thread sends the picture to callers in frames. Both threads read the picture's fields without a
 * lock, so these are set before Start and left alone afterwards.
 */
#include "Server/PelmoPeers.h"

#include "Server/Cabinet.h"
#include "Server/PeerDirectory.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace Sandbox {

namespace {

// The datagram kinds of the host's server, and its header: kind, command, sequence, user.
constexpr BYTE kLogIn = 1;
constexpr BYTE kLoggedIn = 2;
constexpr BYTE kToClient = 8;
constexpr BYTE kFromClient = 9;
constexpr BYTE kReceived = 10;
// One byte, two WORDs and a DWORD: 1 + 2 + 2 + 4.
constexpr size_t kHeaderSize = 9;

constexpr WORD kImageTypeRequest = 0xAF;
constexpr WORD kContactImageAnswer = 0xAD;
constexpr BYTE kSystemPicture = 1;
constexpr BYTE kCustomPicture = 2;
constexpr BYTE kSecondClient = 2;

// The frames of a long connection.
constexpr BYTE kHello = 1;
constexpr BYTE kWelcome = 2;
constexpr BYTE kData = 4;
constexpr BYTE kFileOffer = 5;
constexpr BYTE kFilePiece = 6;
constexpr BYTE kFileEnd = 7;
// Serve drops a call whose frame announces more than this, before any memory is taken for the
// payload.
constexpr size_t kLargestFrame = 256 * 1024;
constexpr size_t kPieceSize = 60000;

// The longest single wait on an idle socket, and so how soon an idle thread notices that it is to
// stop.
constexpr DWORD kPollMs = 20;
constexpr DWORD kPatienceMs = 5000;
constexpr wchar_t kOfferedName[] = L"mine.gif";

// Appends the value with its highest byte first. The argument's type decides the width, so a
// size_t has to be cast to DWORD for a four-byte field; the WORD 0x00AF becomes 00 AF.
void Put(std::vector<BYTE>& bytes, std::unsigned_integral auto value)
{
    for (size_t left = sizeof(value); left-- > 0;)
        bytes.push_back(static_cast<BYTE>(value >> 8 * left));
}

// The caller makes sure that four bytes are there from that offset on; nothing is checked here.
DWORD DWordAt(const std::vector<BYTE>& bytes, size_t at)
{
    return DWORD{bytes[at]} << 24 | DWORD{bytes[at + 1]} << 16 | DWORD{bytes[at + 2]} << 8 | bytes[at + 3];
}

sockaddr_in Loopback(WORD port)
{
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port)};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

std::vector<BYTE> Datagram(BYTE kind, WORD command, WORD sequence, DWORD uin, const std::vector<BYTE>& body = {})
{
    std::vector<BYTE> datagram{kind};
    Put(datagram, command);
    Put(datagram, sequence);
    Put(datagram, uin);
    datagram.insert(datagram.end(), body.begin(), body.end());
    return datagram;
}

// A stream may hand over a frame in parts, so this goes on until all of it is there. False when
// the caller hangs up, fails or stays silent past the receive timeout. A size of 0 succeeds at
// once and leaves the vector empty, as for a frame without payload.
bool ReadExactly(SOCKET stream, std::vector<BYTE>& bytes, size_t size)
{
    bytes.resize(size);
    for (size_t at = 0; at < size;) {
        const int received = recv(stream, reinterpret_cast<char*>(bytes.data() + at), static_cast<int>(size - at), 0);
        if (received <= 0)
            return false;
        at += static_cast<size_t>(received);
    }
    return true;
}

// The rewrite sees the finished frame and nothing is recomputed after it, so a length that it
// changes, or makes wrong, goes out as it is.
void SendFrame(SOCKET stream, const PelmoPeers::FrameRewrite* rewrite, BYTE kind, const std::vector<BYTE>& payload = {})
{
    std::vector<BYTE> frame{kind};
    Put(frame, static_cast<DWORD>(payload.size()));
    frame.insert(frame.end(), payload.begin(), payload.end());
    // The pointer is null until RewriteFrames is called, and the function it points to may itself
    // be empty; calling that would throw.
    if (rewrite && *rewrite)
        (*rewrite)(frame);
    if (!frame.empty())
        send(stream, reinterpret_cast<const char*>(frame.data()), static_cast<int>(frame.size()), 0);
}

bool Readable(SOCKET handle)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(handle, &readable);
    // A timeval's second field counts microseconds: 20 ms are 20000.
    timeval wait{0, static_cast<long>(kPollMs) * 1000};
    return select(0, &readable, nullptr, nullptr, &wait) > 0;
}

} // namespace

// Start may fail at any step and leave the rest undone; the destructor copes with each such state,
// so callers just drop the object.
struct PelmoPeers::Client {
    DWORD uin = 0;
    BYTE type = kSystemPicture;
    BYTE index = 0;
    std::string picture;
    std::shared_ptr<const FrameRewrite> rewrite;
    SOCKET datagrams = INVALID_SOCKET;
    sockaddr_in server{};
    SOCKET listener = INVALID_SOCKET;
    WORD port = 0;
    // Start uses it before the threads exist and only the datagram thread does afterwards, so it
    // needs no lock.
    WORD sequence = 0;
    std::atomic<bool> stopping = false;
    std::thread datagramThread;
    std::thread peerThread;

    ~Client()
    {
        // The threads are told to stop and joined before the sockets are closed, since they use
        // those handles until they return. A caller who has gone silent can hold the peer thread
        // in recv for kPatienceMs, and this waits for it.
        stopping = true;
        if (datagramThread.joinable())
            datagramThread.join();
        if (peerThread.joinable())
            peerThread.join();
        if (datagrams != INVALID_SOCKET)
            closesocket(datagrams);
        if (listener != INVALID_SOCKET)
            closesocket(listener);
    }

    // Port 0 lets the system pick both ports; getsockname then reads back the listener's, which
    // the directory has to be told.
    bool Start(WORD udpPort)
    {
        server = Loopback(udpPort);
        datagrams = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in own = Loopback(0);
        int length = sizeof(own);
        if (datagrams == INVALID_SOCKET || listener == INVALID_SOCKET ||
            bind(datagrams, reinterpret_cast<const sockaddr*>(&own), sizeof(own)) != 0 ||
            bind(listener, reinterpret_cast<const sockaddr*>(&own), sizeof(own)) != 0 || listen(listener, 4) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&own), &length) != 0)
            return false;
        port = ntohs(own.sin_port);
        setsockopt(datagrams, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&kPollMs), sizeof(kPollMs));
        SendDatagram(Datagram(kLogIn, 0, ++sequence, uin));
        // The answer is read from the same socket that ServeDatagrams reads, so the thread starts
        // only after it; otherwise the thread could take the answer and drop it.
        if (!AwaitLogIn())
            return false;
        datagramThread = std::thread([this] { ServeDatagrams(); });
        peerThread = std::thread([this] { ServePeers(); });
        return true;
    }

    void SendDatagram(const std::vector<BYTE>& datagram)
    {
        sendto(datagrams, reinterpret_cast<const char*>(datagram.data()), static_cast<int>(datagram.size()), 0,
               reinterpret_cast<const sockaddr*>(&server), sizeof(server));
    }

    // Gives nothing on a timeout, an error or a datagram shorter than the header, so callers may
    // read the first nine bytes unchecked.
    std::optional<std::vector<BYTE>> ReceiveDatagram()
    {
        std::vector<BYTE> buffer(65535);
        const int received =
            recv(datagrams, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0);
        // The cast matters: recv reports failure as -1, which would pass for a huge size in an
        // unsigned comparison.
        if (received < static_cast<int>(kHeaderSize))
            return std::nullopt;
        buffer.resize(static_cast<size_t>(received));
        return buffer;
    }

    // Makes up to 5000 / 20 = 250 tries. A timeout, an error and a datagram of another kind use up
    // one each.
    bool AwaitLogIn()
    {
        for (DWORD waited = 0; waited < kPatienceMs; waited += kPollMs) {
            if (const auto datagram = ReceiveDatagram(); datagram && (*datagram)[0] == kLoggedIn)
                return true;
        }
        return false;
    }

    // A command from another client gets its receipt; the image-type request its answer.
    void ServeDatagrams()
    {
        while (!stopping) {
            const auto datagram = ReceiveDatagram();
            // The sender's number follows the header, so a command has at least 13 bytes.
            if (!datagram || (*datagram)[0] != kFromClient || datagram->size() < kHeaderSize + 4)
                continue;
            const WORD command = static_cast<WORD>((*datagram)[1] << 8 | (*datagram)[2]);
            const WORD delivery = static_cast<WORD>((*datagram)[3] << 8 | (*datagram)[4]);
            const DWORD from = DWordAt(*datagram, kHeaderSize);
            // The receipt repeats the command and the sequence of the delivery, while the answer
            // below takes the next number of this client's own.
            SendDatagram(Datagram(kReceived, command, delivery, uin));
            if (command != kImageTypeRequest)
                continue;
            std::vector<BYTE> body;
            Put(body, from);
            body.push_back(type);
            // The body is the asker's number and the type, then one byte of index or 16 of digest:
            // 6 bytes for a system picture, 21 for a custom one.
            if (type == kSystemPicture) {
                body.push_back(index);
            } else {
                const std::string digest = Md5(picture);
                body.insert(body.end(), digest.begin(), digest.end());
            }
            SendDatagram(Datagram(kToClient, kContactImageAnswer, ++sequence, uin, body));
        }
    }

    // Takes one caller at a time; the next waits in the listener's queue until Serve returns.
    // Polling before accept keeps the loop from blocking there when it should stop.
    void ServePeers()
    {
        while (!stopping) {
            if (!Readable(listener))
                continue;
            const SOCKET stream = accept(listener, nullptr, nullptr);
            if (stream == INVALID_SOCKET)
                continue;
            setsockopt(stream, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&kPatienceMs),
                       sizeof(kPatienceMs));
            Serve(stream);
            closesocket(stream);
        }
    }

    // A caller is welcomed; his request gets the picture; whatever else he sends ends the call once it is through.
    void Serve(SOCKET stream)
    {
        std::vector<BYTE> head, payload;
        // Five bytes of head: the kind and the payload's length.
        while (!stopping && ReadExactly(stream, head, 5)) {
            const DWORD length = DWordAt(head, 1);
            if (length > kLargestFrame || !ReadExactly(stream, payload, length))
                return;
            if (head[0] == kHello) {
                SendFrame(stream, rewrite.get(), kWelcome);
            } else if (head[0] == kData) {
                // The payload of the request is not looked at: each data frame gets the whole
                // picture.
                SendPicture(stream);
            } else if (head[0] != kFilePiece) {
                return;
            }
        }
    }

    // Sends the offer, the pieces and the end. A picture of 130000 bytes goes as pieces of 60000,
    // 60000 and 10000; an empty one, as a user with a system picture has, as an offer of size 0
    // and the end.
    void SendPicture(SOCKET stream)
    {
        std::vector<BYTE> offer;
        Put(offer, static_cast<DWORD>(picture.size()));
        const std::wstring name = kOfferedName;
        const auto* characters = reinterpret_cast<const BYTE*>(name.data());
        // The name goes as wchar_t in memory order, low byte first and without a terminating null,
        // unlike the big-endian size before it: 4 + 8 * 2 = 20 bytes.
        offer.insert(offer.end(), characters, characters + name.size() * sizeof(wchar_t));
        SendFrame(stream, rewrite.get(), kFileOffer, offer);
        for (size_t at = 0; at < picture.size(); at += kPieceSize) {
            const auto end = picture.begin() + static_cast<std::ptrdiff_t>(std::min(picture.size(), at + kPieceSize));
            SendFrame(stream, rewrite.get(), kFilePiece,
                      std::vector<BYTE>(picture.begin() + static_cast<std::ptrdiff_t>(at), end));
        }
        SendFrame(stream, rewrite.get(), kFileEnd);
    }
};

PelmoPeers::PelmoPeers(WORD udpPort, std::wstring directory) : m_udpPort(udpPort), m_directory(std::move(directory))
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
}

PelmoPeers::~PelmoPeers()
{
    // The clients' threads and sockets need Winsock, so they go before WSACleanup; left to the
    // member's own destruction, they would go after it.
    m_clients.clear();
    WSACleanup();
}

bool PelmoPeers::ShowSystem(DWORD uin, BYTE index)
{
    return Show(uin, kSystemPicture, index, {});
}

bool PelmoPeers::ShowCustom(DWORD uin, std::string picture)
{
    return Show(uin, kCustomPicture, 0, std::move(picture));
}

void PelmoPeers::RewriteFrames(FrameRewrite rewrite)
{
    // Clients shown earlier keep the function they were given, since this replaces the pointer and
    // not what it points to.
    m_rewrite = std::make_shared<const FrameRewrite>(std::move(rewrite));
}

bool PelmoPeers::Show(DWORD uin, BYTE type, BYTE index, std::string picture)
{
    auto client = std::make_unique<Client>();
    client->uin = uin;
    client->type = type;
    client->index = index;
    client->picture = std::move(picture);
    client->rewrite = m_rewrite;
    // The port is known only once Start has bound the listener, so the directory comes second. On
    // failure the client is destroyed here, which stops its threads and closes its sockets.
    if (!client->Start(m_udpPort) || !PeerDirectory::Register(m_directory, uin, client->port) ||
        !PeerDirectory::TellClient(m_directory, uin, kSecondClient))
        return false;
    m_clients.push_back(std::move(client));
    return true;
}

} // namespace Sandbox

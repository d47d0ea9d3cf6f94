// The far side of a long connection, played by a test over real TCP on loopback: another client's host as the frames
// show it, written byte by byte here so that each side checks the other. It listens for the host, or calls it, and
// never blocks on a read, so a test pumps the host's loop until the peer has what it waits for:
//
//     ScriptedPeer peer;
//     host().peers.SetFinder([&](DWORD) { return std::optional(peer.Port()); });
//     ASSERT_TRUE(host().loop.RunUntil([&] { return peer.Next().has_value(); }));
//
// Test thread only.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

class ScriptedPeer {
public:
    struct Frame {
        BYTE kind = 0;
        std::vector<BYTE> payload;
    };

    enum Kind : BYTE {
        Hello = 1,
        Welcome = 2,
        Refused = 3,
        Data = 4,
        FileOffer = 5,
        FilePiece = 6,
        FileEnd = 7,
        FileStored = 8,
        FileNotStored = 9,
        Vouch = 10,
        Vouched = 11,
        NotVouched = 12
    };

    static constexpr GUID kPelmoApp = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0x6C}};
    // The token of the peer's calls.
    static constexpr BYTE kToken[16] = {7, 1, 7, 2, 7, 3, 7, 4, 7, 5, 7, 6, 7, 7, 7, 8};

    ScriptedPeer()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = Loopback(0);
        int length = sizeof(address);
        if (bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(m_listener, 4) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "The scripted peer cannot listen on loopback";
        m_port = ntohs(address.sin_port);
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;
    ~ScriptedPeer()
    {
        Hangup();
        if (m_vouchStream != INVALID_SOCKET)
            closesocket(m_vouchStream);
        closesocket(m_listener);
    }

    WORD Port() const { return m_port; }

    // Calls the host at its port.
    bool Call(WORD port)
    {
        Hangup();
        m_stream = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        const sockaddr_in address = Loopback(port);
        return connect(m_stream, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }

    // Whether the host has called; takes its call.
    bool Called()
    {
        if (m_stream != INVALID_SOCKET)
            return true;
        if (!Readable(m_listener))
            return false;
        m_stream = accept(m_listener, nullptr, nullptr);
        return m_stream != INVALID_SOCKET;
    }

    // How many calls have come that were not taken yet.
    bool CallWaiting() { return Readable(m_listener); }

    void Send(BYTE kind, const std::vector<BYTE>& payload = {})
    {
        std::vector<BYTE> frame{kind};
        PutDWord(frame, static_cast<DWORD>(payload.size()));
        frame.insert(frame.end(), payload.begin(), payload.end());
        send(m_stream, reinterpret_cast<const char*>(frame.data()), static_cast<int>(frame.size()), 0);
    }

    void SendHello(GUID app, DWORD appNumber, DWORD from, DWORD to)
    {
        std::vector<BYTE> hello(sizeof(GUID));
        std::memcpy(hello.data(), &app, sizeof(GUID));
        PutDWord(hello, appNumber);
        PutDWord(hello, from);
        PutDWord(hello, to);
        hello.insert(hello.end(), std::begin(kToken), std::end(kToken));
        Send(Hello, hello);
    }

    // The host that the peer calls asks, at the peer's own port, whether the call is the peer's: this answers it, and
    // says whether the question has come. What was asked stays in vouchQuestion.
    bool AnswerVouch(bool vouch = true)
    {
        if (m_vouchStream == INVALID_SOCKET && Readable(m_listener))
            m_vouchStream = accept(m_listener, nullptr, nullptr);
        while (m_vouchStream != INVALID_SOCKET && Readable(m_vouchStream)) {
            char buffer[256];
            const int received = recv(m_vouchStream, buffer, sizeof(buffer), 0);
            if (received <= 0)
                break;
            m_vouchReceived.insert(m_vouchReceived.end(), buffer, buffer + received);
        }
        if (m_vouchReceived.size() < 5 || m_vouchReceived.size() < 5 + DWordAt(m_vouchReceived, 1))
            return false;
        vouchQuestion.kind = m_vouchReceived[0];
        vouchQuestion.payload.assign(m_vouchReceived.begin() + 5, m_vouchReceived.end());
        const std::vector<BYTE> answer{static_cast<BYTE>(vouch ? Vouched : NotVouched), 0, 0, 0, 0};
        send(m_vouchStream, reinterpret_cast<const char*>(answer.data()), static_cast<int>(answer.size()), 0);
        closesocket(m_vouchStream);
        m_vouchStream = INVALID_SOCKET;
        m_vouchReceived.clear();
        return true;
    }
    Frame vouchQuestion;

    // Offers the file and sends the first bytes of it, all of them when nothing is said, then its end.
    void SendFile(const std::wstring& name, const std::string& content, std::optional<size_t> cutAfter = {},
                  std::optional<DWORD> announced = {})
    {
        std::vector<BYTE> offer;
        PutDWord(offer, announced.value_or(static_cast<DWORD>(content.size())));
        const auto* characters = reinterpret_cast<const BYTE*>(name.data());
        offer.insert(offer.end(), characters, characters + name.size() * sizeof(wchar_t));
        Send(FileOffer, offer);
        const size_t sent = std::min(cutAfter.value_or(content.size()), content.size());
        for (size_t at = 0; at < sent; at += 60000)
            Send(FilePiece, std::vector<BYTE>(content.begin() + at, content.begin() + std::min(sent, at + 60000)));
        if (!cutAfter)
            Send(FileEnd);
    }

    // The next whole frame, when it is here.
    std::optional<Frame> Next()
    {
        Fill();
        if (m_received.size() < 5)
            return std::nullopt;
        const DWORD length = DWordAt(m_received, 1);
        if (m_received.size() < 5 + length)
            return std::nullopt;
        Frame frame{m_received[0], std::vector<BYTE>(m_received.begin() + 5, m_received.begin() + 5 + length)};
        m_received.erase(m_received.begin(), m_received.begin() + 5 + length);
        return frame;
    }

    // Whether the host has hung up; what it sent before stays readable.
    bool HungUp()
    {
        Fill();
        return m_ended;
    }

    void Hangup()
    {
        if (m_stream != INVALID_SOCKET)
            closesocket(m_stream);
        m_stream = INVALID_SOCKET;
        m_received.clear();
        m_ended = false;
    }

    // A file that the host sends, gathered from its frames: the offered name and the bytes, once its end has come.
    struct File {
        std::wstring name;
        std::string content;
        bool whole = false;
    };
    // Reads what is here into the file; true once it is whole.
    bool Gather(File& file)
    {
        while (const auto frame = Next()) {
            if (frame->kind == FileOffer && frame->payload.size() >= 4) {
                file.name.assign((frame->payload.size() - 4) / 2, L'\0');
                std::memcpy(file.name.data(), frame->payload.data() + 4, file.name.size() * 2);
                ++offers;
            } else if (frame->kind == FilePiece) {
                file.content.append(frame->payload.begin(), frame->payload.end());
            } else if (frame->kind == FileEnd) {
                file.whole = true;
            }
        }
        return file.whole;
    }
    int offers = 0;

    static void PutDWord(std::vector<BYTE>& bytes, DWORD value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<BYTE>(value >> shift));
    }
    static DWORD DWordAt(const std::vector<BYTE>& bytes, size_t at)
    {
        return DWORD{bytes[at]} << 24 | DWORD{bytes[at + 1]} << 16 | DWORD{bytes[at + 2]} << 8 | bytes[at + 3];
    }
    static std::vector<BYTE> Utf16(const std::wstring& text)
    {
        const auto* bytes = reinterpret_cast<const BYTE*>(text.data());
        return std::vector<BYTE>(bytes, bytes + text.size() * sizeof(wchar_t));
    }

private:
    static sockaddr_in Loopback(WORD port)
    {
        sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port)};
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    static bool Readable(SOCKET handle)
    {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(handle, &readable);
        timeval now{0, 0};
        return select(0, &readable, nullptr, nullptr, &now) > 0;
    }

    void Fill()
    {
        while (m_stream != INVALID_SOCKET && !m_ended && Readable(m_stream)) {
            char buffer[65536];
            const int received = recv(m_stream, buffer, sizeof(buffer), 0);
            if (received <= 0) {
                m_ended = true;
                return;
            }
            m_received.insert(m_received.end(), buffer, buffer + received);
        }
    }

    SOCKET m_listener = INVALID_SOCKET;
    WORD m_port = 0;
    SOCKET m_stream = INVALID_SOCKET;
    std::vector<BYTE> m_received;
    bool m_ended = false;
    SOCKET m_vouchStream = INVALID_SOCKET;
    std::vector<BYTE> m_vouchReceived;
};

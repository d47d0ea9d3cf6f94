// The host's datagrams with its server: the log-in, the requests of IHostUdpSender with their replies and time-outs,
// and the system messages that the server pushes to every IYKSYSReceiver extension.
//
// Every datagram, both ways, is a header of nine bytes and then the body. Numbers are big-endian.
//
//     offset  size  field
//     0       1     kind: 1 log-in, 2 logged in, 3 request, 4 reply, 5 system message; 6 and 7 are the request and
//                   reply of an IUDPFetcher, which talks to a server of the plug-in's choice and does not log in;
//                   8 a command to another client, 9 a command from another client, 10 its receipt, 11 the receipt
//                   that the server passes on to the command's sender
//     1       2     command: the request's "wCsCmdNo:", the system message's type, the fetcher's command; 0 for the
//                   log-in and its answer
//     3       2     sequence: the sender's count of requests, from 1, never 0; a reply or a logged-in answer repeats
//                   the one it answers; 0 in a system message
//     5       4     user number: the user who is logged in, in both directions
//     9       ...   body: the codec's bytes; empty for the log-in and its answer. A command to another client begins
//                   with the addressee's number, one from another client with the sender's; a receipt is empty
//
// A command that reaches the other client is acknowledged: that client sends the receipt with the sequence under
// which the server delivered the command, and the server passes it on under the sender's own sequence.
//
// The host sends from a socket connected to the server's address, so that it hears nobody else, and it drops a
// datagram that names another user or that answers nothing it asked. The server learns where to push from the log-in.
#pragma once

#include "Host/Base/Core.h"
#include "Host/Base/Loop.h"
#include "Sdk/Udp.h"

namespace Host {

class DatagramSocket;

// A request that is owed a reply holds the loop's work until the reply comes, or for kReplyGraceMs of real time, so a
// test that settles sees its reply; one whose reply never comes ends with the time-out, when the loop's clock passes
// it. Everything but the receiving thread runs on the user-interface thread.
class YKHOST_API Udp : public Facility<Udp> {
public:
    // Loopback answers in far less.
    static constexpr DWORD kReplyGraceMs = 1000;

    Udp(Core& core, Loop& loop, DWORD selfUin);
    ~Udp();

    // Logs in at the server, "host:port". The host is connected once the server has answered; a log-in that is not
    // answered within the time-out leaves it disconnected. False when the address cannot be used.
    bool Connect(const std::wstring& address);
    // Requests still owed a reply end with their time-outs, on the loop, and pushes are no longer heard.
    void Disconnect();
    bool IsConnected() const;

    // For the requests sent from now on.
    void SetTimeout(DWORD milliseconds) { m_timeoutMs = milliseconds; }

    // IHostUdpSender::Send.
    HRESULT Send(IYKData* request, IYKCmdCodec* codec, IYKNetSendSink* sink);
    // IHostCCSender::Send.
    HRESULT SendCommand(IYKData* command, IYKCmdCodec* codec, IYKNetSendSink* sink);

private:
    struct Pending {
        // A command to another client, which ends with its receipt.
        bool toClient = false;
        WORD command = 0;
        ComPtr<IYKData> request;
        ComPtr<IYKCmdCodec> codec;
        ComPtr<IYKNetSendSink> sink;
        Loop::Timer timeout;
        std::shared_ptr<void> work;
    };
    WORD NextSequence();
    bool SendDatagram(BYTE kind, WORD command, WORD sequence, std::span<const BYTE> body);
    // User-interface thread, for each datagram that the socket received.
    void Receive(std::span<const BYTE> datagram);
    void Reply(WORD command, WORD sequence, std::span<const BYTE> body);
    void CommandReceived(WORD command, WORD sequence);
    void CommandCame(WORD command, WORD sequence, std::span<const BYTE> body);
    void TimeOut(WORD sequence);
    void LogInTimedOut(WORD sequence);

    Core& m_core;
    Loop& m_loop;
    const DWORD m_selfUin;
    DWORD m_timeoutMs = kUdpTimeoutMs;

    std::unique_ptr<DatagramSocket> m_socket;
    bool m_connected = false;
    // The log-in that waits for its answer.
    WORD m_logIn = 0;
    Loop::Timer m_logInTimeout;
    std::shared_ptr<void> m_logInWork;

    WORD m_lastSequence = 0;
    std::map<WORD, Pending> m_pending;
};

} // namespace Host

// What the host carries in datagrams: requests to its server, that server's pushes, commands between clients, and
// requests to a server of the plug-in's own choice. A request that was accepted ends exactly once, never from inside
// the call that sent it. Nothing is sent twice.
#pragma once

#include "Sdk/Core.h"
#include "Sdk/Packets.h"

// How long a request waits for its answer.
constexpr DWORD kUdpTimeoutMs = 10000;

struct IYKNetSendSink : IUnknown {
    // Also for a reply that failed a value check of the codec. A reply that is too short counts as lost.
    STDMETHOD(OnRecvReply)(IYKData* reply, IYKData* request) = 0;
    STDMETHOD(OnTimeOut)(IYKData* request) = 0;
};
COM_INTERFACE(IYKNetSendSink, IUnknown, "{FB5B41B8-E2C2-4239-98B6-98ECD5C009D3}");

struct IHostUdpSender : IUnknown {
    // The command is the request's WORD "wCsCmdNo:". Refused while the host is not connected.
    STDMETHOD(Send)(IYKData* request, IYKCmdCodec* codec, IYKNetSendSink* sink) = 0;
};
COM_INTERFACE(IHostUdpSender, IUnknown, "{1711D8B8-C363-48B9-9F66-C34047861954}");

// Every extension hears every system message.
struct IYKSYSReceiver : IUnknown {
    // The header holds the DWORD "dwUin".
    STDMETHOD(OnSysDataCome)(WORD type, IYKData* header, IYKBuffer* body) = 0;
};
COM_INTERFACE(IYKSYSReceiver, IUnknown, "{533897A7-574E-4EB1-8FD4-1F0DC034E2C5}");

struct IHostCCSender : IUnknown {
    // The command holds the WORD "wCmdNo" and the DWORD "dwToUin". The sink, which may be null, gets an empty reply
    // once the other client has the command. Refused while the host is not connected.
    STDMETHOD(Send)(IYKData* command, IYKCmdCodec* codec, IYKNetSendSink* sink) = 0;
};
COM_INTERFACE(IHostCCSender, IUnknown, "{56EC5BD1-E879-455A-96DF-40C45DC048CD}");

struct IYKCCReceiverEx : IUnknown {
    // The header's DWORD "dwUin" is the sender.
    STDMETHOD(OnCCExDataCome)(WORD command, IYKData* header, IYKBuffer* body) = 0;
};
COM_INTERFACE(IYKCCReceiverEx, IUnknown, "{A768EADE-A0B7-473F-A724-E0AAE5B72664}");

struct IYKUDPBufferAnalyser : IUnknown {
    // The result's buffer "bufValidContent" is what the request's callback gets.
    STDMETHOD(AnalyseBuffer)(DWORD key, BYTE command, IYKBuffer* datagram, IYKData** result) = 0;
};
COM_INTERFACE(IYKUDPBufferAnalyser, IUnknown, "{CE519F3C-3B92-4E5A-9372-8BF680998498}");

// Created with its own identifier as the class key. Releasing it cancels its requests.
struct IUDPFetcher : IUnknown {
    STDMETHOD(SetServer)(LPCWSTR host, WORD port) = 0;
    // Null for none.
    STDMETHOD(SetAnalyser)(IYKUDPBufferAnalyser* analyser) = 0;
    // The key is the caller's own, and need not be unique. The callback's bag holds the BYTE "cUDPCmd" and the buffer
    // "bufRequest", which is the body sent. The result is CallbackResult::Succeeded, with the buffer "bufFileContent",
    // for any reply that the analyser could read, whatever that reply says; otherwise CallbackResult::Failed.
    STDMETHOD(Send)(DWORD key, BYTE command, IYKBuffer* body, ICallback* callback) = 0;
};
COM_INTERFACE(IUDPFetcher, IUnknown, "{026619E2-2BEE-47A2-84EF-4BB1F2B103C7}");

namespace Util::Convert {

// Splits "host:port". Without a colon the whole text is the host and the port stays as it is; a port that is no number
// up to 65535 becomes 0. True when there is both a host and a port.
YKHOST_API bool StringToIPPort(const CYKStringW& text, CYKStringW* host, WORD* port);

} // namespace Util::Convert

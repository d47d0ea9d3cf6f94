// The holders of the host's timers, idle calls, request callbacks, replies, system messages, announcements, events and
// element extensions. Each is a member of its owner; see CallbackHolder.h.
//
//     CYKNetSendSink<CMiscTSFetcher> m_sink{this, &CMiscTSFetcher::OnRecvReply, &CMiscTSFetcher::OnTimeOut};
#pragma once

#include "Core/CallbackHolder.h"
#include "Sdk/Chat.h"
#include "Sdk/Client.h"
#include "Sdk/Contacts.h"
#include "Sdk/Controls.h"
#include "Sdk/Peers.h"
#include "Sdk/Report.h"
#include "Sdk/Slots.h"
#include "Sdk/Timer.h"
#include "Sdk/Udp.h"
#include "Services/IVezzoFileMgr.h"
#include "Services/IVezzoMsgChannelMgr.h"
#include "Services/IVezzoSnapShotMgr.h"
#include "Services/IYKVezzoFileLoader.h"

namespace Holders {

// Every holder below has this shape. HolderObject gets the owner's type, the interface to
// implement and one Handler for each interface method, in the order of the overrides; an override
// passes its arguments unchanged to Forward, whose number is the position of its Handler in that
// list, counted from 0. The types after T in a Handler are the parameters of the owner's method,
// here one UINT. A Handler added in the middle of a list shifts the numbers of those behind it.
template <class T>
class TimerCallback final : public HolderObject<T, IYKTimerCallback, Handler<T, UINT>> {
public:
    // The base class depends on T, so Forward is found only through this->, and without the word
    // template the "<" behind it would be read as a less-than sign. The two texts name the member
    // type that owners declare, not this class, and the interface method.
    STDMETHODIMP OnTimer(UINT id) override { return this->template Forward<0>(L"CYKTimerCallback", L"OnTimer", id); }
};

// The Handler is the same type as the timer's, so an owner's method that takes one UINT fits
// either holder; the member it is given to decides which calls reach it.
template <class T>
class IdleCallback final : public HolderObject<T, IYKIdleCallback, Handler<T, UINT>> {
public:
    STDMETHODIMP OnIdle(UINT id) override { return this->template Forward<0>(L"CYKIdleCallback", L"OnIdle", id); }
};

// The data pointer is handed on without a reference being taken here. By COM's rules an owner that
// keeps it after the call adds a reference of its own, and the same holds for the interface
// pointers in the holders below.
template <class T>
class CallbackKey final : public HolderObject<T, ICallback, Handler<T, long, DWORD, IYKData*>> {
public:
    STDMETHODIMP OnCallback(long result, DWORD key, IYKData* data) override
    {
        return this->template Forward<0>(L"CYKCallbackKey", L"OnCallback", result, key, data);
    }
};

template <class T>
class NetSendSink final : public HolderObject<T, IYKNetSendSink, Handler<T, IYKData*, IYKData*>, Handler<T, IYKData*>> {
public:
    // Both arguments have one type, so an owner's method that declares them the other way round
    // still compiles and then reads the request as the reply.
    STDMETHODIMP OnRecvReply(IYKData* reply, IYKData* request) override
    {
        return this->template Forward<0>(L"CYKNetSendSink", L"OnRecvReply", reply, request);
    }
    // Here the request stands first and alone, while in OnRecvReply it is the second argument.
    STDMETHODIMP OnTimeOut(IYKData* request) override
    {
        return this->template Forward<1>(L"CYKNetSendSink", L"OnTimeOut", request);
    }
};

// The Handler has the same parameter types as that of CCReceiverEx, so the compiler does not
// notice an owner's method given to the wrong one of the two. The WORD is a message type here and
// a command there.
template <class T>
class SysReceiver final : public HolderObject<T, IYKSYSReceiver, Handler<T, WORD, IYKData*, IYKBuffer*>> {
public:
    STDMETHODIMP OnSysDataCome(WORD type, IYKData* header, IYKBuffer* body) override
    {
        return this->template Forward<0>(L"CYKSYSReceiverExt", L"OnSysDataCome", type, header, body);
    }
};

template <class T>
class ReportExt final : public HolderObject<T, IReportExt, Handler<T, LPCWSTR>> {
public:
    // The text is passed as a bare pointer, so an owner that needs it after the call copies it.
    STDMETHODIMP OnReport(LPCWSTR report) override
    {
        return this->template Forward<0>(L"CYKReportExt", L"OnReport", report);
    }
};

template <class T>
class PluginEventExt final : public HolderObject<T, IPluginEventExt, Handler<T, BSTR>> {
public:
    // An incoming BSTR stays the caller's by COM's rules: the owner's method may read or copy it
    // but must not free it.
    STDMETHODIMP OnPluginStartup(BSTR pluginName) override
    {
        return this->template Forward<0>(L"CYKPluginEventExt", L"OnPluginStartup", pluginName);
    }
};

// Three handlers of three different types, so two of them given in the wrong order do not fit
// their places. The first two answer a question through their last argument; the third only takes
// a notice.
template <class T>
class ElementExt final
    : public HolderObject<T, IGFElementExt, Handler<T, REFGUID, LPCWSTR, IYKData*, IYKData**>,
                          Handler<T, IYKData*, IGFElement*, IGFElement**>, Handler<T, REFGUID, DWORD, IYKData*>> {
public:
    // The answer goes out through the last argument. By COM's rules the object put there carries a
    // reference that the caller releases, so an owner that hands out a bag it also keeps must add
    // one first.
    STDMETHODIMP GetProperties(REFGUID element, LPCWSTR key, IYKData* occurrence, IYKData** properties) override
    {
        return this->template Forward<0>(L"CGFElementExt", L"GetProperties", element, key, occurrence, properties);
    }
    // The parent comes in and the control goes out; only the second star tells the two apart. The
    // reference rule of GetProperties holds for the control too.
    STDMETHODIMP GetControl(IYKData* occurrence, IGFElement* parent, IGFElement** control) override
    {
        return this->template Forward<1>(L"CGFElementExt", L"GetControl", occurrence, parent, control);
    }
    STDMETHODIMP OnEvent(REFGUID element, DWORD event, IYKData* data) override
    {
        return this->template Forward<2>(L"CGFElementExt", L"OnEvent", element, event, data);
    }
};

// The result is a pointer to a pointer, so the owner's method supplies the object itself; compare
// DataRouteFilterExt, where it can only write into a bag that it is given.
template <class T>
class UdpBufferAnalyser final
    : public HolderObject<T, IYKUDPBufferAnalyser, Handler<T, DWORD, BYTE, IYKBuffer*, IYKData**>> {
public:
    STDMETHODIMP AnalyseBuffer(DWORD key, BYTE command, IYKBuffer* datagram, IYKData** result) override
    {
        return this->template Forward<0>(L"YKUDPBufferAnalyser", L"AnalyseBuffer", key, command, datagram, result);
    }
};

template <class T>
class LinkExt final : public HolderObject<T, ILinkExt, Handler<T, IYKData*>> {
public:
    STDMETHODIMP Execute(IYKData* linkData) override
    {
        return this->template Forward<0>(L"CYKLinkExt", L"Execute", linkData);
    }
};

// The three methods differ in what follows the kind: one user's number, an array, or a data bag.
// An owner that keeps a state for each user has to handle the single and the list form alike.
template <class T>
class ContactInfoEvt final : public HolderObject<T, IYKIMContactInfoEvt, Handler<T, DWORD, DWORD>,
                                                 Handler<T, DWORD, IYKArray*>, Handler<T, DWORD, IYKData*>> {
public:
    // Kind and user number are both DWORDs, so swapping them in the owner's method compiles
    // without a word. The kind comes first here, whereas ChatFrameExt and InputStatusExt put the
    // user first.
    STDMETHODIMP OnIMContactInfoEvt(DWORD kind, DWORD uin) override
    {
        return this->template Forward<0>(L"CYKIMContactInfoEvtExt", L"OnIMContactInfoEvt", kind, uin);
    }
    STDMETHODIMP OnIMContactInfoListEvt(DWORD kind, IYKArray* uins) override
    {
        return this->template Forward<1>(L"CYKIMContactInfoEvtExt", L"OnIMContactInfoListEvt", kind, uins);
    }
    STDMETHODIMP OnAllIMContactInfoUpdatedEvt(DWORD kind, IYKData* data) override
    {
        return this->template Forward<2>(L"CYKIMContactInfoEvtExt", L"OnAllIMContactInfoUpdatedEvt", kind, data);
    }
};

// The single form brings the status along in a bag, while the list form has only the array of
// users and no status argument.
template <class T>
class ContactStatusEvt final
    : public HolderObject<T, IYKContactIMStatusEvt, Handler<T, DWORD, DWORD, IYKData*>, Handler<T, DWORD, IYKArray*>> {
public:
    STDMETHODIMP OnContactIMStatusEvt(DWORD kind, DWORD uin, IYKData* status) override
    {
        return this->template Forward<0>(L"CYKContactIMStatusEvtExt", L"OnContactIMStatusEvt", kind, uin, status);
    }
    STDMETHODIMP OnContactIMStatusListEvt(DWORD kind, IYKArray* uins) override
    {
        return this->template Forward<1>(L"CYKContactIMStatusEvtExt", L"OnContactIMStatusListEvt", kind, uins);
    }
};

// The last two handlers have the same type, as neither takes an argument. Given in the wrong order
// they still compile, and the end of the contacts' update is then reported as the end of the
// user's own.
template <class T>
class ContactFlagEvent final
    : public HolderObject<T, IYKIMContactFlagEvent, Handler<T, BYTE, IYKData*, DWORD>, Handler<T>, Handler<T>> {
public:
    STDMETHODIMP OnIMContactFlagChange(BYTE flagType, IYKData* data, DWORD change) override
    {
        return this->template Forward<0>(L"CYKIMContactFlagEvent", L"OnIMContactFlagChange", flagType, data, change);
    }
    STDMETHODIMP OnIMContactFlagUpdateFinish() override
    {
        return this->template Forward<1>(L"CYKIMContactFlagEvent", L"OnIMContactFlagUpdateFinish");
    }
    STDMETHODIMP OnIMSelfFlagUpdateFinish() override
    {
        return this->template Forward<2>(L"CYKIMContactFlagEvent", L"OnIMSelfFlagUpdateFinish");
    }
};

template <class T>
class CCReceiverEx final : public HolderObject<T, IYKCCReceiverEx, Handler<T, WORD, IYKData*, IYKBuffer*>> {
public:
    STDMETHODIMP OnCCExDataCome(WORD command, IYKData* header, IYKBuffer* body) override
    {
        return this->template Forward<0>(L"CYKCCReceiverExExt", L"OnCCExDataCome", command, header, body);
    }
};

// The call names the user but not the new mode, so an owner that needs the mode has to get it
// elsewhere.
template <class T>
class ModeMgrExt final : public HolderObject<T, IYKModeMgrExt, Handler<T, DWORD>> {
public:
    STDMETHODIMP OnModeUpdate(DWORD uin) override
    {
        return this->template Forward<0>(L"CYKModeMgrExt", L"OnModeUpdate", uin);
    }
};

// Handler<T> without further types stands for an owner's method without parameters. Nothing about
// the change comes with the call.
template <class T>
class ModeEventExt final : public HolderObject<T, IModeEvent, Handler<T>> {
public:
    STDMETHODIMP OnModeChange() override { return this->template Forward<0>(L"CModeEventExt", L"OnModeChange"); }
};

// The first handler takes a DWORD and the second takes nothing, so the two cannot be mistaken for
// each other when the owner lists them.
template <class T>
class DataReportEventExt final : public HolderObject<T, IYKDataReportEvent, Handler<T, DWORD>, Handler<T>> {
public:
    STDMETHODIMP OnPreReport(DWORD reserved) override
    {
        return this->template Forward<0>(L"CYKDataReportEventExt", L"OnPreReport", reserved);
    }
    STDMETHODIMP OnDownloadStrategyFinish() override
    {
        return this->template Forward<1>(L"CYKDataReportEventExt", L"OnDownloadStrategyFinish");
    }
};

// The user comes first and the state second, both as DWORDs, so the compiler does not catch the
// two being swapped.
template <class T>
class InputStatusExt final : public HolderObject<T, IInputStatusExt, Handler<T, DWORD, DWORD>> {
public:
    STDMETHODIMP OnBuddyInputing(DWORD uin, DWORD state) override
    {
        return this->template Forward<0>(L"CInputStautsExt", L"OnBuddyInputing", uin, state);
    }
};

template <class T>
class SignatureEventExt final : public HolderObject<T, IYKSignatureEvent, Handler<T>> {
public:
    STDMETHODIMP OnSignatureChange() override
    {
        return this->template Forward<0>(L"CYKSignatureEventExt", L"OnSignatureChange");
    }
};

// Data and result are both IYKData*, so their order in the owner's method is not checked. The
// result is a single pointer: a handler can write into that bag, but setting the parameter to
// another object does not reach the caller.
template <class T>
class DataRouteFilterExt final : public HolderObject<T, IYKDataRouteFilter, Handler<T, LPCWSTR, IYKData*, IYKData*>> {
public:
    STDMETHODIMP OnRouteData(LPCWSTR key, IYKData* data, IYKData* result) override
    {
        return this->template Forward<0>(L"CYKDataRouteFilterExt", L"OnRouteData", key, data, result);
    }
};

template <class T>
class ChatFrameExt final
    : public HolderObject<T, IAFChatFrameExt, Handler<T, DWORD, DWORD, IYKData*>, Handler<T, DWORD, BOOL*>> {
public:
    // This order, user before event, is the reverse of the contact holders' kind before user, and
    // both are DWORDs.
    STDMETHODIMP OnEvent(DWORD uin, DWORD event, IYKData* data) override
    {
        return this->template Forward<0>(L"CAFChatFrameExt", L"OnEvent", uin, event, data);
    }
    // The answer goes back through a BOOL, which is 32 bits wide. It is not interchangeable with
    // the 16-bit VARIANT_BOOL that BeforeNavigate2 uses.
    STDMETHODIMP OnComfirmCanCloseCF(DWORD uin, BOOL* canClose) override
    {
        return this->template Forward<1>(L"CAFChatFrameExt", L"OnComfirmCanCloseCF", uin, canClose);
    }
};

template <class T>
class MsgChannelEvt final : public HolderObject<T, IYKVezzoMsgChannelEvt, Handler<T, DWORD, DWORD>> {
public:
    STDMETHODIMP OnFriendMsgChannelUpdate(DWORD uin, DWORD reserved) override
    {
        return this->template Forward<0>(L"CYKVezzoMsgChannelEvt", L"OnFriendMsgChannelUpdate", uin, reserved);
    }
};

template <class T>
class LongCnnAppBeRequested final
    : public HolderObject<T, IYKLongCnnAppBeRequested, Handler<T, REFGUID, DWORD, DWORD>> {
public:
    // The GUID is a reference to the caller's, so an owner that keeps it stores a copy of the
    // GUID, not the reference. The request number comes before the user, and both are DWORDs.
    STDMETHODIMP OnBeRequested(REFGUID app, DWORD request, DWORD uin) override
    {
        return this->template Forward<0>(L"CYKLongCnnAppBeRequestedExt", L"OnBeRequested", app, request, uin);
    }
};

// Each method passes the connection first, so one member can serve several connections and tell
// them apart by that pointer.
template <class T>
class LongConnectionSink final
    : public HolderObject<T, IYKLongConnectionSink, Handler<T, IYKLongConnection*, const BYTE*, DWORD>,
                          Handler<T, IYKLongConnection*, ConnectionEvent>,
                          Handler<T, IYKLongConnection*, HandShakeEvent>> {
public:
    // The bytes come as a pointer with a count. Nothing here ends them with a zero, so the owner
    // goes by the size and copies what it needs later.
    STDMETHODIMP OnRecvData(IYKLongConnection* connection, const BYTE* data, DWORD size) override
    {
        return this->template Forward<0>(L"CYKLongConnectionSink", L"OnRecvData", connection, data, size);
    }
    STDMETHODIMP OnConnectionEvent(IYKLongConnection* connection, ConnectionEvent event) override
    {
        return this->template Forward<1>(L"CYKLongConnectionSink", L"OnConnectionEvent", connection, event);
    }
    STDMETHODIMP OnHandShakeEvent(IYKLongConnection* connection, HandShakeEvent event) override
    {
        return this->template Forward<2>(L"CYKLongConnectionSink", L"OnHandShakeEvent", connection, event);
    }
};

// The request and the completion both name their receiver, by which an owner with several
// transfers finds the one concerned.
template <class T>
class FileReceiverSink final : public HolderObject<T, IYKFileReceiverSink, Handler<T, IYKFileReceiver*, LPCWSTR>,
                                                   Handler<T, IYKFileReceiver*, FileTransferResult>> {
public:
    STDMETHODIMP OnFileRequest(IYKFileReceiver* receiver, LPCWSTR offeredName) override
    {
        return this->template Forward<0>(L"CYKFileReceiverSink", L"OnFileRequest", receiver, offeredName);
    }
    STDMETHODIMP OnComplete(IYKFileReceiver* receiver, FileTransferResult result) override
    {
        return this->template Forward<1>(L"CYKFileReceiverSink", L"OnComplete", receiver, result);
    }
};

// A sender reports only its completion. The handler differs from the receiver's second one just in
// the type of the first argument, so a method written for one does not fit the other.
template <class T>
class FileSenderSink final : public HolderObject<T, IYKFileSenderSink, Handler<T, IYKFileSender*, FileTransferResult>> {
public:
    STDMETHODIMP OnComplete(IYKFileSender* sender, FileTransferResult result) override
    {
        return this->template Forward<0>(L"CYKFileSenderSink", L"OnComplete", sender, result);
    }
};

template <class T>
class WebBrowserEvents final
    : public HolderObject<T, IYKWebBrowserEvents, Handler<T, LPCWSTR, VARIANT_BOOL*>, Handler<T, LPCWSTR>> {
public:
    // A VARIANT_BOOL is true as VARIANT_TRUE, which is -1 and not 1, so a handler that stops the
    // navigation writes that constant and not TRUE.
    STDMETHODIMP BeforeNavigate2(LPCWSTR url, VARIANT_BOOL* cancel) override
    {
        return this->template Forward<0>(L"CYKWebBrowserEvents", L"BeforeNavigate2", url, cancel);
    }
    STDMETHODIMP NavigateComplete2(LPCWSTR url) override
    {
        return this->template Forward<1>(L"CYKWebBrowserEvents", L"NavigateComplete2", url);
    }
};

// Both handlers take a DWORD and an int, so giving them in the wrong order compiles. The DWORD is
// a user number in the first and a key in the second, and a mix-up would look one up as the other.
template <class T>
class SnapShotExt final : public HolderObject<T, IVezzoSnapShotExt, Handler<T, DWORD, int>, Handler<T, DWORD, int>> {
public:
    STDMETHODIMP OnVezzoSnapShotComplete(DWORD uin, int result) override
    {
        return this->template Forward<0>(L"CVezzoSnapShotExt", L"OnVezzoSnapShotComplete", uin, result);
    }
    STDMETHODIMP OnSnapshotFromSWFCompleted(DWORD key, int result) override
    {
        return this->template Forward<1>(L"CVezzoSnapShotExt", L"OnSnapshotFromSWFCompleted", key, result);
    }
};

// The event type comes before the user here, but after it in VezzoEvtExt. Long and DWORD convert
// into each other silently, so take care when one owner's method calls on to the other's.
template <class T>
class VezzoFileLoaderEvt final : public HolderObject<T, IYKVezzoFileLoaderEvt, Handler<T, long, DWORD, BSTR>> {
public:
    STDMETHODIMP OnVezzoFileReady(long eventType, DWORD uin, BSTR path) override
    {
        return this->template Forward<0>(L"CYKVezzoFileLoaderEvt", L"OnVezzoFileReady", eventType, uin, path);
    }
};

// The outcome comes in a data bag, not as a number as in SnapShotExt.
template <class T>
class VezzoUpdateExt final : public HolderObject<T, IVezzoUpdateExt, Handler<T, DWORD, IYKData*>> {
public:
    STDMETHODIMP OnVezzoUpdateEvent(DWORD uin, IYKData* result) override
    {
        return this->template Forward<0>(L"CVezzoUpdateExt", L"OnVezzoUpdateEvent", uin, result);
    }
};

template <class T>
class VezzoEvtExt final : public HolderObject<T, IVezzoEvtExt, Handler<T, DWORD, long, BSTR>> {
public:
    STDMETHODIMP OnImageChangeEvent(DWORD uin, long eventType, BSTR fileName) override
    {
        return this->template Forward<0>(L"CVezzoEvtExt", L"OnImageChangeEvent", uin, eventType, fileName);
    }
};

// The call has no argument to put an answer in, so whatever the owner collects has to leave by
// another way.
template <class T>
class ClearTempFileEvent final : public HolderObject<T, IYKClearTempFileEvent, Handler<T>> {
public:
    STDMETHODIMP OnCollectTempFileInfo() override
    {
        return this->template Forward<0>(L"CYKClearTempFileEventExt", L"OnCollectTempFileInfo");
    }
};

} // namespace Holders

// Owners use these short names, which stand for the HolderMember around a holder and not for the
// COM object itself. An owner declares such a member inside its own class, where T is still
// incomplete, so nothing in the declarations of a holder may need T's size or members; function
// bodies may.
template <class T>
using CYKTimerCallback = Holders::HolderMember<Holders::TimerCallback<T>>;
template <class T>
using CYKIdleCallback = Holders::HolderMember<Holders::IdleCallback<T>>;
template <class T>
using CYKCallbackKey = Holders::HolderMember<Holders::CallbackKey<T>>;
template <class T>
using CYKNetSendSink = Holders::HolderMember<Holders::NetSendSink<T>>;
template <class T>
using CYKSYSReceiverExt = Holders::HolderMember<Holders::SysReceiver<T>>;
template <class T>
using CYKReportExt = Holders::HolderMember<Holders::ReportExt<T>>;
template <class T>
using CYKPluginEventExt = Holders::HolderMember<Holders::PluginEventExt<T>>;
template <class T>
using CGFElementExt = Holders::HolderMember<Holders::ElementExt<T>>;
// The one name here without a leading C; the holder passes the same spelling to Forward.
template <class T>
using YKUDPBufferAnalyser = Holders::HolderMember<Holders::UdpBufferAnalyser<T>>;
template <class T>
using CYKLinkExt = Holders::HolderMember<Holders::LinkExt<T>>;
template <class T>
using CYKIMContactInfoEvtExt = Holders::HolderMember<Holders::ContactInfoEvt<T>>;
template <class T>
using CYKContactIMStatusEvtExt = Holders::HolderMember<Holders::ContactStatusEvt<T>>;
template <class T>
using CYKIMContactFlagEvent = Holders::HolderMember<Holders::ContactFlagEvent<T>>;
template <class T>
using CYKCCReceiverExExt = Holders::HolderMember<Holders::CCReceiverEx<T>>;
template <class T>
using CYKModeMgrExt = Holders::HolderMember<Holders::ModeMgrExt<T>>;
template <class T>
using CModeEventExt = Holders::HolderMember<Holders::ModeEventExt<T>>;
template <class T>
using CYKDataReportEventExt = Holders::HolderMember<Holders::DataReportEventExt<T>>;
// Spelled as in the text that the holder passes to Forward, so a search for one finds the other.
template <class T>
using CInputStautsExt = Holders::HolderMember<Holders::InputStatusExt<T>>;
template <class T>
using CYKSignatureEventExt = Holders::HolderMember<Holders::SignatureEventExt<T>>;
template <class T>
using CYKDataRouteFilterExt = Holders::HolderMember<Holders::DataRouteFilterExt<T>>;
template <class T>
using CAFChatFrameExt = Holders::HolderMember<Holders::ChatFrameExt<T>>;
template <class T>
using CYKVezzoMsgChannelEvt = Holders::HolderMember<Holders::MsgChannelEvt<T>>;
template <class T>
using CYKLongCnnAppBeRequestedExt = Holders::HolderMember<Holders::LongCnnAppBeRequested<T>>;
template <class T>
using CYKLongConnectionSink = Holders::HolderMember<Holders::LongConnectionSink<T>>;
template <class T>
using CYKFileReceiverSink = Holders::HolderMember<Holders::FileReceiverSink<T>>;
template <class T>
using CYKFileSenderSink = Holders::HolderMember<Holders::FileSenderSink<T>>;
template <class T>
using CYKWebBrowserEvents = Holders::HolderMember<Holders::WebBrowserEvents<T>>;
template <class T>
using CVezzoSnapShotExt = Holders::HolderMember<Holders::SnapShotExt<T>>;
template <class T>
using CYKVezzoFileLoaderEvt = Holders::HolderMember<Holders::VezzoFileLoaderEvt<T>>;
template <class T>
using CVezzoUpdateExt = Holders::HolderMember<Holders::VezzoUpdateExt<T>>;
template <class T>
using CYKClearTempFileEventExt = Holders::HolderMember<Holders::ClearTempFileEvent<T>>;
// Not to be confused with CVezzoUpdateExt: this one reports an event type and a file name, that
// one a data bag.
template <class T>
using CVezzoEvtExt = Holders::HolderMember<Holders::VezzoEvtExt<T>>;

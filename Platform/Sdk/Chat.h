// Chat messages, the sessions that show them, the chat frames' events, and the routing of clicks on links.
#pragma once

#include "Sdk/Data.h"

// Messages

// The host hands a click on such a link to the plug-in's ILinkExt.
constexpr GUID kPluginLink = Com::Guid("{68A08F00-CF66-4E74-AFA0-ABEFB7D21980}");
// The host opens the address "strLinkHttp" of such a link's data.
constexpr GUID kWebLink = Com::Guid("{4D26DF00-33A5-4855-B312-763C7AC5698F}");

struct MsgLink {
    GUID kind;
    CYKStringW pluginName;
    ComPtr<IYKData> data;
};

struct MsgText {
    CYKStringW text;
    std::optional<MsgLink> link;
    // May hold the bool "bTextNeedIndent".
    ComPtr<IYKData> properties;
};

// One of the host's system faces.
struct MsgFace {
    BYTE index;
};

struct MsgImage {
    CYKStringW file;
};

using MsgElement = std::variant<MsgText, MsgFace, MsgImage>;

// The kind of a message's element, as IYKMsgPack::GetElementKind tells it.
namespace MsgElementKind {
constexpr int Text = 1;
constexpr int SysFace = 2;
constexpr int Image = 3;
} // namespace MsgElementKind

// An element of the kind MsgElementKind::Text.
struct IYKMsgTextElement : IUnknown {
    STDMETHOD(GetText)(BSTR* text) = 0;
};
COM_INTERFACE(IYKMsgTextElement, IUnknown, "{5F2797E6-BBEF-4497-A90D-765CB24D082A}");

// An element of the kind MsgElementKind::SysFace.
struct IYKMsgSysFaceElement : IUnknown {
    STDMETHOD(GetFaceIndex)(BYTE* index) = 0;
};
COM_INTERFACE(IYKMsgSysFaceElement, IUnknown, "{D8964B2A-CD5B-4535-8EEC-A774E1CD5ADC}");

// In a bag, a message is the object (ComPtr<IUnknown>) under "iMsgPack".
struct IYKMsgPack : IUnknown {
    // Valid until the next Add.
    STDMETHOD_(const std::vector<MsgElement>&, GetElements)() = 0;
    STDMETHOD(Add)(const MsgElement& element) = 0;
    // The message's own bag, to be changed in place. May hold the DWORD "dwColor".
    STDMETHOD_(IYKData*, GetFormat)() = 0;

    // The elements one by one, each as an object of its own. An index past the end is E_INVALIDARG; an element asked
    // for by the interface of another kind is E_NOINTERFACE.
    STDMETHOD(GetElementCount)(UINT* count) = 0;
    STDMETHOD(GetElementKind)(UINT index, int* kind) = 0;
    STDMETHOD(GetElement)(UINT index, REFIID iid, void** element) = 0;
};
COM_INTERFACE(IYKMsgPack, IUnknown, "{A1A62363-EF82-4038-8CAF-2069EAF7C065}");

namespace Util::Msg {

// The code of the system face with the index 0.
constexpr BYTE kFirstSysFaceCode = 0x41;

YKHOST_API ComPtr<IYKMsgPack> CreateMsgPack(std::initializer_list<MsgElement> elements = {});
YKHOST_API BYTE GetSysFaceCodeFromIndex(BYTE index);

// Null when the bag holds no message.
inline ComPtr<IYKMsgPack> GetMsgPack(Bag::Ref<IYKData> bag)
{
    return Com::Query<IYKMsgPack>(Bag::Get<ComPtr<IUnknown>>(bag, L"iMsgPack"));
}

} // namespace Util::Msg

enum class TipIcon { Information = 0, Warning = 2 };

namespace Util::Misc {

YKHOST_API CYKStringW GetTipIconFile(TipIcon icon);

} // namespace Util::Misc

// Sessions

// The type of a session and of its frame.
namespace ChatType {
constexpr int None = -1;
constexpr int Contact = 0;
constexpr int Group = 1;
// With one user who is not on the contact list.
constexpr int Temporary = 2;

constexpr bool IsOneToOne(int type)
{
    return type == Contact || type == Temporary;
}
} // namespace ChatType

enum class MsgKind { Chat = 0, Notice = 18 };

// What writes to a session fails while that session is not open.
namespace Util::ChatSession {

constexpr int kNoTip = -1;

// Whether a session of that type is open with the user.
YKHOST_API bool QueryYKChatSession(DWORD uin, int type);

// The session that a frame element shows. When it shows none, the outs stay as they are.
YKHOST_API bool GetIDAndTypeInFromChatWnd(IUnknown* frame, DWORD* id, int* type);

YKHOST_API bool WriteMsgInContactChatSession(DWORD uin, IYKMsgPack* message, MsgKind kind);

// The tip holds "strText" and the ints "nIconIndex", "nMaxLineCount" and "nLifetime" (milliseconds). Its links are the
// array "arLinkData" of bags with the GUID "guidLink", "strCoreName" and "strLinkText". Answers its id, or kNoTip.
YKHOST_API int WriteTipInContactChatSession(DWORD uin, IYKData* tip);

// The bag holds the tip's id as the int "nBlueBarID".
YKHOST_API bool DeleteTipInContactChatSession(DWORD uin, IYKData* removal);

} // namespace Util::ChatSession

// Events

// Every event's bag holds the partner's number as the DWORD "dwChatFrameID".
namespace ChatFrameEvent {
// The frame has been built. The int "nChatFrameType" is its ChatType.
constexpr DWORD Created = 1;
// A sink may answer with the array "arUpdateContent" of bags with the int "nContentMode" and "iMsgPack".
constexpr DWORD QueryUpdateContent = 10;
// The event's user wrote "iMsgPack"; the bool "bSelfMsg" says that he is the own user.
constexpr DWORD Message = 14;
// With the bool "bHasTextInEdit".
constexpr DWORD EditChanged = 36;
} // namespace ChatFrameEvent

struct IAFChatFrameExt : IUnknown {
    STDMETHOD(OnEvent)(DWORD uin, DWORD event, IYKData* data) = 0;
    // A sink clears the flag to keep the frame open.
    STDMETHOD(OnComfirmCanCloseCF)(DWORD uin, BOOL* canClose) = 0;
};
COM_INTERFACE(IAFChatFrameExt, IUnknown, "{D5A768FA-E015-4C0B-967A-82A208EA765D}");

// Links

struct ILinkExt : IUnknown {
    STDMETHOD(Execute)(IYKData* linkData) = 0;
};
COM_INTERFACE(ILinkExt, IUnknown, "{441AF80D-2C32-47F0-B1E3-357AFAEB7012}");

// The route of a click on a link. Its data hold the GUID "guidLink" and the bag "pIDataInfo" with the DWORD
// "dwChatFrameID".
constexpr wchar_t kLinkRoute[] = L"strLinkRouteName";

// Advised with a bag that holds a text under the key of each route that it filters, and its place as the decimal text
// "level". The highest level is asked first.
struct IYKDataRouteFilter : IUnknown {
    // The route goes on when the filter calls IHostDataRouter::RouteToNext, or fails.
    STDMETHOD(OnRouteData)(LPCWSTR key, IYKData* data, IYKData* result) = 0;
};
COM_INTERFACE(IYKDataRouteFilter, IUnknown, "{D5362940-C114-4911-8EDF-40884CB33B25}");

// Present while the host routes links.
struct IHostLinkRouting : IUnknown {};
COM_INTERFACE(IHostLinkRouting, IUnknown, "{41D26ED5-7680-4631-BCC1-5E523037F70A}");

struct IHostDataRouter : IUnknown {
    // Only from inside OnRouteData.
    STDMETHOD(RouteToNext)(LPCWSTR key, IYKData* data, IYKData* result) = 0;
};
COM_INTERFACE(IHostDataRouter, IUnknown, "{ABC5EE50-D991-4EE0-A96B-3512397EDBA1}");

// The places in the host's windows that a plug-in fills, each an extension point that asks for an IGFElementExt.
#pragma once

#include "Sdk/Element.h"

struct IGFElementExt : IDispatch {
    // What the host is to draw for one of the slot's elements, or for a tab. The key is "default" for all of it.
    STDMETHOD(GetProperties)(REFGUID element, LPCWSTR key, IYKData* occurrence, IYKData** properties) = 0;
    // A new element, created in the parent.
    STDMETHOD(GetControl)(IYKData* occurrence, IGFElement* parent, IGFElement** control) = 0;
    STDMETHOD(OnEvent)(REFGUID element, DWORD event, IYKData* data) = 0;
};
COM_INTERFACE(IGFElementExt, IDispatch, "{6E8A59F8-8025-43DE-95E2-77226FB45028}");

// The event of IGFElementExt::OnEvent.
constexpr DWORD kSlotEventClick = 0;

// As an occurrence's "dwUin": the user who is logged in.
constexpr DWORD kSlotSelfUin = 8888;

// Where the host has two forms of a window, a slot has an identifier for each.
inline constexpr GUID ExtPtChatSideBarPeer[] = {Com::Guid("{45E7054C-FA64-4476-9FB9-A1060027FAF0}"),
                                                Com::Guid("{D582F1D0-372E-4926-A458-6CE9B88DC8CB}")};
inline constexpr GUID ExtPtChatSideBarSelf[] = {Com::Guid("{B9EE1293-9DA0-4D5B-B8F8-7FC502BDB2AD}"),
                                                Com::Guid("{687F3FDF-60C6-48FE-8C35-51DFD88856EA}")};
inline constexpr GUID ExtPtChatMsgChannelLine[] = {Com::Guid("{5DEE074D-945C-4731-9E0D-407DDA50046B}"),
                                                   Com::Guid("{D9D2EA05-9A79-424A-B39D-6B39C656B81F}")};
inline constexpr GUID ContactInfoTabExtension = Com::Guid("{1933B699-577B-4A68-BA07-C0C83BE89DF9}");
inline constexpr GUID NewContactInfoTabExtension = Com::Guid("{CE2BAD2F-3F66-4705-9BB4-2DCB099E3354}");
// The picture on a contact card, and the picture in a contact's hover or reminder tip. The occurrence holds "dwUin",
// and a tip's also the int "nContainType" (ContainType).
inline constexpr GUID ExtPtContactCardPanel = Com::Guid("{F9311E23-8944-470D-A37D-23A5C616B0D9}");
inline constexpr GUID ExtPtContactTipImage = Com::Guid("{84565D2E-A65B-478B-B961-859DC09ACB7D}");
namespace ContainType {
constexpr int HoverTip = 1;
constexpr int ReminderTip = 3;
} // namespace ContainType
inline constexpr GUID ExtPtFacePickerLink = Com::Guid("{A1ED91C1-BF86-486E-8148-18126BD12464}");
inline constexpr GUID ExtPtHeadImageTab = Com::Guid("{AECD772E-B59D-433B-B6CA-61E03BE864C3}");

inline constexpr GUID ExtPtContactNodeFlag = Com::Guid("{3835105B-FD37-4FF9-B728-99AE643146E1}");
inline constexpr GUID kNodeFlagElement = Com::Guid("{FA6E14D5-CDCD-43F6-B4A6-9163BC947447}");

inline constexpr GUID ExtPtContactTipsVASFlag = Com::Guid("{1B9D0380-6E47-4781-97FA-DD1FAF52E3B0}");
inline constexpr GUID kVipFlagElement = Com::Guid("{C7900957-7BC8-417D-B993-D922BA044ACF}");
inline constexpr GUID kDunkoFlagElement = Com::Guid("{C616B284-09E9-467D-8136-FDF5135A3845}");

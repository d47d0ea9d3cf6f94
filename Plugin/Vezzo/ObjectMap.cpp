/*
 * Keeps a compile-time table that ties the plug-in's COM classes to their names and class ids, and
 * hands that table out through one function. Each row takes its C++ class as a template argument,
 * which is why the headers of the listed classes are included here. The table sits in an unnamed
 * namespace, so other source files reach it through ObjectMap() and cannot name it themselves. It
 * is constexpr: nothing fills it at run time, nothing can change it, and there is no setup call to
 * make before asking for it.
 */
#include "ObjectMap.h"

#include "AdvConfig/AdvConfigExtInVezzo.h"
#include "Avatar/VezzoBusiness.h"
#include "Avatar/VezzoContactTabCtrl.h"
#include "Avatar/VezzoExtMgr.h"
#include "Avatar/VezzoUIWrapper.h"
#include "Cache/BaseImageUpdateMgr.h"
#include "Cache/MainFilmMgr.h"
#include "Cache/MiscTSFetcher.h"
#include "Cache/Vezzo2FileLoader.h"
#include "Cache/Vezzo2HttpDownloader.h"
#include "Cache/Vezzo2TSMgr.h"
#include "Cache/VezzoActionMgr.h"
#include "Cache/VezzoFileLoader.h"
#include "Cache/VezzoFileMgr.h"
#include "Cache/VezzoSnapShotMgr.h"
#include "Contact/BCFPanelProvider.h"
#include "Contact/ContactImageControl.h"
#include "Contact/ContactImageMgr.h"
#include "Contact/ContactInfoPanel.h"
#include "Contact/ContactInfoPanelProvider.h"
#include "Contact/PelmoShowControl.h"
#include "Contact/PelmoShowMgr.h"
#include "Contact/PersonalImageProvider.h"
#include "Contact/SetHeadImageProvider.h"
#include "Contact/YKCustomFaceProvider.h"
#include "Core/ReportHelper.h"
#include "Flash/FlashEngine.h"
#include "Head/ContactImageCoolClipRectEx.h"
#include "Head/DIYHeadEditor.h"
#include "Head/VezzoHeadExtMgr.h"
#include "Head/VezzoHeadInterceptor.h"
#include "Head/VezzoHeadMainPage.h"
#include "News/ContactNodeProvider.h"
#include "News/MsgChannelChatFrameCtrl.h"
#include "News/VezzoMsgChannelMgr.h"
#include "Personal/SelfImageMgr.h"
#include "VezzoEntry.h"

namespace Vezzo {

namespace {

// The name is typed out beside the class and not derived from it, so renaming a class means
// changing both places. The class id is what COM clients ask for: it must be unique, and changing
// it in an existing row cuts off clients that hold the old one. Three rows add a braced set of
// options, and the other rows leave them at their defaults. Designated initializers must follow
// the order in which the fields are declared, so progId stays ahead of aggregatable.
constexpr Com::ClassEntry kClasses[] = {
    Com::Class<CVezzoEntry>(L"CVezzoEntry", "{54950B77-B2F5-4D0A-A5D2-178B6DF2E660}"),
    Com::Class<CReportHelper>(L"CReportHelper", "{929DF184-3AF9-48F7-B4F3-74312FF17AB8}"),
    Com::Class<CFlashEngine>(L"CFlashEngine", "{1EE3D6C4-8ABF-4824-8994-A0893E37EE15}"),
    Com::Class<CVezzo2FileLoader>(L"CVezzo2FileLoader", "{8B4E8703-2BF8-4063-858C-C482ACD217AE}"),
    Com::Class<CVezzo2HttpDownloader>(L"CVezzo2HttpDownloader", "{EC651F20-86B1-4848-83E6-DA6773B80130}",
                                      {.progId = L"Vezzo.Vezzo2HttpDownloader", .aggregatable = false}),
    Com::Class<CVezzo2TSMgr>(L"CVezzo2TSMgr", "{34E17D96-E9A0-45F9-920D-87265299FA63}"),
    Com::Class<CMiscTSFetcher>(L"CMiscTSFetcher", "{309378D2-7CCD-45BC-8EA5-2BD4792302C5}"),
    Com::Class<CMainFilmMgr>(L"CMainFilmMgr", "{93E446E6-097A-41AC-B56C-03EA023457DA}"),
    Com::Class<CYKBaseImageUpdateMgr>(L"CYKBaseImageUpdateMgr", "{74C9DE5A-2022-4B7B-84E6-7BE28EA26548}"),
    Com::Class<CYKVezzoFileLoader>(L"CYKVezzoFileLoader", "{67A34CBB-5E8F-4B55-85B0-1B27447D816C}"),
    Com::Class<CVezzoFileMgr>(L"CVezzoFileMgr", "{BFED304F-6E6D-4704-8D5C-4553F1774E39}"),
    Com::Class<CYKVezzoSnapShotMgr>(L"CYKVezzoSnapShotMgr", "{90E2003D-9C06-424A-AE8F-A0678BEEFFF0}"),
    Com::Class<CContactImageMgr>(L"CContactImageMgr", "{A043B7CD-F742-4541-981D-8496BD871AFB}"),
    Com::Class<CPelmoShowMgr>(L"CPelmoShowMgr", "{D011142C-CF44-4E5A-B9BC-AB531AA76E39}"),
    Com::Class<CVezzoUIWrapper>(L"CVezzoUIWrapper", "{E0B094D2-C8B9-4ADE-B16B-E788F44B35DF}"),
    Com::Class<CVezzoBusiness>(L"CVezzoBusiness", "{DECC22A3-3BAE-41BB-BDB4-368F1A53941C}"),
    Com::Class<CContactImageControl>(L"CContactImageControl", "{C5782290-5B67-4F85-81A3-DC462B2F9D42}"),
    Com::Class<CPelmoShowControl>(L"CPelmoShowControl", "{1B5F119B-6B2F-4F12-9B84-AE90DE631ACB}"),
    Com::Class<CContactInfoPanel>(L"CContactInfoPanel", "{D4A299FB-E63E-4FC7-A7DF-6CA0251CA898}"),
    Com::Class<CBCFPanelProvider>(L"CBCFPanelProvider", "{D6597F3E-5A95-4141-AE2D-D13FDD2BD4B9}"),
    Com::Class<CContactInfoPanelProvider>(L"CContactInfoPanelProvider", "{77A979E3-ADA4-44A4-86CA-AB0A92B55E01}"),
    Com::Class<CPersonalImageProvider>(L"CPersonalImageProvider", "{B8E9E06D-EB00-47B8-B2CF-2587AAE42DE8}"),
    Com::Class<CYKCustomFaceProvider>(L"CYKCustomFaceProvider", "{C21F5063-49AE-425F-A999-6978987567E1}"),
    Com::Class<CSetHeadImageProvider>(L"CSetHeadImageProvider", "{557C3C22-1B4A-4CFD-87FA-1F7DEF2A7776}"),
    Com::Class<CYKVezzoActionMgr>(L"CYKVezzoActionMgr", "{6EB5FA21-E03B-4347-AD32-61DEF475E75E}"),
    Com::Class<CAdvConfigExtInVezzo>(L"CAdvConfigExtInVezzo", "{AAA9B79F-3A3F-466D-8BC3-ACB66B191C75}"),
    Com::Class<CVezzoExtMgr>(L"CVezzoExtMgr", "{1C17C14F-C61C-4B13-B36D-AF01BA5A2B1C}"),
    Com::Class<CVezzoContactTabCtrl>(L"CVezzoContactTabCtrl", "{0D16C94D-C6B5-447F-AB01-4D34867C3E37}"),
    Com::Class<CYKMsgChannelChatFrameCtrl>(L"CYKMsgChannelChatFrameCtrl", "{8FA7D164-877A-4013-9B73-263380DF89F4}"),
    Com::Class<CContactNodeProvider>(L"CContactNodeProvider", "{9C57EEA0-F435-40DD-8DF0-367137263DB2}"),
    Com::Class<CYKVezzoMsgChannelMgr>(L"CYKVezzoMsgChannelMgr", "{11069707-FB92-4B18-BEE9-289655803B63}"),
    Com::Class<CSelfImageMgr>(L"CSelfImageMgr", "{32A8F5EF-C43D-49A0-9CA3-CCA375C14D9D}"),
    Com::Class<CVezzoHeadExtMgr>(L"CVezzoHeadExtMgr", "{C5221B68-F75D-4B07-8711-78BB6F56660B}"),
    Com::Class<CVezzoHeadMainPage>(L"CVezzoHeadMainPage", "{D37C372B-DECF-4DC2-84CD-9FADAC3A50E1}",
                                   {.progId = L"CVezzoHeadMainPage.CVezzoHeadMainPa"}),
    Com::Class<CDIYHeadEditor>(L"CDIYHeadEditor", "{E1A35E81-C9E0-406D-92C2-6B7782BD182D}"),
    Com::Class<CVezzoHeadInterceptor>(L"CVezzoHeadInterceptor", "{3554E9FF-8FE8-41C7-9CD7-DB2A5458D9D1}",
                                      {.progId = L"CVezzoHeadInterceptor.CVezzoHeadInt"}),
    Com::Class<CContactImageCoolClipRectEx>(L"CContactImageCoolClipRectEx", "{2BC282D5-9C7A-4F49-B05A-00106BE4A65A}"),
};

} // namespace

// Can be called at any time, even while other files' static objects are being constructed, because
// a constexpr table is complete before any code runs. A caller that looks up a ProgID must use the
// row's exact text: the two that break off in mid-word, such as
// CVezzoHeadMainPage.CVezzoHeadMainPa, are the full registered strings, and completing the word
// would make a different ProgID.
Com::ObjectMap ObjectMap()
{
    // The array converts to the return type here. Its bound is deduced from the rows, so adding or
    // removing a row needs no count to be kept in step.
    return kClasses;
}

} // namespace Vezzo

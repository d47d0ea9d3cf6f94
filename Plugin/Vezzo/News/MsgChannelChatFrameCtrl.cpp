#include "News/MsgChannelChatFrameCtrl.h"

#include "Core/HostAccess.h"
#include "Core/ReportHelper.h"
#include "News/MsgChannelInfo.h"
#include "Sdk/Controls.h"
#include "Sdk/Slots.h"

namespace {

constexpr wchar_t kLayout[] = L"VezzoPanel.xml|VezzoMsgAIOCtrl";
constexpr wchar_t kStackPanel[] = L"AIOInfoStackPanel";
constexpr wchar_t kPrefix[] = L"AIOInfoPrefixStatic";
constexpr wchar_t kSimpleInfo[] = L"AIOSimpleInfoStatic";
constexpr wchar_t kRichInfo[] = L"AIORichInfoStatic";
constexpr wchar_t kInfoImage[] = L"AIOInfoImageStatic";
constexpr wchar_t kPrefixText[] = L"IDS_VEZZO_UPDATE_VEZZO";
constexpr wchar_t kLineBreak[] = L"\r\n";

namespace ClickReport {
constexpr int SimpleInfo = 45;
constexpr int RichInfo = 46;
constexpr int InfoImage = 47;
} // namespace ClickReport

void ShowText(IGFStatic* element, const CYKStringW& text, const CYKStringW& toolTip)
{
    if (!element)
        return;
    element->SetText(text);
    element->SetToolTip(toolTip);
}

void Hide(IGFElement* element)
{
    if (element)
        element->SetHidden(true);
}

} // namespace

void RefreshContactNodeFlag(DWORD uin)
{
    const auto contact = Util::Data::CreateYKData({{L"dwUin", uin}});
    Util::Core::NotifyExtension(ExtPtContactNodeFlag, kNodeFlagElement, L"default", contact.Get());
    Util::Core::NotifyExtension(ExtPtContactNodeFlag, kNodeFlagElement, L"timestamp", contact.Get());
}

STDMETHODIMP CYKMsgChannelChatFrameCtrl::SetContact(DWORD uin, DWORD lineMode)
{
    m_uin = uin;
    m_lineMode = lineMode;
    return S_OK;
}

STDMETHODIMP CYKMsgChannelChatFrameCtrl::Create(IGFElement* parent)
try {
    const CYKStringW layout = GetPluginXtmlKey() + kLayout;
    if (GetInner()) {
        Util::GF::InitGFElementByXtml(layout, GetElement(), parent);
    } else {
        ComPtr<IGFElement> element;
        Util::GF::CreateGFElementByXtml(layout, &element, parent);
    }
    FillLine();
    // The texts may have changed what the line needs.
    Invalidate();
    return S_OK;
}
COM_CATCH_RETURN()

HRESULT CYKMsgChannelChatFrameCtrl::FillLine()
{
    if (!m_uin)
        return E_INVALIDARG;
    CMsgChannelInfo info(m_uin);

    const CYKStringW prefixText = TextOf(LoadPluginString(kPrefixText));
    if (const auto prefix = Child<IGFStatic>(kPrefix)) {
        prefix->SetHidden(prefixText.empty());
        if (!prefixText.empty())
            prefix->SetText(prefixText);
    }

    const auto simple = Child<IGFStatic>(kSimpleInfo);
    const auto rich = Child<IGFStatic>(kRichInfo);
    const auto image = Child<IGFPictureItem>(kInfoImage);

    CYKBSTR title;
    CYKBSTR text;
    info.GetTitle(title);
    info.GetText(text);
    const CYKStringW titleText = title.Text();
    const CYKStringW whole = titleText + kLineBreak + text.Text();
    // The title's length, unless the title itself breaks the line earlier.
    const size_t position = whole.find(kLineBreak);

    if (m_lineMode == MsgChannelLineMode::TwoTexts) {
        if (position > 0) {
            ShowText(simple.Get(), whole.substr(0, position), whole);
            ShowText(rich.Get(), whole.substr(position + 2), whole);
        } else {
            ShowText(simple.Get(), whole, whole);
            Hide(rich.Get());
        }
    } else if (m_lineMode == MsgChannelLineMode::OneText) {
        if (position > 0) {
            const CYKStringW shown = whole.substr(0, position);
            ShowText(simple.Get(), shown, shown);
        } else {
            ShowText(simple.Get(), whole, whole);
        }
        Hide(rich.Get());
    }

    AttachHandler(simple.Get(), GFEvent::TextClick, &CYKMsgChannelChatFrameCtrl::OnSimpleInfoClick);
    AttachHandler(rich.Get(), GFEvent::TextClick, &CYKMsgChannelChatFrameCtrl::OnRichInfoClick);
    AttachHandler(image.Get(), GFEvent::Click, &CYKMsgChannelChatFrameCtrl::OnInfoImageClick);

    info.SetHasNewInfo(TRUE);
    return S_OK;
}

HRESULT CYKMsgChannelChatFrameCtrl::AttachHandler(IGFElement* element, UINT event, ClickHandler handler)
{
    if (!element)
        return E_INVALIDARG;
    m_events.Attach(element, event, handler);
    return S_OK;
}

void CYKMsgChannelChatFrameCtrl::OnSimpleInfoClick()
{
    OnClick(true, ClickReport::SimpleInfo);
}

void CYKMsgChannelChatFrameCtrl::OnRichInfoClick()
{
    OnClick(false, ClickReport::RichInfo);
}

void CYKMsgChannelChatFrameCtrl::OnInfoImageClick()
{
    OnClick(false, ClickReport::InfoImage);
}

// The title opens its own link; the text and the picture open the text's.
void CYKMsgChannelChatFrameCtrl::OnClick(bool titleLink, int report)
{
    if (!m_uin)
        return;
    CMsgChannelInfo info(m_uin);
    if (titleLink)
        info.OpenTitleUrl();
    else
        info.OpenTextUrl();
    info.MarkClicked();
    CReportHelper::ReportClickData(report);
    RefreshContactNode();
}

void CYKMsgChannelChatFrameCtrl::RefreshContactNode() const
{
    RefreshContactNodeFlag(m_uin);
}

STDMETHODIMP CYKMsgChannelChatFrameCtrl::MeasureDesiredSize(LONG width, LONG height, SIZE* size)
try {
    const ComPtr<IGFElement> panel = Child(kStackPanel);
    const auto query = Com::Query<IGFSizeQuery>(panel);
    if (!query)
        return E_INVALIDARG;
    const HRESULT result = query->MeasureDesiredSize(width, height, size);
    if (size) {
        const RECT margins = panel->GetMargins();
        size->cy += margins.top + margins.bottom;
    }
    return result;
}
COM_CATCH_RETURN()

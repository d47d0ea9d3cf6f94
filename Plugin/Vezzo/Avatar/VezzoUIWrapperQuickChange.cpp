// The quick-change page: the service's page about the shown avatar (for the own one, quick dressing-up), in a pop-up
// beside the window that holds the control. It follows the window, hides while the window is minimised and closes
// when the window is maximised or the page goes to the close address. A window shows at most one such page, whichever
// of its avatars opened it.
#include "Avatar/VezzoUIWrapper.h"

#include "Core/HostAccess.h"
#include "Core/ReportHelper.h"
#include "Core/VezzoHelper.h"
#include "Sdk/Client.h"
#include "Sdk/Contacts.h"

namespace {

constexpr wchar_t kPageLayout[] = L"VezzoPanel.xml|VezzoQuickChangePage";
constexpr wchar_t kWebName[] = L"VezzoQuickChangePageIE";

// The page lies this far inside the window's edges.
constexpr int kPageInset = 5;
// Room beside the window that takes the page whatever the other side has, and the least that takes it on the left.
constexpr LONG kRoomForPage = 350;
constexpr LONG kLeastRoomOnLeft = 150;

namespace PageSide {
constexpr int None = 0;
constexpr int Left = 1;
constexpr int Right = 2;
} // namespace PageSide

namespace ClickReport {
constexpr int FriendQuickChange = 15;
constexpr int OwnQuickChange = 16;
} // namespace ClickReport

// The page that each window shows now, whichever control it belongs to.
class QuickChangePageTable {
public:
    static QuickChangePageTable& Instance()
    {
        static QuickChangePageTable table;
        return table;
    }

    IGFPopupFrame* Find(IGFElement* frame) const
    {
        const auto entry = Entry(frame);
        return entry == m_pages.end() ? nullptr : entry->second.Get();
    }

    void Set(IGFElement* frame, IGFPopupFrame* page)
    {
        Remove(frame);
        m_pages.emplace_back(frame, page);
    }

    // Whichever window shows the page.
    void RemovePage(IGFPopupFrame* page)
    {
        std::erase_if(m_pages, [page](const auto& entry) { return entry.second.Get() == page; });
    }

    // The page that the window had, if any.
    ComPtr<IGFPopupFrame> Remove(IGFElement* frame)
    {
        const auto entry = Entry(frame);
        if (entry == m_pages.end())
            return nullptr;
        ComPtr<IGFPopupFrame> page = std::move(entry->second);
        m_pages.erase(entry);
        return page;
    }

private:
    using Pages = std::vector<std::pair<ComPtr<IGFElement>, ComPtr<IGFPopupFrame>>>;

    Pages::const_iterator Entry(IGFElement* frame) const
    {
        return std::find_if(m_pages.begin(), m_pages.end(),
                            [frame](const auto& entry) { return entry.first.Get() == frame; });
    }
    Pages::iterator Entry(IGFElement* frame)
    {
        return std::find_if(m_pages.begin(), m_pages.end(),
                            [frame](const auto& entry) { return entry.first.Get() == frame; });
    }

    Pages m_pages;
};

// The window's bounds on the screen, less the inset.
RECT InsetBounds(IGFFrame* frame)
{
    RECT bounds = frame->GetScreenBounds();
    InflateRect(&bounds, -kPageInset, -kPageInset);
    return bounds;
}

} // namespace

CYKStringW CVezzoUIWrapper::BuildQuickChangeUrl()
{
    const DWORD self = Util::Contact::GetSelfUin();
    CFmtString format;
    format.PropertyDWord(L"UIN", self)
        .PropertyStr(L"KEY", Util::Misc::Get32ByteValueAddedSign())
        .PropertyStr(L"EMAIL", Util::Account::GetAccountName(self))
        .PropertyDWord(L"VER", Version::GetClientVersion())
        .PropertyDWord(L"LANG", YKI18N::GetLCID())
        .PropertyDWord(L"CUIN", m_uin)
        .PropertyDWord(L"VIP", VezzoHelper::IsVip(m_uin) ? 1 : 0)
        .PropertyDWord(L"STYLE", VezzoHelper::IsUserStyle1(m_uin) ? 1 : 0)
        .PropertyDWord(L"REG", VezzoHelper::IsRegistered(m_uin) ? 1 : 0)
        .PropertyStr(L"SEX", Format(L"%d", VezzoHelper::GetUserSex(m_uin)));
    const LPCWSTR key = IsOwnAvatar() ? L"IDS_VEZZO_QUICKCHANGE_URL" : L"IDS_VEZZO_FRIENDVEZZO_URL";
    return format.DoFormat(TextOf(LoadPluginString(key)));
}

int CVezzoUIWrapper::GetQuickChangePageSide()
{
    const ComPtr<IGFFrame> frame = GetFrame();
    if (!m_spQuickChangePage || !frame)
        return PageSide::None;
    const RECT work = Util::GF::GetWorkArea();
    const RECT bounds = InsetBounds(frame.Get());
    const LONG right = work.right - bounds.right;
    const LONG left = bounds.left - work.left;
    if (right >= kRoomForPage)
        return PageSide::Right;
    if (left >= kRoomForPage || (left > right && left > kLeastRoomOnLeft))
        return PageSide::Left;
    return PageSide::Right;
}

BOOL CVezzoUIWrapper::GetQuickChangePageRect(RECT* rect)
{
    const ComPtr<IGFFrame> frame = GetFrame();
    if (!rect || !m_spQuickChangePage || !frame)
        return FALSE;
    const RECT bounds = InsetBounds(frame.Get());
    const SIZE size = m_spQuickChangePage->GetSize();
    if (GetQuickChangePageSide() == PageSide::Left)
        *rect = {bounds.left - size.cx, bounds.top, bounds.left, bounds.top + size.cy};
    else
        *rect = {bounds.right, bounds.top, bounds.right + size.cx, bounds.top + size.cy};
    return TRUE;
}

void CVezzoUIWrapper::ShowQuickChangePage(LPCWSTR url)
{
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    const ComPtr<IGFFrame> frame = GetFrame();
    if (!frame)
        return;
    if (!m_spQuickChangePage) {
        m_spQuickChangePage =
            Util::GF::CreateGFElementByXtml<IGFPopupFrame>(Util::GF::PluginLayout(kPageLayout), frame.Get());
        if (!m_spQuickChangePage)
            return;
    }
    if (!m_spQuickChangeWeb) {
        m_spQuickChangeWeb = Util::GF::GetChildElement<IGFBrowser>(m_spQuickChangePage.Get(), kWebName);
        if (!m_spQuickChangeWeb) {
            m_bPageShown = FALSE;
            return;
        }
        m_spQuickChangeWeb->Advise(m_browserEvents);
    }

    // Also when the call closes the page, which is then at its first address when it opens again.
    m_spQuickChangeWeb->Navigate(url ? CYKStringW(url) : BuildQuickChangeUrl());
    if (m_spQuickChangeWeb->HasFailed()) {
        m_bPageShown = FALSE;
        return;
    }

    const HWND window = frame->GetWindowHandle();
    if (!window)
        return;
    if (IsZoomed(window))
        frame->Show(SW_RESTORE);

    QuickChangePageTable& table = QuickChangePageTable::Instance();
    if (const ComPtr<IGFPopupFrame> shown = table.Remove(frame.Get())) {
        shown->Show(SW_HIDE);
        if (shown.Get() == m_spQuickChangePage.Get()) {
            m_bPageShown = FALSE;
            return;
        }
    }

    RECT rect;
    if (!GetQuickChangePageRect(&rect))
        return;
    const SIZE size = m_spQuickChangePage->GetSize();
    m_spQuickChangePage->SetBounds({rect.left, rect.top, rect.left + size.cx, rect.top + size.cy});
    m_spQuickChangePage->Show(SW_SHOWNA);
    table.Set(frame.Get(), m_spQuickChangePage.Get());
    m_bPageShown = TRUE;
    CReportHelper::ReportClickData(IsOwnAvatar() ? ClickReport::OwnQuickChange : ClickReport::FriendQuickChange);
}

HRESULT CVezzoUIWrapper::OnBeforeNavigate2(LPCWSTR url, VARIANT_BOOL* cancel)
{
    // The page asks to be closed by going to the close address, which is not a page to show.
    if (TextOf(url) != TextOf(LoadPluginString(L"IDS_VEZZO_WEBCLOSE_URL")))
        return S_OK;
    ShowQuickChangePage(nullptr);
    if (cancel)
        *cancel = VARIANT_TRUE;
    return S_OK;
}

HRESULT CVezzoUIWrapper::OnNavigateComplete2(LPCWSTR)
{
    return S_OK;
}

void CVezzoUIWrapper::KeepQuickChangePageWithFrame()
{
    const ComPtr<IGFFrame> frame = GetFrame();
    if (!frame || frame->IsHidden())
        return;
    QuickChangePageTable& table = QuickChangePageTable::Instance();
    if (!m_spQuickChangePage || table.Find(frame.Get()) != m_spQuickChangePage.Get())
        return;
    const HWND window = frame->GetWindowHandle();
    if (!window)
        return;
    if (!m_bPageShown || IsIconic(window)) {
        m_spQuickChangePage->Show(SW_HIDE);
        return;
    }
    if (IsZoomed(window)) {
        table.Remove(frame.Get());
        m_spQuickChangePage->Show(SW_HIDE);
        m_bPageShown = FALSE;
        return;
    }
    RECT rect;
    if (!GetQuickChangePageRect(&rect))
        return;
    m_spQuickChangePage->SetBounds(rect);
    m_spQuickChangePage->Show(SW_SHOWNA);
    m_bPageShown = TRUE;
}

void CVezzoUIWrapper::CloseQuickChangePage()
{
    if (m_spQuickChangePage) {
        // Also when the control has left its window already.
        QuickChangePageTable::Instance().RemovePage(m_spQuickChangePage.Get());
        m_spQuickChangePage->Close();
    }
    m_spQuickChangePage.Reset();
    m_spQuickChangeWeb.Reset();
    if (const ComPtr<IGFFrame> frame = GetFrame())
        QuickChangePageTable::Instance().Remove(frame.Get());
}

/*
 * Ties the views of the user's own head picture to their sources: the stored file for the contact
 * list, and the plug-in page's cropper for the dialog's preview and its confirmation. The dialog
 * functions share HeadPages and take its first entry as the shown page, but still check that this
 * entry is not hidden. FollowHeadPages hooks pages as tab clicks bring them into being; after that
 * a page's own change event or the next tab click redraws the preview.
 */
#include "HeadPicture.h"

#include "Windows.h"

#include "Sdk/Controls.h"
#include "Sdk/Files.h"
#include "Sdk/HeadImage.h"

namespace Messenger {

namespace {

void ShowStoredHead(IGFImage* picture)
{
    const bool stored = FS::IsFileExist(Host::CustomHead::kFile);
    picture->SetPicture(stored ? CYKStringW(Host::CustomHead::kFile) : CYKStringW());
    picture->SetHidden(!stored);
}

// The plug-in pages among the dialog's pages, the shown one first.
std::vector<ComPtr<IVezzoHeadMainPage>> HeadPages(IGFFrame* dialog)
{
    std::vector<ComPtr<IVezzoHeadMainPage>> pages;
    const ComPtr<IGFElement> container = dialog ? dialog->FindChild(L"HeadPages") : nullptr;
    for (const ComPtr<IGFElement>& child : container ? container->GetChildren() : std::vector<ComPtr<IGFElement>>()) {
        // Children without the page interface are left out. Hidden pages go to the back and shown
        // ones to the front, so children A hidden, B shown, C hidden come out as B, A, C.
        if (const auto page = Com::Query<IVezzoHeadMainPage>(child))
            child->IsHidden() ? pages.push_back(page) : void(pages.insert(pages.begin(), page));
    }
    return pages;
}

void ShowPreview(IGFFrame* dialog, IVezzoHeadMainPage* page)
{
    const auto preview = Windows::Child<IGFImage>(dialog, L"HeadPreview");
    const auto head = Com::Query<IVezzoHeadPage>(page);
    ComPtr<IGFImageObject> image;
    BOOL visible = FALSE;
    // The tests stop at the first that fails, so an image is asked for only while the cropper is
    // visible. A failure hides the preview, or an earlier picture would stay in it.
    if (!preview || !head || FAILED(head->IsCropperVisible(&visible)) || !visible ||
        FAILED(head->GetHeadImage(&kHeadPreviewSize, &image))) {
        if (preview)
            preview->SetHidden(true);
        return;
    }
    preview->SetImage(image.Get());
    preview->SetHidden(false);
}

} // namespace

void ShowSelfHead(Host::Runtime& host, IGFFrame* contactList)
{
    const auto picture = Windows::Child<IGFImage>(contactList, L"SelfHead");
    if (!picture)
        return;
    ShowStoredHead(picture.Get());
    // The handler keeps its own reference to the element, which is given up when the list's
    // Closing event clears the handler.
    host.customHead.onChanged = [picture] { ShowStoredHead(picture.Get()); };
    Windows::OnEvent(contactList, GFEvent::Closing, [&host](IYKData*) { host.customHead.onChanged = nullptr; });
}

// A page is made when its tab opens first, after the tab's own click handler has run.
void FollowHeadPages(IGFFrame* dialog)
{
    const ComPtr<IGFElement> strip = dialog->FindChild(L"HeadTabs");
    // Shared by the click handlers of all tabs, so that a page met again on a later click is not
    // hooked twice.
    const auto followed = std::make_shared<std::vector<IVezzoHeadMainPage*>>();
    for (const ComPtr<IGFElement>& tab : strip ? strip->GetChildren() : std::vector<ComPtr<IGFElement>>()) {
        const ComPtr<IGFElement> button = tab->FindChild(L"CardTabButton");
        Windows::OnEvent(button.Get(), GFEvent::Click, [dialog, followed](IYKData*) {
            for (const ComPtr<IVezzoHeadMainPage>& page : HeadPages(dialog)) {
                if (std::ranges::find(*followed, page.Get()) != followed->end())
                    continue;
                followed->push_back(page.Get());
                IVezzoHeadMainPage* const raw = page.Get();
                Windows::OnEvent(page.Get(), HeadImagePage::kHeadChangedEvent,
                                 [dialog, raw](IYKData*) { ShowPreview(dialog, raw); });
            }
            const auto pages = HeadPages(dialog);
            if (pages.empty() || Com::Query<IGFElement>(pages.front())->IsHidden()) {
                if (const auto preview = Windows::Child<IGFImage>(dialog, L"HeadPreview"))
                    preview->SetHidden(true);
            } else {
                ShowPreview(dialog, pages.front().Get());
            }
        });
    }
}

bool CommitHeadPages(IGFFrame* dialog)
{
    const auto pages = HeadPages(dialog);
    // Nothing to commit counts as success: no page, only hidden ones or no visible cropper.
    if (pages.empty() || Com::Query<IGFElement>(pages.front())->IsHidden())
        return true;
    BOOL visible = FALSE;
    const auto head = Com::Query<IVezzoHeadPage>(pages.front());
    if (!head || FAILED(head->IsCropperVisible(&visible)) || !visible)
        return true;
    ComPtr<IYKData> committed;
    return SUCCEEDED(pages.front()->CommitHeadImage(&committed));
}

} // namespace Messenger

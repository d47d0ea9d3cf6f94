/*
 * Builds a window's tab strip and switches between its pages. AddSlotTabs gathers the window's own
 * tab and one for each usable extension into a SlotTabSet, which the click listeners share by
 * shared_ptr, then opens the first tab. Open restyles the tabs and hides all pages but the chosen
 * one. The window's own page exists from the start, while an extension's page is created the first
 * time its tab is opened.
 */
#include "CardTabs.h"

#include "Sdk/Controls.h"

namespace Messenger {

namespace {

// The looks of a tab that is open and of one that is not.
constexpr wchar_t kOpenTabStyle[] = L"Messengerxtml:Messenger.xml|CardTabOpen";
constexpr wchar_t kClosedTabStyle[] = L"Messengerxtml:Messenger.xml|CardTabClosed";

struct SlotTab {
    // What is drawn as the tab, and what is clicked.
    ComPtr<IGFElement> face;
    ComPtr<IGFButton> button;
    // Null for the card's own page.
    ComPtr<IGFElementExt> extension;
    ComPtr<IGFElement> page;
};

// What the tabs' listeners share. The listeners go with the card's elements, and it with them.
struct SlotTabSet {
    ComPtr<IGFElement> pages;
    ComPtr<IGFElement> mainPage;
    ComPtr<IYKData> occurrence;
    std::vector<SlotTab> tabs;

    void Open(size_t index)
    {
        SlotTab& opened = tabs[index];
        // When GetControl fails, page stays null: the tab looks open with nothing under it, and
        // the next click asks the extension again.
        if (opened.extension && !opened.page) {
            ComPtr<IGFElement> page;
            if (SUCCEEDED(opened.extension->GetControl(occurrence.Get(), pages.Get(), &page)))
                opened.page = page;
        }
        for (size_t i = 0; i < tabs.size(); ++i) {
            SlotTab& tab = tabs[i];
            tab.face->ApplyStyle(i == index ? kOpenTabStyle : kClosedTabStyle);
            // A page is still null here for an extension whose tab was never opened, so it has
            // nothing to hide.
            IGFElement* page = tab.extension ? tab.page.Get() : mainPage.Get();
            if (page)
                page->SetHidden(i != index);
        }
    }
};

} // namespace

void AddSlotTabs(const Windows& windows, IGFFrame* frame, IYKData* occurrence, REFGUID point, const TabPlaces& places)
{
    const ComPtr<IGFElement> strip = frame->FindChild(places.strip);
    const auto mainTab = Windows::Child<IGFButton>(frame, places.mainTab);
    if (!strip || !mainTab)
        return;
    const auto set = std::make_shared<SlotTabSet>();
    set->pages = frame->FindChild(places.pages);
    set->mainPage = frame->FindChild(places.mainPage);
    set->occurrence = occurrence;
    // The own tab must come first, as Open(0) below relies on it. Its null extension is what makes
    // Open use mainPage.
    set->tabs.push_back({mainTab, mainTab, nullptr, nullptr});

    for (const auto& extension : windows.host.core.Extensions(point)) {
        const auto provider = Com::Query<IGFElementExt>(extension->object);
        ComPtr<IYKData> properties;
        // These checks come before Build, so an extension that is turned away here leaves no
        // element in the strip.
        if (!provider || extension->withdrawn ||
            FAILED(provider->GetProperties(GUID_NULL, L"default", occurrence, &properties)) || !properties)
            continue;
        const ComPtr<IGFElement> tab = windows.Build(L"CardTab", strip.Get());
        const auto button = Windows::Child<IGFButton>(tab.Get(), L"CardTabButton");
        if (!button)
            continue;
        button->SetText(Bag::GetString(properties, L"text"));
        if (const auto icon = Windows::Child<IGFImage>(tab.Get(), L"CardTabIcon"))
            icon->SetPicture(Bag::GetString(properties, L"texture"));
        set->tabs.push_back({tab, button, provider, nullptr});
    }
    // The listeners are attached once the list is complete. They keep an index rather than a
    // pointer, so nothing refers into the vector while push_back may still move its elements.
    for (size_t i = 0; i < set->tabs.size(); ++i) {
        Windows::OnEvent(set->tabs[i].button.Get(), GFEvent::Click, [set, i](IYKData*) { set->Open(i); });
        if (const ComPtr<IGFElement> icon = set->tabs[i].face->FindChild(L"CardTabIcon"))
            Windows::OnEvent(icon.Get(), GFEvent::Click, [set, i](IYKData*) { set->Open(i); });
    }
    set->Open(0);
}

void AddCardTabs(const Windows& windows, IGFFrame* card, IYKData* occurrence)
{
    AddSlotTabs(windows, card, occurrence, ContactInfoTabExtension,
                {L"CardTabs", L"CardMainTab", L"CardPages", L"CardSlot"});
}

} // namespace Messenger

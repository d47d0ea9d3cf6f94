// The tabs of a window that plug-ins add pages to, such as the contact card: the window's own page, and one for each
// extension of its tab point that gives a caption. A tab's page is asked for when the tab is first opened, and kept
// until the window closes.
#pragma once

#include "Windows.h"

namespace Messenger {

// The elements of a window's tabs: the strip, the tab of the window's own page, the place of the pages and that page.
struct TabPlaces {
    const wchar_t* strip;
    const wchar_t* mainTab;
    const wchar_t* pages;
    const wchar_t* mainPage;
};

// Fills the strip with a tab for each extension of the point that gives a caption; the first tab is open.
void AddSlotTabs(const Windows& windows, IGFFrame* frame, IYKData* occurrence, REFGUID point, const TabPlaces& places);

// Fills the card's "CardTabs" strip; "CardMainTab" shows "CardSlot", the others their pages in "CardPages".
void AddCardTabs(const Windows& windows, IGFFrame* card, IYKData* occurrence);

} // namespace Messenger

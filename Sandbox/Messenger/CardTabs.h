// The tabs of a contact card: the card's own page, and one for each extension of the card's tab point that gives a
// caption. A tab's page is asked for when the tab is first opened, and kept until the card closes.
#pragma once

#include "Windows.h"

namespace Messenger {

// Fills the card's "CardTabs" strip; "CardMainTab" shows "CardSlot", the others their pages in "CardPages".
void AddCardTabs(const Windows& windows, IGFFrame* card, IYKData* occurrence);

} // namespace Messenger

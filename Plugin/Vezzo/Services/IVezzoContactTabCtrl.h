// The page of the avatar tab on a contact card: one browser that shows the avatar site's page about the contact. Made
// through the host core with this interface's identifier as the creation key, created in the card's tab area, and then
// pointed at its page. User-interface thread.
#pragma once

#include "Sdk/Element.h"

struct IVezzoContactTabCtrl : IGFElement {
    // Loads the page unless it is the one that was loaded last. E_FAIL for no address, or when the browser refuses it.
    STDMETHOD(Navigate)(BSTR url) = 0;
};
COM_INTERFACE(IVezzoContactTabCtrl, IGFElement, "{A0450E57-F697-4DD5-BF39-85E5444CC4F3}");

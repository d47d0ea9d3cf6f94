// The panel that the contact card shows: the contact's picture, the button that changes the own picture, and the
// contact's value-added-service flags. It builds its content at the host's first idle moment or a second after it was
// created, whichever comes first. Made through the host core with this interface's identifier as the creation key.
// User-interface thread.
#pragma once

#include "Sdk/Element.h"

struct IContactInfoPanel : IGFElement {
    // Before Create.
    STDMETHOD(SetUin)(DWORD uin) = 0;
};
COM_INTERFACE(IContactInfoPanel, IGFElement, "{F5473E27-29D0-45C4-A53B-6D1E0A5EE31A}");

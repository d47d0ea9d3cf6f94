// How the slot providers place a contact's picture: a contact-image control, set up and created in the slot's parent.
#pragma once

#include "Services/IContactImageControl.h"

#include <optional>

struct ContactImageSettings {
    DWORD uin = 0;
    std::optional<GUID> chatFrame;
    DWORD layout = ImageLayout::FromParent;
    BOOL smallSize = FALSE;
    BOOL refreshButton = FALSE;
    BOOL funcPanel = FALSE;
    BOOL rightButtonMenu = FALSE;
    std::optional<int> scene;
    // A host style for the control; null for none.
    LPCWSTR style = nullptr;
};

// The control, created in the parent and handed out with a reference. E_FAIL when it cannot be made.
HRESULT PlaceContactImage(const ContactImageSettings& settings, IGFElement* parent, IGFElement** control);

// The occurrence's value, or the fallback.
template <class T>
T ReadOccurrence(IYKData* occurrence, LPCWSTR key, T fallback)
{
    return Bag::Get<T>(occurrence, key, fallback);
}

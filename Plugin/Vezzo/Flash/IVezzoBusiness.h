// What the avatar movie's own calls become: the operations of the business object that serves an avatar control. The
// avatar movie client calls them and hands each answer back to the movie unread. User-interface thread.
#pragma once

#include "Sdk/Strings.h"

struct IVezzoBusiness : IUnknown {
    // The magic movie's name, and its place relative to the avatar.
    STDMETHOD(OpenMagicMovie)(BSTR movie, const RECT* rect) = 0;
    STDMETHOD(OnAvatarComplete)() = 0;
    STDMETHOD(ShowFastPage)() = 0;
    STDMETHOD(OpenURL)(BSTR url) = 0;
    STDMETHOD(GetValue)(BSTR name, BSTR* value) = 0;
    STDMETHOD(SetValue)(BSTR name, BSTR value) = 0;
    STDMETHOD(ShowMinibar)(BOOL show) = 0;
    STDMETHOD(OpenQuickPanel)(BSTR url) = 0;
    STDMETHOD(CloseMagicMovie)() = 0;
    STDMETHOD(RefreshMovie)() = 0;
    STDMETHOD(ToggleWin)(int value) = 0;
};
COM_INTERFACE(IVezzoBusiness, IUnknown, "{9ABE58F9-5B2D-4ECA-B309-DA2A1E6819D4}");

// What the two elements that host a player share: the registered player control, created by its class, and the
// connection to its events and its drawing. User-interface thread.
#pragma once

#include "Host/Ui/Node.h"
#include "Sdk/Flash.h"

#include <functional>

template <>
struct Com::BaseOf<IOleInPlaceSite> {
    using Type = IOleWindow;
};

namespace Host {

// The kinds that host a player, for the Ui to make under IGFFlashElement and IGFActiveXContainer.
YKHOST_API ComPtr<IUnknown> MakeFlashElement();
YKHOST_API ComPtr<IUnknown> MakeActiveXContainer();

// The player's own menu at a right click that nobody handled: it names the player and its version.
constexpr wchar_t kPlayerMenuName[] = L"FlashPlayerMenu";
void ShowPlayerMenu(IShockwaveFlash* player, POINT screenPoint);

// One player control, held by one element, with the element's ear on its events and on changes of its picture.
class PlayerControl {
public:
    using EventHandler = std::function<HRESULT(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)>;

    PlayerControl();
    PlayerControl(const PlayerControl&) = delete;
    ~PlayerControl();

    // Creates the control that the registry names for the player's class. The handlers are called until Release.
    HRESULT Create(EventHandler onEvent, std::function<void()> onViewChange);
    // Lets go of the control: no more calls reach the handlers.
    void Release();

    IUnknown* Control() const { return m_control.Get(); }
    IShockwaveFlash* Player() const { return m_player.Get(); }

    // Offers the control a move, press or release of the left button through IOleInPlaceObjectWindowless, with the
    // point relative to the control's rectangle in the window; true when it took it.
    bool PassMouse(const GFMessage& message, const RECT& rect) const;

    // Tells the player its window mode now and whenever it is created again.
    void SetTransparent(bool transparent);
    bool IsTransparent() const { return m_transparent; }

    // Draws the control's picture over the rectangle of the buffer, cut to the clip.
    void Draw(PaintContext& context, const RECT& rect, const RECT& clip) const;

private:
    class EventSink;
    class ViewSink;

    ComPtr<IUnknown> m_control;
    ComPtr<IShockwaveFlash> m_player;
    ComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
    ComPtr<EventSink> m_events;
    ComPtr<ViewSink> m_view;
    bool m_transparent = false;
};

} // namespace Host

// The sandbox's player control. It answers to the Flash player's class, sites itself as an in-place control in a
// container's window or draws through IViewObject for a windowless host, and plays the movies' side of the protocol:
//
// - the avatar movie draws the avatar that its XML lists, reacts to the status, typing and face notices, and tells
//   its host when the avatar is complete;
// - the snapshot movie answers "getSnapshot" and "getSnapshotFromSWF" with a 140 x 226 JPG in the payload encoding;
// - the snapshot movie also runs the head editor after "initEditor" (HeadEditor.h), which takes the left button;
// - a picture that is played (a magic movie) runs a short show and then asks its host to close it;
// - a picture in a higher layer lies over the movie;
// - in the window mode "transparent" the stage is left uncovered, so that what lies behind shows through it.
//
// The movie's calls reach the advised sinks of the events' connection point after the call that caused them has
// returned, from a message window of the player's own. Apartment-threaded: everything on the creating thread.
#pragma once

#include "Com/Object.h"
#include "Com/Unique.h"
#include "Player/HeadEditor.h"
#include "Player/Outfit.h"
#include "Player/Request.h"
#include "Player/SandboxPlayer.h"
#include "Sdk/Flash.h"

#include <deque>
#include <map>

template <>
struct Com::BaseOf<IOleInPlaceObject> {
    using Type = IOleWindow;
};
template <>
struct Com::BaseOf<IOleInPlaceObjectWindowless> {
    using Type = IOleInPlaceObject;
};
template <>
struct Com::BaseOf<IProvideClassInfo2> {
    using Type = IProvideClassInfo;
};

namespace Sandbox::Player {

// The file of the player's code, and the class of its in-place window.
HMODULE PlayerModule();
constexpr wchar_t kStageClass[] = L"VezzoSandboxPlayerStage";
constexpr wchar_t kMessageClass[] = L"VezzoSandboxPlayerMessages";

// The events' dispinterface, which the connection point offers.
constexpr IID kEventsIid = Com::Guid("{3B9E54C1-7A0D-4E26-B8F3-19C6D0A24E75}");

class CPlayer final : public Com::Object<IShockwaveFlash, IOleObject, IOleInPlaceObjectWindowless, IViewObject,
                                         IConnectionPointContainer, IProvideClassInfo2, ISandboxPlayer> {
public:
    CPlayer();
    ~CPlayer() override;

    // IShockwaveFlash
    STDMETHODIMP put_Movie(BSTR url) override { return LoadMovie(0, url); }
    STDMETHODIMP LoadMovie(int layer, BSTR url) override;
    STDMETHODIMP Play() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP TGotoLabel(BSTR target, BSTR label) override;
    STDMETHODIMP TPlay(BSTR target) override;
    STDMETHODIMP SetVariable(BSTR name, BSTR value) override;
    STDMETHODIMP CallFunction(BSTR request, BSTR* response) override;
    STDMETHODIMP put_Scale(BSTR scale) override;
    STDMETHODIMP put_SAlign(BSTR align) override;
    STDMETHODIMP FlashVersion(long* version) override;
    STDMETHODIMP put_WMode(BSTR mode) override;

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) override;
    STDMETHODIMP GetClientSite(IOleClientSite** site) override { return Com::HandOut(m_site, site); }
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD) override;
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT position) override;
    STDMETHODIMP EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* clsid) override;
    STDMETHODIMP GetUserType(DWORD, LPOLESTR*) override { return OLE_S_USEREG; }
    STDMETHODIMP SetExtent(DWORD, SIZEL*) override { return S_OK; }
    STDMETHODIMP GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
    STDMETHODIMP Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Unadvise(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override;
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IOleInPlaceObject
    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP InPlaceDeactivate() override;
    STDMETHODIMP UIDeactivate() override { return S_OK; }
    STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT clip) override;
    STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }

    // IOleInPlaceObjectWindowless: the left button's messages, with the point in the stage's own coordinates. S_FALSE
    // for what no movie takes.
    STDMETHODIMP OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    STDMETHODIMP GetDropTarget(IDropTarget**) override { return E_NOTIMPL; }

    // IViewObject
    STDMETHODIMP Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                      BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) override;
    STDMETHODIMP GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE**) override { return E_NOTIMPL; }
    STDMETHODIMP Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Unfreeze(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
    STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;

    // IConnectionPointContainer
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

    // IProvideClassInfo2
    STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override;

    // ISandboxPlayer
    STDMETHODIMP SendCall(BSTR request) override;
    STDMETHODIMP SendCommand(BSTR command, BSTR arguments) override;
    STDMETHODIMP Advance(UINT frames) override;
    STDMETHODIMP GetValue(BSTR name, BSTR* value) override;

    // For the connection point.
    HRESULT AdviseEvents(IUnknown* sink, DWORD* cookie);
    HRESULT UnadviseEvents(DWORD cookie);

private:
    enum class Kind { Picture, Avatar, Snapshot };

    struct Movie {
        Kind kind = Kind::Picture;
        std::wstring url;
        std::shared_ptr<Picture> picture;
    };

    // What the avatar movie was told.
    struct Avatar {
        bool initialised = false;
        bool complete = false;
        std::wstring base;
        std::wstring functionXml;
        std::vector<OutfitLayer> layers;
        // attachItem's pictures by item number, and the magic item once it is shown.
        std::map<long long, OutfitLayer> attached;
        std::vector<OutfitLayer> magic;
        std::map<std::wstring, std::wstring> environment;
        long long status = 0;
        long long typing = 0;
        long long face = 0;
        UINT faceFrames = 0;
        bool dynamic = false;
        POINT offset{};
        long long clientVersion = 0;
        std::wstring marketUrl;
        std::wstring download;
    };

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Movie side
    HRESULT AvatarCall(const Request& request);
    HRESULT SnapshotCall(const Request& request);
    void Notify(const Request& request);
    void CompleteAvatar();
    void ShowMagicItem();
    void Snapshot(const wchar_t* reply, const std::vector<OutfitLayer>& layers, OutfitError error);
    void StepFrame();
    void UpdateTimer();
    bool IsAnimating() const;

    // Host side
    void Post(std::wstring request);
    void SendPosted();
    HRESULT Fire(DISPID dispid, std::initializer_list<std::wstring_view> arguments);
    void Changed();
    void Render(HDC dc, const RECT& bounds);
    void DrawStage(HDC dc);
    void DrawAvatar(HDC dc);
    void DrawPlayedPicture(HDC dc, const Movie& movie);
    Movie* MainMovie();

    GdiPlus m_gdiPlus;
    std::map<int, Movie> m_layers;
    Avatar m_avatar;
    HeadEditor m_editor;
    std::map<std::wstring, std::wstring> m_variables;
    std::wstring m_scale;
    std::wstring m_align;
    std::wstring m_label;
    // Where the movie draws nothing, what lies behind the player shows.
    bool m_transparent = false;

    // A played picture's frame; kPlayFrames or more once it has ended.
    std::optional<UINT> m_playFrame;
    bool m_stopped = false;
    UINT m_frame = 0;

    std::deque<std::wstring> m_posted;
    std::vector<std::pair<DWORD, ComPtr<IDispatch>>> m_sinks;
    DWORD m_nextCookie = 1;

    ComPtr<IOleClientSite> m_site;
    ComPtr<IAdviseSink> m_viewSink;
    DWORD m_viewAspects = 0;
    Com::UniqueWindow m_window;
    Com::UniqueWindow m_messages;
    bool m_timerRunning = false;
};

} // namespace Sandbox::Player

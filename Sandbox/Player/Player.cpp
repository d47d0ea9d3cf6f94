/*
 * Runs a player control whose layers hold movies: pictures, an avatar, or the snapshot movie with
 * its editor. The host calls in through methods such as LoadMovie and CallFunction, which change
 * the movies' state, ask for a repaint with Changed and fit the frame timer with UpdateTimer. What
 * the movies say goes through Post into a queue that a later window message empties, so the host
 * does not hear it from inside its own call. SendCall and SendCommand fire at once instead.
 * WindowProc serves both window classes and finds the player through the window's user data.
 */
#include "Player/Player.h"

#include "Com/Server.h"
#include "Player/Payload.h"

#include <gdiplus.h>
#include <windowsx.h>

namespace Sandbox::Player {

namespace {

constexpr UINT kSendPosted = WM_APP + 1;
constexpr UINT_PTR kFrameTimer = 1;
// CallFunction's answer to each call that succeeds, whatever its name; a movie's actual results
// follow through Post.
constexpr wchar_t kAnswer[] = L"<undefined/>";
constexpr DWORD kStageBackground = 0xFFFFFF;

void RegisterWindowClass(const wchar_t* name, WNDPROC procedure)
{
    WNDCLASSEXW windowClass{sizeof(windowClass)};
    windowClass.lpfnWndProc = procedure;
    // The classes belong to this module, the same one that DllMain unregisters them from.
    windowClass.hInstance = PlayerModule();
    windowClass.lpszClassName = name;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassExW(&windowClass);
}

// Gives no layer at all rather than one with a null picture, which DrawLayers could not draw.
std::optional<OutfitLayer> ReadLayer(const std::wstring& file)
{
    const std::optional<std::string> bytes = ReadResource(file);
    std::shared_ptr<Picture> picture = bytes ? Picture::Decode(*bytes) : nullptr;
    if (!picture)
        return std::nullopt;
    OutfitLayer layer;
    layer.file = file;
    layer.picture = std::move(picture);
    return layer;
}

// The colour of each online status code of the "ONLINE" notice.
COLORREF StatusColour(long long code)
{
    switch (code) {
    case 1:
        return RGB(0x2E, 0xB8, 0x4B); // online
    case 2:
        return RGB(0x1E, 0x90, 0xFF); // glad to chat
    case 3:
        return RGB(0xE0, 0x30, 0x30); // busy
    case 4:
        return RGB(0xF0, 0xA0, 0x20); // away
    case 5:
        return RGB(0x8E, 0x44, 0xAD); // do not disturb
    case 6:
        return RGB(0xB0, 0xB0, 0xB0); // invisible
    // DrawAvatar draws no dot for status 0, so this colour shows for codes outside 0 to 6.
    default:
        return RGB(0x55, 0x55, 0x55); // offline
    }
}

void FillCircle(HDC dc, POINT centre, int radius, COLORREF fill, COLORREF line)
{
    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeNone);
    Gdiplus::SolidBrush brush(Gdiplus::Color(GetRValue(fill), GetGValue(fill), GetBValue(fill)));
    Gdiplus::Pen pen(Gdiplus::Color(GetRValue(line), GetGValue(line), GetBValue(line)), 2);
    graphics.FillEllipse(&brush, centre.x - radius, centre.y - radius, 2 * radius, 2 * radius);
    graphics.DrawEllipse(&pen, centre.x - radius, centre.y - radius, 2 * radius, 2 * radius);
}

} // namespace

HMODULE PlayerModule()
{
    // Found from the address of a function in this module, so it does not depend on what DllMain
    // stored. The reference count is left alone, so there is nothing to free.
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&PlayerModule), &module);
    return module;
}

CPlayer::CPlayer()
{
    // A static's initialiser runs once, so further players in the process use the same two
    // classes.
    static const bool registered = [] {
        RegisterWindowClass(kStageClass, &CPlayer::WindowProc);
        RegisterWindowClass(kMessageClass, &CPlayer::WindowProc);
        return true;
    }();
    (void)registered;
    // A message-only window carries the timer and the posted requests even while the player has no
    // window on screen. Passing this lets WindowProc tie the window to the player.
    m_messages.reset(
        CreateWindowExW(0, kMessageClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, PlayerModule(), this));
    if (!m_messages)
        throw std::bad_alloc();
}

CPlayer::~CPlayer() = default;

LRESULT CALLBACK CPlayer::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The pointer arrives only with WM_NCCREATE. Messages before it, and those after WM_NCDESTROY
    // has cleared it, find no player and get the default handling.
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    }
    auto* player = reinterpret_cast<CPlayer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!player)
        return DefWindowProcW(window, message, wParam, lParam);

    switch (message) {
    case kSendPosted:
        player->SendPosted();
        return 0;
    case WM_TIMER:
        if (wParam == kFrameTimer)
            player->Advance(1);
        return 0;
    // The host's window hears the mouse, as over a windowless player.
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    // Claims that the background is erased, so that no fill flickers up before Render draws.
    case WM_ERASEBKGND:
        return 1;
    case WM_PRINTCLIENT: {
        RECT client;
        GetClientRect(window, &client);
        player->Render(reinterpret_cast<HDC>(wParam), client);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        player->Render(dc, client);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_NCDESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Movies

CPlayer::Movie* CPlayer::MainMovie()
{
    const auto found = m_layers.find(0);
    return found == m_layers.end() ? nullptr : &found->second;
}

// Loads a movie into a layer, or empties the layer when the address is null or empty. The new
// movie is complete before it takes the layer's place, so a failed load leaves the old one
// playing. Avatar, editor and play state belong to layer 0 and are reset only when that layer
// changes.
STDMETHODIMP CPlayer::LoadMovie(int layer, BSTR url)
try {
    const std::wstring location = url ? url : L"";
    if (location.empty()) {
        if (m_layers.erase(layer) && layer == 0) {
            m_avatar = {};
            m_editor.Stop();
            m_playFrame.reset();
        }
        // A timer that still runs is left to its next tick, where Advance calls UpdateTimer and
        // stops it if nothing moves any more.
        Changed();
        return S_OK;
    }
    const std::optional<std::string> bytes = ReadResource(location);
    if (!bytes)
        return E_FAIL;

    Movie movie;
    movie.url = location;
    // The sandbox's own movies are texts that name them; anything else is a picture.
    if (bytes->starts_with("avatar movie"))
        movie.kind = Kind::Avatar;
    else if (bytes->starts_with("snapshot movie"))
        movie.kind = Kind::Snapshot;
    else if (!(movie.picture = Picture::Decode(*bytes)))
        return E_FAIL;

    m_layers[layer] = std::move(movie);
    if (layer == 0) {
        m_avatar = {};
        m_editor.Stop();
        // Without a play frame the picture shows at full size; only Play starts its growth.
        m_playFrame.reset();
        m_stopped = false;
        if (m_layers[0].kind == Kind::Avatar)
            Post(Call(L"onReady").Xml());
    }
    Changed();
    UpdateTimer();
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CPlayer::Play()
{
    const Movie* movie = MainMovie();
    if (!movie)
        return E_FAIL;
    m_stopped = false;
    // A picture starts from frame 0 only at the first Play. After Stop it goes on where it stood,
    // and once it has run through, a further Play does not repeat it.
    if (movie->kind == Kind::Picture && !m_playFrame)
        m_playFrame = 0;
    UpdateTimer();
    Changed();
    return S_OK;
}

// Keeps all the counters, so that Play can resume. While stopped, even the host's own Advance
// moves nothing.
STDMETHODIMP CPlayer::Stop()
{
    m_stopped = true;
    UpdateTimer();
    return S_OK;
}

STDMETHODIMP CPlayer::TGotoLabel(BSTR target, BSTR label)
try {
    // The jump is only recorded, as "target:label"; no frame changes.
    m_label = std::wstring(target ? target : L"") + L":" + (label ? label : L"");
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CPlayer::TPlay(BSTR)
{
    return Play();
}

STDMETHODIMP CPlayer::SetVariable(BSTR name, BSTR value)
try {
    if (!name)
        return E_INVALIDARG;
    m_variables[name] = value ? value : L"";
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CPlayer::put_Scale(BSTR scale)
try {
    m_scale = scale ? scale : L"";
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CPlayer::put_SAlign(BSTR align)
try {
    m_align = align ? align : L"";
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CPlayer::put_WMode(BSTR mode)
try {
    // The case does not matter, and a null or any other mode means opaque.
    const bool transparent = mode && _wcsicmp(mode, L"transparent") == 0;
    if (transparent != m_transparent) {
        m_transparent = transparent;
        Changed();
    }
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CPlayer::FlashVersion(long* version)
try {
    if (!version)
        return E_POINTER;
    *version = 0;
    // Reads the version resource of the player's own file. The major number fills the high word
    // and the minor one the low word, so 10.1 gives 0x000A0001.
    const std::wstring path = Com::ModulePath(PlayerModule());
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<BYTE> information(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, information.data()) ||
        !VerQueryValueW(information.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed)
        return E_FAIL;
    *version = static_cast<long>(fixed->dwFileVersionMS);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CPlayer::CallFunction(BSTR text, BSTR* response)
try {
    // Cleared first, so that the host finds null, not a stray pointer, on each path that fails.
    if (response)
        *response = nullptr;
    const std::optional<Request> request = Request::Parse(text ? text : L"");
    const Movie* movie = MainMovie();
    if (!request || !movie)
        return E_FAIL;
    // Stays a failure for a plain picture, which takes no calls.
    HRESULT result = E_FAIL;
    if (movie->kind == Kind::Avatar)
        result = AvatarCall(*request);
    else if (movie->kind == Kind::Snapshot)
        result = SnapshotCall(*request);
    if (SUCCEEDED(result) && response)
        *response = SysAllocString(kAnswer);
    return result;
}
COM_CATCH_RETURN()

HRESULT CPlayer::AvatarCall(const Request& request)
{
    const std::wstring& name = request.name;
    // Starts the scene anew, but only the layers are emptied: attached items, environment, magic
    // layers and status from earlier calls stay.
    if (name == L"initFlash") {
        const std::wstring xml = request.Text(0);
        const std::wstring functionXml = request.Text(1);
        m_avatar.base = request.Text(6);
        m_avatar.functionXml.clear();
        if (functionXml != L"_blank")
            m_avatar.functionXml = functionXml;
        m_avatar.marketUrl = request.Text(4);
        m_avatar.offset = {static_cast<LONG>(request.Number(12)), static_cast<LONG>(request.Number(13))};
        m_avatar.initialised = true;
        m_avatar.complete = false;
        m_avatar.layers.clear();
        // With an XML the host hears onSceneInited, notify 2003, notify 2004 and onCompleted, in
        // this order. Without one nothing is posted yet, and the first attachItem afterwards
        // completes the avatar.
        if (!xml.empty() && xml != L"_blank") {
            Outfit outfit = LoadOutfit(xml, m_avatar.base);
            m_avatar.layers = std::move(outfit.layers);
            // A layer that could not be loaded is no failure here; the avatar is shown without it.
            if (outfit.error == OutfitError::LoadXml || outfit.error == OutfitError::ParseXml)
                return E_FAIL;
            Post(Call(L"onSceneInited").Xml());
            // The still picture that lies over the avatar while it loads may go.
            Post(Call(L"notify").Number(2003).Xml());
            CompleteAvatar();
        }
    } else if (name == L"SetClientVersion") {
        m_avatar.clientVersion = request.Number(0);
    } else if (name == L"attachItem") {
        // Read before anything is changed, so a file that fails leaves an item attached earlier
        // under the same number in place. One that loads replaces it.
        std::optional<OutfitLayer> layer = ReadLayer(request.Text(0));
        if (!layer)
            return E_FAIL;
        layer->item = static_cast<DWORD>(request.Number(1));
        layer->at = {static_cast<LONG>(request.Number(2)), static_cast<LONG>(request.Number(3))};
        m_avatar.attached[request.Number(1)] = std::move(*layer);
        if (m_avatar.initialised)
            CompleteAvatar();
    } else if (name == L"attachEnv") {
        m_avatar.environment[request.Text(0)] = request.Text(1);
    } else if (name == L"notify") {
        Notify(request);
    } else if (name == L"showMagicItem") {
        ShowMagicItem();
    } else {
        return E_FAIL;
    }
    Changed();
    UpdateTimer();
    return S_OK;
}

// Codes that are not listed change nothing, yet the call still succeeds, since AvatarCall does not
// learn of them.
void CPlayer::Notify(const Request& request)
{
    switch (request.Number(0)) {
    case 1001:
        m_avatar.dynamic = true;
        break;
    case 1002:
        m_avatar.dynamic = false;
        break;
    case 1003:
        m_avatar.face = request.Number(1);
        // StepFrame counts this down and the badge goes at 0. A new face action during the
        // countdown starts it again from the top.
        m_avatar.faceFrames = kFaceFrames;
        break;
    case 1004:
        m_avatar.status = request.Number(1);
        break;
    case 1005:
        m_avatar.typing = request.Number(1);
        break;
    case 1006:
        m_avatar.offset = {static_cast<LONG>(request.Number(1)), static_cast<LONG>(request.Number(2))};
        break;
    case 1007:
        // Kept as one text for GetValue: "true|a|b|c" with the three further arguments, or just
        // "false".
        m_avatar.download =
            request.Flag(1) ? L"true|" + request.Text(2) + L"|" + request.Text(3) + L"|" + request.Text(4) : L"false";
        break;
    case 1011:
        m_avatar.marketUrl = request.Text(1);
        break;
    default:
        break;
    }
}

void CPlayer::CompleteAvatar()
{
    if (m_avatar.complete)
        return;
    // Set until the next initFlash, so that the two notices go out once per scene however many
    // items are attached.
    m_avatar.complete = true;
    Post(Call(L"notify").Number(2004).Xml());
    Post(Call(L"onCompleted").Xml());
}

void CPlayer::ShowMagicItem()
{
    if (m_avatar.functionXml.empty())
        return;
    // The outfit's error is not looked at: what could be loaded is used. Layers of another type
    // than "magic" are dropped, and the former magic layers give way even when no new one is
    // found.
    Outfit functions = LoadOutfit(m_avatar.functionXml, m_avatar.base);
    m_avatar.magic.clear();
    for (OutfitLayer& layer : functions.layers) {
        if (layer.type == L"magic")
            m_avatar.magic.push_back(std::move(layer));
    }
}

// A picture that cannot be had is still S_OK, because the reply carries the error number. Only an
// unknown name fails the call itself.
HRESULT CPlayer::SnapshotCall(const Request& request)
{
    if (request.name == L"getSnapshot") {
        const Outfit outfit = LoadOutfit(request.Text(0), request.Text(1));
        Snapshot(L"onSnapshotData", outfit.layers, outfit.error);
        return S_OK;
    }
    if (request.name == L"initEditor") {
        // Start uses the callback only while it runs and does not keep it, so the captured pointer
        // cannot outlive the player.
        m_editor.Start(request, [this](std::wstring call) { Post(std::move(call)); });
        Changed();
        return S_OK;
    }
    if (request.name == L"getSnapshotFromSWF") {
        std::vector<OutfitLayer> layers;
        if (std::optional<OutfitLayer> layer = ReadLayer(request.Text(0)))
            layers.push_back(std::move(*layer));
        Snapshot(L"onSnapshotDataFromSWF", layers, layers.empty() ? OutfitError::LoadItem : OutfitError::None);
        return S_OK;
    }
    return E_FAIL;
}

void CPlayer::Snapshot(const wchar_t* reply, const std::vector<OutfitLayer>& layers, OutfitError error)
{
    std::vector<BYTE> jpeg;
    // Any error prevents the drawing, even when some layers were loaded. The reply for an XML that
    // could not be read is 1, size 0 and an empty text; a good one is 0, the byte count and the
    // payload.
    if (error == OutfitError::None) {
        Canvas canvas(kAvatarSize, kStageBackground);
        DrawLayers(canvas.Dc(), layers, {0, 0});
        jpeg = canvas.Jpeg();
    }
    // A snapshot that cannot be encoded is the movie's error 4.
    const long long result = error != OutfitError::None ? static_cast<long long>(error) : jpeg.empty() ? 4 : 0;
    Post(Call(reply).Number(result).Number(static_cast<long long>(jpeg.size())).String(EncodePayload(jpeg)).Xml());
}

STDMETHODIMP CPlayer::OnWindowMessage(UINT message, WPARAM, LPARAM lParam, LRESULT* result)
try {
    if (result)
        *result = 0;
    // The coordinates are signed: a drag that leaves the stage on the left reports -5, which an
    // unsigned word would turn into 65531. The editor clamps such points.
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // S_FALSE tells the host that the editor did not take the message.
    if (!m_editor.Mouse(message, point, [this](std::wstring call) { Post(std::move(call)); }))
        return S_FALSE;
    Changed();
    return S_OK;
}
COM_CATCH_RETURN()

// Frames

bool CPlayer::IsAnimating() const
{
    // The growth of a played picture and a face action end by themselves, while the dynamic show
    // runs until notify 1002. Stop holds all three.
    const bool playing = m_playFrame && *m_playFrame < kPlayFrames;
    return !m_stopped && (playing || m_avatar.dynamic || m_avatar.faceFrames > 0);
}

void CPlayer::UpdateTimer()
{
    const bool animating = IsAnimating();
    // The timer is touched only when the state changes. Setting it again at each call would
    // restart its interval, and frequent calls could put off the next frame for good.
    if (animating && !m_timerRunning)
        SetTimer(m_messages.get(), kFrameTimer, 1000 / kFramesPerSecond, nullptr);
    else if (!animating && m_timerRunning)
        KillTimer(m_messages.get(), kFrameTimer);
    m_timerRunning = animating;
}

void CPlayer::StepFrame()
{
    if (m_stopped)
        return;
    ++m_frame;
    if (m_avatar.faceFrames > 0)
        --m_avatar.faceFrames;
    // The old value is tested before the step, so the count stops at kPlayFrames and
    // closeMagicMovie is posted only on the step that reaches it.
    if (m_playFrame && *m_playFrame < kPlayFrames && ++*m_playFrame == kPlayFrames)
        Post(Call(L"closeMagicMovie").Xml());
}

STDMETHODIMP CPlayer::Advance(UINT frames)
{
    // Changed calls the host's view sink, which may give up its last reference to the player while
    // this method is still at work.
    const auto self = Com::KeepAlive(this);
    for (UINT i = 0; i < frames; ++i)
        StepFrame();
    Changed();
    UpdateTimer();
    return S_OK;
}

// Calls to the host

void CPlayer::Post(std::wstring request)
{
    // Requests leave in the order in which they were posted.
    m_posted.push_back(std::move(request));
    PostMessageW(m_messages.get(), kSendPosted, 0, 0);
}

void CPlayer::SendPosted()
{
    const auto self = Com::KeepAlive(this);
    // One message empties the whole queue, with what the host's reaction adds meanwhile; the
    // messages of the other requests then find nothing to do.
    while (!m_posted.empty()) {
        // Taken off the queue before the host is called: if the host runs a message loop in its
        // handler, this method is entered again and must not send the same request twice.
        const std::wstring request = std::move(m_posted.front());
        m_posted.pop_front();
        Fire(Flash::Event::FlashCall, {request});
    }
}

HRESULT CPlayer::Fire(DISPID dispid, std::initializer_list<std::wstring_view> arguments)
{
    const auto self = Com::KeepAlive(this);
    // The arguments of a dispatch call lie in reverse order.
    std::deque<Com::Variant> values;
    // For FSCommand the array holds the arguments first and the command second.
    for (auto argument = std::rbegin(arguments); argument != std::rend(arguments); ++argument)
        values.emplace_back(*argument);
    // Invoke needs one plain array, which the deque is not. A plain VARIANT frees nothing, so
    // values must live until the last sink has been called.
    std::vector<VARIANT> raw(values.begin(), values.end());
    DISPPARAMS parameters{raw.data(), nullptr, static_cast<UINT>(raw.size()), 0};

    HRESULT result = S_FALSE;
    // Iterates over a copy, because a sink may connect or disconnect during its call and so change
    // m_sinks.
    const auto sinks = m_sinks;
    for (const auto& [cookie, sink] : sinks) {
        Com::Variant answer;
        // With several sinks the last one's result counts; with none it stays S_FALSE. The answers
        // are dropped.
        result = sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, &answer, nullptr,
                              nullptr);
    }
    return result;
}

STDMETHODIMP CPlayer::SendCall(BSTR request)
try {
    return Fire(Flash::Event::FlashCall, {request ? request : L""});
}
COM_CATCH_RETURN()

STDMETHODIMP CPlayer::SendCommand(BSTR command, BSTR arguments)
try {
    return Fire(Flash::Event::FSCommand, {command ? command : L"", arguments ? arguments : L""});
}
COM_CATCH_RETURN()

STDMETHODIMP CPlayer::GetValue(BSTR nameText, BSTR* value)
try {
    if (!value)
        return E_POINTER;
    *value = nullptr;
    const std::wstring name = nameText ? nameText : L"";
    const auto number = [](long long n) { return std::to_wstring(n); };
    const auto lookUp = [](const std::map<std::wstring, std::wstring>& values, const std::wstring& key) {
        const auto found = values.find(key);
        return found == values.end() ? std::wstring() : found->second;
    };

    std::wstring text;
    // "layer0" gives the address of layer 0 and "kind0" its kind. A name without digits also reads
    // as layer 0, and a layer that is not loaded gives an empty text rather than an error.
    if (name.rfind(L"layer", 0) == 0 || name.rfind(L"kind", 0) == 0) {
        const bool isKind = name[0] == L'k';
        const auto found = m_layers.find(_wtoi(name.c_str() + (isKind ? 4 : 5)));
        if (found != m_layers.end()) {
            // Indexed by the kind's number, so the names must follow the order of Kind's values.
            static constexpr const wchar_t* kKinds[] = {L"picture", L"avatar", L"snapshot"};
            text = isKind ? kKinds[static_cast<int>(found->second.kind)] : found->second.url;
        }
    } else if (name == L"status") {
        text = number(m_avatar.status);
    } else if (name == L"typing") {
        text = number(m_avatar.typing);
    } else if (name == L"face") {
        // Empty once the face action has run out, though its number is still kept.
        if (m_avatar.faceFrames > 0)
            text = number(m_avatar.face);
    } else if (name == L"dynamic") {
        text = number(m_avatar.dynamic);
    } else if (name == L"offset") {
        text = number(m_avatar.offset.x) + L"," + number(m_avatar.offset.y);
    } else if (name == L"marketUrl") {
        text = m_avatar.marketUrl;
    } else if (name == L"clientVersion") {
        text = number(m_avatar.clientVersion);
    } else if (name == L"download") {
        text = m_avatar.download;
    } else if (name == L"items") {
        for (const OutfitLayer& layer : m_avatar.layers)
            text += layer.file + L"\n";
    } else if (name == L"scale") {
        text = m_scale;
    } else if (name == L"align") {
        text = m_align;
    } else if (name.rfind(L"variable:", 0) == 0) {
        text = lookUp(m_variables, name.substr(9));
    } else if (name.rfind(L"env:", 0) == 0) {
        text = lookUp(m_avatar.environment, name.substr(4));
    } else {
        return E_INVALIDARG;
    }
    *value = SysAllocString(text.c_str());
    return *value ? S_OK : E_OUTOFMEMORY;
}
COM_CATCH_RETURN()

// Drawing

void CPlayer::Changed()
{
    // A player with a window invalidates it. The view sink, if it asked for the content aspect, is
    // told as well, which is how a host that draws the player itself learns of the change.
    if (m_window)
        InvalidateRect(m_window.get(), nullptr, FALSE);
    if (m_viewSink && (m_viewAspects & DVASPECT_CONTENT))
        m_viewSink->OnViewChange(DVASPECT_CONTENT, -1);
}

void CPlayer::Render(HDC dc, const RECT& bounds)
{
    const SIZE size{bounds.right - bounds.left, bounds.bottom - bounds.top};
    if (!m_transparent) {
        // Drawn off screen and copied in one go, so that no half-drawn stage shows.
        Canvas canvas(size, kStageBackground);
        DrawStage(canvas.Dc());
        GdiFlush();
        BitBlt(dc, bounds.left, bounds.top, canvas.Size().cx, canvas.Size().cy, canvas.Dc(), 0, 0, SRCCOPY);
        return;
    }
    // The stage drawn over black and over white tells how much of each pixel the movie covers, whatever the drawing
    // does with the alpha; over black its colours are already scaled by that cover, as blending wants them.
    Canvas onBlack(size, 0x000000);
    Canvas onWhite(size, 0xFFFFFF);
    DrawStage(onBlack.Dc());
    DrawStage(onWhite.Dc());
    GdiFlush();
    for (int y = 0; y < onBlack.Size().cy; ++y) {
        for (int x = 0; x < onBlack.Size().cx; ++x) {
            const DWORD dark = onBlack.At(x, y);
            const DWORD light = onWhite.At(x, y);
            // A pixel that the movie leaves alone is 0 over black and 255 over white: 255 - 255 +
            // 0 = 0, clear. One that it covers fully is the same on both: 255. A half-covered red
            // is 0x800000 and 0xFF7F7F, and each channel gives 128. The largest channel counts,
            // which evens out rounding.
            int shown = 0;
            for (const int shift : {0, 8, 16})
                shown = std::max(shown, 255 - static_cast<int>((light >> shift) & 0xFF) +
                                            static_cast<int>((dark >> shift) & 0xFF));
            DWORD pixel = static_cast<DWORD>(std::clamp(shown, 0, 255)) << 24;
            // AlphaBlend expects no colour above its pixel's alpha, which rounding in the two
            // drawings could otherwise cause.
            for (const int shift : {0, 8, 16})
                pixel |= std::min((dark >> shift) & 0xFF, pixel >> 24) << shift;
            onBlack.At(x, y) = pixel;
        }
    }
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, bounds.left, bounds.top, size.cx, size.cy, onBlack.Dc(), 0, 0, onBlack.Size().cx, onBlack.Size().cy,
               blend);
}

void CPlayer::DrawStage(HDC dc)
{
    // Avatar and snapshot movies are drawn from the player's m_avatar and m_editor, whichever
    // layer they lie in; only a picture brings its content with it. The growth after Play is for
    // layer 0 alone.
    for (const auto& [layer, movie] : m_layers) {
        if (movie.kind == Kind::Avatar)
            DrawAvatar(dc);
        else if (movie.kind == Kind::Snapshot)
            m_editor.Draw(dc);
        else if (movie.kind == Kind::Picture && layer == 0 && m_playFrame)
            DrawPlayedPicture(dc, movie);
        else if (movie.kind == Kind::Picture)
            DrawLayers(dc, {OutfitLayer{.picture = movie.picture}}, {0, 0});
    }
}

// The figure bobs while the dynamic show is on; the status shows as a dot in the top right corner, typing as a bubble
// in the top left, and a face action as a badge with its number beside the head.
void CPlayer::DrawAvatar(HDC dc)
{
    static constexpr int kBob[] = {0, -2, -4, -2};
    // Four steps repeat: frame 5 takes entry 1 and lifts the figure by 2 pixels. The markers below
    // do not move with it.
    const POINT origin{0, m_avatar.dynamic ? kBob[m_frame % std::size(kBob)] : 0};
    DrawLayers(dc, m_avatar.layers, origin);
    std::vector<OutfitLayer> attached;
    // The copies share their pictures, so this costs no pixels. Attached items lie over the
    // avatar's own layers, and magic layers over both.
    for (const auto& [item, layer] : m_avatar.attached)
        attached.push_back(layer);
    DrawLayers(dc, attached, origin);
    DrawLayers(dc, m_avatar.magic, origin);
    // Items attached before initFlash are already drawn above; the markers wait for it.
    if (!m_avatar.initialised)
        return;

    if (m_avatar.status != 0)
        FillCircle(dc, {126, 14}, 8, StatusColour(m_avatar.status), RGB(0xFF, 0xFF, 0xFF));
    if (m_avatar.typing != 0) {
        Gdiplus::Graphics graphics(dc);
        Gdiplus::SolidBrush white(Gdiplus::Color(0xFF, 0xFF, 0xFF));
        Gdiplus::Pen line(Gdiplus::Color(0x33, 0x33, 0x33), 2);
        graphics.FillRectangle(&white, 6, 6, 44, 22);
        graphics.DrawRectangle(&line, 6, 6, 44, 22);
        Gdiplus::SolidBrush dots(Gdiplus::Color(0x33, 0x33, 0x33));
        // The dots start at x 14, 25 and 36, inside the bubble from 6 to 50.
        for (int i = 0; i < 3; ++i)
            graphics.FillRectangle(&dots, 14 + i * 11, 15, 5, 5);
    }
    if (m_avatar.faceFrames > 0) {
        FillCircle(dc, {116, 62}, 14, RGB(0xFF, 0xD0, 0x20), RGB(0xC0, 0x80, 0x00));
        const std::wstring id = std::to_wstring(m_avatar.face);
        // The square around the circle: 116 and 62, each less and plus 14. The text is centred in
        // it, so the two have to move together.
        RECT badge{102, 48, 130, 76};
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0x40, 0x20, 0x00));
        DrawTextW(dc, id.c_str(), static_cast<int>(id.size()), &badge, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

// A played picture grows and fades in over its frames, then stays.
void CPlayer::DrawPlayedPicture(HDC dc, const Movie& movie)
{
    const UINT frame = std::min(*m_playFrame, kPlayFrames);
    const SIZE size = movie.picture->Size();
    // Serves as both scale and opacity: 0.5 at frame 0, 1 at the last. A picture 200 wide starts
    // 100 wide at x 50, so it grows from its centre. The factor 0.5 comes first to keep the
    // division from being an integer one.
    const double share = 0.5 + 0.5 * frame / kPlayFrames;
    const auto width = static_cast<INT>(size.cx * share);
    const auto height = static_cast<INT>(size.cy * share);
    Gdiplus::Graphics graphics(dc);
    Gdiplus::ColorMatrix fade{
        {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, static_cast<float>(share), 0}, {0, 0, 0, 0, 1}}};
    Gdiplus::ImageAttributes attributes;
    attributes.SetColorMatrix(&fade);
    graphics.DrawImage(&movie.picture->Bitmap(),
                       Gdiplus::Rect((size.cx - width) / 2, (size.cy - height) / 2, width, height), 0, 0, size.cx,
                       size.cy, Gdiplus::UnitPixel, &attributes);
}

} // namespace Sandbox::Player

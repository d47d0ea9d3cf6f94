// The host's two elements that host a player, with the sandbox's player registered in the prefix.
#include "Host/Ui/FlashElement.h"
#include "Platform/Host/Ui/UiTest.h"
#include "Sandbox/Player/PlayerFixture.h"

using namespace UiTests;

namespace {

// What a container hands its event target.
class ControlEvents final : public Com::Object<IGFControlEvents> {
public:
    // Keeps the dispid and arguments of each event for a test to compare. Null params count as no
    // arguments, and an argument that is not a string becomes an empty one, so the others keep
    // their places.
    STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        PlayerTesting::Event event{dispid, {}};
        // DISPPARAMS holds the arguments last first, so the loop runs from the end to put them
        // back in the order of the call. With cArgs of 2 it takes rgvarg[1], then rgvarg[0]; with
        // 0 it takes none.
        for (UINT i = params ? params->cArgs : 0; i-- > 0;)
            event.arguments.push_back(params->rgvarg[i].vt == VT_BSTR ? params->rgvarg[i].bstrVal : L"");
        events.push_back(std::move(event));
        // A success code other than the usual S_OK, so that a test can tell this very answer when
        // it comes back from SendCall.
        return S_FALSE;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

    std::vector<PlayerTesting::Event> events;
};

// Expected back character for character after its way through the player, so nothing in between
// may parse it and write it anew.
const std::wstring kRequest = L"<invoke name=\"notify\" returntype=\"xml\"><arguments><number>2004</number>"
                              L"</arguments></invoke>";

} // namespace

class FlashElementTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The argument is the player's major version: with 9, FlashVersion answers 0x90000 and the
        // menu reads 9.0. Zero leaves no player registered.
        ASSERT_TRUE(Sandbox::Player::Use(9));
        // AddPlayerElement asks the core for these two interfaces by id, so the factories have to
        // be set before a test makes its first element.
        host().core.SetClass(__uuidof(IGFFlashElement), Host::MakeFlashElement);
        host().core.SetClass(__uuidof(IGFActiveXContainer), Host::MakeActiveXContainer);
        frame = ShowFrame({100, 100, 500, 400});
    }
    void TearDown() override
    {
        // The frame is null when an assertion stopped SetUp before ShowFrame.
        if (frame)
            frame->Destroy();
        // The fixture's reference goes before the pump, so whatever the frame left on the loop
        // runs while the host is still up; only then is the base torn down.
        frame.Reset();
        host().loop.Pump();
        UiTest::TearDown();
        // Comes last, when the elements' frame is gone. It must also succeed when a test has
        // already called Use(0) itself.
        EXPECT_TRUE(Sandbox::Player::Use(0));
    }

    // Made through the core, as the plug-in makes its player elements.
    template <class I>
    ComPtr<I> AddPlayerElement(RECT bounds, IGFElement* parent = nullptr)
    {
        const auto element = Com::Query<I>(host().core.Create(__uuidof(I)));
        if (!element)
            return nullptr;
        // The bounds are edges, while the element takes a position and a size: {10, 10, 150, 236}
        // becomes 10,10 and 140 x 226. Both are set before Create, so the element has its place
        // when it joins its parent.
        element->SetPosition({bounds.left, bounds.top});
        element->SetSize({bounds.right - bounds.left, bounds.bottom - bounds.top});
        element->Create(parent ? parent : frame.Get());
        return element;
    }

    // Reaches the windowless player through the element's host node. The cast is unchecked, so the
    // element must be one that Host::MakeFlashElement made, which SetUp's registration sees to.
    static ComPtr<ISandboxPlayer> PlayerOf(IGFFlashElement* element)
    {
        Host::Node* node = Com::Query<IGFHostNode>(element)->GetNode();
        return Com::Query<ISandboxPlayer>(static_cast<Host::FlashElement*>(node)->Control());
    }

    // The avatar movie, drawn from an outfit of the sandbox.
    template <class Player>
    void StartAvatar(Player& player)
    {
        // The movie has to be loaded before the request below, which calls a function of the
        // movie. A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_HRESULT_SUCCEEDED(
            player.LoadMovie(0, MakeYKBSTR(PlayerTesting::SandboxFile(L"Vezzo\\misc\\vezzo2.0_clientV2.swf"))));
        const std::wstring request = L"<invoke name=\"initFlash\" returntype=\"xml\"><arguments><string>" +
                                     PlayerTesting::SandboxFile(L"Service\\outfits\\amy.xml") +
                                     L"</string><string>_blank</string><string>" +
                                     L"10001</string><true/><string>x</string><true/><string>" + cache.Folder() +
                                     L"</string></arguments>" + L"</invoke>";
        // The two interfaces differ in CallFunction: the element's takes the request alone, the
        // control's also hands out a response, which is dropped here. The branch must be
        // constexpr, since neither call compiles for the other type.
        if constexpr (std::is_same_v<Player, IGFFlashElement>) {
            ASSERT_HRESULT_SUCCEEDED(player.CallFunction(MakeYKBSTR(request)));
        } else {
            CYKBSTR response;
            ASSERT_HRESULT_SUCCEEDED(player.CallFunction(MakeYKBSTR(request), response.Put()));
        }
    }

    // The background item shows where nothing of the figure covers it.
    void ExpectAvatarShown(IGFElement* element)
    {
        // Compares a few points of the captured element with the same points of the background
        // item's picture, so a blank element fails, as does one drawn at an offset or another
        // scale where the colours differ.
        const Host::Screenshot shot = automation().Capture(element);
        const PlayerTesting::Pixels park =
            PlayerTesting::ReadPng(PlayerTesting::SandboxFile(L"Service\\items\\101-1.png"));
        // The picture's pixels are 0xRRGGBB, while a COLORREF keeps red in its low byte: 0x102030
        // becomes 0x302010.
        const auto colour = [](DWORD pixel) { return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF); };
        // The spots below are meant for an element 140 wide, so another width ends the check here.
        ASSERT_EQ(shot.size.cx, 140);
        for (const POINT spot : {POINT{5, 5}, POINT{5, 200}, POINT{134, 100}})
            EXPECT_EQ(shot.At(spot.x, spot.y), colour(park.Rgb(spot.x, spot.y))) << spot.x << "," << spot.y;
    }

    ComPtr<IGFFrame> frame;
    // Its folder is passed to the movie by StartAvatar. As googletest makes a new fixture object
    // for each test, every test has a cache object of its own.
    PlayerTesting::ItemCache cache;
};

TEST_F(FlashElementTest, WindowlessElementDrawsThePlayerAndRaisesTheMovieCalls)
{
    const auto element = AddPlayerElement<IGFFlashElement>({10, 10, 150, 236});
    std::vector<std::pair<UINT, std::vector<CYKStringW>>> raised;
    // Reads all three keys whatever the event is. A key that the event doesn't carry gives an
    // empty string, which is how the comparison below shows that a call has no command and a
    // command has no request.
    const auto listener = Com::Make<EventSink>([&](UINT event, IGFElement*, IYKData* data) {
        raised.push_back(
            {event,
             {Bag::GetString(data, L"request"), Bag::GetString(data, L"command"), Bag::GetString(data, L"args")}});
    });
    const auto events = Com::Query<IGFEventSource>(element);
    // Both listeners are added before the movie starts, since the calls it makes while starting
    // are among those expected.
    events->AddEventListener(Flash::ElementEvent::FlashCall, listener.Get());
    events->AddEventListener(Flash::ElementEvent::FSCommand, listener.Get());

    StartAvatar(*element.Get());
    host().loop.Pump();
    ExpectAvatarShown(element.Get());
    EXPECT_FALSE(raised.empty()) << "the movie's own calls arrive as events";

    // Drops the movie's own calls, so that the exact comparison below sees just the two events
    // sent from here.
    raised.clear();
    const auto player = PlayerOf(element.Get());
    ASSERT_TRUE(player);
    player->SendCall(MakeYKBSTR(kRequest));
    player->SendCommand(MakeYKBSTR(L"quit"), MakeYKBSTR(L"now"));
    using Raised = std::pair<UINT, std::vector<CYKStringW>>;
    EXPECT_EQ(raised, (std::vector<Raised>{{Flash::ElementEvent::FlashCall, {kRequest, L"", L""}},
                                           {Flash::ElementEvent::FSCommand, {L"", L"quit", L"now"}}}));

    // The test still holds references to the element and its player, so the call after this
    // reaches a live object that has given up its player, and must fail cleanly with E_FAIL.
    element->Destroy();
    EXPECT_EQ(element->LoadMovie(0, MakeYKBSTR(L"")), E_FAIL) << "the player went with the element";
}

TEST_F(FlashElementTest, ContainerSitesTheControlInItsWindowAndPassesItsEventsOn)
{
    const auto container = AddPlayerElement<IGFActiveXContainer>({20, 30, 160, 256});
    ComPtr<IUnknown> control;
    ASSERT_HRESULT_SUCCEEDED(container->GetControl(&control));
    const auto player = Com::Query<IShockwaveFlash>(control);
    ASSERT_TRUE(player);
    long version = 0;
    ASSERT_HRESULT_SUCCEEDED(player->FlashVersion(&version));
    // The major version sits in the high word: 9 << 16 is 0x90000.
    EXPECT_EQ(version, 0x90000);

    // A child of the frame's window, over the element.
    HWND window = nullptr;
    ASSERT_HRESULT_SUCCEEDED(Com::Query<IOleInPlaceObject>(control)->GetWindow(&window));
    EXPECT_EQ(GetParent(window), frame->GetWindowHandle());
    // Gives the control's window in client coordinates of the frame's window, the ones
    // GetWindowBounds is compared in. A RECT is mapped as two points, hence the count of 2.
    const auto placeOf = [&] {
        RECT place;
        GetWindowRect(window, &place);
        MapWindowPoints(nullptr, frame->GetWindowHandle(), reinterpret_cast<POINT*>(&place), 2);
        return place;
    };
    EXPECT_EQ(Describe(placeOf()), Describe(container->GetWindowBounds()));
    // Nothing pumps the loop between the move and the check, so the window has to follow the
    // element at once.
    container->SetPosition({40, 50});
    EXPECT_EQ(Describe(placeOf()), Describe(container->GetWindowBounds()));
    EXPECT_TRUE(IsWindowVisible(window));

    StartAvatar(*player.Get());
    host().loop.Pump();
    ExpectAvatarShown(container.Get());
    // The window itself shows the avatar as well.
    const Com::UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    // A new memory DC holds a bitmap of a single pixel, so one of the element's size is selected.
    // The locals are destroyed in reverse order, the selection before the bitmap and the bitmap
    // before the DC, because GDI doesn't delete a bitmap that is still selected.
    const Com::UniqueGdi<HBITMAP> bitmap(CreateBitmap(140, 226, 1, 32, nullptr));
    const auto selected = Com::SelectInto(dc.get(), bitmap.get());
    // With PW_CLIENTONLY the client area starts at 0,0 of the bitmap, so 5,5 is the same spot as
    // in the element.
    ASSERT_TRUE(PrintWindow(window, dc.get(), PW_CLIENTONLY));
    const PlayerTesting::Pixels park = PlayerTesting::ReadPng(PlayerTesting::SandboxFile(L"Service\\items\\101-1.png"));
    const auto colour = [](DWORD pixel) { return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF); };
    EXPECT_EQ(GetPixel(dc.get(), 5, 5), colour(park.Rgb(5, 5)));

    // Set only after the avatar has started, so that the movie's own calls don't count among the
    // target's events.
    const auto target = Com::Make<ControlEvents>();
    ASSERT_HRESULT_SUCCEEDED(container->SetEventTarget(target.Get()));
    const auto test = Com::Query<ISandboxPlayer>(control);
    EXPECT_EQ(test->SendCall(MakeYKBSTR(kRequest)), S_FALSE) << "the target's answer goes back to the control";
    ASSERT_EQ(target->events.size(), 1u);
    EXPECT_EQ(target->events[0].dispid, Flash::Event::FlashCall);
    EXPECT_EQ(target->events[0].arguments, std::vector<std::wstring>{kRequest});
    // A null target detaches the old one: the next call must leave the count at 1.
    ASSERT_HRESULT_SUCCEEDED(container->SetEventTarget(nullptr));
    test->SendCall(MakeYKBSTR(kRequest));
    EXPECT_EQ(target->events.size(), 1u);

    // The window must go with the container even though the test still holds the control.
    container->Destroy();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(container->GetControl(&control), E_FAIL);
}

TEST_F(FlashElementTest, TheControlsWindowHidesWithAnAncestor)
{
    // The control's window is a child of the frame's window and not of this holder, which is a
    // plain element. Windows therefore won't hide it with the holder; the host has to.
    const auto holder = Add<IGFElement>(frame.Get(), [](GFProperties& props) { props.size = {200, 300}; });
    const auto container = AddPlayerElement<IGFActiveXContainer>({0, 0, 140, 226}, holder.Get());
    ComPtr<IUnknown> control;
    ASSERT_HRESULT_SUCCEEDED(container->GetControl(&control));
    HWND window = nullptr;
    ASSERT_HRESULT_SUCCEEDED(Com::Query<IOleInPlaceObject>(control)->GetWindow(&window));
    host().loop.Pump();
    EXPECT_TRUE(IsWindowVisible(window));

    holder->SetHidden(true);
    // The picture itself isn't used. The capture comes first so that the frame has been drawn in
    // its new state when the window is checked.
    automation().Capture(frame.Get());
    EXPECT_FALSE(IsWindowVisible(window));
    holder->SetHidden(false);
    automation().Capture(frame.Get());
    EXPECT_TRUE(IsWindowVisible(window));
}

TEST_F(FlashElementTest, WithoutARegisteredPlayerBothElementsStayEmpty)
{
    // Undoes SetUp's registration before any element is made. The elements can still be created
    // and have an area to capture; only calls that need a player fail.
    ASSERT_TRUE(Sandbox::Player::Use(0));
    const auto element = AddPlayerElement<IGFFlashElement>({0, 0, 140, 226});
    EXPECT_EQ(element->put_Movie(MakeYKBSTR(L"x.swf")), E_FAIL);
    EXPECT_EQ(element->CallFunction(MakeYKBSTR(kRequest)), E_FAIL);
    const auto container = AddPlayerElement<IGFActiveXContainer>({0, 0, 140, 226});
    ComPtr<IUnknown> control;
    EXPECT_EQ(container->GetControl(&control), E_FAIL);
    EXPECT_TRUE(automation().Capture(container.Get()).size.cx > 0);
}

TEST_F(FlashElementTest, ARightClickShowsThePlayersMenuUnlessAListenerHandledIt)
{
    // They lie side by side, 0 to 140 and 200 to 340, so each click meets one element only.
    const ComPtr<IGFElement> elements[] = {AddPlayerElement<IGFFlashElement>({0, 0, 140, 226}),
                                           AddPlayerElement<IGFActiveXContainer>({200, 0, 340, 226})};
    for (const auto& element : elements) {
        // The left edge, 0 or 200, tells in a failure which of the two elements it was.
        SCOPED_TRACE(element->GetBounds().left);
        ASSERT_TRUE(automation().RightClick(element.Get()));
        const auto menu = automation().FindFrame(Host::kPlayerMenuName);
        ASSERT_TRUE(menu);
        EXPECT_EQ(Host::Automation::Texts(menu.Get()), std::vector<std::wstring>{L"Sandbox player 9.0"});
        // The menu has to go, or the search after the second click would find this one.
        menu->Destroy();

        // Marks the release of the right button as handled, which must be enough to keep the menu
        // away. The press is left alone.
        const auto handler = Com::Make<MessageSink>([](IGFElement*, GFMessage& message) {
            if (message.id == GFMsg::RButtonUp)
                message.handled = true;
        });
        Com::Query<IGFMessageSource>(element)->AddMessageListener(handler.Get());
        ASSERT_TRUE(automation().RightClick(element.Get()));
        EXPECT_FALSE(automation().FindFrame(Host::kPlayerMenuName));
    }
}

#include "Core/GFElementImpl.h"
#include "Platform/Host/Ui/UiTest.h"

using namespace UiTests;

namespace {

// A plug-in's element class, which wraps a host element and notes its Uninit.
class Wrapped final : public CGFElementImpl<IGFElement> {
public:
    explicit Wrapped(std::vector<std::wstring>& journal) : m_journal(journal) {}
    STDMETHODIMP Uninit() override
    {
        m_journal.push_back(L"uninit " + GetName());
        return CGFElementImpl::Uninit();
    }

private:
    std::vector<std::wstring>& m_journal;
};

} // namespace

TEST_F(UiTest, DestroyClosesTheTreeInOrderAndTheElementCanBeCreatedAgain)
{
    std::vector<std::wstring> journal;
    const auto frame = ShowFrame({100, 100, 400, 300});
    const auto outer = Com::Make<Wrapped>(journal);
    outer->SetName(L"outer");
    ASSERT_EQ(outer->Create(frame.Get()), S_OK);
    const auto inner = Com::Make<Wrapped>(journal);
    inner->SetName(L"inner");
    ASSERT_EQ(inner->Create(outer.Get()), S_OK);

    // The parent holds and hands out the plug-in's object, which is also what listeners see.
    EXPECT_EQ(outer->GetChildren().at(0).Get(), static_cast<IGFElement*>(inner.Get()));
    EXPECT_EQ(frame->FindChild(L"inner").Get(), static_cast<IGFElement*>(inner.Get()));
    EXPECT_TRUE(Com::IsSameObject(inner->GetFrame(), frame));

    const auto closing = Com::Make<EventSink>(
        [&](UINT, IGFElement* source, IYKData*) { journal.push_back(L"closing " + source->GetName()); });
    const auto destroyed =
        Com::Make<DestroySink>([&](IGFElement* element) { journal.push_back(L"destroyed " + element->GetName()); });
    for (IGFElement* element : {static_cast<IGFElement*>(outer.Get()), static_cast<IGFElement*>(inner.Get())}) {
        element->AddDestroyListener(destroyed.Get());
        Com::Query<IGFEventSource>(element)->AddEventListener(GFEvent::Closing, closing.Get());
    }

    ASSERT_EQ(outer->Destroy(), S_OK);
    EXPECT_EQ(journal, (std::vector<std::wstring>{L"closing outer", L"closing inner", L"uninit inner",
                                                  L"destroyed inner", L"uninit outer", L"destroyed outer"}));
    EXPECT_TRUE(frame->GetChildren().empty());
    EXPECT_EQ(outer->GetParent(), nullptr);

    // Listeners went with the destruction; the properties stayed.
    journal.clear();
    EXPECT_EQ(outer->Create(frame.Get()), S_OK);
    EXPECT_EQ(outer->Create(frame.Get()), E_FAIL);
    EXPECT_EQ(outer->GetName(), L"outer");
    outer->Destroy();
    EXPECT_EQ(journal, (std::vector<std::wstring>{L"uninit outer"}));
    frame->Destroy();
}

TEST_F(UiTest, AFrameIsHiddenUntilShownAndItsHiddenFlagFollowsItsWindow)
{
    const auto frame = Make<IGFFrame>();
    frame->SetSize({200, 120});
    ASSERT_EQ(frame->Create(nullptr), S_OK);
    EXPECT_TRUE(frame->IsHidden());
    EXPECT_FALSE(IsWindowVisible(frame->GetWindowHandle()));

    std::vector<bool> notices;
    const auto sink = Com::Make<MessageSink>([&](IGFElement*, GFMessage& message) {
        if (message.id == GFMsg::HiddenChanged)
            notices.push_back(message.state);
    });
    Com::Query<IGFMessageSource>(frame)->AddMessageListener(sink.Get());
    frame->Show(SW_SHOW);
    EXPECT_FALSE(frame->IsHidden());
    EXPECT_TRUE(IsWindowVisible(frame->GetWindowHandle()));
    frame->SetHidden(true);
    EXPECT_FALSE(IsWindowVisible(frame->GetWindowHandle()));
    EXPECT_EQ(notices, (std::vector<bool>{false, true}));

    // Without a position it opens centred on the screen, and its size is the whole window's.
    RECT window;
    GetWindowRect(frame->GetWindowHandle(), &window);
    EXPECT_EQ(window.right - window.left, 200);
    EXPECT_EQ(window.left, (GetSystemMetrics(SM_CXSCREEN) - 200) / 2);
    EXPECT_EQ(Describe(frame->GetScreenBounds()), Describe(window));
    frame->Destroy();
    EXPECT_EQ(frame->GetWindowHandle(), nullptr);
}

TEST_F(UiTest, AFrameClosesWithTheFrameThatOwnsIt)
{
    const auto owner = ShowFrame({0, 0, 300, 200});
    const auto child = Add(owner.Get());
    const auto owned = Make<IGFFrame>();
    ASSERT_EQ(owned->Create(child.Get()), S_OK);
    EXPECT_EQ(GetWindow(owned->GetWindowHandle(), GW_OWNER), owner->GetWindowHandle());
    bool closed = false;
    const auto sink = Com::Make<DestroySink>([&](IGFElement*) { closed = true; });
    owned->AddDestroyListener(sink.Get());
    owner->Destroy();
    EXPECT_TRUE(closed);
    EXPECT_EQ(owned->GetWindowHandle(), nullptr);
}

TEST_F(UiTest, ElementsAreAlignedInTheirParentLessMarginsAndMovedByTheirPosition)
{
    struct Case {
        GFAlign x, y;
        RECT margins;
        POINT position;
        SIZE size;
        RECT expected;
    };
    const Case cases[] = {
        {GFAlign::Start, GFAlign::Start, {}, {5, 7}, {20, 10}, {5, 7, 25, 17}},
        {GFAlign::Start, GFAlign::Start, {3, 4, 0, 0}, {5, 7}, {20, 10}, {8, 11, 28, 21}},
        {GFAlign::Center, GFAlign::Center, {}, {}, {20, 10}, {90, 45, 110, 55}},
        {GFAlign::Center, GFAlign::End, {}, {2, -3}, {20, 10}, {92, 87, 112, 97}},
        {GFAlign::End, GFAlign::End, {0, 0, 10, 20}, {}, {20, 10}, {170, 70, 190, 80}},
        {GFAlign::Fill, GFAlign::Fill, {1, 2, 3, 4}, {}, {20, 10}, {1, 2, 197, 96}},
        {GFAlign::Fill, GFAlign::Start, {}, {}, {kGFAuto, 10}, {0, 0, 200, 10}},
    };
    const auto frame = ShowFrame({0, 0, 202, 133});
    const auto parent = Add(frame.Get(), [](GFProperties& p) { p.size = {200, 100}; });
    for (const Case& c : cases) {
        const auto element = Add(parent.Get(), [&](GFProperties& p) {
            p.alignX = c.x;
            p.alignY = c.y;
            p.margins = c.margins;
            p.position = c.position;
            p.size = c.size;
        });
        EXPECT_EQ(Describe(element->GetBounds()), Describe(c.expected)) << Describe(c.expected);
        element->Destroy();
    }

    // The frame's title bar and border come before its children.
    EXPECT_EQ(Describe(parent->GetWindowBounds()), L"1,32,201,132");
    const RECT screen = parent->GetScreenBounds();
    EXPECT_EQ(Describe(screen), L"1,32,201,132");

    // SetBounds puts an element there whatever its alignment, and it no longer fills.
    const auto moved = Add(parent.Get(), [](GFProperties& p) {
        p.alignX = GFAlign::Fill;
        p.alignY = GFAlign::End;
        p.margins = {4, 4, 4, 4};
    });
    moved->SetBounds({10, 20, 40, 30});
    EXPECT_EQ(Describe(moved->GetBounds()), L"10,20,40,30");
    EXPECT_EQ(moved->GetProperties().alignX, GFAlign::Start);
    EXPECT_EQ(moved->GetProperties().alignY, GFAlign::End);
    frame->Destroy();
}

TEST_F(UiTest, AnAutomaticSizeIsWhatTheContentNeedsAndAtLeastTheLeastSize)
{
    const auto frame = ShowFrame({0, 0, 400, 300});
    const auto box = Add(frame.Get(), [](GFProperties& p) { p.position = {10, 10}; });
    Add(box.Get(), [](GFProperties& p) {
        p.position = {5, 6};
        p.size = {30, 20};
        p.margins = {0, 0, 2, 3};
    });
    const auto hidden = Add(box.Get(), [](GFProperties& p) {
        p.size = {300, 300};
        p.hidden = true;
    });
    EXPECT_EQ(box->GetSize().cx, 37);
    EXPECT_EQ(box->GetSize().cy, 29);
    box->SetMinSize({50, 10});
    EXPECT_EQ(box->GetSize().cx, 50);
    EXPECT_EQ(box->GetSize().cy, 29);
    // Showing a child lays the tree out at once.
    hidden->SetHidden(false);
    EXPECT_EQ(box->GetSize().cx, 300);
    frame->Destroy();
}

TEST_F(UiTest, AStackLinesUpItsShownChildrenAndFillersShareTheRoomLeft)
{
    const auto frame = ShowFrame({0, 0, 202, 233});
    const auto stack = Add<IGFStackPanel>(frame.Get(), [](GFProperties& p) { p.alignX = p.alignY = GFAlign::Fill; });
    ASSERT_TRUE(stack);
    const auto first = Add(stack.Get(), [](GFProperties& p) { p.size = {50, 20}; });
    const auto gone = Add(stack.Get(), [](GFProperties& p) {
        p.size = {50, 20};
        p.hidden = true;
    });
    const auto filler = Add(stack.Get(), [](GFProperties& p) {
        p.alignX = p.alignY = GFAlign::Fill;
        p.margins = {0, 5, 0, 5};
    });
    const auto last = Add(stack.Get(), [](GFProperties& p) {
        p.size = {50, 30};
        p.alignX = GFAlign::End;
    });
    EXPECT_EQ(Describe(first->GetBounds()), L"0,0,50,20");
    EXPECT_EQ(Describe(filler->GetBounds()), L"0,25,200,165");
    EXPECT_EQ(Describe(last->GetBounds()), L"150,170,200,200");

    stack->MoveChild(last.Get(), 0);
    EXPECT_EQ(Describe(last->GetBounds()), L"150,0,200,30");
    EXPECT_EQ(Describe(first->GetBounds()), L"0,30,50,50");
    (void)gone;
    frame->Destroy();
}

TEST_F(UiTest, AHorizontalStackThatWrapsStartsANewRowWhereTheNextChildDoesNotFit)
{
    const auto file = WriteLayout(L"Rows.xml", R"(<Layouts>
      <Stack name="Row" direction="horizontal" gap="4" wrap="true" size="100,auto">
        <Element name="a" size="40,10"/><Element name="b" size="40,20"/><Element name="c" size="40,10"/>
      </Stack>
    </Layouts>)");
    const auto frame = ShowFrame({0, 0, 300, 200});
    const auto row = Build(file + L"|Row", frame.Get());
    ASSERT_TRUE(row);
    EXPECT_EQ(Describe(row->FindChild(L"b")->GetBounds()), L"44,0,84,20");
    EXPECT_EQ(Describe(row->FindChild(L"c")->GetBounds()), L"0,24,40,34");
    EXPECT_EQ(row->GetSize().cy, 34);
    frame->Destroy();
}

TEST_F(UiTest, ADetachedElementStaysWholeAndItsLastReleaseDestroysItsChildren)
{
    const auto frame = ShowFrame({0, 0, 300, 200});
    auto branch = Add(frame.Get());
    const auto leaf = Add(branch.Get());
    int destroyed = 0;
    const auto sink = Com::Make<DestroySink>([&](IGFElement*) { ++destroyed; });
    leaf->AddDestroyListener(sink.Get());

    ASSERT_EQ(branch->Detach(), S_OK);
    EXPECT_TRUE(frame->GetChildren().empty());
    EXPECT_EQ(branch->GetWindowHandle(), nullptr);
    EXPECT_EQ(leaf->GetParent().Get(), branch.Get());
    EXPECT_EQ(destroyed, 0);
    branch.Reset();
    EXPECT_EQ(destroyed, 1);
    frame->Destroy();
}

TEST_F(UiTest, SinksAreCalledInTheOrderAddedAndMayRemoveOthersOrDestroyTheirElementFromInside)
{
    const auto frame = ShowFrame({0, 0, 300, 200});
    auto element = Add(frame.Get());
    auto source = Com::Query<IGFEventSource>(element);
    IGFEventSource* raw = source.Get();
    std::vector<int> calls;
    ComPtr<EventSink> third;
    const auto first = Com::Make<EventSink>([&](UINT, IGFElement*, IYKData*) {
        calls.push_back(1);
        raw->RemoveEventListener(third.Get());
    });
    const auto second = Com::Make<EventSink>([&](UINT, IGFElement* from, IYKData*) {
        calls.push_back(2);
        from->Destroy();
        element.Reset();
        source.Reset();
    });
    third = Com::Make<EventSink>([&](UINT, IGFElement*, IYKData*) { calls.push_back(3); });
    for (const auto& sink : {first, second, third})
        source->AddEventListener(7, sink.Get());
    // Adding one again changes nothing.
    source->AddEventListener(7, first.Get());

    raw->RaiseEvent(7, nullptr);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_TRUE(frame->GetChildren().empty());
    frame->Destroy();
}

TEST_F(UiTest, TheTitleBarsButtonsCloseAndMinimiseTheFrame)
{
    const auto file =
        WriteLayout(L"Frames.xml", R"(<Layouts><Frame name="Big" resizable="true" size="300,200"/></Layouts>)");
    const auto frame = Build<IGFFrame>(file + L"|Big", nullptr);
    ASSERT_TRUE(frame);
    frame->Show(SW_SHOW);
    // The buttons stand from the right in the title bar: close, maximise, minimise.
    ASSERT_TRUE(automation().Click(frame.Get(), POINT{300 - 1 - 2 * 32 - 16, 16}));
    EXPECT_TRUE(IsIconic(frame->GetWindowHandle()));
    EXPECT_EQ(automation().CaptureDesktop().size.cx, 0);
    frame->Show(SW_RESTORE);
    ASSERT_TRUE(automation().Click(frame.Get(), POINT{300 - 1 - 16, 16}));
    EXPECT_EQ(frame->GetWindowHandle(), nullptr);
}

TEST_F(UiTest, PopupsAndUnseenWindowsNeverTakeTheActivation)
{
    const auto frame = ShowFrame({0, 0, 300, 200});
    frame->Activate();
    ASSERT_EQ(GetActiveWindow(), frame->GetWindowHandle());

    const auto popup = Make<IGFPopupFrame>();
    popup->SetBounds({400, 400, 500, 450});
    ASSERT_EQ(popup->Create(nullptr), S_OK);
    popup->Show(SW_SHOW);
    popup->Activate();
    EXPECT_EQ(Describe(popup->GetScreenBounds()), L"400,400,500,450");

    const auto unseen = Make<IGFWindow>();
    ASSERT_EQ(unseen->Create(nullptr), S_OK);
    unseen->Show(SW_SHOW);
    const LONG_PTR extended = GetWindowLongPtrW(unseen->GetWindowHandle(), GWL_EXSTYLE);
    EXPECT_EQ(extended & (WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW),
              WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
    EXPECT_EQ(GetActiveWindow(), frame->GetWindowHandle());
    EXPECT_EQ(popup->SetTransparent(true), E_FAIL);
    popup->Destroy();
    unseen->Destroy();
    frame->Destroy();
}

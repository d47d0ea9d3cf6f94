/*
 * Plays mouse and key input through the fixture's automation on a shown frame and checks which
 * element hears each message, in which order, and what events or cursor follow from it. Listeners
 * append to vectors that the test body owns and the sinks hold by reference, so a vector is
 * declared before the sink that fills it. The lists are compared whole: a surplus message or a
 * changed order fails as surely as a lost one. Every test destroys its frame at the end, while its
 * sinks and vectors still exist.
 */
#include "Platform/Host/Ui/UiTest.h"

using namespace UiTests;

namespace {

// A message as a listener got it. The source is the element passed along with the message, which
// tells a descendant's message from the listener's own. The defaulted comparison lets whole
// vectors be matched at once.
struct Heard {
    UINT id;
    std::wstring source;
    bool operator==(const Heard&) const = default;
};

// GoogleTest prints the entries of a failed comparison with this. Each wide character is narrowed
// by itself, so names have to be ASCII to stay legible.
std::ostream& operator<<(std::ostream& out, const Heard& heard)
{
    return out << heard.id << ":" << std::string(heard.source.begin(), heard.source.end());
}

// Notes the messages of the kinds asked for that an element hears, its own and its descendants'.
ComPtr<MessageSink> Listen(IGFElement* element, std::vector<Heard>& heard, std::initializer_list<UINT> ids,
                           const std::function<void(GFMessage&)>& also = {})
{
    // The ids are copied into a vector because the array behind an initializer_list written in a
    // call ends with that call, while the sink runs later.
    auto sink = Com::Make<MessageSink>([&heard, ids = std::vector<UINT>(ids), also](IGFElement* source, GFMessage& m) {
        if (std::find(ids.begin(), ids.end(), m.id) != ids.end())
            heard.push_back({m.id, source->GetName()});
        // This runs for every message that arrives, noted or not. With an empty id list a test can
        // act on messages without recording them.
        if (also)
            also(m);
    });
    Com::Query<IGFMessageSource>(element)->AddMessageListener(sink.Get());
    return sink;
}

// Adds one sink under several event ids, so the vector holds the events in the order they were
// raised, across all the ids.
ComPtr<EventSink> Events(IGFElement* element, std::vector<UINT>& raised, std::initializer_list<UINT> ids)
{
    auto sink = Com::Make<EventSink>([&raised](UINT event, IGFElement*, IYKData*) { raised.push_back(event); });
    for (UINT id : ids)
        Com::Query<IGFEventSource>(element)->AddEventListener(id, sink.Get());
    return sink;
}

} // namespace

TEST_F(UiTest, AClickOnAChildThatPassesItsInputPressesTheButtonAroundIt)
{
    const auto frame = ShowFrame({100, 100, 400, 300});
    const auto button = Add<IGFButton>(frame.Get(), [](GFProperties& p) {
        p.name = L"button";
        p.position = {20, 20};
        p.size = {120, 40};
    });
    const auto label = Add<IGFStatic>(button.Get(), [](GFProperties& p) {
        p.name = L"label";
        p.alignX = p.alignY = GFAlign::Center;
        // With this set the label leaves the press to the button around it, though the click lands
        // on the label.
        p.passesInput = true;
    });
    label->SetText(L"Go");
    std::vector<Heard> heard;
    std::vector<UINT> raised;
    const auto listener =
        Listen(button.Get(), heard, {GFMsg::MouseEnter, GFMsg::LButtonDown, GFMsg::LButtonUp, GFMsg::LButtonClick});
    const auto events = Events(button.Get(), raised, {GFEvent::Pressed, GFEvent::Released, GFEvent::Click});

    ASSERT_TRUE(automation().Click(label.Get()));
    // Entering runs from the outside in, button before label. Down and up name the button as their
    // source, whereas the click names the label that was under the mouse and reaches the button as
    // a descendant's message.
    EXPECT_EQ(heard, (std::vector<Heard>{{GFMsg::MouseEnter, L"button"},
                                         {GFMsg::MouseEnter, L"label"},
                                         {GFMsg::LButtonDown, L"button"},
                                         {GFMsg::LButtonUp, L"button"},
                                         {GFMsg::LButtonClick, L"label"}}));
    EXPECT_EQ(raised, (std::vector<UINT>{GFEvent::Pressed, GFEvent::Released, GFEvent::Click}));
    frame->Destroy();
}

TEST_F(UiTest, ASwallowedButtonUpIsFollowedByNoClick)
{
    const auto frame = ShowFrame({100, 100, 400, 300});
    const auto button = Add<IGFButton>(frame.Get(), [](GFProperties& p) { p.size = {80, 30}; });
    std::vector<Heard> heard;
    std::vector<UINT> raised;
    const auto listener = Listen(frame.Get(), heard, {GFMsg::LButtonUp});
    const auto events = Events(button.Get(), raised, {GFEvent::Pressed, GFEvent::Click});
    // A plain click first, to show that both events come without the swallowing sink and that
    // their absence later is its doing.
    ASSERT_TRUE(automation().Click(button.Get()));
    EXPECT_EQ(raised, (std::vector<UINT>{GFEvent::Pressed, GFEvent::Click}));

    raised.clear();
    // The id list is empty, so nothing is noted. The assignment sets handled for each message that
    // arrives: true for the button-up, false for the others. The button still sees the press,
    // hence Pressed without Click below.
    const auto swallow = Listen(button.Get(), heard, {}, [](GFMessage& m) { m.handled = m.id == GFMsg::LButtonUp; });
    ASSERT_TRUE(automation().Click(button.Get()));
    EXPECT_EQ(raised, (std::vector<UINT>{GFEvent::Pressed}));
    frame->Destroy();
}

TEST_F(UiTest, TheElementThatTheButtonWentDownOnHasTheMouseUntilItIsReleased)
{
    const auto frame = ShowFrame({100, 100, 400, 300});
    const auto left = Add(frame.Get(), [](GFProperties& p) {
        p.name = L"left";
        p.size = {50, 50};
    });
    // Leaves a gap from x 50 to 100 between the two, where the mouse is over neither.
    const auto right = Add(frame.Get(), [](GFProperties& p) {
        p.name = L"right";
        p.position = {100, 0};
        p.size = {50, 50};
    });
    std::vector<Heard> heard;
    const std::initializer_list<UINT> ids{GFMsg::MouseEnter,  GFMsg::MouseLeave, GFMsg::MouseMove,
                                          GFMsg::LButtonDown, GFMsg::LButtonUp,  GFMsg::LButtonClick};
    const auto onLeft = Listen(left.Get(), heard, ids);
    const auto onRight = Listen(right.Get(), heard, ids);

    // The points are measured from the left element. With that one at x 0, the drag starts 10
    // inside it and ends at 120, which is 20 inside the right one.
    ASSERT_TRUE(automation().Drag(left.Get(), {10, 10}, {120, 10}));
    // The moves over the right one still go to the left one; no click follows, as the button came up elsewhere.
    const std::vector<Heard> expected{{GFMsg::MouseEnter, L"left"},  {GFMsg::MouseMove, L"left"},
                                      {GFMsg::LButtonDown, L"left"}, {GFMsg::MouseMove, L"left"},
                                      {GFMsg::MouseLeave, L"left"},  {GFMsg::MouseMove, L"left"},
                                      {GFMsg::MouseMove, L"left"},   {GFMsg::MouseEnter, L"right"},
                                      {GFMsg::MouseMove, L"left"},   {GFMsg::LButtonUp, L"left"}};
    // Enter and leave follow the mouse even during the drag; moves and the button-up stay with the
    // element that was pressed.
    EXPECT_EQ(heard, expected);

    heard.clear();
    // After the release the right element is the one under the mouse, so it alone hears a leave.
    // The left one had its leave during the drag.
    automation().MoveAway();
    EXPECT_EQ(heard, (std::vector<Heard>{{GFMsg::MouseLeave, L"right"}}));
    frame->Destroy();
}

TEST_F(UiTest, KeysGoToTheFocusWhichAClickOrTabMoves)
{
    const auto frame = ShowFrame({100, 100, 400, 300});
    const auto stack = Add<IGFStackPanel>(frame.Get(), [](GFProperties& p) { p.alignX = GFAlign::Fill; });
    const auto first = Add<IGFEdit>(stack.Get(), [](GFProperties& p) { p.alignX = GFAlign::Fill; });
    const auto second = Add<IGFEdit>(stack.Get(), [](GFProperties& p) { p.alignX = GFAlign::Fill; });
    std::vector<UINT> raised;
    const auto events = Events(second.Get(), raised, {GFEvent::TextChanged, GFEvent::TextEntered});

    ASSERT_TRUE(automation().Click(first.Get()));
    // Text and keys are sent to the frame, not to an edit, so where they arrive depends on the
    // focus alone.
    automation().Type(frame.Get(), L"ab");
    automation().PressKey(frame.Get(), VK_TAB);
    automation().Type(frame.Get(), L"c");
    automation().PressKey(frame.Get(), VK_BACK);
    automation().Type(frame.Get(), L"中");
    automation().PressKey(frame.Get(), VK_RETURN);
    EXPECT_EQ(first->GetText(), L"ab");
    EXPECT_EQ(second->GetText(), L"中");
    // Three changes: "c" typed, "c" deleted, the last character typed. Return adds TextEntered and
    // no further change.
    EXPECT_EQ(raised, (std::vector<UINT>{GFEvent::TextChanged, GFEvent::TextChanged, GFEvent::TextChanged,
                                         GFEvent::TextEntered}));
    frame->Destroy();
}

TEST_F(UiTest, AMessageDispatchedToAnElementGoesUpAsIfItCameFromTheWindow)
{
    const auto frame = ShowFrame({100, 100, 400, 300});
    const auto parent = Add(frame.Get(), [](GFProperties& p) { p.name = L"parent"; });
    const auto child = Add(parent.Get(), [](GFProperties& p) { p.name = L"child"; });
    std::vector<Heard> heard;
    const auto listener = Listen(parent.Get(), heard, {GFMsg::MouseEnter, GFMsg::Resized});
    GFMessage enter{.id = GFMsg::MouseEnter};
    // The parent's listener hears this with the child as source. No listener marks the message as
    // handled, and the dispatch gives S_FALSE.
    EXPECT_EQ(Util::GF::DispatchFrameMsg(child.Get(), enter), S_FALSE);
    // A notice stays with its element.
    GFMessage resized{.id = GFMsg::Resized};
    Util::GF::DispatchFrameMsg(child.Get(), resized);
    // Resized is among the ids listened for, so its absence here shows that it did not climb to
    // the parent.
    EXPECT_EQ(heard, (std::vector<Heard>{{GFMsg::MouseEnter, L"child"}}));
    frame->Destroy();
}

TEST_F(UiTest, TheCursorIsTheOneOfTheElementUnderIt)
{
    const auto frame = ShowFrame({100, 100, 400, 300});
    const auto outer = Add(frame.Get(), [](GFProperties& p) {
        p.size = {100, 100};
        p.cursor = IDC_HAND;
    });
    // Sets no cursor of its own, so hovering over it has to show the hand of the element around
    // it.
    const auto inner = Add(outer.Get(), [](GFProperties& p) { p.size = {20, 20}; });
    ASSERT_TRUE(automation().Hover(inner.Get()));
    // System cursors loaded with a null instance are shared, so equal handles mean the same
    // cursor.
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
    // The point lies outside the 100 x 100 outer element, on the bare frame, where the arrow is
    // back.
    ASSERT_TRUE(automation().Hover(frame.Get(), POINT{250, 150}));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
    frame->Destroy();
}

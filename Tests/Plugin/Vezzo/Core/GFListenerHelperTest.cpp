/*
 * Tests how the event and message helpers route calls from an element to an owner's handlers, and
 * how they let go of the element. Panel is the owner: its handlers append to one list, whose
 * content and order the tests compare. FakeElement exposes the listeners registered with it, so a
 * test can raise events, or keep a sink and call it after the helper has detached. Reference
 * counts show whether a helper still holds an element. The last test covers the lookup of named
 * children.
 */
#include "Core/GFEventListenerHelper.h"
#include "Core/GFMessageListenerHelper.h"
#include "Core/GFUtil.h"

#include "FakeElement.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

class Panel {
public:
    // The handlers differ in what they take: Attach accepts one with the data or one with no
    // arguments, while AttachEx passes the event, the source and the data.
    void OnClick(IYKData*) { heard.push_back(L"click"); }
    void OnAny() { heard.push_back(L"any"); }
    void OnFull(UINT event, IGFElement* source, IYKData*)
    {
        // The suffix appears only for a null source, so a plain "full 7" in a test also proves
        // that the source was passed.
        heard.push_back(L"full " + std::to_wstring(event) + (source ? L"" : L" without source"));
    }
    void OnMove(GFMessage& message)
    {
        heard.push_back(L"move");
        message.handled = true;
    }
    void OnMoveFull(IGFElement*, GFMessage&) { heard.push_back(L"move full"); }

    std::vector<std::wstring> heard;
    CGFEventListenerHelper<Panel> events{this};
    CGFMessageListenerHelper<Panel> messages{this};
};

ComPtr<FakeElement> MakeElement()
{
    return Com::Make<FakeElement>();
}

TEST(EventListenerHelper, RoutesEachEventOfEachElementToItsHandler)
{
    const auto a = MakeElement(), b = MakeElement();
    Panel panel;
    EXPECT_TRUE(panel.events.Attach(a.Get(), 5, &Panel::OnClick));
    EXPECT_TRUE(panel.events.Attach(b.Get(), 5, &Panel::OnAny));
    EXPECT_TRUE(panel.events.AttachEx(a.Get(), 7, &Panel::OnFull));

    // Event 5 is attached on both elements with different handlers, so the route depends on
    // element and event together. Event 6 has no handler and adds nothing.
    a->Raise(5);
    a->Raise(6);
    b->Raise(5);
    a->Raise(7);

    EXPECT_THAT(panel.heard, ElementsAre(L"click", L"any", L"full 7"));
}

TEST(EventListenerHelper, PrefersThePlainHandlerOfAnEvent)
{
    const auto a = MakeElement();
    Panel panel;
    // Both kinds of handler are registered for event 5, the full one first, yet a single raise
    // reaches OnClick alone.
    panel.events.AttachEx(a.Get(), 5, &Panel::OnFull);
    panel.events.Attach(a.Get(), 5, &Panel::OnClick);

    a->Raise(5);

    EXPECT_THAT(panel.heard, ElementsAre(L"click"));
}

TEST(EventListenerHelper, HoldsAnElementOnceForAllItsEvents)
{
    const auto a = MakeElement();
    {
        Panel panel;
        panel.events.Attach(a.Get(), 5, &Panel::OnClick);
        panel.events.Attach(a.Get(), 6, &Panel::OnClick);
        // Two events cost one extra reference and one destroy listener: this test's reference plus
        // the helper's makes 2.
        EXPECT_EQ(CountOf(a.Get()), 2u);
        EXPECT_EQ(std::ranges::count(a->calls, L"AddDestroy"), 1);
    }

    EXPECT_EQ(CountOf(a.Get()), 1u);
    EXPECT_THAT(a->eventListeners, IsEmpty());
    EXPECT_THAT(a->destroyListeners, IsEmpty());
}

TEST(EventListenerHelper, ARefusedListenerLeavesNoTrace)
{
    const auto a = MakeElement();
    // The fake now turns listeners down. The count of 1 and the empty destroy list below show that
    // a failed Attach keeps neither a reference nor a half-made registration.
    a->refuses = true;
    Panel panel;

    EXPECT_FALSE(panel.events.Attach(a.Get(), 5, &Panel::OnClick));
    EXPECT_FALSE(panel.events.Attach(nullptr, 5, &Panel::OnClick));

    EXPECT_EQ(CountOf(a.Get()), 1u);
    EXPECT_THAT(a->destroyListeners, IsEmpty());
}

TEST(EventListenerHelper, ADetachedElementReachesNothingAgain)
{
    const auto a = MakeElement();
    Panel panel;
    panel.events.Attach(a.Get(), 5, &Panel::OnClick);
    // Kept so that it can be called after Detach, as would happen if an event were already on its
    // way.
    const auto sink = a->eventListeners.front().second;

    panel.events.Detach(a.Get());
    sink->OnGFEvent(5, a.Get(), nullptr);
    panel.events.Attach(a.Get(), 6, &Panel::OnAny);
    // The element is attached again by now, but for event 6. The earlier sink must reach neither
    // the dropped OnClick nor the new OnAny; the count of 2 is the new attachment alone.
    sink->OnGFEvent(5, a.Get(), nullptr);

    EXPECT_THAT(panel.heard, IsEmpty());
    EXPECT_EQ(CountOf(a.Get()), 2u);
}

TEST(EventListenerHelper, ADestroyedElementDetachesItself)
{
    const auto a = MakeElement();
    Panel panel;
    panel.events.Attach(a.Get(), 5, &Panel::OnClick);

    // Nobody calls Detach here: the notice of destruction must itself make the helper drop its
    // listener and its reference.
    a->TellDestroyed();

    EXPECT_EQ(CountOf(a.Get()), 1u);
    EXPECT_THAT(a->eventListeners, IsEmpty());
}

TEST(EventListenerHelper, AHandlerMayDeleteItsOwner)
{
    const auto a = MakeElement();
    auto* panel = new Panel;
    // Deleting the panel destroys the helper in the middle of its own call. The line after the
    // delete still uses the capture, so the running handler must outlive the helper that stored
    // it, and the helper must not touch its own members once the handler returns.
    panel->events.Attach(a.Get(), 5, [&panel](Panel*) {
        delete panel;
        panel = nullptr;
    });

    a->Raise(5);

    EXPECT_EQ(panel, nullptr);
    EXPECT_EQ(CountOf(a.Get()), 1u);
    EXPECT_THAT(a->eventListeners, IsEmpty());
}

TEST(MessageListenerHelper, RoutesTheMessagesOfTheElementAndItsDescendants)
{
    const auto frame = MakeElement(), button = MakeElement();
    Panel panel;
    // Only the frame is attached. Messages of the button arrive through the frame's sink, with the
    // button as source, and handlers are looked up by that source.
    EXPECT_EQ(panel.messages.Attach(frame.Get()), S_OK);
    panel.messages.AddHandler(button.Get(), GFMsg::MouseMove, &Panel::OnMove);
    panel.messages.AddHandlerEx(button.Get(), GFMsg::MouseMove, &Panel::OnMoveFull);
    panel.messages.AddHandlerEx(frame.Get(), GFMsg::MouseMove, &Panel::OnMoveFull);
    // Swallow needs no handler: the message comes back marked as handled and nothing is added to
    // the list.
    panel.messages.Swallow(frame.Get(), GFMsg::RButtonUp);

    const auto sink = frame->messageListeners.at(0);
    GFMessage move{.id = GFMsg::MouseMove};
    sink->OnMessage(button.Get(), move);
    GFMessage unhandled{.id = GFMsg::MouseLeave};
    sink->OnMessage(button.Get(), unhandled);
    GFMessage right{.id = GFMsg::RButtonUp};
    frame->Send(right);
    GFMessage frameMove{.id = GFMsg::MouseMove};
    frame->Send(frameMove);

    // The button has a plain and a full handler for MouseMove, and its message gives only "move".
    // The frame has just the full one, which gives "move full".
    EXPECT_THAT(panel.heard, ElementsAre(L"move", L"move full"));
    EXPECT_TRUE(move.handled);
    EXPECT_FALSE(unhandled.handled);
    EXPECT_TRUE(right.handled);
}

TEST(MessageListenerHelper, DetachingStopsListeningAndForgetsTheHandlers)
{
    const auto frame = MakeElement();
    Panel panel;
    panel.messages.Attach(frame.Get());
    panel.messages.AddHandler(frame.Get(), GFMsg::MouseMove, &Panel::OnMove);
    const auto sink = frame->messageListeners.at(0);

    panel.messages.Detach();
    EXPECT_THAT(frame->messageListeners, IsEmpty());
    EXPECT_THAT(frame->destroyListeners, IsEmpty());
    // Attaching the same frame again does not bring the old handlers back; they have to be added
    // anew after each Detach.
    EXPECT_EQ(panel.messages.Attach(frame.Get()), S_OK);
    GFMessage move{.id = GFMsg::MouseMove};
    sink->OnMessage(frame.Get(), move);

    EXPECT_THAT(panel.heard, IsEmpty());
}

TEST(MessageListenerHelper, AnotherElementTakesThePlaceOfTheFirst)
{
    const auto first = MakeElement(), second = MakeElement();
    Panel panel;
    panel.messages.Attach(first.Get());
    panel.messages.AddHandler(first.Get(), GFMsg::MouseMove, &Panel::OnMove);

    EXPECT_EQ(panel.messages.Attach(second.Get()), S_OK);
    GFMessage move{.id = GFMsg::MouseMove};
    // Names the first element as source although it comes through the second's sink, to show that
    // the handlers of the first went with it.
    second->messageListeners.at(0)->OnMessage(first.Get(), move);

    EXPECT_THAT(first->messageListeners, IsEmpty());
    EXPECT_EQ(CountOf(first.Get()), 1u);
    EXPECT_THAT(panel.heard, IsEmpty());
}

TEST(MessageListenerHelper, ADestroyedOrRefusingElementIsNotKept)
{
    const auto frame = MakeElement(), refusing = MakeElement();
    refusing->refuses = true;
    Panel panel;
    // A refusal and a null element give the same E_FAIL, and the refusing element is left with
    // this test's reference only.
    EXPECT_EQ(panel.messages.Attach(refusing.Get()), E_FAIL);
    EXPECT_EQ(CountOf(refusing.Get()), 1u);
    EXPECT_EQ(panel.messages.Attach(nullptr), E_FAIL);

    panel.messages.Attach(frame.Get());
    frame->TellDestroyed();

    EXPECT_EQ(CountOf(frame.Get()), 1u);
    EXPECT_THAT(frame->messageListeners, IsEmpty());
}

TEST(GFUtil, FindsANamedChildOfTheKindAsked)
{
    const auto element = MakeElement();

    // Without a name the element is not even asked, as its empty call list shows.
    EXPECT_EQ(Util::GF::GetChildElement(element.Get(), nullptr).Get(), nullptr);
    EXPECT_THAT(element->calls, IsEmpty());
    // The fake answers to "child" with itself, so the result is compared with its own event source
    // pointer. Asked for a frame, which the fake is not, the same name gives null.
    EXPECT_EQ(Util::GF::GetChildElement<IGFEventSource>(element.Get(), L"child").Get(),
              static_cast<IGFEventSource*>(element.Get()));
    EXPECT_EQ(Util::GF::GetChildElement<IGFFrame>(element.Get(), L"child").Get(), nullptr);
    EXPECT_EQ(Util::GF::GetChildElement(element.Get(), L"other").Get(), nullptr);
    EXPECT_EQ(Util::GF::GetChildElement(nullptr, L"child").Get(), nullptr);
}

} // namespace

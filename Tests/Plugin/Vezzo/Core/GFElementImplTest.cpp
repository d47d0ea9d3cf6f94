/*
 * Exercises the element wrapper, the listener helpers and the delayed release against elements
 * that the host creates, not fakes. Elements are created first and then placed under a parent with
 * Create, and the tests follow who holds them until Destroy or a timer pass lets them go. The last
 * test runs without the HostTest fixture, to cover the case where no host element can be made.
 */
#include "Core/GFElementImpl.h"
#include "Core/GFDelayReleaseMgr.h"
#include "Core/GFEventListenerHelper.h"
#include "Core/GFMessageListenerHelper.h"

#include "Support/HostTest.h"

#include <gmock/gmock.h>

namespace {

// An element class that notes the messages of its own element.
class Probe final : public CGFElementImpl<IGFElement> {
public:
    STDMETHODIMP OnEvent(IGFElement* source, GFMessage& message) override
    {
        if (source == GetElement())
            seen.push_back(message.id);
        // The message still goes to the base class after it is noted, so the probe does not change
        // how it is handled.
        return CGFElementImpl::OnEvent(source, message);
    }

    std::vector<UINT> seen;
};

using ElementImplTest = HostTest;

TEST_F(ElementImplTest, WrapsAHostElementThatTheParentHoldsAsTheWrapper)
{
    const auto probe = Com::Make<Probe>();
    ASSERT_NE(probe->GetInner(), nullptr);
    const auto parent = Util::GF::CreateObject<IGFElement>();
    ASSERT_TRUE(parent);
    ASSERT_EQ(parent->Create(nullptr), S_OK);

    probe->SetName(L"probe");
    ASSERT_EQ(probe->Create(parent.Get()), S_OK);

    EXPECT_EQ(probe->GetInner()->GetName(), L"probe");
    const auto children = parent->GetChildren();
    ASSERT_EQ(children.size(), 1u);
    // The parent must list the wrapper, not the inner host element, or calls made through the
    // parent would bypass the overrides of the wrapping class.
    EXPECT_EQ(children[0].Get(), probe->GetElement());
    EXPECT_EQ(parent->FindChild(L"probe").Get(), probe->GetElement());
    // Both interface ids must give the very pointer that GetElement returns, not that of the inner
    // element.
    for (const GUID& alias :
         {Com::Guid("{A5DFF81A-B003-4967-A286-87EB38041C7C}"), Com::Guid("{A1767715-E4D9-464D-B62A-57142C58B9EE}")}) {
        ComPtr<IUnknown> same;
        EXPECT_EQ(probe->QueryInterface(alias, reinterpret_cast<void**>(same.GetAddressOf())), S_OK);
        EXPECT_EQ(same.Get(), static_cast<IUnknown*>(probe->GetElement()));
    }
    EXPECT_EQ(probe->Destroy(), S_OK);
    EXPECT_TRUE(parent->GetChildren().empty());
    parent->Destroy();
}

// The glue with the host's own elements.
class Owner {
public:
    void OnClick() { heard.push_back(L"click"); }
    void OnPaint(GFMessage&) { heard.push_back(L"paint"); }

    std::vector<std::wstring> heard;
    // Both helpers are declared after the list, so they are destroyed before it and no handler can
    // write to a list that is gone.
    CGFEventListenerHelper<Owner> events{this};
    CGFMessageListenerHelper<Owner> messages{this};
};

template <class T>
ULONG CountOf(T* object)
{
    // Release returns the count that remains, so the pair leaves the object as it was and yields
    // its current number of references.
    object->AddRef();
    return object->Release();
}

TEST_F(ElementImplTest, ListensToHostElementsUntilTheyAreDestroyed)
{
    const auto parent = Util::GF::CreateObject<IGFElement>();
    const auto child = Util::GF::CreateObject<IGFElement>();
    ASSERT_EQ(parent->Create(nullptr), S_OK);
    ASSERT_EQ(child->Create(parent.Get()), S_OK);
    Owner owner;
    ASSERT_TRUE(owner.events.Attach(child.Get(), GFEvent::Click, &Owner::OnClick));
    ASSERT_EQ(owner.messages.Attach(child.Get()), S_OK);
    owner.messages.AddHandler(child.Get(), GFMsg::Paint, &Owner::OnPaint);

    Com::Query<IGFEventSource>(child)->RaiseEvent(GFEvent::Click, nullptr);
    // No handler is attached for Pressed, so this must leave no entry.
    Com::Query<IGFEventSource>(child)->RaiseEvent(GFEvent::Pressed, nullptr);
    GFMessage paint{.id = GFMsg::Paint};
    // Attaching to the same element again must neither drop the Paint handler nor make it run
    // twice: one message, one "paint".
    owner.messages.Attach(child.Get());
    Util::GF::DispatchFrameMsg(child.Get(), paint);
    EXPECT_THAT(owner.heard, testing::ElementsAre(L"click", L"paint"));

    // At least four references are expected: this test's, the parent's and one for each helper.
    EXPECT_GT(CountOf(child.Get()), 3u);
    child->Destroy();
    EXPECT_EQ(CountOf(child.Get()), 1u) << "the parent and both helpers let go of the destroyed element";
    parent->Destroy();
}

TEST_F(ElementImplTest, TakesAnElementOutOfItsParentForTheDelayedRelease)
{
    const auto parent = Util::GF::CreateObject<IGFElement>();
    const auto child = Util::GF::CreateObject<IGFElement>();
    ASSERT_EQ(parent->Create(nullptr), S_OK);
    ASSERT_EQ(child->Create(parent.Get()), S_OK);
    CGFDelayReleaseMgr& manager = CGFDelayReleaseMgr::GetInstance();

    manager.DelayRelease(child.Get());
    EXPECT_TRUE(parent->GetChildren().empty());
    // Read after the hand-in, so the number already includes the manager's reference and the timer
    // pass must lower it by exactly one.
    const ULONG held = CountOf(child.Get());
    // The hand-in came no later than this reading of the clock, so the entry is at least kDelayMs
    // old. With no tick in between it is exactly that old, and must already count as due.
    manager.OnTimer(GetTickCount() + CGFDelayReleaseMgr::kDelayMs);

    EXPECT_EQ(CountOf(child.Get()), held - 1);
    EXPECT_FALSE(manager.IsRunning());
    parent->Destroy();
}

TEST(ElementImpl, WithoutHostEveryOperationFails)
{
    // The object can be made without a host, but has no inner element. Operations then answer
    // E_FAIL and the getters give an empty pointer or string.
    const auto probe = Com::Make<Probe>();

    EXPECT_EQ(probe->GetInner(), nullptr);
    EXPECT_EQ(probe->Create(nullptr), E_FAIL);
    EXPECT_EQ(probe->AddMessageListener(nullptr), E_FAIL);
    EXPECT_EQ(probe->RaiseEvent(1, nullptr), E_FAIL);
    EXPECT_EQ(probe->GetParent().Get(), nullptr);
    EXPECT_EQ(probe->GetName(), L"");
}

} // namespace

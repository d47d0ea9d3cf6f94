/*
 * Asks each slot provider for its extension at a given place, has that extension build a control
 * inside a parent slot, and then checks what came of it. The data runs from the provider's
 * GetExtension to an IGFElementExt, whose GetControl takes an occurrence record (uin, face, frame
 * or tip kind) and the parent element. Results are read from the control itself, from the calls
 * recorded in pelmoControls, from the fixture's file manager and from the host's chat messages.
 * Contacts, products and services are set up before a control is built, since the expected outcome
 * depends on them.
 */
#include "Contact/BCFPanelProvider.h"
#include "Contact/ContactInfoPanelProvider.h"
#include "Contact/PersonalImageProvider.h"
#include "Contact/SetHeadImageProvider.h"
#include "Contact/YKCustomFaceProvider.h"

#include "ContactSlotFixture.h"
#include "Core/HostAccess.h"
#include "Host/Services/Chats.h"
#include "Sdk/Slots.h"
#include "Services/IContactInfoPanel.h"
#include "Services/IYKVezzoActionMgr.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

namespace {

using namespace ContactSlots;

// Stands in for the face action service. HasUserActionFace is the one question it answers; the
// other methods return E_NOTIMPL.
class Actions final : public Com::Object<IYKVezzoActionMgr> {
public:
    // Filled by the test; while it is empty, HasUserActionFace says no for every face.
    std::vector<int> faces;

    STDMETHODIMP UpdateCharFaceMapXml(DWORD, IYKBuffer*) override { return E_NOTIMPL; }
    STDMETHODIMP GetActionFaceFromMsg(IYKData*, DWORD, int*) override { return E_NOTIMPL; }
    // Says yes only for the user's own uin and a listed face, so a caller that passes a contact's
    // uin gets no link even for a listed face.
    STDMETHODIMP HasUserActionFace(int face, DWORD uin, BOOL* has) override
    {
        *has = uin == Util::Contact::GetSelfUin() && std::ranges::find(faces, face) != faces.end();
        // A "no" is a success too: the answer is in *has, not in the result code.
        return S_OK;
    }
    STDMETHODIMP GetUserActionFace(DWORD, std::vector<DWORD>*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP IsFaceActionEnabled(BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetLocalCharFaceInfo(DWORD*, IYKBuffer**) override { return E_NOTIMPL; }
};

class SlotProvidersTest : public ContactSlotTest {
protected:
    // The element extension that the provider gives for the place.
    static ComPtr<IGFElementExt> Extension(IPluginComponentExt* provider, REFGUID point)
    {
        ComPtr<IUnknown> extension;
        // The result code is dropped here, so a refusal shows up as a null extension; the test of
        // the places checks the code itself.
        provider->GetExtension(point, 0, 0, &extension);
        return Com::Query<IGFElementExt>(extension);
    }

    // Checks the result code and hands back the control, which may be null even on S_OK: a
    // provider can succeed and still have nothing to show.
    ComPtr<IGFElement> Fill(IGFElementExt* extension, IYKData* occurrence, IGFElement* parent, HRESULT expected = S_OK)
    {
        ComPtr<IGFElement> control;
        EXPECT_EQ(extension->GetControl(occurrence, parent, &control), expected);
        return control;
    }

    // A contact of the main client whose own client cannot be asked: he is refreshed through the file manager.
    void AddOldAvatarContact(DWORD uin) { host().contacts.Add(uin).version = 2012; }
};

TEST_F(SlotProvidersTest, EachProviderAnswersItsOwnPlaces)
{
    const auto sideBar = Com::Make<CBCFPanelProvider>();
    const auto card = Com::Make<CContactInfoPanelProvider>();
    const auto tips = Com::Make<CPersonalImageProvider>();
    const auto faces = Com::Make<CYKCustomFaceProvider>();
    const auto head = Com::Make<CSetHeadImageProvider>();
    // Matches none of the places, which separates providers that look at the point from those that
    // accept anything.
    const GUID elsewhere = Com::Guid("{11111111-2222-3333-4444-555555555555}");
    // The result and handedOut are separate columns because they can disagree: away from its place
    // the face picker returns S_OK but gives no extension, while the side bar returns E_FAIL.
    const struct {
        const char* name;
        IPluginComponentExt* provider;
        GUID point;
        HRESULT result;
        bool handedOut;
    } cases[] = {
        {"the partner's side bar", sideBar.Get(), ExtPtChatSideBarPeer[1], S_OK, true},
        {"the own side bar", sideBar.Get(), ExtPtChatSideBarSelf[0], S_OK, true},
        {"the side bar elsewhere", sideBar.Get(), elsewhere, E_FAIL, false},
        {"the card anywhere", card.Get(), elsewhere, S_OK, true},
        {"the tips anywhere", tips.Get(), elsewhere, S_OK, true},
        {"the face picker", faces.Get(), ExtPtFacePickerLink, S_OK, true},
        {"the face picker elsewhere", faces.Get(), elsewhere, S_OK, false},
        {"the head picture anywhere", head.Get(), ExtPtFacePickerLink, E_NOINTERFACE, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Fresh for each row, so that an extension from the row before cannot pass for this one's.
        ComPtr<IUnknown> extension;
        EXPECT_EQ(test.provider->GetExtension(test.point, 0, 0, &extension), test.result);
        EXPECT_EQ(Com::Query<IGFElementExt>(extension) != nullptr, test.handedOut);
    }
    // The two places of the side bar get different extensions.
    EXPECT_FALSE(Com::IsSameObject(Extension(sideBar.Get(), ExtPtChatSideBarPeer[0]),
                                   Extension(sideBar.Get(), ExtPtChatSideBarSelf[1])));
    // The same provider answers E_NOINTERFACE when given an out pointer, so the missing pointer is
    // noticed before the refusal.
    EXPECT_EQ(head->GetExtension(elsewhere, 0, 0, nullptr), E_INVALIDARG);
}

TEST_F(SlotProvidersTest, APickedFaceGetsTheLinkOnlyWhenTheOwnAvatarActsItOut)
{
    const auto provider = Com::Make<CYKCustomFaceProvider>();
    const auto picker = Extension(provider.Get(), ExtPtFacePickerLink);
    const auto face = [](DWORD id) { return Util::Data::CreateYKData({{L"dwFaceID", id}}); };
    const auto slot = AddSlot({200, 40});
    // Has to come before the first Fill, which expects E_FAIL because there is no service to ask.
    host().core.SetService(__uuidof(IYKVezzoActionMgr), nullptr);
    // Without the face actions, which the plug-in itself offers.
    Fill(picker.Get(), face(3).Get(), slot.Get(), E_FAIL);

    const ComPtr<Actions> actions = Com::Make<Actions>();
    actions->faces = {3};
    host().core.SetService(__uuidof(IYKVezzoActionMgr), actions.Get());
    const auto link = Fill(picker.Get(), face(3).Get(), slot.Get());
    ASSERT_TRUE(Com::Query<IGFPictureItem>(link));
    // The link is created as a child of the slot that was passed as parent, not merely returned.
    EXPECT_EQ(ChildOf(slot.Get()).Get(), link.Get());
    EXPECT_THAT(Host::Automation::Texts(link.Get()),
                ElementsAre(TextOf(LoadPluginString(L"IDS_VEZZO_FACE_ACTION_LINK"))));
    // Only the face's index counts, in the low byte.
    EXPECT_TRUE(Fill(picker.Get(), face(0x1003).Get(), slot.Get()));
    // Face 4 is not in the list: the call succeeds, but no link is made. An occurrence without
    // dwFaceID ends the same way.
    EXPECT_FALSE(Fill(picker.Get(), face(4).Get(), slot.Get()));
    EXPECT_FALSE(Fill(picker.Get(), Util::Data::CreateYKData().Get(), slot.Get()));
    host().core.SetService(__uuidof(IYKVezzoActionMgr), nullptr);
}

TEST_F(SlotProvidersTest, ThePartnersSideBarWarnsOfAnOldPlayerAndAsksForHisRefresh)
{
    const auto provider = Com::Make<CBCFPanelProvider>();
    const auto peer = Extension(provider.Get(), ExtPtChatSideBarPeer[0]);
    const GUID frameId = Com::Guid("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    const auto occurrence = [&](DWORD uin) {
        return Util::Data::CreateYKData({{L"dwUin", uin}, {L"uidWCFid", frameId}});
    };
    // Set before the first side bar, so that the missing warning below comes from the pictures
    // shown and not from a player that is new enough.
    files->tooOld = TRUE;

    // Neither side shows the avatar: no warning, whatever the player.
    ShowsPelmoPicture(kFriend);
    host().chats.Open(kFriend);
    const auto slot = AddSlot({164, 300});
    const auto control = Fill(peer.Get(), occurrence(kFriend).Get(), slot.Get());
    ASSERT_TRUE(Com::Query<IContactImageControl>(control));
    EXPECT_EQ(ChildOf(slot.Get()).Get(), control.Get());
    // The player's age is not even asked for when no avatar is involved.
    EXPECT_EQ(files->flashChecks, 0);
    EXPECT_THAT(host().chats.Find(kFriend)->messages, IsEmpty());
    ASSERT_EQ(pelmoControls.size(), 1u);
    // ElementsAre compares the order as well, so moving or adding a call on the control breaks
    // this check.
    EXPECT_THAT(pelmoControls[0]->calls, ElementsAre(L"SetUin 20001", L"SetChatFrameId " + Com::ToString(frameId),
                                                     L"SetScene 1", L"EnableRefreshButton 0", L"EnableFuncPanel 1",
                                                     L"EnableRightButtonMenu 1", L"SetSizeState 0 0"));
    EXPECT_EQ(SizeOf(control.Get()), std::pair(144L, 230L));

    // An avatar on either side: the warning, in that chat, each time a side bar is built.
    host().contacts.Self().product = IMProduct::Main;
    AddOldAvatarContact(kFriend + 1);
    host().chats.Open(kFriend + 1);
    // Two side bars for one contact: the warning is repeated, giving two messages, while the
    // refresh below is recorded once.
    for (int built = 1; built <= 2; ++built)
        Fill(peer.Get(), occurrence(kFriend + 1).Get(), AddSlot({164, 300}).Get());
    ASSERT_EQ(host().chats.Find(kFriend + 1)->messages.size(), 2u);
    EXPECT_EQ(host().chats.Find(kFriend + 1)->messages[0].kind, MsgKind::Notice);
    EXPECT_EQ(Host::PlainText(host().chats.Find(kFriend + 1)->messages[0].pack.Get()), L"too old");
    // The partner's refresh: at once the first time, held back the second.
    EXPECT_THAT(files->updates, ElementsAre(Pair(kFriend + 1, FALSE)));

    // With a player that is new enough, a third side bar adds nothing and the count stays at 2.
    files->tooOld = FALSE;
    Fill(peer.Get(), occurrence(kFriend + 1).Get(), AddSlot({164, 300}).Get());
    EXPECT_EQ(host().chats.Find(kFriend + 1)->messages.size(), 2u);

    // Both the occurrence and the parent are required here; the own side bar, by contrast, accepts
    // a null occurrence.
    Fill(peer.Get(), nullptr, slot.Get(), E_INVALIDARG);
    Fill(peer.Get(), occurrence(kFriend).Get(), nullptr, E_INVALIDARG);
}

TEST_F(SlotProvidersTest, TheOwnSideBarNeedsNoOccurrence)
{
    ShowsPelmoPicture(kSelfUin);
    const auto provider = Com::Make<CBCFPanelProvider>();
    const auto self = Extension(provider.Get(), ExtPtChatSideBarSelf[0]);
    const auto control = Fill(self.Get(), nullptr, AddSlot({164, 300}).Get());
    ASSERT_TRUE(control);
    ASSERT_EQ(pelmoControls.size(), 1u);
    EXPECT_THAT(pelmoControls[0]->Of(L"SetUin"), ElementsAre(std::to_wstring(kSelfUin)));
    // With no occurrence there is no frame id to pass on, so the control gets the null GUID.
    EXPECT_THAT(pelmoControls[0]->Of(L"SetChatFrameId"), ElementsAre(Com::ToString(GUID_NULL)));
    EXPECT_THAT(pelmoControls[0]->Of(L"SetSizeState"), ElementsAre(L"1 1"));
    // In a slot of the same 164 by 300 the partner's control is 230 high, this one 144; both are
    // 144 wide.
    EXPECT_EQ(SizeOf(control.Get()), std::pair(144L, 144L));
    // Nobody is refreshed from here.
    EXPECT_THAT(files->updates, IsEmpty());
    EXPECT_EQ(files->flashChecks, 0);
}

TEST_F(SlotProvidersTest, ATipGetsTheSceneOfItsKindAndOnlyTheNewestRefreshesADefaultPicture)
{
    const auto provider = Com::Make<CPersonalImageProvider>();
    const auto tips = Extension(provider.Get(), ExtPtContactTipImage);
    // The kind picks the scene, and for a hover tip the uin decides as well: 4 for the user
    // himself, 5 for a contact.
    const auto tip = [](DWORD uin, int kind) {
        return Util::Data::CreateYKData({{L"dwUin", uin}, {L"nContainType", kind}});
    };
    ShowsPelmoPicture(kFriend);
    ShowsPelmoPicture(kSelfUin);
    const struct {
        const char* name;
        DWORD uin;
        int kind;
        std::vector<std::wstring> scene;
    } cases[] = {
        {"the own hover tip", kSelfUin, ContainType::HoverTip, {L"4"}},
        {"a contact's hover tip", kFriend, ContainType::HoverTip, {L"5"}},
        {"the reminder tip", kSelfUin, ContainType::ReminderTip, {L"6"}},
        // The control's own scene, which nobody set.
        {"another tip", kFriend, 2, {L"0"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Fill(tips.Get(), tip(test.uin, test.kind).Get(), AddSlot({140, 226}).Get());
        // The newest control belongs to this row, as each Fill adds one at the end.
        EXPECT_EQ(pelmoControls.back()->Of(L"SetScene"), test.scene);
        // The reverse of the partner's side bar, which has the refresh button off and the function
        // panel on.
        EXPECT_THAT(pelmoControls.back()->Of(L"EnableRefreshButton"), ElementsAre(L"1"));
        EXPECT_THAT(pelmoControls.back()->Of(L"EnableFuncPanel"), ElementsAre(L"0"));
    }
    // Lets any delay begun by the tips above run out, so that none of them can add to the updates
    // counted below.
    host().loop.Advance(CPersonalImageProvider::kRefreshDelayMs);
    EXPECT_THAT(files->updates, IsEmpty());

    // Two tips within the delay: the second contact is refreshed, once.
    files->onlyDefault = TRUE;
    host().contacts.Self().product = IMProduct::Main;
    AddOldAvatarContact(kFriend + 1);
    AddOldAvatarContact(kFriend + 2);
    Fill(tips.Get(), tip(kFriend + 1, ContainType::HoverTip).Get(), AddSlot({140, 226}).Get());
    // Half the delay passes between the tips. Counted from the start, the first would be due at 1
    // delay and the second at 1.5; the next Advance reaches 1.5, so a first refresh still pending
    // would be in the list as well.
    host().loop.Advance(CPersonalImageProvider::kRefreshDelayMs / 2);
    Fill(tips.Get(), tip(kFriend + 2, ContainType::HoverTip).Get(), AddSlot({140, 226}).Get());
    host().loop.Advance(CPersonalImageProvider::kRefreshDelayMs);
    EXPECT_THAT(files->updates, ElementsAre(Pair(kFriend + 2, FALSE)));
    // One more full delay shows that the refresh does not repeat.
    host().loop.Advance(CPersonalImageProvider::kRefreshDelayMs);
    EXPECT_EQ(files->updates.size(), 1u);

    Fill(tips.Get(), nullptr, AddSlot({140, 226}).Get(), E_INVALIDARG);
}

TEST_F(SlotProvidersTest, TheCardGetsItsPanel)
{
    const auto provider = Com::Make<CContactInfoPanelProvider>();
    const auto card = Extension(provider.Get(), ExtPtContactCardPanel);
    const auto slot = AddSlot({356, 300});
    const auto panel = Fill(card.Get(), Util::Data::CreateYKData({{L"dwUin", kFriend}}).Get(), slot.Get());
    ASSERT_TRUE(Com::Query<IContactInfoPanel>(panel));
    // The panel must sit in the slot it was given; a null occurrence is refused, as with the tips.
    EXPECT_EQ(ChildOf(slot.Get()).Get(), panel.Get());
    Fill(card.Get(), nullptr, slot.Get(), E_INVALIDARG);
}

} // namespace

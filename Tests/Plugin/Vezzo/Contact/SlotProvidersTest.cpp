#include "Contact/BCFPanelProvider.h"
#include "Contact/ContactInfoPanelProvider.h"
#include "Contact/PersonalImageProvider.h"
#include "Contact/SetHeadImageProvider.h"
#include "Contact/YKCustomFaceProvider.h"

#include "ContactSlotFixture.h"
#include "Core/HostAccess.h"
#include "Host/Services/Chats.h"
#include "Sdk/Slots.h"
#include "Services/IYKVezzoActionMgr.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

namespace {

using namespace ContactSlots;

class Actions final : public Com::Object<IYKVezzoActionMgr> {
public:
    std::vector<int> faces;

    STDMETHODIMP UpdateCharFaceMapXml(DWORD, IYKBuffer*) override { return E_NOTIMPL; }
    STDMETHODIMP GetActionFaceFromMsg(IYKData*, DWORD, int*) override { return E_NOTIMPL; }
    STDMETHODIMP HasUserActionFace(int face, DWORD uin, BOOL* has) override
    {
        *has = uin == Util::Contact::GetSelfUin() && std::ranges::find(faces, face) != faces.end();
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
        provider->GetExtension(point, 0, 0, &extension);
        return Com::Query<IGFElementExt>(extension);
    }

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
    const GUID elsewhere = Com::Guid("{11111111-2222-3333-4444-555555555555}");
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
        ComPtr<IUnknown> extension;
        EXPECT_EQ(test.provider->GetExtension(test.point, 0, 0, &extension), test.result);
        EXPECT_EQ(Com::Query<IGFElementExt>(extension) != nullptr, test.handedOut);
    }
    // The two places of the side bar get different extensions.
    EXPECT_FALSE(Com::IsSameObject(Extension(sideBar.Get(), ExtPtChatSideBarPeer[0]),
                                   Extension(sideBar.Get(), ExtPtChatSideBarSelf[1])));
    EXPECT_EQ(head->GetExtension(elsewhere, 0, 0, nullptr), E_INVALIDARG);
}

TEST_F(SlotProvidersTest, APickedFaceGetsTheLinkOnlyWhenTheOwnAvatarActsItOut)
{
    const auto provider = Com::Make<CYKCustomFaceProvider>();
    const auto picker = Extension(provider.Get(), ExtPtFacePickerLink);
    const auto face = [](DWORD id) { return Util::Data::CreateYKData({{L"dwFaceID", id}}); };
    const auto slot = AddSlot({200, 40});
    Fill(picker.Get(), face(3).Get(), slot.Get(), E_FAIL);

    const ComPtr<Actions> actions = Com::Make<Actions>();
    actions->faces = {3};
    host().core.SetService(__uuidof(IYKVezzoActionMgr), actions.Get());
    const auto link = Fill(picker.Get(), face(3).Get(), slot.Get());
    ASSERT_TRUE(Com::Query<IGFPictureItem>(link));
    EXPECT_EQ(ChildOf(slot.Get()), link);
    EXPECT_THAT(Host::Automation::Texts(link.Get()),
                ElementsAre(TextOf(LoadPluginString(L"IDS_VEZZO_FACE_ACTION_LINK"))));
    // Only the face's index counts, in the low byte.
    EXPECT_TRUE(Fill(picker.Get(), face(0x1003).Get(), slot.Get()));
    EXPECT_FALSE(Fill(picker.Get(), face(4).Get(), slot.Get()));
    EXPECT_FALSE(Fill(picker.Get(), Util::Data::CreateYKData().Get(), slot.Get()));
    host().core.SetService(__uuidof(IYKVezzoActionMgr), nullptr);
}

} // namespace

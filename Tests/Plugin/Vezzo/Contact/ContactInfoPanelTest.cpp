#include "Contact/ContactInfoPanel.h"

#include "ContactSlotFixture.h"
#include "Services/IContactInfoPanel.h"
#include "Services/ISelfImageMgr.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using namespace ContactSlots;

class SelfImages final : public Com::Object<ISelfImageMgr> {
public:
    int shown = 0;

    STDMETHODIMP ShowPersonalImageWnd(DWORD, IGFElement*, DWORD) override
    {
        ++shown;
        return S_OK;
    }
    STDMETHODIMP GetImageList(DWORD, IYKArray**) override { return E_NOTIMPL; }
    STDMETHODIMP AddCustomImage(BSTR, BSTR*, BSTR*, int*) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved(DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP DeleteCustomImage(LPCWSTR, int*) override { return E_NOTIMPL; }
};

class ContactInfoPanelTest : public ContactSlotTest {
protected:
    ComPtr<IContactInfoPanel> MakePanel(DWORD uin, IGFElement* parent)
    {
        const auto panel = Com::Query<IContactInfoPanel>(host().core.Create(__uuidof(IContactInfoPanel)));
        EXPECT_TRUE(panel);
        panel->SetUin(uin);
        EXPECT_EQ(panel->Create(parent), S_OK);
        return panel;
    }

    static ComPtr<IGFElement> Container(IGFElement* panel) { return panel->FindChild(L"ContactImageContainer"); }
};

TEST_F(ContactInfoPanelTest, ThePictureIsBuiltOnceWhenTheHostFirstIdles)
{
    ShowsPelmoPicture(kFriend);
    const auto panel = MakePanel(kFriend, AddSlot({356, 300}).Get());
    EXPECT_THAT(Container(panel.Get())->GetChildren(), IsEmpty());
    host().loop.Advance(Host::Timers::kIdlePaceMs);
    ASSERT_EQ(pelmoControls.size(), 1u);
    EXPECT_EQ(ChildOf(ChildOf(Container(panel.Get()).Get()).Get()).Get(), pelmoControls[0]->GetElement());
    EXPECT_THAT(pelmoControls[0]->calls, ElementsAre(L"SetUin 20001", L"SetChatFrameId " + Com::ToString(GUID_NULL),
                                                     L"SetScene 3", L"EnableRefreshButton 1", L"EnableFuncPanel 0",
                                                     L"EnableRightButtonMenu 0", L"SetSizeState 1 0"));
    // The one-second time-out comes to nothing.
    host().loop.Advance(CContactInfoPanel::kBuildDelayMs);
    EXPECT_EQ(pelmoControls.size(), 1u);
    EXPECT_EQ(Container(panel.Get())->GetChildren().size(), 1u);

    // The contact's flags beside it.
    const auto place = panel->FindChild(L"ToviVASFlagContainer");
    ASSERT_TRUE(place);
    ASSERT_EQ(place->GetChildren().size(), 1u);
    EXPECT_TRUE(Com::Query<IGFFlagContainer>(place->GetChildren()[0]));
}

TEST_F(ContactInfoPanelTest, OnlyTheOwnCardOfTheSecondClientOffersToChangeThePicture)
{
    const ComPtr<SelfImages> selfImages = Com::Make<SelfImages>();
    host().core.SetService(__uuidof(ISelfImageMgr), selfImages.Get());
    const struct {
        const char* name;
        DWORD uin;
        BYTE selfProduct;
        std::wstring scene;
        bool offered;
    } cases[] = {
        {"the own card in the main client", kSelfUin, IMProduct::Main, L"2", false},
        {"the own card in the second client", kSelfUin, IMProduct::Pelmo, L"2", true},
        {"a friend's card", kFriend, IMProduct::Pelmo, L"3", false},
    };
    ShowsPelmoPicture(kFriend);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        host().contacts.Self().product = test.selfProduct;
        ASSERT_EQ(images->SetImageType(kSelfUin, ImageType::System), S_OK);
        const auto panel = MakePanel(test.uin, AddSlot({356, 300}).Get());
        host().loop.Advance(CContactInfoPanel::kBuildDelayMs);
        const auto button = panel->FindChild(L"ChangePersonalImage");
        ASSERT_TRUE(button);
        EXPECT_EQ(!button->IsHidden(), test.offered);
        if (test.uin != kSelfUin || test.selfProduct == IMProduct::Pelmo) {
            EXPECT_THAT(pelmoControls.back()->Of(L"SetScene"), ElementsAre(test.scene));
        }
        if (test.offered) {
            ASSERT_TRUE(automation->Click(button.Get()));
            EXPECT_EQ(selfImages->shown, 1);
        }
    }
    host().core.SetService(__uuidof(ISelfImageMgr), nullptr);
}

TEST_F(ContactInfoPanelTest, APanelThatGoesBeforeItsBuildBuildsNothing)
{
    ShowsPelmoPicture(kFriend);
    const auto slot = AddSlot({356, 300});
    const auto panel = MakePanel(kFriend, slot.Get());
    slot->Destroy();
    host().loop.Advance(Host::Timers::kIdlePaceMs);
    host().loop.Advance(CContactInfoPanel::kBuildDelayMs);
    EXPECT_THAT(pelmoControls, IsEmpty());
}

} // namespace

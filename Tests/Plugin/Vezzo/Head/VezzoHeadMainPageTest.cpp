// The Vezzo tab of the head-image dialog: the tab, the page with a player too old, the upload authority, and the two
// ways to a committed head with the sandbox's player, driven by the user's mouse.
#include "Plugin/Vezzo/Head/HeadFixture.h"

#include "Head/VezzoHeadExtMgr.h"
#include "Host/Services/Contacts.h"
#include "Player/HeadEditor.h"
#include "Player/SandboxPlayer.h"
#include "Sdk/Client.h"
#include "Sdk/HeadImage.h"
#include "Sdk/Report.h"
#include "Sdk/Slots.h"
#include "Services/IVezzoHeadInterceptor.h"

using namespace HeadTesting;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

constexpr wchar_t kPageReport[] = L"FB3FCE72-6E79-4f0a-85B8-9B60292D61AC";
constexpr wchar_t kDiyReport[] = L"E3CBCD65-D2DE-4406-80C2-C9AD2DED6FE8";
constexpr wchar_t kAvatarReport[] = L"E8574477-129B-4964-BE92-9AC558F0277D";

class Reports final : public Com::Object<IReportExt> {
public:
    STDMETHODIMP OnReport(LPCWSTR report) override
    {
        heard.push_back(report);
        return S_OK;
    }
    std::vector<std::wstring> heard;
};

class PageEvents final : public Com::Object<IGFEventListener> {
public:
    STDMETHODIMP OnGFEvent(UINT event, IGFElement*, IYKData* data) override
    {
        heard.push_back(event == HeadImagePage::kCommitRefusedEvent
                            ? L"refused " + std::to_wstring(Bag::Get<int>(data, L"error_code"))
                            : L"event " + std::to_wstring(event));
        return S_OK;
    }
    std::vector<std::wstring> heard;
};

class HeadPageTest : public HeadTest {
protected:
    void SetUp() override
    {
        HeadTest::SetUp();
        reports = Com::Make<Reports>();
        host().core.Advise(__uuidof(IReportExt), reports.Get());
        tab = Com::Make<CVezzoHeadExtMgr>();
        ComPtr<IUnknown> extension;
        ASSERT_EQ(tab->GetExtension(ExtPtHeadImageTab, 0, 0, &extension), S_OK);
        slot = Com::Query<IGFElementExt>(extension);
        ASSERT_TRUE(slot);
    }
    void TearDown() override
    {
        if (page)
            page->Destroy();
        page.Reset();
        slot.Reset();
        tab.Reset();
        host().core.Unadvise(__uuidof(IReportExt), reports.Get());
        reports.Reset();
        events.Reset();
        HeadTest::TearDown();
    }

    void BuildPage()
    {
        ASSERT_EQ(slot->GetControl(nullptr, frame.Get(), &page), S_OK);
        page->SetFill(true);
        events = Com::Make<PageEvents>();
        for (const UINT event : {HeadImagePage::kHeadChangedEvent, HeadImagePage::kCommitRefusedEvent})
            Com::Query<IGFEventSource>(page)->AddEventListener(event, events.Get());
        host().loop.Pump();
    }
    ComPtr<IGFElement> Child(LPCWSTR name) const { return page->FindChild(name); }
    ComPtr<IVezzoHeadPage> Page() const { return Com::Query<IVezzoHeadPage>(page); }
    ComPtr<IGFElement> Cropper() const
    {
        const ComPtr<IGFElement> frame = Child(L"show_pic_frame");
        const auto children = frame ? frame->GetChildren() : std::vector<ComPtr<IGFElement>>();
        return children.empty() ? nullptr : children.back();
    }
    // Lets the movie's calls arrive.
    void Settle()
    {
        for (int i = 0; i < 5; ++i)
            host().loop.Pump();
    }

    ComPtr<CVezzoHeadExtMgr> tab;
    ComPtr<IGFElementExt> slot;
    ComPtr<IGFElement> page;
    ComPtr<Reports> reports;
    ComPtr<PageEvents> events;
};

TEST_F(HeadPageTest, TheTabIsCaptionedAndBuildsAPageForEachRequest)
{
    ComPtr<IUnknown> other;
    EXPECT_EQ(tab->GetExtension(ExtPtContactCardPanel, 0, 0, &other), E_NOINTERFACE);
    EXPECT_FALSE(other);

    ComPtr<IYKData> caption;
    ASSERT_EQ(slot->GetProperties(GUID_NULL, L"default", nullptr, &caption), S_OK);
    EXPECT_EQ(Bag::GetString(caption, L"text"), L"Vezzo head");
    EXPECT_EQ(slot->GetProperties(GUID_NULL, L"default", nullptr, nullptr), E_INVALIDARG);

    ComPtr<IGFElement> control;
    EXPECT_EQ(slot->GetControl(nullptr, nullptr, &control), E_INVALIDARG);
    EXPECT_EQ(slot->GetControl(nullptr, frame.Get(), nullptr), E_INVALIDARG);
    BuildPage();
    page->SetHidden(true);
    page->SetHidden(false);
    EXPECT_THAT(reports->heard, ElementsAre(kPageReport, kPageReport)) << "when built, and when shown again";
    ComPtr<IGFElement> second;
    ASSERT_EQ(slot->GetControl(nullptr, frame.Get(), &second), S_OK);
    EXPECT_NE(second.Get(), page.Get());
    EXPECT_TRUE(Com::Query<IVezzoHeadMainPage>(second));
    second->Destroy();
}

TEST_F(HeadPageTest, WithAnOldPlayerShowsOnlyThePromptAndItsLink)
{
    ASSERT_TRUE(Sandbox::Player::Use(8));
    BuildPage();
    EXPECT_TRUE(Child(L"show_pic_frame")->IsHidden());
    EXPECT_TRUE(Host::Automation::IsShown(Child(L"show_flashversion_prompt").Get()));
    for (LPCWSTR button : {L"DIY_button", L"VezzoImage_button"}) {
        EXPECT_FALSE(Child(button)->IsEnabled());
        automation->Click(Child(button).Get());
    }
    page->SetHidden(true);
    page->SetHidden(false);
    EXPECT_THAT(reports->heard, ElementsAre(kPageReport)) << "once, when it was built";
    EXPECT_FALSE(Cropper());

    ASSERT_TRUE(automation->Click(Child(L"flashversion_prompt_st").Get()));
    ASSERT_EQ(host().urls.opened.size(), 1u);
    EXPECT_EQ(host().urls.opened[0].url, TextOf(LoadPluginString(L"VEZZO2_VERSION_OLD")));

    ComPtr<IGFImageObject> image;
    const SIZE size{40, 40};
    EXPECT_EQ(Page()->GetHeadImage(&size, &image), E_FAIL) << "without a cropper there is no head";
    ComPtr<IYKData> head;
    EXPECT_EQ(Com::Query<IVezzoHeadMainPage>(page)->CommitHeadImage(&head), E_FAIL);
}

TEST_F(HeadPageTest, AButtonDoesNothingButSayWhyWithoutUploadAuthority)
{
    BuildPage();
    reports->heard.clear();
    host().contacts.uploadAuthority = Host::UploadAuthority::Pending;
    ASSERT_TRUE(automation->Click(Child(L"VezzoImage_button").Get()));
    EXPECT_THAT(automation->messageBoxes,
                ElementsAre(Host::Automation::Box{L"提示", L"正在获取上传权限，请稍后再试。"}));

    host().contacts.uploadAuthority = Host::UploadAuthority::Denied;
    bool linked = false;
    automation->OnModal([&](IGFFrame* box) {
        EXPECT_EQ(box->GetName(), L"MsgBoxEx");
        EXPECT_EQ(box->GetTitle(), L"Head picture");
        linked = automation->Click(box->FindChild(L"Link").Get());
    });
    ASSERT_TRUE(automation->Click(Child(L"DIY_button").Get()));
    EXPECT_TRUE(linked);
    ASSERT_EQ(host().urls.opened.size(), 1u);
    EXPECT_EQ(host().urls.opened[0].url, TextOf(LoadPluginString(L"IDS_VEZZOHead_KnowUploadAuthority")));
    EXPECT_FALSE(Cropper());
    EXPECT_THAT(reports->heard, IsEmpty());
}

TEST_F(HeadPageTest, MarksTheHeadOnTheAvatarAndCommitsIt)
{
    BuildPage();
    reports->heard.clear();
    ASSERT_TRUE(automation->Click(Child(L"VezzoImage_button").Get()));
    EXPECT_THAT(reports->heard, ElementsAre(kAvatarReport));
    Settle();
    const ComPtr<IGFElement> cropper = Cropper();
    ASSERT_TRUE(cropper);
    BOOL visible = FALSE;
    EXPECT_EQ(Page()->IsCropperVisible(&visible), S_OK);
    EXPECT_TRUE(visible);
    ComPtr<IYKData> head;
    EXPECT_EQ(Com::Query<IVezzoHeadMainPage>(page)->CommitHeadImage(&head), E_FAIL) << "nothing is marked yet";

    ASSERT_TRUE(automation->Drag(cropper.Get(), {30, 20}, {110, 100}));
    Settle();
    EXPECT_THAT(events->heard, ElementsAre(L"event 3"));
    ComPtr<IGFImageObject> image;
    const SIZE size{40, 40};
    ASSERT_EQ(Page()->GetHeadImage(&size, &image), S_OK);
    EXPECT_TRUE(image->GetTexture());

    Page()->ShowCropper(FALSE);
    EXPECT_EQ(Com::Query<IVezzoHeadMainPage>(page)->CommitHeadImage(&head), E_FAIL);
    Page()->ShowCropper(TRUE);
    ASSERT_EQ(Com::Query<IVezzoHeadMainPage>(page)->CommitHeadImage(&head), S_OK);
    EXPECT_EQ(Bag::GetString(head, L"strFile"), Host::CustomHead::kFile);
    const std::optional<CxImage> stored = ReadPicture(Host::CustomHead::kFile);
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::pair(stored->GetWidth(), stored->GetHeight()), std::pair(80ul, 80ul));

    // The next action starts from a new cropper.
    ASSERT_TRUE(automation->Click(Child(L"VezzoImage_button").Get()));
    EXPECT_NE(Cropper().Get(), cropper.Get());
    EXPECT_EQ(Child(L"show_pic_frame")->GetChildren().size(), 1u);
}

TEST_F(HeadPageTest, SaysWhenTheServiceRefusesTheHead)
{
    BuildPage();
    ASSERT_TRUE(automation->Click(Child(L"VezzoImage_button").Get()));
    Settle();
    ASSERT_TRUE(automation->Drag(Cropper().Get(), {20, 20}, {60, 60}));
    Settle();
    host().customHead.refusal = CustomHeadResult::NoAnswer;
    ComPtr<IYKData> head;
    EXPECT_EQ(Com::Query<IVezzoHeadMainPage>(page)->CommitHeadImage(&head), E_FAIL);
    EXPECT_FALSE(head);
    EXPECT_THAT(events->heard, ElementsAre(L"event 3", L"refused -3"));
    EXPECT_FALSE(FS::IsFileExist(Host::CustomHead::kFile));
}

TEST_F(HeadPageTest, TheEditorOfHisOwnHandsItsPictureToANewCropper)
{
    BuildPage();
    reports->heard.clear();
    // Closed by the user: no cropper.
    automation->OnModal([](IGFFrame* editor) { EXPECT_EQ(editor->GetName(), L"DIYHeadEditor"); });
    ASSERT_TRUE(automation->Click(Child(L"DIY_button").Get()));
    EXPECT_FALSE(Cropper());
    EXPECT_THAT(reports->heard, ElementsAre(kDiyReport));

    automation->OnModal([&](IGFFrame* editor) {
        const ComPtr<IGFElement> container = editor->FindChild(L"DIYEditorContainer");
        const RECT swatch = Sandbox::Player::HeadEditor::SwatchRect(1);
        const RECT done = Sandbox::Player::HeadEditor::DoneRect();
        automation->Click(container.Get(), POINT{swatch.left + 5, swatch.top + 5});
        automation->Click(container.Get(), POINT{done.left + 5, done.top + 5});
        Settle();
    });
    ASSERT_TRUE(automation->Click(Child(L"DIY_button").Get()));
    const ComPtr<IGFElement> cropper = Cropper();
    ASSERT_TRUE(cropper);
    const std::optional<CxImage> made = ReadPicture(VezzoHelper::GetHeadPreviewPath());
    ASSERT_TRUE(made);
    const RGBQUAD corner = made->GetPixelColor(2, made->GetHeight() - 3);
    EXPECT_NEAR(corner.rgbBlue, 0xFA, 8) << "the background that the user picked";
    EXPECT_NEAR(corner.rgbRed, 0xCF, 8);

    // The cropper shows that picture to mark the head on.
    Settle();
    ASSERT_TRUE(automation->Drag(cropper.Get(), {10, 10}, {50, 60}));
    Settle();
    CYKBSTR path;
    ASSERT_EQ(Com::Query<IVezzoHeadInterceptor>(cropper)->SaveHeadCrop(path.Put()), S_OK);
    const std::optional<CxImage> crop = ReadPicture(TextOf(path));
    ASSERT_TRUE(crop);
    EXPECT_EQ(std::pair(crop->GetWidth(), crop->GetHeight()), std::pair(40ul, 50ul));

    // Closed by the user once more: the cropper shown stays.
    ASSERT_TRUE(automation->Click(Child(L"DIY_button").Get()));
    EXPECT_EQ(Cropper().Get(), cropper.Get());
}

} // namespace

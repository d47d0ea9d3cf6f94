#include "PersonalFixture.h"

#include "Contact/PelmoShowControl.h"
#include "Core/HostAccess.h"
#include "Host/Ui/Automation.h"
#include "Include/IPelmoShow.h"
#include "Personal/PersonalImageWnd.h"
#include "Personal/SelfImageMgr.h"
#include "Sdk/Contacts.h"
#include "Services/IVezzoFileMgr.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

namespace {

using PersonalTests::PersonalTest;

constexpr wchar_t kFrame[] = L"ChangePersonalImageFrame";
constexpr wchar_t kEditor[] = L"EditPersonalImageFrame";

// Hears the image-change event as every display of the own picture does.
class ImageChanges final : public Com::Object<IVezzoEvtExt> {
public:
    std::vector<std::pair<DWORD, std::wstring>> heard;
    STDMETHODIMP OnImageChangeEvent(DWORD uin, long, BSTR path) override
    {
        heard.emplace_back(uin, TextOf(path));
        return S_OK;
    }
};

// The chooser as the user meets it: opened by the service, worked with the real mouse, answered dialogs and all.
class PersonalImageWndTest : public PersonalTest {
protected:
    void Attach() override
    {
        PersonalTest::Attach();
        automation = std::make_unique<Host::Automation>(host().loop, host().ui);
        automation->TakeOver();
    }

    void Detach() override
    {
        if (const auto frame = Chooser())
            frame->Destroy();
        automation.reset();
        PersonalTest::Detach();
    }

    ComPtr<IGFFrame> Open()
    {
        EXPECT_EQ(images->ShowPersonalImageWnd(0, nullptr, 0), S_OK);
        host().loop.Pump();
        return Chooser();
    }
    ComPtr<IGFFrame> Chooser() const { return automation ? automation->FindFrame(kFrame) : nullptr; }

    template <class I = IGFElement>
    ComPtr<I> Child(const wchar_t* name) const
    {
        const auto frame = Chooser();
        return Com::Query<I>(frame ? frame->FindChild(name) : nullptr);
    }

    std::vector<std::wstring> ItemNames(const wchar_t* panel) const
    {
        std::vector<std::wstring> names;
        if (const auto list = Child(panel)) {
            for (const auto& item : list->GetChildren())
                names.push_back(item->GetName());
        }
        return names;
    }

    std::wstring Text(const wchar_t* name) const
    {
        const auto text = Child<IGFStatic>(name);
        return text ? text->GetText() : L"(none)";
    }

    std::wstring Preview() const
    {
        const auto preview = Child<IGFImage>(L"PersonlaImagePreview");
        return preview ? preview->GetPicture() : L"(none)";
    }

    bool DeleteEnabled() const
    {
        const auto button = Child(L"DeleteImage");
        return button && button->IsEnabled();
    }

    void ShowSystem(BYTE index)
    {
        ASSERT_EQ(contacts->SetSelfContactImage(ImageType::System,
                                                Util::Data::CreateYKData({{PelmoShowInfo::SystemIndex, index}}).Get()),
                  S_OK);
    }
    void ShowCustom(const std::wstring& file)
    {
        ASSERT_EQ(contacts->SetSelfContactImage(ImageType::Custom,
                                                Util::Data::CreateYKData({{PelmoShowInfo::CustomFile, file}}).Get()),
                  S_OK);
    }

    struct Shown {
        BYTE type;
        BYTE index;
        std::wstring file;
        bool operator==(const Shown&) const = default;
    };
    Shown ShownNow()
    {
        const DWORD self = Util::Contact::GetSelfUin();
        const auto pelmo = Com::Query<IPelmoShow>(host().core.FindService(__uuidof(IPelmoShow)));
        ComPtr<IYKData> info;
        pelmo->GetPelmoShowInfo(self, &info);
        return {GetContactDisplayImageType(self), Bag::Get<BYTE>(info, PelmoShowInfo::SystemIndex, 0xFF),
                Bag::GetString(info, PelmoShowInfo::CustomFile)};
    }

    // Adds the picture through the file dialog and the crop editor, whose OK is pressed.
    void AddThroughEditor(const std::wstring& path, const wchar_t* addButton = L"AddPersonalImage")
    {
        automation->AnswerFileDialog(path);
        automation->OnModal([this](IGFFrame* editor) {
            EXPECT_EQ(editor->GetName(), kEditor);
            automation->Click(editor->FindChild(L"Btn_OK").Get());
        });
        ASSERT_TRUE(automation->Click(Child(addButton).Get()));
    }

    std::unique_ptr<Host::Automation> automation;
};

TEST_F(PersonalImageWndTest, ShowsTheThreeListsWithThePictureInEffectChosen)
{
    ShowSystem(3);
    ASSERT_TRUE(Open());
    EXPECT_THAT(ItemNames(L"SysPersonalImageStackPanel"),
                ElementsAre(L"0", L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"10", L"11"));
    EXPECT_THAT(ItemNames(L"CustomPersonalImageStackPanel"), IsEmpty());
    EXPECT_THAT(ItemNames(L"VezzoPersonalImageStackPanel"), ElementsAre(CPersonalImageWnd::kAvatarItem));
    EXPECT_EQ(Text(L"CustomPersonalImageTip"), L"My pictures (0)");
    EXPECT_EQ(Text(L"SysPersonalImageTip"), L"System pictures (12)");
    EXPECT_EQ(Text(L"VezzoPersonalImageTip"), L"My Vezzo (1)");
    EXPECT_EQ(Preview(), GetSysPersonalImagePath(3));
    EXPECT_FALSE(DeleteEnabled());
    automation->CaptureDesktop().SavePng(dataFolder() + L"..\\chooser.png");

    // A click chooses a picture, and OK applies it.
    ASSERT_TRUE(automation->Click(Child(L"5").Get()));
    EXPECT_EQ(Preview(), GetSysPersonalImagePath(5));
    ASSERT_TRUE(automation->Click(Child(L"Btn_OK").Get()));
    EXPECT_FALSE(Chooser());
    EXPECT_EQ(ShownNow().type, ImageType::System);
    EXPECT_EQ(ShownNow().index, 5);
}

TEST_F(PersonalImageWndTest, OpeningAgainBringsTheWindowForwardAsItIsAndHearsImageChangesOnce)
{
    const size_t sinks = host().core.Extensions(__uuidof(IVezzoEvtExt)).size();
    ShowSystem(0);
    const auto frame = Open();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(automation->Click(Child(L"7").Get()));
    EXPECT_EQ(Open(), frame);
    EXPECT_EQ(Preview(), GetSysPersonalImagePath(7));
    EXPECT_THAT(ItemNames(L"SysPersonalImageStackPanel"), SizeIs(12));

    // Cancel applies nothing; each new window is built afresh, with one sink for the object all the while.
    ASSERT_TRUE(automation->Click(Child(L"Btn_Cancel").Get()));
    EXPECT_FALSE(Chooser());
    EXPECT_EQ(ShownNow().index, 0);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Open());
        EXPECT_EQ(Preview(), GetSysPersonalImagePath(0));
        Chooser()->Close();
    }
    EXPECT_EQ(host().core.Extensions(__uuidof(IVezzoEvtExt)).size(), sinks + 1);
}

TEST_F(PersonalImageWndTest, AddsAPictureThroughTheEditorOnceAndAppliesIt)
{
    ShowSystem(0);
    ASSERT_TRUE(Open());
    const std::wstring picture = WriteJpg(L"holiday.jpg", RGB(40, 160, 90), 400, 300);
    AddThroughEditor(picture);
    ASSERT_THAT(CustomList(), SizeIs(1));
    const auto [id, file] = CustomList().front();
    EXPECT_THAT(ItemNames(L"CustomPersonalImageStackPanel"), ElementsAre(id));
    EXPECT_EQ(Text(L"CustomPersonalImageTip"), L"My pictures (1)");
    EXPECT_EQ(Preview(), file);
    EXPECT_TRUE(DeleteEnabled());

    // The same picture again, by the other button: it is found, not stored twice.
    AddThroughEditor(picture, L"AddPersonalImage1");
    EXPECT_THAT(ItemNames(L"CustomPersonalImageStackPanel"), ElementsAre(id));
    EXPECT_THAT(StoredCopies(), SizeIs(1));

    ASSERT_TRUE(automation->Click(Child(L"Btn_OK").Get()));
    EXPECT_EQ(ShownNow().type, ImageType::Custom);
    EXPECT_EQ(ShownNow().file, file);

    // The next run shows it, and the chooser opens on it.
    RestartPlugin();
    EXPECT_EQ(ShownNow().type, ImageType::Custom);
    EXPECT_EQ(ShownNow().file, file);
    ASSERT_TRUE(Open());
    EXPECT_THAT(ItemNames(L"CustomPersonalImageStackPanel"), ElementsAre(id));
    EXPECT_EQ(Preview(), file);
    EXPECT_TRUE(DeleteEnabled());
}

TEST_F(PersonalImageWndTest, AThirteenthPictureTakesThePlaceOfTheOldest)
{
    std::vector<std::wstring> ids;
    for (int i = 0; i < 12; ++i)
        ids.push_back(Add(WriteJpg(std::to_wstring(i) + L".jpg", RGB(20 * i, 50, 50))).id);
    ShowSystem(0);
    ASSERT_TRUE(Open());
    ASSERT_THAT(ItemNames(L"CustomPersonalImageStackPanel"), SizeIs(12));
    EXPECT_EQ(Text(L"CustomPersonalImageTip"), L"My pictures (12)");

    AddThroughEditor(WriteJpg(L"new.jpg", RGB(250, 250, 0), 300, 400));
    const auto names = ItemNames(L"CustomPersonalImageStackPanel");
    ASSERT_THAT(names, SizeIs(12));
    EXPECT_EQ(names.front(), CustomList().front().first);
    EXPECT_EQ(names[1], ids[11]);
    EXPECT_EQ(names.back(), ids[1]);
    EXPECT_EQ(Text(L"CustomPersonalImageTip"), L"My pictures (12)");
    EXPECT_EQ(Preview(), CustomList().front().second);
}

TEST_F(PersonalImageWndTest, APickedFileThatIsNoUsablePictureChangesNothing)
{
    const std::wstring good = WriteJpg(L"good.jpg", RGB(10, 120, 200), 200, 100);
    auto bytes = *Util::FS::ReadWholeFile(good);
    const std::vector<BYTE> cut(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(bytes.size() / 2));
    // The frame header's height and width, after its marker, length and precision.
    for (size_t i = 0; i + 8 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 5] = bytes[i + 7] = 0xEA;
            bytes[i + 6] = bytes[i + 8] = 0x60;
            break;
        }
    }
    const std::string words = "Dear diary";
    const std::wstring caption = TextOf(YKStringBundle::LoadStringW(L"Vezzo:IDS_PERSONAL_IMAGE_ERRRO_CAPTION"));
    const std::wstring formatText = TextOf(YKStringBundle::LoadStringW(L"Vezzo:IDS_PERSONAL_IMAGE_ERRRO_TIP"));

    const struct {
        std::wstring path;
        // Whether the chooser itself refuses it, before any editor opens.
        bool refusedByChooser;
    } cases[] = {
        {WriteFile(L"diary.jpg", std::span(reinterpret_cast<const BYTE*>(words.data()), words.size())), true},
        {WriteFile(L"cut off.jpg", cut), false},
        {WriteFile(L"60000 x 60000.jpg", bytes), false},
    };
    ShowSystem(2);
    ASSERT_TRUE(Open());
    for (const auto& refused : cases) {
        automation->messageBoxes.clear();
        automation->AnswerFileDialog(refused.path);
        automation->AnswerMessageBox(IDOK);
        if (!refused.refusedByChooser) {
            automation->OnModal([this](IGFFrame* editor) {
                automation->Click(editor->FindChild(L"Btn_OK").Get());
                if (editor->GetWindowHandle())
                    automation->Click(editor->FindChild(L"Btn_Cancel").Get());
            });
        }
        ASSERT_TRUE(automation->Click(Child(L"AddPersonalImage").Get()));
        EXPECT_THAT(automation->messageBoxes, testing::Contains(Host::Automation::Box{caption, formatText}))
            << refused.path;
        EXPECT_THAT(ItemNames(L"CustomPersonalImageStackPanel"), IsEmpty()) << refused.path;
        EXPECT_THAT(CustomList(), IsEmpty());
        EXPECT_EQ(Preview(), GetSysPersonalImagePath(2));
    }
    EXPECT_THAT(StoredCopies(), IsEmpty());
    EXPECT_EQ(*Util::FS::ReadWholeFile(cases[2].path), bytes);
}

TEST_F(PersonalImageWndTest, DeletingThePictureInEffectAppliesTheNextAtOnce)
{
    const Added older = Add(WriteJpg(L"older.jpg", RGB(200, 100, 0)));
    const Added newer = Add(WriteJpg(L"newer.jpg", RGB(0, 100, 200)));
    ShowCustom(newer.file);
    const auto changes = Com::Make<ImageChanges>();
    host().core.Advise(__uuidof(IVezzoEvtExt), changes.Get());
    ASSERT_TRUE(Open());
    EXPECT_EQ(Preview(), newer.file);
    EXPECT_TRUE(DeleteEnabled());
    const std::wstring avatar = Child<IGFImage>(CPersonalImageWnd::kAvatarItem)->GetPicture();

    // Not confirmed: nothing goes.
    automation->AnswerMessageBox(IDNO);
    ASSERT_TRUE(automation->Click(Child(L"DeleteImage").Get()));
    EXPECT_THAT(ItemNames(L"CustomPersonalImageStackPanel"), ElementsAre(newer.id, older.id));

    // By the item's own menu.
    ASSERT_TRUE(automation->RightClick(Child(newer.id.c_str()).Get()));
    automation->AnswerMessageBox(IDYES);
    ASSERT_TRUE(automation->ChooseMenuItem(L"Delete"));
    EXPECT_THAT(ItemNames(L"CustomPersonalImageStackPanel"), ElementsAre(older.id));
    EXPECT_EQ(Text(L"CustomPersonalImageTip"), L"My pictures (1)");
    EXPECT_EQ(Preview(), older.file);
    EXPECT_EQ(ShownNow().type, ImageType::Custom);
    EXPECT_EQ(ShownNow().file, older.file);
    EXPECT_THAT(changes->heard, ElementsAre(std::pair(Util::Contact::GetSelfUin(), older.file)));
    EXPECT_EQ(Child<IGFImage>(CPersonalImageWnd::kAvatarItem)->GetPicture(), avatar);
    EXPECT_TRUE(FS::IsFileExist(newer.file));

    // The last one: the first system picture follows it.
    automation->AnswerMessageBox(IDYES);
    ASSERT_TRUE(automation->Click(Child(L"DeleteImage").Get()));
    EXPECT_THAT(ItemNames(L"CustomPersonalImageStackPanel"), IsEmpty());
    EXPECT_EQ(Preview(), GetSysPersonalImagePath(0));
    EXPECT_FALSE(DeleteEnabled());
    EXPECT_EQ(ShownNow().type, ImageType::System);
    EXPECT_EQ(ShownNow().index, 0);
    host().core.Unadvise(__uuidof(IVezzoEvtExt), changes.Get());
}

TEST_F(PersonalImageWndTest, DeletingAPictureThatIsNotInEffectAppliesNothing)
{
    const Added older = Add(WriteJpg(L"older.jpg", RGB(200, 100, 0)));
    const Added newer = Add(WriteJpg(L"newer.jpg", RGB(0, 100, 200)));
    // Once in effect, since replaced by a system picture while the window was closed.
    ShowCustom(newer.file);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(automation->Click(Child(L"Btn_Cancel").Get()));
    ShowSystem(4);
    const auto changes = Com::Make<ImageChanges>();
    host().core.Advise(__uuidof(IVezzoEvtExt), changes.Get());
    ASSERT_TRUE(Open());
    EXPECT_EQ(Preview(), GetSysPersonalImagePath(4));
    for (const Added& picture : {newer, older}) {
        ASSERT_TRUE(automation->RightClick(Child(picture.id.c_str()).Get()));
        automation->AnswerMessageBox(IDYES);
        ASSERT_TRUE(automation->ChooseMenuItem(L"Delete"));
        EXPECT_FALSE(Child(picture.id.c_str())) << picture.file;
    }
    EXPECT_THAT(ItemNames(L"CustomPersonalImageStackPanel"), IsEmpty());
    EXPECT_EQ(ShownNow().type, ImageType::System);
    EXPECT_EQ(ShownNow().index, 4);
    EXPECT_THAT(changes->heard, IsEmpty());
    host().core.Unadvise(__uuidof(IVezzoEvtExt), changes.Get());
}

TEST_F(PersonalImageWndTest, TheTwoLinksOpenTheirPages)
{
    ShowSystem(0);
    ASSERT_TRUE(Open());
    const std::wstring market =
        L"https://www.vezzo.invalid/market?cuin=" + std::to_wstring(Util::Contact::GetSelfUin());
    const struct {
        const wchar_t* link;
        Host::OpenedUrl opened;
    } cases[] = {
        {L"PersonalImageOperNotify",
         {L"https://pelmo.vezzo.invalid/picture-rules", UrlModifyLevel::Full, L"pelmoshow"}},
        {L"GoToVezzoMarket", {market, UrlModifyLevel::Full, L"vezzo"}},
    };
    for (const auto& link : cases) {
        host().urls.opened.clear();
        ASSERT_TRUE(automation->Click(Child(link.link).Get()));
        EXPECT_THAT(host().urls.opened, ElementsAre(link.opened)) << link.link;
    }
    EXPECT_EQ(ShownNow().index, 0);
    EXPECT_TRUE(Chooser());
}

TEST_F(PersonalImageWndTest, APictureWhoseCopyHasGoneLeavesTheList)
{
    const Added kept = Add(WriteJpg(L"kept.jpg", RGB(1, 200, 1)));
    const Added gone = Add(WriteJpg(L"gone.jpg", RGB(200, 1, 1)));
    ASSERT_TRUE(FS::DeleteFileW(gone.file));
    ShowCustom(gone.file);
    ASSERT_TRUE(Open());
    EXPECT_THAT(ItemNames(L"CustomPersonalImageStackPanel"), ElementsAre(kept.id));
    EXPECT_EQ(Text(L"CustomPersonalImageTip"), L"My pictures (1)");
    EXPECT_THAT(CustomList(), SizeIs(1));
    // Nothing is chosen, and OK applies nothing.
    EXPECT_EQ(Preview(), L"");
    const Shown before = ShownNow();
    ASSERT_TRUE(automation->Click(Child(L"Btn_OK").Get()));
    EXPECT_FALSE(Chooser());
    EXPECT_EQ(ShownNow(), before);
}

TEST_F(PersonalImageWndTest, TheAvatarChosenByOkIsTheFocusOfTheNextOpening)
{
    ShowSystem(2);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(automation->Click(Child(CPersonalImageWnd::kAvatarItem).Get()));
    EXPECT_FALSE(DeleteEnabled());
    ASSERT_TRUE(automation->Click(Child(L"Btn_OK").Get()));
    EXPECT_EQ(ShownNow().type, ImageType::Avatar);

    ASSERT_TRUE(Open());
    const auto avatar = Child<IGFImage>(CPersonalImageWnd::kAvatarItem);
    ASSERT_TRUE(avatar);
    EXPECT_FALSE(avatar->GetPicture().empty());
    EXPECT_EQ(Preview(), avatar->GetPicture());
    EXPECT_FALSE(DeleteEnabled());
}

TEST_F(PersonalImageWndTest, TheAvatarItemFollowsTheOwnImageChangesOnly)
{
    ShowSystem(1);
    ASSERT_TRUE(Open());
    const auto avatar = Child<IGFImage>(CPersonalImageWnd::kAvatarItem);
    ASSERT_TRUE(avatar);
    const std::wstring before = avatar->GetPicture();
    const std::wstring gif = WriteFile(L"own.gif", std::span<const BYTE>());
    const auto announce = [&](DWORD uin) {
        const CYKBSTR path(gif);
        host().core.Fire<IVezzoEvtExt>(
            [&](IVezzoEvtExt* sink) { sink->OnImageChangeEvent(uin, VezzoFileLoaderEvt::SUCCEEDED, path); });
    };
    announce(Util::Contact::GetSelfUin() + 1);
    EXPECT_EQ(avatar->GetPicture(), before);
    announce(Util::Contact::GetSelfUin());
    EXPECT_EQ(avatar->GetPicture(), gif);
    EXPECT_EQ(Preview(), GetSysPersonalImagePath(1));
}

TEST_F(PersonalImageWndTest, APictureOfOnePixelByFiveThousandIsCroppedAndStored)
{
    ShowSystem(0);
    ASSERT_TRUE(Open());
    const std::wstring thin = WriteJpg(L"细长 1 x 5000.jpg", RGB(200, 0, 90), 1, 5000);
    const auto bytes = Util::FS::ReadWholeFile(thin);
    AddThroughEditor(thin);
    EXPECT_THAT(ItemNames(L"CustomPersonalImageStackPanel"), SizeIs(1));
    EXPECT_THAT(StoredCopies(), SizeIs(1));
    EXPECT_EQ(Util::FS::ReadWholeFile(thin), bytes);
}

} // namespace

/*
 * Runs the image manager through the fixture's images and contacts objects, and after most calls
 * compares the result code with the custom list and the copies on disk. The list is ordered newest
 * first and the stored copies are named by digest, so the tests draw each new picture in its own
 * colour to get an entry of its own. Some failure codes still come with a changed list, which is
 * why the result is rarely checked alone. Later tests restart the plug-in to see the list persist,
 * and collect the host's data reports to see which kind of picture is shown.
 */
#include "PersonalFixture.h"

#include "Core/HostAccess.h"
#include "Include/IPelmoShow.h"
#include "Personal/SelfImageMgr.h"
#include "Sdk/Contacts.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

namespace {

using PersonalTests::PersonalTest;

class SelfImageMgrTest : public PersonalTest {
protected:
    // The user shows the custom picture of that file, as the chooser's OK makes it.
    void ShowCustom(const std::wstring& file)
    {
        ASSERT_EQ(contacts->SetSelfContactImage(ImageType::Custom,
                                                Util::Data::CreateYKData({{PelmoShowInfo::CustomFile, file}}).Get()),
                  S_OK);
        // A failed ASSERT leaves this helper only, not the test that called it.
        ASSERT_EQ(GetContactDisplayImageType(Util::Contact::GetSelfUin()), ImageType::Custom);
    }
};

TEST_F(SelfImageMgrTest, StoresACopyNamedByItsDigestAndMovesADuplicateToTheFront)
{
    const std::wstring first = WriteJpg(L"first.jpg", RGB(200, 30, 30));
    const std::wstring second = WriteJpg(L"second.jpg", RGB(30, 200, 30));

    const Added added = Add(first);
    EXPECT_EQ(added.result, S_OK);
    EXPECT_EQ(added.id, DigestOf(first));
    EXPECT_EQ(added.file, L"UserDataMisc:Vezzo\\SelfContactImage\\" + added.id + L".jpg");
    // -1 says that the picture was not in the list before.
    EXPECT_EQ(added.oldIndex, -1);
    EXPECT_EQ(Util::FS::ReadWholeFile(added.file), Util::FS::ReadWholeFile(first));
    EXPECT_EQ(Add(second).result, S_OK);

    // The same picture under another name, in capitals.
    std::filesystem::copy_file(first, pictureFolder + L"Again.JPEG");
    // The list is now second, first. The digest depends on the bytes alone, so this copy matches
    // the entry at index 1, which moves to index 0; the 1 is handed out as the old index.
    const Added again = Add(pictureFolder + L"Again.JPEG");
    EXPECT_EQ(again.result, E_PERSONAL_IMAGE_EXISTS);
    // The code counts as a failure although the id, the file and the list are all updated, so a
    // caller must look for it before a general FAILED check.
    EXPECT_TRUE(FAILED(again.result));
    EXPECT_EQ(again.id, added.id);
    EXPECT_EQ(again.file, added.file);
    EXPECT_EQ(again.oldIndex, 1);
    EXPECT_THAT(CustomList(), ElementsAre(std::pair(added.id, added.file), testing::_));
    EXPECT_THAT(StoredCopies(), SizeIs(2));
}

TEST_F(SelfImageMgrTest, KeepsTwelvePicturesAndDropsTheOldestCopyUnlessTheUserShowsIt)
{
    std::vector<Added> added;
    // The red part runs from 0 to 120 in steps of 10, giving thirteen different pictures. The
    // first twelve fill the list, and i = 12 is added too but pushes out added[0].
    for (int i = 0; i < 13; ++i) {
        added.push_back(Add(WriteJpg(std::to_wstring(i) + L".jpg", RGB(10 * i, 100, 200))));
        EXPECT_EQ(added.back().result, i < 12 ? S_OK : E_PERSONAL_IMAGE_LIST_TRIMMED) << i;
    }
    EXPECT_THAT(CustomList(), SizeIs(12));
    EXPECT_EQ(CustomList().front().first, added[12].id);
    EXPECT_EQ(CustomList().back().first, added[1].id);
    EXPECT_FALSE(FS::IsFileExist(added[0].file));
    EXPECT_THAT(StoredCopies(), SizeIs(12));

    // The oldest now is the one that the user's contacts see: its file stays, only its entry goes.
    ShowCustom(added[1].file);
    // The list held added[12] down to added[1]; this picture goes to the front, so added[1] falls
    // off and added[2] becomes the last.
    EXPECT_EQ(Add(WriteJpg(L"13.jpg", RGB(1, 2, 3))).result, E_PERSONAL_IMAGE_LIST_TRIMMED);
    EXPECT_THAT(CustomList(), SizeIs(12));
    EXPECT_EQ(CustomList().back().first, added[2].id);
    EXPECT_TRUE(FS::IsFileExist(added[1].file));
}

TEST_F(SelfImageMgrTest, RefusesWhatItCannotStoreAndLeavesTheListAlone)
{
    const std::wstring jpg = WriteJpg(L"good.jpg", RGB(90, 90, 200));
    auto bytes = *Util::FS::ReadWholeFile(jpg);
    // Zero bytes after the JPEG's data bring the file to exactly the limit, which is still
    // accepted at the end of this test; one more byte is refused.
    bytes.resize(CSelfImageMgr::kMaxImageBytes);
    const std::wstring exactly = WriteFile(L"exactly 3 MB.jpg", bytes);
    bytes.push_back(0);
    const std::wstring oneMore = WriteFile(L"one byte more.jpg", bytes);
    const auto bmp = PersonalTests::BmpBytes(40, 30, RGB(0, 120, 0));
    const std::vector<BYTE> cutBmp(bmp.begin(), bmp.begin() + static_cast<ptrdiff_t>(bmp.size() / 2));
    // The header of a BMP of 60000 x 60000 pixels, before rows that are not there.
    auto hugeBmp = bmp;
    const LONG huge = 60000;
    // The file header takes 14 bytes, so the width lies at offset 18 and the height at 22. Neither
    // is aligned for a LONG, hence memcpy.
    std::memcpy(hugeBmp.data() + sizeof(BITMAPFILEHEADER) + offsetof(BITMAPINFOHEADER, biWidth), &huge, sizeof(huge));
    std::memcpy(hugeBmp.data() + sizeof(BITMAPFILEHEADER) + offsetof(BITMAPINFOHEADER, biHeight), &huge, sizeof(huge));
    const std::string words = "not a picture at all";
    const std::wstring text =
        WriteFile(L"notes.jpg", std::span(reinterpret_cast<const BYTE*>(words.data()), words.size()));

    const struct {
        std::wstring path;
        HRESULT result;
    } cases[] = {
        {oneMore, E_PERSONAL_IMAGE_OVER_SIZE},
        {text, E_PERSONAL_IMAGE_FORMAT},
        {pictureFolder + L"missing.jpg", E_FAIL},
        {WriteFile(L"cut off.bmp", cutBmp), E_FAIL},
        {WriteFile(L"60000 x 60000.bmp", hugeBmp), E_FAIL},
    };
    // The list can be expected empty after each case because no good picture is added until the
    // loop is done.
    for (const auto& refused : cases) {
        EXPECT_EQ(Add(refused.path).result, refused.result) << refused.path;
        EXPECT_THAT(CustomList(), IsEmpty());
        EXPECT_THAT(StoredCopies(), IsEmpty());
    }

    CYKBSTR id;
    int oldIndex = 0;
    // The missing file pointer is refused before anything is stored: otherwise this picture would
    // make the list below two long.
    EXPECT_EQ(images->AddCustomImage(CYKBSTR(jpg), id.Put(), nullptr, &oldIndex), E_POINTER);
    EXPECT_EQ(Add(exactly).result, S_OK);
    EXPECT_THAT(CustomList(), SizeIs(1));
    std::error_code ignored;
    // With an error code, is_empty returns false on failure, so the folder must exist as well as
    // be empty.
    EXPECT_TRUE(std::filesystem::is_empty(FS::ConvertToPureFile(L"UserSysTemp:Converted"), ignored));
}

TEST_F(SelfImageMgrTest, StoresABmpAsItsJpgAndNamesTheSuffixByThePickedFile)
{
    const Added bmp = Add(WriteBmp(L"plain.bmp", 50, 40, RGB(250, 200, 0)));
    EXPECT_EQ(bmp.result, S_OK);
    EXPECT_TRUE(bmp.file.ends_with(L".jpg")) << bmp.file;
    // The id is the digest of the converted JPG, not of the BMP that was picked.
    EXPECT_EQ(DigestOf(bmp.file), bmp.id);
    EXPECT_THAT(StoredCopies(), SizeIs(1));
    std::error_code ignored;
    EXPECT_TRUE(std::filesystem::is_empty(FS::ConvertToPureFile(L"UserSysTemp:Converted"), ignored));

    EXPECT_EQ(Add(WriteBmp(L"thin.bmp", 1, 5000, RGB(0, 90, 180))).result, S_OK);

    // A .tmp name is stored as .jpg, while the .jpeg below keeps its suffix.
    const Added tmp = Add(WriteJpg(L"picked.tmp", RGB(0, 0, 250)));
    EXPECT_EQ(tmp.result, S_OK);
    EXPECT_TRUE(tmp.file.ends_with(L"\\" + tmp.id + L".jpg")) << tmp.file;

    // A picture in a folder and under a name in Chinese, given as the dialog gives it and as a host path.
    std::filesystem::create_directories(pictureFolder + L"我的图片");
    const std::wstring chinese = WriteJpg(L"我的图片\\头像 一.jpeg", RGB(120, 0, 120));
    const Added plain = Add(chinese);
    EXPECT_EQ(plain.result, S_OK);
    EXPECT_TRUE(plain.file.ends_with(L".jpeg")) << plain.file;
    EXPECT_TRUE(FS::IsFileExist(plain.file));
    EXPECT_EQ(Add(L"OSRoot:" + chinese).result, E_PERSONAL_IMAGE_EXISTS);
}

TEST_F(SelfImageMgrTest, DeletesOnlyTheEntryOfTheExactId)
{
    const Added first = Add(WriteJpg(L"a.jpg", RGB(1, 100, 1)));
    const Added second = Add(WriteJpg(L"b.jpg", RGB(1, 1, 100)));
    std::wstring lower = first.id;
    std::ranges::transform(lower, lower.begin(), ::towlower);
    // A digest without letters would be the same in lower case, and the next check would then
    // prove nothing.
    ASSERT_NE(lower, first.id);

    int index = -1;
    EXPECT_EQ(images->DeleteCustomImage(lower.c_str(), &index), E_FAIL);
    EXPECT_EQ(images->DeleteCustomImage(first.id.c_str(), &index), S_OK);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(images->DeleteCustomImage(first.id.c_str(), nullptr), E_FAIL);
    EXPECT_THAT(CustomList(), ElementsAre(std::pair(second.id, second.file)));
    // The copy stays: the user may still show it.
    EXPECT_TRUE(FS::IsFileExist(first.file));
}

TEST_F(SelfImageMgrTest, HandsOutItsListsAndKeepsTheCustomOneFromRunToRun)
{
    ComPtr<IYKArray> system;
    ASSERT_EQ(images->GetImageList(PersonalImageList::System, &system), S_OK);
    const auto paths = Bag::Items<CYKStringW>(system);
    ASSERT_THAT(paths, SizeIs(12));
    EXPECT_EQ(paths[11], L"Vezzodata:SysPersonalImage\\default_PelmoShow_11.bmp");
    ComPtr<IYKArray> other;
    // An unknown list number succeeds with a null array, so callers must test the array too.
    EXPECT_EQ(images->GetImageList(3, &other), S_OK);
    EXPECT_FALSE(other);
    EXPECT_EQ(images->GetImageList(PersonalImageList::Custom, nullptr), E_INVALIDARG);

    const Added first = Add(WriteJpg(L"a.jpg", RGB(7, 7, 7)));
    const Added second = Add(WriteJpg(L"b.jpg", RGB(9, 9, 9)));
    RestartPlugin();
    EXPECT_THAT(CustomList(), ElementsAre(std::pair(second.id, second.file), std::pair(first.id, first.file)));
}

TEST_F(SelfImageMgrTest, ReportsTheKindOfPictureThatTheUserShows)
{
    const DWORD self = Util::Contact::GetSelfUin();
    for (const auto& [type, bit] :
         {std::pair(ImageType::System, 15), std::pair(ImageType::Custom, 14), std::pair(ImageType::Avatar, 16)}) {
        // Cleared each round, so that a bit from the previous type cannot pass for this one.
        host().dataReports.SetValue(CSelfImageMgr::kReportId, CSelfImageMgr::kReportField, 0);
        ASSERT_EQ(contacts->SetImageType(self, type), S_OK);
        host().dataReports.Collect();
        // Equality demands that no other bit is set: System gives 32768, Custom 16384 and Avatar
        // 65536.
        EXPECT_EQ(host().dataReports.Value(CSelfImageMgr::kReportId, CSelfImageMgr::kReportField), 1u << bit) << type;
    }
}

} // namespace

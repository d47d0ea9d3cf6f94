// The messenger's own head picture: shown beside the own name from what the custom-head service stores, after the
// service stores another, and again in the next run of the messenger.
#include "Messenger/HeadPicture.h"
#include "Platform/Host/Ui/UiTest.h"

#include "Sdk/Client.h"

namespace {

class HeadPictureTest : public UiTest {
protected:
    void TearDown() override
    {
        CloseList();
        UiTest::TearDown();
    }

    // A contact list with the place of the head.
    ComPtr<IGFImage> OpenList()
    {
        list = ShowFrame({100, 100, 400, 300}, L"ContactList");
        const auto head = UiTests::Add<IGFImage>(list.Get(), [](GFProperties& properties) {
            properties.name = L"SelfHead";
            properties.size = {32, 32};
            properties.hidden = true;
        });
        Messenger::ShowSelfHead(host(), list.Get());
        return head;
    }
    void CloseList()
    {
        if (list)
            list->Destroy();
        list.Reset();
    }
    int Store(const std::string& bytes)
    {
        const std::wstring file = dataFolder() + L"head.jpg";
        Util::FS::WriteWholeFile(file, std::span(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()));
        return host().customHead.Set(file);
    }

    ComPtr<IGFFrame> list;
};

TEST_F(HeadPictureTest, FollowsTheStoredHeadIntoTheNextRun)
{
    ComPtr<IGFImage> head = OpenList();
    EXPECT_TRUE(head->IsHidden()) << "no head is stored yet";

    // The smallest JPG that the host's pictures take is not needed here: the service stores any JPG's bytes.
    ASSERT_EQ(Store("\xFF\xD8\xFF\xE0 a head"), CustomHeadResult::Accepted);
    EXPECT_FALSE(head->IsHidden());
    EXPECT_EQ(head->GetPicture(), Host::CustomHead::kFile);

    CloseList();
    Restart();
    head = OpenList();
    EXPECT_FALSE(head->IsHidden()) << "the head stays for the next run";
    EXPECT_EQ(head->GetPicture(), Host::CustomHead::kFile);
}

} // namespace

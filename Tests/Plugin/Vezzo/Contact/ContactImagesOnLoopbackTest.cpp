#include "ContactFakes.h"
#include "Server/Service.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::Pair;

namespace {

using namespace ContactFakes;
using Sandbox::Service;

// The contact-image service of amy's plug-in asks the clients of her friends, which the sandbox's service plays.
class ContactImagesOnLoopbackTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        files = Com::Make<Files>();
        host().core.SetService(__uuidof(IVezzoFileMgr), files.Get());
        service = std::make_unique<Service>();
        ASSERT_TRUE(service->Serve(host()));
        ASSERT_EQ(StartInstalledPlugin(host(), true), S_OK);
        images = Com::Query<IContactImageMgr>(host().core.FindService(__uuidof(IContactImageMgr)));
        ASSERT_TRUE(images);
    }

    void TearDown() override
    {
        images.Reset();
        host().core.StopPlugin();
        service.reset();
        files.Reset();
        HostTest::TearDown();
    }

    std::unique_ptr<Service> service;
    ComPtr<Files> files;
    ComPtr<IContactImageMgr> images;
};

TEST_F(ContactImagesOnLoopbackTest, AFriendsClientSaysHeShowsHisAvatarAndHeIsRefreshed)
{
    host().contacts.Add(Service::kBen);
    ASSERT_EQ(images->UpdateContactImage(Service::kBen, TRUE), S_OK);
    ASSERT_TRUE(host().loop.RunUntil([&] { return !files->updates.empty(); }));
    EXPECT_THAT(files->updates, ElementsAre(Pair(Service::kBen, TRUE)));
    ComPtr<IYKData> record;
    ASSERT_EQ(images->GetContactData(Service::kBen, &record), S_OK);
    EXPECT_EQ(Bag::Get<BYTE>(record, ContactRecord::ImageType), ImageType::Avatar);

    // Somebody whom the service does not play never answers: his refresh waits for the host's time-out.
    host().contacts.Add(Service::kBen + 100);
    ASSERT_EQ(images->UpdateContactImage(Service::kBen + 100, TRUE), S_OK);
    host().loop.Advance(kUdpTimeoutMs);
    EXPECT_THAT(files->updates, ElementsAre(Pair(Service::kBen, TRUE), Pair(Service::kBen + 100, FALSE)));
}

} // namespace

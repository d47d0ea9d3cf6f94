// The sandbox's users of the second client, as the plug-in of a second-client user meets them: asked for their
// pictures, one answers with his system picture, the other with his custom one, which comes over a long connection.
#include "Server/PelmoPeers.h"

#include "Plugin/Vezzo/Contact/ContactFakes.h"
#include "Server/PeerDirectory.h"
#include "Server/UdpServer.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"

#include "Include/IContactImageMgr.h"
#include "Sdk/Files.h"

namespace {

using Sandbox::PelmoPeers;

class PelmoPeersTest : public HostTest {
protected:
    // The order matters: the contacts and the file service are in place, and both network
    // connections are made, before the plug-in starts; the image manager is looked up only after
    // that.
    void SetUp() override
    {
        HostTest::SetUp();
        host().contacts.Self().product = IMProduct::Pelmo;
        for (const DWORD uin : {PelmoPeers::kGus, PelmoPeers::kHal})
            host().contacts.Add(uin).product = IMProduct::Pelmo;
        files = Com::Make<ContactFakes::Files>();
        host().core.SetService(__uuidof(IVezzoFileMgr), files.Get());
        ASSERT_TRUE(host().udp.Connect(server.Address()));
        ASSERT_TRUE(host().loop.RunUntil([this] { return host().udp.IsConnected(); }));
        ASSERT_TRUE(host().peers.Join(directory.Address()));
        ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
        images = Com::Query<IContactImageMgr>(host().core.FindService(__uuidof(IContactImageMgr)));
        ASSERT_TRUE(images);
    }

    // Undoes SetUp backwards: the image manager is released before the plug-in stops, and the file
    // service only after it.
    void TearDown() override
    {
        images.Reset();
        host().core.StopPlugin();
        files.Reset();
        HostTest::TearDown();
    }

    // Asks afresh each time, so that a RunUntil condition sees the record as it is at that moment.
    ComPtr<IYKData> Record(DWORD uin)
    {
        ComPtr<IYKData> record;
        EXPECT_EQ(images->GetContactData(uin, &record), S_OK);
        return record;
    }

    Sandbox::UdpServer server;
    Sandbox::PeerDirectory directory;
    ComPtr<ContactFakes::Files> files;
    ComPtr<IContactImageMgr> images;
};

TEST_F(PelmoPeersTest, EachAnswersWithHisPictureAndTheCustomOneComesFromHisClient)
{
    // 90000 bytes are more than a 16-bit length can express, and the pattern 3, 10, 17 and so on
    // runs through all 256 byte values, so a picture cut short or treated as text would not
    // compare equal.
    std::string picture(90000, '\0');
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<char>(i * 7 + 3);
    PelmoPeers peers(server.Port(), directory.Address());
    ASSERT_TRUE(peers.ShowSystem(PelmoPeers::kGus, PelmoPeers::kGusPicture));
    ASSERT_TRUE(peers.ShowCustom(PelmoPeers::kHal, picture));
    EXPECT_TRUE(server.IsLoggedIn(PelmoPeers::kGus) && server.IsLoggedIn(PelmoPeers::kHal));
    EXPECT_EQ(Sandbox::PeerDirectory::AskClient(directory.Address(), PelmoPeers::kHal), IMProduct::Pelmo);

    // The update only starts the request; the picture's index shows up in the record later, while
    // the loop runs.
    ASSERT_EQ(images->UpdateContactImage(PelmoPeers::kGus, FALSE), S_OK);
    ASSERT_TRUE(host().loop.RunUntil([&] {
        return Bag::Get<BYTE>(Record(PelmoPeers::kGus), ContactRecord::PelmoShowIndex, 0) == PelmoPeers::kGusPicture;
    }));
    EXPECT_EQ(Bag::Get<BYTE>(Record(PelmoPeers::kGus), ContactRecord::ImageType, 0), ImageType::System);

    ASSERT_EQ(images->UpdateContactImage(PelmoPeers::kHal, FALSE), S_OK);
    ASSERT_TRUE(host().loop.RunUntil(
        [&] { return Bag::Get<BYTE>(Record(PelmoPeers::kHal), ContactRecord::ImageType, 0) == ImageType::Custom; }));
    const auto stored =
        Util::FS::ReadWholeFile(Bag::GetString(Record(PelmoPeers::kHal), ContactRecord::CustomPelmoShow));
    ASSERT_TRUE(stored);
    // Compared inside EXPECT_TRUE so that a failure does not print two pictures of 90000 bytes.
    EXPECT_TRUE(std::string(stored->begin(), stored->end()) == picture);
    // Both asked once, and each answer had its receipt.
    host().loop.Settle();
    // Counted after the loop has settled, so that a repeated request or a late receipt shows in
    // the numbers.
    EXPECT_EQ(server.Commands().size(), 4u);
    EXPECT_EQ(server.Receipts(), 4u);
}

} // namespace

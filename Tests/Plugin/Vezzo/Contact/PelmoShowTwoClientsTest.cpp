// Two messengers in two processes, each with its own data folder and the plug-in: this test program starts itself
// once more as the far client, which logs in at the same datagram server and registers at the same peer directory.
#include "Com/Server.h"
#include "ContactFakes.h"
#include "ObjectMap.h"
#include "Server/PeerDirectory.h"
#include "Server/UdpServer.h"
#include "Support/HostTest.h"

#include "Include/IContactImageMgr.h"
#include "Include/IPelmoShow.h"
#include "Sdk/Files.h"

namespace {

constexpr DWORD kFar = 20001;
constexpr wchar_t kServerVariable[] = L"VEZZO_FAR_CLIENT_SERVER";
constexpr wchar_t kDirectoryVariable[] = L"VEZZO_FAR_CLIENT_DIRECTORY";
constexpr wchar_t kPictureVariable[] = L"VEZZO_FAR_CLIENT_PICTURE";
constexpr wchar_t kStopVariable[] = L"VEZZO_FAR_CLIENT_STOP";

HRESULT STDAPICALLTYPE GetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    return Com::GetClassObject(Vezzo::ObjectMap(), clsid, iid, out);
}

std::wstring Variable(LPCWSTR name)
{
    wchar_t value[MAX_PATH] = {};
    return GetEnvironmentVariableW(name, value, MAX_PATH) ? value : L"";
}

// One messenger whose user and the other both run the second client.
class TwoClientsTest : public HostTest {
protected:
    void Start(DWORD self, DWORD other, const std::wstring& server, const std::wstring& directory)
    {
        options().uin = self;
        Restart();
        host().contacts.Self().product = IMProduct::Pelmo;
        host().contacts.Add(other).product = IMProduct::Pelmo;
        files = Com::Make<ContactFakes::Files>();
        host().core.SetService(__uuidof(IVezzoFileMgr), files.Get());
        ASSERT_EQ(host().core.StartPlugin(Host::ProgramFolder() + L"Sandbox\\Vezzo", GetClassObject, false), S_OK);
        images = Com::Query<IContactImageMgr>(host().core.FindService(__uuidof(IContactImageMgr)));
        ASSERT_TRUE(images);
        ASSERT_TRUE(host().udp.Connect(server));
        ASSERT_TRUE(host().loop.RunUntil([this] { return host().udp.IsConnected(); }));
        m_directory = directory;
    }

    // Others find this client from now on.
    bool Join() { return host().peers.Join(m_directory); }

    void TearDown() override
    {
        images.Reset();
        host().core.StopPlugin();
        files.Reset();
        HostTest::TearDown();
    }

    BYTE Type(DWORD uin)
    {
        ComPtr<IYKData> record;
        images->GetContactData(uin, &record);
        return Bag::Get<BYTE>(record, ContactRecord::ImageType, 0);
    }

    ComPtr<ContactFakes::Files> files;
    ComPtr<IContactImageMgr> images;

private:
    std::wstring m_directory;
};

TEST_F(TwoClientsTest, OneAsksTheOtherAnswersAndItsCustomPictureArrivesByteForByte)
{
    Sandbox::UdpServer server;
    Sandbox::PeerDirectory directory;
    std::string picture(250000, '\0');
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<char>(i * 31 + 5);
    const std::wstring pictureFile = dataFolder() + L"far.gif";
    const std::wstring stopFile = dataFolder() + L"stop";
    ASSERT_TRUE(Util::FS::WriteWholeFile(pictureFile, std::vector<BYTE>(picture.begin(), picture.end())));
    Start(kSelfUin, kFar, server.Address(), directory.Address());
    ASSERT_TRUE(Join());

    SetEnvironmentVariableW(kServerVariable, server.Address().c_str());
    SetEnvironmentVariableW(kDirectoryVariable, directory.Address().c_str());
    SetEnvironmentVariableW(kPictureVariable, pictureFile.c_str());
    SetEnvironmentVariableW(kStopVariable, stopFile.c_str());
    const std::wstring program = Com::ModulePath(nullptr);
    std::wstring command = L"\"" + program +
                           L"\" --gtest_filter=TwoClientsTest.DISABLED_TheFarClientServesItsPicture "
                           L"--gtest_also_run_disabled_tests";
    STARTUPINFOW startup{.cb = sizeof(startup)};
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process));
    const Com::UniqueHandle processHandle(process.hProcess), threadHandle(process.hThread);

    // Once the far client is there, it is asked for its picture.
    ASSERT_TRUE(host().loop.RunUntil([&] { return directory.Find(kFar).has_value() && server.IsLoggedIn(kFar); }));
    ASSERT_EQ(images->UpdateContactImage(kFar, TRUE), S_OK);
    EXPECT_TRUE(host().loop.RunUntil([&] { return Type(kFar) == ImageType::Custom; }));
    const auto commands = server.Commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0].command, 0xAF);
    EXPECT_EQ(commands[1].command, 0xAD);
    const auto stored = Util::FS::ReadWholeFile(L"UserDataMisc:Vezzo\\pelmoshow_" + std::to_wstring(kFar) + L".gif");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(std::string(stored->begin(), stored->end()) == picture);

    Util::FS::WriteWholeFile(stopFile, std::vector<BYTE>{1});
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
}

// The far client, run only by the test above in a process of its own.
TEST_F(TwoClientsTest, DISABLED_TheFarClientServesItsPicture)
{
    const std::wstring server = Variable(kServerVariable);
    ASSERT_FALSE(server.empty());
    Start(kFar, kSelfUin, server, Variable(kDirectoryVariable));
    const ComPtr<IYKData> own =
        Util::Data::CreateYKData({{PelmoShowInfo::CustomFile, CYKStringW(Variable(kPictureVariable))}});
    ASSERT_EQ(images->SetSelfContactImage(ImageType::Custom, own.Get()), S_OK);
    ASSERT_TRUE(Join());
    const std::wstring stopFile = Variable(kStopVariable);
    EXPECT_TRUE(host().loop.RunUntil([&] { return FS::IsFileExist(stopFile); }));
}

} // namespace

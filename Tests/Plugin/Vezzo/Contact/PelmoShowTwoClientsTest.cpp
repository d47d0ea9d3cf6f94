// Two messengers in two processes, each with its own data folder and the plug-in: this test's host is amy's, and the
// sandbox messenger runs as ben in a process of its own. Both run the second client, log in at the same service and
// meet through the same peer directory; ben shows a custom picture, which amy's plug-in asks for and fetches from him.
#include "ContactFakes.h"
#include "Server/PeerDirectory.h"
#include "Server/Service.h"
#include "Services/IContactImageControl.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"

#include "Include/IContactImageMgr.h"
#include "Include/IPelmoShow.h"
#include "Sdk/Files.h"

namespace {

constexpr DWORD kAmy = Sandbox::Service::kAmy;
constexpr DWORD kBen = Sandbox::Service::kBen;
constexpr WORD kAsk = 0xAF;
constexpr WORD kAnswer = 0xAD;
// The far messenger's start under Wine, and its stop.
constexpr DWORD kProcessPatienceMs = 60000;

struct MessengerSearch {
    DWORD process;
    HWND found = nullptr;
};

BOOL CALLBACK FindMessenger(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<MessengerSearch*>(parameter);
    DWORD owner = 0;
    wchar_t title[64] = {};
    GetWindowThreadProcessId(window, &owner);
    GetWindowTextW(window, title, 64);
    if (owner != search->process || wcscmp(title, L"Messenger") != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

// Asks the messenger of that process to close, as its user would close its contact list.
void CloseMessenger(DWORD process)
{
    MessengerSearch search{process};
    EnumWindows(FindMessenger, reinterpret_cast<LPARAM>(&search));
    if (search.found)
        PostMessageW(search.found, WM_CLOSE, 0, 0);
}

class TwoMessengersTest : public HostTest {
protected:
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        frame.Reset();
        DrainDelayedRelease();
        images.Reset();
        host().core.StopPlugin();
        files.Reset();
        if (process.hProcess) {
            CloseMessenger(process.dwProcessId);
            if (WaitForSingleObject(process.hProcess, kProcessPatienceMs) != WAIT_OBJECT_0)
                TerminateProcess(process.hProcess, 1);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        HostTest::TearDown();
    }

    // Ben's data folder as his plug-in leaves it when he has chosen the picture as his own.
    void PrepareBen(const std::wstring& folder, const std::wstring& picture)
    {
        const std::wstring own = options().dataFolder;
        options().uin = kBen;
        options().dataFolder = folder;
        Restart();
        host().contacts.Self().product = IMProduct::Pelmo;
        ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
        const auto benImages = Com::Query<IContactImageMgr>(host().core.FindService(__uuidof(IContactImageMgr)));
        ASSERT_TRUE(benImages);
        const ComPtr<IYKData> chosen = Util::Data::CreateYKData({{PelmoShowInfo::CustomFile, CYKStringW(picture)}});
        ASSERT_EQ(benImages->SetSelfContactImage(ImageType::Custom, chosen.Get()), S_OK);
        host().core.StopPlugin();
        options().uin = kAmy;
        options().dataFolder = own;
        Restart();
    }

    void StartAmy()
    {
        host().contacts.Self().product = IMProduct::Pelmo;
        host().contacts.Add(kBen).product = IMProduct::Pelmo;
        files = Com::Make<ContactFakes::Files>();
        host().core.SetService(__uuidof(IVezzoFileMgr), files.Get());
        ASSERT_TRUE(service.Serve(host()));
        directory.OfferService({service.Udp().Port(), service.Http().Port()});
        ASSERT_TRUE(host().peers.Join(directory.Address()));
        ASSERT_TRUE(Sandbox::PeerDirectory::TellClient(directory.Address(), kAmy, IMProduct::Pelmo));
        StartPlugin();
    }

    void StartPlugin()
    {
        ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
        images = Com::Query<IContactImageMgr>(host().core.FindService(__uuidof(IContactImageMgr)));
        ASSERT_TRUE(images);
    }

    // The folder without its closing backslash, which would escape the quote after it.
    void StartBen(std::wstring folder)
    {
        if (folder.ends_with(L'\\'))
            folder.pop_back();
        const std::wstring program = Host::ProgramFolder() + L"Messenger.exe";
        std::wstring command = L"\"" + program + L"\" --user " + std::to_wstring(kBen) +
                               L" --client second --player 0 --data \"" + folder + L"\" --directory " +
                               directory.Address();
        STARTUPINFOW startup{.cb = sizeof(startup)};
        ASSERT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &process));
        // He is there once he can be found, has logged in and has said which client he runs.
        ASSERT_TRUE(host().loop.RunUntil([&] {
            return directory.Find(kBen) && service.Udp().IsLoggedIn(kBen) &&
                   Sandbox::PeerDirectory::AskClient(directory.Address(), kBen) == IMProduct::Pelmo;
        }));
    }

    // Ben's picture as amy's side bar would show it.
    ComPtr<IContactImageControl> ShowBen()
    {
        frame = Util::GF::CreateObject<IGFFrame>();
        frame->SetBounds({200, 100, 500, 460});
        frame->Create(nullptr);
        frame->Show(SW_SHOW);
        const auto control = Com::Query<IContactImageControl>(host().core.Create(__uuidof(IContactImageControl)));
        EXPECT_TRUE(control);
        if (!control)
            return nullptr;
        control->SetUin(kBen);
        control->SetLayout(ImageLayout::SideBar, FALSE);
        const ComPtr<IGFElement> slot = Util::GF::CreateObject<IGFElement>();
        slot->Create(frame.Get());
        EXPECT_EQ(control->Create(slot.Get()), S_OK);
        return control;
    }

    static std::wstring Shown(IContactImageControl* control)
    {
        const auto children = control->GetChildren();
        const auto parts = children.empty() ? std::vector<ComPtr<IGFElement>>{} : children.front()->GetChildren();
        const auto image = Com::Query<IGFImage>(parts.empty() ? nullptr : parts.front());
        return image ? image->GetPicture() : L"(none)";
    }

    ComPtr<IYKData> Record(DWORD uin)
    {
        ComPtr<IYKData> record;
        EXPECT_EQ(images->GetContactData(uin, &record), S_OK);
        return record;
    }

    Sandbox::Service service;
    Sandbox::PeerDirectory directory;
    PROCESS_INFORMATION process{};
    ComPtr<ContactFakes::Files> files;
    ComPtr<IContactImageMgr> images;
    ComPtr<IGFFrame> frame;
};

TEST_F(TwoMessengersTest, OneAsksTheOtherAnswersItsCustomPictureArrivesByteForByteAndIsShownOnceOnly)
{
    std::string picture(250000, '\0');
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<char>(i * 31 + 5);
    const std::wstring benFolder = dataFolder() + L"ben\\";
    const std::wstring benPicture = benFolder + L"mine.gif";
    ASSERT_TRUE(Util::FS::WriteWholeFile(benPicture, std::vector<BYTE>(picture.begin(), picture.end())));
    PrepareBen(benFolder, benPicture);
    StartAmy();
    StartBen(benFolder);

    const auto control = ShowBen();
    ASSERT_TRUE(control);
    ASSERT_EQ(images->UpdateContactImage(kBen, TRUE), S_OK);
    ASSERT_TRUE(host().loop.RunUntil(
        [&] { return Bag::Get<BYTE>(Record(kBen), ContactRecord::ImageType, 0) == ImageType::Custom; }));
    const auto commands = service.Udp().Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], (Sandbox::ClientCommand{kAmy, kBen, kAsk, {}}));
    EXPECT_EQ(commands[1].from, kBen);
    EXPECT_EQ(commands[1].command, kAnswer);
    EXPECT_EQ(commands[1].body.size(), 17u);
    const std::wstring stored = Bag::GetString(Record(kBen), ContactRecord::CustomPelmoShow);
    EXPECT_EQ(FS::ConvertToPureFile(stored),
              FS::ConvertToPureFile(L"UserDataMisc:Vezzo\\pelmoshow_" + std::to_wstring(kBen) + L".gif"));
    const auto bytes = Util::FS::ReadWholeFile(stored);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(std::string(bytes->begin(), bytes->end()) == picture);
    EXPECT_EQ(Shown(control.Get()), stored);
    EXPECT_EQ(directory.Lookups(kBen), 1u);

    // A new run of amy's plug-in asks again; the digest is the stored picture's, so nothing is fetched.
    control->Destroy();
    images.Reset();
    host().core.StopPlugin();
    StartPlugin();
    ASSERT_EQ(images->UpdateContactImage(kBen, TRUE), S_OK);
    ASSERT_TRUE(host().loop.RunUntil([&] { return service.Udp().Commands().size() == 4; }));
    host().loop.Settle();
    EXPECT_EQ(service.Udp().Commands()[3].command, kAnswer);
    EXPECT_EQ(Bag::Get<BYTE>(Record(kBen), ContactRecord::ImageType, 0), ImageType::Custom);
    EXPECT_EQ(directory.Lookups(kBen), 1u);

    CloseMessenger(process.dwProcessId);
    ASSERT_EQ(WaitForSingleObject(process.hProcess, kProcessPatienceMs), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
}

} // namespace

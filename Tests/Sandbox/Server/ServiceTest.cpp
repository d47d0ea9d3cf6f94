/*
 * Runs the sandbox's service for a host and asks it as the client would: for time stamps over UDP,
 * through codecs, and for files over HTTP, at addresses filled in from the service's own settings.
 * The answers are compared with the staged outfits and items, with MD5 digests, and with what
 * Windows or gcab unpacks from the cabinets. When a test changes something through the service, it
 * checks both ways, since stamp and content have to change together. The fixture has one download
 * and one list of errors, so files are fetched one after another.
 */
#include "Server/Service.h"
#include "Server/Cabinet.h"
#include "Support/HostTest.h"

#include "Sdk/Http.h"
#include "Sdk/Udp.h"
#include "Sdk/Xml.h"

#include <setupapi.h>

#include <filesystem>
#include <fstream>

namespace {

using Sandbox::Service;
using SharedType = Service::SharedType;
using XmlKind = Service::XmlKind;

// The two requests of command 0x14D, written and read field by field as the client's codecs do it.
class UserStampsCodec final : public CCmdCodecBase {
    // The calls fix the order of the fields on the wire, and the names must match the keys of the
    // request built in AskUserStamps.
    void Code() override
    {
        CodeNumber<BYTE>(L"cSubCmd");
        CodeNumber<BYTE>(L"CSVEZZO2TS_cAVType");
        CodeNumber<BYTE>(L"CSVEZZO2TS_cReserve");
        CodeNumberArray<WORD, DWORD>(L"CSVEZZO2TS_arUin");
    }
    void Decode() override
    {
        CheckValue(DecodeNumber<BYTE>(L"cSubCmd") == 1);
        // A result other than 0 ends the reading here, but the value is kept: the refused request
        // of 51 users shows cResult 1 and no list.
        CheckValue(DecodeNumber<BYTE>(L"CSVEZZO2TS_cResult") == 0);
        DecodeNumber<BYTE>(L"CSVEZZO2TS_cReserve");
        DecodeArray<WORD>(L"CSVEZZO2TS_arTagTS", [this] {
            DecodeNumber<DWORD>(L"CSVEZZO2TS_dwUin");
            DecodeNumber<DWORD>(L"CSVEZZO2TS_dwAVTS");
            DecodeNumber<DWORD>(L"CSVEZZO2TS_dwFTTS");
        });
    }
};

class SharedStampsCodec final : public CCmdCodecBase {
    void Code() override
    {
        CodeNumber<BYTE>(L"cSubCmd");
        CodeNumber<DWORD>(L"CSMISCTS_dwUin");
        CodeArray<BYTE>(L"CSMISCTS_arType", [this] {
            CodeNumber<BYTE>(L"CSMISCTS_cType");
            CodeNumber<DWORD>(L"CSMISCTS_dwLocalTS");
            // The spelling of this key is the one used in the request data; the two must stay
            // alike.
            CodeBuffer(L"CSMISCTS_bufLoaclMD16");
        });
    }
    void Decode() override
    {
        const BYTE subCommand = DecodeNumber<BYTE>(L"cSubCmd");
        CheckValue(subCommand == 0 || subCommand == 2);
        CheckValue(DecodeNumber<BYTE>(L"CSMISCTS_cResult") == 0);
        DecodeNumber<DWORD>(L"CSMISCTS_dwUin");
        DecodeArray<BYTE>(L"CSMISCTS_arTSStruct", [this] {
            DecodeNumber<BYTE>(L"CSMISCTS_cType");
            DecodeNumber<DWORD>(L"CSMISCTS_dwTS");
            // The digest is read with a fixed length of 16, the size of an MD5.
            DecodeBuffer(L"CSMISCTS_bufMD16", 16);
        });
    }
};

// Reads a pushed message, so it has no Code; the test calls DecodeBuffer on the received body
// itself instead of passing the codec to Send.
class StampsPushCodec final : public CCmdCodecBase {
    void Decode() override
    {
        CheckValue(DecodeNumber<BYTE>(L"CS_VEZZO2_TIMESTAMP_SYSMSG_cSubCmd") == 0);
        DecodeNumber<BYTE>(L"CS_VEZZO2_TIMESTAMP_SYSMSG_cReserve");
        DecodeNumber<DWORD>(L"CS_VEZZO2_TIMESTAMP_SYSMSG_dwUin");
        DecodeNumber<DWORD>(L"CS_VEZZO2_TIMESTAMP_SYSMSG_dwAVTimeStamp");
        DecodeNumber<DWORD>(L"CS_VEZZO2_TIMESTAMP_SYSMSG_dwFTTimeStamp");
    }
};

// Records answers and timeouts apart, so a test can tell an answer that was lost from one that is
// still awaited.
class Sink final : public Com::Object<IYKNetSendSink> {
public:
    STDMETHODIMP OnRecvReply(IYKData* reply, IYKData*) override
    {
        // The ComPtr takes a reference of its own, which keeps the answer alive after the
        // callback.
        replies.emplace_back(reply);
        return S_OK;
    }
    STDMETHODIMP OnTimeOut(IYKData*) override
    {
        ++timeouts;
        return S_OK;
    }

    std::vector<ComPtr<IYKData>> replies;
    int timeouts = 0;
};

class Receiver final : public Com::Object<IYKSYSReceiver> {
public:
    STDMETHODIMP OnSysDataCome(WORD type, IYKData*, IYKBuffer* body) override
    {
        // The body is put into a new buffer, so the message can be decoded after the callback has
        // returned.
        messages.emplace_back(type, Util::Data::CreateYKBuffer(Bag::Bytes(body)));
        return S_OK;
    }

    std::vector<std::pair<WORD, ComPtr<IYKBuffer>>> messages;
};

std::string ReadFile(const std::filesystem::path& file)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& file, std::string_view content)
{
    // The stream is a temporary, so the file is written and closed when the statement ends and can
    // be read at once.
    std::ofstream(file, std::ios::binary) << content;
}

// The default avatars' index, as their address names it.
std::wstring DefaultIndex(SharedType type)
{
    // Counts from DefaultAvatar0: that type gives "0", the one with the next value "1".
    return std::to_wstring(static_cast<int>(type) - static_cast<int>(SharedType::DefaultAvatar0));
}

std::wstring Outfit(const std::wstring& name)
{
    return Sandbox::HttpServer::StagedContent() + L"\\outfits\\" + name;
}

// Shared by Extract and its callback. The folder must end in a backslash, because numbers are
// appended to it as they are; the position in names tells which number a file got.
struct ExtractContext {
    std::wstring folder;
    std::vector<std::wstring> names;
};

// SetupIterateCabinetW calls this for each file in the cabinet; other notifications are passed
// over. Files are stored as 1, 2, 3 and so on, so their inner names neither have to suit the file
// system nor can collide. Extract relies on this numbering.
UINT CALLBACK OnCabinetFile(PVOID opaque, UINT notification, UINT_PTR first, UINT_PTR)
{
    auto& context = *static_cast<ExtractContext*>(opaque);
    if (notification != SPFILENOTIFY_FILEINCABINET)
        return NO_ERROR;
    auto& info = *reinterpret_cast<FILE_IN_CABINET_INFO_W*>(first);
    context.names.push_back(info.NameInCabinet);
    const std::wstring target = context.folder + std::to_wstring(context.names.size());
    wcsncpy(info.FullTargetName, target.c_str(), MAX_PATH - 1);
    return FILEOP_DOIT;
}

// Each file of the cabinet, by its name inside it, as Windows extracts it.
std::map<std::wstring, std::string> Extract(const std::wstring& cabinet, const std::wstring& folder)
{
    ExtractContext context{folder, {}};
    std::map<std::wstring, std::string> files;
    // Extraction writes over a file that is there without shortening it.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // On failure the map comes back empty, so a caller's at throws and a check of its size fails.
    if (!SetupIterateCabinetW(cabinet.c_str(), 0, OnCabinetFile, &context))
        return files;
    // The names count from 0 and the files from 1: names[0] was written to file 1.
    for (size_t i = 0; i < context.names.size(); ++i)
        files[context.names[i]] = ReadFile(folder + std::to_wstring(i + 1));
    return files;
}

// Starts a command of the machine's shell under Wine, which cannot wait for it: the command shows that it has ended by
// what it renames last.
bool StartMachineCommand(const std::wstring& command)
{
    // The command stands between double quotes, so it must contain none itself.
    std::wstring line = L"Z:\\bin\\sh -c \"" + command + L"\"";
    STARTUPINFOW startup{.cb = sizeof(startup)};
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// The machine's path of a Windows path; nothing outside Wine.
std::optional<std::wstring> MachinePath(const std::wstring& path)
{
    using Convert = char*(CDECL*)(LPCWSTR);
    const auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    char* const machine = convert ? convert(path.c_str()) : nullptr;
    // Null means that this is not Wine or that the path could not be converted.
    if (!machine)
        return std::nullopt;
    // The text is copied before the heap block goes back; widening it byte by byte keeps ASCII
    // paths unchanged.
    std::wstring text(machine, machine + strlen(machine));
    HeapFree(GetProcessHeap(), 0, machine);
    return text;
}

bool HasGcab()
{
    // The conversion is tried first: without Wine the Z: paths would say nothing about the
    // machine's programs.
    return MachinePath(L"C:\\") && GetFileAttributesW(L"Z:\\usr\\bin\\gcab") != INVALID_FILE_ATTRIBUTES &&
           GetFileAttributesW(L"Z:\\bin\\sh") != INVALID_FILE_ATTRIBUTES;
}

class ServiceTest : public HostTest, public CYKHttpDownloadSink {
protected:
    // Serve puts the settings into the host's strings, as the check of the tag shows, and comes
    // before the sender is looked up. The copy in settings lets Url find a template by its id.
    void SetUp() override
    {
        HostTest::SetUp();
        service = std::make_unique<Service>();
        for (const auto& [id, text] : service->Settings())
            settings[id] = text;
        download.SetUIInterface(this);
        ASSERT_TRUE(service->Serve(host()));
        EXPECT_EQ(host().strings.Get(L"Vezzo:VEZZO2_ITEM_SERVER_TAG"), std::wstring(L"VezzoItems"));
        sender = Com::Query<IHostUdpSender>(host().core.FindService(__uuidof(IHostUdpSender)));
    }

    // Sender and service go first; then a download still under way is cancelled, since it reports
    // to this fixture, and the host comes last.
    void TearDown() override
    {
        sender.Reset();
        service.reset();
        download.CancelDownload();
        HostTest::TearDown();
    }

    void OnDownloadComplete(CYKHttpDownload*, DWORD error) override { errors.push_back(error); }

    // A template of the settings, filled as the client fills it.
    std::wstring Url(const std::wstring& id, std::map<std::wstring, std::wstring> values)
    {
        values.try_emplace(L"LANG", L"2052");
        std::wstring url = settings.at(id);
        for (const auto& [name, value] : values) {
            const std::wstring place = L"$" + name + L"$";
            // Repeats from the start until the placeholder is gone, so it may occur more than
            // once, but a value must not contain its own placeholder, or the loop would not end.
            // With UIN set to 10002, $UIN$ becomes 10002.
            for (size_t at; (at = url.find(place)) != std::wstring::npos;)
                url.replace(at, place.size(), value);
        }
        return url;
    }

    // The error of one download, and its body.
    std::pair<DWORD, std::string> Fetch(const std::wstring& url)
    {
        // One download at a time: OnDownloadComplete adds to this list, and exactly one outcome is
        // expected in it. No outcome returns 0xFFFFFFFF, and an error returns an empty body.
        errors.clear();
        EXPECT_TRUE(download.Download(url));
        EXPECT_TRUE(host().loop.Settle());
        EXPECT_EQ(errors.size(), 1u);
        const std::wstring file = dataFolder() + L"fetched.bin";
        std::filesystem::remove(file);
        if (errors.size() != 1 || errors[0] != HttpError::None || !download.MoveDownloadFile(file))
            return {errors.empty() ? ~DWORD{0} : errors[0], ""};
        return {HttpError::None, ReadFile(file)};
    }

    // Waits for the first answer only; a request that gets none returns null after a failed
    // expectation.
    ComPtr<IYKData> Ask(IYKData* request, IYKCmdCodec* codec)
    {
        const ComPtr<Sink> sink = Com::Make<Sink>();
        EXPECT_EQ(sender->Send(request, codec, sink.Get()), S_OK);
        EXPECT_TRUE(host().loop.RunUntil([&] { return !sink->replies.empty(); }));
        return sink->replies.empty() ? nullptr : sink->replies[0];
    }

    ComPtr<IYKData> AskUserStamps(const std::vector<DWORD>& users)
    {
        const ComPtr<IYKArray> numbers = Util::Data::CreateYKArray();
        for (const DWORD uin : users)
            numbers->Add(uin);
        // The request and the codec are temporaries that live until Ask returns, hence through the
        // whole wait. The types in braces match the widths that UserStampsCodec writes.
        return Ask(Util::Data::CreateYKData({{L"wCsCmdNo:", Service::kStampCommand},
                                             {L"cSubCmd", BYTE{1}},
                                             {L"CSVEZZO2TS_cAVType", BYTE{1}},
                                             {L"CSVEZZO2TS_cReserve", BYTE{0}},
                                             {L"CSVEZZO2TS_arUin", numbers}})
                       .Get(),
                   Com::Make<UserStampsCodec>().Get());
    }

    std::unique_ptr<Service> service;
    std::map<std::wstring, std::wstring> settings;
    ComPtr<IHostUdpSender> sender;
    CYKHttpDownload download;
    std::vector<DWORD> errors;
};

TEST_F(ServiceTest, AnswersTheTimeStampsOfTheUsersItKnows)
{
    // The unknown user stands in the middle, so the check shows that he is left out without
    // disturbing those around him, and that the order asked is kept.
    const ComPtr<IYKData> reply = AskUserStamps({Service::kBen, 4242, Service::kAmy});
    ASSERT_TRUE(reply);
    EXPECT_EQ(Bag::Get<BYTE>(reply, L"CSVEZZO2TS_cResult"), 0);
    const auto amy = service->FindUser(Service::kAmy);
    const auto ben = service->FindUser(Service::kBen);
    ASSERT_TRUE(amy && ben);
    std::vector<std::array<DWORD, 3>> listed;
    for (const ComPtr<IYKData>& item : Bag::Children(reply, L"CSVEZZO2TS_arTagTS")) {
        listed.push_back({Bag::Get<DWORD>(item, L"CSVEZZO2TS_dwUin"), Bag::Get<DWORD>(item, L"CSVEZZO2TS_dwAVTS"),
                          Bag::Get<DWORD>(item, L"CSVEZZO2TS_dwFTTS")});
    }
    // Ben has no function XML; user 4242 has no avatar and is left out.
    const std::vector<std::array<DWORD, 3>> expected = {{Service::kBen, ben->avatar.stamp, 0},
                                                        {Service::kAmy, amy->avatar.stamp, amy->function.stamp}};
    EXPECT_EQ(listed, expected);
    // Stamps of 0 would let the comparison above hold without showing that there is any data
    // behind them.
    EXPECT_NE(amy->avatar.stamp, 0u);
    EXPECT_NE(amy->function.stamp, 0u);

    // More than fifty users are refused.
    const ComPtr<IYKData> refused = AskUserStamps(std::vector<DWORD>(51, Service::kAmy));
    ASSERT_TRUE(refused);
    EXPECT_EQ(Bag::Get<BYTE>(refused, L"CSVEZZO2TS_cResult"), 1);
    EXPECT_FALSE(refused->Find(L"CSVEZZO2TS_arTagTS"));

    // The refused request is not recorded: only the first one is in the list.
    EXPECT_EQ(service->StampRequests(), (std::vector<std::vector<DWORD>>{{Service::kBen, 4242, Service::kAmy}}));
}

TEST_F(ServiceTest, SpoilsTheAnswersOfOneSubCommand)
{
    // Both sub-commands go under the same command number, so the condition in when is what limits
    // the cut to the user stamps.
    service->Udp().Inject(Service::kStampCommand, {.cutAfter = 4, .when = Service::Asking(Service::kUserStamps)});
    const ComPtr<Sink> cut = Com::Make<Sink>();
    const ComPtr<IYKArray> users = Util::Data::CreateYKArray({Service::kAmy});
    // Sent without Ask, which would expect an answer; this one is to stay away until the timeout.
    ASSERT_EQ(sender->Send(Util::Data::CreateYKData({{L"wCsCmdNo:", Service::kStampCommand},
                                                     {L"cSubCmd", BYTE{1}},
                                                     {L"CSVEZZO2TS_cAVType", BYTE{1}},
                                                     {L"CSVEZZO2TS_cReserve", BYTE{0}},
                                                     {L"CSVEZZO2TS_arUin", users}})
                               .Get(),
                           Com::Make<UserStampsCodec>().Get(), cut.Get()),
              S_OK);
    // The other sub-command is answered whole, and after the cut one.
    const ComPtr<IYKData> shared = Ask(Util::Data::CreateYKData({{L"wCsCmdNo:", Service::kStampCommand},
                                                                 {L"cSubCmd", BYTE{2}},
                                                                 {L"CSMISCTS_dwUin", kSelfUin},
                                                                 {L"CSMISCTS_arType", Util::Data::CreateYKArray()}})
                                           .Get(),
                                       Com::Make<SharedStampsCodec>().Get());
    // An empty list of types asks for all of them.
    EXPECT_EQ(Bag::Children(shared, L"CSMISCTS_arTSStruct").size(), std::size(Service::kSharedTypes));
    // Too short for its codec, the cut answer is as good as lost.
    host().loop.Advance(kUdpTimeoutMs);
    EXPECT_TRUE(cut->replies.empty());
    EXPECT_EQ(cut->timeouts, 1);
}

TEST_F(ServiceTest, AnswersTheStampAndDigestOfEverySharedFile)
{
    const ComPtr<IYKArray> local = Util::Data::CreateYKArray();
    for (const SharedType type : Service::kSharedTypes) {
        local->Add(
            Util::Data::CreateYKData({{L"CSMISCTS_cType", static_cast<BYTE>(type)},
                                      {L"CSMISCTS_dwLocalTS", DWORD{0}},
                                      {L"CSMISCTS_bufLoaclMD16", Util::Data::CreateYKBuffer(std::vector<BYTE>(16))}}));
    }
    const ComPtr<IYKData> request = Util::Data::CreateYKData({{L"wCsCmdNo:", Service::kStampCommand},
                                                              {L"cSubCmd", BYTE{2}},
                                                              {L"CSMISCTS_dwUin", kSelfUin},
                                                              {L"CSMISCTS_arType", local}});
    // Sends the same request each time it is called, so before and after differ only by what the
    // service changed in between.
    const auto stamps = [&] {
        const ComPtr<IYKData> reply = Ask(request.Get(), Com::Make<SharedStampsCodec>().Get());
        EXPECT_EQ(Bag::Get<DWORD>(reply, L"CSMISCTS_dwUin"), kSelfUin);
        std::map<BYTE, std::pair<DWORD, std::string>> answered;
        std::vector<BYTE> order;
        for (const ComPtr<IYKData>& item : Bag::Children(reply, L"CSMISCTS_arTSStruct")) {
            const auto digest = Bag::Bytes(Bag::GetBuffer(item, L"CSMISCTS_bufMD16"));
            const BYTE type = Bag::Get<BYTE>(item, L"CSMISCTS_cType");
            order.push_back(type);
            answered[type] = {Bag::Get<DWORD>(item, L"CSMISCTS_dwTS"), std::string(digest.begin(), digest.end())};
        }
        // The order is checked on a list of its own because the map sorts by type and would hide
        // it: the client movie, 9, comes first.
        EXPECT_EQ(order, (std::vector<BYTE>{9, 2, 4, 5, 6, 7, 8}));
        return answered;
    };

    const auto before = stamps();
    for (const SharedType type : Service::kSharedTypes) {
        const Service::SharedFile file = service->Shared(type);
        EXPECT_EQ(before.at(static_cast<BYTE>(type)), std::pair(file.stamp, file.digest));
        // What is served is what the digest is of.
        const std::wstring url = type == SharedType::ClientMovie     ? Url(L"VEZZO2_MAINFILM_URL_V2", {})
                                 : type == SharedType::SnapshotMovie ? Url(L"IDS_VEZZO_SNAPSHOT_URL", {})
                                 : type == SharedType::FaceMap
                                     ? Url(L"VEZZO2_CHARFACEXML_URL", {})
                                     : Url(L"IDS_VEZZO_BASEIMAGE_URL", {{L"TYPE", DefaultIndex(type)}});
        // Joins the two ways: the body fetched over HTTP must have the digest that was answered
        // over UDP.
        EXPECT_EQ(Sandbox::Md5(Fetch(url).second), file.digest) << static_cast<int>(type);
    }

    // A new client movie has a later stamp, and is what is served from then on.
    const DWORD published = service->Publish(SharedType::ClientMovie, "avatar movie\nnewer\n");
    const auto after = stamps();
    // Strictly later, as an equal stamp would not tell a new movie from the old.
    EXPECT_GT(published, before.at(9).first);
    EXPECT_EQ(after.at(9), std::pair(published, Sandbox::Md5("avatar movie\nnewer\n")));
    // Type 2 stands for the files that were not published: its stamp and digest stay.
    EXPECT_EQ(after.at(2), before.at(2));
    EXPECT_EQ(Fetch(Url(L"VEZZO2_MAINFILM_URL_V2", {})).second, "avatar movie\nnewer\n");
}

TEST_F(ServiceTest, PushesNewTimeStampsAndTheOwnRefresh)
{
    const ComPtr<Receiver> receiver = Com::Make<Receiver>();
    // Registered before the pushes, or they would come with nobody listening; the registration is
    // withdrawn at the end.
    host().core.Advise(__uuidof(IYKSYSReceiver), receiver.Get());

    const DWORD stamp = service->ChangeOutfit(Service::kBen, L"ben_sport.xml");
    ASSERT_TRUE(service->PushRefreshOwn(kSelfUin));
    // ChangeOutfit pushes by itself, so two messages are due: its new stamps and the refresh.
    ASSERT_TRUE(host().loop.RunUntil([&] { return receiver->messages.size() == 2; }));
    // For a user the service does not know, the change returns 0 and the push false.
    EXPECT_EQ(service->ChangeOutfit(4242, L"ben.xml"), 0u);
    EXPECT_FALSE(service->PushRefreshOwn(4242));

    // The new outfit's push carries its avatar time stamp only.
    EXPECT_EQ(receiver->messages[0].first, Service::kNewStampsMessage);
    ComPtr<IYKData> push;
    ASSERT_EQ(Com::Make<StampsPushCodec>()->DecodeBuffer(receiver->messages[0].second.Get(), &push), S_OK);
    EXPECT_EQ(Bag::Get<DWORD>(push, L"CS_VEZZO2_TIMESTAMP_SYSMSG_dwUin"), Service::kBen);
    EXPECT_EQ(Bag::Get<DWORD>(push, L"CS_VEZZO2_TIMESTAMP_SYSMSG_dwAVTimeStamp"), stamp);
    EXPECT_EQ(Bag::Get<DWORD>(push, L"CS_VEZZO2_TIMESTAMP_SYSMSG_dwFTTimeStamp"), 0u);
    EXPECT_EQ(receiver->messages[1].first, Service::kRefreshOwnMessage);

    // The new outfit is what is served, and the stamps say so.
    const ComPtr<IYKData> reply = AskUserStamps({Service::kBen});
    EXPECT_EQ(Bag::Get<DWORD>(Bag::Children(reply, L"CSVEZZO2TS_arTagTS").at(0), L"CSVEZZO2TS_dwAVTS"), stamp);
    // 10002 is Ben's number and type 1 his avatar XML; the cabinet names the file after the
    // number.
    const auto [error, cabinet] = Fetch(Url(L"VEZZO2_USER_XML_URL", {{L"UIN", L"10002"}, {L"TYPE", L"1"}}));
    WriteFile(dataFolder() + L"ben.cab", cabinet);
    EXPECT_EQ(Extract(dataFolder() + L"ben.cab", dataFolder() + L"extracted\\").at(L"10002.xml"),
              ReadFile(Outfit(L"ben_sport.xml")));
    host().core.Unadvise(__uuidof(IYKSYSReceiver), receiver.Get());
}

TEST_F(ServiceTest, ServesEachXmlAsACabinetWithTheBase64OfItsDigest)
{
    // Type 1 is the avatar XML and type 2 the function XML, whose name in the cabinet has _f after
    // the number.
    const struct {
        DWORD uin;
        int type;
        const wchar_t* name;
        const wchar_t* source;
    } served[] = {
        {Service::kAmy, 1, L"10001.xml", L"amy.xml"},
        {Service::kAmy, 2, L"10001_f.xml", L"functions.xml"},
        {Service::kDan, 1, L"10004.xml", L"dan.xml"},
    };
    for (const auto& test : served) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(test.name)));
        const auto [error, cabinet] = Fetch(
            Url(L"VEZZO2_USER_XML_URL", {{L"UIN", std::to_wstring(test.uin)}, {L"TYPE", std::to_wstring(test.type)}}));
        ASSERT_EQ(error, HttpError::None);
        BYTE header[16] = {};
        // This overload returns the header decoded, as 16 raw bytes, which are the digest of the
        // cabinet and not of the XML inside.
        ASSERT_TRUE(download.QueryInfo(L"Content-MD5", header, 16));
        EXPECT_EQ(std::string(header, header + 16), Sandbox::Md5(cabinet));
        WriteFile(dataFolder() + L"served.cab", cabinet);
        const auto files = Extract(dataFolder() + L"served.cab", dataFolder() + L"extracted\\");
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files.begin()->first, test.name);
        EXPECT_EQ(files.begin()->second, ReadFile(Outfit(test.source)));
    }

    // Nobody's XML, and a function XML that Ben does not have, are not found.
    for (const auto& [uin, type] : {std::pair(L"4242", L"1"), std::pair(L"10002", L"2"), std::pair(L"10001", L"3")})
        EXPECT_EQ(Fetch(Url(L"VEZZO2_USER_XML_URL", {{L"UIN", uin}, {L"TYPE", type}})).first, HttpError::Status);
}

TEST_F(ServiceTest, ItsCabinetsAreReadByAnotherMakerAndItServesAnotherMakersCabinet)
{
    // A machine without gcab skips the test instead of failing it.
    if (!HasGcab())
        GTEST_SKIP() << "gcab, the cabinet maker of the machine, is not at hand";
    const std::wstring folder = dataFolder() + L"gcab";
    std::filesystem::create_directories(folder + L"\\in");
    // Has a value here, since HasGcab has already converted a path.
    const std::wstring machine = *MachinePath(folder);
    const auto exists = [](const std::wstring& path) { return std::filesystem::exists(path); };

    // gcab extracts what the service serves.
    const auto [error, served] = Fetch(Url(L"VEZZO2_USER_XML_URL", {{L"UIN", L"10003"}, {L"TYPE", L"1"}}));
    WriteFile(folder + L"\\served.cab", served);
    // Unpacks into unpacking and renames it to out at the end, so out appears only when complete.
    // With && between the steps a failed one leaves no out, and the wait below fails.
    ASSERT_TRUE(StartMachineCommand(L"mkdir " + machine + L"/unpacking && gcab -x -C " + machine + L"/unpacking " +
                                    machine + L"/served.cab && mv " + machine + L"/unpacking " + machine + L"/out"));
    ASSERT_TRUE(host().loop.RunUntil([&] { return exists(folder + L"\\out"); }));
    EXPECT_EQ(ReadFile(folder + L"\\out\\10003.xml"), ReadFile(Outfit(L"cleo.xml")));

    // The service serves what gcab made, compressed as it is, with its digest.
    WriteFile(folder + L"\\in\\10003.xml", ReadFile(Outfit(L"amy_party.xml")));
    // The same scheme for a file: made.cab appears by renaming when gcab has finished.
    ASSERT_TRUE(StartMachineCommand(L"gcab -c -z -n " + machine + L"/making.cab " + machine + L"/in/10003.xml && mv " +
                                    machine + L"/making.cab " + machine + L"/made.cab"));
    ASSERT_TRUE(host().loop.RunUntil([&] { return exists(folder + L"\\made.cab"); }));
    const std::string made = ReadFile(folder + L"\\made.cab");
    service->SetCabinet(Service::kCleo, XmlKind::Avatar, made);
    const auto [again, cabinet] = Fetch(Url(L"VEZZO2_USER_XML_URL", {{L"UIN", L"10003"}, {L"TYPE", L"1"}}));
    EXPECT_EQ(cabinet, made);
    BYTE header[16] = {};
    ASSERT_TRUE(download.QueryInfo(L"Content-MD5", header, 16));
    EXPECT_EQ(std::string(header, header + 16), Sandbox::Md5(made));
    EXPECT_EQ(Extract(folder + L"\\made.cab", folder + L"\\extracted\\").at(L"10003.xml"),
              ReadFile(Outfit(L"amy_party.xml")));
}

TEST_F(ServiceTest, MakesCabinetsOfSeveralFiles)
{
    // 100000 bytes exceed the 32 KB that one cabinet block holds, so the second file spans at
    // least four blocks, while the last one has no data at all.
    const std::optional<std::string> cabinet =
        Sandbox::MakeCabinet({{"first.xml", "<a/>"}, {"second.xml", std::string(100000, 'x')}, {"empty", ""}});
    ASSERT_TRUE(cabinet);
    WriteFile(dataFolder() + L"several.cab", *cabinet);
    EXPECT_EQ(Extract(dataFolder() + L"several.cab", dataFolder() + L"extracted\\"),
              (std::map<std::wstring, std::string>{
                  {L"first.xml", "<a/>"}, {L"second.xml", std::string(100000, 'x')}, {L"empty", ""}}));
    // Compressed.
    EXPECT_LT(cabinet->size(), 10000u);
}

TEST_F(ServiceTest, ServesItemsWithTheItemServersTag)
{
    const std::wstring items = Sandbox::HttpServer::StagedContent() + L"\\items\\";
    // A null file marks a layer that the service does not have, which is answered with an error
    // status.
    const struct {
        const wchar_t* item;
        const wchar_t* layer;
        const wchar_t* file;
    } cases[] = {
        {L"705", L"02", L"705-2.png"},
        {L"705", L"01", L"705-1.png"},
        {L"101", L"01", L"101-1.png"},
        // A file layer of 0 is asked for as 99; there is none such.
        {L"101", L"99", nullptr},
        {L"999", L"01", nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(test.item) + L"/" + test.layer));
        const auto [error, body] =
            Fetch(Url(L"VEZZO2_ITEM_URL", {{L"ITEMNO", test.item}, {L"LAYERNO", test.layer}, {L"TYPE", L"03"}}));
        EXPECT_EQ(error, test.file ? HttpError::None : HttpError::Status);
        CYKStringW server;
        // The tag comes with the error answers too, so it is checked whether or not there is a
        // file.
        EXPECT_TRUE(download.QueryInfo(L"Server", &server));
        EXPECT_EQ(server, std::wstring(settings.at(L"VEZZO2_ITEM_SERVER_TAG")));
        if (test.file) {
            EXPECT_EQ(body, ReadFile(items + test.file));
        }
    }
    EXPECT_EQ(Service::ItemPath(705, 2, 3), "/item/705/02/03");
    // Layer and type are written with two digits, and a layer of 0 turns into 99.
    EXPECT_EQ(Service::ItemPath(101, 0, 12), "/item/101/99/12");
}

// What the client's readers take from the outfits: items with their layers and files, each file with its number,
// type, time stamp and address, and for an avatar its user's style. Every item named is served.
TEST_F(ServiceTest, EveryOutfitSaysWhatTheClientReads)
{
    const std::wstring items = Sandbox::HttpServer::StagedContent() + L"\\items\\";
    size_t outfits = 0;
    // Goes through the whole folder, so an outfit added later is checked as well.
    for (const auto& entry : std::filesystem::directory_iterator(Outfit(L""))) {
        const std::wstring name = entry.path().filename().wstring();
        SCOPED_TRACE(testing::PrintToString(name));
        ++outfits;
        const ComPtr<IYKData> root = Util::Convert::ConvertXMLToYKData(entry.path().wstring());
        ASSERT_TRUE(root);
        const auto entries = Bag::Children(root, L"item");
        // Without items the loop below would check nothing and the outfit would pass.
        ASSERT_FALSE(entries.empty());
        for (const ComPtr<IYKData>& item : entries) {
            EXPECT_FALSE(Bag::GetString(item, L"lyr").empty());
            const std::wstring fileLayer = Bag::GetString(item, L"flyr");
            const auto files = Bag::Children(item, L"file");
            ASSERT_FALSE(files.empty());
            for (const ComPtr<IYKData>& file : files) {
                const std::wstring number = Bag::GetString(file, L"id");
                for (const LPCWSTR key : {L"t", L"ts", L"url"})
                    EXPECT_FALSE(Bag::GetString(file, key).empty()) << key;
                // The picture's name joins the file's number and the item's file layer: number 705
                // with layer 2 needs 705-2.png.
                EXPECT_TRUE(std::filesystem::exists(items + number + L"-" + fileLayer + L".png")) << number;
            }
        }
        // functions.xml is no avatar, so it is not asked for a user and his style.
        if (name != L"functions.xml") {
            const auto users = Bag::Children(root, L"user");
            ASSERT_EQ(users.size(), 1u);
            const std::wstring style = Bag::GetString(users[0], L"style");
            EXPECT_TRUE(!style.empty() && std::iswdigit(style[0]));
        }
    }
    // The loop passes over an empty folder without complaint, so the number of outfits is checked
    // too.
    EXPECT_GE(outfits, 7u);
}

} // namespace

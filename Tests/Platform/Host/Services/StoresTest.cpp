/*
 * Checks the sections, arrays and record stores that the host keeps in files. Tests change live
 * objects obtained from the services, let Commit, Restart or the save timer write them, and open
 * them again to compare. Restart stops the host, which saves what has changed, so objects are
 * opened anew after it. Trouble with the disk is played either by writing file contents directly
 * or by an admit hook that refuses one kind of file operation. A failed save must keep both the
 * old file and the pending change.
 */
#include "Support/HostTest.h"

#include "Sdk/Files.h"

#include <filesystem>
#include <fstream>

// Accepts each negative HRESULT, for calls where the failure matters and not its exact code.
#define EXPECT_FAILED(expression) EXPECT_LT((expression), 0)

namespace {

constexpr GUID kSomeGuid = Com::Guid("{6B1D3F52-0C47-4E19-9A35-7D2E8C41F0A6}");
constexpr BYTE kHash[] = {0x00, 0x9E, 0x10, 0x7D, 0xFF, 0x20, 0x25};
// Blanks, escapes, line breaks, Chinese, a pair of surrogates and a lone one.
const CYKStringW kAwkwardText = L" 100% sure\r\n\t主影片 \U0001F600 \xD800 end ";

// The helpers look up their service on each call, so they reach the running host after a Restart
// as well.
class StoresTest : public HostTest {
protected:
    ComPtr<IHostConfigStore> ConfigStore()
    {
        return Com::Query<IHostConfigStore>(host().core.FindService(__uuidof(IHostConfigStore)));
    }

    // Uses EXPECT because a GoogleTest ASSERT returns without a value and cannot stand in a
    // function that returns one.
    ComPtr<IYKData> Section(LPCWSTR name, StoreScope scope = StoreScope::User)
    {
        ComPtr<IYKData> section;
        EXPECT_EQ(ConfigStore()->OpenSection(name, scope, &section), S_OK);
        return section;
    }

    ComPtr<IHostDataStore> Store(LPCWSTR name, StoreScope scope = StoreScope::User)
    {
        const auto stores = Com::Query<IHostDataStores>(host().core.FindService(__uuidof(IHostDataStores)));
        ComPtr<IHostDataStore> store;
        stores->OpenStore(L"Vezzo", name, scope, &store);
        return store;
    }

    ComPtr<IYKData> Record(IHostDataStore* store, DWORD key)
    {
        ComPtr<IYKData> record;
        EXPECT_EQ(store->OpenRecord(key, &record), S_OK);
        return record;
    }

    // Gives the file behind Store(name) in the user scope: L"Image" ends in
    // Stores\Vezzo\Image.store. The global scope is not covered.
    std::wstring StoreFile(LPCWSTR name)
    {
        return host().files.Resolve(L"UserDataMisc:~Stores\\Vezzo\\") + name + L".store";
    }

    // Binary mode keeps line breaks as they are, which the exact comparisons need. A missing file
    // reads as an empty string, so tests check existence separately where it matters.
    static std::string ReadFile(const std::wstring& path)
    {
        std::ifstream file(std::filesystem::path(path), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    // An output stream creates no folders, so the parent comes first. The temporary stream closes
    // at the end of its statement, and the content is on disk before the method returns.
    static void WriteFile(const std::wstring& path, const std::string& content)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(std::filesystem::path(path), std::ios::binary) << content;
    }

    std::vector<std::wstring> logged;

    // Adds to the lines already gathered; clear logged before checking what one step has written.
    void ListenToLog()
    {
        host().journal.onLog = [this](const Host::LogLine& line) { logged.push_back(line.text); };
    }
};

// No Commit is called here: the values reach the disk because Restart stops the host. Most of them
// sit at the limits of their kind, where a wrong width or sign would show.
TEST_F(StoresTest, EveryKindOfValueSurvivesARestart)
{
    using namespace Util::Data;
    const ComPtr<IYKData> section = Section(L"MainFilm");
    section->Set(L"bFlag", true);
    section->Set(L"cByte", BYTE{0xFF});
    section->Set(L"wWord", WORD{0xFFFF});
    section->Set(L"dwDword", DWORD{0xFFFFFFFF});
    // The smallest int, written as a subtraction because 2147483648 alone does not fit an int.
    section->Set(L"nInt", int{-2147483647 - 1});
    section->Set(L"guid", kSomeGuid);
    // The lone surrogate in this text has no valid UTF-8 form, so a plain conversion would not
    // bring it back. In its definition the blank after \xD800 is needed: the e of "end" is a hex
    // digit and would be read into the escape.
    section->Set(L"strText", kAwkwardText);
    section->Set(L"strEmpty", CYKStringW());
    section->Set(L"bufHash", CreateYKBuffer(kHash));
    section->Set(L"bufEmpty", CreateYKBuffer());
    // The same text serves as a name, so names need the same escaping as values.
    section->Set(kAwkwardText.c_str(), DWORD{7});
    section->Set(L"bag", CreateYKData({{L"inner", CreateYKData({{L"w", WORD{3}}})}, {L"b", false}}));
    // Arrays hold mixed kinds, bags and further arrays. The empty one at the end must come back as
    // an element, which makes the count 5 and not 4.
    section->Set(L"ary", CreateYKArray({BYTE{1}, CYKStringW(L"two words"), CreateYKData({{L"n", 3}}),
                                        CreateYKArray({DWORD{4}}), CreateYKArray()}));
    // Neither of these is stored.
    section->Set(L"@cDisplayImageType", BYTE{3});
    // The object is in fact a bag, but it is set as an IUnknown, and that kind decides that it is
    // left out.
    section->Set(L"object", ComPtr<IUnknown>(CreateYKData()));
    // A bag inside itself is written once, without the loop.
    const ComPtr<IYKData> loop = CreateYKData({{L"n", 1}});
    loop->Set(L"self", loop);
    section->Set(L"loop", loop);
    ComPtr<IYKArray> array;
    ASSERT_EQ(ConfigStore()->OpenArray(L"Vezzo", StoreScope::Global, L"aryTimeStamp", &array), S_OK);
    // The opened array is the live one: adding to it is enough, and nothing has to be handed back
    // to the store.
    array->Add(DWORD{42});
    const ComPtr<IHostDataStore> store = Store(L"UserTimeStamp");
    Record(store.Get(), 10002)->Set(L"dwUserTimeStamp", DWORD{5});
    ComPtr<IYKData> named;
    ASSERT_EQ(store->OpenNamedRecord(L"705-2", &named), S_OK);
    named->Set(L"dwItemTimeStamp", DWORD{9});
    loop->Remove(L"self");

    Restart();

    const ComPtr<IYKData> read = Section(L"MainFilm");
    EXPECT_EQ(Bag::Find<bool>(read, L"bFlag"), true);
    EXPECT_EQ(Bag::Find<BYTE>(read, L"cByte"), BYTE{0xFF});
    EXPECT_EQ(Bag::Find<WORD>(read, L"wWord"), WORD{0xFFFF});
    EXPECT_EQ(Bag::Find<DWORD>(read, L"wWord"), std::nullopt) << "a WORD came back as another kind";
    EXPECT_EQ(Bag::Find<DWORD>(read, L"dwDword"), DWORD{0xFFFFFFFF});
    EXPECT_EQ(Bag::Find<int>(read, L"nInt"), -2147483647 - 1);
    EXPECT_TRUE(IsEqualGUID(Bag::Get<GUID>(read, L"guid"), kSomeGuid));
    EXPECT_EQ(Bag::Find<CYKStringW>(read, L"strText"), kAwkwardText);
    // Empty is not the same as absent: the lookup has to yield an empty string here, not nullopt,
    // and the empty buffer below has to exist with length 0.
    EXPECT_EQ(Bag::Find<CYKStringW>(read, L"strEmpty"), CYKStringW());
    EXPECT_TRUE(std::ranges::equal(Bag::Bytes(Bag::GetBuffer(read, L"bufHash")), kHash));
    ASSERT_TRUE(Bag::GetBuffer(read, L"bufEmpty"));
    EXPECT_EQ(Bag::GetBuffer(read, L"bufEmpty")->GetLength(), 0u);
    EXPECT_EQ(Bag::Find<DWORD>(read, kAwkwardText.c_str()), DWORD{7});
    EXPECT_EQ(Bag::Find<WORD>(Bag::GetBag(Bag::GetBag(read, L"bag"), L"inner"), L"w"), WORD{3});
    EXPECT_EQ(Bag::Find<bool>(Bag::GetBag(read, L"bag"), L"b"), false);
    const ComPtr<IYKArray> ary = Bag::GetArray(read, L"ary");
    ASSERT_TRUE(ary);
    ASSERT_EQ(ary->GetCount(), 5u);
    EXPECT_EQ(std::get<BYTE>(*ary->At(0)), 1);
    EXPECT_EQ(std::get<CYKStringW>(*ary->At(1)), L"two words");
    EXPECT_EQ(Bag::Find<int>(std::get<ComPtr<IYKData>>(*ary->At(2)), L"n"), 3);
    EXPECT_EQ(Bag::Items<DWORD>(std::get<ComPtr<IYKArray>>(*ary->At(3))), std::vector<DWORD>{4});
    EXPECT_EQ(std::get<ComPtr<IYKArray>>(*ary->At(4))->GetCount(), 0u);
    EXPECT_FALSE(read->Find(L"@cDisplayImageType"));
    EXPECT_FALSE(read->Find(L"object"));
    EXPECT_EQ(Bag::Find<int>(Bag::GetBag(read, L"loop"), L"n"), 1);

    // The variable still holds the array of the previous run and lets go of it before receiving
    // the new one.
    ASSERT_EQ(ConfigStore()->OpenArray(L"Vezzo", StoreScope::Global, L"aryTimeStamp", array.ReleaseAndGetAddressOf()),
              S_OK);
    EXPECT_EQ(Bag::Items<DWORD>(array), std::vector<DWORD>{42});
    ComPtr<IYKData> record;
    ASSERT_EQ(Store(L"UserTimeStamp")->GetRecord(10002, &record), S_OK);
    EXPECT_EQ(Bag::Find<DWORD>(record, L"dwUserTimeStamp"), DWORD{5});
    ASSERT_EQ(Store(L"UserTimeStamp")->GetNamedRecord(L"705-2", &record), S_OK);
    EXPECT_EQ(Bag::Find<DWORD>(record, L"dwItemTimeStamp"), DWORD{9});
}

// GetRecord looks up and fails for an unknown key, while OpenRecord creates the record. Both hand
// out the stored object itself, so a change through one pointer is seen through the others.
TEST_F(StoresTest, RecordsAreTheStoredOnesAndGetCreatesNothing)
{
    const ComPtr<IHostDataStore> store = Store(L"VezzoItemInfo");
    ComPtr<IYKData> record;
    EXPECT_FAILED(store->GetRecord(7, &record));
    EXPECT_FALSE(record);
    EXPECT_FAILED(store->GetNamedRecord(L"7", &record));

    const ComPtr<IYKData> opened = Record(store.Get(), 7);
    ASSERT_EQ(Store(L"VezzoItemInfo")->GetRecord(7, &record), S_OK);
    EXPECT_EQ(record.Get(), opened.Get()) << "another opening of the store sees the same record";
    EXPECT_FAILED(store->GetNamedRecord(L"7", &record)) << "numbers and names are separate";

    // The store keeps this very bag and no copy of it, as the comparison of pointers below shows.
    const ComPtr<IYKData> put = Util::Data::CreateYKData({{L"cMode", BYTE{16}}});
    ASSERT_EQ(store->PutRecord(100000, put.Get()), S_OK);
    // Opened after 100000 and left without values, yet it counts as a record. The keys come back
    // in numeric order; as texts, 100000 would stand before 20.
    Record(store.Get(), 20);
    ASSERT_EQ(store->GetRecord(100000, &record), S_OK);
    EXPECT_EQ(record.Get(), put.Get());
    std::vector<DWORD> keys;
    ASSERT_EQ(store->GetKeys(&keys), S_OK);
    EXPECT_EQ(keys, (std::vector<DWORD>{7, 20, 100000}));
}

TEST_F(StoresTest, ScopesAreSeparateAndOnlyTheGlobalOneIsShared)
{
    Section(L"Vezzo", StoreScope::User)->Set(L"dwMine", DWORD{1});
    Section(L"Vezzo", StoreScope::Global)->Set(L"dwShared", DWORD{2});
    Record(Store(L"Image", StoreScope::Global).Get(), 5)->Set(L"cType", BYTE{3});
    EXPECT_FALSE(Section(L"Vezzo", StoreScope::Global)->Find(L"dwMine"));

    // Restarting under another account changes what the user scope refers to, while the global
    // scope stays the same.
    options().uin = kSelfUin + 1;
    Restart();

    EXPECT_FALSE(Section(L"Vezzo", StoreScope::User)->Find(L"dwMine"));
    EXPECT_EQ(Bag::Find<DWORD>(Section(L"Vezzo", StoreScope::Global), L"dwShared"), DWORD{2});
    ComPtr<IYKData> record;
    EXPECT_EQ(Store(L"Image", StoreScope::Global)->GetRecord(5, &record), S_OK);
    // Both scopes have a store named Image; the record of the global one must not show through in
    // the user's.
    EXPECT_FAILED(Store(L"Image", StoreScope::User)->GetRecord(5, &record));
}

TEST_F(StoresTest, ANameThatIsNoFileNameOpensNoStore)
{
    const auto stores = Com::Query<IHostDataStores>(host().core.FindService(__uuidof(IHostDataStores)));
    // Both names become parts of a path, so each text is tried in either place. The list has an
    // empty name, a step to the parent folder, separators, a colon, a reserved device name, a
    // wildcard and a trailing dot, which Windows would drop.
    for (const LPCWSTR name : {L"", L"..", L"a\\b", L"a/b", L"c:x", L"CON", L"what?", L"end."}) {
        ComPtr<IHostDataStore> store;
        EXPECT_FAILED(stores->OpenStore(L"Vezzo", name, StoreScope::User, &store)) << name;
        EXPECT_FAILED(stores->OpenStore(name, L"Image", StoreScope::User, &store)) << name;
        EXPECT_FALSE(store);
    }
}

TEST_F(StoresTest, ADamagedFileIsSetAsideAndTheStoreStartsEmpty)
{
    Record(Store(L"Image").Get(), 1)->Set(L"cType", BYTE{2});
    Restart();
    const std::string whole = ReadFile(StoreFile(L"Image"));
    // The first case cuts 4 characters, which is exactly this closing line, so the test stops if
    // the format ends otherwise.
    ASSERT_TRUE(whole.ends_with("end\n"));

    // Each content breaks the format in one way. 256 is one more than a BYTE can hold, G is no hex
    // digit, and the last case is a complete store followed by one more line, which must not be
    // accepted for its good beginning.
    const std::pair<const char*, std::string> cases[] = {
        {"cut short", whole.substr(0, whole.size() - 4)},
        {"cut inside a line", whole.substr(0, whole.find("cType") + 3)},
        {"not a store", "<xml/>\n"},
        {"empty", ""},
        {"a number too big for its kind", "VezzoStore 1\nbag Numbered\nbag 1\nbyte cType 256\nend\nend\nend\n"},
        {"an unknown kind", "VezzoStore 1\nlong n 1\nend\n"},
        {"a bad escape", "VezzoStore 1\nstring s %G0\nend\n"},
        {"something after the end", whole + "dword n 1\n"},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        // Removes what the previous case set aside, so the check below cannot be met by an older
        // file.
        std::filesystem::remove(StoreFile(L"Image") + L".damaged");
        // Written before the restart, so the new host finds it. The previous case ended with a
        // Commit, which leaves the stopping host no change to save over this content.
        WriteFile(StoreFile(L"Image"), content);
        Restart();
        // Listening begins before the store is opened, because reading the damaged file is what
        // has to be logged.
        ListenToLog();
        logged.clear();

        const ComPtr<IHostDataStore> store = Store(L"Image");
        ComPtr<IYKData> record;
        EXPECT_FAILED(store->GetRecord(1, &record));
        EXPECT_EQ(ReadFile(StoreFile(L"Image") + L".damaged"), content);
        // Setting aside is a move and not a copy: the original name is free again until the next
        // save.
        EXPECT_FALSE(std::filesystem::exists(StoreFile(L"Image")));
        EXPECT_FALSE(logged.empty());

        Record(store.Get(), 1)->Set(L"cType", BYTE{2});
        EXPECT_EQ(store->Commit(), S_OK);
        // The same single record gives the same bytes as before the damage, so nothing of the bad
        // content has stayed in memory and the output does not vary between saves.
        EXPECT_EQ(ReadFile(StoreFile(L"Image")), whole);
    }
}

TEST_F(StoresTest, ADamagedFileThatCannotBeSetAsideIsNotWrittenOver)
{
    WriteFile(StoreFile(L"Image"), "damaged");
    // Refuses moves alone. The file can still be read and recognised as damaged, but it cannot be
    // renamed to its .damaged name.
    host().files.admit = [](Host::FileOperation operation, const std::wstring&) {
        return operation != Host::FileOperation::Move;
    };
    const ComPtr<IHostDataStore> store = Store(L"Image");
    Record(store.Get(), 1)->Set(L"cType", BYTE{2});
    // Failing is the point: a save that went on would destroy the last copy of the damaged
    // content.
    EXPECT_EQ(store->Commit(), E_FAIL);
    EXPECT_EQ(ReadFile(StoreFile(L"Image")), "damaged");

    host().files.admit = nullptr;
    // The change has survived the failed save in memory. With moves allowed again, one Commit sets
    // the old file aside and writes the new one.
    EXPECT_EQ(store->Commit(), S_OK);
    EXPECT_EQ(ReadFile(StoreFile(L"Image") + L".damaged"), "damaged");
    EXPECT_NE(ReadFile(StoreFile(L"Image")).find("byte cType 2\n"), std::string::npos);
}

// A bad moment of the disk is no damage: the file stays, and this run's changes are what is lost.
TEST_F(StoresTest, AFileThatCannotBeReadIsLeftAloneAndReadByTheNextRun)
{
    Record(Store(L"Image").Get(), 1)->Set(L"cType", BYTE{2});
    Restart();
    const std::string whole = ReadFile(StoreFile(L"Image"));

    // Refuses reads alone, so the host cannot tell what the file holds. It must not take this for
    // an empty or a damaged store.
    host().files.admit = [](Host::FileOperation operation, const std::wstring&) {
        return operation != Host::FileOperation::Read;
    };
    const ComPtr<IHostDataStore> store = Store(L"Image");
    ComPtr<IYKData> record;
    EXPECT_FAILED(store->GetRecord(1, &record));
    // Reading is possible again, yet the store stays unsaved for the rest of this run. Saving now
    // would write record 3 and lose record 1, which was never loaded.
    host().files.admit = nullptr;
    Record(store.Get(), 3)->Set(L"cType", BYTE{1});
    EXPECT_EQ(store->Commit(), E_FAIL);
    Restart();
    EXPECT_EQ(ReadFile(StoreFile(L"Image")), whole);
    EXPECT_FALSE(std::filesystem::exists(StoreFile(L"Image") + L".damaged"));
    ASSERT_EQ(Store(L"Image")->GetRecord(1, &record), S_OK);
    EXPECT_EQ(Bag::Find<BYTE>(record, L"cType"), BYTE{2});
}

// Commit needs a move to put new content in place. Refusing that move stands for a save that stops
// before its last step.
TEST_F(StoresTest, AnInterruptedSaveLeavesTheOldFileWhole)
{
    const ComPtr<IHostDataStore> store = Store(L"UserTimeStamp");
    const ComPtr<IYKData> record = Record(store.Get(), 10002);
    record->Set(L"dwUserTimeStamp", DWORD{1});
    // The first save leaves a good file on disk, which the interrupted one could spoil.
    ASSERT_EQ(store->Commit(), S_OK);
    const std::string before = ReadFile(StoreFile(L"UserTimeStamp"));

    host().files.admit = [](Host::FileOperation operation, const std::wstring&) {
        return operation != Host::FileOperation::Move;
    };
    record->Set(L"dwUserTimeStamp", DWORD{2});
    EXPECT_EQ(store->Commit(), E_FAIL);
    EXPECT_EQ(ReadFile(StoreFile(L"UserTimeStamp")), before);

    // Still changed, so it is tried again: at the next save, or when the host stops.
    host().files.admit = nullptr;
    Restart();
    ComPtr<IYKData> read;
    ASSERT_EQ(Store(L"UserTimeStamp")->GetRecord(10002, &read), S_OK);
    EXPECT_EQ(Bag::Find<DWORD>(read, L"dwUserTimeStamp"), DWORD{2});
}

// The loop's clock is moved by hand, so the interval can be checked to the millisecond without
// waiting.
TEST_F(StoresTest, ChangesAreSavedEveryMinuteWithoutBeingAsked)
{
    Section(L"Vezzo")->Set(L"dwTime", DWORD{1});
    const std::wstring file = host().files.Resolve(L"UserDataMisc:~Stores\\Config.store");
    // One millisecond short of the interval, when nothing may have been written yet; the next
    // Advance completes it.
    host().loop.Advance(Host::Stores::kSaveIntervalMs - 1);
    EXPECT_FALSE(std::filesystem::exists(file));
    host().loop.Advance(1);
    EXPECT_NE(ReadFile(file).find("dword dwTime 1\n"), std::string::npos);

    // A second change after the first save shows that the timer goes on. The clock stands exactly
    // at a save, so one full interval leads to the next.
    Section(L"Vezzo")->Set(L"dwTime", DWORD{2});
    host().loop.Advance(Host::Stores::kSaveIntervalMs);
    EXPECT_NE(ReadFile(file).find("dword dwTime 2\n"), std::string::npos);
}

} // namespace

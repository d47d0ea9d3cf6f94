/*
 * Checks the host's file layer: how a key such as GlobalDataMisc: and a name become a real path,
 * which names are refused, and what writing, copying, moving and hashing leave on disk. The tests
 * work through the FS and Util functions and look at the result through the same functions or
 * directly in the file system. The host's admit callback is given the kind of an operation and its
 * resolved path, and returning false makes that operation fail; the tests use this to inject
 * faults. A callback stays in place until it is replaced, so it is set to null before operations
 * are expected to work again.
 */
#include "Support/HostTest.h"

#include <filesystem>
#include <fstream>

namespace {

using Host::FileOperation;

// A view without a copy: the text has to outlive the span, which holds for the literals and
// parameters passed here.
std::span<const BYTE> Bytes(std::string_view text)
{
    return {reinterpret_cast<const BYTE*>(text.data()), text.size()};
}

class FilesTest : public HostTest {
protected:
    std::wstring GlobalData() const { return dataFolder() + L"Global\\Misc\\"; }

    static std::string Content(const CYKStringW& path)
    {
        const auto bytes = Util::FS::ReadWholeFile(path);
        // The marker keeps a file that cannot be read apart from one that is empty.
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
    }

    static void Put(const CYKStringW& path, std::string_view text)
    {
        ASSERT_TRUE(Util::FS::WriteWholeFile(path, Bytes(text))) << path;
    }

    // The names in a folder of the system, for seeing what a failed step left behind.
    static std::vector<std::wstring> Names(const std::wstring& folder)
    {
        std::vector<std::wstring> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().wstring());
        // A directory iterator promises no order, so only sorted lists can be compared.
        std::ranges::sort(names);
        return names;
    }

    // Fails the n-th operation of the kind, counting from 1, and lets all others through.
    void FailNth(FileOperation kind, int n)
    {
        // The count lives in the callback, so each FailNth starts afresh, and other kinds do not
        // advance it. With Move and 1, reads and writes pass, the first move is refused and a
        // second would pass.
        host().files.admit = [kind, n, count = 0](FileOperation operation, const std::wstring&) mutable {
            return operation != kind || ++count != n;
        };
    }
};

TEST_F(FilesTest, KeysResolveBelowTheirFolders)
{
    // Keys ignore case, slashes become backslashes and repeated ones fold into one, while a
    // trailing backslash and the spelling of the rest are kept. So
    // globaldatamisc:Vezzo/xml1//1.xml ends in Vezzo\xml1\1.xml. Dots within or at the start of a
    // name, as in a..b and .hidden, are ordinary characters.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"GlobalDataMisc:Vezzo\\xml1\\1.xml", GlobalData() + L"Vezzo\\xml1\\1.xml"},
        {L"globaldatamisc:Vezzo/xml1//1.xml", GlobalData() + L"Vezzo\\xml1\\1.xml"},
        {L"GlobalDataMisc:Vezzo\\", GlobalData() + L"Vezzo\\"},
        {L"GlobalDataMisc:", GlobalData()},
        {L"GlobalSysTemp:a", dataFolder() + L"Global\\Temp\\a"},
        {L"UserDataMisc:a", dataFolder() + L"Users\\10001\\Misc\\a"},
        {L"USERSYSTEMP:a", dataFolder() + L"Users\\10001\\Temp\\a"},
        {L"UserSysWinTemp:a", dataFolder() + L"Users\\10001\\WinTemp\\a"},
        {L"OSRoot:C:\\windows\\win.ini", L"C:\\windows\\win.ini"},
        {L"osroot:c:/windows/win.ini", L"c:\\windows\\win.ini"},
        {L"C:\\windows\\win.ini", L"C:\\windows\\win.ini"},
        {L"GlobalDataMisc:a..b\\.hidden", GlobalData() + L"a..b\\.hidden"},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(FS::ConvertToPureFile(path), expected) << path;
        EXPECT_TRUE(Util::FS::IsPathNameValid(path)) << path;
    }
}

TEST_F(FilesTest, ANameThatCouldLeaveItsFolderResolvesToNothing)
{
    // Besides plain dot parts, these are names that Windows reads differently from how they look:
    // it drops trailing dots and blanks, takes a second colon as a stream, and finds devices such
    // as NUL even with a suffix. The length 18 is 15 for GlobalDataMisc: and 3 for a, the null and
    // b; without it the text would end at the null and be the valid name a.
    const std::wstring escapes[] = {
        L"GlobalDataMisc:..\\Temp\\a",
        L"GlobalDataMisc:Vezzo\\..\\..\\..\\a",
        L"GlobalDataMisc:Vezzo/../../a",
        L"GlobalDataMisc:Vezzo\\.\\a",
        L"GlobalDataMisc:Vezzo\\.. \\a",
        L"GlobalDataMisc:Vezzo\\...\\a",
        L"GlobalDataMisc:a.\\b",
        L"GlobalDataMisc:\\Windows\\a",
        L"GlobalDataMisc:/Windows/a",
        L"GlobalDataMisc:C:\\Windows\\a",
        L"GlobalDataMisc:a.xml:stream",
        L"GlobalDataMisc:Vezzo\\CON",
        L"GlobalDataMisc:nul.txt",
        L"GlobalDataMisc:Lpt1 .log",
        L"GlobalDataMisc:com9",
        L"GlobalDataMisc:a|b",
        L"GlobalDataMisc:a*",
        L"GlobalDataMisc:a?",
        L"GlobalDataMisc:a\"b",
        L"GlobalDataMisc:a<b>",
        std::wstring(L"GlobalDataMisc:a\0b", 18),
        L"GlobalDataMisc:a\tb",
        L"Unknown:a",
        L"Global\\DataMisc:a",
        L"Vezzomisc:a",
        L"a.xml",
        L"\\Windows\\a",
        L"",
        L"OSRoot:",
        L"OSRoot:relative\\a",
        L"OSRoot:\\\\server\\share\\a",
        L"\\\\?\\C:\\Windows\\a",
        L"OSRoot:C:",
        L"OSRoot:C:\\Windows\\..\\a",
        L"C:\\a\\NUL",
    };
    for (const std::wstring& path : escapes) {
        EXPECT_EQ(FS::ConvertToPureFile(path), L"") << path;
        EXPECT_FALSE(Util::FS::IsPathNameValid(path)) << path;
    }

    // Nothing acts on such a name, not even by creating folders on the way.
    EXPECT_FALSE(Util::FS::WriteWholeFile(L"GlobalDataMisc:new\\..\\..\\escaped.txt", Bytes("x")));
    EXPECT_FALSE(FS::CreateFileW(L"GlobalDataMisc:new\\..\\..\\escaped.txt", FS::OpenMode::Write));
    EXPECT_FALSE(FS::CreateDirectoryW(L"GlobalDataMisc:new\\..\\..\\escaped"));
    // Even the top folder is absent, so each name was refused before the harmless first part, new,
    // was acted on.
    EXPECT_FALSE(std::filesystem::exists(dataFolder() + L"Global"));
}

TEST_F(FilesTest, APlugInsKeysAreSetWhenItStarts)
{
    EXPECT_FALSE(FS::IsDirectoryExist(L"Vezzomisc:"));
    // The root is given without a trailing backslash; resolving puts one between it and the name.
    // Before this call the key is unknown and nothing exists below it.
    host().files.SetRoot(L"Vezzomisc", dataFolder() + L"shipped");
    std::filesystem::create_directories(dataFolder() + L"shipped");

    EXPECT_EQ(FS::ConvertToPureFile(L"VEZZOMISC:a.swf"), dataFolder() + L"shipped\\a.swf");
    EXPECT_TRUE(FS::IsDirectoryExist(L"Vezzomisc:"));
}

TEST_F(FilesTest, WritingCreatesTheFoldersAndTruncates)
{
    const CYKStringW path = L"UserSysTemp:Vezzo\\PersonalImage\\a.bmp";
    // The longer text goes first so that a missing truncation would show, as shortr content. Each
    // file is released at the end of its round, before the path is opened again.
    for (const std::string_view text : {"longer content", "short"}) {
        const ComPtr<IYKFile> file = FS::CreateFileW(path, FS::OpenMode::Write);
        ASSERT_TRUE(file);
        ASSERT_EQ(file->Write(text.data(), static_cast<DWORD>(text.size())), S_OK);
    }
    EXPECT_EQ(Content(path), "short");

    FS::FileStatus status{};
    ASSERT_TRUE(FS::GetStatus(path, &status));
    EXPECT_EQ(status.size, 5u);
    EXPECT_TRUE(FS::IsFileExist(path));
    EXPECT_FALSE(FS::IsDirectoryExist(path));
    EXPECT_TRUE(FS::IsDirectoryExist(L"UserSysTemp:Vezzo\\PersonalImage"));
    EXPECT_FALSE(FS::IsFileExist(L"UserSysTemp:Vezzo\\PersonalImage"));
}

TEST_F(FilesTest, TheModeBitsChooseCreationTruncationAndSharing)
{
    struct Case {
        DWORD mode;
        std::string after;
    };
    // Each writes "ab" at the start of a file that held "12345", or of a new one where "12345" is missing.
    const Case cases[] = {
        {0x1002, "ab"}, {0x9001, "ab"}, {0x9002, "ab"}, {0x3002, "ab345"}, {0x0001, "ab345"}, {0x0002, "ab345"},
    };
    for (const Case& c : cases) {
        const CYKStringW path = L"UserSysTemp:modes\\file.bin";
        Put(path, "12345");
        {
            // The inner block closes the file before its content is read back and it is deleted.
            const ComPtr<IYKFile> file = FS::CreateFileW(path, FS::OpenMode{c.mode});
            ASSERT_TRUE(file) << c.mode;
            ASSERT_EQ(file->Write("ab", 2), S_OK);
        }
        EXPECT_EQ(Content(path), c.after) << c.mode;
        ASSERT_TRUE(FS::DeleteFileW(path));
        const ComPtr<IYKFile> missing = FS::CreateFileW(path, FS::OpenMode{c.mode});
        // Of these modes, only those with 0x1000 create a missing file. On an existing one 0x1000
        // also truncates, unless 0x2000 stands beside it: 0x3002 overwrites two characters of
        // 12345 and leaves ab345.
        EXPECT_EQ(bool(missing), (c.mode & 0x1000) != 0) << c.mode;
    }

    // This is 0x1002 with 0x10 added. While the file is held open, a second open fails even for
    // reading.
    const ComPtr<IYKFile> exclusive = FS::CreateFileW(L"UserSysTemp:modes\\file.bin", FS::OpenMode{0x1012});
    ASSERT_TRUE(exclusive);
    EXPECT_FALSE(FS::CreateFileW(L"UserSysTemp:modes\\file.bin", FS::OpenMode::Read));
}

TEST_F(FilesTest, AFileReadsSeeksAndKnowsItsSize)
{
    Put(L"GlobalDataMisc:a.bin", "0123456789");
    EXPECT_FALSE(FS::CreateFileW(L"GlobalDataMisc:missing.bin", FS::OpenMode::Read));

    // Reading with the open modes of the image code: 0 and 0x20.
    for (const auto mode : {FS::OpenMode{0}, FS::OpenMode::Read}) {
        const ComPtr<IYKFile> file = FS::CreateFileW(L"GlobalDataMisc:a.bin", mode);
        ASSERT_TRUE(file);
        char data[8] = {};
        DWORD read = 0, position = 0, size = 0;
        // Three before the end of ten bytes is position 7, so a read of eight gets only 789 and
        // still succeeds.
        ASSERT_EQ(file->Seek(-3, SEEK_END), S_OK);
        ASSERT_EQ(file->Read(data, sizeof(data), &read), S_OK);
        EXPECT_EQ(std::string(data, read), "789");
        // Reading at the end is a success with zero bytes, so callers have to look at the count
        // and not only at the result.
        ASSERT_EQ(file->Read(data, sizeof(data), &read), S_OK);
        EXPECT_EQ(read, 0u);
        ASSERT_EQ(file->Seek(2, SEEK_SET), S_OK);
        // Relative to the position just set: 2 + 1 gives the 3 checked below.
        ASSERT_EQ(file->Seek(1, SEEK_CUR), S_OK);
        ASSERT_EQ(file->GetPosition(&position), S_OK);
        EXPECT_EQ(position, 3u);
        ASSERT_EQ(file->GetSize(&size), S_OK);
        EXPECT_EQ(size, 10u);
        EXPECT_NE(file->Seek(-1, SEEK_SET), S_OK);
        EXPECT_EQ(file->Seek(0, 7), E_INVALIDARG);
        EXPECT_NE(file->Write("x", 1), S_OK) << "a file opened for reading is not written";
    }
    EXPECT_EQ(Content(L"GlobalDataMisc:a.bin"), "0123456789");
}

TEST_F(FilesTest, ACopyOrMoveReplacesItsTargetInOneStepOrLeavesItAlone)
{
    const CYKStringW source = L"GlobalDataMisc:Vezzo\\new.swf";
    const CYKStringW target = L"GlobalDataMisc:Vezzo\\old.swf";
    const std::wstring folder = GlobalData() + L"Vezzo";
    Put(source, "new");
    Put(target, "old");
    const auto before = Names(folder);

    // A copy reads the source, writes a new file and only then moves it over the target. Whichever
    // step is refused, the target keeps its old content and the new file is cleaned up.
    const std::pair<FileOperation, int> faults[] = {
        {FileOperation::Read, 1}, {FileOperation::Write, 1}, {FileOperation::Move, 1}};
    for (const auto& [kind, n] : faults) {
        FailNth(kind, n);
        EXPECT_FALSE(FS::CopyFileW(source, target));
        EXPECT_EQ(Content(target), "old");
        EXPECT_EQ(Names(folder), before) << "nothing is left beside the target";
    }
    FailNth(FileOperation::Move, 1);
    EXPECT_FALSE(FS::MoveFileW(source, target));
    EXPECT_EQ(Content(target), "old");
    EXPECT_EQ(Content(source), "new");

    // Lifts the injected fault, so the failures that follow come from the missing source alone.
    host().files.admit = nullptr;
    EXPECT_FALSE(FS::CopyFileW(L"GlobalDataMisc:Vezzo\\missing.swf", target));
    EXPECT_FALSE(FS::MoveFileW(L"GlobalDataMisc:Vezzo\\missing.swf", target));
    EXPECT_EQ(Content(target), "old");
    EXPECT_EQ(Names(folder), before);

    ASSERT_TRUE(FS::CopyFileW(source, target));
    EXPECT_EQ(Content(target), "new");
    EXPECT_EQ(Content(source), "new");

    Put(source, "newer");
    // Moving creates the target's folder. It stays behind when the file moves back, which is why
    // the last list contains moved.
    ASSERT_TRUE(FS::MoveFileW(source, L"GlobalDataMisc:Vezzo\\moved\\old.swf"));
    ASSERT_TRUE(FS::MoveFileW(L"GlobalDataMisc:Vezzo\\moved\\old.swf", target));
    EXPECT_EQ(Content(target), "newer");
    EXPECT_FALSE(FS::IsFileExist(source));
    EXPECT_EQ(Names(folder), (std::vector<std::wstring>{L"moved", L"old.swf"}));
}

TEST_F(FilesTest, AWholeFileIsReplacedWholeOrLeftAlone)
{
    const CYKStringW path = L"UserDataMisc:Vezzo\\record.dat";
    Put(path, "first");
    const auto before = Names(dataFolder() + L"Users\\10001\\Misc\\Vezzo");

    // Writing a whole file also goes through a new file and a final move, so a failure in either
    // step leaves the first content and no extra name.
    for (const FileOperation kind : {FileOperation::Write, FileOperation::Move}) {
        FailNth(kind, 1);
        EXPECT_FALSE(Util::FS::WriteWholeFile(path, Bytes("second")));
        EXPECT_EQ(Content(path), "first");
        EXPECT_EQ(Names(dataFolder() + L"Users\\10001\\Misc\\Vezzo"), before);
    }
    host().files.admit = nullptr;
    // Empty content is valid and replaces the file with an empty one; it neither deletes the file
    // nor counts as a failure.
    Put(path, "");
    EXPECT_EQ(Content(path), "");
}

TEST_F(FilesTest, EveryOperationAsksFirst)
{
    // Written before the callback is set, so the file does exist and each false below is due to
    // the refusal.
    Put(L"GlobalDataMisc:a.txt", "abc");
    std::vector<std::pair<FileOperation, std::wstring>> asked;
    host().files.admit = [&asked](FileOperation operation, const std::wstring& path) {
        asked.emplace_back(operation, path);
        return false;
    };

    CYKBuffer hash;
    EXPECT_FALSE(FS::IsFileExist(L"GlobalDataMisc:a.txt"));
    EXPECT_FALSE(FS::IsDirectoryExist(L"GlobalDataMisc:"));
    EXPECT_FALSE(FS::CreateFileW(L"GlobalDataMisc:a.txt", FS::OpenMode::Read));
    EXPECT_FALSE(FS::DeleteFileW(L"GlobalDataMisc:a.txt"));
    EXPECT_FALSE(FS::CreateDirectoryW(L"GlobalDataMisc:sub"));
    EXPECT_FALSE(Util::FS::GetFileHash(L"GlobalDataMisc:a.txt", &hash));
    EXPECT_FALSE(Util::Misc::UpdateFileLastAccessTime(L"GlobalDataMisc:a.txt"));

    const std::wstring file = GlobalData() + L"a.txt";
    // Each call asks once, with the resolved path and not the key. Refreshing the access time
    // counts as a write, and hashing stops at the refused open without asking to read.
    EXPECT_EQ(asked, (std::vector<std::pair<FileOperation, std::wstring>>{
                         {FileOperation::Query, file},
                         {FileOperation::Query, GlobalData()},
                         {FileOperation::Open, file},
                         {FileOperation::Delete, file},
                         {FileOperation::CreateFolder, GlobalData() + L"sub"},
                         {FileOperation::Open, file},
                         {FileOperation::Write, file},
                     }));
    EXPECT_EQ(hash.GetLength(), 0u);

    // A read that fails part of the way leaves the hash as it was.
    hash.SetData(Bytes("kept").data(), 4);
    // The open passes now and the first read fails, so the result must be stored only once the
    // whole file has been hashed.
    FailNth(FileOperation::Read, 1);
    EXPECT_FALSE(Util::FS::GetFileHash(L"GlobalDataMisc:a.txt", &hash));
    EXPECT_EQ(hash, CYKBuffer(Bytes("kept").data(), 4));
    host().files.admit = nullptr;
    EXPECT_TRUE(FS::DeleteFileW(L"GlobalDataMisc:a.txt"));
    EXPECT_FALSE(FS::DeleteFileW(L"GlobalDataMisc:a.txt"));
}

TEST_F(FilesTest, TheHashIsTheFilesMd5)
{
    // An empty file has a valid hash too. 200000 bytes fill exactly 3125 of MD5's 64-byte blocks,
    // so the padding needs a block of its own.
    const std::pair<std::string, std::wstring> cases[] = {
        {"", L"D41D8CD98F00B204E9800998ECF8427E"},
        {"abc", L"900150983CD24FB0D6963F7D28E17F72"},
        {std::string(200000, 'a'), L"561B1994F6BAACD6E5EAF4BAAA12849F"},
    };
    for (const auto& [content, expected] : cases) {
        Put(L"GlobalDataMisc:hashed.bin", content);
        CYKBuffer hash;
        ASSERT_TRUE(Util::FS::GetFileHash(L"GlobalDataMisc:hashed.bin", &hash));
        EXPECT_EQ(hash.GetLength(), Util::FS::kFileHashLength);
        EXPECT_EQ(Util::Encode::EncodeHash(hash), expected) << content.size();
    }
    CYKBuffer untouched;
    // A missing file is a failure, unlike an empty one, and leaves the buffer untouched.
    EXPECT_FALSE(Util::FS::GetFileHash(L"GlobalDataMisc:missing.bin", &untouched));
    EXPECT_EQ(untouched.GetLength(), 0u);
}

TEST_F(FilesTest, PathsSplitIntoFolderNameAndSuffix)
{
    struct Case {
        CYKStringW path, parent, name, suffix;
    };
    const Case cases[] = {
        {L"GlobalDataMisc:Vezzo\\xml1\\1.xml", L"GlobalDataMisc:Vezzo\\xml1\\", L"1.xml", L"xml"},
        {L"GlobalDataMisc:Vezzo\\", L"GlobalDataMisc:", L"", L""},
        {L"GlobalDataMisc:a.tar.gz", L"GlobalDataMisc:", L"a.tar.gz", L"gz"},
        {L"C:/dir/file", L"C:/dir/", L"file", L""},
        {L"plain", L"", L"plain", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Util::FS::GetParentDir(c.path), c.parent) << c.path;
        EXPECT_EQ(Util::FS::GetFileName(c.path), c.name) << c.path;
        EXPECT_EQ(Util::FS::GetFileSuffix(c.path), c.suffix) << c.path;
    }

    // Exactly one backslash joins the parts: none is added after the colon of a key, and a doubled
    // one is reduced.
    EXPECT_EQ(FS::CombineQNC(L"OSRoot:", L"C:\\a.jpg"), L"OSRoot:C:\\a.jpg");
    EXPECT_EQ(FS::CombineQNC(L"UserDataMisc:Vezzo", L"a.jpg"), L"UserDataMisc:Vezzo\\a.jpg");
    EXPECT_EQ(FS::CombineQNC(L"UserDataMisc:Vezzo\\", L"\\a.jpg"), L"UserDataMisc:Vezzo\\a.jpg");

    // Decided by form alone, as none of these files exists. A leading key is needed: the drive
    // letter C: is not one, nor is a colon that comes after a backslash.
    EXPECT_TRUE(FS::IsFileSystemFile(L"UserSysTemp:a"));
    EXPECT_TRUE(FS::IsFileSystemFile(L"OSRoot:C:\\a"));
    EXPECT_FALSE(FS::IsFileSystemFile(L"C:\\a"));
    EXPECT_FALSE(FS::IsFileSystemFile(L"dir\\x:y"));
    EXPECT_FALSE(FS::IsFileSystemFile(L"a.jpg"));
}

TEST_F(FilesTest, TheAccessTimeOfAFileIsRefreshed)
{
    Put(L"GlobalDataMisc:cached.swf", "movie");
    const std::wstring file = GlobalData() + L"cached.swf";
    const auto lastAccess = [&file] {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data);
        // Widened before the shift, because shifting a 32-bit value by 32 is undefined. If the
        // attributes cannot be read, the zeroed data gives 0.
        return (ULONGLONG{data.ftLastAccessTime.dwHighDateTime} << 32) | data.ftLastAccessTime.dwLowDateTime;
    };
    {
        Com::UniqueHandle handle(
            CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        // The file was written a moment ago, so its own time could be too close to the refreshed
        // one to tell them apart. Setting it far back makes the comparison certain.
        const FILETIME longAgo{0, 0x01C07385}; // 2001
        ASSERT_TRUE(SetFileTime(handle.get(), nullptr, &longAgo, nullptr));
    }
    const ULONGLONG before = lastAccess();

    EXPECT_TRUE(Util::Misc::UpdateFileLastAccessTime(file)) << "a plain path, as the refresher gives it";
    EXPECT_GT(lastAccess(), before);
    // Refreshing does not create a missing file; it fails, as it does for an empty path.
    EXPECT_FALSE(Util::Misc::UpdateFileLastAccessTime(GlobalData() + L"missing.swf"));
    EXPECT_FALSE(Util::Misc::UpdateFileLastAccessTime(L""));
}

} // namespace

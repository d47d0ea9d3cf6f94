// The installed player's version as the plug-in reads it, with each of the sandbox's players registered in turn. The
// registration is the prefix's, so these tests leave none behind.
#include "Flash/FlashVersion.h"
#include "Com/Unique.h"
#include "Flash/FlashAvatar.h"
#include "Player/PlayerSetup.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Each test may register a player, and the teardown removes it even when the test has failed.
class FlashVersionTest : public testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(Sandbox::Player::Use(0)); }

    // Keeps COM ready for the whole test; as a member it outlives TearDown.
    Com::Apartment apartment;
};

TEST_F(FlashVersionTest, ReadsTheRegisteredPlayersFileVersionOrNone)
{
    // The numbers are laid out as in a Windows file version, two 16-bit parts to each DWORD. For
    // player 9, 0x90000 is 9.0 and 0x7C'0000 is 124.0, together 9.0.124.0.
    struct Case {
        int major;
        HRESULT result;
        DWORD versionMS;
        DWORD versionLS;
    };
    const Case cases[] = {
        {7, S_OK, 0x70000, 0x13'0000},
        {9, S_OK, 0x90000, 0x7C'0000},
        {8, S_OK, 0x80000, 0x16'0000},
        {0, E_FAIL, 0, 0},
    };
    for (const auto& [major, result, versionMS, versionLS] : cases) {
        SCOPED_TRACE(major);
        ASSERT_TRUE(Sandbox::Player::Use(major));
        // The outputs start with values no case expects. With no player both must come back as 0,
        // so a failed read clears them too.
        DWORD ms = 0xDEAD;
        DWORD ls = 0xBEEF;
        EXPECT_EQ(GetFlashVersion(&ms, &ls), result);
        EXPECT_EQ(ms, versionMS);
        EXPECT_EQ(ls, versionLS);

        // The checked entry answers S_OK whatever it found, and needs nothing of its object.
        CFlashAvatar probe;
        ms = ls = 0xDEAD;
        // With no player this still gives S_OK, so a caller can tell the absence only by the
        // zeros.
        EXPECT_EQ(probe.GetFlashVersionChecked(&ms, &ls), S_OK);
        EXPECT_EQ(ms, versionMS);
        EXPECT_EQ(ls, versionLS);
    }
}

TEST_F(FlashVersionTest, ANullOutputReadsNothing)
{
    DWORD version = 7;
    EXPECT_EQ(GetFlashVersion(nullptr, &version), E_INVALIDARG);
    EXPECT_EQ(GetFlashVersion(&version, nullptr), E_INVALIDARG);
    // The 7 is still there: with either pointer null, the other output is not touched.
    EXPECT_EQ(version, 7u);
    CFlashAvatar probe;
    EXPECT_EQ(probe.GetFlashVersionChecked(&version, nullptr), E_INVALIDARG);
}

// The registry and version readers on a key of the test's own.
TEST_F(FlashVersionTest, AServerKeyWithoutADefaultValueOrAFileWithoutAVersionGivesNone)
{
    constexpr wchar_t kKey[] = L"Software\\VezzoTests\\FlashVersion";
    // Clears what a run that stopped halfway may have left, as a stale default value would spoil
    // the first check.
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    HKEY created = nullptr;
    // Creates the parent key along with InprocServer32, but returns a handle to the inner key
    // only. The parent is opened separately below, since the reader takes it together with the
    // subkey's name.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(kKey) + L"\\InprocServer32").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &created, nullptr),
              ERROR_SUCCESS);
    const Com::UniqueKey server(created);
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &opened), ERROR_SUCCESS);
    const Com::UniqueKey root(opened);

    wchar_t path[MAX_PATH] = L"untouched";
    // A key that has no default value and a key that does not exist give the same error.
    EXPECT_EQ(ReadOcxPathFromRegistry(root.get(), L"InprocServer32", path), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadOcxPathFromRegistry(root.get(), L"Missing", path), ERROR_FILE_NOT_FOUND);

    // A path that fills the buffer is refused rather than cut.
    const std::wstring tooLong(MAX_PATH, L'a');
    // A null value name sets the key's default value. With its terminator the text has MAX_PATH +
    // 1 characters, 261 for a buffer of 260.
    RegSetValueExW(server.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(tooLong.c_str()),
                   static_cast<DWORD>((tooLong.size() + 1) * sizeof(wchar_t)));
    EXPECT_EQ(ReadOcxPathFromRegistry(root.get(), L"InprocServer32", path), ERROR_MORE_DATA);

    const std::wstring plain = (std::filesystem::temp_directory_path() / "VezzoTests-noversion.txt").wstring();
    FILE* file = _wfopen(plain.c_str(), L"wb");
    ASSERT_TRUE(file);
    fputs("no version here", file);
    fclose(file);
    RegSetValueExW(server.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(plain.c_str()),
                   static_cast<DWORD>((plain.size() + 1) * sizeof(wchar_t)));
    ASSERT_EQ(ReadOcxPathFromRegistry(root.get(), L"InprocServer32", path), ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(path), plain);
    DWORD ms = 1;
    DWORD ls = 1;
    // The path is read correctly, but the file is plain text without a version resource. The real
    // player file just after shows that the reader itself works.
    EXPECT_FALSE(ReadFileVersion(path, &ms, &ls));
    EXPECT_TRUE(ReadFileVersion(Sandbox::Player::PlayerFile(8).c_str(), &ms, &ls));
    EXPECT_EQ(ms, 0x80000u);

    DeleteFileW(plain.c_str());
    // Deletes the parent key, and the test's own key goes with it.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VezzoTests");
}

} // namespace

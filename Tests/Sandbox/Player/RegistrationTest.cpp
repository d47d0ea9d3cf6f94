// The players' versions as the plug-in learns them: from the file that the registry names for the player's class, and
// from the control's own version property. The registration is the prefix's, so these tests leave none behind.
#include "Sandbox/Player/PlayerFixture.h"

using namespace PlayerTesting;

namespace {

std::wstring RegisteredFile()
{
    wchar_t value[MAX_PATH * 2]{};
    DWORD size = sizeof(value) - sizeof(wchar_t);
    return RegGetValueW(HKEY_CLASSES_ROOT, Flash::kPlayerServerKey, nullptr, RRF_RT_REG_SZ, nullptr, value, &size) ==
                   ERROR_SUCCESS
               ? value
               : L"";
}

std::optional<std::pair<DWORD, DWORD>> FileVersion(const std::wstring& file)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    std::vector<BYTE> information(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, information.data()) ||
        !VerQueryValueW(information.data(), L"\\", reinterpret_cast<void**>(&fixed), &length))
        return std::nullopt;
    return std::pair(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
}

// The control that COM creates by the player's program identifier, as the plug-in creates it.
std::optional<long> CreatedVersion()
{
    CLSID clsid{};
    ComPtr<IShockwaveFlash> player;
    long version = 0;
    if (FAILED(CLSIDFromProgID(Flash::kPlayerProgId, &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&player))) ||
        FAILED(player->FlashVersion(&version)))
        return std::nullopt;
    return version;
}

class PlayerRegistrationTest : public testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(Sandbox::Player::Use(0)); }

    Com::Apartment apartment;
};

} // namespace

TEST_F(PlayerTest, EachFileCarriesItsOwnVersion)
{
    for (const Sandbox::Player::Build& build : Sandbox::Player::kBuilds) {
        SCOPED_TRACE(build.major);
        EXPECT_EQ(FileVersion(Sandbox::Player::PlayerFile(build.major)), std::pair(build.versionMS, build.versionLS));
        const ComPtr<IShockwaveFlash> control = CreatePlayer(build.major);
        ASSERT_TRUE(control);
        long version = 0;
        ASSERT_HRESULT_SUCCEEDED(control->FlashVersion(&version));
        EXPECT_EQ(static_cast<DWORD>(version), build.versionMS);
    }
}

TEST_F(PlayerRegistrationTest, RegistersTheChosenPlayerOrNone)
{
    for (const int major : {9, 7, 8}) {
        SCOPED_TRACE(major);
        ASSERT_TRUE(Sandbox::Player::Use(major));
        EXPECT_EQ(RegisteredFile(), Sandbox::Player::PlayerFile(major));
        const auto version = FileVersion(RegisteredFile());
        ASSERT_TRUE(version);
        EXPECT_EQ(version->first, static_cast<DWORD>(major) << 16);
        EXPECT_EQ(CreatedVersion(), static_cast<long>(major) << 16);
    }
    ASSERT_TRUE(Sandbox::Player::Use(0));
    EXPECT_EQ(RegisteredFile(), L"");
    EXPECT_EQ(CreatedVersion(), std::nullopt);
    EXPECT_TRUE(Sandbox::Player::Use(0)) << "removing no registration succeeds";
}

TEST_F(PlayerRegistrationTest, NeverReplacesARegistrationOfAnotherPlayer)
{
    ASSERT_TRUE(Sandbox::Player::Use(0));
    const std::wstring other = ProgramFolder() + L"VezzoTests.exe";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT, Flash::kPlayerServerKey, nullptr, REG_SZ, other.c_str(),
                              static_cast<DWORD>((other.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    const auto removeOther =
        Com::ScopeExit([] { RegDeleteTreeW(HKEY_CLASSES_ROOT, L"CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}"); });

    EXPECT_FALSE(Sandbox::Player::Use(9));
    EXPECT_FALSE(Sandbox::Player::Use(0));
    EXPECT_EQ(RegisteredFile(), other);
}

#include "Support/HostTest.h"

#include <filesystem>

namespace {

// Objects of this program and of the host that are alive.
long LiveObjects()
{
    return Com::Module::LiveObjects() + Host::LiveObjects();
}

std::wstring NewDataFolder()
{
    static unsigned count = 0;
    const std::string name = std::string(testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
                             "." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(++count);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "VezzoTests" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.wstring() + L"\\";
}

} // namespace

void HostTest::SetUp()
{
    ASSERT_EQ(LiveObjects(), 0) << "an earlier test left objects alive";
    m_options.dataFolder = NewDataFolder();
    m_options.uin = kSelfUin;
    m_options.clock = Host::Clock::Virtual;
    m_host = std::make_unique<Host::Runtime>(m_options);
}

void HostTest::Restart()
{
    m_host.reset();
    m_host = std::make_unique<Host::Runtime>(m_options);
}

void HostTest::TearDown()
{
    m_host.reset();
    EXPECT_EQ(LiveObjects(), 0) << "COM objects outlived the test";
    std::error_code ignored;
    std::filesystem::remove_all(m_options.dataFolder, ignored);
}

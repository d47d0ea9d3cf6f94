/*
 * Checks what the host says about the client, its version and control bits, and how it gathers
 * temporary folders and takes a new head picture. The folders come from a sink that is asked
 * through the core and answers by calling back into a host service. The pictures are real files
 * written to the test's data folder, so the stored copy can be read back and compared.
 */
#include "Support/HostTest.h"

#include "Sdk/Files.h"

#include <filesystem>
#include <fstream>

namespace {

// Answers the collection of temporary folders with one of its own.
class TempFolderOwner final : public Com::Object<IYKClearTempFileEvent> {
public:
    // Only a reference is kept, so the core has to outlive this sink.
    explicit TempFolderOwner(Host::Core& core) : m_core(core) {}

    STDMETHODIMP OnCollectTempFileInfo() override
    {
        const auto collector = Com::Query<IHostTempFileCollector>(m_core.FindService(__uuidof(IHostTempFileCollector)));
        // The result is ignored on purpose of the check: an empty path must not appear in the
        // collected list, which holds just the second folder.
        collector->AddTempPath(L"");
        return collector->AddTempPath(L"C:\\Temp\\Vezzo");
    }

private:
    Host::Core& m_core;
};

class ClientTest : public HostTest {
protected:
    std::wstring WriteFile(const std::wstring& name, const std::string& content)
    {
        const std::wstring path = dataFolder() + name;
        // Binary mode keeps the bytes unchanged. The unnamed stream closes at the end of this
        // statement, so the file is complete before its path is used.
        std::ofstream(std::filesystem::path(path), std::ios::binary) << content;
        return path;
    }

    int SetHead(const std::wstring& path, CYKStringW* file = nullptr)
    {
        const auto service = Com::Query<IHostCustomHead>(host().core.FindService(__uuidof(IHostCustomHead)));
        const ComPtr<IYKData> head = Util::Data::CreateYKData();
        int result = 0;
        // The call itself succeeds even when the picture is refused. The verdict comes in the
        // result, and strFile is empty unless the picture was accepted.
        EXPECT_EQ(service->SetCustomHead(path.c_str(), head.Get(), &result), S_OK);
        if (file)
            *file = Bag::GetString(head, L"strFile");
        return result;
    }
};

TEST_F(ClientTest, VersionBitsAndTemporaryFolders)
{
    EXPECT_EQ(Version::GetClientVersion(), 125u);
    EXPECT_TRUE(Util::Misc::IsServerControlBitOn(ControlBit::MessageChannel));
    // Clearing one bit must leave the others alone, which is why WindowlessFlash is checked while
    // MessageChannel is off.
    host().client.SetBit(ControlBit::MessageChannel, false);
    EXPECT_FALSE(Util::Misc::IsServerControlBitOn(ControlBit::MessageChannel));
    EXPECT_TRUE(Util::Misc::IsServerControlBitOn(ControlBit::WindowlessFlash));
    host().client.SetBit(ControlBit::MessageChannel, true);
    EXPECT_TRUE(Util::Misc::IsServerControlBitOn(ControlBit::MessageChannel));

    host().core.Advise(__uuidof(IYKClearTempFileEvent), Com::Make<TempFolderOwner>(host().core).Get());
    // The sink adds its folder again on each call, so the second list would hold it twice if the
    // first were kept.
    EXPECT_EQ(host().client.CollectTempPaths(), std::vector<std::wstring>{L"C:\\Temp\\Vezzo"});
    EXPECT_EQ(host().client.CollectTempPaths(), std::vector<std::wstring>{L"C:\\Temp\\Vezzo"})
        << "asked afresh each time";
}

TEST_F(ClientTest, OnlyAnAcceptedJpgBecomesTheHeadPicture)
{
    int changes = 0;
    host().customHead.onChanged = [&] { ++changes; };
    const std::wstring first = WriteFile(L"first.jpg", "\xFF\xD8\xFF\xE0 first");
    const std::wstring second = WriteFile(L"second.jpg", "\xFF\xD8\xFF\xE0 second");
    // The name contains .jpg but does not end with it, and the contents are those of a GIF.
    const std::wstring gif = WriteFile(L"head.jpg.gif", "GIF89a");

    CYKStringW file;
    EXPECT_EQ(SetHead(first, &file), CustomHeadResult::Accepted);
    EXPECT_EQ(file, Host::CustomHead::kFile);
    // The host's name for the picture is turned into a plain path that a file stream can open.
    const std::wstring stored = FS::ConvertToPureFile(Host::CustomHead::kFile);

    EXPECT_EQ(SetHead(gif, &file), CustomHeadResult::NotAJpg);
    EXPECT_EQ(file, L"");
    EXPECT_EQ(SetHead(dataFolder() + L"missing.jpg"), CustomHeadResult::NotAJpg);
    // From here on even a proper picture is refused, so the next call shows that a refusal leaves
    // the stored file alone.
    host().customHead.refusal = CustomHeadResult::NoAnswer;
    EXPECT_EQ(SetHead(second), CustomHeadResult::NoAnswer);

    // After one accepted picture and three refused ones, the file still holds the first and
    // onChanged has run once.
    std::ifstream kept(std::filesystem::path(stored), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "\xFF\xD8\xFF\xE0 first");
    EXPECT_EQ(changes, 1);
}

} // namespace

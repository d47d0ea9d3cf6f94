// The plug-in started by the host from its installed manifest, with the avatar service's HTTP side on loopback and the
// download addresses of the shared files pointed at it. A restart is a new run of the messenger on the same data
// folder, as the next start of the plug-in.
#pragma once

#include "Core/HostAccess.h"
#include "Sdk/Files.h"
#include "Sdk/Stores.h"
#include "Server/HttpServer.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"

#include <gmock/gmock.h>

namespace SharedFileTesting {

inline std::string Text(std::span<const BYTE> bytes)
{
    return {bytes.begin(), bytes.end()};
}

class SharedFileTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        server = std::make_unique<Sandbox::HttpServer>();
        StartPlugin();
    }

    // The server goes first, so that the answers it holds back let the workers end.
    void TearDown() override
    {
        server.reset();
        host().core.StopPlugin();
        HostTest::TearDown();
    }

    void StartPlugin()
    {
        ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
        host().strings.Set(L"Vezzo:VEZZO2_MAINFILM_URL_V2", server->Url("/client?lang=$LANG$"));
        host().strings.Set(L"Vezzo:IDS_VEZZO_SNAPSHOT_URL", server->Url("/snapshot?lang=$LANG$"));
        host().strings.Set(L"Vezzo:IDS_VEZZO_BASEIMAGE_URL", server->Url("/default?type=$TYPE$&lang=$LANG$"));
    }

    void RestartPlugin()
    {
        host().core.StopPlugin();
        Restart();
        StartPlugin();
    }

    // Waits until nothing is under way, so that every download owed has completed.
    void Settle() { ASSERT_TRUE(host().loop.Settle()); }

    // Files by the plug-in's folder keys.
    static void Write(const std::wstring& path, std::string_view content)
    {
        ASSERT_TRUE(
            Util::FS::WriteWholeFile(path, std::span(reinterpret_cast<const BYTE*>(content.data()), content.size())));
    }
    static std::optional<std::string> Read(const std::wstring& path)
    {
        const auto bytes = Util::FS::ReadWholeFile(path);
        return bytes ? std::optional(Text(*bytes)) : std::nullopt;
    }

    // The MD5 digest of the bytes, as the server would announce it.
    static CYKBuffer Md5(std::string_view content)
    {
        const std::wstring scratch = L"GlobalSysTemp:digest";
        Write(scratch, content);
        CYKBuffer hash;
        EXPECT_TRUE(Util::FS::GetFileHash(scratch, &hash));
        FS::DeleteFileW(scratch);
        return hash;
    }

    static ComPtr<IYKData> Section(LPCWSTR name)
    {
        ComPtr<IYKData> section;
        const auto store = Util::Core::GetService<IHostConfigStore>();
        EXPECT_TRUE(store && SUCCEEDED(store->OpenSection(name, StoreScope::Global, &section)));
        return section;
    }

    std::unique_ptr<Sandbox::HttpServer> server;
};

} // namespace SharedFileTesting

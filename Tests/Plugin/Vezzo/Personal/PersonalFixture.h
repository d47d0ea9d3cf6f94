// What the tests of the user's own pictures share: the plug-in started in a host as the messenger starts it, and
// pictures written as a user's files would be, in folders of the operating system.
#pragma once

#include "Include/IContactImageMgr.h"
#include "Sdk/Files.h"
#include "Sdk/Pictures.h"
#include "Services/ISelfImageMgr.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"

#include <filesystem>

namespace PersonalTests {

// A 24-bit BMP of one colour, with a mark in its top-left corner so that no two sizes or colours share a digest.
inline std::vector<BYTE> BmpBytes(LONG width, LONG height, COLORREF colour)
{
    const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    const DWORD pixels = stride * static_cast<DWORD>(height);
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + pixels;
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biSizeImage = pixels;
    std::vector<BYTE> bytes(file.bfSize);
    std::memcpy(bytes.data(), &file, sizeof(file));
    std::memcpy(bytes.data() + sizeof(file), &info, sizeof(info));
    for (LONG y = 0; y < height; ++y) {
        for (LONG x = 0; x < width; ++x) {
            BYTE* p = bytes.data() + file.bfOffBits + y * stride + x * 3;
            const bool mark = x < width / 4 && y >= height * 3 / 4;
            p[0] = mark ? 0 : GetBValue(colour);
            p[1] = mark ? 0 : GetGValue(colour);
            p[2] = mark ? 0 : GetRValue(colour);
        }
    }
    return bytes;
}

class PersonalTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        pictureFolder = dataFolder() + L"Pictures\\";
        std::filesystem::create_directories(pictureFolder);
        // Only a user of the second client shows a picture of his own.
        host().contacts.Self().product = IMProduct::Pelmo;
        ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
        Attach();
    }

    void TearDown() override
    {
        DrainDelayedRelease();
        Detach();
        host().core.StopPlugin();
        HostTest::TearDown();
    }

    // Ends the run and starts the messenger again on the same data.
    void RestartPlugin()
    {
        Detach();
        host().core.StopPlugin();
        Restart();
        host().contacts.Self().product = IMProduct::Pelmo;
        ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
        Attach();
    }

    virtual void Attach()
    {
        images = Com::Query<ISelfImageMgr>(host().core.FindService(__uuidof(ISelfImageMgr)));
        contacts = Com::Query<IContactImageMgr>(host().core.FindService(__uuidof(IContactImageMgr)));
        ASSERT_TRUE(images && contacts);
    }
    virtual void Detach()
    {
        images.Reset();
        contacts.Reset();
    }

    // The operating system's path of a new file of the user's.
    std::wstring WriteFile(const std::wstring& name, std::span<const BYTE> bytes)
    {
        const std::wstring path = pictureFolder + name;
        EXPECT_TRUE(Util::FS::WriteWholeFile(path, bytes));
        return path;
    }

    std::wstring WriteBmp(const std::wstring& name, LONG width, LONG height, COLORREF colour)
    {
        return WriteFile(name, BmpBytes(width, height, colour));
    }

    // A JPG as the host's own conversion writes it.
    std::wstring WriteJpg(const std::wstring& name, COLORREF colour, LONG width = 80, LONG height = 60)
    {
        CYKStringW converted;
        EXPECT_TRUE(Util::Group::ConvertBmpToJpg(WriteBmp(L"source.bmp", width, height, colour), &converted));
        const auto bytes = Util::FS::ReadWholeFile(converted);
        FS::DeleteFileW(converted);
        return bytes ? WriteFile(name, *bytes) : std::wstring();
    }

    static std::wstring DigestOf(const std::wstring& path)
    {
        CYKBuffer hash;
        return Util::FS::GetFileHash(path, &hash) ? Util::Encode::EncodeHash(hash) : std::wstring();
    }

    static std::wstring CopyFolder() { return FS::ConvertToPureFile(L"UserDataMisc:Vezzo\\SelfContactImage"); }

    static std::vector<std::wstring> StoredCopies()
    {
        std::vector<std::wstring> names;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(CopyFolder(), ignored))
            names.push_back(entry.path().filename().wstring());
        std::ranges::sort(names);
        return names;
    }

    // The custom list as (id, file) pairs, newest first.
    std::vector<std::pair<std::wstring, std::wstring>> CustomList()
    {
        std::vector<std::pair<std::wstring, std::wstring>> items;
        ComPtr<IYKArray> list;
        EXPECT_EQ(images->GetImageList(PersonalImageList::Custom, &list), S_OK);
        for (const ComPtr<IYKData>& item : Bag::Items<ComPtr<IYKData>>(list))
            items.emplace_back(Bag::GetString(item, PersonalImageList::ID),
                               Bag::GetString(item, PersonalImageList::File));
        return items;
    }

    struct Added {
        HRESULT result;
        std::wstring id;
        std::wstring file;
        int oldIndex;
    };

    Added Add(const std::wstring& path)
    {
        CYKBSTR id;
        CYKBSTR file;
        int oldIndex = -1;
        const CYKBSTR text(path);
        const HRESULT result = images->AddCustomImage(text, id.Put(), file.Put(), &oldIndex);
        return {result, id.Text(), file.Text(), oldIndex};
    }

    std::wstring pictureFolder;
    ComPtr<ISelfImageMgr> images;
    ComPtr<IContactImageMgr> contacts;
};

} // namespace PersonalTests

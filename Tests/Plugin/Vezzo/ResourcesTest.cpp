// Every text, layout and picture that the plug-in names is shipped with it and loads through the host. The names are
// read from the plug-in's library itself, so that a name added to the code is checked without being listed here; only
// the names that are no shipped resource (files the plug-in downloads or writes) and those with a place to fill are.
#include "Contact/PelmoShowControl.h"
#include "Core/GFUtil.h"
#include "Core/HostAccess.h"
#include "Platform/Host/Ui/UiTest.h"
#include "Sdk/Controls.h"
#include "Sdk/Files.h"
#include "Sdk/Strings.h"
#include "Support/InstalledPlugin.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

namespace {

// The wide texts of the library: runs of printable characters that end in a null character.
std::set<std::wstring> WideTextsOfLibrary()
{
    const std::filesystem::path path = std::filesystem::path(Com::ModulePath(nullptr)).parent_path() / L"Vezzo.dll";
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    constexpr size_t kShortest = 4;
    std::set<std::wstring> texts;
    for (size_t parity = 0; parity < 2; ++parity) {
        std::wstring run;
        for (size_t i = parity; i + 1 < bytes.size(); i += 2) {
            const auto c = static_cast<wchar_t>(static_cast<BYTE>(bytes[i]) | static_cast<BYTE>(bytes[i + 1]) << 8);
            if (c >= 0x20 && c < 0x7F) {
                run += c;
                continue;
            }
            if (c == 0 && run.size() >= kShortest)
                texts.insert(run);
            run.clear();
        }
    }
    return texts;
}

std::vector<std::wstring> Matching(const std::set<std::wstring>& texts, const wchar_t* pattern)
{
    const std::wregex regex(pattern);
    std::vector<std::wstring> found;
    for (const std::wstring& text : texts) {
        if (std::regex_match(text, regex))
            found.push_back(text);
    }
    return found;
}

// A name with a place to fill, and what the code fills it with.
struct Expansion {
    const wchar_t* name;
    std::vector<std::wstring> names;
};

std::vector<std::wstring> Numbered(const wchar_t* format, std::initializer_list<int> numbers)
{
    std::vector<std::wstring> names;
    for (const int number : numbers)
        names.push_back(Format(format, number));
    return names;
}

class ResourcesTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
        // The host's word for a text that a layout names and the strings lack.
        host().journal.onLog = [this](const Host::LogLine& line) {
            if (line.text.find(L"no text for") != std::wstring::npos)
                missingTexts.push_back(line.text);
        };
        texts = WideTextsOfLibrary();
        // The scan found the library's texts at all.
        ASSERT_TRUE(texts.contains(L"IDS_VEZZO_INFO_URL"));
    }

    void TearDown() override
    {
        host().core.StopPlugin();
        DrainDelayedRelease();
        UiTest::TearDown();
    }

    // The names that the code uses, less those that are no resource, with the expansions of those that it formats.
    std::vector<std::wstring> Named(const wchar_t* pattern, const std::vector<Expansion>& expansions,
                                    const std::set<std::wstring>& noResource = {})
    {
        std::vector<std::wstring> names;
        for (const std::wstring& name : Matching(texts, pattern)) {
            if (noResource.contains(name))
                continue;
            if (name.find(L'%') == std::wstring::npos) {
                names.push_back(name);
                continue;
            }
            const auto expansion = std::ranges::find_if(expansions, [&](const Expansion& e) { return name == e.name; });
            EXPECT_NE(expansion, expansions.end()) << "what fills " << testing::PrintToString(name) << "?";
            if (expansion != expansions.end())
                names.insert(names.end(), expansion->names.begin(), expansion->names.end());
        }
        return names;
    }

    std::set<std::wstring> texts;
    std::vector<std::wstring> missingTexts;
};

TEST_F(ResourcesTest, EveryTextThatTheCodeNamesIsInTheStrings)
{
    // The movie's servers by key, of which key 5 shares key 1's.
    const std::vector<Expansion> expansions = {
        {L"VEZZO2_MOVIE_BASE_URL_%d", Numbered(L"VEZZO2_MOVIE_BASE_URL_%d", {0, 1, 2, 3, 4, 6, 7})},
    };
    const std::vector<std::wstring> keys = Named(L"(IDS_|VEZZO2_)[A-Za-z0-9_%]+", expansions);
    EXPECT_GT(keys.size(), 50u);
    for (const std::wstring& key : keys)
        EXPECT_STRNE(TextOf(LoadPluginString(key.c_str())).c_str(), L"") << testing::PrintToString(key);

    // The client's own texts that the plug-in shows.
    const std::vector<std::wstring> clientKeys = Named(L"platform:[A-Za-z0-9_]+", {});
    EXPECT_FALSE(clientKeys.empty());
    for (const std::wstring& key : clientKeys)
        EXPECT_STRNE(TextOf(YKStringBundle::LoadStringW(key)).c_str(), L"") << testing::PrintToString(key);
}

TEST_F(ResourcesTest, EveryLayoutThatTheCodeNamesIsBuiltWithItsTexts)
{
    const auto parent = Util::GF::CreateObject<IGFElement>();
    ASSERT_EQ(parent->Create(nullptr), S_OK);
    const std::vector<std::wstring> layouts = Named(L"[A-Za-z]+\\.xml\\|[A-Za-z0-9_.]+", {});
    EXPECT_GT(layouts.size(), 15u);
    for (const std::wstring& layout : layouts) {
        SCOPED_TRACE(testing::PrintToString(layout));
        const CYKStringW reference = Util::GF::PluginLayout(layout);
        // A window's layout is built without a parent, and a <Style> is applied rather than built.
        bool found = false;
        for (IGFElement* within : {parent.Get(), static_cast<IGFElement*>(nullptr)}) {
            ComPtr<IGFElement> element;
            if (!found && SUCCEEDED(Util::GF::CreateGFElementByXtml(reference, &element, within))) {
                found = true;
                element->Destroy();
            }
        }
        const auto styled = Util::GF::CreateObject<IGFImage>();
        EXPECT_TRUE(found || SUCCEEDED(styled->ApplyStyle(reference.c_str())));
    }
    parent->Destroy();
    EXPECT_THAT(missingTexts, testing::IsEmpty());
}

TEST_F(ResourcesTest, EveryPictureThatTheCodeOrALayoutNamesLoads)
{
    // Files that the plug-in downloads, caches or writes, and the extensions that it adds to such names.
    const std::set<std::wstring> notShipped = {
        L".bmp",
        L".gif",
        L".jpg",
        L"VezzoHeadCrop.jpg",
        L"VezzoHeadPreview.jpg",
        L"vezzo_%lu.jpg",
        L"vezzo%lu\\vezzo_%lu.gif",
        L"%spelmoshow_%lu.gif",
    };
    std::vector<std::wstring> systemPictures;
    for (BYTE index = 0; index < kSysPersonalImageCount; ++index)
        systemPictures.push_back(GetSysPersonalImagePath(index));
    const std::vector<Expansion> expansions = {
        {L"ContactTipsVASFlagExt_ravelle_level%d.png",
         Numbered(L"ContactTipsVASFlagExt_ravelle_level%d.png", {1, 2, 3, 4, 5, 6, 7, 8})},
        {L"%sdefault_PelmoShow_%d.bmp", systemPictures},
    };
    std::vector<std::wstring> pictures = Named(L"[^\"<>|:]*\\.(png|PNG|bmp|gif|jpg)", expansions, notShipped);
    EXPECT_GT(pictures.size(), 20u);
    // The pictures that the layouts name, each under its folder key.
    const std::wregex picture(L"\"(" + Util::Core::GetPluginName() + L"res:[^\"]+)\"");
    for (const wchar_t* file : {L"ContactInfoPanel.xml", L"VezzoHead.xml", L"VezzoPanel.xml"}) {
        const auto xml = Util::FS::ReadWholeFile(GetPluginXtmlKey() + file);
        ASSERT_TRUE(xml) << testing::PrintToString(file);
        const std::wstring text(xml->begin(), xml->end());
        for (std::wsregex_iterator found(text.begin(), text.end(), picture), end; found != end; ++found)
            pictures.push_back((*found)[1]);
    }

    // The code puts a bare name in the plug-in's pictures or its shipped files.
    const std::vector<CYKStringW> folders = {L"", GetPluginResKey(), GetPluginResKey() + L"VASFlag\\",
                                             GetPluginMiscKey()};
    const auto image = Util::GF::CreateObject<IGFImage>();
    for (const std::wstring& name : pictures) {
        const bool loads = std::ranges::any_of(folders, [&](const CYKStringW& folder) {
            return (!folder.empty() || name.find(L':') != std::wstring::npos) &&
                   SUCCEEDED(image->SetPicture(folder + name));
        });
        EXPECT_TRUE(loads) << testing::PrintToString(name);
    }
}

} // namespace

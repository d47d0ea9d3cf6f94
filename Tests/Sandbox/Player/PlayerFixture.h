// A player of the sandbox, loaded from its file beside the test program and created without the registry, with a sink
// on its events. Tests pump the thread's messages to let the movie's calls arrive.
#pragma once

#include "Com/Unique.h"
#include "Player/PlayerSetup.h"
#include "Sdk/Flash.h"

#include <gtest/gtest.h>

#include <wincodec.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace PlayerTesting {

struct Event {
    DISPID dispid;
    // In the order of the event's signature.
    std::vector<std::wstring> arguments;
};

// Hears the events of a control as a container's sink does.
class EventRecorder final : public Com::Object<IDispatch> {
public:
    STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        Event event{dispid, {}};
        // A dispatch call's arguments lie in reverse order.
        for (UINT i = params ? params->cArgs : 0; i-- > 0;) {
            const VARIANT& argument = params->rgvarg[i];
            event.arguments.push_back(argument.vt == VT_BSTR && argument.bstrVal ? argument.bstrVal : L"");
        }
        events.push_back(std::move(event));
        return answer;
    }

    std::vector<Event> events;
    HRESULT answer = S_OK;
};

// The folder of the test program, with its closing backslash.
inline std::wstring ProgramFolder()
{
    const std::wstring program = Sandbox::Player::PlayerFile(9);
    return program.substr(0, program.find_last_of(L'\\') + 1);
}

// The sandbox's staged files: "Vezzo\misc\..." and "Service\items\...".
inline std::wstring SandboxFile(const std::wstring& relative)
{
    return ProgramFolder() + L"Sandbox\\" + relative;
}

// Rows from the top.
struct Pixels {
    SIZE size{};
    std::vector<DWORD> rows;
    DWORD At(int x, int y) const { return rows[y * size.cx + x]; }
    DWORD Rgb(int x, int y) const { return At(x, y) & 0xFFFFFF; }
};

// A PNG file's pixels as 0xAARRGGBB, read with the Windows imaging component rather than the player's own decoder.
inline Pixels ReadPng(const std::wstring& file)
{
    Pixels pixels;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    UINT width = 0;
    UINT height = 0;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) ||
        FAILED(factory->CreateDecoderFromFilename(file.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnLoad,
                                                  &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) || FAILED(factory->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                     WICBitmapPaletteTypeCustom)) ||
        FAILED(converter->GetSize(&width, &height)))
        return pixels;
    pixels.size = {static_cast<LONG>(width), static_cast<LONG>(height)};
    pixels.rows.resize(width * height);
    converter->CopyPixels(nullptr, width * 4, width * height * 4, reinterpret_cast<BYTE*>(pixels.rows.data()));
    return pixels;
}

inline std::string ReadBytes(const std::wstring& file)
{
    std::string bytes;
    if (FILE* stream = _wfopen(file.c_str(), L"rb")) {
        char chunk[4096];
        for (size_t read; (read = fread(chunk, 1, sizeof(chunk), stream)) > 0;)
            bytes.append(chunk, read);
        fclose(stream);
    }
    return bytes;
}

inline void WriteBytes(const std::wstring& file, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    FILE* stream = _wfopen(file.c_str(), L"wb");
    ASSERT_TRUE(stream);
    fwrite(bytes.data(), 1, bytes.size(), stream);
    fclose(stream);
}

// A data folder that holds every item of the sandbox's service as the plug-in's cache lays items out:
// "<item % 100>\<item>-<file layer>.swf".
class ItemCache {
public:
    ItemCache()
    {
        static unsigned count = 0;
        m_folder = (std::filesystem::temp_directory_path() / "VezzoTests" /
                    ("PlayerCache." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(++count)))
                       .wstring() +
                   L"\\";
        std::filesystem::remove_all(m_folder);
        for (const auto& entry : std::filesystem::directory_iterator(SandboxFile(L"Service\\items"))) {
            const std::wstring name = entry.path().stem().wstring();
            const unsigned item = std::stoul(name);
            const std::wstring target = m_folder + std::to_wstring(item % 100) + L"\\" + name + L".swf";
            std::filesystem::create_directories(std::filesystem::path(target).parent_path());
            std::filesystem::copy_file(entry.path(), target);
        }
    }
    ItemCache(const ItemCache&) = delete;
    ~ItemCache()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    const std::wstring& Folder() const { return m_folder; }
    std::wstring Write(const std::wstring& name, const std::string& content) const
    {
        WriteBytes(m_folder + name, content);
        return m_folder + name;
    }

private:
    std::wstring m_folder;
};

class PlayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        player = CreatePlayer(9);
        ASSERT_TRUE(player);
        test = Com::Query<ISandboxPlayer>(player);
        ASSERT_TRUE(test);
        const auto container = Com::Query<IConnectionPointContainer>(player);
        const auto info = Com::Query<IProvideClassInfo2>(player);
        GUID events{};
        ASSERT_TRUE(container && info && SUCCEEDED(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events)));
        ASSERT_HRESULT_SUCCEEDED(container->FindConnectionPoint(events, &m_point));
        ASSERT_HRESULT_SUCCEEDED(m_point->Advise(recorder.Get(), &m_cookie));
    }

    void TearDown() override
    {
        if (m_point)
            m_point->Unadvise(m_cookie);
        m_point.Reset();
        test.Reset();
        player.Reset();
        Pump();
        for (const HMODULE module : m_modules)
            FreeLibrary(module);
    }

    // Creates a control from the file of that major version, as COM would from the registry.
    ComPtr<IShockwaveFlash> CreatePlayer(int major)
    {
        const HMODULE module = LoadLibraryW(Sandbox::Player::PlayerFile(major).c_str());
        if (!module)
            return nullptr;
        m_modules.push_back(module);
        using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
        const auto get =
            reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
        ComPtr<IClassFactory> factory;
        ComPtr<IShockwaveFlash> created;
        if (!get || FAILED(get(Flash::kPlayerClass, IID_PPV_ARGS(&factory))) ||
            FAILED(factory->CreateInstance(nullptr, IID_PPV_ARGS(&created))))
            return nullptr;
        return created;
    }

    static void Pump()
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    // The FlashCall requests that arrived, which are then forgotten.
    std::vector<std::wstring> TakeCalls()
    {
        Pump();
        std::vector<std::wstring> calls;
        for (const Event& event : recorder->events) {
            if (event.dispid == Flash::Event::FlashCall && event.arguments.size() == 1)
                calls.push_back(event.arguments[0]);
        }
        recorder->events.clear();
        return calls;
    }

    std::wstring Value(const std::wstring& name)
    {
        CYKBSTR value;
        EXPECT_HRESULT_SUCCEEDED(test->GetValue(MakeYKBSTR(name), value.Put()));
        return value.Text();
    }

    // What the player draws through IViewObject, as a windowless host has it drawn.
    Pixels Draw(SIZE size = Sandbox::Player::kAvatarSize)
    {
        Pixels pixels;
        pixels.size = size;
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(info.bmiHeader), size.cx, -size.cy, 1, 32, BI_RGB};
        void* bits = nullptr;
        const Com::UniqueGdi<HBITMAP> bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        const Com::UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
        const auto selected = Com::SelectInto(dc.get(), bitmap.get());
        const RECTL bounds{0, 0, size.cx, size.cy};
        EXPECT_HRESULT_SUCCEEDED(Com::Query<IViewObject>(player)->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr,
                                                                       dc.get(), &bounds, nullptr, nullptr, 0));
        GdiFlush();
        const auto* first = static_cast<const DWORD*>(bits);
        pixels.rows.assign(first, first + size.cx * size.cy);
        return pixels;
    }

    HRESULT Call(const std::wstring& request)
    {
        CYKBSTR response;
        return player->CallFunction(MakeYKBSTR(request), response.Put());
    }

    HRESULT Load(int layer, const std::wstring& movie) { return player->LoadMovie(layer, MakeYKBSTR(movie)); }

    // The avatar movie, initialised as the plug-in initialises it, with the cache's folder as its base.
    void StartAvatar(const std::wstring& xml, const std::wstring& functionXml = L"_blank")
    {
        ASSERT_HRESULT_SUCCEEDED(Load(0, SandboxFile(L"Vezzo\\misc\\vezzo2.0_clientV2.swf")));
        ASSERT_HRESULT_SUCCEEDED(Call(L"<invoke name=\"initFlash\" returntype=\"xml\"><arguments><string>" + xml +
                                      L"</string><string>" + functionXml +
                                      L"</string><string>10001</string><true/><string>http://market/</string><true/>"
                                      L"<string>" +
                                      cache.Folder() +
                                      L"</string><true/><number>140</number><number>226</number><number>140</number>"
                                      L"<number>226</number><number>0</number><number>0</number><number>100</number>"
                                      L"<number>100</number><number>1767000000</number></arguments></invoke>"));
    }

    ComPtr<IShockwaveFlash> player;
    ComPtr<ISandboxPlayer> test;
    ComPtr<EventRecorder> recorder = Com::Make<EventRecorder>();
    ItemCache cache;

private:
    Com::Apartment m_apartment;
    std::deque<HMODULE> m_modules;
    DWORD m_cookie = 0;
    ComPtr<IConnectionPoint> m_point;
};

inline std::wstring Notify(int code, std::initializer_list<int> values = {})
{
    std::wstring request =
        L"<invoke name=\"notify\" returntype=\"xml\"><arguments><number>" + std::to_wstring(code) + L"</number>";
    for (const int value : values)
        request += L"<number>" + std::to_wstring(value) + L"</number>";
    return request + L"</arguments></invoke>";
}

} // namespace PlayerTesting

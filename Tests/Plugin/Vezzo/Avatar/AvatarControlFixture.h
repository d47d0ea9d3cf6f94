// The avatar control in a frame of the real host, with the plug-in started from its installation and the sandbox's
// player registered. The player's windowless element records what the movie is asked; the file manager is scripted,
// so that a test says whether a user's avatar files are complete and what his avatar's style is.
#pragma once

#include "Plugin/Vezzo/Flash/FlashFixture.h"

#include "Avatar/FlashAvatarControl.h"
#include "Flash/FlashAvatar.h"
#include "Host/Ui/Automation.h"
#include "Player/PlayerSetup.h"
#include "Sdk/Report.h"
#include "Services/IVezzoFileMgr.h"

#include <tinyxml.h>

namespace AvatarTesting {

using namespace FlashTesting;

constexpr DWORD kFriend = 20002;

class ScriptedFileMgr final : public Com::Object<IVezzoFileMgr> {
public:
    STDMETHODIMP UpdateVezzo(DWORD, BOOL) override { return S_OK; }
    STDMETHODIMP GetGifFile(DWORD, BSTR*, BOOL*) override { return E_FAIL; }
    STDMETHODIMP GetGifOrDefault(DWORD, BSTR*) override { return S_OK; }
    STDMETHODIMP ShowFlashVersionOldTip(IYKMsgPack**) override { return E_NOTIMPL; }
    STDMETHODIMP CheckFlashVersion(BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetVezzo2XmlFiles(DWORD, BSTR* avatarXml, BSTR* functionXml, BOOL* isComplete) override
    {
        *isComplete = complete;
        if (complete) {
            HandOutText(L"GlobalDataMisc:Vezzo\\20002.xml", avatarXml);
            HandOutText(L"GlobalDataMisc:Vezzo\\20002_func.xml", functionXml);
        }
        return S_OK;
    }
    STDMETHODIMP GetUserStyle(DWORD, DWORD* value) override
    {
        *value = style;
        return S_OK;
    }
    STDMETHODIMP GetXmlInfo(DWORD, DWORD* avatarTimeStamp, DWORD* functionTimeStamp) override
    {
        *avatarTimeStamp = 111;
        *functionTimeStamp = 222;
        return S_OK;
    }

    BOOL complete = FALSE;
    DWORD style = 0;
};

// Hears the report GUIDs announced at the host's report point, in order.
class Reports final : public Com::Object<IReportExt> {
public:
    STDMETHODIMP OnReport(LPCWSTR report) override
    {
        heard.push_back(report);
        return S_OK;
    }

    std::vector<std::wstring> heard;
};

// The avatar control with what its wrapper would set.
class TestControl final : public CFlashAvatarControl {
public:
    void SetUp(DWORD uin, int scene, int sizeState = 0, int winState = 0)
    {
        m_uin = uin;
        m_scene = scene;
        m_sizeState = sizeState;
        m_winState = winState;
    }
    using CFlashAvatarControl::ApplyStretchSize;
    using CFlashAvatarControl::Layout;
    using CFlashAvatarControl::OnTimer_DelayLoad;
};

// An ASCII name of the request's XML.
inline std::wstring Narrow(const char* text)
{
    return std::wstring(text, text + std::strlen(text));
}

// The texts of a movie request's arguments in order; "true" and "false" for flags.
inline std::vector<std::wstring> ArgumentsOf(const std::wstring& request)
{
    std::vector<std::wstring> texts;
    TiXmlDocument document;
    if (!MovieCall::Parse(document, request) || !document.RootElement())
        return texts;
    for (const TiXmlElement* argument : MovieCall::Arguments(document.RootElement()->FirstChildElement("arguments")))
        texts.push_back(argument->FirstChild() ? MovieCall::TextOf(argument) : Narrow(argument->Value()));
    return texts;
}

inline std::wstring FunctionOf(const std::wstring& request)
{
    TiXmlDocument document;
    if (!MovieCall::Parse(document, request) || !document.RootElement())
        return {};
    const char* name = document.RootElement()->Attribute("name");
    return name ? Narrow(name) : std::wstring();
}

class AvatarControlTest : public FlashTest {
protected:
    void SetUp() override
    {
        FlashTest::SetUp();
        ASSERT_TRUE(Sandbox::Player::Use(9));
        UseFakeWindowless();
        UseWindowless(true);
        files = Com::Make<ScriptedFileMgr>();
        host().core.SetService(__uuidof(IVezzoFileMgr), files.Get());
        business = Com::Make<FakeBusiness>();
        automation = std::make_unique<Host::Automation>(host().loop, host().ui);
        frame = Util::GF::CreateObject<IGFFrame>();
        frame->SetName(L"Chat");
        frame->SetBounds({300, 100, 700, 500});
        frame->Create(nullptr);
        frame->Show(SW_SHOW);
        host().loop.Pump();
    }

    void TearDown() override
    {
        if (control)
            control->Destroy();
        control.Reset();
        if (frame)
            frame->Destroy();
        frame.Reset();
        business.Reset();
        host().loop.Pump();
        DrainDelayedRelease();
        automation.reset();
        host().core.SetService(__uuidof(IVezzoFileMgr), nullptr);
        files.Reset();
        FlashTest::TearDown();
        EXPECT_TRUE(Sandbox::Player::Use(0));
    }

    // A control of that size in the frame, as its wrapper sets it up and creates it.
    HRESULT Place(DWORD uin, int scene, SIZE size = {140, 226}, int sizeState = 0, int winState = 0)
    {
        control = Com::Make<TestControl>();
        control->SetUp(uin, scene, sizeState, winState);
        control->SetBusiness(business.Get());
        control->SetPosition({20, 20});
        control->SetSize(size);
        return control->Create(frame.Get());
    }

    // Past the delay, so that the movie is built.
    void BuildMovie() { host().loop.Advance(CFlashAvatarControl::kDelayLoadMs); }

    CFlashAvatar* Avatar() const
    {
        CFlashAvatar* avatar = nullptr;
        control->GetAvatar(&avatar);
        return avatar;
    }

    ComPtr<IFlashEngine> Engine() const
    {
        ComPtr<IFlashEngine> engine;
        if (CFlashAvatar* avatar = Avatar())
            avatar->GetEngine(&engine);
        return engine;
    }

    ComPtr<IGFImage> Still() const { return Util::GF::GetChildElement<IGFImage>(control.Get(), L"SnapShot"); }

    // The requests of the movie since the last look.
    Calls Requests() { return windowless ? windowless->TakeRequests() : Calls(); }

    // The first request to that movie function among those.
    static std::vector<std::wstring> Find(const Calls& requests, const std::wstring& function)
    {
        for (const std::wstring& request : requests) {
            if (FunctionOf(request) == function)
                return ArgumentsOf(request);
        }
        return {};
    }

    // Every "attachEnv" as "name=value", in order.
    static std::vector<std::wstring> Variables(const Calls& requests)
    {
        std::vector<std::wstring> variables;
        for (const std::wstring& request : requests) {
            if (FunctionOf(request) == L"attachEnv") {
                const auto arguments = ArgumentsOf(request);
                variables.push_back(arguments.at(0) + L"=" + (arguments.size() > 1 ? arguments[1] : L""));
            }
        }
        return variables;
    }

    ComPtr<ScriptedFileMgr> files;
    ComPtr<FakeBusiness> business;
    std::unique_ptr<Host::Automation> automation;
    ComPtr<IGFFrame> frame;
    ComPtr<TestControl> control;
};

} // namespace AvatarTesting

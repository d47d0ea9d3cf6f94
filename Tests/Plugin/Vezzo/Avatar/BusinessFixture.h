// The avatar control as the host places it in a chat window with the friend, linked to its business object, with the
// plug-in started from its installation and the sandbox's player registered. The player's windowless element records
// what the movies are asked; the file manager, the face actions and the contact images are scripted, and so are the
// report extension and a route filter below the plug-in's, which record what reaches them.
#pragma once

#include "Plugin/Vezzo/Avatar/AvatarControlFixture.h"
#include "Plugin/Vezzo/Avatar/ChatAvatar.h"

#include "Host/Base/Timers.h"
#include "Include/IContactImageMgr.h"
#include "Sdk/Report.h"
#include "Services/IYKVezzoActionMgr.h"

namespace BusinessTesting {

using namespace AvatarTesting;

constexpr DWORD kOther = 30003;
// A message that holds this text plays the face action kSmileFace.
inline constexpr wchar_t kSmile[] = L"/smile";
constexpr int kSmileFace = 7;

class ScriptedActions final : public Com::Object<IYKVezzoActionMgr> {
public:
    STDMETHODIMP UpdateCharFaceMapXml(DWORD, IYKBuffer*) override { return S_OK; }
    STDMETHODIMP GetActionFaceFromMsg(IYKData* message, DWORD, int* face) override
    {
        if (Host::PlainText(Util::Msg::GetMsgPack(message).Get()).find(kSmile) != std::wstring::npos)
            *face = kSmileFace;
        return S_OK;
    }
    STDMETHODIMP HasUserActionFace(int, DWORD, BOOL*) override { return S_OK; }
    STDMETHODIMP GetUserActionFace(DWORD uin, std::vector<DWORD>*, BOOL force) override
    {
        reloads.push_back({uin, force});
        return S_OK;
    }
    STDMETHODIMP IsFaceActionEnabled(BOOL* on) override
    {
        *on = enabled;
        return S_OK;
    }
    STDMETHODIMP GetLocalCharFaceInfo(DWORD*, IYKBuffer**) override { return E_NOTIMPL; }

    BOOL enabled = TRUE;
    std::vector<std::pair<DWORD, BOOL>> reloads;
};

class ScriptedImages final : public Com::Object<IContactImageMgr> {
public:
    STDMETHODIMP GetDisplayImageType(DWORD, BYTE* type) override
    {
        *type = ImageType::Avatar;
        return S_OK;
    }
    STDMETHODIMP IsPelmoUser(DWORD, BOOL*) override { return E_FAIL; }
    STDMETHODIMP SetSelfContactImage(BYTE, IYKData*) override { return S_OK; }
    STDMETHODIMP UpdateContactImage(DWORD uin, BOOL force) override
    {
        updates.push_back({uin, force});
        if (during)
            std::exchange(during, nullptr)();
        return S_OK;
    }
    STDMETHODIMP GetContactData(DWORD, IYKData**) override { return E_FAIL; }
    STDMETHODIMP SetImageType(DWORD, BYTE) override { return S_OK; }
    STDMETHODIMP Commit() override { return S_OK; }

    std::vector<std::pair<DWORD, BOOL>> updates;
    // Runs inside the next update.
    std::function<void()> during;
};

// A filter that the host asks after the plug-in's.
class LowerRouteFilter final : public Com::Object<IYKDataRouteFilter> {
public:
    STDMETHODIMP OnRouteData(LPCWSTR, IYKData* data, IYKData*) override
    {
        links.push_back(Bag::Get<GUID>(data, L"guidLink"));
        return S_OK;
    }

    std::vector<GUID> links;
};

class BusinessTest : public FlashTest {
protected:
    void SetUp() override
    {
        FlashTest::SetUp();
        ASSERT_TRUE(Sandbox::Player::Use(9));
        host().core.SetClass(__uuidof(IGFFlashElement), [this] {
            movies.push_back(Com::Make<FakeFlashElement>());
            return ComPtr<IUnknown>(Com::Query<IUnknown>(movies.back().Get()));
        });
        UseWindowless(true);
        files = Com::Make<ScriptedFileMgr>();
        actions = Com::Make<ScriptedActions>();
        images = Com::Make<ScriptedImages>();
        reports = Com::Make<Reports>();
        lowerFilter = Com::Make<LowerRouteFilter>();
        host().core.SetService(__uuidof(IVezzoFileMgr), files.Get());
        host().core.SetService(__uuidof(IYKVezzoActionMgr), actions.Get());
        host().core.SetService(__uuidof(IContactImageMgr), images.Get());
        host().core.Advise(__uuidof(IReportExt), reports.Get());
        host().core.Advise(
            __uuidof(IYKDataRouteFilter), lowerFilter.Get(),
            Util::Data::CreateYKData({{kLinkRoute, CYKStringW(L"route")}, {L"level", CYKStringW(L"100")}}).Get());
        host().contacts.Add(kFriend).vasFlags.insert(VasFlag::Avatar);
        host().contacts.Add(kOther);
        frame = OpenChatWindow(host(), kFriend);
        host().loop.Pump();
        automation = std::make_unique<Host::Automation>(host().loop, host().ui);
        automation->MoveAway();
    }

    void TearDown() override
    {
        Remove();
        automation.reset();
        if (frame)
            frame->Destroy();
        frame.Reset();
        host().loop.Pump();
        DrainDelayedRelease();
        host().core.Unadvise(__uuidof(IReportExt), reports.Get());
        host().core.Unadvise(__uuidof(IYKDataRouteFilter), lowerFilter.Get());
        for (const GUID& service : {__uuidof(IVezzoFileMgr), __uuidof(IYKVezzoActionMgr), __uuidof(IContactImageMgr)})
            host().core.SetService(service, nullptr);
        files.Reset();
        actions.Reset();
        images.Reset();
        reports.Reset();
        lowerFilter.Reset();
        movies.clear();
        FlashTest::TearDown();
        EXPECT_TRUE(Sandbox::Player::Use(0));
    }

    // The wrapper and its business object, linked and set up as the contact's picture places them, in the frame; with
    // tools, the refresh button, the function panel and the menu are switched on.
    HRESULT Place(DWORD uin, int scene = AvatarScene::ChatWindow, bool tools = false)
    {
        Remove();
        const HRESULT created = PlaceChatAvatar(
            frame.Get(),
            {.uin = uin, .scene = scene, .refreshButton = tools, .funcPanel = tools, .rightButtonMenu = tools}, wrapper,
            business);
        host().loop.Pump();
        return created;
    }

    // As the contact's picture drops them.
    void Remove()
    {
        DropChatAvatar(wrapper, business);
        host().loop.Pump();
        DrainDelayedRelease();
    }

    // The movie built after the delay, its report that it has drawn the avatar, and the business object's second.
    void ShowMovie()
    {
        host().loop.Advance(CFlashAvatarControl::kDelayLoadMs);
        ASSERT_TRUE(Movie());
        Movie()->SendCall(Invoke(L"notify", L"<number>2004</number>"));
        host().loop.Advance(CVezzoBusiness::kShowDelayMs);
    }

    CFlashAvatar* Avatar() const
    {
        CFlashAvatar* avatar = nullptr;
        wrapper->GetAvatar(&avatar);
        return avatar;
    }

    // The element of the avatar movie that stands.
    FakeFlashElement* Movie() const
    {
        ComPtr<IFlashEngine> engine;
        if (CFlashAvatar* avatar = Avatar())
            avatar->GetEngine(&engine);
        ComPtr<IUnknown> control;
        if (engine)
            engine->GetControl(&control);
        const ComPtr<IUnknown> identity = Com::Query<IUnknown>(control);
        for (const ComPtr<FakeFlashElement>& movie : movies) {
            if (identity && Com::Query<IUnknown>(movie.Get()).Get() == identity.Get())
                return movie.Get();
        }
        return nullptr;
    }

    ComPtr<IGFImage> Still() const { return Util::GF::GetChildElement<IGFImage>(wrapper.Get(), L"SnapShot"); }

    // The arguments of each "notify" that the movie has been sent since the last look, one line each: "1004 4".
    std::vector<std::wstring> Notices()
    {
        std::vector<std::wstring> notices;
        FakeFlashElement* movie = Movie();
        if (!movie)
            return notices;
        for (const std::wstring& request : movie->TakeRequests()) {
            if (FunctionOf(request) != L"notify")
                continue;
            std::wstring line;
            for (const std::wstring& argument : ArgumentsOf(request))
                line += (line.empty() ? L"" : L" ") + argument;
            notices.push_back(line);
        }
        return notices;
    }

    DWORD Counter(DWORD report, LPCWSTR key) { return host().dataReports.Value(report, key); }

    // The texts of the tips in the chat with the friend, oldest first.
    std::vector<std::wstring> Tips() { return ChatTips(host(), kFriend); }

    const Host::ChatTip* LastTip()
    {
        const Host::ChatSession* session = host().chats.Find(kFriend);
        return session && !session->tips.empty() ? &session->tips.rbegin()->second : nullptr;
    }

    void FireUpdate(DWORD uin, std::initializer_list<std::pair<LPCWSTR, YKValue>> result)
    {
        const ComPtr<IYKData> bag = Util::Data::CreateYKData(result);
        host().core.Fire<IVezzoUpdateExt>([&](IVezzoUpdateExt* sink) { sink->OnVezzoUpdateEvent(uin, bag.Get()); });
    }

    void FireImageChange(DWORD uin, long eventType)
    {
        const CYKBSTR file(L"GlobalDataMisc:Vezzo\\20002.gif");
        host().core.Fire<IVezzoEvtExt>([&](IVezzoEvtExt* sink) { sink->OnImageChangeEvent(uin, eventType, file); });
    }

    ComPtr<ScriptedFileMgr> files;
    ComPtr<ScriptedActions> actions;
    ComPtr<ScriptedImages> images;
    ComPtr<Reports> reports;
    ComPtr<LowerRouteFilter> lowerFilter;
    std::vector<ComPtr<FakeFlashElement>> movies;
    std::unique_ptr<Host::Automation> automation;
    ComPtr<IGFFrame> frame;
    ComPtr<CVezzoUIWrapper> wrapper;
    ComPtr<CVezzoBusiness> business;
};

} // namespace BusinessTesting

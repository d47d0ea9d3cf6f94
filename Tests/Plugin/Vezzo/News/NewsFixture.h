// The plug-in started by the host from its installed manifest, with contacts who have the avatar, a frame to place
// the news line in, and the message-channel records written into the host's store as the message channel writes them.
// The host's redraw requests and the click reports are noted.
#pragma once

#include "Core/HostAccess.h"
#include "Core/ReportHelper.h"
#include "Host/Ui/Automation.h"
#include "Sdk/Report.h"
#include "Sdk/Slots.h"
#include "Services/IVezzoMsgChannelMgr.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"

#include <gmock/gmock.h>

namespace News {

class Reports final : public Com::Object<IReportExt> {
public:
    STDMETHODIMP OnReport(LPCWSTR report) override
    {
        heard.push_back(report);
        return S_OK;
    }
    std::vector<std::wstring> heard;
};

// What the plug-in asked the host to read again.
struct Redraw {
    GUID point;
    GUID element;
    std::wstring key;
    DWORD uin;
    bool operator==(const Redraw&) const = default;
};

inline constexpr GUID kContactNodeProvider = Com::Guid("{9C57EEA0-F435-40DD-8DF0-367137263DB2}");

// The stored record itself, as every reader gets it; stands in while no message channel is installed.
class StoreChannel final : public Com::Object<IVezzoMsgChannelMgr> {
public:
    explicit StoreChannel(Host::Runtime& host) : m_host(host) {}
    STDMETHODIMP UpdateMsgChannelInfo() override { return S_OK; }
    STDMETHODIMP HasNewInfo(DWORD, BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMsgChannelInfo(DWORD uin, IYKData** record) override
    {
        const auto store = m_host.stores.Store(m_host.core.PluginName(), L"VezzoMsgChannel", StoreScope::User);
        return store ? store->OpenRecord(uin, record) : E_FAIL;
    }

private:
    Host::Runtime& m_host;
};

struct NewsItem {
    std::wstring title = L"Spring outfit";
    std::wstring text = L"Amy wears the new jacket";
    std::wstring titleUrl = L"https://news.vezzo.invalid/title";
    std::wstring textUrl = L"https://news.vezzo.invalid/text";
    DWORD type = 3;
    // Seconds before the server's now.
    DWORD age = 3600;
};

class NewsTest : public HostTest {
protected:
    static constexpr DWORD kFriend = 20001;
    // Has no avatar.
    static constexpr DWORD kOther = 20002;
    static constexpr __time64_t kNow = 1'767'000'000;

    void SetUp() override
    {
        HostTest::SetUp();
        Start();
    }

    void TearDown() override
    {
        Stop();
        HostTest::TearDown();
    }

    void Start()
    {
        host().loop.SetServerTime(kNow);
        host().contacts.Self().vasFlags.insert(VasFlag::Avatar);
        host().contacts.Add(kFriend).vasFlags.insert(VasFlag::Avatar);
        host().contacts.Add(kOther);
        BeforeStart();
        automation = std::make_unique<Host::Automation>(host().loop, host().ui);
        ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
        if (!host().core.FindService(__uuidof(IVezzoMsgChannelMgr))) {
            channel = Com::Make<StoreChannel>(host());
            host().core.SetService(__uuidof(IVezzoMsgChannelMgr), channel.Get());
        }
        reports = Com::Make<Reports>();
        host().core.Advise(__uuidof(IReportExt), reports.Get());
        host().core.onNotifyExtension = [this](REFGUID point, REFGUID element, const std::wstring& key, IYKData* data) {
            redraws.push_back({point, element, key, Bag::Get<DWORD>(data, L"dwUin")});
        };
        provider = Com::Query<IPluginComponentExt>(host().core.FindService(kContactNodeProvider));
        ASSERT_TRUE(provider);
        frame = Util::GF::CreateObject<IGFFrame>();
        frame->SetName(L"News");
        frame->SetBounds({200, 100, 760, 400});
        frame->Create(nullptr);
        frame->Show(SW_SHOW);
        host().loop.Pump();
    }

    void Stop()
    {
        if (frame)
            frame->Destroy();
        frame.Reset();
        host().loop.Pump();
        DrainDelayedRelease();
        host().core.onNotifyExtension = nullptr;
        host().core.Unadvise(__uuidof(IReportExt), reports.Get());
        host().core.SetService(__uuidof(IVezzoMsgChannelMgr), nullptr);
        provider.Reset();
        host().core.StopPlugin();
        channel.Reset();
        reports.Reset();
        automation.reset();
    }

    // What a test needs of the host before the plug-in starts.
    virtual void BeforeStart() {}

    // As a new run of the messenger on the same data.
    void RestartHost()
    {
        Stop();
        host().stores.Save();
        Restart();
        Start();
    }

    ComPtr<IYKData> Record(DWORD uin)
    {
        ComPtr<IYKData> record;
        if (const auto store = host().stores.Store(host().core.PluginName(), L"VezzoMsgChannel", StoreScope::User))
            store->OpenRecord(uin, &record);
        return record;
    }

    // As the message channel leaves a record once it has stored the news.
    void StoreNews(DWORD uin, const NewsItem& news = {})
    {
        const ComPtr<IYKData> record = Record(uin);
        const DWORD stamp = static_cast<DWORD>(kNow) - news.age;
        record->Set(L"title", news.title);
        record->Set(L"titleurl", news.titleUrl);
        record->Set(L"text", news.text);
        record->Set(L"texturl", news.textUrl);
        record->Set(L"type", news.type);
        record->Set(L"dwServerTS", stamp);
        record->Set(L"dwLocalTS", stamp);
        record->Set(L"bHasNewInfo", true);
        record->Set(L"bClickFlag", false);
        record->Set(L"bShowedInChatFrame", false);
        record->Set(L"bShowedInContactList", false);
    }

    bool Flag(DWORD uin, LPCWSTR key) { return Bag::Get<bool>(Record(uin), key, false); }

    ComPtr<IGFElementExt> Extension(REFGUID point)
    {
        ComPtr<IUnknown> extension;
        provider->GetExtension(point, 0, 0, &extension);
        return Com::Query<IGFElementExt>(extension);
    }

    std::vector<Redraw> TakeRedraws()
    {
        host().loop.Pump();
        return std::exchange(redraws, {});
    }

    static std::vector<Redraw> NodeRedraws(DWORD uin)
    {
        return {{ExtPtContactNodeFlag, kNodeFlagElement, L"default", uin},
                {ExtPtContactNodeFlag, kNodeFlagElement, L"timestamp", uin}};
    }

    static std::wstring ClickReport(int id) { return CReportHelper::ClickReport(id); }

    std::vector<std::wstring> OpenedUrls()
    {
        std::vector<std::wstring> urls;
        for (const Host::OpenedUrl& opened : host().urls.opened)
            urls.push_back(opened.url);
        return urls;
    }

    std::unique_ptr<Host::Automation> automation;
    ComPtr<StoreChannel> channel;
    ComPtr<Reports> reports;
    ComPtr<IPluginComponentExt> provider;
    ComPtr<IGFFrame> frame;
    std::vector<Redraw> redraws;
};

} // namespace News

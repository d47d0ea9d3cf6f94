// The plug-in running in the host as the messenger starts it, with the avatar service's HTTP side on loopback and the
// service's addresses pointed at it. Collects the report GUIDs that the plug-in announces, in order.
#pragma once

#include "Server/HttpServer.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"

#include "Sdk/Report.h"

#include <gmock/gmock.h>

class ReportSink final : public Com::Object<IReportExt> {
public:
    explicit ReportSink(std::vector<std::wstring>& events) : m_events(events) {}
    STDMETHODIMP OnReport(LPCWSTR report) override
    {
        m_events.push_back(TextOf(report));
        return S_OK;
    }

private:
    std::vector<std::wstring>& m_events;
};

class CacheTest : public HostTest {
protected:
    static constexpr char kServerTag[] = "VezzoItems";

    void SetUp() override
    {
        HostTest::SetUp();
        server = std::make_unique<Sandbox::HttpServer>();
        host().strings.Set(L"Vezzo:VEZZO2_USER_XML_URL", server->Url("/outfit?uin=$UIN$&type=$TYPE$&lang=$LANG$"));
        host().strings.Set(L"Vezzo:VEZZO2_ITEM_URL",
                           server->Url("/item?no=$ITEMNO$&layer=$LAYERNO$&type=$TYPE$&lang=$LANG$"));
        host().strings.Set(L"Vezzo:VEZZO2_ITEM_SERVER_TAG", L"VezzoItems");
        reports = Com::Make<ReportSink>(events);
        host().core.Advise(__uuidof(IReportExt), reports.Get());
        ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
    }

    // The server goes first, so that the answers it holds back let the transfers end.
    void TearDown() override
    {
        server.reset();
        host().core.StopPlugin();
        host().core.Unadvise(__uuidof(IReportExt), reports.Get());
        reports.Reset();
        HostTest::TearDown();
    }

    // Until nothing is under way, so that every completion owed has come.
    void Settle() { ASSERT_TRUE(host().loop.Settle()); }

    std::unique_ptr<Sandbox::HttpServer> server;
    // Reports and whatever else a test notes, in the order they happened.
    std::vector<std::wstring> events;
    ComPtr<ReportSink> reports;
};

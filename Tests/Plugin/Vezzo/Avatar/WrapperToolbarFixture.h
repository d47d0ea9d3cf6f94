// The avatar wrapper in a chat frame of the real host, set up as its creator sets it up, with the reports that reach
// the host's report point.
#pragma once

#include "Plugin/Vezzo/Avatar/AvatarControlFixture.h"

#include "Avatar/VezzoUIWrapper.h"
#include "Core/ReportHelper.h"
#include "Platform/Host/Ui/UiTest.h"
#include "Sdk/Stores.h"

namespace WrapperTesting {

using namespace AvatarTesting;

// The user who is logged in.
constexpr DWORD kSelf = 10001;

struct Placing {
    DWORD uin = kSelf;
    int scene = AvatarScene::ChatWindow;
    BOOL refreshButton = FALSE;
    BOOL funcPanel = TRUE;
    BOOL rightButtonMenu = TRUE;
    BOOL small = FALSE;
    POINT position{20, 20};
};

class AvatarToolbarTest : public AvatarControlTest {
protected:
    void SetUp() override
    {
        AvatarControlTest::SetUp();
        reports = Com::Make<Reports>();
        host().core.Advise(__uuidof(IReportExt), reports.Get());
        host().contacts.Add(kFriend);
        automation->MoveAway();
    }

    void TearDown() override
    {
        for (const ComPtr<CVezzoUIWrapper>& wrapper : wrappers)
            wrapper->Destroy();
        wrappers.clear();
        host().core.Unadvise(__uuidof(IReportExt), reports.Get());
        reports.Reset();
        AvatarControlTest::TearDown();
    }

    // Created in the frame, or in the parent given, in the order that its creator keeps.
    CVezzoUIWrapper* Place(const Placing& setup, IGFElement* in = nullptr)
    {
        auto wrapper = Com::Make<CVezzoUIWrapper>();
        ImageChildSetup{.uin = setup.uin,
                        .scene = setup.scene,
                        .refreshButton = setup.refreshButton,
                        .funcPanel = setup.funcPanel,
                        .rightButtonMenu = setup.rightButtonMenu}
            .ApplyTo(wrapper.Get());
        wrapper->SetSizeState(0, setup.small);
        wrapper->SetBusiness(business.Get());
        wrapper->SetPosition(setup.position);
        wrapper->SetSize(setup.small ? CFlashAvatarControl::kShortSize : CFlashAvatarControl::kAvatarSize);
        EXPECT_HRESULT_SUCCEEDED(wrapper->Create(in ? in : frame.Get()));
        host().loop.Pump();
        wrappers.push_back(wrapper);
        return wrapper.Get();
    }

    void Remove(CVezzoUIWrapper* wrapper)
    {
        wrapper->Destroy();
        std::erase_if(wrappers, [wrapper](const auto& held) { return held.Get() == wrapper; });
        host().loop.Pump();
    }

    static ComPtr<IGFElement> Panel(CVezzoUIWrapper* wrapper)
    {
        return Util::GF::GetChildElement(wrapper, L"VezzoFunc");
    }
    static ComPtr<IGFPictureItem> Button(CVezzoUIWrapper* wrapper, LPCWSTR name)
    {
        return Util::GF::GetChildElement<IGFPictureItem>(Panel(wrapper).Get(), name);
    }
    static bool IsShown(const ComPtr<IGFElement>& element)
    {
        return element && Host::Automation::IsShown(element.Get());
    }

    // The report GUID of a click report.
    static std::wstring Click(int id) { return TextOf(CReportHelper::ClickReport(id)); }
    std::vector<std::wstring> TakeReports() { return std::exchange(reports->heard, {}); }

    // The section that keeps the days on which the toolbar showed by itself.
    ComPtr<IYKData> DaySection()
    {
        const auto store = Com::Query<IHostConfigStore>(host().core.FindService(__uuidof(IHostConfigStore)));
        ComPtr<IYKData> section;
        if (store)
            store->OpenSection(L"AutoVezzoToolBar", StoreScope::User, &section);
        return section;
    }

    ComPtr<Reports> reports;
    std::vector<ComPtr<CVezzoUIWrapper>> wrappers;
};

} // namespace WrapperTesting

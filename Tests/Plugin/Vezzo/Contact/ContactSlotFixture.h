// The plug-in started by the host from its installed manifest, with its real contact-image service, and a frame in
// which a test places what the slots get. The second client's image control, which comes with a later piece of work,
// is played by a recording element; the file manager by a fake, so that nothing downloads.
#pragma once

#include "ContactFakes.h"
#include "Core/GFElementImpl.h"
#include "Host/Ui/Automation.h"
#include "Services/IContactImageControl.h"
#include "Services/IVezzoUIWrapper.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"

#include <gmock/gmock.h>

namespace ContactSlots {

using namespace ContactFakes;

// Notes each setting, in order, and the keys that reach it.
class FakePelmoShowControl final : public CGFElementImpl<IGFElement, IVezzoUIWrapper> {
public:
    STDMETHODIMP SetUin(DWORD uin) override { return Note(L"SetUin " + std::to_wstring(uin)); }
    STDMETHODIMP SetChatFrameId(GUID frameId) override { return Note(L"SetChatFrameId " + Com::ToString(frameId)); }
    STDMETHODIMP SetSizeState(int layoutMode, BOOL smallSize) override
    {
        return Note(L"SetSizeState " + std::to_wstring(layoutMode) + L" " + std::to_wstring(smallSize));
    }
    STDMETHODIMP EnableRefreshButton(BOOL enable) override
    {
        return Note(L"EnableRefreshButton " + std::to_wstring(enable));
    }
    STDMETHODIMP EnableFuncPanel(BOOL enable) override { return Note(L"EnableFuncPanel " + std::to_wstring(enable)); }
    STDMETHODIMP EnableRightButtonMenu(BOOL enable) override
    {
        return Note(L"EnableRightButtonMenu " + std::to_wstring(enable));
    }
    STDMETHODIMP SetScene(int scene) override { return Note(L"SetScene " + std::to_wstring(scene)); }

    STDMETHODIMP OnEvent(IGFElement* source, GFMessage& message) override
    {
        if (message.id == GFMsg::KeyDown && source == GetElement())
            keys.push_back(message.key);
        return CGFElementImpl::OnEvent(source, message);
    }

    // As the user's stretch or shrink would.
    void RaiseSize(BOOL smallSize) { Raise(kAvatarSizeEvent, {{kAvatarSmallSize, static_cast<int>(smallSize)}}); }

    // The settings of one kind, in order.
    std::vector<std::wstring> Of(const std::wstring& kind) const
    {
        std::vector<std::wstring> found;
        for (const std::wstring& call : calls) {
            if (call.starts_with(kind + L" "))
                found.push_back(call.substr(kind.size() + 1));
        }
        return found;
    }

    std::vector<std::wstring> calls;
    std::vector<UINT> keys;

private:
    HRESULT Note(std::wstring call)
    {
        calls.push_back(std::move(call));
        return S_OK;
    }
};

class ContactSlotTest : public HostTest {
protected:
    static constexpr DWORD kFriend = 20001;

    void SetUp() override
    {
        HostTest::SetUp();
        files = Com::Make<Files>();
        if (scriptFileManager)
            host().core.SetService(__uuidof(IVezzoFileMgr), files.Get());
        host().core.SetClass(kPelmoShowControl, [this] {
            const ComPtr<FakePelmoShowControl> control = Com::Make<FakePelmoShowControl>();
            pelmoControls.push_back(control);
            return ComPtr<IUnknown>(control->GetElement());
        });
        automation = std::make_unique<Host::Automation>(host().loop, host().ui);
        ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
        images = Com::Query<IContactImageMgr>(host().core.FindService(__uuidof(IContactImageMgr)));
        ASSERT_TRUE(images);
        frame = Util::GF::CreateObject<IGFFrame>();
        frame->SetName(L"Slots");
        frame->SetBounds({200, 100, 700, 500});
        frame->Create(nullptr);
        frame->Show(SW_SHOW);
        host().loop.Pump();
    }

    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        frame.Reset();
        DrainDelayedRelease();
        images.Reset();
        host().core.StopPlugin();
        automation.reset();
        pelmoControls.clear();
        files.Reset();
        HostTest::TearDown();
    }

    // A place in the frame of that size; its parent is the frame.
    ComPtr<IGFElement> AddSlot(SIZE size)
    {
        const ComPtr<IGFElement> slot = Util::GF::CreateObject<IGFElement>();
        slot->SetSize(size);
        slot->Create(frame.Get());
        return slot;
    }

    // This side and the contact in the second client, so that the contact shows what he chose.
    void ShowsPelmoPicture(DWORD uin, BYTE type = ImageType::System)
    {
        host().contacts.Self().product = IMProduct::Pelmo;
        host().contacts.Add(uin).product = IMProduct::Pelmo;
        ASSERT_EQ(images->SetImageType(uin, type), S_OK);
    }

    ComPtr<IContactImageControl> MakeControl(DWORD uin)
    {
        const auto control = Com::Query<IContactImageControl>(host().core.Create(__uuidof(IContactImageControl)));
        EXPECT_TRUE(control);
        if (control)
            control->SetUin(uin);
        return control;
    }

    // The element that the control hosts, if any.
    static ComPtr<IGFElement> ChildOf(IGFElement* control)
    {
        const auto children = control->GetChildren();
        return children.empty() ? nullptr : children.front();
    }

    // Width and height.
    static std::pair<LONG, LONG> SizeOf(IGFElement* element)
    {
        const SIZE size = element ? element->GetSize() : SIZE{-1, -1};
        return {size.cx, size.cy};
    }

    // A test that clears it before SetUp has the plug-in's own file manager, which nothing then fakes.
    bool scriptFileManager = true;
    ComPtr<Files> files;
    std::vector<ComPtr<FakePelmoShowControl>> pelmoControls;
    std::unique_ptr<Host::Automation> automation;
    ComPtr<IContactImageMgr> images;
    ComPtr<IGFFrame> frame;
};

} // namespace ContactSlots

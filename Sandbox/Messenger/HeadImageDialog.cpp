// The dialog of the own picture: its own page opens the plug-in's picture chooser, and the plug-in's head-image tabs
// follow it. One dialog at a time; OK and Cancel close it.
#include "CardTabs.h"
#include "HeadPicture.h"
#include "Windows.h"

#include "Sdk/Controls.h"

// The plug-in's picture chooser, as the messenger asks for it: by the identifier of its service.
struct ISelfImageMgr : IUnknown {
    STDMETHOD(ShowPersonalImageWnd)(DWORD reserved, IGFElement* parent, DWORD option) = 0;
};
COM_INTERFACE(ISelfImageMgr, IUnknown, "{467B665F-3198-4D0C-9049-F21213DA06A4}");

namespace Messenger {

namespace {

constexpr POINT kHeadImagePlace{420, 120};

} // namespace

ComPtr<IGFFrame> Windows::OpenHeadImage()
{
    if (m_headImage) {
        m_headImage->Show(SW_RESTORE);
        m_headImage->Activate();
        return m_headImage;
    }
    const auto dialog = Com::Query<IGFFrame>(Build(L"HeadImageDialog", nullptr));
    if (!dialog)
        return nullptr;
    m_headImage = dialog;
    dialog->SetPosition(kHeadImagePlace);

    const auto chooser = Com::Query<ISelfImageMgr>(host.core.FindService(__uuidof(ISelfImageMgr)));
    const ComPtr<IGFElement> choose = dialog->FindChild(L"ChoosePersonalImage");
    if (chooser && choose) {
        OnEvent(choose.Get(), GFEvent::Click, [chooser](IYKData*) { chooser->ShowPersonalImageWnd(0, nullptr, 0); });
    } else {
        if (choose)
            choose->SetHidden(true);
        if (const ComPtr<IGFElement> none = dialog->FindChild(L"NoPersonalImage"))
            none->SetHidden(false);
    }

    const ComPtr<IYKData> occurrence = Util::Data::CreateYKData({{L"dwUin", host.contacts.SelfUin()}});
    AddSlotTabs(*this, dialog.Get(), occurrence.Get(), ExtPtHeadImageTab,
                {L"HeadTabs", L"HeadMainTab", L"HeadPages", L"HeadMainPage"});

    IGFFrame* const frame = dialog.Get();
    FollowHeadPages(frame);
    OnEvent(dialog->FindChild(L"HeadOK").Get(), GFEvent::Click, [frame](IYKData*) {
        if (CommitHeadPages(frame))
            frame->Close(IDOK);
    });
    OnEvent(dialog->FindChild(L"HeadCancel").Get(), GFEvent::Click, [frame](IYKData*) { frame->Close(IDCANCEL); });
    OnEvent(frame, GFEvent::Closing, [this](IYKData*) { m_headImage.Reset(); });
    dialog->Show(SW_SHOW);
    return dialog;
}

} // namespace Messenger

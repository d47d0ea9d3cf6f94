/*
 * Names the system faces, runs the picker that sends one, and shows the plug-in's switches in the
 * main menu and the settings window. In the picker, Open builds the buttons, Pick records a choice
 * in m_picked and has the slot under it filled, and Send passes that choice to the chat and
 * closes. The menu and the settings both find their switches through SwitchesAt, read their state
 * through PropertiesOf, and report the user's action back to the extension through its OnEvent.
 */
#include "FaceActions.h"

#include "Sdk/Controls.h"
#include "Sdk/Settings.h"

namespace Messenger {

namespace {

constexpr POINT kSettingsPlace{380, 120};

std::wstring FaceButtonName(BYTE index)
{
    // The name ties a button to its face: Open sets it and FaceButton looks it up, so both must
    // build it here. Face 12 is "Face12".
    return L"Face" + std::to_wstring(index);
}

// The extensions that the plug-in offers at the point.
std::vector<ComPtr<IGFElementExt>> SwitchesAt(Host::Core& core, REFGUID point)
{
    std::vector<ComPtr<IGFElementExt>> switches;
    for (const auto& extension : core.Extensions(point)) {
        if (const auto provider = Com::Query<IGFElementExt>(extension->object); provider && !extension->withdrawn)
            switches.push_back(provider);
    }
    return switches;
}

ComPtr<IYKData> PropertiesOf(IGFElementExt* provider)
{
    ComPtr<IYKData> properties;
    // A failed call gives null, the same as an extension that succeeds but hands out nothing.
    if (FAILED(provider->GetProperties(GUID_NULL, L"default", nullptr, &properties)))
        return nullptr;
    return properties;
}

} // namespace

const std::vector<SystemFace>& SystemFaces()
{
    // The indexes have gaps, so a face must be searched for by its index and not by its position:
    // index 3 is the third entry, at position 2.
    static const std::vector<SystemFace> faces{
        {0, L"Smile"}, {1, L"Wink"}, {3, L"Wow"}, {5, L"Cry"}, {7, L"Sigh"}, {12, L"Laugh"},
    };
    return faces;
}

std::wstring FaceText(BYTE index)
{
    // A face outside the table still gets a text: 5 gives "[Cry]", while 4 gives "[Face 4]".
    for (const SystemFace& face : SystemFaces()) {
        if (face.index == index)
            return L"[" + std::wstring(face.name) + L"]";
    }
    return L"[Face " + std::to_wstring(index) + L"]";
}

FacePicker::FacePicker(Windows& windows, DWORD partner) : m_windows(windows), m_partner(partner) {}

FacePicker::~FacePicker()
{
    // The frame's listeners hold this object, so the frame must not outlive it.
    Close();
}

IGFFrame* FacePicker::Open(POINT place)
{
    // A picker that is already open stays where it is, with its picked face; the new place is
    // ignored.
    if (m_frame) {
        m_frame->Show(SW_SHOW);
        m_frame->Activate();
        return m_frame.Get();
    }
    m_frame = Com::Query<IGFFrame>(m_windows.Build(L"FacePicker", nullptr));
    if (!m_frame)
        return nullptr;
    m_frame->SetPosition(place);
    const ComPtr<IGFElement> grid = m_frame->FindChild(L"FaceGrid");
    for (const SystemFace& face : SystemFaces()) {
        const ComPtr<IGFElement> button = m_windows.Build(L"FaceButton", grid.Get());
        if (!button)
            continue;
        button->SetName(FaceButtonName(face.index));
        if (const auto text = Com::Query<IGFStatic>(button))
            text->SetText(face.name);
        const BYTE index = face.index;
        Windows::OnEvent(button.Get(), GFEvent::Click, [this, index](IYKData*) { Pick(index); });
    }
    Windows::OnEvent(m_frame->FindChild(L"SendFace").Get(), GFEvent::Click, [this](IYKData*) { Send(); });
    // The title bar's close button destroys it; it is being destroyed already.
    Windows::OnEvent(m_frame.Get(), GFEvent::Closing, [this](IYKData*) {
        const ComPtr<IGFFrame> closing = std::exchange(m_frame, nullptr);
        // The choice goes with the window, so a picker opened again starts with no face picked.
        m_picked.reset();
    });
    m_frame->Show(SW_SHOW);
    m_frame->Activate();
    return m_frame.Get();
}

void FacePicker::Close()
{
    m_picked.reset();
    // The member is emptied before Destroy, so the Closing listener finds no frame to take.
    if (const ComPtr<IGFFrame> frame = std::exchange(m_frame, nullptr))
        frame->Destroy();
}

ComPtr<IGFElement> FacePicker::FaceButton(BYTE index) const
{
    return m_frame ? m_frame->FindChild(FaceButtonName(index).c_str()) : nullptr;
}

ComPtr<IGFElement> FacePicker::LinkSlot() const
{
    return m_frame ? m_frame->FindChild(L"FaceLinkSlot") : nullptr;
}

// The picked face alone stays checked, and the plug-in is asked again what goes under it.
void FacePicker::Pick(BYTE index)
{
    m_picked = index;
    // All buttons are set, not just the previous one, so a second click on the picked face leaves
    // it checked.
    for (const SystemFace& face : SystemFaces()) {
        if (const auto button = Com::Query<IGFButton>(FaceButton(face.index)))
            button->SetChecked(face.index == index);
    }
    if (const auto picked = Windows::Child<IGFStatic>(m_frame.Get(), L"PickedFace"))
        picked->SetText(L"Picked: " + FaceText(index));
    if (const ComPtr<IGFElement> send = m_frame->FindChild(L"SendFace"))
        send->SetEnabled(true);
    const ComPtr<IGFElement> slot = LinkSlot();
    if (!slot)
        return;
    // What the last face brought is removed first, or the marks of several faces would pile up in
    // the slot.
    for (const ComPtr<IGFElement>& shown : slot->GetChildren())
        shown->Destroy();
    // The face is a BYTE in the picker but goes into the data as a DWORD.
    const auto occurrence = Util::Data::CreateYKData({{L"dwFaceID", static_cast<DWORD>(index)}});
    FillSlot(m_windows.host.core, ExtPtFacePickerLink, occurrence.Get(), slot.Get());
}

void FacePicker::Send()
{
    // With no face picked the window stays open and nothing is said.
    if (!m_picked)
        return;
    const BYTE index = *m_picked;
    m_windows.host.chats.Say(m_partner, m_windows.host.contacts.SelfUin(),
                             Util::Msg::CreateMsgPack({MsgFace{index}}).Get());
    // Closing comes last, as it destroys the frame and clears the choice.
    Close();
}

// The host's main menu holds an entry for each switch that a plug-in offers, saying whether it is on.
ComPtr<IGFMenu> Windows::ShowMainMenu(POINT screenPoint)
{
    const auto menu = Util::GF::CreateObject<IGFMenu>();
    if (!menu)
        return nullptr;
    bool any = false;
    for (const ComPtr<IGFElementExt>& entry : SwitchesAt(host.core, FaceActionMenuExtension)) {
        const ComPtr<IYKData> properties = PropertiesOf(entry.Get());
        const std::wstring text = Bag::GetString(properties, FaceActionSwitch::kMenuText);
        // A switch without a text gets no entry, and does not count towards any.
        if (text.empty())
            continue;
        const bool on = Bag::Get<bool>(properties, FaceActionSwitch::kMenuCheck);
        const ComPtr<IGFMenuItem> item = menu->AddItem(text + (on ? L"  \u2014 on" : L"  \u2014 off"));
        if (!item)
            continue;
        item->SetName(L"FaceActionMenuItem");
        // The listener holds the extension, which therefore lives at least as long as the menu
        // item that calls it.
        OnEvent(item.Get(), GFEvent::MenuCommand,
                [entry](IYKData*) { entry->OnEvent(GUID_NULL, kSlotEventClick, nullptr); });
        any = true;
    }
    // When no switch made it into the menu, a disabled line stands in, so that the menu does not
    // open empty.
    if (const ComPtr<IGFMenuItem> none = any ? nullptr : menu->AddItem(L"Nothing to set"))
        none->SetEnabled(false);
    menu->Popup(screenPoint);
    return menu;
}

// The configuration centre shows a checkbox for each switch that a plug-in offers; Save tells each the user's choice.
ComPtr<IGFFrame> Windows::OpenSettings()
{
    if (m_settings) {
        m_settings->Show(SW_SHOW);
        m_settings->Activate();
        return m_settings;
    }
    m_settings = Com::Query<IGFFrame>(Build(L"Settings", nullptr));
    if (!m_settings)
        return nullptr;
    m_settings->SetPosition(kSettingsPlace);
    const ComPtr<IGFElement> items = m_settings->FindChild(L"SettingsItems");
    std::vector<std::pair<ComPtr<IGFElementExt>, IGFButton*>> boxes;
    for (const ComPtr<IGFElementExt>& entry : SwitchesAt(host.core, FaceActionConfigCenterExtension)) {
        const ComPtr<IYKData> properties = PropertiesOf(entry.Get());
        const auto box = Com::Query<IGFButton>(Build(L"SettingsCheckbox", items.Get()));
        if (!box)
            continue;
        box->SetName(L"FaceActionCheckbox");
        box->SetText(Bag::GetString(properties, FaceActionSwitch::kCheckboxText));
        // The box starts from the state the extension reports now, read afresh each time the
        // window is built.
        box->SetChecked(Bag::Get<bool>(properties, FaceActionSwitch::kCheckboxValue));
        // The box lives in the window, as long as the button whose listener keeps it.
        boxes.emplace_back(entry, box.Get());
    }
    // Save reports each box, changed or not, so an extension may be told the value it already has.
    // Cancel closes without telling any of them.
    OnEvent(m_settings->FindChild(L"SettingsSave").Get(), GFEvent::Click, [this, boxes](IYKData*) {
        for (const auto& [entry, box] : boxes) {
            const auto values = Util::Data::CreateYKData({{FaceActionSwitch::kCheckboxSaved, box->IsChecked()}});
            entry->OnEvent(GUID_NULL, FaceActionSwitch::kCheckboxEvent, values.Get());
        }
        // The extensions have run by now, so the window is checked again before it is closed.
        if (m_settings)
            m_settings->Close();
    });
    OnEvent(m_settings->FindChild(L"SettingsCancel").Get(), GFEvent::Click, [this](IYKData*) {
        if (m_settings)
            m_settings->Close();
    });
    // Emptying the member makes the next OpenSettings build a new window; the local reference
    // keeps this one alive until the listener is done.
    OnEvent(m_settings.Get(), GFEvent::Closing,
            [this](IYKData*) { const ComPtr<IGFFrame> closing = std::exchange(m_settings, nullptr); });
    m_settings->Show(SW_SHOW);
    m_settings->Activate();
    return m_settings;
}

} // namespace Messenger

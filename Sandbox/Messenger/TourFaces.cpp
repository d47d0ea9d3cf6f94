// The tour's scenes of the face actions: the user sends a face from the picker and the partner writes a mapped text,
// and each writer's avatar acts; then the main menu turns the face actions off, a mapped text plays nothing, and the
// configuration centre turns them on again.
#include "ChatWindow.h"
#include "FaceActions.h"
#include "Player/SandboxPlayer.h"
#include "Tour.h"

namespace Messenger {

// Tour.cpp's: the sandbox's player of the movie shown inside the element.
ComPtr<ISandboxPlayer> ShownPlayer(IGFElement* root);

namespace {

// Laugh, which every outfit of the service acts out, and the text that the service's map gives it.
constexpr BYTE kLaugh = 12;
constexpr wchar_t kLaughFace[] = L"12";
constexpr wchar_t kLaughText[] = L"haha, I love it";
constexpr DWORD kActLimitMs = 3000;
// Long enough for a face that the movie plays to have ended.
constexpr DWORD kActDoneMs = 6000;

bool HistoryShows(IGFFrame* frame, const std::wstring& part)
{
    const std::vector<std::wstring> texts = Host::Automation::Texts(frame->FindChild(L"History").Get());
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::wstring& text) { return text.find(part) != std::wstring::npos; });
}

} // namespace

std::wstring Tour::ActedFace(IGFElement* root)
{
    const ComPtr<ISandboxPlayer> player = ShownPlayer(root);
    CYKBSTR face;
    if (!player || FAILED(player->GetValue(MakeYKBSTR(L"face"), face.Put())))
        return {};
    return face.Text();
}

void Tour::PickFace(ChatWindow& chat)
{
    IGFFrame* frame = chat.Frame();
    Require(AvatarMovieShown(chat.SelfSlot().Get()) && AvatarMovieShown(chat.PeerSlot().Get()), L"both movies");
    Require(m_automation.Click(frame->FindChild(L"FacesButton").Get()), L"a click on Faces");
    FacePicker& picker = chat.Faces();
    Require(picker.Frame() && Host::Automation::IsShown(picker.Frame()), L"the face picker");
    Require(m_automation.Click(picker.FaceButton(kLaugh).Get()), L"a click on Laugh");
    const ComPtr<IGFElement> slot = picker.LinkSlot();
    Require(slot && !slot->GetChildren().empty() && Host::Automation::IsShown(slot->GetChildren().front().Get()),
            L"the plug-in's mark under a face that the own avatar acts out");
}

void Tour::FaceAction(ChatWindow& chat)
{
    IGFFrame* frame = chat.Frame();
    FacePicker& picker = chat.Faces();
    Require(picker.Frame() != nullptr, L"the face picker with a face picked");
    Require(m_automation.Click(picker.Frame()->FindChild(L"SendFace").Get()), L"a click on Send face");
    Require(!picker.Frame(), L"the picker closed");
    Require(HistoryShows(frame, FaceText(kLaugh)), L"the face in the history");
    WaitFor([&] { return ActedFace(chat.SelfSlot().Get()) == kLaughFace; }, kActLimitMs, L"the own avatar laughing");

    // The far side writes the text that the map gives the same face.
    m_windows.PartnerWrites(chat.Partner(), kLaughText);
    WaitFor([&] { return ActedFace(chat.PeerSlot().Get()) == kLaughFace; }, kActLimitMs,
            L"the partner's avatar laughing");
}

void Tour::SwitchFaceActions(ChatWindow& chat)
{
    IGFFrame* frame = chat.Frame();
    IGFFrame* list = m_windows.ContactList();
    WaitFor([&] { return ActedFace(chat.SelfSlot().Get()).empty(); }, kActDoneMs, L"the last face played");

    Require(m_automation.Click(list->FindChild(L"MainMenuButton").Get()), L"a click on Menu");
    Require(m_automation.ChooseMenuItem(L"FaceActionMenuItem"), L"the face actions' entry of the menu");
    Require(m_automation.Click(frame->FindChild(L"Input").Get()), L"a click in the input");
    m_automation.Type(frame, kLaughText);
    m_automation.PressKey(frame, VK_RETURN);
    m_windows.host.loop.Advance(kActLimitMs);
    Require(ActedFace(chat.SelfSlot().Get()).empty(), L"no face while the face actions are off");

    Require(m_automation.Click(list->FindChild(L"SettingsButton").Get()), L"a click on Settings");
    const ComPtr<IGFFrame> settings = m_windows.FindSettings();
    Require(settings && Host::Automation::IsShown(settings.Get()), L"the configuration centre");
    const auto box = Com::Query<IGFButton>(settings->FindChild(L"FaceActionCheckbox"));
    Require(box && !box->IsChecked(), L"the face actions' checkbox, cleared");
    Require(m_automation.Click(box.Get()) && box->IsChecked(), L"the checkbox ticked");
    m_windows.host.loop.Pump();
    m_pendingPicture = m_automation.CaptureDesktop();
    Require(m_automation.Click(settings->FindChild(L"SettingsSave").Get()), L"a click on Save");
    Require(!m_windows.FindSettings(), L"the configuration centre closed");

    Require(m_automation.Click(frame->FindChild(L"Input").Get()), L"a click in the input");
    m_automation.Type(frame, kLaughText);
    m_automation.PressKey(frame, VK_RETURN);
    WaitFor([&] { return ActedFace(chat.SelfSlot().Get()) == kLaughFace; }, kActLimitMs,
            L"the own avatar laughing again");
}

} // namespace Messenger

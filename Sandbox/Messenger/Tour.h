// The tour: the messenger's windows driven by real mouse and key messages, scene by scene, with a picture of each
// saved into a folder. A scene that is not reached is reported and fails the tour; a scene whose slot the plug-in does
// not fill yet is only noted, and its picture is saved all the same.
//
// With the newest player it walks through the lists, tips, cards and chats; with an older player, or none, through what
// changes with it: the chat's picture and the notice that the player is too old.
//
// Runs on the user-interface thread, inside one run of the messenger.
#pragma once

#include "Host/Ui/Automation.h"
#include "Windows.h"

#include <optional>

namespace Messenger {

class ChatWindow;

class Tour {
public:
    using Printer = void (*)(const std::wstring&);

    Tour(Windows& windows, std::wstring folder, int player, Printer print);

    // Whether every scene was reached.
    bool Run();

private:
    // What a scene reports when it is not reached.
    struct NotReached {
        std::wstring why;
    };

    // Plays the scene and saves its picture under the scene's name.
    void Scene(const std::wstring& name, const std::function<void()>& play);
    void Require(bool reached, const std::wstring& why) const;
    // Lets time pass until the condition holds; not reached after the limit.
    void WaitFor(const std::function<bool()>& condition, DWORD limitMs, const std::wstring& why);
    void Note(const std::wstring& text) const;
    bool SideBarOffered() const;

    void ContactList();
    void ContactTip();
    void ContactCard();
    void ContactCardTab();
    ChatWindow& OpenChat(DWORD partner);
    void ChatPictures(ChatWindow& chat);
    ComPtr<IGFElement> ShowToolbar(IGFElement* avatar);
    void Toolbar(ChatWindow& chat);
    void Stretch(ChatWindow& chat, bool tall);
    void RefreshTips(ChatWindow& chat);
    void Menu(IGFElement* avatar, const std::wstring& name);
    void QuickChangePage(ChatWindow& chat);
    void MagicMovie(ChatWindow& chat);
    void PartnerEvents(ChatWindow& chat);
    void PushedOutfit(ChatWindow& chat);
    void CloseWithPageOpen(ChatWindow& chat);
    void CloseAtOnce();
    // The second client's pictures (TourPelmo.cpp).
    void SecondClientSystemPicture();
    void SecondClientCustomPicture();
    void BackToTheMainClient();
    void OlderPlayer(ChatWindow& chat);
    // A face or a mapped text makes its writer's avatar act, until the switch is off (TourFaces.cpp).
    void PickFace(ChatWindow& chat);
    void FaceAction(ChatWindow& chat);
    void SwitchFaceActions(ChatWindow& chat);
    // The face that the movie shown inside the element plays now; empty for none.
    std::wstring ActedFace(IGFElement* root);
    // The message channel's news and the tip's flags (TourNews.cpp).
    void NewsNodeFlag();
    void NewsChatLine();
    void TipFlags();
    void GifAvatar(ChatWindow& chat);

    // The own picture: the chooser, a JPG cropped and applied, and the chat window that shows it (TourPictures.cpp).
    void OpenChooser();
    void CropPicture();
    void ChooserAdded();
    void PictureInChat();

    // The head picture: marked on the avatar, or made in the DIY editor and marked, then stored (TourHead.cpp).
    ComPtr<IGFFrame> OpenHeadTab();
    void MarkHead(IGFFrame* dialog, POINT from, POINT to);
    void CommitHead(IGFFrame* dialog);
    void HeadFromAvatar();
    void HeadOfHisOwn();

    Windows& m_windows;
    Host::Automation m_automation;
    const std::wstring m_folder;
    const int m_player;
    const Printer m_print;
    int m_failed = 0;
    // The scene's picture, when it had to be taken before the scene tidied up.
    std::optional<Host::Screenshot> m_pendingPicture;
};

// Whether the element, or one of its descendants, is shown and passes the test.
bool AnyShown(IGFElement* root, const std::function<bool(IGFElement*)>& test);
// The avatar control's still picture, and its movie, shown somewhere inside the element.
bool StillPictureShown(IGFElement* root);
bool MovieShown(IGFElement* root);
// The layers that the sandbox's player draws for the movie shown inside the element, one file a line: empty when it
// shows none, or only a default avatar.
std::wstring ShownOutfit(IGFElement* root);
// A movie of the user's own outfit that stands alone: the still picture has gone.
bool AvatarMovieShown(IGFElement* root);

} // namespace Messenger

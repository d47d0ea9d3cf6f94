// Where the messenger meets the face actions: the host's system faces and the chat window's picker that sends one,
// with the plug-in's mark under a picked face, and the face-action switch as the main menu's entry and the
// configuration centre's checkbox show it. User-interface thread.
#pragma once

#include "Windows.h"

namespace Messenger {

// A system face that the picker offers, by its index among the host's faces.
struct SystemFace {
    BYTE index;
    const wchar_t* name;
};
const std::vector<SystemFace>& SystemFaces();
// How the history shows a face: its name in brackets.
std::wstring FaceText(BYTE index);

// A chat window's face picker: a small window of faces, of which the user picks one and sends it to the partner. It
// belongs to its chat window, which destroys it with itself.
class FacePicker {
public:
    FacePicker(Windows& windows, DWORD partner);
    FacePicker(const FacePicker&) = delete;
    FacePicker& operator=(const FacePicker&) = delete;
    ~FacePicker();

    // Builds the window, or brings it to the front. Null when it cannot be built.
    IGFFrame* Open(POINT place);
    void Close();
    IGFFrame* Frame() const { return m_frame.Get(); }
    // The face's button, and the place under the picked face that the plug-in may fill.
    ComPtr<IGFElement> FaceButton(BYTE index) const;
    ComPtr<IGFElement> LinkSlot() const;

private:
    void Pick(BYTE index);
    void Send();

    Windows& m_windows;
    const DWORD m_partner;
    ComPtr<IGFFrame> m_frame;
    std::optional<BYTE> m_picked;
};

} // namespace Messenger

// The head editor of the snapshot movie, started with "initEditor". It shows a picture the size of an avatar and lets
// the user work on it with the left button:
//
// - mode 0 draws the user's avatar from his avatar XML in the data folder and hands it to the host at once as
//   "onImageData"; the user then drags a rectangle over it, which goes to the host as "onSelectedBounds";
// - mode 1 draws the avatar, without its own background, over one that the user picks from three swatches beside it,
//   and hands the picture over when he clicks Done below it;
// - mode 2 shows the picture in the preview file (what mode 1 handed over) to drag a rectangle over.
//
// Coordinates are the stage's, from its top-left corner; the picture lies at (0, 0). User-interface thread.
#pragma once

#include "Player/Outfit.h"
#include "Player/Request.h"
#include "Player/SandboxPlayer.h"

#include <functional>
#include <optional>

namespace Sandbox::Player {

class HeadEditor {
public:
    using Post = std::function<void(std::wstring request)>;

    // The swatches of mode 1 and the Done button below the picture.
    static constexpr int kSwatchCount = 3;
    static constexpr int kSwatchSide = 36;
    static constexpr RECT SwatchRect(int index)
    {
        const LONG left = kAvatarSize.cx + 12;
        const LONG top = 8 + index * (kSwatchSide + 8);
        return {left, top, left + kSwatchSide, top + kSwatchSide};
    }
    static constexpr RECT DoneRect() { return {30, kAvatarSize.cy + 6, 170, kAvatarSize.cy + 32}; }

    void Start(const Request& request, const Post& post);
    void Stop() { *this = {}; }

    // WM_LBUTTONDOWN, WM_MOUSEMOVE and WM_LBUTTONUP at a point of the stage; false when the editor does not take it.
    bool Mouse(UINT message, POINT point, const Post& post);
    void Draw(HDC dc);

private:
    // The picture as it is handed to the host.
    std::vector<BYTE> Compose() const;
    void Hand(const Post& post) const;

    std::optional<int> m_mode;
    std::vector<OutfitLayer> m_avatar;
    std::shared_ptr<Picture> m_picture;
    int m_background = 0;
    std::optional<POINT> m_anchor;
    std::optional<RECT> m_selection;
};

} // namespace Sandbox::Player

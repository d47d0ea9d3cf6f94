// An avatar as its XML lists it: item layers stacked from the back to the front. The layers' files lie below a base
// folder or address, as "<item % 100>\<item>-<file layer>.swf".
//
//     <avatar><item lyr="20" flyr="2"><file id="705" t="3" ts="100"/></item>...</avatar>
#pragma once

#include "Player/Picture.h"

#include <vector>

namespace Sandbox::Player {

// What a snapshot reports when an avatar cannot be drawn.
enum class OutfitError { None = 0, LoadXml = 1, ParseXml = 2, LoadItem = 3 };

struct OutfitLayer {
    DWORD order = 0;
    DWORD item = 0;
    DWORD fileLayer = 0;
    std::wstring type;
    std::wstring file;
    std::shared_ptr<Picture> picture;
    POINT at{};
};

struct Outfit {
    OutfitError error = OutfitError::None;
    // Those that could be drawn, in the order drawn.
    std::vector<OutfitLayer> layers;
};

std::wstring ItemLocation(std::wstring base, DWORD item, DWORD fileLayer);

// Reads the XML and the layers' pictures. A layer that cannot be read is left out, and the outfit says so.
Outfit LoadOutfit(const std::wstring& xml, const std::wstring& base);

// Draws the layers with their top-left corners at the origin.
void DrawLayers(HDC dc, const std::vector<OutfitLayer>& layers, POINT origin, BYTE opacity = 255);

} // namespace Sandbox::Player

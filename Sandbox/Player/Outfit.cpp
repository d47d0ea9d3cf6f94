/*
 * Turns an avatar's XML into a sorted list of decoded pictures and paints such lists. LoadOutfit
 * reads the XML, finds each layer's file with ItemLocation and keeps the layers that decode, so an
 * outfit can hold both layers and an error. DrawLayers uses each layer's picture unchecked, so
 * whoever builds a list must leave out null pictures.
 */
#include "Player/Outfit.h"

#include "Com/Text.h"
#include "Player/Request.h"

#include <gdiplus.h>
#include <tinyxml.h>

#include <algorithm>
#include <cwchar>

namespace Sandbox::Player {

namespace {

// A missing attribute counts as 0, as does text that holds no number.
DWORD NumberAttribute(const TiXmlElement& element, const char* name)
{
    const char* text = element.Attribute(name);
    return text ? static_cast<DWORD>(std::strtoul(text, nullptr, 10)) : 0;
}

bool IsAddress(const std::wstring& base)
{
    return base.find(L"://") != std::wstring::npos;
}

} // namespace

// Item 705 of file layer 2 below "C:\data" is "C:\data\5\705-2.swf"; below an address the
// separators are slashes. An empty base gets none, which leaves a relative path.
std::wstring ItemLocation(std::wstring base, DWORD item, DWORD fileLayer)
{
    const wchar_t separator = IsAddress(base) ? L'/' : L'\\';
    if (!base.empty() && base.back() != L'\\' && base.back() != L'/')
        base += separator;
    wchar_t relative[64];
    _snwprintf(relative, ARRAYSIZE(relative), L"%lu%c%lu-%lu.swf", item % 100, separator, item, fileLayer);
    return base + relative;
}

Outfit LoadOutfit(const std::wstring& xml, const std::wstring& base)
{
    Outfit outfit;
    const std::optional<std::string> text = ReadResource(xml);
    if (!text) {
        outfit.error = OutfitError::LoadXml;
        return outfit;
    }
    TiXmlDocument document;
    document.Parse(text->c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = document.RootElement();
    if (document.Error() || !root) {
        outfit.error = OutfitError::ParseXml;
        return outfit;
    }

    for (const TiXmlElement* item = root->FirstChildElement("item"); item; item = item->NextSiblingElement("item")) {
        for (const TiXmlElement* file = item->FirstChildElement("file"); file;
             file = file->NextSiblingElement("file")) {
            OutfitLayer layer;
            layer.order = NumberAttribute(*item, "lyr");
            layer.fileLayer = NumberAttribute(*item, "flyr");
            layer.item = NumberAttribute(*file, "id");
            layer.type = Com::FromUtf8(item->Attribute("typ") ? item->Attribute("typ") : "");
            layer.file = ItemLocation(base, layer.item, layer.fileLayer);
            if (const std::optional<std::string> bytes = ReadResource(layer.file))
                layer.picture = Picture::Decode(*bytes);
            if (!layer.picture) {
                // The remaining files are still read: the player's initFlash shows what there is,
                // whereas its getSnapshot refuses an outfit with any error.
                outfit.error = OutfitError::LoadItem;
                continue;
            }
            outfit.layers.push_back(std::move(layer));
        }
    }
    // Stable, so that layers of equal order keep the XML's sequence, the later one lying in front.
    std::ranges::stable_sort(outfit.layers, {}, &OutfitLayer::order);
    return outfit;
}

void DrawLayers(HDC dc, const std::vector<OutfitLayer>& layers, POINT origin, BYTE opacity)
{
    Gdiplus::Graphics graphics(dc);
    // Only the alpha is scaled: 255 leaves it as it is, 51 gives a fifth.
    Gdiplus::ColorMatrix fade{
        {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, opacity / 255.0f, 0}, {0, 0, 0, 0, 1}}};
    Gdiplus::ImageAttributes attributes;
    attributes.SetColorMatrix(&fade);
    for (const OutfitLayer& layer : layers) {
        const SIZE size = layer.picture->Size();
        const Gdiplus::Rect target(origin.x + layer.at.x, origin.y + layer.at.y, size.cx, size.cy);
        graphics.DrawImage(&layer.picture->Bitmap(), target, 0, 0, size.cx, size.cy, Gdiplus::UnitPixel, &attributes);
    }
}

} // namespace Sandbox::Player

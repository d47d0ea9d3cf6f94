/*
 * Prepares, once per process, a temporary content folder to which eight outfits of forty items are
 * added. The item numbers and the outfit's file name both follow from the same n, so a caller can
 * work out which files an outfit needs without reading its XML. Stage hands the folder to its
 * service, and later stages in the process share it.
 */
#include "Bench.h"

#include "Server/HttpServer.h"

#include <filesystem>
#include <fstream>

namespace Bench {

namespace {

constexpr int kOutfits = 8;
constexpr DWORD kItemsPerOutfit = 40;
// Far above the numbers of the service's own items.
constexpr DWORD kFirstItem = 9000;

} // namespace

std::vector<DWORD> FortyItems(int n)
{
    // Outfit n takes 9000 + 40n onwards: n = 1 gives 9040 to 9079. No two outfits share an item,
    // so filling one leaves nothing ready for the next.
    std::vector<DWORD> items;
    for (DWORD k = 0; k < kItemsPerOutfit; ++k)
        items.push_back(kFirstItem + static_cast<DWORD>(n) * kItemsPerOutfit + k);
    return items;
}

std::wstring FortyItemOutfit(int n)
{
    return L"forty-" + std::to_wstring(n) + L".xml";
}

// A copy of the staged content, in which the items of each forty-item outfit are pictures of the service's own items,
// so that the player stacks real layers.
const std::wstring& Content()
{
    static const std::wstring folder = [] {
        namespace fs = std::filesystem;
        const fs::path root =
            fs::temp_directory_path() / L"VezzoBench" / (L"content." + std::to_wstring(GetCurrentProcessId()));
        // The copy below does not overwrite, so files left under a reused process id would make it
        // throw.
        fs::remove_all(root);
        fs::copy(fs::path(Sandbox::HttpServer::StagedContent()), root, fs::copy_options::recursive);
        std::vector<fs::path> pictures;
        for (const auto& entry : fs::directory_iterator(root / L"items"))
            pictures.push_back(entry.path());
        // Directory order is unspecified; sorting gives an item the same picture in each run.
        std::sort(pictures.begin(), pictures.end());
        for (int n = 0; n < kOutfits; ++n) {
            std::ofstream outfit(root / L"outfits" / FortyItemOutfit(n), std::ios::binary);
            outfit << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<avatar>\n  <user style=\"0\" sex=\"0\"/>\n";
            const std::vector<DWORD> items = FortyItems(n);
            for (size_t k = 0; k < items.size(); ++k) {
                const std::string id = std::to_string(items[k]);
                // Pictures repeat when there are fewer than forty: with 12, item 12 gets picture 0
                // again. The list was read before the first copy, so copies never become sources.
                fs::copy_file(pictures[k % pictures.size()], root / L"items" / (id + "-1.png"),
                              fs::copy_options::overwrite_existing);
                outfit << "  <item lyr=\"" << 10 + k << "\" flyr=\"1\" typ=\"accessory\"><file id=\"" << id
                       << "\" domain=\"4\" url=\"" << items[k] % 100 << "/" << id
                       << "-1.swf\" t=\"3\" ts=\"100\"/></item>\n";
            }
            outfit << "</avatar>\n";
        }
        return root.wstring();
    }();
    return folder;
}

} // namespace Bench

#pragma once

#include <cstdint>
#include <string>

#include "app/albums/album.h"
#include "common/bitmap/dib.h"

namespace fw {

// The album cell of the list views: one line with the icon of the item's file kind and its name.
// The icons are cut from the album skin once for all file cells: one box per file kind in the layer
// "Icon reference", each on four image layers (plain, selected, shortcut, shortcut selected).
class FileSnapshot : public AlbumSnapshot {
public:
    // Icon sets.
    enum IconSet { kFolderSet = 0, kWavSet, kMp3Set, kWindowsMediaSet, kAviSet, kMpegSet, kMovSet, kIconSets };
    // Images within a set.
    enum IconImage { kPlain = 0, kSelected, kShortcut, kShortcutSelected, kIconImages };

    bool CreateFromSkin(CWnd* parent, Skin& skin, const std::string& reference, uint32_t reference_key,
                        uint32_t window_key, const Dib& background, UINT id) override;
    // The window's rectangle shrunk by 5 pixels on every side: a band must reach into the line.
    bool Intersects(const RECT& screen_rect) const override;
    static bool LoadIcons(Skin& skin);
    bool IsFolderItem() const;
    bool IsShortcutItem() const;
    // The set and image GetIcon draws.
    void GetIconIndex(int& set, int& image) const;
    const Dib& GetIcon() const;
    const RECT& GetTextRect() const { return _text_rect; }

protected:
    void OnPaint() override;

private:
    RECT _text_rect{};
};

}  // namespace fw

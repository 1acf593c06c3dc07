/*
 * Draws one line of a file list: the background, the icon for the item's kind and state, and its
 * name, shortened with an ellipsis where it does not fit. CreateFromSkin makes the window, has
 * LoadIcons fill the icon table that all file cells share, and finds the cell's text box. On
 * painting, GetIconIndex turns the clip into a set and an image, and GetIcon looks the picture up.
 * A set of -1 stands for no icon, and the name is then drawn alone.
 */
#include "app/albums/file_snapshot.h"

#include <array>
#include <mutex>

#include "app/model/assets/asset.h"
#include "app/model/clip.h"
#include "app/model/folder_asset.h"
#include "app/uikit/fonts.h"
#include "app/uikit/skin.h"
#include "platform/ui/gdi.h"

namespace fw {

namespace {

constexpr COLORREF kText = RGB(0xe8, 0xea, 0xee);
constexpr COLORREF kSelectedText = RGB(0x06, 0x23, 0x1d);
constexpr COLORREF kSelectedBack = RGB(0x2f, 0xc6, 0xa8);

// The sets' boxes in "Icon reference", in IconSet order.
constexpr std::array<uint32_t, FileSnapshot::kIconSets> kIconKeys{0xFFFF3C, 0xFFFF00, 0xFFFF14, 0xFFFF0A,
                                                                   0xFFFF1E, 0xFFFF28, 0xFFFF32};
// In IconImage order, which is also the state number GetIconIndex computes; the two must change
// together.
constexpr std::array<const char*, FileSnapshot::kIconImages> kIconLayers{"Icon", "Icon Selected", "Icon Shortcut",
                                                                        "Icon Shortcut Selected"};

// Seven sets of four images, indexed [set][image].
struct Icons {
    std::mutex lock;
    bool loaded = false;
    std::array<std::array<Dib, FileSnapshot::kIconImages>, FileSnapshot::kIconSets> images;
};

Icons& SharedIcons() {
    static Icons icons;
    return icons;
}

}  // namespace

bool FileSnapshot::LoadIcons(Skin& skin) {
    Icons& icons = SharedIcons();
    std::lock_guard guard(icons.lock);
    if (icons.loaded) return true;
    // `loaded` stays false here, so a later call with a loaded skin tries again. Once it is set, a
    // different skin no longer changes the icons.
    if (!skin.IsLoaded()) return false;
    for (int set = 0; set < kIconSets; ++set)
        for (int image = 0; image < kIconImages; ++image)
            skin.GetLayerImageAt(kIconLayers[image], "Icon reference", kIconKeys[set], icons.images[set][image], 32,
                                 true);
    icons.loaded = true;
    return true;
}

bool FileSnapshot::CreateFromSkin(CWnd* parent, Skin& skin, const std::string& reference, uint32_t reference_key,
                                  uint32_t window_key, const Dib& background, UINT id) {
    if (!AlbumSnapshot::CreateFromSkin(parent, skin, reference, reference_key, window_key, background, id)) return false;
    // The result is not used: a cell without icons is still created and shows its text.
    LoadIcons(skin);
    RECT origin{};
    skin.GetLayerRect(reference, reference_key, origin);
    // The text box is marked in a grey made from the cell id: id 30 gives 66, the key 0x424242.
    // The value wraps at 256, so id 225 gives 5, and ids 256 apart share a box.
    const uint32_t g = (id + 36) % 256;
    RECT text{};
    skin.GetLayerRect(reference, (g << 16) | (g << 8) | g, text);
    // Skin coordinates become cell coordinates: with the cell's box starting at 100, a text from
    // 124 to 300 lies at 24 to 200.
    _text_rect = RECT{text.left - origin.left, text.top - origin.top, text.right - origin.left, text.bottom - origin.top};
    return true;
}

bool FileSnapshot::Intersects(const RECT& screen_rect) const {
    if (!m_hWnd) return false;
    RECT own{};
    GetWindowRect(&own);
    own = RECT{own.left + 5, own.top + 5, own.right - 5, own.bottom - 5};
    // Edges that only touch do not count. A line from 0 to 20 shrinks to 5 to 15, so a band ending
    // at 5 misses it and one ending at 6 hits.
    return own.left < screen_rect.right && screen_rect.left < own.right && own.top < screen_rect.bottom &&
           screen_rect.top < own.bottom;
}

bool FileSnapshot::IsFolderItem() const {
    return _clip && dynamic_cast<const FolderAsset*>(_clip->GetAsset()) != nullptr;
}

bool FileSnapshot::IsShortcutItem() const { return _clip && _clip->GetAsset() && _clip->GetAsset()->IsShortcut(); }

void FileSnapshot::GetIconIndex(int& set, int& image) const {
    // Shortcut adds 2 and selected adds 1, which gives the IconImage value: a selected shortcut is
    // 3.
    const int kind_of_state = (IsShortcutItem() ? 2 : 0) + (IsDrawnSelected() ? 1 : 0);
    image = kind_of_state;
    if (IsFolderItem()) {
        set = kFolderSet;
        return;
    }
    if (!_clip || !_clip->GetAsset()) {
        set = kAviSet;
        image = kPlain;
        return;
    }
    switch (MediaKindOfPath(_clip->GetAsset()->GetPath())) {
        case media_kind::kWav: set = kWavSet; break;
        case media_kind::kMp3: set = kMp3Set; break;
        case media_kind::kWma:
        case media_kind::kWmv: set = kWindowsMediaSet; break;
        case media_kind::kAvi: set = kAviSet; break;
        case media_kind::kMpeg: set = kMpegSet; break;
        case media_kind::kMov: set = kMovSet; break;
        case media_kind::kWmf:
        // No set exists for these kinds. GetIcon must test for -1 before it indexes the table.
        case media_kind::kAsf: set = -1; break;
        default:
            set = kAviSet;
            // An unknown kind borrows the plain AVI icon whatever its state, so selection then
            // shows only in the text box.
            image = kPlain;
            break;
    }
}

const Dib& FileSnapshot::GetIcon() const {
    // Static because a reference to it is returned.
    static const Dib none;
    int set = 0, image = 0;
    GetIconIndex(set, image);
    if (set < 0) return none;
    return SharedIcons().images[set][image];
}

void FileSnapshot::OnPaint() {
    // Constructed before the clip is checked: CPaintDC validates the update region, and without
    // that Windows would keep sending WM_PAINT to an empty cell.
    CPaintDC dc(this);
    if (!_clip) return;
    RECT client{};
    GetClientRect(&client);
    if (_background.IsValid()) {
        const POINT origin{0, 0};
        _background.Draw(&dc, &client, &origin);
    }
    const Dib& icon = GetIcon();
    if (icon.IsValid()) {
        const RECT at{0, 0, icon.Width(), icon.Height()};
        icon.DrawBlended(&dc, &at);
    }
    const int font_height = 15;
    RECT text = _text_rect;
    // Centres a 15-pixel line in the text box: a box from 0 to 20 gives 10 - 7 = 3 for the top and
    // 18 for the bottom.
    text.top = (text.top + text.bottom) / 2 - font_height / 2;
    text.bottom = text.top + font_height;
    if (IsDrawnSelected()) {
        // The highlight fills the whole text box, not just the centred line, and leaves the icon
        // uncovered where the two do not overlap.
        dc.FillSolidRect(&_text_rect, kSelectedBack);
        dc.SetTextColor(kSelectedText);
    } else {
        dc.SetTextColor(kText);
    }
    dc.SetBkMode(TRANSPARENT);
    Fonts* fonts = GetFonts();
    CFont* old_font = fonts ? dc.SelectObject(fonts->GetText15()) : nullptr;
    dc.DrawText(_clip->GetDisplayComment(), &text, DT_VCENTER | DT_END_ELLIPSIS | DT_SINGLELINE);
    if (old_font) dc.SelectObject(old_font);
}

}  // namespace fw

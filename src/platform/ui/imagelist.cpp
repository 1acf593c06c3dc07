// Image lists. Each picture is kept as an icon of the layer, so that a list draws, hands out and
// shows its pictures through the same code as icons do.

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/resource.h"
#include "platform/ui/window_record.h"

// An HIMAGELIST is the address of one of these. The list owns the icons in pictures: whatever
// drops or overwrites an entry has to pass it to DestroyCursor first, and an entry may not appear
// in two slots.
struct HIMAGELIST__ {
    CImageList* owner = nullptr;
    int cx = 0, cy = 0;
    UINT flags = 0;
    std::vector<HICON> pictures;
};

namespace {

// Guards the map of live lists. A handle from outside is looked up there before it is
// dereferenced, so a handle whose list was deleted gives null.
std::mutex g_lock;
std::unordered_map<HIMAGELIST, CImageList*>& Lists() {
    static std::unordered_map<HIMAGELIST, CImageList*> lists;
    return lists;
}

// The 32-bit ARGB pixels of a 24 or 32-bit bitmap, top row first; empty for other depths.
std::vector<std::uint32_t> ArgbOf(CBitmap* bitmap, BITMAP* info, bool keep_alpha) {
    if (!bitmap || !bitmap->GetBitmap(info) || (info->bmBitsPixel != 24 && info->bmBitsPixel != 32)) return {};
    // The stride comes from the bitmap because its rows may be padded beyond width times bytes per
    // pixel.
    const std::size_t stride = std::size_t(info->bmWidthBytes), height = std::size_t(info->bmHeight);
    std::vector<std::uint8_t> bytes(stride * height);
    if (bitmap->GetBitmapBits(DWORD(bytes.size()), bytes.data()) != bytes.size()) return {};
    std::vector<std::uint32_t> argb(std::size_t(info->bmWidth) * height);
    bool any_alpha = false;
    const int step = info->bmBitsPixel / 8;
    for (std::size_t y = 0; y < height; ++y) {
        for (int x = 0; x < info->bmWidth; ++x) {
            const std::uint8_t* p = bytes.data() + y * stride + std::size_t(x) * step;
            const std::uint32_t alpha = step == 4 ? p[3] : 255;
            any_alpha = any_alpha || (step == 4 && alpha != 0);
            // The bytes lie as blue, green, red and, at 32 bits, alpha. A 24-bit pixel stored as
            // 10 20 30 in hex becomes FF302010.
            argb[y * info->bmWidth + x] = alpha << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
        }
    }
    // A 32-bit bitmap that never wrote its alpha is opaque.
    if (!keep_alpha || !any_alpha)
        for (auto& pixel : argb) pixel |= 0xFF000000u;
    return argb;
}

}  // namespace

CImageList::~CImageList() { DeleteImageList(); }

CImageList* CImageList::FromHandle(HIMAGELIST list) {
    std::lock_guard guard(g_lock);
    const auto found = Lists().find(list);
    return found == Lists().end() ? nullptr : found->second;
}

// Any earlier list is deleted before the size is checked, so a refused size leaves the object
// without a list. The upper bound equals that of MakePictureCursor, which makes every picture. The
// last two arguments are ignored.
BOOL CImageList::Create(int cx, int cy, UINT flags, int, int) {
    DeleteImageList();
    // Pictures of up to a large screen's width each: thumbnails grow with the screen.
    if (cx <= 0 || cy <= 0 || cx > 2048 || cy > 2048) return FALSE;
    auto* list = new HIMAGELIST__;
    list->owner = this;
    list->cx = cx;
    list->cy = cy;
    list->flags = flags;
    m_hImageList = list;
    std::lock_guard guard(g_lock);
    Lists()[list] = this;
    return TRUE;
}

// The order matters: the pictures are destroyed while the handle is still valid, then the handle
// leaves the map, and the record is freed last, so that a lookup under the lock can't find a freed
// record.
BOOL CImageList::DeleteImageList() {
    if (!m_hImageList) return FALSE;
    Remove(-1);
    {
        std::lock_guard guard(g_lock);
        Lists().erase(m_hImageList);
    }
    delete m_hImageList;
    m_hImageList = nullptr;
    return TRUE;
}

// Cuts a strip into pictures of the list's width and returns the index of the first. The height
// must match exactly. With cx 16, a strip 50 wide gives pictures at 0, 16 and 32, and its last two
// columns are left out.
int CImageList::Add(CBitmap* bitmap, CBitmap* mask) {
    if (!m_hImageList) return -1;
    BITMAP info{};
    // The mask 0xFE removes the ILC_MASK bit and leaves the colour depth; alpha is kept for
    // ILC_COLOR32 lists and forced to opaque for others.
    auto argb = ArgbOf(bitmap, &info, (m_hImageList->flags & 0xFE) == ILC_COLOR32);
    if (argb.empty() || info.bmHeight != m_hImageList->cy || info.bmWidth < m_hImageList->cx) return -1;
    if (mask) {
        BITMAP mask_info{};
        const auto bits = ArgbOf(mask, &mask_info, false);
        if (bits.empty() || mask_info.bmWidth != info.bmWidth || mask_info.bmHeight != info.bmHeight) return -1;
        // White in the mask means transparent, and such a pixel loses its colour as well as its
        // alpha. Any other mask colour leaves the picture's pixel as it is.
        for (std::size_t i = 0; i < argb.size(); ++i)
            if ((bits[i] & 0xFFFFFF) == 0xFFFFFF) argb[i] = 0;
    }
    const int first = GetImageCount();
    const int cx = m_hImageList->cx, cy = m_hImageList->cy;
    // One buffer serves all cells, as MakePictureCursor copies the pixels it is given.
    std::vector<std::uint32_t> picture(std::size_t(cx) * cy);
    for (int left = 0; left + cx <= info.bmWidth; left += cx) {
        for (int y = 0; y < cy; ++y)
            std::copy_n(argb.begin() + std::ptrdiff_t(y) * info.bmWidth + left, cx, picture.begin() + std::ptrdiff_t(y) * cx);
        HICON icon = fw::ui::MakePictureCursor(cx, cy, picture.data(), 0, 0, false);
        if (!icon) return -1;
        m_hImageList->pictures.push_back(icon);
    }
    return first;
}

int CImageList::Add(CBitmap* bitmap, COLORREF mask_colour) {
    if (!m_hImageList) return -1;
    BITMAP info{};
    const bool keep_alpha = (m_hImageList->flags & 0xFE) == ILC_COLOR32;
    if (mask_colour == CLR_NONE || !bitmap || !bitmap->GetBitmap(&info)) return Add(bitmap, static_cast<CBitmap*>(nullptr));
    // Pixels of the mask colour become transparent: a mask bitmap made of them.
    auto argb = ArgbOf(bitmap, &info, keep_alpha);
    if (argb.empty()) return -1;
    // A COLORREF holds red in its lowest byte, the reverse of the ARGB pixels, so the key is
    // rebuilt: RGB(255, 0, 128) becomes FF0080. Alpha takes no part in the comparison.
    const std::uint32_t key = std::uint32_t(GetRValue(mask_colour)) << 16 | std::uint32_t(GetGValue(mask_colour)) << 8 |
                              GetBValue(mask_colour);
    std::vector<std::uint32_t> bgra(argb.size());
    // White where the colour matches and black elsewhere, which is what the overload with a mask
    // reads as transparent and kept.
    for (std::size_t i = 0; i < argb.size(); ++i) bgra[i] = (argb[i] & 0xFFFFFF) == key ? 0xFFFFFFFFu : 0xFF000000u;
    CBitmap mask;
    if (!mask.CreateBitmap(info.bmWidth, info.bmHeight, 1, 32, bgra.data())) return -1;
    return Add(bitmap, &mask);
}

// Stores a copy, so the caller keeps its own icon. Icons without pixels, such as the standard
// cursor shapes, give -1.
int CImageList::Add(HICON icon) {
    if (!m_hImageList) return -1;
    int w = 0, h = 0;
    std::vector<std::uint32_t> argb;
    if (!GetIconPixels(icon, &w, &h, &argb)) return -1;
    // An icon of another size is cut or padded at its top left.
    const int cx = m_hImageList->cx, cy = m_hImageList->cy;
    // Starts fully transparent, so a 16 by 16 icon in a 32 by 32 list fills the top left quarter
    // and the rest stays clear. A larger one loses its right and bottom parts.
    std::vector<std::uint32_t> picture(std::size_t(cx) * cy, 0);
    for (int y = 0; y < std::min(h, cy); ++y)
        for (int x = 0; x < std::min(w, cx); ++x) picture[std::size_t(y) * cx + x] = argb[std::size_t(y) * w + x];
    HICON copy = fw::ui::MakePictureCursor(cx, cy, picture.data(), 0, 0, false);
    if (!copy) return -1;
    m_hImageList->pictures.push_back(copy);
    return GetImageCount() - 1;
}

BOOL CImageList::Replace(int index, HICON icon) {
    if (!m_hImageList || index < 0 || index >= GetImageCount()) return FALSE;
    // The new picture is appended first and then moved into the slot, so a failed Add leaves the
    // old one in place and the count ends as it was.
    const int added = Add(icon);
    if (added < 0) return FALSE;
    DestroyCursor(m_hImageList->pictures[std::size_t(index)]);
    m_hImageList->pictures[std::size_t(index)] = m_hImageList->pictures.back();
    m_hImageList->pictures.pop_back();
    return TRUE;
}

BOOL CImageList::Replace(int index, CBitmap* bitmap, CBitmap* mask) {
    if (!m_hImageList || index < 0 || index >= GetImageCount()) return FALSE;
    const int before = GetImageCount();
    if (Add(bitmap, mask) < 0) return FALSE;
    auto& pictures = m_hImageList->pictures;
    DestroyCursor(pictures[std::size_t(index)]);
    // The first cell of the strip takes the slot and the others are destroyed. With 5 pictures,
    // replacing number 2 by a strip of three adds 5, 6 and 7; 5 moves to 2, then 6 and 7 go.
    pictures[std::size_t(index)] = pictures[std::size_t(before)];
    for (std::size_t extra = std::size_t(before) + 1; extra < pictures.size(); ++extra) DestroyCursor(pictures[extra]);
    pictures.resize(std::size_t(before));
    return TRUE;
}

BOOL CImageList::Copy(int to, int from, UINT flags) {
    if (!m_hImageList) return FALSE;
    auto& pictures = m_hImageList->pictures;
    const int count = int(pictures.size());
    if (to < 0 || from < 0 || to >= count || from >= count) return FALSE;
    if (to == from) return TRUE;
    // A swap exchanges the handles and makes no new icon, so ownership stays one slot to one icon.
    if (flags & ILCF_SWAP) {
        std::swap(pictures[std::size_t(to)], pictures[std::size_t(from)]);
        return TRUE;
    }
    int w = 0, h = 0;
    std::vector<std::uint32_t> argb;
    if (!GetIconPixels(pictures[std::size_t(from)], &w, &h, &argb)) return FALSE;
    // A new icon is needed because two slots sharing one handle would both destroy it. It is made
    // before the old one is destroyed, so a failure changes nothing.
    HICON copy = fw::ui::MakePictureCursor(w, h, argb.data(), 0, 0, false);
    if (!copy) return FALSE;
    DestroyCursor(pictures[std::size_t(to)]);
    pictures[std::size_t(to)] = copy;
    return TRUE;
}

// Shrinking destroys pictures from the end; growing appends fully transparent ones, to be filled
// in later through Replace.
BOOL CImageList::SetImageCount(UINT count) {
    if (!m_hImageList) return FALSE;
    auto& pictures = m_hImageList->pictures;
    while (pictures.size() > count) {
        DestroyCursor(pictures.back());
        pictures.pop_back();
    }
    if (pictures.size() < count) {
        const std::vector<std::uint32_t> blank(std::size_t(m_hImageList->cx) * std::size_t(m_hImageList->cy), 0);
        while (pictures.size() < count) {
            HICON icon = fw::ui::MakePictureCursor(m_hImageList->cx, m_hImageList->cy, blank.data(), 0, 0, false);
            if (!icon) return FALSE;
            pictures.push_back(icon);
        }
    }
    return TRUE;
}

// Removing one picture moves those after it down by one, so indexes held elsewhere shift; -1
// empties the list but keeps it usable.
BOOL CImageList::Remove(int index) {
    if (!m_hImageList) return FALSE;
    auto& pictures = m_hImageList->pictures;
    if (index == -1) {
        for (HICON icon : pictures) DestroyCursor(icon);
        pictures.clear();
        return TRUE;
    }
    if (index < 0 || index >= int(pictures.size())) return FALSE;
    DestroyCursor(pictures[std::size_t(index)]);
    pictures.erase(pictures.begin() + index);
    return TRUE;
}

int CImageList::GetImageCount() const { return m_hImageList ? int(m_hImageList->pictures.size()) : 0; }

BOOL CImageList::GetIconSize(int* cx, int* cy) const {
    if (!m_hImageList) return FALSE;
    if (cx) *cx = m_hImageList->cx;
    if (cy) *cy = m_hImageList->cy;
    return TRUE;
}

// The result is a separate icon that the caller has to destroy; it stays valid after the list is
// gone.
HICON CImageList::ExtractIcon(int index) const {
    if (!m_hImageList || index < 0 || index >= GetImageCount()) return nullptr;
    int w = 0, h = 0;
    std::vector<std::uint32_t> argb;
    if (!GetIconPixels(m_hImageList->pictures[std::size_t(index)], &w, &h, &argb)) return nullptr;
    return fw::ui::MakePictureCursor(w, h, argb.data(), 0, 0, false);
}

BOOL CImageList::Draw(CDC* dc, int index, POINT at, UINT style) const {
    if (!dc || !m_hImageList || index < 0 || index >= GetImageCount()) return FALSE;
    HICON picture = m_hImageList->pictures[std::size_t(index)];
    if (!(style & (ILD_BLEND50 | ILD_BLEND25))) return dc->DrawIcon(at, picture);
    int w = 0, h = 0;
    std::vector<std::uint32_t> argb;
    if (!GetIconPixels(picture, &w, &h, &argb)) return FALSE;
    // The fade scales alpha and leaves the colour: an opaque 255 becomes 127 with ILD_BLEND50 and
    // 191 with ILD_BLEND25. ILD_BLEND50 wins when both are set.
    const std::uint32_t keep = (style & ILD_BLEND50) ? 2 : 3;  // of four quarters
    for (auto& pixel : argb) pixel = ((pixel >> 24) * keep / 4) << 24 | (pixel & 0xFFFFFF);
    HICON faded = fw::ui::MakePictureCursor(w, h, argb.data(), 0, 0, false);
    const BOOL drawn = dc->DrawIcon(at, faded);
    DestroyCursor(faded);
    return drawn;
}

namespace fw::ui {

// Lends the list's own icon, unlike ExtractIcon: the caller must not destroy it, and it is valid
// until that picture is replaced or removed.
HICON ImageListPicture(HIMAGELIST list, int index) {
    std::lock_guard guard(g_lock);
    if (!Lists().count(list) || index < 0 || index >= int(list->pictures.size())) return nullptr;
    return list->pictures[std::size_t(index)];
}

}  // namespace fw::ui

/*
 * Numbers the buttons of a menu by position, shows the host's slots on them page by page, and
 * works out highlight, thumbnail and neighbour data for them. Most queries start with `Number`,
 * which does work only after `Reset` has changed the layout serial and while numbering is not
 * frozen. The host stores flags, texts and pictures by slot; `ApplyPage`, reached through
 * `SetPage` or `ShowButton`, puts one page of them on the layers and freezes the numbers until
 * `Unfreeze`. Rectangles come from the caller's measuring callback and are cached against the
 * frame they were measured for.
 */
#include "titler/model/button_manager.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "titler/klang/kobj.h"
#include "titler/model/button_info.h"
#include "titler/model/dnode.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"
#include "titler/model/texture.h"
#include "titler/render/fbuf.h"

namespace fw::titler {

namespace {

// Directions of the navigation table.
enum : int { kLeft = 0, kRight = 1, kUp = 2, kDown = 3 };
// Upper bound of a page: with 40 buttons a page has 33 slots, and `ApplyPage` hides the buttons
// numbered 33 to 39.
constexpr std::int32_t kPageLimit = 33;
// Ids from here up name a layer by its place in the document instead of a button: 0x40000002 is
// the third layer.
constexpr std::int32_t kLayerIndexBase = 0x40000000;

bool IsField(LAYER* layer) { return dynamic_cast<FIELD*>(layer) != nullptr; }

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// Adds up header, colour table and rows of a packed bitmap, and gives 0 for null or a header it
// cannot accept. An 8-bit picture of 10 by 5 with a 40-byte header and no colour count takes 40 +
// 256 * 4 + 12 * 5 = 1124 bytes.
std::size_t PackedBitmapSize(const std::uint8_t* dib) {
    if (!dib)
        return 0;
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
    if (header->biSize < sizeof(BITMAPINFOHEADER) || header->biWidth <= 0 || header->biHeight == 0 ||
        header->biBitCount == 0 || header->biBitCount > 32)
        return 0;
    std::size_t colours = header->biClrUsed;
    // In a palette format a colour count of zero means the full table, 256 entries for 8 bits.
    if (header->biBitCount <= 8 && colours == 0)
        colours = std::size_t(1) << header->biBitCount;
    // Bitmap rows are padded to four bytes: 10 pixels of 8 bits take 12 bytes.
    const std::size_t stride = ((std::size_t(header->biWidth) * header->biBitCount + 31) / 32) * 4;
    return header->biSize + colours * sizeof(RGBQUAD) + stride * std::size_t(std::abs(header->biHeight));
}

// Describes the bitmap in place without copying it, so `dib` must outlive `picture` and drawing
// through the picture changes the caller's memory. On false, `picture` is left untouched.
bool ButtonPicture::Open(std::uint8_t* dib, ButtonPicture* picture) {
    if (!dib)
        return false;
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib);
    if (header->biSize < sizeof(BITMAPINFOHEADER) || header->biWidth <= 0 || header->biHeight == 0 ||
        header->biCompression != BI_RGB || (header->biBitCount != 8 && header->biBitCount != 32))
        return false;
    const std::size_t colours = header->biBitCount == 8 ? (header->biClrUsed ? header->biClrUsed : 256) : 0;
    picture->width = header->biWidth;
    picture->height = std::abs(header->biHeight);
    picture->bits = header->biBitCount;
    // A negative height in a bitmap header means that the top row is stored first.
    picture->top_down = header->biHeight < 0;
    picture->colours = colours ? reinterpret_cast<RGBQUAD*>(dib + header->biSize) : nullptr;
    picture->pixels = dib + header->biSize + colours * sizeof(RGBQUAD);
    picture->stride = ((std::size_t(picture->width) * picture->bits + 31) / 32) * 4;
    return true;
}

// The rectangle is clipped to the picture, and its right and bottom edges are exclusive. An empty
// or inverted rectangle draws nothing. An 8-bit picture takes just the low byte of `value`.
void ButtonPicture::FillRect(const RECT& rect, std::uint32_t value) const {
    const int left = std::max<int>(0, rect.left), right = std::min<int>(width, rect.right);
    const int top = std::max<int>(0, rect.top), bottom = std::min<int>(height, rect.bottom);
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* row = Row(y);
        for (int x = left; x < right; ++x) {
            if (bits == 8) {
                row[x] = std::uint8_t(value);
            } else {
                // The value is red in the low byte; pixels are stored blue, green, red, alpha.
                row[4 * x] = std::uint8_t(value >> 16);
                row[4 * x + 1] = std::uint8_t(value >> 8);
                row[4 * x + 2] = std::uint8_t(value);
                row[4 * x + 3] = std::uint8_t(value >> 24);
            }
        }
    }
}

// A host's picture as given, and the frame buffer made from it when a page first shows it.
struct BUTTON_MANAGER::HostThumbnail {
    std::vector<std::uint8_t> dib;
    KPTR<FBUF> buffer;
    bool tried = false;
    FBUF* Buffer() {
        // The flag is set before loading, so a picture that fails to load is tried once and gives
        // null from then on.
        if (!tried) {
            tried = true;
            KPTR<FBUF> made = new FBUF;
            if (made->LoadDib(dib.data(), dib.size()))
                buffer = made;
        }
        return buffer.get();
    }
};

BUTTON_MANAGER::BUTTON_MANAGER(KGEN_DOC* document) : doc(document) { Reset(); }

// A record shared by several layers is visited once per layer, so visitors must tolerate repeats.
// The walk cannot be stopped early; visitors that want the first match keep a flag of their own.
template <class F>
void BUTTON_MANAGER::ForEachButtonLayer(F&& visit) {
    if (!doc || !doc->GetRoot())
        return;
    for (LAYER* layer = doc->GetFirstLayer(); layer; layer = FindNextLayer(layer, false))
        if (BUTTON_INFO* record = GetButtonRecord(layer))
            visit(layer, record);
}

std::int32_t BUTTON_MANAGER::PageSize() const { return std::min(button_count, kPageLimit); }

// Rounds up: 10 slots on pages of 4 give (10 + 3) / 4 = 3 pages. Without buttons the answer is 0,
// which also avoids dividing by zero.
std::int32_t BUTTON_MANAGER::Pages() const {
    const std::int32_t n = PageSize();
    return n == 0 ? 0 : (slot_count + n - 1) / n;
}

// Gives ordinary buttons the numbers 0, 1, 2 and so on, row by row from the top and left to right
// within a row. Buttons with a negative type get that type as their number.
void BUTTON_MANAGER::Number() {
    if (numbering_frozen || numbered_serial == layout_serial)
        return;
    // Recorded even if the document turns out not to be a still; the count then stays 0 until the
    // next `Reset` or forced renumbering.
    numbered_serial = layout_serial;
    ForEachButtonLayer([](LAYER*, BUTTON_INFO* record) {
        // Boxes are emptied in a first pass because the union below gathers every layer of a
        // shared record; emptying them in the same pass would lose earlier layers.
        record->box = DBOX{};
        record->button_number = record->button_type < 0 ? record->button_type : kButtonUnassigned;
    });
    button_count = 0;
    has_next_button = has_prev_button = has_root_button = 0;
    if (!doc || doc->GetEffectKind() != kEffectStill)
        return;
    doc->RefreshNodes();
    ForEachButtonLayer([](LAYER* layer, BUTTON_INFO* record) {
        DBOX box;
        layer->GetLayerBox(&box, true);
        record->box.Union(box);
    });
    // Each round numbers one button: find the highest unnumbered one, then take the leftmost
    // unnumbered one overlapping its height. With y growing upwards, let A span 100 to 80 at left
    // 50, B 95 to 75 at left 10, and C 60 to 40 at left 0. A is highest, but B overlaps it and
    // lies further left, so B gets 0, then A gets 1. C, below A's bottom, gets 2.
    for (;;) {
        BUTTON_INFO* highest = nullptr;
        ForEachButtonLayer([&](LAYER*, BUTTON_INFO* record) {
            switch (record->button_number) {
            case kButtonNext: has_next_button = 1; break;
            case kButtonPrevious: has_prev_button = 1; break;
            case kButtonRoot: has_root_button = 1; break;
            case kButtonUnassigned:
                if (!highest || record->box.top > highest->box.top)
                    highest = record;
                break;
            default: break;
            }
        });
        if (!highest)
            break;
        BUTTON_INFO* leftmost = nullptr;
        ForEachButtonLayer([&](LAYER*, BUTTON_INFO* record) {
            if (record->button_number != kButtonUnassigned || record->box.top < highest->box.bottom ||
                record->box.bottom > highest->box.top)
                return;
            // The strict comparison lets the earlier layer win when two left edges are equal.
            if (!leftmost || record->box.left < leftmost->box.left)
                leftmost = record;
        });
        leftmost->button_number = button_count++;
    }
}

void BUTTON_MANAGER::Reset() {
    layout_serial = NewObjectSerial();
    // Zero is reserved: `CheckNumbers` stores 0 in `numbered_serial` to force a renumbering, so
    // the layout serial must never equal it.
    if (layout_serial == 0)
        layout_serial = NewObjectSerial();
    highlight_cache_state = 0;
    highlight_rects.clear();
    neighbours.clear();
}

// Renumbers when two different records carry the same number. Negative types are left out, since
// two previous buttons, for instance, both have number -1.
void BUTTON_MANAGER::CheckNumbers() {
    if (numbering_frozen)
        return;
    std::vector<BUTTON_INFO*> seen;
    bool duplicate = false;
    ForEachButtonLayer([&](LAYER*, BUTTON_INFO* record) {
        if (record->button_type < 0 || duplicate)
            return;
        for (BUTTON_INFO* other : seen)
            if (other != record && other->button_number == record->button_number)
                duplicate = true;
        seen.push_back(record);
    });
    if (duplicate)
        numbered_serial = 0;
    Number();
}

void BUTTON_MANAGER::Unfreeze() {
    // Must come first, because `CheckNumbers` returns at once while numbering is frozen.
    numbering_frozen = 0;
    CheckNumbers();
}

// Takes the numbers as they stand, without renumbering. `Duplicate` carries the saved value along,
// so `GetButtonOrigId` can still report it for a copied button.
void BUTTON_MANAGER::SaveOrigNumbers() {
    ForEachButtonLayer([](LAYER*, BUTTON_INFO* record) { record->orig_number = record->button_number; });
}

std::int32_t BUTTON_MANAGER::GetNumberOfButtons(bool specials) {
    Number();
    // The count is that of one page, and the page buttons add at most one per kind: 40 buttons
    // with a previous and a next button give 33 + 2 = 35.
    std::int32_t count = PageSize();
    if (specials)
        count += has_prev_button + has_root_button + has_next_button;
    return count;
}

bool BUTTON_MANAGER::SetButtonInUse(std::int32_t id, std::int32_t flag) {
    Number();
    switch (id) {
    case kButtonRoot: root_in_use = flag; return true;
    case kButtonNext: next_in_use = flag; return true;
    case kButtonPrevious: prev_in_use = flag; return true;
    // Forgets the numbered slots before a new list is given; the flags for the root, next and
    // previous buttons are kept.
    case kButtonNone:
        in_use.clear();
        neighbours.clear();
        slot_count = 0;
        return true;
    default: break;
    }
    if (id < 0)
        return false;
    if (std::size_t(id) >= in_use.size())
        in_use.resize(std::size_t(id) + 1, 0);
    in_use[std::size_t(id)] = flag;
    // The slot count follows the last id set, not the highest, and a flag of 0 counts too. Setting
    // slot 9 and then slot 2 leaves 3 slots, so callers should set slots in ascending order.
    slot_count = id + 1;
    return true;
}

// The previous and next buttons are usable when the host says so or when there is a page to go to.
// With 3 pages, page 2 is the last, so there the next button depends on the host's flag alone.
bool BUTTON_MANAGER::IsSlotUsable(std::int32_t id) {
    Number();
    switch (id) {
    case kButtonPrevious: return prev_in_use || page > 0;
    case kButtonNext: return next_in_use || page < Pages() - 1;
    case kButtonRoot: return root_in_use != 0;
    default: break;
    }
    return id >= 0 && std::size_t(id) < in_use.size() && in_use[std::size_t(id)] != 0;
}

// `slot` counts across pages, not within the one shown. The type -3 clears the stored texts, and
// other negative ids are refused.
bool BUTTON_MANAGER::SetButtonText(std::int32_t slot, const std::string& text) {
    Number();
    if (slot == kButtonNone) {
        button_texts.clear();
        return true;
    }
    if (slot < 0)
        return false;
    if (std::size_t(slot) >= button_texts.size())
        button_texts.resize(std::size_t(slot) + 1);
    button_texts[std::size_t(slot)] = text;
    return true;
}

std::string BUTTON_MANAGER::GetButtonText(std::int32_t id) {
    Number();
    // Turns a slot on a later page into the button that shows it: with 4 buttons, slot 6 is button
    // 2. Negative ids pass unchanged and so still match the page buttons.
    if (id >= 0 && button_count > 0)
        id %= button_count;
    std::string text;
    bool found = false;
    ForEachButtonLayer([&](LAYER* layer, BUTTON_INFO* record) {
        auto* field = dynamic_cast<FIELD*>(layer);
        if (found || !field || !record->Matches(id))
            return;
        text = field->GetPlainText();
        found = true;
    });
    return text;
}

// The bytes are copied, so the caller may free `dib` afterwards. A null or malformed bitmap
// empties the slot and still returns true.
bool BUTTON_MANAGER::SetButtonThumbnail(std::int32_t slot, const std::uint8_t* dib, float) {
    Number();
    if (slot == kButtonNone) {
        thumbnails.clear();
        thumbnail_rects.clear();
        thumbnail_reference = RECT{0, 0, 0, 0};
        return true;
    }
    if (slot < 0)
        return false;
    if (std::size_t(slot) >= thumbnails.size())
        thumbnails.resize(std::size_t(slot) + 1);
    const std::size_t size = PackedBitmapSize(dib);
    std::shared_ptr<HostThumbnail> kept;
    if (size) {
        kept = std::make_shared<HostThumbnail>();
        kept->dib.assign(dib, dib + size);
    }
    thumbnails[std::size_t(slot)] = std::move(kept);
    return true;
}

// The pointer refers to bytes held by the slot's picture object; replacing or clearing the slot
// can free them.
const std::vector<std::uint8_t>* BUTTON_MANAGER::Thumbnail(std::int32_t slot) const {
    return slot >= 0 && std::size_t(slot) < thumbnails.size() && thumbnails[std::size_t(slot)]
               ? &thumbnails[std::size_t(slot)]->dib
               : nullptr;
}

// Puts the picture on the layer's first textured detail, and returns false if the layer has none.
// A null picture takes the present one off.
bool BUTTON_MANAGER::SetLayerThumbnail(LAYER* layer, FBUF* picture) {
    LOOK* look = layer ? layer->GetLook(false) : nullptr;
    if (!look)
        return false;
    for (int i = 0; i < look->GetDetailCount(); ++i) {
        DETAIL* detail = look->GetDetail(i);
        auto* texture = detail ? dynamic_cast<TEXTURE*>(detail->shader.get()) : nullptr;
        if (!texture)
            continue;
        // Already showing this picture: return before copying the look or giving the layer a new
        // serial.
        if (texture->GetPicture() == picture)
            return true;
        KPTR<TEXTURE> shown(static_cast<TEXTURE*>(texture->Duplicate()));
        shown->SetPicture(picture);
        // Looks and details are shared between layers: this layer gets its own copies.
        KPTR<DETAIL> own_detail(static_cast<DETAIL*>(detail->Duplicate()));
        own_detail->shader = shown.get();
        KPTR<LOOK> own_look(static_cast<LOOK*>(look->Duplicate()));
        own_look->ReplaceDetail(i, own_detail.get());
        layer->SetLookSilently(own_look.get());
        // `ChangeSerial` looks at layer serials, so the new one lets a picture change show up
        // there.
        KOBJ::AssignSerial(layer);
        return true;
    }
    return false;
}

// Text fields of the button are passed over. The result tells whether at least one layer has a
// texture to carry the picture.
bool BUTTON_MANAGER::SetThumbnailForButton(std::int32_t id, FBUF* picture) {
    bool any = false;
    ForEachButtonLayer([&](LAYER* layer, BUTTON_INFO* record) {
        if (!IsField(layer) && record->Matches(id) && SetLayerThumbnail(layer, picture))
            any = true;
    });
    return any;
}

// The first layer of the button that is not a text field decides. A button made of text fields
// alone gives 0.
std::int32_t BUTTON_MANAGER::GetThumbnailEnabled(std::int32_t id) {
    Number();
    std::int32_t answer = 0;
    bool decided = false;
    ForEachButtonLayer([&](LAYER* layer, BUTTON_INFO* record) {
        if (decided || IsField(layer) || !record->Matches(id))
            return;
        answer = record->IsThumbnail() ? 1 : 0;
        decided = true;
    });
    return answer;
}

std::int32_t BUTTON_MANAGER::GetButtonOrigId(std::int32_t id) {
    Number();
    if (id < 0 || button_count == 0)
        return kButtonNone;
    std::int32_t answer = kButtonNone;
    ForEachButtonLayer([&](LAYER*, BUTTON_INFO* record) {
        if (answer == kButtonNone && record->Matches(id) && record->orig_number >= 0)
            answer = record->orig_number;
    });
    return answer;
}

bool BUTTON_MANAGER::SetPage(std::int32_t new_page) {
    Number();
    if (new_page != page) {
        // Highlight rectangles were measured with the old page's contents, so they cannot serve
        // the new page.
        highlight_cache_state = 0;
        page = new_page;
    }
    // Runs even if the page stays the same, so that texts and pictures stored since the last call
    // reach the layers.
    ApplyPage();
    return true;
}

// Decides for each button whether it shows on the current page and fills it from its slot. With 4
// buttons, page 2 starts at slot 8, so button 1 shows slot 9.
void BUTTON_MANAGER::ApplyPage() {
    // The check must come before the freeze, which would turn it into a no-op. The freeze then
    // keeps each button's number while the filling below changes the layers; numbering again by
    // position could move slots to other buttons.
    CheckNumbers();
    numbering_frozen = 1;
    const std::int32_t n = PageSize();
    const std::int32_t base = page * n;
    ForEachButtonLayer([&](LAYER* layer, BUTTON_INFO* record) {
        std::int32_t shown;
        std::int32_t slot = -1;
        switch (record->button_type) {
        case kButtonPrevious: shown = prev_in_use || page > 0; break;
        case kButtonNext: shown = next_in_use || page < Pages() - 1; break;
        case kButtonRoot: shown = root_in_use != 0; break;
        default:
            // Records that are not buttons, or have no number yet, keep their visibility.
            if (record->button_type == kButtonNone || record->button_number < 0)
                return;
            slot = record->button_number + base;
            shown = std::size_t(slot) < in_use.size() && in_use[std::size_t(slot)] != 0 &&
                    record->button_number < n;
            break;
        }
        record->visible = shown;
        layer->SetVisible(std::uint8_t(shown));
        auto* field = dynamic_cast<FIELD*>(layer);
        if (!shown || slot < 0)
            return;
        if (!field) {
            HostThumbnail* thumbnail =
                record->IsThumbnail() && std::size_t(slot) < thumbnails.size() ? thumbnails[std::size_t(slot)].get()
                                                                               : nullptr;
            // Null is passed on purpose when the slot has no picture, so that the picture from
            // another page does not stay on the layer.
            SetLayerThumbnail(layer, thumbnail ? thumbnail->Buffer() : nullptr);
            return;
        }
        std::string text = std::size_t(slot) < button_texts.size() ? button_texts[std::size_t(slot)] : "";
        // A later page without its own text borrows that of the same button on the first page:
        // with 4 buttons, slot 9 falls back to slot 1.
        if (text.empty() && slot >= n && n > 0 && std::size_t(slot % n) < button_texts.size())
            text = button_texts[std::size_t(slot % n)];
        // An empty text leaves the field as it is, and an unchanged one is not laid out again.
        if (!text.empty() && text != field->GetPlainText())
            field->FillFromText(text);
    });
}

// Writes link numbers into the fields of the current page where a text contains `#`. It works on a
// copy of the text, so the stored texts keep their marks. `GetHighlightRect` runs it on a copied
// document, which leaves the real fields alone.
void BUTTON_MANAGER::ApplyButtonTexts() {
    const std::int32_t n = PageSize();
    if (n < 1)
        return;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t slot = page * n + i;
        if (std::size_t(slot) >= in_use.size())
            continue;
        if (in_use[std::size_t(slot)] != 1)
            continue;
        std::string text = std::size_t(slot) < button_texts.size() ? button_texts[std::size_t(slot)] : "";
        if (text.empty() && slot >= n && std::size_t(slot % n) < button_texts.size())
            text = button_texts[std::size_t(slot % n)];
        // Just the first mark is looked at. A doubled `##` is an escape and becomes a single `#`.
        const std::size_t mark = text.find('#');
        if (text.empty() || mark == std::string::npos)
            continue;
        if (mark + 1 < text.size() && text[mark + 1] == '#') {
            text.erase(mark, 1);
        } else {
            // The number is the count of earlier slots with flag 1, plus one. With flags 1, 0, 1,
            // the text "Scene #" in slot 2 becomes "Scene 2", because the unused slot is not
            // counted.
            const auto linked = std::count(in_use.begin(), in_use.begin() + slot, 1);
            text.replace(mark, 1, std::to_string(linked + 1));
        }
        bool done = false;
        ForEachButtonLayer([&](LAYER* layer, BUTTON_INFO* record) {
            auto* field = dynamic_cast<FIELD*>(layer);
            if (done || !field || !record->Matches(i))
                return;
            field->FillFromText(text);
            done = true;
        });
    }
}

// The result is the largest serial among the layout, the current layer with its record, and the
// layers whose record has the same number. A caller can compare it with an earlier value to see
// whether the current button changed. If the current layer is no button, just the layout counts.
std::uint32_t BUTTON_MANAGER::ChangeSerial() {
    LAYER* current = doc ? doc->GetCurrentLayer() : nullptr;
    BUTTON_INFO* own = GetButtonRecord(current);
    if (!own || own->button_type == kButtonNone)
        return layout_serial;
    std::uint32_t serial = std::max({layout_serial, own->Serial(), current->Serial()});
    ForEachButtonLayer([&](LAYER* layer, BUTTON_INFO* record) {
        if (record->button_number == own->button_number)
            serial = std::max({serial, record->Serial(), layer->Serial()});
    });
    return serial;
}

// A text field also counts as selected when one of its letters is selected or is the current node,
// so the button commands work while text is being edited.
bool BUTTON_MANAGER::SelectedForButtons(LAYER* layer) {
    if (layer->IsSelected())
        return true;
    auto* field = dynamic_cast<FIELD*>(layer);
    if (!field)
        return false;
    DNODE* current = doc->CurrentNode();
    for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter())
        if (letter == current || letter->IsSelected())
            return true;
    return false;
}

std::vector<LAYER*> BUTTON_MANAGER::SelectedLayers() {
    std::vector<LAYER*> layers;
    if (!doc || !doc->GetRoot())
        return layers;
    for (LAYER* layer = doc->GetFirstLayer(); layer; layer = FindNextLayer(layer, false))
        if (SelectedForButtons(layer))
            layers.push_back(layer);
    return layers;
}

// Records are compared by address, not with `IsEqual`: two equal records on two layers are still
// two buttons.
std::int32_t BUTTON_MANAGER::SelectionHasSeveralButtons() {
    std::set<KOBJ*> records;
    for (LAYER* layer : SelectedLayers())
        if (KOBJ* record = layer->GetButtonInfo())
            records.insert(record);
    return records.size() >= 2 ? 1 : 0;
}

std::int32_t BUTTON_MANAGER::SelectionSharesButton() {
    std::set<KOBJ*> records;
    // A failed insertion means that an earlier selected layer holds the very same record object.
    for (LAYER* layer : SelectedLayers())
        if (KOBJ* record = layer->GetButtonInfo(); record && !records.insert(record).second)
            return 1;
    return 0;
}

void BUTTON_MANAGER::Group() {
    LAYER* current = doc ? doc->GetCurrentLayer() : nullptr;
    if (!current)
        return;
    // The shared record is a duplicate, so unselected layers that held the current layer's record
    // stay behind as a separate button. A current layer without a record is given an empty one
    // first.
    KPTR<KOBJ> shared(GetButtonRecord(current, true)->Duplicate());
    doc->TextToField(false);
    for (LAYER* layer : SelectedLayers()) {
        layer->SaveForUndo();
        layer->SetButtonInfo(shared.get());
        layer->Changed();
    }
    Number();
}

// Gives each selected layer with a record a copy of its own, which splits shared buttons apart.
// The current layer alone stays selected, hence the recount at the end.
void BUTTON_MANAGER::Ungroup() {
    if (!doc)
        return;
    LAYER* current = doc->GetCurrentLayer();
    for (LAYER* layer : SelectedLayers()) {
        KOBJ* record = layer->GetButtonInfo();
        if (!record)
            continue;
        layer->SaveForUndo();
        KPTR<KOBJ> own(record->Duplicate());
        layer->SetButtonInfo(own.get());
        if (layer != current)
            layer->SetSelected(false);
        layer->Changed();
    }
    doc->RecountSelection();
    Number();
}

// Replaces records while keeping the grouping: one copy is made per old record, not per layer. If
// A and B share a record and C has another, A and B end up sharing the first copy and C gets the
// second.
void BUTTON_MANAGER::ReplaceSelected(BUTTON_INFO* given) {
    if (!doc || !given)
        return;
    const std::vector<LAYER*> selected = SelectedLayers();
    std::set<KOBJ*> made;
    for (LAYER* layer : selected) {
        // This layer was already served together with an earlier one that shared its old record.
        if (made.count(layer->GetButtonInfo()))
            continue;
        // `GetButtonRecord` below attaches a record to a layer that has none, so the undo state
        // must be taken before that.
        if (!layer->GetButtonInfo())
            layer->SaveForUndo();
        // The reference keeps the old record alive while the inner loop detaches it from its
        // layers; its address is still being compared there.
        KPTR<KOBJ> old(GetButtonRecord(layer, true));
        KPTR<KOBJ> copy(given->Duplicate());
        made.insert(copy.get());
        for (LAYER* other : selected) {
            if (other->GetButtonInfo() != old.get())
                continue;
            other->SaveForUndo();
            other->SetButtonInfo(copy.get());
            other->Changed();
        }
    }
    Number();
}

// Takes over the other manager's slots, page and caches for a copied document. Picture objects are
// shared rather than copied, so a frame buffer already made from one serves both managers.
void BUTTON_MANAGER::CopyFrom(BUTTON_MANAGER& other) {
    button_count = other.button_count;
    slot_count = other.slot_count;
    has_next_button = other.has_next_button;
    has_prev_button = other.has_prev_button;
    has_root_button = other.has_root_button;
    prev_in_use = other.prev_in_use;
    next_in_use = other.next_in_use;
    root_in_use = other.root_in_use;
    page = other.page;
    numbering_frozen = other.numbering_frozen;
    const std::size_t slots = std::size_t(std::max(other.slot_count, 0));
    // The lists are cut or extended to the other's slot count. Slots for which it stored nothing
    // start as in use, with no text and no picture.
    in_use.assign(slots, 1);
    button_texts.assign(slots, std::string());
    thumbnails.assign(slots, nullptr);
    for (std::size_t s = 0; s < slots; ++s) {
        if (s < other.in_use.size())
            in_use[s] = other.in_use[s];
        if (s < other.button_texts.size())
            button_texts[s] = other.button_texts[s];
        if (s < other.thumbnails.size())
            thumbnails[s] = other.thumbnails[s];
    }
    // If the frozen state was just copied, this returns at once and the numbers held by the copied
    // layers' records stand.
    Number();
    // The pictures the other document's buttons show go to the same buttons here.
    if (other.doc && other.doc->GetRoot())
        for (LAYER* layer = other.doc->GetFirstLayer(); layer; layer = FindNextLayer(layer, false)) {
            BUTTON_INFO* record = GetButtonRecord(layer);
            LOOK* look = record ? layer->GetLook(false) : nullptr;
            if (!look)
                continue;
            for (int i = 0; i < look->GetDetailCount(); ++i)
                if (auto* texture = dynamic_cast<TEXTURE*>(look->GetDetail(i)->shader.get())) {
                    SetThumbnailForButton(record->button_number, texture->GetPicture());
                    break;
                }
        }
    highlight_cache_state = other.highlight_cache_state;
    highlight_reference = other.highlight_reference;
    thumbnail_reference = other.thumbnail_reference;
    highlight_rects = other.highlight_rects;
    thumbnail_rects = other.thumbnail_rects;
    neighbours = other.neighbours;
}

// Shows the one layer at `index`, counting from 0 over all layers, buttons or not. A negative
// index matches none, so the layers are hidden and the background mode goes back to 0.
void BUTTON_MANAGER::SetLayerVisibility(std::int32_t index) {
    if (!doc || !doc->GetRoot())
        return;
    std::int32_t at = 0;
    for (LAYER* layer = doc->GetFirstLayer(); layer; layer = FindNextLayer(layer, false))
        layer->SetVisible(at++ == index ? 1 : 0);
    doc->SetBackgroundMode(index >= 0 ? 1 : 0);
}

// ---- Geometry ----

void BUTTON_MANAGER::ShowButton(std::int32_t id, bool for_mask) {
    Number();
    // One page size throughout: the pages that ApplyPage shows.
    const std::int32_t n = PageSize();
    // Splits a slot into page and button: with pages of 4, slot 6 is button 2 on page 1. Negative
    // ids select page 0; -4 then shows every button, while -3 matches none.
    const bool all = id == kButtonAny || id == kButtonNone;
    const std::int32_t wanted_page = all || n == 0 || id < 0 ? 0 : id / n;
    const std::int32_t number = id < 0 || n == 0 ? id : id % n;
    if (wanted_page != page) {
        highlight_cache_state = 0;
        page = wanted_page;
    }
    // Has to run before the loop, because it sets layer visibility itself, and the loop then
    // overrides that for the wanted button.
    ApplyPage();
    if (doc && doc->GetRoot()) {
        for (LAYER* layer = doc->GetFirstLayer(); layer; layer = FindNextLayer(layer, false)) {
            layer->SetVisible(0);
            BUTTON_INFO* record = GetButtonRecord(layer);
            if (!record || !record->Matches(number))
                continue;
            // The mask is made of the picture layers of thumbnail buttons alone, with their
            // pictures taken off.
            if (for_mask && (IsField(layer) || !record->IsThumbnail()))
                continue;
            if (for_mask)
                SetLayerThumbnail(layer, nullptr);
            layer->SetVisible(1);
        }
        doc->SetBackgroundMode(all ? 0 : 1);
    }
}

// Leaves visible just the layers whose alpha image forms the highlight of `id`; box and underline
// highlights are drawn by `DrawOutlines`. False means that no layer qualifies.
bool BUTTON_MANAGER::ShowHighlightParts(std::int32_t id) {
    Number();
    bool any = false;
    if (!doc || !doc->GetRoot())
        return false;
    std::int32_t index = 0;
    // The index advances in the loop header so that layers skipped by `continue` are still
    // counted, as ids based on layer position require.
    for (LAYER* layer = doc->GetFirstLayer(); layer; layer = FindNextLayer(layer, false), ++index) {
        layer->SetVisible(0);
        BUTTON_INFO* record = GetButtonRecord(layer);
        if (!record || record->highlight_type != kHighlightAlpha)
            continue;
        const bool chosen = id < kLayerIndexBase ? record->Matches(id) : index == id - kLayerIndexBase;
        if (chosen) {
            layer->SetVisible(1);
            any = true;
        }
    }
    return any;
}

// Treats the picture as a coverage mask and tints it in place. The mask is the pixel itself at 8
// bits and the alpha byte at 32 bits; `colour` has red in its low byte and alpha in its high byte.
// Colour bytes are scaled by coverage but not by the colour's own alpha.
void BUTTON_MANAGER::Colourize(const ButtonPicture& picture, std::uint32_t colour) {
    const std::uint32_t d = colour >> 24;
    const std::uint32_t red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    for (int y = 0; y < picture.height; ++y) {
        std::uint8_t* row = picture.Row(y);
        for (int x = 0; x < picture.width; ++x) {
            if (picture.bits == 8) {
                const std::uint32_t c = row[x];
                // Full coverage is handled apart because the shift divides by 256: (255 * 255) >>
                // 8 would give 254 instead of 255.
                if (c != 0)
                    row[x] = std::uint8_t(c == 255 ? d : (d * c) >> 8);
                continue;
            }
            std::uint8_t* pixel = row + 4 * x;
            const std::uint32_t c = pixel[3];
            if (c == 0)
                continue;
            if (c == 255) {
                pixel[0] = std::uint8_t(blue), pixel[1] = std::uint8_t(green), pixel[2] = std::uint8_t(red);
                pixel[3] = std::uint8_t(d);
            } else {
                pixel[0] = std::uint8_t((blue * c) >> 8);
                pixel[1] = std::uint8_t((green * c) >> 8);
                pixel[2] = std::uint8_t((red * c) >> 8);
                pixel[3] = std::uint8_t((d * c) >> 8);
            }
        }
    }
}

// The line is a hundredth of the height, at least 2 and rounded up to even. Its width is scaled so
// that it looks equally thick on a 4:3 screen. For 720 by 576, 5 becomes 6, and the width is 720 *
// 6 / 768 = 5.
void BUTTON_MANAGER::LineThickness(const RECT& rect, int* x, int* y) {
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    int thickness = std::max(h / 100, 2);
    thickness += thickness & 1;
    *y = thickness;
    *x = h > 0 ? int(double(w) * thickness / (double(h) * 4.0 / 3.0)) : 0;
}

// Swaps red and blue, since the packed colour has blue in its low byte and the drawing code wants
// red there. Packed 0x112233 with alpha 0x80 becomes 0x80332211; no colour gives 0.
std::uint32_t BUTTON_MANAGER::HighlightValue(const KCOLOR* colour) {
    if (!colour)
        return 0;
    const std::uint32_t packed = colour->ToPacked();
    return ((packed >> 16) & 0xFF) | (packed & 0xFF00) | ((packed & 0xFF) << 16) |
           (std::uint32_t(colour->AlphaByte()) << 24);
}

bool BUTTON_MANAGER::DrawOutlines(std::int32_t id, const ButtonPicture& picture, std::uint32_t colour,
                                  bool on_copy, const Measure& measure) {
    // An 8-bit picture holds strengths rather than colours, so the colour's alpha is drawn.
    const std::uint32_t value = picture.bits == 8 ? colour >> 24 : colour;
    const RECT full{0, 0, picture.width, picture.height};
    bool any = false;
    // Targets are gathered first, so the layer walk is over before `GetHighlightRect` refreshes
    // nodes and calls the measuring callback. A record shared by several layers appears
    // repeatedly, which just draws the same pixels again.
    std::vector<std::pair<std::int32_t, std::int32_t>> outlines;  // (number, highlight type)
    std::int32_t index = 0;
    if (doc && doc->GetRoot())
        for (LAYER* layer = doc->GetFirstLayer(); layer; layer = FindNextLayer(layer, false), ++index) {
            BUTTON_INFO* record = GetButtonRecord(layer);
            if (!record || record->highlight_type == kHighlightAlpha)
                continue;
            const bool chosen = id < kLayerIndexBase ? record->Matches(id) : index == id - kLayerIndexBase;
            if (chosen)
                outlines.emplace_back(record->button_number, record->highlight_type);
        }
    for (const auto& [number, type] : outlines) {
        any = true;
        const RECT r = GetHighlightRect(number, full, on_copy, measure);
        int x = 0, y = 0;
        LineThickness(full, &x, &y);
        if (type == kHighlightUnderline) {
            picture.FillRect(RECT{r.left, r.bottom - y, r.right, r.bottom}, value);
        } else if (type == kHighlightBox) {
            // The top and bottom bars run the full width and the side bars fill the height between
            // them, so no pixel is written twice.
            const RECT inner{r.left + x, r.top + y, r.right - x, r.bottom - y};
            picture.FillRect(RECT{r.left, r.top, r.right, inner.top}, value);
            picture.FillRect(RECT{r.left, inner.bottom, r.right, r.bottom}, value);
            picture.FillRect(RECT{r.left, inner.top, inner.left, inner.bottom}, value);
            picture.FillRect(RECT{inner.right, inner.top, r.right, inner.bottom}, value);
        }
    }
    return any;
}

// Turns an 8-bit strength picture into four levels with a palette. Entries 1 to 3 hold the select
// colour and 5 to 7 the active colour, so adding 4 to an index switches between them. Entries 0
// and 4 stay zero.
void BUTTON_MANAGER::MakeHighlightPalette(const ButtonPicture& picture) {
    if (picture.bits != 8 || !picture.colours)
        return;
    std::fill(picture.colours, picture.colours + 256, RGBQUAD{});
    auto entries = [&](int first, KCOLOR* colour) {
        if (!colour)
            return;
        const std::uint32_t packed = colour->ToPacked();
        const int a = colour->AlphaByte();
        // The three entries differ just in strength: an alpha of 90 gives 30, 60 and 90.
        const int reserved[3] = {a / 3, (2 * a) / 3, a};
        for (int i = 0; i < 3; ++i) {
            RGBQUAD& entry = picture.colours[first + i];
            entry.rgbBlue = BYTE(packed & 0xFF);
            entry.rgbGreen = BYTE((packed >> 8) & 0xFF);
            entry.rgbRed = BYTE((packed >> 16) & 0xFF);
            entry.rgbReserved = BYTE(reserved[i]);
        }
    };
    entries(1, doc ? doc->GetSelectColor() : nullptr);
    entries(5, doc ? doc->GetActiveColor() : nullptr);
    for (int y = 0; y < picture.height; ++y) {
        // Keeps the top two bits: 200 becomes 3, 70 becomes 1, and anything below 64 becomes the
        // empty entry 0.
        std::uint8_t* row = picture.Row(y);
        for (int x = 0; x < picture.width; ++x)
            row[x] = std::uint8_t((row[x] >> 6) & 3);
    }
}

// Returns a button's highlight rectangle within `frame`, measuring all buttons together when the
// cache cannot answer. Cache state 0 means nothing measured, 1 measured on this document and 2 on
// a copy with link numbers filled in. An id without a slot gives an empty rectangle.
RECT BUTTON_MANAGER::GetHighlightRect(std::int32_t id, const RECT& frame, bool on_copy, const Measure& measure) {
    Number();
    const RECT cached_for = highlight_reference;
    const bool valid = (highlight_cache_state == 1 && !on_copy) || (highlight_cache_state == 2 && on_copy);
    const LONG w = frame.right - frame.left, h = frame.bottom - frame.top;
    const LONG cw = cached_for.right - cached_for.left, ch = cached_for.bottom - cached_for.top;
    const std::size_t slot = std::size_t(SlotOf(id));
    auto cached = [&]() {
        return SlotOf(id) >= 0 && slot < highlight_rects.size() ? highlight_rects[slot] : RECT{0, 0, 0, 0};
    };
    // A frame smaller in both directions is answered by scaling: measured at 720 by 480 and asked
    // for at 360 by 240, a left edge of 100 becomes 50. The cache keeps the larger measurement.
    if (valid && w < cw && h < ch) {
        const RECT r = cached();
        return RECT{LONG(double(r.left) * w / cw), LONG(double(r.top) * h / ch), LONG(double(r.right) * w / cw),
                    LONG(double(r.bottom) * h / ch)};
    }
    if (!valid || !SameRect(frame, cached_for)) {
        highlight_cache_state = on_copy ? 2 : 1;
        highlight_reference = frame;
        std::unique_ptr<KGEN_DOC> copy;
        BUTTON_MANAGER* measuring = this;
        // Filling in link numbers rewrites text fields, so it is done on a temporary copy. If
        // copying fails, this document is used as it stands.
        if (on_copy) {
            copy = std::make_unique<KGEN_DOC>();
            if (CopyGraphicDocument(copy.get(), doc)) {
                measuring = &copy->Buttons();
                measuring->ApplyButtonTexts();
            }
        }
        if (measuring->doc)
            measuring->doc->RefreshNodes();
        measuring->CheckNumbers();
        // Three slots beyond the numbered buttons are for the previous, next and root buttons.
        highlight_rects.assign(std::size_t(button_count + 3), RECT{0, 0, 0, 0});
        for (std::int32_t s = 0; s < button_count + 3; ++s) {
            RECT r = frame;
            if (measure)
                measure(IdOfSlot(s), &r);
            highlight_rects[std::size_t(s)] = r;
        }
    }
    return cached();
}

// Measures the thumbnail buttons together whenever the frame differs from the last one. Other
// buttons, and numbers out of range, give an empty rectangle.
RECT BUTTON_MANAGER::GetThumbnailRect(std::int32_t number, const RECT& frame, const Measure& measure) {
    Number();
    if (!SameRect(frame, thumbnail_reference)) {
        thumbnail_reference = frame;
        if (doc)
            doc->RefreshNodes();
        thumbnail_rects.assign(std::size_t(std::max(button_count, 0)), RECT{0, 0, 0, 0});
        for (std::int32_t n = 0; n < button_count; ++n) {
            if (!GetThumbnailEnabled(n))
                continue;
            RECT r = frame;
            if (measure)
                measure(n, &r);
            thumbnail_rects[std::size_t(n)] = r;
        }
    }
    return number >= 0 && std::size_t(number) < thumbnail_rects.size() ? thumbnail_rects[std::size_t(number)]
                                                                          : RECT{0, 0, 0, 0};
}

// Uses the visibility that `ApplyPage` left in the record, so a button hidden on this page gives
// the default box.
DBOX BUTTON_MANAGER::ButtonBox(std::int32_t id) {
    DBOX box;
    bool found = false;
    ForEachButtonLayer([&](LAYER*, BUTTON_INFO* record) {
        if (!found && record->visible && record->button_type != kButtonNone && record->button_number == id) {
            box = record->box;
            found = true;
        }
    });
    return box;
}

// The table is laid out by source, then direction, then target. With 5 slots, direction 2 from 1
// to 3 is at (2 + 4 * 1) * 5 + 3 = 33. It holds data just while `ComputeNeighbours` runs.
std::pair<double, double>& BUTTON_MANAGER::Distance(int direction, int from, int to) {
    const std::size_t slots = std::size_t(button_count + 3);
    return distances[(std::size_t(direction) + 4 * std::size_t(from)) * slots + std::size_t(to)];
}

// Builds the remote-control navigation in three steps: measure distances between usable buttons,
// give each reachable target one link leading to it, then fill the directions still free with
// their best target.
void BUTTON_MANAGER::ComputeNeighbours() {
    Number();
    const int slots = button_count + 3;
    distances.assign(std::size_t(slots) * std::size_t(slots) * 4, {-1.0, -1.0});
    neighbours.assign(std::size_t(slots), RECT{0, 0, 0, 0});
    // A neighbour rectangle holds left, right, up and down in its left, right, top and bottom.
    auto neighbour = [&](int slot, int direction) -> LONG& {
        RECT& r = neighbours[std::size_t(slot)];
        switch (direction) {
        case kLeft: return r.left;
        case kRight: return r.right;
        case kUp: return r.top;
        default: return r.bottom;
        }
    };
    std::vector<DBOX> boxes(static_cast<std::size_t>(slots));
    std::vector<bool> qualifies(std::size_t(slots), false);
    for (int s = 0; s < slots; ++s) {
        // A button's own id marks a free direction. The later passes test for it, and a direction
        // that finds no target keeps it, so moving that way stays on the button.
        for (int d = 0; d < 4; ++d)
            neighbour(s, d) = IdOfSlot(s);
        const std::int32_t id = IdOfSlot(s);
        boxes[std::size_t(s)] = ButtonBox(id);
        qualifies[std::size_t(s)] =
            IsSlotUsable(id) && boxes[std::size_t(s)].Width() != 0 && boxes[std::size_t(s)].Height() != 0;
    }
    for (int a = 0; a < slots; ++a) {
        if (!qualifies[std::size_t(a)])
            continue;
        // Measures from this button's centre to the nearest point of the other box. From (50, 50)
        // to a box spanning 80 to 120 across and 40 to 60 in height, the nearest point is (80,
        // 50), so dx is 30 and dy is 0. That counts as right, and as neither up nor down.
        const DPOINT centre = boxes[std::size_t(a)].Center();
        for (int d = 0; d < slots; ++d) {
            if (d == a || !qualifies[std::size_t(d)])
                continue;
            const DBOX& target = boxes[std::size_t(d)];
            const double px = std::clamp(centre.x, std::min(target.left, target.right),
                                         std::max(target.left, target.right));
            const double py = std::clamp(centre.y, std::min(target.bottom, target.top),
                                         std::max(target.bottom, target.top));
            const double dx = px - centre.x, dy = py - centre.y;
            const std::pair<double, double> stored{std::fabs(dx), std::fabs(dy)};
            if (dx < 0)
                Distance(kLeft, a, d) = stored;
            if (dx > 0)
                Distance(kRight, a, d) = stored;
            if (dy > 0)
                Distance(kUp, a, d) = stored;
            if (dy < 0)
                Distance(kDown, a, d) = stored;
        }
    }
    auto horizontal = [](int direction) { return direction == kLeft || direction == kRight; };
    // Whether the new candidate is strictly better than the held one.
    auto better = [&](double x1, double y1, int l1, double x2, double y2, int l2) {
        // Offset across the direction of travel counts before distance along it, so going right,
        // (30, 0) beats (10, 5). When the two directions are of different orientation, the new
        // pair is swapped so that like is compared with like.
        if (horizontal(l1) != horizontal(l2))
            std::swap(x2, y2);
        if (horizontal(l1))
            return y2 < y1 || (y2 == y1 && x2 < x1);
        return x2 < x1 || (x2 == x1 && y2 < y1);
    };
    auto stored = [&](int direction, int from, int to) {
        const auto& entry = Distance(direction, from, to);
        return !(entry.first == -1.0 && entry.second == -1.0);
    };
    // Runs from the target's side: the best free direction among the other buttons is spent on it.
    // Without this pass, a badly placed button could lose every comparison and never be reached.
    for (int t = 0; t < slots; ++t) {
        int best_from = -1, best_direction = -1;
        double bx = 0, by = 0;
        for (int f = 0; f < slots; ++f)
            for (int l = 0; l < 4; ++l) {
                if (neighbour(f, l) != IdOfSlot(f) || !stored(l, f, t))
                    continue;
                const auto [x, y] = Distance(l, f, t);
                if (best_from < 0 || better(bx, by, best_direction, x, y, l))
                    best_from = f, best_direction = l, bx = x, by = y;
            }
        if (best_from >= 0)
            neighbour(best_from, best_direction) = IdOfSlot(t);
    }
    // Directions already used above are kept; the others go to the best target that lies that way,
    // even if it has other links.
    for (int f = 0; f < slots; ++f)
        for (int l = 0; l < 4; ++l) {
            if (neighbour(f, l) != IdOfSlot(f))
                continue;
            int best = -1;
            double bx = 0, by = 0;
            for (int g = 0; g < slots; ++g) {
                if (!stored(l, f, g))
                    continue;
                const auto [x, y] = Distance(l, f, g);
                if (best < 0 || better(bx, by, l, x, y, l))
                    best = g, bx = x, by = y;
            }
            if (best >= 0)
                neighbour(f, l) = IdOfSlot(best);
        }
    distances.clear();
}

// The rectangle carries button ids, not coordinates. The table is built on first use and kept
// until `Reset` or a clearing of the slots empties it.
bool BUTTON_MANAGER::GetButtonNeighbors(std::int32_t id, RECT* rect) {
    if (neighbours.empty())
        ComputeNeighbours();
    *rect = RECT{0, 0, 0, 0};
    const std::int32_t slot = SlotOf(id);
    if (slot >= 0 && std::size_t(slot) < neighbours.size()) {
        const RECT& n = neighbours[std::size_t(slot)];
        *rect = RECT{n.left, n.top, n.right, n.bottom};
    }
    return true;
}

}  // namespace fw::titler

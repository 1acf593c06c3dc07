// The disc menu's operations that go through the program's titler control: setting the control
// up with the menu's buttons, their highlight pictures and rectangles, neighbours and hit tests.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/foundation/settings.h"
#include "app/model/titler/titler.h"
#include "app/model/disc_menu.h"
#include "app/model/clip.h"
#include "app/model/graphic_asset.h"
#include "app/foundation/app_services.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/dib_scale.h"
#include "titler/control/kiro_ctrl.h"

namespace fw {

namespace {

// In-use values the control takes per button.
constexpr LONG kHidden = 0, kLinked = 1, kShownUnlinked = 2;
constexpr int kScaleSmooth = 5;

// The right and bottom edges are excluded, so buttons sharing an edge never both claim a point,
// and an empty rectangle contains nothing. RenderHighlight relies on the latter to clear a whole
// picture with a 0, 0, 0, 0 rectangle.
bool Contains(const RECT& rect, POINT point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// Clears every pixel of a 32-bit picture outside the rectangle.
void ClearOutside(Dib& picture, const RECT& keep) {
    const int width = picture.Width(), height = picture.Height();
    for (int y = 0; y < height; ++y) {
        // Pixels are handled as 32-bit words, so callers must pass a 32-bit picture. Each row's
        // address is asked for separately, which leaves row order and padding to the Dib.
        auto* row = reinterpret_cast<uint32_t*>(picture.RowAddress(y));
        for (int x = 0; x < width; ++x)
            if (!Contains(keep, POINT{x, y})) row[x] = 0;
    }
}

// The control takes a 32-bit picture's fourth byte as its alpha: a picture that carries none,
// such as a frame of a scene, goes over as 24 bits so that it shows opaque.
RefPtr<Dib> OpaqueUnlessAlpha(RefPtr<Dib> picture) {
    // A null or invalid picture goes back unchanged, so the caller still has to test it before
    // packing.
    if (!picture || !picture->IsValid() || picture->BitCount() != 32 || picture->HasAlpha()) return picture;
    RefPtr<Dib> opaque = new Dib;
    // If the 24-bit copy cannot be made, the 32-bit picture is used after all rather than losing
    // the thumbnail.
    if (!opaque->Create(picture->Width(), picture->Height(), 24) ||
        !opaque->Copy(picture.Get(), nullptr, nullptr, true))
        return picture;
    return opaque;
}

// The control's picture back into `dib`: its bits and, for a picture of palette indices, the
// colours the control gave it.
void UnpackDib(const std::vector<std::uint8_t>& packed, Dib& dib) {
    UnpackDibBits(packed, dib);
    // Only the colour table after the BITMAPINFOHEADER is taken over; the picture's own header
    // stays. With a 256-colour table the header size is 40 + 1024 = 1064, so 1024 bytes are copied
    // from offset 40. A buffer shorter than the header leaves the colours as they were.
    const std::size_t header = dib.HeaderSize();
    if (dib.BitCount() <= 8 && header > sizeof(BITMAPINFOHEADER) && packed.size() >= header)
        std::memcpy(reinterpret_cast<std::uint8_t*>(dib.Info()) + sizeof(BITMAPINFOHEADER),
                    packed.data() + sizeof(BITMAPINFOHEADER), header - sizeof(BITMAPINFOHEADER));
}

}  // namespace

std::string DiscMenu::ApplyNumbering(const std::string& text) {
    Settings* settings = GetSettings();
    // Without settings the type counts as 0, and the text goes back unchanged.
    const int type = settings ? settings->GetDiscType() : 0;
    if (type != 1 && type != 2) return text;
    // Looks for a single '#', which is the number's place; a doubled one is skipped as a pair.
    // "Part #" stays as it is, "A##B" has no place and becomes "#: A##B", and in "###" the third
    // sign counts as the place. An empty text becomes "#: ".
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '#') continue;
        if (i + 1 < text.size() && text[i + 1] == '#') {
            ++i;
            continue;
        }
        return text;
    }
    return "#: " + text;
}

// Reads the control as it stands and loads no title: the original ids it asks for belong to the
// edited title that is still in there.
void DiscMenu::PreserveButtonLinks(bool fill_gaps) {
    titler::KiroCtrl* control = GetTitler().GetControl();
    LONG count = 0;
    if (!control || !_buttons || !control->GetNumberOfButtons(&count) || count <= 0) return;
    // The place each button of the edited title had before the edit; negative for a new one.
    std::vector<int> layout(size_t(count), -1);
    bool moved = false;
    for (LONG k = 0; k < count; ++k) {
        // The preset value makes a button whose id cannot be read count as a new one. For example,
        // deleting the second of three buttons gives the ids 0 and 2, so the layout is {0, 2} and
        // the buttons are remapped because place 1 now holds 2.
        LONG id = -3;
        control->GetButtonOrigId(k, &id);
        layout[size_t(k)] = int(id);
        moved = moved || id != k;
    }
    if (moved) _buttons->RemapButtons(layout, fill_gaps);
}

// The members are initialised in their declared order, so the asset's lock is taken before the
// titler's, the order the other operations use. Both mutexes are recursive, which lets those
// operations lock again inside the hold.
DiscMenu::MeasureHold::MeasureHold(DiscMenu& menu)
    : _menu(menu), _asset(menu.GetLock()), _titler(GetTitler().GetLock()) {
    // Holds can nest; only the outermost one starts with the set-up marked as missing.
    if (_menu._measure_holds++ == 0) _menu._held_prepared = false;
}

DiscMenu::MeasureHold::~MeasureHold() {
    // This body runs before the lock members are destroyed, so the count and the kept thumbnails
    // change while both locks are still held. An inner hold leaves them to the outer one.
    if (--_menu._measure_holds > 0) return;
    _menu._held_prepared = false;
    _menu._held_thumbnails.clear();
}

bool DiscMenu::PrepareTitler(int width, int height, bool show_all, bool numbering) {
    std::lock_guard asset(GetLock());
    Titler& titler = GetTitler();
    // A unique_lock, because the titler is released in the middle of this method while the
    // thumbnails are made.
    std::unique_lock hold(titler.GetLock());
    // Under a hold, the measuring set-up after the first takes the thumbnails already made: no
    // one else can have changed them meanwhile.
    const bool measuring = width == 0 && height == 0 && !show_all && !numbering;
    const bool reuse = _measure_holds > 0 && measuring && _held_prepared;
    // Cleared before anything can fail. An early return, or a set-up for drawing in between,
    // leaves it false, and the next measuring set-up makes its thumbnails afresh.
    _held_prepared = false;
    if (!titler.LoadFromFile(GetPath())) return false;
    titler::KiroCtrl* control = titler.GetControl();
    Settings* settings = GetSettings();
    const int standard = settings ? settings->GetVideoStandard() : 0;
    // The preview size is filled in only after the zero sizes have served to recognise a measuring
    // call.
    if (width == 0) width = Settings::GetPreviewWidth(standard);
    if (height == 0) height = Settings::GetPreviewHeight(standard);
    const int items = GetItemsPerPage();
    // Zero items per page means the title could not be asked; going on would also divide by zero
    // in the frame lookup below.
    if (!control || items == 0) return false;
    if (GetButtonCount() == 0 || GetLinkedCount() == 0) show_all = true;
    // The current page may be an empty one after the last counted page. With 6 items per page, one
    // page counted and current page 1, this gives 2 pages, so places 0 to 11 are set up.
    const int pages = std::max(GetPageCount(), GetCurrentPage() + 1);
    const int count = std::max(pages * items, GetButtonCount());
    std::vector<RefPtr<Dib>> thumbnails;
    // The kept thumbnails are indexed by button number, so they fit only while the number of
    // places is the same.
    if (reuse && _held_thumbnails.size() == size_t(count)) {
        thumbnails = _held_thumbnails;
    } else {
        // Each place's thumbnail frame on the page.
        std::vector<RECT> frames(size_t(items), RECT{0, 0, 0, 0});
        // The rectangle goes in as the picture's area and comes back as the frame. A place for
        // which the call fails keeps its empty rectangle and so gets no thumbnail.
        for (int k = 0; k < items; ++k) {
            LONG left = 0, top = 0, right = width, bottom = height;
            if (control->GetThumbnailRect(k, &left, &top, &right, &bottom))
                frames[size_t(k)] = RECT{left, top, right, bottom};
        }
        // Every page has the same layout, so one page of frames serves them all: with 6 items per
        // page, button 8 uses frame 2.
        const auto frame_of = [&](int i) -> const RECT& { return frames[size_t(i % items)]; };
        const auto has_frame = [&](int i) {
            const RECT& r = frame_of(i);
            return r.right > r.left && r.bottom > r.top;
        };
        // The thumbnails are made without the titler, which other menus and titles may want meanwhile.
        thumbnails.resize(static_cast<size_t>(count));
        // This gives up just this call's level of the recursive lock. A caller that already holds
        // the titler, such as GetHighlightRect, keeps it throughout; RenderMenu calls without it,
        // so there it becomes free.
        hold.unlock();
        for (int i = 0; i < count; ++i) {
            MenuButton* button = GetButton(i);
            if (!button || !has_frame(i)) continue;
            const RECT& r = frame_of(i);
            thumbnails[size_t(i)] = OpaqueUnlessAlpha(button->GetThumbnailPicture(r.right - r.left, r.bottom - r.top));
        }
    }
    // Still locked when the thumbnails were reused. Taking it again here keeps the lock order,
    // since the asset's lock was held all along.
    if (!hold.owns_lock()) hold.lock();
    // Another title may have been loaded while the titler was free, so the menu's own is loaded
    // again before its buttons are set.
    if (!titler.LoadFromFile(GetPath())) return false;
    const float aspect = float(GetMovieAspectRatio());
    control->SetButtonInUse(menu_index::kNone, 0);
    control->SetButtonThumbnail(menu_index::kNone, nullptr, aspect);
    control->SetButtonText(menu_index::kNone, "");
    for (int i = 0; i < count; ++i) {
        MenuButton* button = GetButton(i);
        // A link wins over show_all: a linked button is always kLinked, while an unlinked or
        // missing one is kShownUnlinked with show_all and kHidden without it.
        const LONG in_use = button && button->IsLinked() ? kLinked : show_all ? kShownUnlinked : kHidden;
        control->SetButtonInUse(i, in_use);
        if (Dib* thumbnail = thumbnails[size_t(i)].Get(); thumbnail && thumbnail->IsValid()) {
            const std::vector<std::uint8_t> packed = PackDib(*thumbnail);
            control->SetButtonThumbnail(i, packed.data(), aspect);
        }
        const std::string label = GetButtonLabel(i);
        control->SetButtonText(i, numbering ? ApplyNumbering(label) : label);
    }
    control->SetButtonInUse(menu_index::kPreviousPage, show_all ? 1 : 0);
    control->SetButtonInUse(menu_index::kNextPage, show_all ? 1 : 0);
    // The condition groups as (show_all || !_root_menu), so the return button is switched off only
    // for a root menu that is not shown in full.
    control->SetButtonInUse(menu_index::kReturn, show_all || !_root_menu ? 1 : 0);
    // Records the page the control shows. MeasureHighlight and GetButtonNeighbours compare against
    // it to skip needless page changes, so it must change together with each SetPage.
    _titler_page = GetCurrentPage();
    control->SetPage(_titler_page);
    // A hold keeps the titler locked throughout, even while its thumbnails are made.
    if (_measure_holds > 0 && measuring) {
        // Moved only now that the loop has finished with the thumbnails. The flag is set last,
        // when the whole set-up has succeeded.
        _held_thumbnails = std::move(thumbnails);
        _held_prepared = true;
    }
    return true;
}

RefPtr<Dib> DiscMenu::RenderMenu(int width, int height, int bit_count, double, bool show_all) {
    if (width <= 0 || height <= 0) return nullptr;
    std::lock_guard asset(GetLock());
    // A menu without buttons to set up is drawn as its title stands.
    PrepareTitler(width, height, show_all, !show_all);
    Titler& titler = GetTitler();
    // PrepareTitler has let go of the titler on return, so the lock is taken and the title loaded
    // again before drawing.
    std::lock_guard hold(titler.GetLock());
    if (!titler.LoadFromFile(GetPath())) return nullptr;
    RefPtr<Dib> picture = new Dib;
    if (!picture->Create(width, height, bit_count ? bit_count : 24) ||
        !titler.Render(picture.Get(), GetMovieAspectRatio(), 0, 0))
        return nullptr;
    // Marks the fourth byte as alpha; code that asks for it, as OpaqueUnlessAlpha does, would
    // otherwise treat the picture as opaque.
    if (picture->BitCount() == 32) picture->SetHasAlpha(true);
    return picture;
}

bool DiscMenu::RenderImage(Dib& title, float aspect) {
    // Asks for a page of the title picture's own size and depth, so the copy needs no scaling. The
    // aspect passed on has no effect, as RenderMenu uses the movie's.
    const RefPtr<Dib> page = RenderMenu(title.Width(), title.Height(), title.BitCount(), aspect, false);
    return page && title.Copy(page.Get());
}

bool DiscMenu::GetHighlightRect(int index, RECT& rect) {
    std::lock_guard asset(GetLock());
    // Held over both the set-up and the measuring, so that no other menu can change the control
    // between them.
    std::lock_guard hold(GetTitler().GetLock());
    // The control measures the buttons it shows: another menu or title may have used it since.
    return PrepareTitler(0, 0, false, false) && MeasureHighlight(index, rect);
}

// Expects PrepareTitler to have set the control up. The rectangle is changed only on success.
bool DiscMenu::MeasureHighlight(int index, RECT& rect) {
    Titler& titler = GetTitler();
    std::lock_guard hold(titler.GetLock());
    if (!titler.LoadFromFile(GetPath())) return false;
    titler::KiroCtrl* control = titler.GetControl();
    const int items = GetItemsPerPage();
    if (!control || items <= 0) return false;
    int page = GetCurrentPage();
    // A button number is split into page and place: with 6 items per page, 14 is place 2 of page
    // 2. Negative values, such as the page and return items, go to the control as they are, on the
    // current page.
    if (index >= 0) {
        page = index / items;
        index %= items;
    }
    // The control stays on the measured page afterwards; the next PrepareTitler brings it back to
    // the current one.
    if (page != _titler_page) {
        _titler_page = page;
        control->SetPage(page);
    }
    LONG left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
    if (!control->GetHighlightRect(index, &left, &top, &right, &bottom)) return false;
    rect = RECT{left, top, right, bottom};
    return true;
}

int DiscMenu::HitTest(const RECT& picture, POINT point, bool linked_only) {
    std::lock_guard asset(GetLock());
    std::lock_guard hold(GetTitler().GetLock());
    if (!PrepareTitler(0, 0, false, false)) return menu_index::kNone;
    const int items = GetItemsPerPage();
    const int page = GetCurrentPage();
    // Each measurement starts from a fresh copy of the picture's area, because MeasureHighlight
    // overwrites the rectangle it is given.
    const auto hit = [&](int index) {
        RECT rect = picture;
        return MeasureHighlight(index, rect) && Contains(rect, point);
    };
    // Buttons are tried in ascending order and before the page and return items, so where
    // highlights overlap the lowest button number wins.
    for (int k = 0; k < items; ++k) {
        const int index = page * items + k;
        if (linked_only) {
            MenuButton* button = GetButton(index);
            if (!button || !button->IsLinked()) continue;
        }
        if (hit(index)) return index;
    }
    // With linked_only the page items count only where there is a page to go to: on the middle one
    // of three pages both are tried, on the first only the next-page item.
    if ((page > 0 || !linked_only) && hit(menu_index::kPreviousPage)) return menu_index::kPreviousPage;
    if ((page < GetPageCount() - 1 || !linked_only) && hit(menu_index::kNextPage)) return menu_index::kNextPage;
    if (!_root_menu && hit(menu_index::kReturn)) return menu_index::kReturn;
    return menu_index::kNone;
}

bool DiscMenu::RenderHighlight(int index, Dib& target, bool active, bool numbering) {
    std::lock_guard asset(GetLock());
    Titler& titler = GetTitler();
    std::lock_guard hold(titler.GetLock());
    if (!target.IsValid() || !titler.LoadFromFile(GetPath())) return false;
    titler::KiroCtrl* control = titler.GetControl();
    const int items = GetItemsPerPage();
    if (!control || items == 0) return false;
    const int width = target.Width(), height = target.Height();
    const int page = index >= 0 ? index / items : GetCurrentPage();
    // The kept pictures belong to one page and one numbering setting; a change of either drops
    // both forms.
    if (page != _highlight_page || (numbering ? 1 : 0) != _highlight_numbering) {
        _active_highlight = nullptr;
        _selected_highlight = nullptr;
        _highlight_page = page;
        _highlight_numbering = numbering ? 1 : 0;
    }
    const float aspect = float(GetMovieAspectRatio());
    if (target.BitCount() == 32) {
        // Both forms are always stored together at one size, so testing the active one is enough.
        // With 720x480 kept, a request for 360x240 is scaled down, but 800x400 is drawn anew
        // because its width is larger.
        if (!_active_highlight || _active_highlight->Width() < width || _active_highlight->Height() < height) {
            // The whole page's highlights in both forms, kept for smaller requests. A highlight of
            // a later page is drawn with that page in the control.
            const int current = _current_item;
            // PrepareTitler shows the page of the current item, so the item is borrowed for the
            // call. It is put back before the result is tested, so a failure does not leave the
            // menu on another page.
            if (index >= 0) _current_item = index;
            const bool prepared = PrepareTitler(width, height, false, numbering);
            _current_item = current;
            if (!prepared) return false;
            RefPtr<Dib> pictures[2] = {new Dib(width, height, 32), new Dib(width, height, 32)};
            for (int form = 0; form < 2; ++form) {
                std::vector<std::uint8_t> packed = PackDib(*pictures[form]);
                if (!control->RenderHighlight(menu_index::kAll, packed.data(), aspect, form == 0 ? 1 : 0))
                    return false;
                UnpackDibBits(packed, *pictures[form]);
                pictures[form]->SetHasAlpha(true);
            }
            // Stored only once both forms are drawn, so a failure halfway never leaves one new
            // form beside an old one.
            _active_highlight = pictures[0];
            _selected_highlight = pictures[1];
        }
        Dib* source = active ? _active_highlight.Get() : _selected_highlight.Get();
        if (source->Width() == width && source->Height() == height)
            target.Copy(source);
        else
            DibScale(&target, source, kScaleSmooth);
        target.SetHasAlpha(true);
        // What is kept shows the whole page, so a single button is cut out by its highlight
        // rectangle at the target's size. If that cannot be measured, the empty rectangle clears
        // the whole picture and the call still returns true.
        if (index != menu_index::kAll) {
            RECT rect{0, 0, width, height};
            if (!PrepareTitler(width, height, false, numbering) || !MeasureHighlight(index, rect))
                rect = RECT{0, 0, 0, 0};
            ClearOutside(target, rect);
        }
        return true;
    }
    // Other depths, such as the 8-bit picture of RenderHighlightMask, are drawn straight into the
    // target's format and not kept.
    if (!PrepareTitler(width, height, false, numbering)) return false;
    std::vector<std::uint8_t> packed = PackDib(target);
    const LONG button = index >= 0 ? index % items : index;
    if (!control->RenderHighlight(button, packed.data(), aspect, active ? 1 : 0)) return false;
    UnpackDib(packed, target);
    return true;
}

bool DiscMenu::GetButtonNeighbours(int index, int* left, int* up, int* right, int* down) {
    std::lock_guard asset(GetLock());
    Titler& titler = GetTitler();
    std::lock_guard hold(titler.GetLock());
    if (!left || !up || !right || !down || !PrepareTitler(0, 0, false, false)) return false;
    titler::KiroCtrl* control = titler.GetControl();
    // PrepareTitler fails when there are no items per page, so the divisions below are defined.
    const int items = GetItemsPerPage();
    // The control numbers the buttons of the page it shows; so do its answers.
    const int base = index >= 0 ? index / items * items : 0;
    if (index >= 0 && index / items != _titler_page) {
        _titler_page = index / items;
        control->SetPage(_titler_page);
    }
    LONG n[4] = {};
    // The outputs are written only after this succeeds; on failure the caller's values stand.
    if (!control->GetButtonNeighbors(index >= 0 ? index % items : index, &n[0], &n[1], &n[2], &n[3])) return false;
    int* out[4] = {left, up, right, down};
    // Answers are places on the page and are turned back into menu-wide numbers: with 6 items per
    // page, button 8 has base 6 and asks for place 2, and an answer of 3 becomes 9. Negative
    // answers are passed on without the base.
    for (int d = 0; d < 4; ++d) *out[d] = n[d] >= 0 ? base + int(n[d]) : int(n[d]);
    return true;
}

}  // namespace fw

namespace fw {

namespace {

constexpr int kScaleCache = 6;

// The control numbers the buttons of the page it shows.
LONG PageButton(int index, int items) {
    // Negative item values must not go through the remainder, which would turn them into other
    // values: -7 % 6 is -1, the value of kPreviousPage.
    return index >= 0 && items > 0 ? LONG(index % items) : LONG(index);
}

}  // namespace

bool DiscMenu::RenderButton(int index, Dib& target) {
    std::lock_guard asset(GetLock());
    Titler& titler = GetTitler();
    std::lock_guard hold(titler.GetLock());
    // The control is set up at the target's size with linked buttons and numbering, so the button
    // matches the one RenderMenu draws on a page of that size.
    if (!target.IsValid() || !PrepareTitler(target.Width(), target.Height(), false, true))
        return false;
    titler::KiroCtrl* control = titler.GetControl();
    // The control draws into a packed copy, so the target keeps its content when drawing fails.
    std::vector<std::uint8_t> packed = PackDib(target);
    if (!control->RenderButton(PageButton(index, GetItemsPerPage()), packed.data(),
                               float(GetMovieAspectRatio())))
        return false;
    UnpackDib(packed, target);
    return true;
}

bool DiscMenu::RenderMask(int index, Dib& target) {
    std::lock_guard asset(GetLock());
    Titler& titler = GetTitler();
    std::lock_guard hold(titler.GetLock());
    // Takes the same path as RenderButton, with the control's mask in place of the button's
    // layers.
    if (!target.IsValid() || !PrepareTitler(target.Width(), target.Height(), false, true))
        return false;
    titler::KiroCtrl* control = titler.GetControl();
    std::vector<std::uint8_t> packed = PackDib(target);
    if (!control->RenderMask(PageButton(index, GetItemsPerPage()), packed.data(),
                             float(GetMovieAspectRatio())))
        return false;
    UnpackDib(packed, target);
    return true;
}

bool DiscMenu::GetHighlightColor(int index, uint32_t& selected, uint32_t& active) {
    std::lock_guard asset(GetLock());
    Titler& titler = GetTitler();
    std::lock_guard hold(titler.GetLock());
    // Loading the title is enough here: the colours are asked for without setting up buttons or
    // choosing a page.
    if (!titler.LoadFromFile(GetPath()))
        return false;
    LONG select = 0, activated = 0;
    if (!titler.GetControl() || !titler.GetControl()->GetHighlightColor(LONG(index), &select, &activated))
        return false;
    // A colour whose top byte is 0x80 or more is negative as a LONG; the conversion keeps its
    // bits, so -1 becomes 0xFFFFFFFF.
    selected = uint32_t(select);
    active = uint32_t(activated);
    return true;
}

void DiscMenu::SetTitlerPage(int page) {
    std::lock_guard asset(GetLock());
    Titler& titler = GetTitler();
    std::lock_guard hold(titler.GetLock());
    if (!titler.LoadFromFile(GetPath()) || !titler.GetControl())
        return;
    // Changes only the control's page, not the menu's current item, so the next PrepareTitler
    // returns to the current page.
    _titler_page = page;
    titler.GetControl()->SetPage(page);
}

bool DiscMenu::GetThumbnailEnabled(int index) {
    std::lock_guard asset(GetLock());
    Titler& titler = GetTitler();
    std::lock_guard hold(titler.GetLock());
    if (!titler.LoadFromFile(GetPath()))
        return false;
    const int items = GetItemsPerPage();
    titler::KiroCtrl* control = titler.GetControl();
    if (items == 0 || !control)
        return false;
    if (index == menu_index::kAll) {
        // Covers at least one full page, even for a menu with fewer buttons. Each call locks
        // again, which the recursive locks allow, and the first frame found ends the search.
        for (int i = 0; i < std::max(GetButtonCount(), items); ++i)
            if (GetThumbnailEnabled(i))
                return true;
        return false;
    }
    // The other negative values name page and return items, which are not asked about here.
    if (index < 0)
        return false;
    LONG flag = 0;
    return control->GetThumbnailEnabled(LONG(index % items), &flag) && flag != 0;
}

bool DiscMenu::HasPageButtons() {
    std::lock_guard asset(GetLock());
    if (_has_page_buttons >= 0)
        return _has_page_buttons != 0;
    std::lock_guard hold(GetTitler().GetLock());
    // A failure is not recorded, so the question is put to the title again next time.
    if (!PrepareTitler(0, 0, false, false))
        return false;
    // The area's size is arbitrary, since only whether the item's rectangle is empty matters.
    RECT rect{0, 0, 100, 100};
    const bool shown =
        MeasureHighlight(menu_index::kNextPage, rect) && rect.right > rect.left && rect.bottom > rect.top;
    _has_page_buttons = shown ? 1 : 0;
    return shown;
}

RefPtr<Dib> DiscMenu::GetCachedImage() {
    // The caller shares the kept picture itself, so changes made to it show up in later answers
    // from Render.
    std::lock_guard asset(GetLock());
    return _render_cache;
}

void DiscMenu::SetCachedImage(Dib* image) {
    std::lock_guard asset(GetLock());
    // A null image empties the cache, and the next Render draws again.
    _render_cache = image;
}

RefPtr<Dib> DiscMenu::Render(int width, int height, int bit_count, double aspect_ratio, bool fresh) {
    std::lock_guard asset(GetLock());
    // Bit count 0 stands for 24 here too; otherwise such a request would never match the kept
    // picture's depth.
    const int bits = bit_count ? bit_count : 24;
    if (_render_cache && _render_cache->BitCount() == bits && aspect_ratio == 0.0) {
        if (_render_cache->Width() == width && _render_cache->Height() == height)
            return _render_cache;
        // Both sides must fit within the kept picture, so it is only ever scaled down.
        if (!fresh && width > 0 && height > 0 && width <= _render_cache->Width() &&
            height <= _render_cache->Height()) {
            RefPtr<Dib> small = new Dib;
            if (!small->Create(width, height, bits))
                return nullptr;
            DibScale(small.Get(), _render_cache.Get(), kScaleCache);
            // The small picture is not kept, so the larger one remains for further requests.
            return small;
        }
    }
    RefPtr<Dib> picture = GraphicAsset::Render(width, height, bit_count, aspect_ratio, fresh);
    // A failed drawing leaves the earlier picture in the cache.
    if (picture)
        _render_cache = picture;
    return picture;
}

RefPtr<Dib> DiscMenu::GetPreviewDib(int width, int height, int bit_count, double scale, bool copy) {
    if (width <= 0 || height <= 0)
        return nullptr;
    // Rounds to the nearest pixel: 720 at scale 0.5 gives 360, and 5 gives 3. A scale of zero or
    // less leaves the size as it is.
    const int w = scale > 0.0 ? int(width * scale + 0.5) : width,
              h = scale > 0.0 ? int(height * scale + 0.5) : height;
    // Aspect 0.0 lets Render answer from its kept picture. A player's copy asks for fresh drawing,
    // which rules out scaling but still returns a kept picture of exactly this size and depth.
    return Render(w, h, bit_count, 0.0, copy);
}

}  // namespace fw

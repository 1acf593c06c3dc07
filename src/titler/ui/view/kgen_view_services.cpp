// Services of the graphic view beside its render pipeline: the menu-button highlight overlay,
// files dropped onto the view, the colour-pick request and printing.

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/bitmap/dib.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "platform/system/file.h"
#include "platform/ui/dataobject.h"
#include "platform/ui/gdi.h"
#include "platform/ui/print.h"
#include "titler/control/control_settings.h"
#include "titler/klang/command_calls.h"
#include "titler/model/button_info.h"
#include "titler/model/dnode.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"
#include "titler/model/texture.h"
#include "titler/render/fbuf.h"
#include "titler/ui/albums/kiro_library.h"
#include "titler/ui/view/kgen_view.h"
#include "titler/ui/view/render_job.h"
#include "titler/ui/view/view_support.h"

namespace fw::titler {

namespace {

// An inverted rectangle counts as empty too, so the all-zero _highlight_rect and a clip that has
// collapsed both pass this test.
bool RectEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// The drop formats, in the order they are tried.
const char* const kDropFormats[] = {"KiroFileList", "KiroBgdList", "KiroButtonList", "KiroPictureList"};
// These values are indices into kDropFormats, and DropData stores the loop index as the kind. Both
// lists must keep the same order, and a new format also needs the loop bound of 4 in DropData
// raised.
enum { kDropFiles = 0, kDropBackground = 1, kDropButton = 2, kDropPicture = 3 };

// A layer whose look fills its face with a picture.
bool HasTextureFace(LAYER* layer) {
    // A missing layer or a layer without a look counts as untextured, so callers can pass the
    // result of a lookup straight in.
    LOOK* look = layer ? layer->GetLook(false) : nullptr;
    if (!look)
        return false;
    for (int i = 0; i < look->GetDetailCount(); ++i)
        if (auto* face = dynamic_cast<FACE*>(look->GetDetail(i)))
            if (dynamic_cast<TEXTURE*>(face->shader.get()))
                return true;
    return false;
}

// A layer's box in graphic space.
DBOX LayerBox(LAYER* layer) { return layer->GetBox().Transform(layer->GetGlobalMatrix()); }

}  // namespace

// Reads an archived string list from a drop's data; the strings read before a failure stay.
std::vector<std::string> ReadDroppedStrings(const std::vector<BYTE>& data) {
    std::vector<std::string> strings;
    if (data.empty())
        return strings;
    // The input is const while CMemFile is handed a writable pointer, hence the copy. It is
    // declared before the file and the archive, so it is destroyed after both of them.
    std::vector<BYTE> copy(data);
    CMemFile file(copy.data(), std::uint32_t(copy.size()));
    try {
        CArchive ar(&file, CArchive::load, 4096);
        const ULONGLONG count = ar.ReadCount();
        // The count is just a loop bound and nothing is reserved from it. If it is larger than the
        // data can supply, the first read that throws ends the loop and the strings already pushed
        // are returned.
        for (ULONGLONG i = 0; i < count; ++i) {
            std::string text;
            ar >> text;
            strings.push_back(std::move(text));
        }
    } catch (const std::exception& error) {
        TracePrintf("KGEN_VIEW::OnDrop - %s\n", error.what());
    }
    return strings;
}

// ---- button highlights -------------------------------------------------------------------------

void KGEN_VIEW::UpdateHighlight(const RECT* clip) {
    // Works in two phases. A call with _highlight_dirty clear just restarts the timer; OnTimer
    // then sets the flag, and the next call renders. A burst of calls therefore leads to a single
    // rendering once kHighlightPeriodMs has passed without another call.
    KGEN_DOC* document = GetGraphicDoc();
    LAYER* layer = document ? document->GetCurrentLayer() : nullptr;
    // A button record that links somewhere, the library showing its menu album, and the switch on.
    const auto* button = layer ? dynamic_cast<BUTTON_INFO*>(layer->GetButtonInfo()) : nullptr;
    KiroLibrary* library = GetLibrary();
    const bool active = button && button->GetButtonType() != kButtonNone && library &&
                        library->GetAlbumKind() == kAlbumButtons &&
                        GetControlSettings().GetShowButtonHighlights() != 0 && highlight_renderer;
    if (!active) {
        EraseHighlight(clip);
        return;
    }
    const int page = highlight_page_source ? highlight_page_source() : 0;
    // Resetting the serial on a page change makes any nonzero serial look newer below, so the
    // bitmap drawn for the previous page is dropped.
    if (page != _highlight_page)
        _highlight_serial = 0;
    const std::uint32_t serial = highlight_serial_source ? highlight_serial_source() : 0;
    // The old highlight is erased before its bitmap is released. An equal serial keeps the bitmap,
    // and the renderer draws into it again when the dirty flag is set.
    if (serial > _highlight_serial) {
        EraseHighlight(clip);
        _highlight_dib = nullptr;
    }
    if (_highlight_dirty) {
        _highlight_dirty = 0;
        if (!_highlight_dib) {
            _highlight_dib = new Dib;
            if (_highlight_dib->Create(_view_rect.right - _view_rect.left, _view_rect.bottom - _view_rect.top, 32)) {
                // Serial and page are recorded just when the bitmap was created. After a failure
                // the pointer goes back to null, so the next dirty pass tries again.
                _highlight_serial = serial;
                _highlight_page = page;
            } else {
                _highlight_dib = nullptr;
            }
        }
        RECT rect{0, 0, 0, 0};
        // If the renderer returns false, _highlight_rect keeps its former value, so the area still
        // on screen can be erased later.
        if (_highlight_dib && highlight_renderer(layer, _highlight_dib.Get(), _view_rect, &rect)) {
            // A non-empty box grows by 4 pixels on each side: 10..50 becomes 6..54. An empty one
            // stays as it is, because growing a zero rectangle would turn it into an 8 by 8 area
            // that no longer tests as empty.
            if (!RectEmpty(rect)) {
                rect.left -= 4;
                rect.top -= 4;
                rect.right += 4;
                rect.bottom += 4;
            }
            // The comparison uses the grown box. The erase has to come before the assignment
            // below, since EraseHighlight works from _highlight_rect; an unchanged box is left on
            // screen to avoid a needless repaint.
            if (!RectEmpty(_highlight_rect) &&
                (rect.left != _highlight_rect.left || rect.top != _highlight_rect.top ||
                 rect.right != _highlight_rect.right || rect.bottom != _highlight_rect.bottom))
                EraseHighlight(clip);
            _highlight_rect = rect;
        }
        return;
    }
    if (_highlight_timer)
        KillTimer(_highlight_timer);
    _highlight_timer = SetTimer(kHighlightTimer, kHighlightPeriodMs);
}

// Turns the timer into a one-shot: it marks the highlight dirty, asks for a repaint and stops
// itself. Zeroing _highlight_timer keeps UpdateHighlight from killing a timer that is already
// gone.
void KGEN_VIEW::OnTimer(UINT_PTR id) {
    if (id != kHighlightTimer)
        return;
    _highlight_dirty = 1;
    Invalidate(TRUE);
    KillTimer(_highlight_timer);
    _highlight_timer = 0;
}

// Paints the picture under the highlight first and blends the bitmap over it second. Without the
// fresh picture, repeated calls would blend the translucent pixels over their own earlier result
// and the highlight would grow denser.
void KGEN_VIEW::DrawHighlight() {
    if (!_highlight_dib || RectEmpty(_highlight_rect) || !_view_fbuf)
        return;
    FBUF* display = _display_fbuf ? _display_fbuf.get() : _view_fbuf.get();
    FBUF picture(_view_rect.right - _view_rect.left, _view_rect.bottom - _view_rect.top);
    // A RECT starts with left and top, laid out like the x and y of a POINT, so the cast passes
    // the rectangle's own corner as the source position.
    picture.Copy(*display, &_highlight_rect, reinterpret_cast<const POINT*>(&_highlight_rect));
    CClientDC dc(this);
    CDC* saved = _draw_dc;
    OnPrepareDC(&dc);
    const POINT at{_highlight_rect.left, _highlight_rect.top};
    picture.Draw(&dc, &_highlight_rect, &at);
    _highlight_dib->DrawBlended(&dc, &_highlight_rect, &at);
    // Put back after OnPrepareDC, so that _draw_dc cannot be left referring to the local dc once
    // this method returns.
    _draw_dc = saved;
}

// Restores the picture where the highlight was and then empties _highlight_rect, which makes a
// second call a no-op and stops DrawHighlight until UpdateHighlight sets a new box.
void KGEN_VIEW::EraseHighlight(const RECT* clip) {
    if (RectEmpty(_highlight_rect))
        return;
    CClientDC dc(this);
    CDC* saved = _draw_dc;
    OnPrepareDC(&dc);
    if (FBUF* display = _display_fbuf.get()) {
        // With a usable clip the restore goes through DrawAround, which is given both rectangles;
        // a null or empty clip repaints the whole highlight box.
        if (clip && !RectEmpty(*clip))
            display->DrawAround(&dc, &_highlight_rect, clip);
        else
            RepaintFromBuffer(&dc, _highlight_rect);
    }
    _draw_dc = saved;
    _highlight_rect = RECT{0, 0, 0, 0};
}

// ---- colour pick -------------------------------------------------------------------------------

KCOLOR* KGEN_VIEW::PickColour(int x, int y) {
    // Client pixels back into the view buffer: the inverse of buffer-to-screen.
    const double view_w = _view_rect.right - _view_rect.left, view_h = _view_rect.bottom - _view_rect.top;
    // Both sizes are divisors below, so a view without area yields null before the mapping is
    // computed.
    if (view_w <= 0 || view_h <= 0)
        return nullptr;
    // Offset in the view, times frame size over view size, plus the frame's origin. With a view of
    // 0..400 and a frame of 0..800, x = 100 gives 200.
    const DPOINT at{(x - _view_rect.left) * (_frame_rect.right - _frame_rect.left) / view_w + _frame_rect.left,
                    (y - _view_rect.top) * (_frame_rect.bottom - _frame_rect.top) / view_h + _frame_rect.top};
    // The wait comes before the buffer is tested and read, so both see the buffer as it stands
    // once the wait is over.
    if (KGEN_DOC* document = GetGraphicDoc())
        IdleUntilDone(document);
    if (!_view_fbuf || _view_fbuf->Width() <= 0 || _view_fbuf->Height() <= 0)
        return nullptr;
    // A point outside the picture takes its nearest pixel inside.
    const int column = std::clamp(int(at.x), 0, _view_fbuf->Width() - 1);
    const int row = std::clamp(int(at.y), 0, _view_fbuf->Height() - 1);
    const std::uint32_t pixel = _view_fbuf->Row(row)[column];
    // The alpha byte is forced to 255, so a translucent pixel gives an opaque colour. The object
    // is newly allocated and the view keeps no pointer to it.
    return new KCOLOR(pixel | 0xFF000000u);
}

// ---- dropping ----------------------------------------------------------------------------------

DROPEFFECT KGEN_VIEW::DragOverData(COleDataObject* data) {
    if (!data)
        return DROPEFFECT_NONE;
    for (const char* name : kDropFormats)
        if (data->IsDataAvailable(RegisterClipboardFormat(name)))
            return DROPEFFECT_COPY;
    return DROPEFFECT_NONE;
}

// Takes the first available format in table order and just the first string of its list as the
// path. Returns FALSE when there is no known format, no document or no path, and otherwise whether
// something was done with the drop.
BOOL KGEN_VIEW::DropData(COleDataObject* data, CPoint point) {
    if (!data)
        return FALSE;
    int kind = -1;
    std::optional<std::vector<BYTE>> bytes;
    for (int i = 0; i < 4 && kind < 0; ++i) {
        const UINT format = RegisterClipboardFormat(kDropFormats[i]);
        if (data->IsDataAvailable(format)) {
            kind = i;
            bytes = data->GetData(format);
        }
    }
    if (kind < 0)
        return FALSE;
    const std::vector<std::string> strings = ReadDroppedStrings(bytes ? *bytes : std::vector<BYTE>{});
    const std::string path = strings.empty() ? std::string() : strings.front();
    KGEN_DOC* document = GetGraphicDoc();
    if (!document || path.empty())
        return FALSE;
    bool used = false;
    RunViewCommand([&] {
        // A background drop ignores the drop point and returns before the layer search.
        if (kind == kDropBackground) {
            BeginWaitCursor();
            call_replace_background(kPerformNow, Args({KVAL(path.c_str()), KVAL(std::int32_t(kNoInt)), KVAL(std::int32_t(kNoInt)),
                                                          KVAL(std::int32_t(kNoInt)), KVAL(std::int32_t(kNoInt))}));
            EndWaitCursor();
            used = true;
            return;
        }
        // A textured layer under the point takes the picture: a selected one has the texture of
        // the selected layers replaced, an unselected one gets the picture in its box.
        const DPOINT at = ScreenToGraphic(point);
        document->RefreshNodes();
        LAYER* target = nullptr;
        for (LAYER* layer = document->GetFirstLayer(); layer; layer = FindNextLayer(layer, false)) {
            if (!HasTextureFace(layer))
                continue;
            if (!LayerBox(layer).Contains(at))
                continue;
            // The first textured layer under the point that the walk meets decides: unselected, it
            // becomes the target and the walk stops; selected, the replace command ends the drop
            // at once.
            if (!layer->IsSelected()) {
                target = layer;
                break;
            }
            call_replace_texture(kPerformNow, Args({KVAL(path.c_str()), KVAL(std::int32_t(kNoInt))}));
            used = true;
            return;
        }
        // A button takes the drop point and not the target found above. It reaches this line just
        // when no selected textured layer took the drop.
        if (kind == kDropButton) {
            used = document->AddMenuButtonFromFile(path, &at);
            return;
        }
        const DBOX within = target ? LayerBox(target) : DBOX{};
        used = document->AddPictureObject(path, nullptr, target ? &within : nullptr);
    });
    return used ? TRUE : FALSE;
}

// ---- printing ----------------------------------------------------------------------------------

BOOL KGEN_VIEW::OnPreparePrinting(CPrintInfo* info) {
    info->SetMaxPage(1);
    return DoPreparePrinting(info);
}

// The page size is the device's printable area in pixels, the same units PrintTo uses for its
// margins.
void KGEN_VIEW::OnPrint(CDC* dc, CPrintInfo*) {
    PrintTo(dc, dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES));
}

bool KGEN_VIEW::PrintTo(CDC* dc, int width, int height) {
    if (!dc || width <= 0 || height <= 0)
        return false;
    KGEN_DOC* document = GetGraphicDoc();
    std::string text = document ? document->GetTitle() : std::string();
    if (text.empty() && document)
        text = document->GetPathName();
    if (!text.empty()) {
        // Saving and restoring the DC confines the viewport change to the title, so the picture is
        // drawn with the caller's origin.
        const int saved = dc->SaveDC();
        dc->SetViewportOrg(0, 0);
        TEXTMETRIC metrics{};
        dc->GetTextMetrics(&metrics);
        // Centring uses the average character width, so it is approximate. For a width of 2400, an
        // average of 20 and 10 characters, x is 1200 - 100 = 1100.
        const int x = width / 2 - (metrics.tmAveCharWidth * int(text.size())) / 2;
        dc->TextOut(x, height / 16, text);
        dc->RestoreDC(saved);
    }
    // The graphic below the title, scaled into the page with an eighth's margin.
    FBUF* display = ViewFbuf();
    if (!display)
        return false;
    const int margin_x = width / 8, margin_y = height / 8;
    RECT page{margin_x, margin_y, width - margin_x, height - margin_y};
    // The smaller ratio keeps the proportions and fits both ways. A 720 by 486 picture on a 2400
    // by 3200 page has 1800 by 2400 to fill, so the scale is min(2.5, 4.9) = 2.5 and the result is
    // 1800 by 1215.
    const double scale = std::min(double(page.right - page.left) / display->Width(),
                                  double(page.bottom - page.top) / display->Height());
    const int w = int(display->Width() * scale), h = int(display->Height() * scale);
    FBUF scaled(w, h);
    MAT4 matrix;
    matrix.SetRectToRect(RECT{0, 0, display->Width(), display->Height()}, RECT{0, 0, w, h});
    const std::uint32_t white = 0xFFFFFFFF;
    const RECT whole{0, 0, w, h};
    // The job runs to its end inside the constructor, so the temporary may die with this
    // statement. Mode 0 with this plain scaling picks whole source pixels, and the opaque white
    // shows through wherever the picture is transparent.
    RENDER_JOB(display, &scaled, matrix, true, 0, &whole, &white);
    const RECT target{page.left, page.top, page.left + w, page.top + h};
    const POINT origin{0, 0};
    scaled.Draw(dc, &target, &origin);
    return true;
}

}  // namespace fw::titler

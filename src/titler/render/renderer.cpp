/*
 * Draws a document's changed area into a pixel buffer as a state machine that can pause between
 * steps. Start either paints the area from stored page pictures or sets state 1, and RunSteps then
 * calls Step until the state returns to 0 or the time slice ends. The states run in a fixed order:
 * collect the touched nodes, finish their glyphs, build the sorted item list and draw the
 * background, then composite the items in bands. The steps share the dirty rectangle, the prepare
 * list, the item list and the coverage plane, so a later state relies on what the earlier ones
 * left there. UpdateNodeGlyph and CollectRenderItems at the end link the node tree to this
 * sequence.
 */
#include "titler/render/renderer.h"

#include "titler/render/ramp_fill.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <thread>
#include <typeinfo>

#include "titler/model/dnode.h"
#include "titler/model/font.h"
#include "titler/model/ramp.h"
#include "titler/model/geometry/ellipse.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"
#include "titler/model/texture.h"
#include "titler/render/dnode_glyph.h"
#include "titler/render/glyph.h"
#include "titler/render/pixel.h"
#include "titler/render/polydata.h"
#include "titler/render/texture_fill.h"

namespace fw::titler {

namespace {

// Length of a time slice in milliseconds. Zero switches slicing off, so that RunSteps works until
// the frame is done.
int g_idle_slice = 50;
// Static initialisation runs on the process's main thread.
const std::thread::id g_main_thread = std::this_thread::get_id();

// Right and bottom are exclusive, so a rectangle with equal edges is empty, and so is an inverted
// one.
bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Rectangles that do not meet would give inverted edges here; they are turned into the zero
// rectangle so that widths and heights taken from the result are not negative.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (IsEmptyRect(r))
        return RECT{0, 0, 0, 0};
    return r;
}

// An empty operand is left out. Otherwise the zero rectangle used for "nothing yet" would stretch
// the result to the point 0,0.
RECT Union(const RECT& a, const RECT& b) {
    if (IsEmptyRect(a))
        return b;
    if (IsEmptyRect(b))
        return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// True for the class T itself and false for classes derived from it, where a dynamic_cast would
// accept both. Null gives false.
template <class T>
bool IsExactKind(const KOBJ* object) {
    return object && typeid(*object) == typeid(T);
}

// Steps to the first child, or else to the next sibling of the node or of its nearest ancestor
// that has one. The climb ends at a null parent, not at the node where the walk began, so a walk
// must start at the top of the tree to stay within its subtree.
DNODE* NextPreOrder(DNODE* node) {
    if (KNODE* child = node->FirstChild())
        return static_cast<DNODE*>(child);
    for (KNODE* n = node; n; n = n->Parent())
        if (KNODE* next = n->Next())
            return static_cast<DNODE*>(next);
    return nullptr;
}

// The rectangle's rows of the array placed by its item.
void ArrayOffset(const RENDER_ITEM& item, int* dx, int* dy) {
    *dx = item.x - item.picture->x_origin;
    *dy = item.y - item.picture->y_origin;
}

}  // namespace

int RenderIdleSlice() { return g_idle_slice; }
// Negative values become 0, which means no slicing.
void SetRenderIdleSlice(int milliseconds) { g_idle_slice = std::max(0, milliseconds); }

// The item's x and y name the picture's origin point, not its corner. With x 100, x_origin 10 and
// width 50 the columns run from 90 up to, but not including, 140.
RECT RENDER_ITEM::Rect() const {
    if (!picture)
        return RECT{0, 0, 0, 0};
    const int left = x - picture->x_origin, top = y - picture->y_origin;
    return RECT{left, top, left + picture->width, top + picture->height};
}

// Used both for sorting and for grouping, so that items the sort treats as equally deep can also
// join one group.
bool DepthsEqual(double a, double b) { return std::fabs(a - b) <= kEpsilon; }

// Sort order of the item list, which is painted from front to back of the list, so later items
// land on top. Greater depth comes first; at equal depth lower alpha comes first, and then the
// item collected later. The sequence numbers differ between collected items, so the order does not
// depend on std::sort, which is not stable.
bool RenderItemBefore(const RENDER_ITEM& a, const RENDER_ITEM& b) {
    if (!DepthsEqual(a.depth, b.depth))
        return a.depth > b.depth;
    const std::uint32_t aa = PixelAlpha(a.colour), ba = PixelAlpha(b.colour);
    if (aa != ba)
        return aa < ba;
    return a.sequence > b.sequence;
}

KOBJ_IMPLEMENT_REGISTRATION(KGEN_RENDERER, "krnd")
IMPLEMENT_SERIAL(KGEN_RENDERER, KOBJ, 1)

KGEN_RENDERER::KGEN_RENDERER() : KOBJ(&registration) {}

// Without a target the renderer makes its own buffer of the area's size and marks all of it dirty.
// With a given target this constructor marks nothing, and the caller adds the dirty boxes.
KGEN_RENDERER::KGEN_RENDERER(KGEN_DOC* document, FBUF* target, const RECT& area, const MAT4& view,
                             const RECT& frame_box, int client, int mode)
    : KOBJ(&registration), _document(document), _mode(mode), _client(client) {
    KPTR<FBUF> made;
    if (!target) {
        made = new FBUF(area.right - area.left, area.bottom - area.top);
        target = made.get();
    }
    SetTarget(target);
    if (made)
        _dirty = target->box;
    SetTransform(view);
    _frame_box = frame_box;
    // Has to follow SetTransform, because the world box is derived from the dirty pixels through
    // _view.
    if (made)
        _dirty_world = DBOX::FromRect(_dirty, _view);
}

KGEN_RENDERER::~KGEN_RENDERER() = default;

SizeBox KGEN_RENDERER::FrameSize() const {
    const int w = _frame_box.right - _frame_box.left, h = _frame_box.bottom - _frame_box.top;
    const SizeBox output = OutputFrame();
    return SizeBox{w, h, output.aspect};
}

// Also keeps the coverage plane in step with the target. The plane is reused while its height
// matches and it is at most 3 columns wider: a 720 wide target accepts planes 720 to 723 wide. A
// reused plane keeps its _coverage_box, so the old marks are still known and get wiped before the
// next group.
void KGEN_RENDERER::SetTarget(FBUF* target) {
    if (target == _target.get())
        return;
    _target = target;
    if (!target)
        return;
    if (!_coverage || _coverage->Height() != target->Height() || _coverage->Width() < target->Width() ||
        _coverage->Width() >= target->Width() + 4) {
        _coverage = new ABUF(target->Width(), target->Height());
        _coverage->Fill(0);
        _coverage_box = RECT{0, 0, 0, 0};
    }
}

// The serial changes when the matrix does, so comparing serials is enough to notice a new
// transform. Serial 0 means that none was set yet; the first call therefore takes a serial even if
// the matrix equals the initial one.
void KGEN_RENDERER::SetTransform(const MAT4& matrix) {
    if (!(matrix == _view) || _transform_serial == 0) {
        _view = matrix;
        _transform_serial = NewObjectSerial();
    }
}

// Grows the dirty area to the rectangle around the old one and the new box, clipped to the target.
// The world box is recomputed from the whole result, so that both forms describe the same area.
void KGEN_RENDERER::AddDirtyBox(const RECT& box) {
    if (!_target)
        return;
    _dirty = Intersect(Union(_dirty, box), _target->box);
    _dirty_world = IsEmptyRect(_dirty) ? DBOX{} : DBOX::FromRect(_dirty, _view);
}

// Converts a world box to pixels, rounds outward and adds 3 pixels on each side. Edges at 10.4 and
// 20.2 become 7 and 24. A box without width or height adds nothing, not even the margin.
void KGEN_RENDERER::AddDirtyWorldBox(const DBOX& box) {
    if (box.Width() == 0 || box.Height() == 0)
        return;
    const DBOX pixels = box.Transform(_view);
    // The view may flip or mirror an axis, so the edges are put in order before rounding;
    // otherwise floor and ceil would shrink the box.
    const double l = std::min(pixels.left, pixels.right), r = std::max(pixels.left, pixels.right);
    const double t = std::min(pixels.top, pixels.bottom), b = std::max(pixels.top, pixels.bottom);
    RECT rect{LONG(std::floor(l)) - 3, LONG(std::floor(t)) - 3, LONG(std::ceil(r)) + 3, LONG(std::ceil(b)) + 3};
    AddDirtyBox(rect);
}

void KGEN_RENDERER::AddToPrepareList(GLYPH_DESC* desc) { _prepare.emplace_back(desc); }

void KGEN_RENDERER::NewDeadline() {
    _deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(RenderIdleSlice());
}

// When the stored pages cover the request the state is 0 afterwards, and the following RunSteps
// returns at once.
void KGEN_RENDERER::Start() {
    NewDeadline();
    if (DrawPagePictures()) {
        Finish();
        return;
    }
    _state = 1;
}

// Paints the dirty area from the document's stored pages and returns true, or returns false with
// the target untouched. All the reasons to refuse are checked before the first pixel is written,
// which lets Start fall back to normal rendering.
bool KGEN_RENDERER::DrawPagePictures() {
    if (no_page_pictures || !_document || !_target || IsEmptyRect(_dirty))
        return false;
    KGEN_DOC& document = *_document;
    const int frame_height = int(_frame_box.bottom - _frame_box.top);
    if (frame_height <= 0 || document.GetPathName().empty() || (document.RollFlags() & kCrawlFlag))
        return false;
    // Added to a target row, the shift gives the row in the stack of pages. With a frame height of
    // 480 and a vertical view offset of 240 the shift is 0; with an offset of -240 it is 480, so
    // target row 0 is the first row of page 1.
    const int shift = frame_height / 2 - int(std::floor(_view.m[3][1]));
    const int top = int(_dirty.top) + shift, bottom = int(_dirty.bottom) - 1 + shift;
    // A negative row has to be refused here, because integer division rounds toward zero: -1 / 480
    // would pass as page 0.
    if (top < 0 || bottom < top)
        return false;
    const int first = top / frame_height, last = bottom / frame_height;

    const bool has_content = !document.IsBlank();
    const bool still = !document.GetBackgroundMode() && !document.IsRoll();
    const bool modified = document.IsModified();
    // A title written here stores one picture, its background picture when that fills the
    // frame; such a picture is the background, not the page, so the page is rendered.
    const bool background_picture = dynamic_cast<TEXTURE*>(document.GetBackgroundShader()) != nullptr;
    // Which stored pages may stand in depends on the mode. A background render needs a still
    // document without content, a foreground render needs content that is not still, a full render
    // takes either, and other modes take none.
    bool usable = !modified && !background_picture;
    if (_mode == kRenderBackground)
        usable = usable && still && !has_content;
    else if (_mode == kRenderForeground)
        usable = usable && has_content && !still;
    else if (_mode != kRenderFull)
        usable = false;
    if (!usable)
        return false;

    // Every touched page must have its picture, made for this frame, before anything is drawn.
    const SizeBox frame = FrameSize();
    std::vector<KPTR<PIXARR>> pages;
    for (int page = first; page <= last; ++page) {
        KPTR<PIXARR> picture = document.ReadPagePicture(page);
        if (!picture || picture->kind != kPixarrColour || !(picture->frame == frame))
            return false;
        pages.push_back(picture);
    }

    // In this case the page picture is composited over a background drawn first. The background
    // shader is prepared here because Collect, which normally does that, does not run on this
    // path.
    bool under = false;
    if (_mode == kRenderFull && has_content && !still) {
        if (!document.GetBackgroundMode() || document.GetSubBackground()) {
            if (SHADER* background = document.GetBackgroundShader(); background && !skip_textures)
                background->PrepareForRenderer(this);
            DrawBackground();
        } else {
            _target->Fill(background_colour, &_dirty);
        }
        under = true;
    }
    const PixelBufferView view = _target->View();
    for (int page = first; page <= last; ++page) {
        const PIXARR& picture = *pages[std::size_t(page - first)];
        // The target row where this page begins. With a shift of 100 and a frame height of 480
        // page 0 begins at -100 and page 1 at 380; the clipping below keeps each page to its own
        // rows.
        const int page_top = page * frame_height - shift;
        RECT part = _dirty;
        part.top = std::max<LONG>(part.top, page_top);
        part.bottom = std::min<LONG>(part.bottom, page_top + frame_height);
        if (IsEmptyRect(part))
            continue;
        const int dx = int(_frame_box.left) + picture.x_origin;
        const int dy = page_top + picture.y_origin - picture.height;
        if (under) {
            picture.Runs().CompositeImage(view, 255, nullptr, &part, dx, dy);
        } else {
            // Cleared first so that pixels of this part outside the stored picture do not keep
            // their old contents.
            _target->Fill(0, &part);
            picture.Runs().CopyTo(view, &part, dx, dy);
        }
    }
    return true;
}

// Returns 1 when the slice ran out with work left and 0 when the frame is finished. The clock is
// read after a step, so each call with work to do makes progress even if its deadline has already
// passed. Both exits set a new deadline for the next call.
int KGEN_RENDERER::RunSteps() {
    const int slice = RenderIdleSlice();
    while (_state != 0) {
        Step();
        if (_state != 0 && slice != 0 && std::chrono::steady_clock::now() >= _deadline) {
            NewDeadline();
            return 1;
        }
    }
    NewDeadline();
    return 0;
}

bool KGEN_RENDERER::IsSliceOver() const {
    return RenderIdleSlice() != 0 && std::chrono::steady_clock::now() >= _deadline;
}

void KGEN_RENDERER::RenderToCompletion(bool) {
    // Rendering runs on streaming threads too: it shows no cursor and touches no window.
    Start();
    while (RunSteps() != 0) {
    }
}

// Sets state 1 directly instead of calling Start, so stored page pictures are not considered and
// the nodes are rendered.
void KGEN_RENDERER::RenderWithWaitCursor() {
    NewDeadline();
    _state = 1;
    while (RunSteps() != 0) {
    }
}

bool KGEN_RENDERER::IsScreenFrame() const {
    const SizeBox output = OutputFrame();
    return _frame_box.left == 0 && _frame_box.top == 0 && _frame_box.right == output.width &&
           _frame_box.bottom == output.height;
}

// Does one small piece of work for the current state. RunSteps can pause between two calls but not
// within one, so the size of a step decides how far a slice can overrun.
void KGEN_RENDERER::Step() {
    switch (_state) {
    case 1:
        Collect();
        break;
    case 2:
        PrepareGlyphs();
        break;
    case 3:
        try {
            BuildItems();
        } catch (const std::bad_alloc&) {
            // After running out of memory the background is still drawn, and compositing goes on
            // with the items filled in so far.
            GetGlyphCache().PurgeUnfinished();
        }
        DrawBackground();
        _state = 4;
        break;
    case 4:
        // Two bands are composited for each reading of the clock in RunSteps. A false result means
        // that the item list is used up.
        try {
            if (!CompositeStep()) {
                Finish();
                break;
            }
            if (!CompositeStep())
                Finish();
        } catch (const std::bad_alloc&) {
            GetGlyphCache().PurgeUnfinished();
            Finish();
        }
        break;
    default:
        Finish();
        break;
    }
}

namespace {
// The look that paints a node: its own (a selected letter's with its highlight), or a letter's font's.
LOOK* NodeLook(DNODE* node);
}  // namespace

// Takes in the document's redraw region, then walks the tree, marks the nodes that touch the dirty
// area and requests their glyphs and fills. Unfinished glyphs end up in _prepare, which the next
// state works off.
void KGEN_RENDERER::Collect() {
    _prepare.clear();
    if (_document)
        AddDirtyWorldBox(_document->RedrawRegion());
    // Set before the early returns below, so that the machine moves on even when there is nothing
    // to collect.
    _state = 2;
    if (IsEmptyRect(_dirty) || !_document)
        return;
    try {
        SHADER* background = _document->GetBackgroundShader();
        if (background && !skip_textures && _mode != kRenderForeground)
            background->PrepareForRenderer(this);
        if (_mode == kRenderBackground)
            return;
        ROOT* root = _document->GetRoot();
        for (DNODE* node = root; node; node = NextPreOrder(node)) {
            DBOX bounds;
            // The first call passes no renderer and just measures. A glyph is requested further
            // down, once the node is known to touch the dirty area.
            UpdateNodeGlyph(node, nullptr, &bounds);
            DBOX overlap;
            const bool touches = !bounds.IsEmpty() && overlap.IntersectOf(bounds, _dirty_world);
            auto* parent = dynamic_cast<DNODE*>(node->Parent());
            const bool shown = node->Visible() && (!parent || parent->Visible());
            // A hidden node that touches the area still has its glyph and shaders prepared; this
            // mark is what keeps it out of the item list.
            node->SetInRender(touches && shown);
            if (touches) {
                UpdateNodeGlyph(node, this, nullptr);
                if (LOOK* look = NodeLook(node))
                    for (int i = 0; i < look->GetDetailCount(); ++i) {
                        DETAIL* detail = look->GetDetail(i);
                        if (detail->IsHidden() || !detail->shader)
                            continue;
                        if (skip_textures && dynamic_cast<TEXTURE*>(detail->shader.get()))
                            continue;
                        detail->shader->ApplyHook(node, detail);
                        detail->shader->PrepareForRenderer(this);
                    }
            } else if (auto* desc = dynamic_cast<GLYPH_DESC*>(node->GetGlyph()); desc && desc->HasGlyph()) {
                // A node outside the dirty area keeps its glyph while it is still within the
                // screen box, as it may be needed again soon. Beyond that box the node lets go of
                // it.
                DBOX whole{GetScreenBox().left, GetScreenBox().top, GetScreenBox().right, GetScreenBox().bottom};
                DBOX meet;
                if (!meet.IntersectOf(bounds, whole))
                    node->SetGlyph(nullptr);
            }
        }
    } catch (const std::bad_alloc&) {
        // On the main thread the frame continues with the nodes handled so far. On another thread
        // the exception passes through Step and RunSteps to whoever started the render.
        GetGlyphCache().PurgeUnfinished();
        if (std::this_thread::get_id() != g_main_thread)
            throw;
    }
}

// Advances the first descriptor by one step per call, so that a slow glyph can spread over several
// slices. State 3 follows when the list is empty.
void KGEN_RENDERER::PrepareGlyphs() {
    if (_prepare.empty()) {
        _state = 3;
        return;
    }
    try {
        GLYPH_DESC* desc = _prepare.front().get();
        // A null entry ends the preparation, and whatever stands behind it is not worked on.
        if (!desc) {
            _state = 3;
            return;
        }
        // A step that returns 0 marks the descriptor as failed. Without that mark it would stay at
        // the front and hold up the frame for good.
        if (!desc->HasGlyph() && !desc->failed && desc->Step(false) == 0)
            desc->failed = 1;
        // The same descriptor may be listed twice when nodes share it; the second entry already
        // has its glyph or its failed mark and is dropped here without another step.
        if (desc->HasGlyph() || desc->failed)
            _prepare.erase(_prepare.begin());
        if (_prepare.empty())
            _state = 3;
    } catch (const std::bad_alloc&) {
        GetGlyphCache().PurgeUnfinished();
        _state = 3;
    } catch (...) {
        GetGlyphCache().PurgeUnfinished();
        throw;
    }
}

// Serves both passes of BuildItems: while counting it just adds to _item_count, afterwards it
// fills the next slot. A null array is turned away before either, so it does not count in one pass
// and lack a slot in the other.
void KGEN_RENDERER::AddItem(PIXARR* array, double depth, std::int32_t x, std::int32_t y, int percent,
                            SHADER* shader, const DETAIL* detail) {
    if (!array)
        return;
    if (_counting) {
        ++_item_count;
        return;
    }
    // The list is not grown here; items beyond the counted number are dropped.
    if (_item_fill >= int(_items.size()))
        return;
    RENDER_ITEM& item = _items[_item_fill];
    item.picture = array;
    item.x = x, item.y = y;
    item.depth = depth;
    item.sequence = _item_fill;
    // Percent to 0..255, rounded down: 100 gives 255 and 50 gives 127.
    item.opacity = percent * 255 / 100;
    if (array->kind == kPixarrColour) {
        // A colour picture brings its own pixels, so this value just makes it sort as opaque. A
        // plain colour shader contributes its alpha as the opacity.
        item.colour = 0xFF000000u;
        if (IsExactKind<KCOLOR>(shader))
            item.opacity = int(PixelAlpha(static_cast<KCOLOR*>(shader)->Packed()));
    } else if (IsExactKind<KCOLOR>(shader)) {
        item.colour = static_cast<KCOLOR*>(shader)->Packed();
    } else if (shader) {
        // Ramps and pictures fill through a picture prepared for this renderer; skipped pictures
        // leave their letters opaque black.
        KOBJ* picture = skip_textures && dynamic_cast<TEXTURE*>(shader) ? nullptr : shader->PrepareForRenderer(this);
        if (picture) {
            item.texture = shader;
            item.ramp = picture;
            if (auto* ramp = dynamic_cast<RAMP_GLYPH_DESC*>(picture)) {
                item.fill_x = ramp->origin.x, item.fill_y = ramp->origin.y;
            } else if (auto* texture = dynamic_cast<TEXTURE*>(shader)) {
                // The picture's place follows the texture's anchor.
                auto* fill = static_cast<GLYPH_DESC*>(picture);
                if (fill->HasGlyph() && fill->Glyph()->PixelArrayCount() > 0) {
                    const PIXARR* array = fill->Glyph()->PixelArrayAt(0);
                    const POINT at = TextureFillPosition(*texture, *this, *array);
                    // Stores the picture's top-left corner: a position of 100 with an x_origin of
                    // 10 gives 90. PrepareScratch adds the origin again.
                    item.fill_x = at.x - array->x_origin, item.fill_y = at.y - array->y_origin;
                }
            }
        }
        // A picture or ramp that has no picture paints its coverage opaque black.
        const bool fill_kind = IsExactKind<TEXTURE>(shader) || IsExactKind<RAMP>(shader);
        // A shader of another kind without a prepared picture gets colour 0, which is fully
        // transparent.
        item.colour = item.texture || fill_kind ? 0xFF000000u : 0;
    }
    if (detail) {
        // A joined detail makes its items eligible for a group even when they are opaque, and the
        // flag is handed to AddToPlane when their coverage is gathered.
        item.detail = detail;
        item.merge = detail->joined;
        item.merge_flag = detail->joined != 0;
    }
    ++_item_fill;
}

// Walks the tree twice, first to count and then to fill a list of exactly that size. Slot 0 is
// reserved for the fill picture of a group, so real items start at 1, and index 0 can mean "none"
// in _single and _group_end.
void KGEN_RENDERER::BuildItems() {
    _items.clear();
    _item_fill = 0;
    _next = 1;
    _single = 0;
    _group_first = _group_end = 0;
    _group_painting = false;
    if (_mode == kRenderBackground || !_document)
        return;
    ROOT* root = _document->GetRoot();
    auto pass = [&] {
        // Has to restart for each pass, since the depths are built from it; otherwise the second
        // pass would continue from the first one's last layer.
        layer_counter = 0;
        for (DNODE* node = root; node; node = NextPreOrder(node)) {
            // Layers are counted whether or not they are drawn, so a node's depth does not depend
            // on which area is dirty. A layer with same_priority shares the depth range of the
            // layer before it.
            if (auto* layer = dynamic_cast<LAYER*>(node); layer && !layer->same_priority)
                ++layer_counter;
            if (node->InRender())
                CollectRenderItems(node, this);
        }
    };
    _counting = true;
    _item_count = 0;
    pass();
    _counting = false;
    _items.assign(std::size_t(_item_count) + 1, RENDER_ITEM{});
    _item_fill = 1;
    pass();
    // Sorts the filled slots and leaves the reserved slot 0 in place.
    std::sort(_items.begin() + 1, _items.begin() + _item_fill, RenderItemBefore);
}

// Below 100 percent the picture is blended onto cleared pixels, so the result stays partly
// transparent; 50 percent gives an opacity of 127. Otherwise it lies over the background colour
// when window_colour is set, or is copied as it is.
void KGEN_RENDERER::DrawBackgroundPicture(const PIXARR& array, double opacity, const RECT& rect, int dx, int dy) {
    const PixelBufferView view = _target->View();
    if (opacity < 100) {
        _target->Fill(0, &rect);
        array.Runs().CompositeImage(view, int(opacity * 255 / 100), nullptr, &rect, dx, dy);
    } else if (window_colour) {
        _target->Fill(background_colour, &rect);
        array.Runs().CompositeImage(view, 255, nullptr, &rect, dx, dy);
    } else {
        const RECT picture{dx, dy, dx + array.width, dy + array.height};
        const RECT meet = Intersect(rect, picture);
        const bool inside = meet.left == rect.left && meet.top == rect.top && meet.right == rect.right &&
                            meet.bottom == rect.bottom;
        // The fill is needed just where the copy leaves pixels of the rectangle unwritten, so it
        // is skipped when the picture covers all of it.
        if (!IsEmptyRect(rect) && !inside)
            _target->Fill(0, &rect);
        array.Runs().CopyTo(view, &rect, dx, dy);
    }
}

// Picks the drawing by the object's class and replaces what was in the rectangle. A null object
// matches none of the casts and ends at the green fill.
void KGEN_RENDERER::DrawBackgroundObject(KOBJ* object, const RECT& rect) {
    if (auto* colour = dynamic_cast<KCOLOR*>(object)) {
        // The shader's colour goes over the background colour.
        std::uint32_t over = colour->Packed();
        Pixel::CompositeUnder(over, background_colour);
        _target->Fill(over, &rect);
        return;
    }
    if (auto* texture = dynamic_cast<TEXTURE*>(object)) {
        const PIXARR* array = skip_textures ? nullptr : TexturePicture(texture);
        if (!array) {
            _target->Fill(0xFF000000u, &rect);
            return;
        }
        // The picture lies over the frame box, moved by its origin (measured from its bottom).
        const int dx = int(_frame_box.left) - array->x_origin,
                  dy = int(_frame_box.top) + array->height - array->y_origin;
        DrawBackgroundPicture(*array, texture->opacity, rect, dx, dy);
        return;
    }
    if (auto* ramp = dynamic_cast<RAMP*>(object)) {
        int dx = 0, dy = 0;
        const PIXARR* array = RampPicture(ramp, &dx, &dy);
        if (!array) {
            _target->Fill(0, &rect);
            return;
        }
        DrawBackgroundPicture(*array, ramp->opacity, rect, dx, dy);
        return;
    }
    if (dynamic_cast<KEYHOLE*>(object) || dynamic_cast<CLIP_SHDR*>(object) || dynamic_cast<VIDEO_SHDR*>(object)) {
        _target->Fill(background_colour, &rect);
        return;
    }
    // No other background kind is drawn by this renderer: it shows as opaque green.
    _target->Fill(0xFF00FF00u, &rect);
}

// On failure it returns null and leaves dx and dy as they were, so callers use them only with a
// picture.
const PIXARR* KGEN_RENDERER::RampPicture(RAMP* ramp, int* dx, int* dy) {
    // The ramp's fill was prepared for this renderer while it collected; its picture's top-left
    // corner lies at the fill's origin in the frame.
    auto* fill = dynamic_cast<RAMP_GLYPH_DESC*>(ramp->FillDescriptor().get());
    if (!fill || !fill->HasGlyph() || fill->Glyph()->PixelArrayCount() == 0)
        return nullptr;
    const PIXARR* array = fill->Glyph()->PixelArrayAt(0);
    if (!array || array->width == 0 || array->height == 0)
        return nullptr;
    *dx = fill->origin.x, *dy = fill->origin.y;
    return array;
}

const PIXARR* KGEN_RENDERER::TexturePicture(TEXTURE* texture) {
    const PIXARR* array = SHADER::GetFillPixelsIfReady(texture, this);
    return array && array->width > 0 && array->height > 0 ? array : nullptr;
}

// The counterpart of DrawBackgroundObject for a shader laid over a substitute picture. Colours and
// pictures are blended with the pixels already there, and the kinds that bring no picture of their
// own leave the substitute visible.
void KGEN_RENDERER::DrawOverlayObject(KOBJ* object, const RECT& rect) {
    if (auto* colour = dynamic_cast<KCOLOR*>(object)) {
        _target->BlendColour(colour->Packed(), &rect);
        return;
    }
    if (auto* texture = dynamic_cast<TEXTURE*>(object)) {
        const PIXARR* array = skip_textures ? nullptr : TexturePicture(texture);
        if (!array) {
            _target->Fill(0xFF000000u, &rect);
            return;
        }
        const int dx = int(_frame_box.left) - array->x_origin,
                  dy = int(_frame_box.top) + array->height - array->y_origin;
        array->Runs().CompositeImage(_target->View(), 255, nullptr, &rect, dx, dy);
        return;
    }
    if (auto* ramp = dynamic_cast<RAMP*>(object)) {
        int dx = 0, dy = 0;
        if (const PIXARR* array = RampPicture(ramp, &dx, &dy)) {
            array->Runs().CompositeImage(_target->View(), 255, nullptr, &rect, dx, dy);
            return;
        }
    }
    if (dynamic_cast<KEYHOLE*>(object) || dynamic_cast<CLIP_SHDR*>(object) || dynamic_cast<VIDEO_SHDR*>(object))
        return;
    _target->Fill(0xFF00FF00u, &rect);
}

// A substitute picture takes precedence in every mode, and the mode then decides only whether the
// shader goes over it. Without one, a foreground render or a document in background mode gets the
// plain background colour.
void KGEN_RENDERER::DrawBackground() {
    if (IsEmptyRect(_dirty) || !_target)
        return;
    if (auto* picture = dynamic_cast<TEXTURE*>(_document ? _document->GetSubBackground() : nullptr)) {
        // The substitute picture, with the background shader laid over it.
        DrawBackgroundObject(picture, _dirty);
        if (_mode != kRenderForeground && !_document->GetBackgroundMode())
            DrawOverlayObject(_document->GetBackgroundShader(), _dirty);
        return;
    }
    if (_mode == kRenderForeground || (_document && _document->GetBackgroundMode())) {
        _target->Fill(background_colour, &_dirty);
        return;
    }
    DrawBackgroundObject(_document ? _document->GetBackgroundShader() : nullptr, _dirty);
}

void KGEN_RENDERER::SetBandBox(const RECT& rect) { _band = rect; }

// Keeps a band near 10000 pixels so that one step stays short. A box 720 wide gets 10000 / 720 + 1
// = 14 rows. The added 1 keeps at least one row for very wide boxes, without which the band would
// not advance.
int KGEN_RENDERER::BandHeight() const {
    const long w = _band.right - _band.left, h = _band.bottom - _band.top;
    if (w > 0 && w * h > 10000)
        return int(10000 / w + 1);
    return int(h);
}

// Grouped items are gathered in the coverage plane and painted together. The sort has placed items
// of equal depth next to each other, so the scan runs forward from the start and stops at the
// first one that does not fit.
int KGEN_RENDERER::FindGroupEnd(int start) const {
    // The index one past the group's last item, or `start` when the item forms no group.
    const RENDER_ITEM& first = _items[start];
    auto joins = [&](const RENDER_ITEM& item) {
        if (!item.picture || item.picture->kind != kPixarrCoverage)
            return false;
        // An opaque, unjoined item in a plain colour needs no plane and can be painted directly.
        if (PixelAlpha(item.colour) == 255 && item.merge == 0 && !item.texture && !item.ramp)
            return false;
        return true;
    };
    if (!joins(first))
        return start;
    int end = start + 1;
    for (; end < _item_fill; ++end) {
        const RENDER_ITEM& item = _items[end];
        if (!joins(item) || !DepthsEqual(item.depth, first.depth) || item.detail != first.detail)
            break;
        if (item.texture || item.ramp) {
            // One fill picture paints the whole group.
            if (item.ramp.get() != first.ramp.get() || item.fill_x != first.fill_x || item.fill_y != first.fill_y)
                break;
        } else if ((item.colour & 0xFFFFFF) != (first.colour & 0xFFFFFF) || first.texture || first.ramp) {
            break;
        }
    }
    // A lone item in a plain colour is painted directly. A lone item with a fill stays a group of
    // one, since its fill needs the coverage as a mask.
    if (end == start + 1 && !first.texture && !first.ramp)
        return start;
    return end;
}

// Turns slot 0 into an item for the group's fill picture, with position and opacity taken from the
// group's last item. The picture is cleared before the checks, so after a false return
// CompositeStep finds none there and skips the group.
bool KGEN_RENDERER::PrepareScratch(const RENDER_ITEM& last) {
    // Texture and ramp fills are prepared by their shaders; a shader without a prepared picture
    // paints nothing.
    RENDER_ITEM& scratch = _items[0];
    scratch = last;
    scratch.colour = 0xFFFFFFFFu;
    scratch.picture = nullptr;
    auto* fill = dynamic_cast<GLYPH_DESC*>(last.ramp.get());
    if (!fill || !fill->HasGlyph() || fill->Glyph()->PixelArrayCount() == 0)
        return false;
    PIXARR* array = fill->Glyph()->PixelArrayAt(0);
    if (!array || array->width == 0 || array->height == 0)
        return false;
    scratch.picture = array;
    // The origin is added because Rect and ArrayOffset subtract it again. With fill_x 90 and
    // x_origin 10 the item's x is 100 and its left edge is back at 90.
    scratch.x = array->x_origin + last.fill_x, scratch.y = array->y_origin + last.fill_y;
    scratch.opacity = last.opacity;
    if (auto* texture = dynamic_cast<TEXTURE*>(last.texture.get()))
        scratch.opacity = int(texture->opacity * 255 / 100);
    return true;
}

// Does one band of work, or picks the next item or group. A group goes through two phases, first
// adding each item's coverage to the plane and then painting through it. Returns false once the
// list is exhausted and true otherwise, even when a step painted nothing.
bool KGEN_RENDERER::CompositeStep() {
    const PixelBufferView view = _target->View();
    if (_single) {
        const RENDER_ITEM& item = _items[_single];
        const int bottom = std::min<int>(_band.top + BandHeight(), _band.bottom);
        RECT band{_band.left, _band.top, _band.right, bottom};
        // The band's top moves on here, while the local copy keeps the rows to paint now.
        _band.top = bottom;
        int dx, dy;
        ArrayOffset(item, &dx, &dy);
        if (item.picture->kind == kPixarrColour)
            item.picture->Runs().CompositeImage(view, item.opacity, nullptr, &band, dx, dy);
        else
            item.picture->Runs().CompositeColour(view, item.colour, &band, dx, dy);
        if (_band.top >= _band.bottom)
            _single = 0;
        return true;
    }
    if (_group_end) {
        const int bottom = std::min<int>(_band.top + BandHeight(), _band.bottom);
        RECT band{_band.left, _band.top, _band.right, bottom};
        _band.top = bottom;
        if (_group_painting) {
            const RENDER_ITEM& last = _items[_group_end - 1];
            if (last.texture || last.ramp) {
                const RENDER_ITEM& scratch = _items[0];
                if (scratch.picture) {
                    int dx, dy;
                    ArrayOffset(scratch, &dx, &dy);
                    // The gathered coverage serves as the mask, so the fill shows only where the
                    // group's items lie.
                    AlphaPlaneView mask = _coverage->View();
                    scratch.picture->Runs().CompositeImage(view, scratch.opacity, &mask, &band, dx, dy);
                }
            } else {
                std::uint32_t colour = last.colour;
                // The alpha is already in the plane and must not be applied a second time, so the
                // colour is made opaque. Premultiplied channels are scaled back first, or the
                // result would be too dark: 0x80008000 becomes 0xFF00FF00.
                if (ColorsShaped())
                    Pixel::Unpremultiply(colour);
                colour |= 0xFF000000u;
                _target->PaintMask(*_coverage, colour, &band);
            }
            if (_band.top >= _band.bottom) {
                _group_end = 0;
                _group_painting = false;
            }
            return true;
        }
        const RENDER_ITEM& item = _items[_group_cursor];
        int dx, dy;
        ArrayOffset(item, &dx, &dy);
        AlphaPlaneView plane = _coverage->View();
        item.picture->Runs().AddToPlane(plane, int(PixelAlpha(item.colour)), item.merge_flag != 0, &band, dx, dy);
        // Remembers what was touched, so that the next group can wipe just this area instead of
        // the whole plane.
        _coverage_box = Union(_coverage_box, band);
        if (_band.top >= _band.bottom) {
            ++_group_cursor;
            if (_group_cursor >= _group_end) {
                _group_painting = true;
                SetBandBox(_group_box);
            } else {
                // An item outside the group's box gives an empty band here; the next step adds
                // nothing for it and moves to the following item.
                SetBandBox(Intersect(_items[_group_cursor].Rect(), _group_box));
            }
        }
        return true;
    }
    if (_next >= _item_fill) {
        // Emptying the list also lets go of the pictures and shaders its items hold.
        _items.clear();
        _item_fill = 0;
        _next = 1;
        return false;
    }
    const int end = FindGroupEnd(_next);
    if (end > _next) {
        // The plane must be blank before a new group is gathered, otherwise the previous group's
        // shapes would be painted again in this one's colour.
        if (!IsEmptyRect(_coverage_box))
            _coverage->Fill(0, &_coverage_box);
        _coverage_box = RECT{0, 0, 0, 0};
        RECT box{0, 0, 0, 0};
        for (int i = _next; i < end; ++i)
            box = Union(box, _items[i].Rect());
        box = Intersect(box, _dirty);
        const RENDER_ITEM& last = _items[end - 1];
        if (!IsEmptyRect(box) && (last.texture || last.ramp)) {
            PrepareScratch(last);
            // Without a prepared fill picture the group paints nothing.
            box = _items[0].picture ? Intersect(box, _items[0].Rect()) : RECT{0, 0, 0, 0};
        }
        const int first = _next;
        // Moved on before the test for an empty box, so a group outside the dirty area is passed
        // over and not found again.
        _next = end;
        if (IsEmptyRect(box))
            return true;
        _group_box = box;
        _group_end = end;
        _group_cursor = first;
        _group_painting = false;
        SetBandBox(Intersect(_items[first].Rect(), _group_box));
        return true;
    }
    const RENDER_ITEM& item = _items[_next];
    const RECT rect = Intersect(item.Rect(), _dirty);
    // An item outside the dirty area, or without a picture, is passed over at the cost of one
    // step.
    if (!IsEmptyRect(rect) && item.picture) {
        _single = _next;
        SetBandBox(rect);
    }
    ++_next;
    return true;
}

// Clears the dirty area as well as the state, so the next frame starts from newly added boxes. The
// document's own redraw region is not changed here.
void KGEN_RENDERER::Finish() {
    _dirty = RECT{0, 0, 0, 0};
    _dirty_world = DBOX{};
    _state = 0;
}

// ---- nodes

namespace {

// A letter's matrix from its unit (an em of its font, y up) to world units.
MAT4 LetterWorldMatrix(LETTER& letter) {
    // In a field the letter's placement and the field's matrix give the whole transform. Otherwise
    // the em is scaled by the font, then moved to the layout position: size 40 with width 50 gives
    // 20 across and 40 up.
    if (FIELD* field = letter.GetField())
        return letter.GetPlacement() * field->GetGlobalMatrix();
    FONT* font = letter.GetFont();
    const double size = font ? font->size : 1.0;
    const double width = font ? font->width / 100.0 : 1.0;
    return MAT4::Scaling(size * width, size, 1) * MAT4::Translation(letter.layout_x, letter.layout_y, 0);
}

LOOK* NodeLook(DNODE* node) {
    if (LOOK* look = node->GetLook(true))
        return look;
    auto* letter = dynamic_cast<LETTER*>(node);
    return letter && letter->GetFont() ? letter->GetFont()->look.get() : nullptr;
}

}  // namespace

namespace {

// A shape's outline as the glyph builder takes it, in 1/2048 of its unit (the box's height).
KPTR<POLYDATA> ShapeOutline(SHAPE* shape) {
    TracedOutline points;
    if (auto* rectangle = dynamic_cast<RECTANGLE*>(shape))
        points = rectangle->BuildOutline();
    else if (auto* ellipse = dynamic_cast<ELLIPSE*>(shape))
        points = ellipse->BuildOutline();
    // Shapes other than rectangles and ellipses leave the points empty; the null result makes
    // UpdateShapeGlyph give up on them.
    if (points.empty())
        return nullptr;
    KPTR<POLYDATA> outline = new POLYDATA(int(points.size()));
    for (const OUTLINE_POINT& p : points)
        outline->AppendPoint(p.flag, p.x, p.y);
    return outline;
}

// Called without a renderer it just measures. With one it leaves the shape holding a glyph
// descriptor that fits the current view, and queues it if it is unfinished.
bool UpdateShapeGlyph(SHAPE* shape, KGEN_RENDERER* renderer, DBOX* world_bounds) {
    const DBOX box = shape->GetBox();
    const double height = box.top - box.bottom;
    // A flat or inverted box has no outline, and the height is used as a divisor below.
    if (height <= 0 || box.right <= box.left)
        return false;
    // Outline units to the node's box, then to the world.
    const MAT4 world =
        MAT4::Scaling(height, height, 1) * MAT4::Translation(box.left, box.bottom, 0) * shape->GetGlobalMatrix();
    if (world_bounds) {
        // Room for edges and shadows: the box's height on every side.
        *world_bounds = DBOX{box.left - height, box.top + height, box.right + height, box.bottom - height}.Transform(
            shape->GetGlobalMatrix());
    }
    if (!renderer)
        return true;
    LOOK* look = shape->GetLook(false);
    if (!look)
        return false;
    MAT4 m = world * renderer->Transform();
    // Whole pixels go to the node's pixel origin, the rest stays in the glyph's matrix.
    std::int32_t ox = 0, oy = 0;
    // With the whole pixels taken out, a shape moved by whole pixels keeps the same matrix and can
    // pass the reuse test below.
    SnapToGrain(m.m[3][0], 64, &ox, &m.m[3][0]);
    SnapToGrain(m.m[3][1], 64, &oy, &m.m[3][1]);
    // Stored before the reuse test, because a kept glyph still has to be drawn at the new place.
    shape->SetPixelOrigin(ox, oy);
    const SizeBox size = renderer->FrameSize();
    const int mode = renderer->Client();
    if (auto* held = dynamic_cast<SHAPE_GLYPH_DESC*>(shape->GetGlyph())) {
        // The held glyph is kept when everything it was built from is unchanged. If it is
        // unfinished it has to be queued again, since Collect empties the prepare list for each
        // frame.
        if (held->transform == m && held->size_box == size && held->render_mode == mode &&
            held->source.look.get() == look && held->GetShape() && held->GetShape()->IsEqual(shape)) {
            if (!held->HasGlyph() && !held->failed)
                renderer->AddToPrepareList(held);
            return true;
        }
    }
    SHAPE_GLYPH_DESC::ShapeSource source;
    source.outline = ShapeOutline(shape);
    if (!source.outline)
        return false;
    source.look = look;
    // Measured in box heights, like the outline: a box 200 wide and 100 high gives 2.
    source.width = (box.right - box.left) / height;
    ValueGlyphOwner owner(shape);
    KPTR<SHAPE_GLYPH_DESC> request = new SHAPE_GLYPH_DESC(&owner, m, size, mode, source);
    GLYPH_DESC* desc = GetGlyphCache().Acquire(request.get());
    // From here on the descriptor returned by the cache counts, not the request made to look it
    // up.
    shape->SetGlyph(desc);
    if (!desc->HasGlyph() && !desc->failed)
        renderer->AddToPrepareList(desc);
    return true;
}

}  // namespace

// Collect calls this twice per touched node: first for the bounds alone, then with the renderer to
// obtain the glyph. It returns false for nodes that draw nothing, such as blanks, row ends and
// tabs.
bool UpdateNodeGlyph(DNODE* node, KGEN_RENDERER* renderer, DBOX* world_bounds) {
    auto* letter = dynamic_cast<LETTER*>(node);
    // Emptied first, so that a node rejected below reports an empty box and is taken as not
    // touching the dirty area.
    if (world_bounds)
        *world_bounds = DBOX{};
    if (auto* shape = dynamic_cast<SHAPE*>(node))
        return UpdateShapeGlyph(shape, renderer, world_bounds);
    if (!letter || !letter->GetFont() || letter->IsBlank() || letter->EndsRow() || letter->IsTabLike())
        return false;
    FONT* font = letter->GetFont();
    const MAT4 world = LetterWorldMatrix(*letter);
    if (world_bounds) {
        // The em box widened by an em on every side, room for edges and shadows.
        const double advance = font->size > 0 ? std::max(1.0, letter->glyph_width / font->size) : 1.0;
        *world_bounds = DBOX{-1.0, 2.0, advance + 1.0, -1.0}.Transform(world);
    }
    if (!renderer)
        return true;
    LOOK* look = NodeLook(letter);
    if (!look)
        return false;
    MAT4 m = world * renderer->Transform();
    std::int32_t ox = 0, oy = 0;
    // Without a vertical component in the x axis the letter's own grain applies. A turned letter
    // uses 64 in both directions.
    const bool straight = std::fabs(m.m[0][1]) <= kEpsilon;
    SnapToGrain(m.m[3][0], straight ? letter->GetGrainX() : 64, &ox, &m.m[3][0]);
    SnapToGrain(m.m[3][1], straight ? letter->GetGrainY() : 64, &oy, &m.m[3][1]);
    letter->SetPixelOrigin(ox, oy);
    const std::uint16_t code = letter->Code();
    // A shown_code of 0 means that the letter appears as its own code. Both codes take part in the
    // reuse test and in the request.
    const std::uint16_t shown = letter->shown_code ? letter->shown_code : code;
    const SizeBox size = renderer->FrameSize();
    const int mode = renderer->Client();
    if (auto* held = dynamic_cast<LTR_GLYPH_DESC*>(letter->GetGlyph())) {
        FONT* held_font = held->GetFont();
        if (held->glyph_code == shown && held->char_code == code && held->transform == m && held->size_box == size &&
            held->render_mode == mode && held_font && held_font->look.get() == look &&
            held_font->SameRendering(*font)) {
            if (!held->HasGlyph() && !held->failed)
                renderer->AddToPrepareList(held);
            return true;
        }
    }
    KPTR<FONT> owner_font = font;
    // The glyph takes its look from the font it is given. When the node is painted with another
    // look, a duplicate font carries that look, so the shared font and the other letters using it
    // stay as they are.
    if (font->look.get() != look) {
        owner_font = static_cast<FONT*>(font->Duplicate());
        owner_font->look = look;
    }
    ValueGlyphOwner owner = FontGlyphOwner(owner_font.get());
    KPTR<LTR_GLYPH_DESC> request = new LTR_GLYPH_DESC(&owner, code, shown, m, size, mode);
    GLYPH_DESC* desc = GetGlyphCache().Acquire(request.get());
    letter->SetGlyph(desc);
    if (!desc->HasGlyph() && !desc->failed)
        renderer->AddToPrepareList(desc);
    return true;
}

DBOX LetterWorldBox(LETTER* letter) { return letter->LaidOutBox(); }

// Adds one item for each visible detail of a node's look. It runs in both passes of BuildItems.
void CollectRenderItems(DNODE* node, KGEN_RENDERER* renderer) {
    auto* desc = dynamic_cast<GLYPH_DESC*>(node->GetGlyph());
    if (!desc)
        return;
    // The descriptor may have lost its glyph since it was collected, so the cache is asked once
    // more; a node still without one is left out.
    if (!desc->Glyph())
        GetGlyphCache().Acquire(desc);
    if (!desc->HasGlyph())
        return;
    // The node's own look gives the shaders; the glyph's arrays follow its details.
    LOOK* look = NodeLook(node);
    if (!look)
        return;
    GLYPH* glyph = desc->Glyph();
    std::int32_t ox = 0, oy = 0;
    node->PixelOrigin(&ox, &oy);
    const int n = glyph->PixelArrayCount();
    int k = 0;
    // k follows the glyph's arrays while i follows the look's details. A hidden detail still owns
    // an array, so k moves on for it as well. With pass values 0, 1, 0 the first detail takes
    // array 0 and the second takes array 2.
    for (int i = 0; i < look->GetDetailCount() && k < n; ++i) {
        DETAIL* detail = look->GetDetail(i);
        if (!detail->IsHidden()) {
            // Gives each layer a range of 1000: priority 5 in layer 2 is 2005 and priority 20 in
            // layer 1 is 1020. The greater depth is painted first, so layer 1 ends up on top.
            const double depth = renderer->layer_counter * 1000.0 + detail->priority;
            // Letters and shapes keep the detail's first part; later parts belong to its passes.
            // A fill spread over letters is placed on this node before it is drawn.
            if (detail->shader && !IsExactKind<KCOLOR>(detail->shader.get()))
                detail->shader->ApplyHook(node, detail);
            renderer->AddItem(glyph->PixelArrayAt(k), depth, ox, oy, 100, detail->shader.get(), detail);
        }
        ++k;
        while (k < n && glyph->PixelArrayAt(k) && glyph->PixelArrayAt(k)->pass > 0)
            ++k;
    }
}

// Renders the given world box into a new buffer of the frame's size, with the box mapped to a
// rectangle that starts at 0,0. The null target makes the renderer create the buffer, and the
// returned pointer keeps it after the renderer is gone. On a thread other than the main one,
// running out of memory while collecting reaches the caller as an exception.
KPTR<FBUF> RenderToBuffer(KGEN_DOC* document, const DBOX& world, const RECT& frame, int client, int mode) {
    const MAT4 view = MatrixBoxToRect(world, RECT{0, 0, frame.right - frame.left, frame.bottom - frame.top});
    KPTR<KGEN_RENDERER> renderer = new KGEN_RENDERER(document, nullptr, frame, view, frame, client, mode);
    renderer->AddDirtyWorldBox(world);
    renderer->RenderToCompletion(false);
    return renderer->Target();
}

}  // namespace fw::titler

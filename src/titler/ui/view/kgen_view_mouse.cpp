// The graphic view's mouse: selecting layers by clicks and by a rubber band, placing the text
// cursor and selecting text by dragging, dragging selected text elsewhere, creating text fields,
// rectangles and ellipses with the creation tools, and transforming layers and text with the
// manipulation handles. The view never changes the model itself: every edit is a command issued
// at the button's release, each undoable on its own; what is shown while dragging is drawn on the
// screen only.

#include <algorithm>
#include <cmath>

#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "platform/ui/gdi.h"
#include "titler/klang/command_calls.h"
#include "titler/model/dnode.h"
#include "titler/model/handles.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"
#include "titler/model/marker.h"
#include "titler/model/style_doc.h"
#include "titler/model/text_edit.h"
#include "titler/ui/kit/band_tracker.h"
#include "titler/ui/kit/cursors.h"
#include "titler/ui/view/kgen_scroll.h"
#include "titler/ui/view/kgen_view.h"
#include "titler/ui/view/view_support.h"

namespace fw::titler {

namespace {

// Options of the view's commands: undoable and recorded; while dragging, not recorded.
constexpr std::uint32_t kUserCommand = kPerformNow;
constexpr std::uint32_t kQuietCommand = kPerformNow | kNoRecord;

// The `which` and `pin` values the view passes.
enum : int { kWhichNext = 1, kWhichPrevious = 2, kWhichLast = 4, kWhichLayer = 0 };
enum : int { kPinSw = 0, kPinSe = 1, kPinNe = 2, kPinNw = 3 };
enum : int { kUpDirection = 5, kDownDirection = 6, kLeftDirection = 3, kRightDirection = 4 };
constexpr std::uint8_t kLookPictureFlag = 0x10;
constexpr int kCutGraphic = kNoInt;

KVAL I(int value) { return KVAL(std::int32_t(value)); }
KVAL R(double value) { return KVAL(value); }

// A press without movement leaves a rectangle of no width and height, which counts as empty. The
// creation tools tell a click from a drag by this.
bool RectEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// Gives 0 for null and for a node that is not a layer; SelectUp takes 0 as nothing to select.
int LayerNumberOf(DNODE* node) {
    auto* layer = dynamic_cast<LAYER*>(node);
    return layer ? GetLayerNumber(layer) : 0;
}

// The text field tool's field over a box: no look, transform, font, baseline or tab list, the
// justification and extra space left to the command, an empty string, shown and attached.
void MakeTextField(const DBOX& box, int wordwrap, int auto_size) {
    // The smart pointer holds the box until the command has returned; the argument list is given
    // just the raw pointer.
    KPTR<FBOX> fbox = new FBOX(box.left, box.top, box.right, box.bottom);
    const KVAL none(static_cast<KOBJ*>(nullptr));
    // The arguments go by position, so a value added or dropped in the middle shifts the meaning
    // of those after it.
    call_field(kUserCommand, Args({KVAL(fbox.get()), none, none, none, none, none, I(kNoInt), I(kNoInt), I(kNoInt),
                                   I(kNoInt), R(kNoReal), I(wordwrap), I(auto_size), KVAL(""), I(0), R(0.0), I(0),
                                   I(1), I(1), I(1), I(0), I(0), none}));
}

// The band's selection: the unlocked layers wholly inside it are selected, the others not.
KGEN_VIEW* g_band_view = nullptr;

// The tracker's callback carries no view, so it comes from g_band_view, which SelectDown sets just
// for the time of the tracking. Outside that time the pointer is null and the function returns
// without doing anything.
void SelectBand(LayerBandTracker*, const RECT& band) {
    KGEN_VIEW* view = g_band_view;
    KGEN_DOC* document = view ? view->GetGraphicDoc() : nullptr;
    ROOT* root = document ? document->GetRoot() : nullptr;
    if (!root)
        return;
    // The band may be pulled in any direction, so its sides are put in order before the corners
    // are converted.
    RECT r = band;
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    const DPOINT a = view->ScreenToGraphic(CPoint(r.left, r.top));
    const DPOINT b = view->ScreenToGraphic(CPoint(r.right, r.bottom));
    // Title space has y growing upward, so the top is the larger y, the reverse of the screen
    // rectangle above.
    const DBOX area{std::min(a.x, b.x), std::max(a.y, b.y), std::max(a.x, b.x), std::min(a.y, b.y)};
    // Only direct children of the root are looked at. A locked layer is passed over altogether, so
    // the band neither selects nor deselects it.
    for (KNODE* k = root->FirstChild(); k; k = k->Next()) {
        auto* layer = dynamic_cast<LAYER*>(k);
        if (!layer || layer->GetLock())
            continue;
        // The layer's own box in title space, as its outline is drawn: its unit box would not
        // reach the band for a layer whose box is not one unit high.
        const DBOX box = layer->GetBox().Transform(layer->GetGlobalMatrix());
        const bool inside = box.left >= area.left && box.right <= area.right && box.top <= area.top &&
                            box.bottom >= area.bottom;
        // Selecting a layer normally replaces the selection. The kSelectMore and kSelectNoMore
        // around it make this one add to what the band has already caught. A layer whose state
        // already fits is left alone, so no command is issued for it.
        if (inside && !layer->IsSelected()) {
            call_select(kUserCommand, Args({I(kSelectMore)}));
            call_layer_select(kUserCommand, Args({I(kWhichLayer), I(GetLayerNumber(layer))}));
            call_select(kUserCommand, Args({I(kSelectNoMore)}));
        } else if (!inside && layer->IsSelected()) {
            // The flag is set on the node directly, so the document has to recount its selection
            // afterwards, as in DragRestore.
            layer->SetSelected(false);
            document->RecountSelection();
        }
    }
}

}  // namespace

// Negative ids stand for system cursors. Resource cursors are loaded at first use and kept in a
// static map for the rest of the run. A failed load is kept too, so it is not tried again and the
// arrow shows each time.
void KGEN_VIEW::ShowCursorResource(int id) {
    if (id < 0) {
        ShowSystemCursor(id == kCursorIBeam ? IDC_IBEAM : IDC_ARROW);
        return;
    }
    static std::map<int, std::unique_ptr<MOUSE_CURSOR>> cursors;
    auto& cursor = cursors[id];
    if (!cursor) {
        cursor = std::make_unique<MOUSE_CURSOR>(UINT(id));
        cursor->Load();
    }
    // A cursor the resources do not have shows as the arrow.
    if (cursor->Handle())
        cursor->Apply();
    else
        ShowSystemCursor(IDC_ARROW);
}

void KGEN_VIEW::ShowSystemCursor(const char* name) { ::SetCursor(LoadSystemCursor(name)); }

// Returning TRUE tells Windows that the cursor is settled. Otherwise the window class's cursor
// would be put back at each move and flicker against the one chosen in OnMouseMove.
BOOL KGEN_VIEW::OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) {
    if (hit_test != HTCLIENT)
        return CScrollView::OnSetCursor(wnd, hit_test, message);
    // The mouse-move handling chooses the cursor; here the pointer only keeps it.
    return TRUE;
}

// ---- button down -------------------------------------------------------------------------------

void KGEN_VIEW::OnLButtonDown(UINT flags, CPoint point) {
    CScrollView::OnLButtonDown(flags, point);
    SetFocus();
    KGEN_DOC* document = GetGraphicDoc();
    if (!document)
        return;
    // A press soon after a double click is a triple click and selects the row. Clearing the time
    // makes a fourth press an ordinary one. Returning before _drag_state is set means that the
    // release which follows finds 0 and does nothing.
    if (_last_double_click && Now64() < _last_double_click + GetDoubleClickTime()) {
        _last_double_click = 0;
        RunViewCommand([&] { call_select(kUserCommand, Args({I(kSelectRow)})); });
        return;
    }
    // With the capture the view goes on getting moves and the release when the pointer leaves it,
    // which AutoScroll needs.
    SetCapture();
    // The drag state is 0 for no drag, 1 while the button is held, and 2 after Escape has
    // cancelled the drag but before the button is released.
    _drag_state = 1;
    _drag_start = point;
    // The empty rectangle makes the first DrawRubber of the drag draw nothing, so there is nothing
    // to erase yet.
    _rubber_rect = RECT{point.x, point.y, point.x, point.y};
    if (GetCreationTool() == kToolSelect)
        SelectDown(flags, point);
    else if (document->HasSelection())
        RunViewCommand([&] { call_select(kUserCommand, Args({I(kSelectClear)})); });
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

// The press is tried in a fixed order: an active handle, an unlocked layer under the pointer, the
// rubber band, and last the text cursor. The first two return at once. SelectUp later tells the
// cases apart by _drag_node and by the pressed handle.
void KGEN_VIEW::SelectDown(UINT flags, CPoint point) {
    KGEN_DOC* document = GetGraphicDoc();
    const DPOINT at = ScreenToGraphic(point);
    const bool ctrl = (flags & MK_CONTROL) != 0;
    if (MA_HANDLE* handle = _markers->FindHandle(POINT{point.x, point.y}); handle && handle->IsActive()) {
        // The handle may belong to a node that is not selected. The unlocked layer under the
        // pointer is then selected first, so that the drag has a selection to act on.
        if (handle->node && !handle->node->IsSelected()) {
            DNODE* hit = document->HitTestNode(at, nullptr, nullptr, true, false);
            if (auto* layer = dynamic_cast<LAYER*>(hit); layer && !layer->GetLock()) {
                RunViewCommand([&] { call_layer_select(kUserCommand, Args({I(kWhichLayer), I(GetLayerNumber(layer))})); });
                handle->marked = 1;
            }
        }
        // Amounts left from an earlier drag must not count in this one. The pressed flag is how
        // SelectUp finds the handle again at the release.
        handle->ResetDeltas();
        handle->pressed = 1;
        return;
    }
    FIELD* field = CurrentTextField(false);
    DNODE* hit = document->HitTestNode(at, nullptr, nullptr, true, false);
    LAYER* hit_layer = dynamic_cast<LAYER*>(hit);
    LAYER* target = hit_layer;
    if (ctrl) {
        // With Ctrl the press adds to the selection. If the hit is something inside a layer, its
        // parent is taken, one step up and no further. For a layer the mode is closed again just
        // below; when the press goes on to the text, SelectUp closes it at the release.
        RunViewCommand([&] { call_select(kUserCommand, Args({I(kSelectMore)})); });
        if (!target && hit)
            target = dynamic_cast<LAYER*>(hit->Parent());
    }
    if (target && !target->GetLock()) {
        RunViewCommand([&] { call_layer_select(kUserCommand, Args({I(kWhichLayer), I(GetLayerNumber(target))})); });
        if (ctrl)
            RunViewCommand([&] { call_select(kUserCommand, Args({I(kSelectNoMore)})); });
        return;
    }
    bool release_now = false;
    // The band starts only for a press outside the current text field, and not in rolls and
    // crawls. There the press goes straight to placing the cursor.
    if ((!field || !field->ContainsPoint(at)) && !IsRollOrCrawl(document)) {
        ReleaseCapture();
        // The old selection is cleared before tracking, so a selection found afterwards is what
        // the band caught.
        if (document->HasSelection())
            RunViewCommand([&] { call_select(kUserCommand, Args({I(kSelectClear)})); });
        LayerBandTracker tracker;
        g_band_view = this;
        SetBandSelector(&SelectBand);
        // This call returns when the band is finished, so SelectBand and g_band_view are needed
        // only around it and are taken back right after.
        tracker.TrackRubberBand(this, point, TRUE);
        SetBandSelector(nullptr);
        g_band_view = nullptr;
        // The band has caught something and the press is over, so the drag state goes back to 0
        // here instead of at a release.
        if (document->HasSelection()) {
            _drag_state = 0;
            return;
        }
        // The tracking has used up the button's release. If the band caught nothing, the press
        // counts as a click in the text, and the release is carried out by the call at the end of
        // this method.
        release_now = true;
    }
    if (field)
        RunViewCommand([&] {
            call_text_cursor(kUserCommand, Args({I(kCursorNearest), R(at.x), R(at.y), I(0), I(0)}));
        });
    // The snapshot comes after the cursor has been placed, because the letter it stores is the
    // fixed end of the selection that the drag makes.
    DragSnapshot();
    RefreshNow();
    if (release_now)
        OnLButtonUp(flags, point);
}

// Stores the current node, the cursor's offset and the selected nodes as they are at the press.
// Later steps of a text drag start again from this state. A non-null _drag_node also tells
// SelectMove and SelectUp that text is being dragged over.
void KGEN_VIEW::DragSnapshot() {
    KGEN_DOC* document = GetGraphicDoc();
    _drag_node = document->CurrentNode();
    // The offset stays 0 unless the current node is a letter in a text field.
    _drag_offset = 0;
    if (dynamic_cast<LETTER*>(_drag_node.get()))
        if (FIELD* field = CurrentTextField(false))
            _drag_offset = field->cursor_offset_along;
    _saved_selection.clear();
    if (ROOT* root = document->GetRoot())
        for (KNODE* k = root; k; k = KNODE::NextInOrder(k, false))
            if (auto* node = dynamic_cast<DNODE*>(k); node && node->IsSelected())
                _saved_selection.emplace_back(node);
    _saved_mark_more = document->mark_more;
    _drag_started = 1;
}

// Puts back the state at the press, so that a selection can be made anew for the present pointer
// position. This is how letters are dropped again when the pointer moves back toward its start.
void KGEN_VIEW::DragRestore() {
    KGEN_DOC* document = GetGraphicDoc();
    document->SelectAll(0);
    // A stored node without a parent has left the document and must not become current again, so
    // the snapshot is thrown away instead. A null node passes the test, and then just the
    // selection is restored.
    if (!_drag_node || _drag_node->Parent()) {
        if (_drag_node)
            document->SetCurrentNode(_drag_node.get());
        for (const KPTR<DNODE>& node : _saved_selection)
            node->SetSelected(true);
        // The flags were set on the nodes one by one, so the document's count has to be brought up
        // to date after the loop.
        document->RecountSelection();
        document->mark_more = _saved_mark_more;
    } else {
        DropSnapshot();
    }
}

void KGEN_VIEW::DropSnapshot() {
    _drag_node = nullptr;
    _drag_offset = 0;
    _saved_selection.clear();
    _saved_mark_more = 0;
    _drag_started = 0;
}

// ---- mouse move --------------------------------------------------------------------------------

void KGEN_VIEW::OnMouseMove(UINT flags, CPoint point) {
    // After Escape the moves are ignored until the button is released, or the cancelled drag would
    // go on.
    if (_drag_state == 2)
        return;
    // Ctrl is read afresh at each move, so it can be pressed or let go in mid-drag. SelectMove may
    // also set the flag by itself, and SelectUp reads the last value at the release.
    _constrain = (flags & MK_CONTROL) ? 1 : 0;
    switch (GetCreationTool()) {
    case kToolSelect:
        SelectMove(flags, point);
        break;
    case kToolField:
    case kToolRectangle:
        ShowCursorResource(GetCreationTool() == kToolField ? 171 : 164);
        if (_drag_state != 0) {
            // The outline is drawn with XOR, so drawing the old rectangle again erases it. This
            // has to happen before _rubber_rect changes; the second call then draws the new one.
            DrawRubber(false);
            int dx = point.x - _drag_start.x, dy = point.y - _drag_start.y;
            if (_constrain) {
                // The shorter distance becomes the side and the signs are kept, so the square
                // grows toward the pointer: a drag of -40, 25 becomes -25, 25.
                const int side = std::min(std::abs(dx), std::abs(dy));
                dx = dx < 0 ? -side : side;
                dy = dy < 0 ? -side : side;
            }
            _rubber_rect = RECT{std::min<LONG>(_drag_start.x, _drag_start.x + dx), std::min<LONG>(_drag_start.y, _drag_start.y + dy),
                                std::max<LONG>(_drag_start.x, _drag_start.x + dx), std::max<LONG>(_drag_start.y, _drag_start.y + dy)};
            DrawRubber(false);
        }
        break;
    case kToolEllipse:
        ShowCursorResource(172);
        if (_drag_state != 0) {
            DrawRubber(true);
            // The press is the centre of the ellipse, not a corner. From 100, 100 to 130, 110 the
            // half sizes are 30 and 10, giving the rectangle 70, 90, 130, 110; with Ctrl both are
            // 10 and it becomes a circle.
            int hx = std::abs(point.x - _drag_start.x), hy = std::abs(point.y - _drag_start.y);
            if (_constrain && hy != 0)
                hx = hy = std::min(hx, hy);
            _rubber_rect = RECT{_drag_start.x - hx, _drag_start.y - hy, _drag_start.x + hx, _drag_start.y + hy};
            DrawRubber(true);
        }
        break;
    default:
        break;
    }
}

// Calling this twice with the same rectangle and shape leaves the screen as it was. The tool
// methods rely on that to remove the last outline at the release, so the flag must be the one used
// while dragging.
void KGEN_VIEW::DrawRubber(bool ellipse) {
    if (RectEmpty(_rubber_rect))
        return;
    CClientDC dc(this);
    OnPrepareDC(&dc);
    dc.SetROP2(R2_XORPEN);
    CPen pen(PS_DOT, 1, RGB(255, 255, 255));
    CPen* old_pen = dc.SelectObject(&pen);
    CGdiObject* old_brush = dc.SelectStockObject(NULL_BRUSH);
    if (ellipse)
        dc.Ellipse(&_rubber_rect);
    else
        dc.Rectangle(&_rubber_rect);
    // The pen must be out of the device context before it is destroyed at the end of this method,
    // since GDI does not delete an object that is still selected.
    dc.SelectObject(old_pen);
    if (old_brush)
        dc.SelectObject(old_brush);
}

void KGEN_VIEW::SelectMove(UINT flags, CPoint point) {
    (void)flags;
    KGEN_DOC* document = GetGraphicDoc();
    if (!document)
        return;
    // A text drag selects with commands that are not recorded. The recorded one follows once, at
    // the release.
    if (_drag_node) {
        TextSelectTo(point, false, kQuietCommand);
        AutoScroll(point.x, point.y);
        RefreshNow();
        return;
    }
    int candidate = kCursorArrow;
    MA_HANDLE* chosen = nullptr;
    bool first_choice = true;
    bool stop = false;
    _markers->ForEach([&](MARKER* marker) {
        // ForEach has no way to end early here, so the flag makes the remaining markers fall
        // through.
        if (stop || !marker->IsHandle())
            return;
        auto* handle = static_cast<MA_HANDLE*>(marker);
        // The part of the handle under the pointer is worked out only while no button is held.
        // During a drag `kind` therefore stays the part that was grabbed, even when the pointer
        // leaves it.
        if (_drag_state == 0)
            handle->HitTest(POINT{point.x, point.y});
        const int mode = GetHandleMode();
        DNODE* current = document->CurrentNode();
        auto* field = dynamic_cast<FIELD*>(current);
        // Corners keep the proportions without Ctrl, except on a field whose size does not follow
        // kScaleToFit. The flag set here lasts to the release, where SelectUp turns it into a
        // single overall factor.
        if ((mode == kHandleSize || mode == kHandleScale) && (!field || field->auto_size == kScaleToFit) &&
            handle->kind >= kHitNW && handle->kind <= kHitSW)
            _constrain = 1;
        // Where handles of several layers lie under the pointer, the one with the lowest layer
        // number sets the cursor.
        if (handle->kind != kHitNone &&
            (!chosen || LayerNumberOf(handle->node) < LayerNumberOf(chosen->node))) {
            chosen = handle;
            const bool alternative = (_drag_state == 1 && first_choice) || document->mark_more || _constrain;
            first_choice = false;
            candidate = handle->Cursor(alternative);
        }
        if (_drag_state == 1 && handle->IsActive()) {
            // The old place has to be marked for redrawing before DragTo moves the handle, as its
            // rectangle is lost afterwards.
            _markers->InvalidateRect(handle->BoundingRect(), handle);
            // The handle gets the press point and the present point, so it works from the whole
            // distance and small steps do not add up rounding errors.
            handle->DragTo(this, POINT{_drag_start.x, _drag_start.y}, POINT{point.x, point.y}, _constrain != 0);
            AutoScroll(point.x, point.y);
            if (auto* handle_field = dynamic_cast<FIELD*>(handle->node))
                if (FIELD::HasSelectedLetters(handle_field))
                    if (MA_IBEAM* ibeam = _markers->FindIBeam()) {
                        const DPOINT at = ScreenToGraphic(point);
                        LETTER* letter = document->HitTestLetter(at, handle_field->FirstLetter(),
                                                                 handle_field->LastLetter(), true);
                        // While selected text is dragged, the I-beam marker shows where it would
                        // be dropped. It does not move onto a selected letter, since
                        // MoveSelectedText does not drop there either.
                        if (letter && !letter->IsSelected()) {
                            CClientDC dc(this);
                            OnPrepareDC(&dc);
                            ibeam->MoveTo(letter, &dc);
                        }
                    }
        }
        // A point on the handle's edge or corner settles the cursor at once. The inside does not,
        // because another handle may still lie over it.
        if (handle->kind != kHitNone && handle->kind != kHitInside) {
            ShowCursorResource(candidate);
            stop = true;
        }
    });
    if (stop)
        return;
    if (document->mark_more || _constrain)
        ShowCursorResource(179);
    else if (candidate == kCursorArrow) {
        // Inside a text field's box the I-beam shows where typing goes.
        FIELD* field = CurrentTextField(false);
        ShowCursorResource(field && field->ContainsPoint(ScreenToGraphic(point)) ? kCursorIBeam : kCursorArrow);
    } else {
        ShowCursorResource(candidate);
    }
}

// Rolls scroll only up and down and crawls only sideways, one line per mouse move while the
// pointer is on or beyond the edge of the view rectangle.
void KGEN_VIEW::AutoScroll(int x, int y) {
    KGEN_DOC* document = GetGraphicDoc();
    if (!document)
        return;
    if (document->IsRoll()) {
        if (y >= _view_rect.bottom)
            SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
        else if (y <= _view_rect.top)
            SendMessage(WM_VSCROLL, SB_LINEUP, 0);
    } else if (IsCrawl(document)) {
        if (x >= _view_rect.right)
            SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
        else if (x <= _view_rect.left)
            SendMessage(WM_HSCROLL, SB_LINELEFT, 0);
    }
}

void KGEN_VIEW::TextSelectTo(CPoint point, bool final_step, std::uint32_t flags) {
    KGEN_DOC* document = GetGraphicDoc();
    const DPOINT at = ScreenToGraphic(point);
    FIELD* field = CurrentTextField(false);
    double distance = 0;
    DNODE* start = nullptr;
    DNODE* stop = nullptr;
    // While a selection is being extended inside the field, the search is kept to that field's
    // letters. Otherwise both limits stay null.
    if (field && document->mark_more && field->HitTest(at, &distance)) {
        start = field->FirstLetter();
        stop = field->LastLetter();
    }
    // If the cursor already stands at this letter, on the pointer's side of its middle, the
    // selection would come out the same. Leaving here avoids undoing and remaking it at each small
    // move.
    LETTER* letter = document->HitTestLetter(at, start, stop, false);
    if (letter && letter == document->CurrentNode() && field && field->CursorLetter() == letter &&
        letter->IsAfterMidpoint(at) == (_drag_offset != field->cursor_offset_along))
        return;
    // Each step starts again from the press and does not build on the step before. If the pointer
    // is back on the first letter, or on none, the restored state is the result.
    DragRestore();
    if (!letter || letter == _drag_node.get())
        return;
    (void)final_step;
    RunViewCommand([&] { call_text_cursor(flags, Args({I(kCursorNearest), R(at.x), R(at.y), I(1), I(0)})); });
}

// ---- button up ---------------------------------------------------------------------------------

void KGEN_VIEW::OnLButtonUp(UINT flags, CPoint point) {
    // The release after a triple click, a double click or a finished rubber band finds state 0 and
    // has nothing left to do.
    if (_drag_state == 0)
        return;
    ButtonUpDispatch(flags, point, true);
}

// Ends a drag for both the release and Escape. The tool methods read _drag_state to learn of a
// cancel, so it is reset only after they have run. Without a usable point `have_point` is false
// and the point must not be used.
void KGEN_VIEW::ButtonUpDispatch(UINT flags, CPoint point, bool have_point) {
    const int was = _drag_state;
    switch (GetCreationTool()) {
    case kToolSelect: SelectUp(flags, point, have_point); break;
    case kToolField: FieldToolUp(point, have_point); break;
    case kToolRectangle: ShapeToolUp(false); break;
    case kToolEllipse: ShapeToolUp(true); break;
    default: break;
    }
    _rubber_rect = RECT{0, 0, 0, 0};
    if (GetCapture() == this)
        ReleaseCapture();
    // After a cancelled drag the real release comes through here as well and redraws the views
    // once more.
    if (was == 2)
        if (KGEN_DOC* document = GetGraphicDoc())
            document->UpdateAllViews(nullptr);
    _drag_state = 0;
    _constrain = 0;
}

void KGEN_VIEW::CancelDrag() { CancelDragKey(); }

bool KGEN_VIEW::CancelDragKey() {
    if (_drag_state == 2)
        return true;
    KGEN_DOC* document = GetGraphicDoc();
    if (_drag_state == 1) {
        // State 2 is set before the dispatch so that the tool methods clean up without issuing
        // their edits. The dispatch resets it to 0, so it is set again afterwards to keep moves
        // ignored until the button is really released.
        _drag_state = 2;
        ButtonUpDispatch(0, CPoint(0, 0), false);
        _drag_state = 2;
        if (document) {
            document->InvalidateBox(_visible_box);
            document->UpdateAllViews(nullptr);
        }
        return true;
    }
    // With no drag going on, Escape clears the selection. With nothing selected either, it returns
    // false and the key goes on to the base class.
    if (document && document->HasSelection()) {
        RunViewCommand([&] { call_select(kUserCommand, Args({I(kSelectClear)})); });
        return true;
    }
    return false;
}

void KGEN_VIEW::FieldToolUp(CPoint point, bool have_point) {
    DrawRubber(false);
    // A creation tool serves for one use: the selection tool comes back even when the drag was
    // cancelled.
    SetCreationTool(kToolSelect);
    if (_drag_state == 2 || !have_point)
        return;
    DBOX box;
    int wordwrap = 1, auto_size = kGrowHeight;
    // A dragged box fixes the width, and the text wraps and grows in height. A mere click gives a
    // small box that grows in width without wrapping.
    if (!RectEmpty(_rubber_rect)) {
        const DPOINT a = ScreenToGraphic(CPoint(_rubber_rect.left, _rubber_rect.top));
        const DPOINT b = ScreenToGraphic(CPoint(_rubber_rect.right, _rubber_rect.bottom));
        box = DBOX{a.x, a.y, b.x, b.y};
    } else {
        const DPOINT at = ScreenToGraphic(point);
        FONT* font = GetStyleDoc()->GetFont();
        // Without a font the box takes a tenth of the screen's height, for example 48 for 480. The
        // box hangs down from the click: size 40 at 100, 300 gives 100, 300, 140, 260.
        const double width = font ? font->size : GetScreenBox().Height() / 10;
        const double height = width;
        box = DBOX{at.x, at.y, at.x + width, at.y - height};
        wordwrap = 0;
        auto_size = kGrowWidth;
    }
    RunViewCommand([&] { MakeTextField(box, wordwrap, auto_size); });
}

void KGEN_VIEW::ShapeToolUp(bool ellipse) {
    DrawRubber(ellipse);
    SetCreationTool(kToolSelect);
    // Unlike the text field tool, a click without a drag creates nothing here.
    if (_drag_state == 2 || RectEmpty(_rubber_rect))
        return;
    const DPOINT a = ScreenToGraphic(CPoint(_rubber_rect.left, _rubber_rect.top));
    const DPOINT b = ScreenToGraphic(CPoint(_rubber_rect.right, _rubber_rect.bottom));
    KPTR<FBOX> fbox = new FBOX(a.x, a.y, b.x, b.y);
    const auto args = Args({KVAL(fbox.get()), KVAL(static_cast<KOBJ*>(nullptr)), KVAL(static_cast<KOBJ*>(nullptr)),
                            I(0), I(1), I(1), I(1), I(0), KVAL(static_cast<KOBJ*>(nullptr))});
    RunViewCommand([&] {
        if (ellipse)
            call_ellipse(kUserCommand, args);
        else
            call_rectangle(kUserCommand, args);
    });
}

void KGEN_VIEW::SelectUp(UINT flags, CPoint point, bool have_point) {
    KGEN_DOC* document = GetGraphicDoc();
    if (!document)
        return;
    const bool ctrl = (flags & MK_CONTROL) != 0;
    if (_drag_node) {
        // The state at the press is restored first, so the one recorded command covers the whole
        // selection made by the drag. After a cancel the restored state is all that remains.
        DragRestore();
        if (_drag_state != 2 && have_point)
            TextSelectTo(point, true, kUserCommand);
        DropSnapshot();
        if (ctrl)
            RunViewCommand([&] { call_select(kUserCommand, Args({I(kSelectNoMore)})); });
        return;
    }
    MA_HANDLE* handle = _markers->FindPressedHandle();
    if (!handle)
        return;
    const bool moved = handle->moved != 0;
    handle->pressed = 0;
    // A handle pressed and released without a move counts as a click on its layer, which is
    // selected, or added to the selection with Ctrl.
    if (!moved) {
        if (ctrl)
            RunViewCommand([&] { call_select(kUserCommand, Args({I(kSelectMore)})); });
        if (int number = LayerNumberOf(handle->node))
            RunViewCommand([&] { call_layer_select(kUserCommand, Args({I(kWhichLayer), I(number)})); });
    }
    if (_drag_state == 2) {
        CClientDC dc(this);
        OnPrepareDC(&dc);
        handle->Erase(&dc);
        // The drag's outline moved the handle with it; it goes back onto its node, where the next
        // press finds it.
        handle->Update(GraphicToScreen());
        ShowCursorResource(kCursorArrow);
        return;
    }
    if (!moved)
        return;
    int mode = GetHandleMode();
    DNODE* current = document->CurrentNode();
    // Scaling applies to text fields only; for another current node the same handles size it.
    if (mode == kHandleScale && !dynamic_cast<FIELD*>(current))
        mode = kHandleSize;
    // A shape whose look carries this flag takes neither rotation nor spacing below. `update` then
    // becomes false and the redraw is skipped.
    const bool picture_shape = [&] {
        auto* shape = dynamic_cast<SHAPE*>(handle->node);
        LOOK* look = shape ? shape->GetLook(false) : nullptr;
        return look && (look->Flags() & kLookPictureFlag);
    }();
    bool update = true;
    RunViewCommand([&] {
        const int kind = handle->kind;
        if (mode == kHandleSize || mode == kHandleScale) {
            const bool scale = mode == kHandleScale;
            // The factors go in the order overall, width, height. Scaling takes one argument more
            // than sizing, so the two lists are built apart.
            auto sizing = [&](double s, double sx, double sy, int pin) {
                const auto args = scale ? Args({R(s), R(sx), R(sy), I(pin), I(kSelectSelected), I(kNoInt)})
                                        : Args({R(s), R(sx), R(sy), I(pin), I(kSelectSelected)});
                if (scale)
                    call_scale(kUserCommand, args);
                else
                    call_size(kUserCommand, args);
            };
            const bool corner_constrain = _constrain != 0;
            switch (kind) {
            case kHitRotate:
                if (picture_shape) {
                    update = false;
                    break;
                }
                if (handle->angle != 0)
                    call_rotate(kUserCommand, Args({R(handle->angle), I(kSelectSelected), I(kNoInt)}));
                break;
            case kHitNW:
            case kHitNE:
            case kHitSE:
            case kHitSW: {
                // The pinned corner is the one opposite the dragged corner, so dragging the
                // north-west corner holds the south-east one in place.
                const int pin = kind == kHitNW ? kPinSe : kind == kHitNE ? kPinSw : kind == kHitSE ? kPinNw : kPinNe;
                // With kept proportions the width factor serves as the overall one: 1.5 gives 1.5,
                // 1, 1. A free drag to 1.5 and 0.8 gives 1, 1.5, 0.8. Factors of exactly 1 issue
                // no command, so no empty undo step arises.
                if (corner_constrain) {
                    if (handle->sx != 1)
                        sizing(handle->sx, 1, 1, pin);
                } else if (handle->sx != 1 || handle->sy != 1) {
                    sizing(1, handle->sx, handle->sy, pin);
                }
                break;
            }
            // The side handles change one axis only, and the pin is a corner on the opposite side:
            // the bottom for north, the top for south, the left for east and the right for west.
            case kHitN:
                if (handle->sy != 1)
                    sizing(1, 1, handle->sy, kPinSw);
                break;
            case kHitS:
                if (handle->sy != 1)
                    sizing(1, 1, handle->sy, kPinNe);
                break;
            case kHitE:
                if (handle->sx != 1)
                    sizing(1, handle->sx, 1, kPinNw);
                break;
            case kHitW:
                if (handle->sx != 1)
                    sizing(1, handle->sx, 1, kPinNe);
                break;
            case kHitInside:
            case kHitLeft:
            case kHitTop:
            case kHitBottom:
            case kHitRight:
                // The edges move the selection in both modes, the inside only when sizing.
                // Selected text dragged while sizing is cut and pasted at the new place rather
                // than offset.
                if (kind == kHitInside && mode != kHandleSize)
                    break;
                if (handle->dx == 0 && handle->dy == 0)
                    break;
                if (mode == kHandleSize && handle->IsTextSelection()) {
                    MoveSelectedText(handle, point);
                    break;
                }
                call_position(kUserCommand, Args({R(handle->dx), R(handle->dy), I(kSelectSelected), I(0)}));
                break;
            default:
                break;
            }
        } else if (mode == kHandleSpacing) {
            if (picture_shape) {
                update = false;
                return;
            }
            auto* field = dynamic_cast<FIELD*>(current);
            auto* letter = dynamic_cast<LETTER*>(current);
            if (!field && !letter && !dynamic_cast<SHAPE*>(current))
                return;
            // In vertical text the handles trade roles: top and bottom change the kerning, and the
            // sides change the leading.
            const bool vertical = field ? field->IsVertical() : letter && letter->row_direction != 1 && letter->row_direction != 2;
            const bool path = (field && field->GetPath()) || (letter && letter->GetField() && letter->GetField()->GetPath());
            auto leading = [&](int direction) {
                call_leading(kUserCommand, Args({R(handle->amount), I(direction), I(1), I(0), I(kNoInt)}));
            };
            auto kern = [&](int direction) {
                call_kern(kUserCommand, Args({R(handle->amount), I(direction), I(kSelectSelected), I(0)}));
            };
            switch (kind) {
            case kHitNE:
                // In spacing mode the north-east corner skews, held at the opposite corner.
                if (handle->skew != 0)
                    call_skew(kUserCommand, Args({R(handle->skew), I(kPinSw), I(kSelectSelected), I(kNoInt)}));
                break;
            case kHitN:
                if (handle->amount != 0)
                    vertical ? kern(kUpDirection) : leading(kUpDirection);
                break;
            case kHitS:
                if (handle->amount != 0)
                    vertical ? kern(kDownDirection) : leading(kDownDirection);
                break;
            case kHitE:
                if (handle->amount != 0)
                    vertical ? leading(kUpDirection) : kern(kRightDirection);
                break;
            case kHitW:
                if (handle->amount != 0)
                    vertical ? leading(kDownDirection) : kern(path ? kRightDirection : kLeftDirection);
                break;
            default:
                break;
            }
        }
    });
    if (!update)
        return;
    document->InvalidateBox(_visible_box);
    document->UpdateAllViews(nullptr);
    document->RequestRedraw(1);
}

// Runs inside the RunViewCommand of SelectUp, so it issues its commands directly. The cut, the
// choice of target and the paste depend on their order, because the paste goes to whatever is
// current at that moment.
void KGEN_VIEW::MoveSelectedText(MA_HANDLE* handle, CPoint point) {
    KGEN_DOC* document = GetGraphicDoc();
    auto* field = dynamic_cast<FIELD*>(handle->node);
    if (!field)
        return;
    const DPOINT at = ScreenToGraphic(point);
    if (field->ContainsPoint(at)) {
        auto* letter = dynamic_cast<LETTER*>(document->HitTestNode(at, nullptr, nullptr, true, false));
        // A drop on the selection itself or between letters moves nothing and just clears the
        // selection.
        if (!letter || letter->IsSelected()) {
            call_select(kUserCommand, Args({I(kSelectClear)}));
            return;
        }
        // The target is found before the cut. It is not selected, so it is not among the letters
        // taken out and can be made current afterwards.
        call_cut(kUserCommand, Args({I(kCutGraphic)}));
        document->SetCurrentNode(letter);
        call_paste(kUserCommand, Args({KVAL("")}));
        return;
    }
    // The size of the text is copied before the cut, which changes the field's layout. The new
    // field takes that size, with its upper left corner at the drop point.
    const DBOX text = field->layout.text_box;
    call_cut(kUserCommand, Args({I(kCutGraphic)}));
    MakeTextField(DBOX{at.x, at.y, at.x + text.Width(), at.y - text.Height()}, 0, kGrowWidth);
    call_paste(kUserCommand, Args({KVAL("")}));
}

void KGEN_VIEW::OnLButtonDblClk(UINT flags, CPoint point) {
    (void)flags;
    // A drag still open at the second press is given up, and its snapshot is dropped without
    // restoring the selection.
    if (_drag_state != 0) {
        _drag_state = 0;
        if (GetCapture() == this)
            ReleaseCapture();
        DropSnapshot();
        return;
    }
    // On an active handle a double click does nothing, so it does not disturb the selection being
    // handled.
    if (MA_HANDLE* handle = _markers->FindActiveHandle())
        if (handle->HitTest(POINT{point.x, point.y}) != kHitNone)
            return;
    KGEN_DOC* document = GetGraphicDoc();
    FIELD* field = CurrentTextField(false);
    if (document && field && document->GetCurrentLayer() == field) {
        RunViewCommand([&] { call_select(kUserCommand, Args({I(kSelectWord)})); });
        // Starts the time in which OnLButtonDown takes the next press for a triple click. With a
        // double-click time of 500 ms and a value of 10000, a press before 10500 selects the row.
        _last_double_click = Now64();
    }
}

}  // namespace fw::titler

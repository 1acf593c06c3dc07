#pragma once

// The editor's on-screen overlays: the text cursor, marked-text hatching, newline and tab
// symbols, the field frame, the path baseline, the tab ruler, the safe-title lines and the
// manipulation handles. Markers are never rendered into the title nor stored: the graphic view
// draws them over its copied frame buffer and erases them by copying the buffer back. Each
// marker stands for one title node and sits in the view's marker list. UI thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/object/gdi_types.h"
#include "titler/klang/kobj.h"
#include "titler/model/geometry/dbox.h"
#include "titler/model/geometry/vectors.h"

class CDC;
class CPen;

namespace fw::titler {

class DNODE;
class FIELD;
class KGEN_DOC;
class LETTER;
class MARKER_LIST;
class MA_HANDLE;

// What the markers need of the view that shows them; the graphic view implements it.
class MarkerView {
public:
    virtual ~MarkerView() = default;
    // The document whose tree the list walks; may be none.
    virtual KGEN_DOC* MarkerDocument() = 0;
    // Graphic units to client pixels (y down), and back.
    virtual const MAT4& GraphicToScreen() = 0;
    virtual const MAT4& ScreenToGraphic() = 0;
    // The client rectangle that is on the screen (scrolled views show a part of the frame).
    virtual RECT VisibleRect() = 0;
    // The client area's size in pixels.
    virtual SIZE ClientSize() = 0;
    // The area of the view's frame buffer, in client pixels.
    virtual RECT FrameBufferRect() = 0;
    // A context that draws on the view's client area, prepared like the view's own painting.
    virtual std::unique_ptr<CDC> MarkerDC() = 0;
    // Copies the frame buffer's pixels back over the client rectangle (no markers).
    virtual void RestoreFromFrameBuffer(CDC* dc, const RECT& rect) = 0;
    // The view's visible part of the graphic, in graphic units.
    virtual DBOX VisibleGraphicBox() = 0;
    // A sequence plays: markers stay as they are.
    virtual bool IsPlaying() { return false; }
};

// Whether markers are added at all (the debug option `markers`, on by default).
bool MarkersEnabled();
void SetMarkersEnabled(bool on);
// The editor preferences that decide which markers the nodes show; all on at start.
struct MarkerPreferences {
    bool text_cursor = true, ibeam = true, hard_return = true, tab_stops = true, field_box = true,
         safe_title = true;
    // "Display Text Fields" of the control: every field shows its frame.
    bool display_fields = false;
    double safe_left = 10, safe_right = 10, safe_top = 10, safe_bottom = 10;
};
MarkerPreferences& GetMarkerPreferences();

class MARKER : public KOBJ {
    DECLARE_DYNAMIC(MARKER)
public:
    explicit MARKER(DNODE* node);
    ~MARKER() override;

    // Markers are never stored or copied.
    void Serialize(CArchive&) override {}
    KOBJ* Duplicate() override { return nullptr; }

    // Same class and the same object, or an equal local box, flags and local matrix.
    int IsEqual(KOBJ* other) override;
    virtual void FrameXor(CDC* dc, const RECT* clip, bool skip);
    virtual void Draw(CDC* dc, const RECT* clip) = 0;
    virtual RECT GetScreenRect() const { return screen_rect; }
    // Transforms the local box through local x view; whether the result stays upright.
    virtual bool Update(const MAT4& view_matrix);
    virtual bool HitTest(const RECT& rect) const;
    virtual void Erase(CDC* dc);
    virtual bool IsHandle() const { return false; }
    virtual bool IsSafe() const { return false; }
    // Hatches the screen rect with lines every 12 pixels.
    void Hatch(CDC* dc, const RECT* clip);

    DNODE* Node() const { return node; }
    MARKER_LIST* List() const { return list; }
    MarkerView* View() const;
    // A point through the local matrix.
    DPOINT ToLocal(DPOINT point) const;

    DNODE* node = nullptr;
    DBOX screen_box;
    DBOX local_box;
    MAT4 local_matrix;
    MAT4 view_matrix;
    int marked = 0;
    int current = 0;
    int drawn = 0;
    int kept = 0;
    int upright = 0;
    int unique = 0;
    RECT screen_rect{};
    POINT screen_quad[4]{};
    MARKER_LIST* list = nullptr;
    int border = 0;
};

// The letter's text cursor as a frame around its cell (the `ibeam` preference off).
class MA_QUAD : public MARKER {
    DECLARE_DYNAMIC(MA_QUAD)
public:
    explicit MA_QUAD(LETTER* letter);
    void Draw(CDC* dc, const RECT* clip) override;
};

// The I-beam text cursor.
class MA_IBEAM : public MARKER {
    DECLARE_DYNAMIC(MA_IBEAM)
public:
    explicit MA_IBEAM(LETTER* letter);
    void Draw(CDC* dc, const RECT* clip) override;
    // Stands the I-beam at another letter of its field (the drop position of dragged text):
    // erases it, moves the field's cursor point to the letter and draws it again.
    void MoveTo(LETTER* letter, CDC* dc);
};

class MA_NEWLINE : public MARKER {
    DECLARE_DYNAMIC(MA_NEWLINE)
public:
    explicit MA_NEWLINE(LETTER* letter);
    void Draw(CDC* dc, const RECT* clip) override;
    int right_to_left = 0;
};

class MA_MARKED : public MARKER {
    DECLARE_DYNAMIC(MA_MARKED)
public:
    explicit MA_MARKED(LETTER* letter);
    void Draw(CDC* dc, const RECT* clip) override;
};

class MA_TAB : public MARKER {
    DECLARE_DYNAMIC(MA_TAB)
public:
    explicit MA_TAB(LETTER* letter);
    void Draw(CDC* dc, const RECT* clip) override;
    // 11 left, 1 centre, 2 right, 3 decimal.
    int tab_kind = 11;
};

class MA_FIELD : public MARKER {
    DECLARE_DYNAMIC(MA_FIELD)
public:
    explicit MA_FIELD(FIELD* field);
    bool Update(const MAT4& view_matrix) override;
    void Draw(CDC* dc, const RECT* clip) override;
    bool HitTest(const RECT& rect) const override;
    double params[18]{};
};

class MA_BASELINE : public MARKER {
    DECLARE_DYNAMIC(MA_BASELINE)
public:
    explicit MA_BASELINE(FIELD* field);
    bool Update(const MAT4& view_matrix) override;
    void Draw(CDC* dc, const RECT* clip) override;
    KPTR<KOBJ> curve;
    std::vector<POINT> polygon;
};

class MA_TABLIST : public MARKER {
    DECLARE_DYNAMIC(MA_TABLIST)
public:
    explicit MA_TABLIST(FIELD* field);
    int IsEqual(KOBJ* other) override;
    void Draw(CDC* dc, const RECT* clip) override;
    KPTR<KOBJ> tablist;
    std::uint32_t tablist_serial = 0;
};

// The safe-title guide lines over the whole frame.
class MA_SAFE : public MARKER {
    DECLARE_DYNAMIC(MA_SAFE)
public:
    explicit MA_SAFE(DNODE* root);
    bool IsSafe() const override { return true; }
    void Draw(CDC* dc, const RECT* clip) override;
    bool HitTest(const RECT& rect) const override;
    // The safe-title box in client pixels.
    RECT SafeRect() const;
};

// The view's markers. Unique markers (cursors, frames) are kept at the head.
class MARKER_LIST {
public:
    explicit MARKER_LIST(MarkerView* view);
    ~MARKER_LIST();
    MARKER_LIST(const MARKER_LIST&) = delete;
    MARKER_LIST& operator=(const MARKER_LIST&) = delete;

    MarkerView* View() const { return _view; }
    // Takes the marker in (or returns an equal one already drawn); none when markers are off.
    MARKER* Add(MARKER* marker);
    // Asks every node of the document for its markers again; the ones no node confirmed
    // become stale and their area pending.
    void Refresh();
    // Removes the stale markers, repainting their area from the frame buffer.
    void EraseStale(const RECT* clip);
    // Draws the markers that need it: the safe lines under everything, handles last.
    void Draw(const RECT* clip);
    void Draw(CDC* dc, const RECT* clip);
    // Every marker but `except` that meets the rectangle is drawn again.
    void InvalidateRect(const RECT& rect, MARKER* except);
    void Clear();
    // Lays every marker out again after the view's matrices changed.
    void UpdateAll();

    // The first handle that is not kept; the active handle (kept, marked and current); the
    // handle under a client point (a kind other than 14 wins; among kind-14 hits the handle
    // of the lowest layer number); the handle pressed by the mouse.
    MA_HANDLE* FindHandle();
    MA_HANDLE* FindActiveHandle();
    MA_HANDLE* FindHandle(POINT point);
    MA_HANDLE* FindPressedHandle();
    MA_IBEAM* FindIBeam();

    int GetCount() const { return _markers.GetCount(); }
    template <typename F> void ForEach(F&& f) {
        for (KOBJ* item : _markers)
            f(static_cast<MARKER*>(item));
    }
    const RECT& PendingRect() const { return _pending; }

private:
    void Remove(MARKER* marker);
    KOBLIST _markers;
    MarkerView* _view;
    RECT _pending{};
};

// The pens the markers draw with, made once.
CPen* MarkerPen();
CPen* HatchPen();
CPen* BaselinePen();
CPen* SafeTitlePen();

}  // namespace fw::titler

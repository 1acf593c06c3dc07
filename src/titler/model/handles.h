#pragma once

// Manipulation handles: the outline of a selected layer's box with dots at its corners and edge
// middles, and for rotatable layers a rotation dot on a stalk. A handle answers which dot or
// strip a client point is on, which cursor to show, and while the mouse drags computes the move,
// scale, rotation, skew or spacing the drag stands for and previews it as a moved outline. The
// view turns the result into commands at release.

#include <initializer_list>
#include <memory>
#include <utility>

#include "titler/model/marker.h"

class CBrush;

namespace fw::titler {

class MarkerView;

// The editor-wide handle mode: 0 size, 1 scale, 2 inert, 3 text spacing.
enum : int { kHandleSize = 0, kHandleScale = 1, kHandleInert = 2, kHandleSpacing = 3 };
int GetHandleMode();
void SetHandleMode(int mode);

// Hit kinds.
enum : int {
    kHitNone = 0,
    kHitRotate = 1,
    kHitLeft = 2, kHitTop = 3, kHitBottom = 4, kHitRight = 5,
    kHitNW = 6, kHitNE = 7, kHitSE = 8, kHitSW = 9,
    kHitN = 10, kHitS = 11, kHitE = 12, kHitW = 13,
    kHitInside = 14,
};
// Dot slots, in their stored order.
enum : int { kDotNW, kDotN, kDotNE, kDotW, kDotE, kDotSW, kDotS, kDotSE, kDotCount };

// The cursors a handle asks for: the editor's cursor resources by number, or one of the
// system's (negative values).
enum : int { kCursorArrow = -1, kCursorIBeam = -2, kCursorMove = -3 };

class MA_HANDLE : public MARKER {
    DECLARE_DYNAMIC(MA_HANDLE)
public:
    // Bound to the node's box and matrix; a field with selected letters frames those letters.
    explicit MA_HANDLE(DNODE* node);
    ~MA_HANDLE() override;

    bool IsHandle() const override { return true; }
    bool Update(const MAT4& view_matrix) override;
    void Draw(CDC* dc, const RECT* clip) override;
    RECT GetScreenRect() const override { return BoundingRect(); }
    bool HitTest(const RECT& rect) const override { return Intersects(rect); }
    using MARKER::HitTest;
    void Erase(CDC* dc) override;

    virtual RECT BoundingRect() const;
    // Lays the dots out under the view's graphic-to-screen matrix.
    virtual void Layout(const MAT4& graphic_to_screen);
    // Whether the rectangle meets the margin-wide border strips of the bounding rectangle.
    virtual bool Intersects(const RECT& rect) const;
    virtual bool IsActive() const;
    // The hit kind at a client point; stored as the handle's kind.
    virtual int HitTest(POINT point);
    virtual int Cursor(bool alternative) const;
    virtual void DrawOutline(CDC* dc);
    virtual void DrawDots(CDC* dc);

    void ResetDeltas();
    // Start and now are client points; the change the drag from start to now stands for.
    void ComputeDeltas(POINT start, POINT now, bool constrain);
    // Computes the deltas and draws the moved outline on the view.
    void DragTo(MarkerView* view, POINT start, POINT now, bool constrain);

    int GetKind() const { return kind; }
    bool IsTextSelection() const { return text_selection != 0; }

    double dx = 0, dy = 0, sx = 1, sy = 1, angle = 0, skew = 0, amount = 0;
    double start_params[18]{};
    double working_params[18]{};
    RECT dot_rects[kDotCount]{};
    int dots_drawn = 0;
    int dragging = 0;
    int moved = 0;
    int text_selection = 0;
    int pressed = 0;
    int mode = 0;
    int kind = 0;
    MAT4 text_matrix;
    int margin = 8;

protected:
    bool DotHit(int dot, POINT point) const;
    // The answer of the first listed dot under the point, else kHitNone.
    int FirstDotHit(POINT point, std::initializer_list<std::pair<int, int>> dots) const;
    // The point in the node's box space and the strip tolerance.
    DPOINT ToBoxSpace(POINT point) const;
    double Tolerance() const;
    bool StripHit(POINT point, int* result) const;
    // Lays out only the dots listed.
    void LayoutDots(const MAT4& graphic_to_screen, std::initializer_list<int> dots);
    void DrawDot(CDC* dc, int dot, CBrush* brush);
    CBrush* DotBrush() const;
    bool IsShape() const;
    bool IsField() const;
    MAT4 ParamsMatrix(const double (&params)[18]) const;
    void AnchorScale(int anchor_corner);
    // The graphic x distance of 5 client pixels at the view's centre.
    double q = 0;
    MAT4 graphic_to_screen;
    MAT4 screen_to_graphic;
    DBOX screen_box_bounds;
    std::unique_ptr<CBrush> _brushes[4];
};

class MA_HANDLE_ROTATE : public MA_HANDLE {
    DECLARE_DYNAMIC(MA_HANDLE_ROTATE)
public:
    explicit MA_HANDLE_ROTATE(DNODE* node) : MA_HANDLE(node) {}
    using MA_HANDLE::HitTest;
    void Draw(CDC* dc, const RECT* clip) override;
    RECT BoundingRect() const override;
    void Layout(const MAT4& graphic_to_screen) override;
    int HitTest(POINT point) override;
    int Cursor(bool alternative) const override;
    RECT rotate_rect{};
    int stalk_extent = 0;
};

class MA_HANDLE_KERN : public MA_HANDLE {
    DECLARE_DYNAMIC(MA_HANDLE_KERN)
public:
    explicit MA_HANDLE_KERN(DNODE* node) : MA_HANDLE(node) {}
    using MA_HANDLE::HitTest;
    void Layout(const MAT4& graphic_to_screen) override;
    int HitTest(POINT point) override;
    void DrawDots(CDC* dc) override;
};

class MA_HANDLE_SKEW : public MA_HANDLE {
    DECLARE_DYNAMIC(MA_HANDLE_SKEW)
public:
    explicit MA_HANDLE_SKEW(DNODE* node) : MA_HANDLE(node) {}
    using MA_HANDLE::HitTest;
    void Layout(const MAT4& graphic_to_screen) override;
    int HitTest(POINT point) override;
    void DrawDots(CDC* dc) override;
};

class MA_HANDLE_KERN_SKEW : public MA_HANDLE {
    DECLARE_DYNAMIC(MA_HANDLE_KERN_SKEW)
public:
    explicit MA_HANDLE_KERN_SKEW(DNODE* node) : MA_HANDLE(node) {}
    using MA_HANDLE::HitTest;
    void Layout(const MAT4& graphic_to_screen) override;
    int HitTest(POINT point) override;
    void DrawDots(CDC* dc) override;
};

class MA_HANDLE_INVISIBLE : public MA_HANDLE {
    DECLARE_DYNAMIC(MA_HANDLE_INVISIBLE)
public:
    explicit MA_HANDLE_INVISIBLE(DNODE* node) : MA_HANDLE(node) {}
    using MA_HANDLE::HitTest;
    void Draw(CDC*, const RECT*) override {}
    void Erase(CDC*) override {}
    bool IsActive() const override { return text_selection != 0; }
    int HitTest(POINT point) override;
    int Cursor(bool alternative) const override;
    void DrawOutline(CDC*) override {}
    void DrawDots(CDC*) override {}
};

// The handle a layer shows in the current handle mode (none for an unselected plain layer).
MA_HANDLE* CreateHandles(DNODE* node);

}  // namespace fw::titler

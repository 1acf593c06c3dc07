#pragma once

// The window layer's plain types: handles, points, sizes, rectangles and colours, with the
// names and widths the rest of the program was written against. Handles are opaque; every
// call that takes one checks that it still names a live object.

#include <algorithm>
#include <cstdint>

#include "platform/object/gdi_types.h"
#include "platform/object/hresult.h"
#include "platform/object/types.h"

using COLORREF = DWORD;
using ATOM = WORD;

// Opaque handles. Each names a record of the layer; a handle that outlived its object is
// refused by every call rather than followed.
struct HWND__;
struct HMENU__;
struct HACCEL__;
struct HCURSOR__;
struct HGDIOBJ__;
struct HDC__;
using HWND = HWND__*;
using HMENU = HMENU__*;
using HACCEL = HACCEL__*;
using HCURSOR = HCURSOR__*;
using HICON = HCURSOR__*;
using HGDIOBJ = HGDIOBJ__*;
using HBITMAP = HGDIOBJ__*;
using HFONT = HGDIOBJ__*;
using HBRUSH = HGDIOBJ__*;
using HPEN = HGDIOBJ__*;
using HRGN = HGDIOBJ__*;
using HDC = HDC__*;

constexpr inline LPARAM MAKELPARAM(int lo, int hi) {
    return static_cast<LPARAM>(static_cast<DWORD>((static_cast<DWORD>(lo) & 0xFFFF) | ((static_cast<DWORD>(hi) & 0xFFFF) << 16)));
}
constexpr inline WPARAM MAKEWPARAM(int lo, int hi) { return static_cast<WPARAM>(static_cast<DWORD>(MAKELPARAM(lo, hi))); }
constexpr inline LRESULT MAKELRESULT(int lo, int hi) { return MAKELPARAM(lo, hi); }
// Packed coordinates are signed 16-bit values: a point left of or above a window is negative.
constexpr inline int GET_X_LPARAM(LPARAM lp) { return static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lp))); }
constexpr inline int GET_Y_LPARAM(LPARAM lp) { return static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(lp))); }

constexpr inline COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr inline BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr inline BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr inline BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
// A colour that names entry `i` of the selected palette of an 8-bit target.
constexpr inline COLORREF PALETTEINDEX(int i) { return 0x01000000u | static_cast<WORD>(i); }
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

class CPoint : public POINT {
public:
    CPoint() = default;
    CPoint(int x_, int y_) { x = x_; y = y_; }
    CPoint(POINT p) : POINT(p) {}
    explicit CPoint(LPARAM packed) { x = GET_X_LPARAM(packed); y = GET_Y_LPARAM(packed); }
    void Offset(int dx, int dy) { x += dx; y += dy; }
    CPoint operator+(POINT o) const { return CPoint(x + o.x, y + o.y); }
    CPoint operator-(POINT o) const { return CPoint(x - o.x, y - o.y); }
    bool operator==(const POINT& o) const { return x == o.x && y == o.y; }
    bool operator!=(const POINT& o) const { return !(*this == o); }
};

class CSize : public SIZE {
public:
    CSize() = default;
    CSize(int cx_, int cy_) { cx = cx_; cy = cy_; }
    CSize(SIZE s) : SIZE(s) {}
    bool operator==(const SIZE& o) const { return cx == o.cx && cy == o.cy; }
    bool operator!=(const SIZE& o) const { return !(*this == o); }
};

// A rectangle whose right and bottom edges lie outside it.
class CRect : public RECT {
public:
    CRect() = default;
    CRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    CRect(const RECT& r) : RECT(r) {}
    CRect(POINT p, SIZE s) { left = p.x; top = p.y; right = p.x + s.cx; bottom = p.y + s.cy; }

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    void SetRectEmpty() { left = top = right = bottom = 0; }
    void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
    void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
    void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
    void InflateRect(int dx, int dy) { left -= dx; right += dx; top -= dy; bottom += dy; }
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    void NormalizeRect() {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
    }
    // Both return false, leaving an empty rectangle, when nothing remains.
    bool IntersectRect(const RECT& a, const RECT& b) {
        left = std::max(a.left, b.left); top = std::max(a.top, b.top);
        right = std::min(a.right, b.right); bottom = std::min(a.bottom, b.bottom);
        if (IsRectEmpty()) { SetRectEmpty(); return false; }
        return true;
    }
    bool UnionRect(const RECT& a, const RECT& b) {
        const CRect ra(a), rb(b);
        if (ra.IsRectEmpty()) { *this = rb; }
        else if (rb.IsRectEmpty()) { *this = ra; }
        else { SetRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)); }
        return !IsRectEmpty();
    }
    bool operator==(const RECT& o) const { return left == o.left && top == o.top && right == o.right && bottom == o.bottom; }
    bool operator!=(const RECT& o) const { return !(*this == o); }
};

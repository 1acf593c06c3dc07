/*
 * Builds device objects from the titler's own data and wraps a few drawing calls and the system
 * caret. The constructors create their object at once and report nothing, so a refused or failed
 * creation leaves the wrapper without one. ReplayPath turns recorded points and codes into moves
 * and lines on a context. TEXT_CARET remembers its position while hidden and applies it on Show.
 */
#include "titler/render/gdi_wrappers.h"

#include <cstring>

#include "platform/text/char_class.h"
#include "platform/text/outline_font.h"
#include "platform/ui/tracker.h"
#include "platform/ui/wnd.h"
#include "titler/render/fbuf.h"
#include "titler/render/typeface.h"

namespace fw::titler {

FBITMAP::FBITMAP(FBUF& buffer, CDC*) {
    // An empty buffer leaves the wrapper without a bitmap.
    if (buffer.Width() == 0 || buffer.Height() == 0)
        return;
    std::vector<std::uint32_t> top_first(std::size_t(buffer.Width()) * buffer.Height());
    for (int y = 0; y < buffer.Height(); ++y)
        std::memcpy(top_first.data() + std::size_t(y) * buffer.Width(), buffer.Row(y), std::size_t(buffer.Width()) * 4);
    CreateBitmap(buffer.Width(), buffer.Height(), 1, 32, top_first.data());
}

FBRUSH::FBRUSH(int hatch_style) { CreateHatchBrush(hatch_style, RGB(0, 0, 0)); }

FFONT::FFONT(const std::string& face, int height, bool bold, bool italic, bool must_be_listed) {
    const bool is_default = text::ToLower(face) == text::ToLower(TYPEFACE::DefaultFontName());
    // The default typeface passes even when unlisted, since the fallback below can stand in for
    // it.
    if (must_be_listed && !FontList::Get().Contains(face) && !is_default)
        return;
    LOGFONT font;
    std::strncpy(font.lfFaceName, face.c_str(), 31);
    // strncpy writes no terminator when the name has 31 characters or more.
    font.lfFaceName[31] = 0;
    font.lfHeight = height;
    font.lfWeight = bold ? 700 : 400;
    font.lfItalic = italic ? 1 : 0;
    // Angles are in tenths of a degree, so 2700 is 270 degrees.
    if (!face.empty() && face[0] == '@')
        font.lfEscapement = font.lfOrientation = 2700;
    // Only the default typeface gets a substitute: any variable-pitch sans-serif face of the same
    // height, weight and slant. Another face that fails leaves HasFont() false.
    if (CreateFontIndirect(&font) || !is_default)
        return;
    LOGFONT generic;
    generic.lfHeight = height;
    generic.lfWeight = font.lfWeight;
    generic.lfItalic = font.lfItalic;
    generic.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    CreateFontIndirect(&generic);
}

FPEN::FPEN(const PEN_RECORD& r) {
    const COLORREF colour = RGB(r.red, r.green, r.blue);
    // Both lengths must be non-zero for a dashed pen, and the record's width and style then go
    // unused.
    if (r.dash != 0 && r.gap != 0)
        CreateUserStylePen(colour, DWORD(r.dash), DWORD(r.gap));
    else
        CreatePen(r.style, r.width, colour);
}

void ReplayPath(CDC* dc, const POINT* points, const std::uint8_t* codes, int count) {
    if (!dc)
        return;
    POINT current{0, 0};
    for (int i = 0; i < count; ++i) {
        switch (codes[i]) {
        case 2:
        case 3:
            if (!dc->LineTo(points[i].x, points[i].y))
                return;
            current = points[i];
            break;
        case 4:
        case 5: {
            // A curve needs points i to i + 2; a record cut short ends the replay.
            if (i + 2 >= count)
                return;
            const POINT p0 = current, p1 = points[i], p2 = points[i + 1], p3 = points[i + 2];
            // A cubic flattened into 16 lines is finer than a pixel at the sizes views draw.
            for (int k = 1; k <= 16; ++k) {
                // At k = 16, t is 1 and the sum is exactly p3, so the next segment joins without a
                // gap.
                const double t = k / 16.0, u = 1 - t;
                const double x = u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
                const double y = u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
                if (!dc->LineTo(static_cast<int>(x + 0.5), static_cast<int>(y + 0.5)))
                    return;
            }
            current = p3;
            // With the loop's own step this passes all three points: a curve at i = 5 is followed
            // by i = 8.
            i += 2;
            break;
        }
        case 6:
            dc->MoveTo(points[i].x, points[i].y);
            current = points[i];
            break;
        default: break;
        }
    }
}

// The size comes from the destination rectangle alone, so nothing is scaled.
BOOL CopyRect(CDC* dc, const RECT& r, CDC* source, DWORD rop, const POINT* from) {
    const POINT at = from ? *from : POINT{0, 0};
    return dc->BitBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, source, at.x, at.y, rop);
}

BOOL PatternFill(CDC* dc, const RECT& r, DWORD rop) {
    return dc->PatBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, rop);
}

CPen* WhitePen() {
    // Kept for the life of the process and shared, so callers must not delete it.
    static CPen* pen = new CPen(PS_SOLID, 1, RGB(255, 255, 255));
    return pen;
}

CBrush* HollowBrush() {
    static CBrush* brush = [] {
        auto* b = new CBrush;
        b->CreateStockObject(HOLLOW_BRUSH);
        return b;
    }();
    return brush;
}

int TypefacePresent(const std::string& face) {
    std::string error;
    auto font = text::OutlineFont::Open(face, text::FaceStyle{}, &error);
    // Opening a font is not enough: its own family name must equal the asked one in the first 33
    // characters, without regard to case.
    return font && text::ToLower(font->FamilyName()).substr(0, 33) == text::ToLower(face).substr(0, 33) ? 1 : 0;
}

TEXT_CARET::TEXT_CARET(CWnd* window, int width, int height, bool grey)
    : _window(window), _width(width), _height(height), _grey(grey) {}

TEXT_CARET::~TEXT_CARET() { Hide(); }

void TEXT_CARET::MoveTo(POINT position, const POINT* origin) {
    // Position 120, 45 with origin 100, 40 gives 20, 5 in the window.
    _position = origin ? POINT{position.x - origin->x, position.y - origin->y} : position;
    if (_shown)
        SetCaretPos(_position.x, _position.y);
}

void TEXT_CARET::Show() {
    // Without the focus nothing happens, and the caller has to call Show again once the window
    // gets it.
    if (!_window || CWnd::GetFocus() != _window)
        return;
    // The platform's caret is one solid bar; a grey one is drawn the same.
    CreateCaret(_window->GetSafeHwnd(), nullptr, _width, _height);
    SetCaretPos(_position.x, _position.y);
    ShowCaret(_window->GetSafeHwnd());
    _shown = true;
}

void TEXT_CARET::Hide() {
    // The system caret is shared by the thread's windows, so only an object that created it
    // destroys it.
    if (!_shown)
        return;
    DestroyCaret();
    _shown = false;
}

}  // namespace fw::titler

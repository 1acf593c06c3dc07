#pragma once

// Drawing objects of the editor's views made from the titler's own data: a bitmap from a frame
// buffer, a black brush of a hatch style, a font by face name, a pen from a stored pen record,
// the text caret, the replay of recorded paths and the typeface presence test. Each wrapper
// releases its object when it goes. User-interface thread.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/object/gdi_types.h"
#include "platform/ui/gdi.h"

class CWnd;

namespace fw::titler {

class FBUF;

class FBITMAP : public CBitmap {
public:
    // The buffer's pixels as a device bitmap; `dc` may be none.
    FBITMAP(FBUF& buffer, CDC* dc);
};

class FBRUSH : public CBrush {
public:
    explicit FBRUSH(int hatch_style);
};

class FFONT : public CFont {
public:
    // With `must_be_listed`, a face the typeface list does not offer is refused unless it is
    // the default typeface. A name starting with "@" is a vertical face (turned 270 degrees).
    FFONT(const std::string& face, int height, bool bold, bool italic, bool must_be_listed);
    bool HasFont() const { return m_hObject != nullptr; }
};

// A stored pen: colour bytes blue, green, red, a width, a style, and a dash and a gap length.
struct PEN_RECORD {
    std::uint8_t blue = 0, green = 0, red = 0;
    int width = 1;
    int style = PS_SOLID;
    int dash = 0, gap = 0;
};

class FPEN : public CPen {
public:
    explicit FPEN(const PEN_RECORD& record);
};

// Draws a recorded path: codes 2 and 3 draw a line to the point, 4 and 5 a Bezier through the
// next three points, 6 moves; other codes are skipped. Stops at the first failing draw.
void ReplayPath(CDC* dc, const POINT* points, const std::uint8_t* codes, int count);
// Copies a rectangle from another context (from its point 0, 0 unless given).
BOOL CopyRect(CDC* dc, const RECT& rect, CDC* source, DWORD rop, const POINT* from = nullptr);
BOOL PatternFill(CDC* dc, const RECT& rect, DWORD rop);
// Shared stock objects, made once.
CPen* WhitePen();
CBrush* HollowBrush();

// 1 when the face is installed under that name.
int TypefacePresent(const std::string& face);

// The editor's text cursor: shown only while its window has the keyboard focus.
class TEXT_CARET {
public:
    TEXT_CARET(CWnd* window, int width, int height, bool grey);
    ~TEXT_CARET();
    void MoveTo(POINT position, const POINT* origin = nullptr);
    void Show();
    void Hide();
    bool IsShown() const { return _shown; }

private:
    CWnd* _window;
    int _width, _height;
    bool _grey;
    POINT _position{0, 0};
    bool _shown = false;
};

}  // namespace fw::titler

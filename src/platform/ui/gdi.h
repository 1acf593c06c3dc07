#pragma once

// Drawing: pens, brushes, fonts, bitmaps, regions and the device context that draws with
// them. A device context draws on a window's retained surface (at any time, inside a paint
// message or not), on a window's overlay above its children, or on a bitmap selected into a
// memory context. Shapes are never anti-aliased. Bitmaps, regions, fonts and memory contexts
// work on any thread; a window's context belongs to the UI thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/win_types.h"

constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;

// The row length in bytes of a stored bitmap: rows are padded to 4 bytes.
constexpr inline std::size_t DibRowBytes(int width, int bit_count) {
    return ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bit_count) + 31) / 32) * 4;
}

struct BITMAP {
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    LONG bmWidthBytes = 0;
    WORD bmPlanes = 1;
    WORD bmBitsPixel = 0;
    void* bmBits = nullptr;
};

// Fonts. Every face maps to the interface's one typeface; a positive height is the cell
// height in pixels, a negative one the character (em) height.
constexpr int LF_FACESIZE = 32;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_SEMIBOLD = 600;
constexpr LONG FW_BOLD = 700;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_RASTER_PRECIS = 6;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_CHARACTER_PRECIS = 1;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;

struct LOGFONT {
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = FW_NORMAL;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = DEFAULT_CHARSET;
    BYTE lfOutPrecision = OUT_DEFAULT_PRECIS;
    BYTE lfClipPrecision = CLIP_DEFAULT_PRECIS;
    BYTE lfQuality = DEFAULT_QUALITY;
    BYTE lfPitchAndFamily = DEFAULT_PITCH;
    char lfFaceName[LF_FACESIZE] = {};
};

struct TEXTMETRIC {
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
};

// The menu, caption and message fonts of the desktop: the interface typeface at 12 pixels.
BOOL GetSystemFontLogFont(LOGFONT* font);

// Pens, brushes and stock objects.
constexpr int PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5,
              PS_INSIDEFRAME = 6;
constexpr UINT BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1, BS_HATCHED = 2, BS_PATTERN = 3;
constexpr int HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3, HS_CROSS = 4,
              HS_DIAGCROSS = 5;
constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4,
              NULL_BRUSH = 5, HOLLOW_BRUSH = 5, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8,
              DEFAULT_GUI_FONT = 17;
HGDIOBJ GetStockObject(int which);
BOOL DeleteObject(HGDIOBJ object);

// Background modes, binary raster operations (SetROP2) and ternary ones (BitBlt, PatBlt).
constexpr int TRANSPARENT = 1, OPAQUE = 2;
constexpr int R2_BLACK = 1, R2_NOTMERGEPEN = 2, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4, R2_MASKPENNOT = 5,
              R2_NOT = 6, R2_XORPEN = 7, R2_NOTMASKPEN = 8, R2_MASKPEN = 9, R2_NOTXORPEN = 10, R2_NOP = 11,
              R2_MERGENOTPEN = 12, R2_COPYPEN = 13, R2_MERGEPENNOT = 14, R2_MERGEPEN = 15, R2_WHITE = 16;
constexpr DWORD SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
                SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008, NOTSRCERASE = 0x001100A6,
                MERGECOPY = 0x00C000CA, MERGEPAINT = 0x00BB0226, PATCOPY = 0x00F00021, PATPAINT = 0x00FB0A09,
                PATINVERT = 0x005A0049, DSTINVERT = 0x00550009, BLACKNESS = 0x00000042,
                WHITENESS = 0x00FF0062;

// AlphaBlend's blend function: source over, with constant and per-pixel (premultiplied) alpha.
constexpr BYTE AC_SRC_OVER = 0x00;
constexpr BYTE AC_SRC_ALPHA = 0x01;
struct BLENDFUNCTION {
    BYTE BlendOp = AC_SRC_OVER;
    BYTE BlendFlags = 0;
    BYTE SourceConstantAlpha = 255;
    BYTE AlphaFormat = 0;
};

// Text drawing.
constexpr UINT DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
               DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_NOCLIP = 0x100,
               DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800, DT_EDITCONTROL = 0x2000, DT_PATH_ELLIPSIS = 0x4000,
               DT_END_ELLIPSIS = 0x8000, DT_MODIFYSTRING = 0x10000, DT_WORD_ELLIPSIS = 0x40000;
constexpr UINT TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24;
constexpr UINT ETO_OPAQUE = 0x2, ETO_CLIPPED = 0x4;

// Regions.
constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;
constexpr int ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;
constexpr int ALTERNATE = 1, WINDING = 2;

// Device capabilities.
constexpr int HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14, NUMCOLORS = 24, RASTERCAPS = 38,
              LOGPIXELSX = 88, LOGPIXELSY = 90, SIZEPALETTE = 104, NUMRESERVED = 106;
constexpr int RC_PALETTE = 0x0100;

// Edges and frame controls of DrawEdge / Draw3dRect.
constexpr UINT BDR_RAISEDOUTER = 0x1, BDR_SUNKENOUTER = 0x2, BDR_RAISEDINNER = 0x4, BDR_SUNKENINNER = 0x8;
constexpr UINT EDGE_RAISED = 0x5, EDGE_SUNKEN = 0xA, EDGE_ETCHED = 0x6, EDGE_BUMP = 0x9;
constexpr UINT BF_LEFT = 0x1, BF_TOP = 0x2, BF_RIGHT = 0x4, BF_BOTTOM = 0x8, BF_RECT = 0xF;

class CDC;

// Base of the drawing objects: owns its handle and deletes it with itself.
class CGdiObject {
public:
    CGdiObject() = default;
    virtual ~CGdiObject();
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ m_hObject = nullptr;
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    BOOL DeleteObject();
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
    BOOL CreatePen(int style, int width, COLORREF colour);
    // A cosmetic pen of width 1 whose lines run `dash` pixels drawn, `gap` pixels left out.
    BOOL CreateUserStylePen(COLORREF colour, DWORD dash, DWORD gap);
};

class CBitmap;

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    BOOL CreateSolidBrush(COLORREF colour);
    BOOL CreateHatchBrush(int hatch, COLORREF colour);
    // The bitmap's pixels tile the area from the brush origin; the bitmap may be deleted after.
    BOOL CreatePatternBrush(CBitmap* bitmap);
    BOOL CreateStockObject(int which);
};

class CFont : public CGdiObject {
public:
    BOOL CreateFontIndirect(const LOGFONT* font);
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strike_out, BYTE charset, BYTE out_precision, BYTE clip_precision,
                    BYTE quality, BYTE pitch_and_family, const char* face);
    // A size in tenths of a point at 96 dots per inch.
    BOOL CreatePointFont(int tenths, const char* face);
    int GetLogFont(LOGFONT* font) const;
};

class CBitmap : public CGdiObject {
public:
    // A top-row-first 32-bit bitmap; `bits` (may be null) is copied in.
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bit_count, const void* bits);
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    int GetBitmap(BITMAP* info) const;
    // Copies top-row-first rows of the bitmap's own format.
    DWORD GetBitmapBits(DWORD count, void* bits) const;
    DWORD SetBitmapBits(DWORD count, const void* bits);
    CSize GetBitmapDimension() const;
};

class CRgn : public CGdiObject {
public:
    BOOL CreateRectRgn(int l, int t, int r, int b);
    BOOL CreateRectRgnIndirect(const RECT* rect);
    BOOL CreateEllipticRgn(int l, int t, int r, int b);
    BOOL CreatePolygonRgn(const POINT* points, int count, int fill_mode);
    BOOL CreateRoundRectRgn(int l, int t, int r, int b, int w, int h);
    int CombineRgn(const CRgn* a, const CRgn* b, int mode);
    int CopyRgn(const CRgn* source);
    int OffsetRgn(int dx, int dy);
    int GetRgnBox(RECT* box) const;
    BOOL PtInRegion(int x, int y) const;
    BOOL RectInRegion(const RECT* rect) const;
    BOOL SetRectRgn(int l, int t, int r, int b);
};

// Bitmaps whose pixels the caller addresses directly; `bits` receives the pixel memory, owned
// by the bitmap and freed by DeleteObject. 1, 4, 8, 16, 24 and 32 bits; contexts draw on
// 8-bit (palette indices), 16, 24 and 32-bit ones.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section = nullptr,
                         DWORD offset = 0);
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colours);
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colours);
int GetObject(HGDIOBJ object, int size, void* out);
// The screen's width and height in pixels.
int GetScreenWidth();
int GetScreenHeight();

struct CDCState;

// A device context. A window's contexts (CClientDC, CWindowDC, CPaintDC) draw on its
// surface; a memory context (CreateCompatibleDC) draws on the bitmap selected into it.
class CDC {
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    BOOL Attach(HDC dc);
    HDC Detach();
    static CDC* FromHandle(HDC dc);

    // A memory context with no bitmap; it draws once a bitmap is selected.
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();

    CGdiObject* SelectObject(CGdiObject* object);
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    int SelectObject(CRgn* region);
    HGDIOBJ SelectObject(HGDIOBJ object);
    CGdiObject* SelectStockObject(int which);
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;

    virtual COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode);
    int GetBkMode() const;
    virtual COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const;
    int SetROP2(int mode);
    int GetROP2() const;
    UINT SetTextAlign(UINT flags);
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    CPoint OffsetViewportOrg(int dx, int dy);
    CPoint GetViewportOrg() const;
    CPoint SetBrushOrg(int x, int y);
    int SaveDC();
    BOOL RestoreDC(int saved);
    int GetDeviceCaps(int index) const;

    // Clipping, in logical coordinates.
    int IntersectClipRect(int l, int t, int r, int b);
    int IntersectClipRect(const RECT* rect) { return IntersectClipRect(rect->left, rect->top, rect->right, rect->bottom); }
    int ExcludeClipRect(int l, int t, int r, int b);
    int ExcludeClipRect(const RECT* rect) { return ExcludeClipRect(rect->left, rect->top, rect->right, rect->bottom); }
    int SelectClipRgn(CRgn* region, int mode = RGN_COPY);
    int GetClipBox(RECT* rect) const;
    virtual BOOL PtVisible(int x, int y) const;
    virtual BOOL RectVisible(const RECT* rect) const;

    // Lines and shapes. Rectangle and Ellipse outline with the pen and fill with the brush.
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    CPoint GetCurrentPosition() const;
    BOOL Polyline(const POINT* points, int count);
    BOOL Polygon(const POINT* points, int count);
    BOOL PolyPolygon(const POINT* points, const int* counts, int polygons);
    int SetPolyFillMode(int mode);
    BOOL Rectangle(int l, int t, int r, int b);
    BOOL Rectangle(const RECT* rect) { return Rectangle(rect->left, rect->top, rect->right, rect->bottom); }
    BOOL RoundRect(int l, int t, int r, int b, int w, int h);
    BOOL Ellipse(int l, int t, int r, int b);
    BOOL Ellipse(const RECT* rect) { return Ellipse(rect->left, rect->top, rect->right, rect->bottom); }
    void FillRect(const RECT* rect, CBrush* brush);
    void FillSolidRect(const RECT* rect, COLORREF colour);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
    void FrameRect(const RECT* rect, CBrush* brush);
    void InvertRect(const RECT* rect);
    void DrawFocusRect(const RECT* rect);
    void Draw3dRect(const RECT* rect, COLORREF top_left, COLORREF bottom_right);
    BOOL DrawEdge(RECT* rect, UINT edge, UINT flags);
    // The ternary raster operation between the brush and the target.
    BOOL PatBlt(int x, int y, int w, int h, DWORD rop);
    BOOL FillRgn(CRgn* region, CBrush* brush);
    BOOL FrameRgn(CRgn* region, CBrush* brush, int w, int h);
    BOOL PaintRgn(CRgn* region);
    BOOL InvertRgn(CRgn* region);
    COLORREF SetPixel(int x, int y, COLORREF colour);
    COLORREF GetPixel(int x, int y) const;

    // Paths: the figures drawn between BeginPath and EndPath are recorded instead of drawn.
    BOOL BeginPath();
    BOOL EndPath();
    BOOL AbortPath();
    BOOL CloseFigure();
    BOOL FillPath();
    BOOL StrokePath();
    BOOL StrokeAndFillPath();
    BOOL SelectClipPath(int mode);

    // Copies between contexts, with any ternary raster operation.
    BOOL BitBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, DWORD rop);
    BOOL StretchBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, int sw, int sh, DWORD rop);
    // Source over with premultiplied source pixels when AC_SRC_ALPHA is given.
    BOOL AlphaBlend(int x, int y, int w, int h, CDC* source, int sx, int sy, int sw, int sh, BLENDFUNCTION blend);
    // An icon at its own size, blended through its alpha; false for a handle with no picture.
    BOOL DrawIcon(int x, int y, HICON icon);
    BOOL DrawIcon(POINT at, HICON icon) { return DrawIcon(at.x, at.y, icon); }
    // Copies all but the pixels of one colour.
    BOOL TransparentBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, int sw, int sh, UINT key);
    // Draws a stored bitmap; the result is the number of rows drawn, 0 on failure.
    int StretchDIBits(int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                      const BITMAPINFO* info, UINT usage, DWORD rop);
    int SetDIBitsToDevice(int x, int y, DWORD w, DWORD h, int sx, int sy, UINT start_row, UINT rows,
                          const void* bits, const BITMAPINFO* info, UINT usage);

    // Text, in UTF-8.
    virtual BOOL TextOut(int x, int y, std::string_view text);
    virtual BOOL ExtTextOut(int x, int y, UINT options, const RECT* rect, std::string_view text, const int* widths = nullptr);
    virtual CSize TabbedTextOut(int x, int y, std::string_view text, int tab_count, const int* tabs, int tab_origin);
    // With DT_CALCRECT the rectangle receives the extent and nothing is drawn. The result is the
    // height of the text drawn. DT_MODIFYSTRING needs the string form.
    virtual int DrawText(std::string_view text, RECT* rect, UINT format);
    int DrawText(std::string& text, RECT* rect, UINT format);
    CSize GetTextExtent(std::string_view text) const;
    CSize GetOutputTextExtent(std::string_view text) const { return GetTextExtent(text); }
    BOOL GetTextMetrics(TEXTMETRIC* metrics) const;
    int GetTextFace(int count, char* face) const;

    // The context's internal state; for the layer's own use.
    CDCState* State() const { return _state.get(); }

protected:
    // Makes the context draw on a window: its surface, or the overlay above its children.
    BOOL AttachWindow(HWND hwnd, bool in_paint);
    void ReleaseWindow();

private:
    std::unique_ptr<CDCState> _state;
};

// A context for drawing on a window's client area at any time. Drawing appears on screen when
// the context is released, without waiting for the event loop. When the window has visible
// children and not WS_CLIPCHILDREN, the drawing lies on an overlay above the children until
// that area is painted again.
class CClientDC : public CDC {
public:
    explicit CClientDC(class CWnd* wnd);
    explicit CClientDC(HWND hwnd);
    ~CClientDC() override;

protected:
    HWND m_hWnd = nullptr;
};

// The window's whole area; for our windows the same as the client area.
class CWindowDC : public CClientDC {
public:
    explicit CWindowDC(class CWnd* wnd) : CClientDC(wnd) {}
};

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    BOOL fErase = FALSE;
    RECT rcPaint;
};

// Begins and ends painting: takes the invalid region, erases it first when asked (WM_ERASEBKGND),
// and clips drawing to it.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(class CWnd* wnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps;

protected:
    HWND m_hWnd = nullptr;
};

// With no window: a copy of the screen as it is now, for reading its pixels.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

// A colour of the interface theme by its role ("window", "panel", "button", "hover", "line", "text",
// "secondary", "disabled", "accent", "on_accent", "error", "warning"); magenta for an unknown role.
COLORREF GetThemeColor(const char* role);

// The system colours of classic controls, as the theme gives them.
constexpr int COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6, COLOR_WINDOWTEXT = 8, COLOR_HIGHLIGHT = 13,
              COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17,
              COLOR_BTNTEXT = 18, COLOR_BTNHIGHLIGHT = 20;
COLORREF GetSysColor(int index);

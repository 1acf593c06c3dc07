// Drawing objects and device contexts on the toolkit's raster painter. Shapes are drawn
// without anti-aliasing; binary and ternary raster operations are computed per pixel.

#include "platform/ui/gdi.h"
#include "platform/ui/gdi_section.h"
#include "platform/ui/resource.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "platform/ui/window_record.h"

namespace {

using fw::ui::ToQColor;

// --- Objects ------------------------------------------------------------------------------

enum class ObjectType { kPen, kBrush, kFont, kBitmap, kRegion };

// The memory behind a bitmap handle. stride is the byte length of one row and top_down tells
// whether row 0 in memory is the top of the picture. colours has 2^bpp entries for depths up to 8
// and is empty above that. The bits are owned here, so the raw pointers given out by
// CreateDIBSection and GetObject stay valid only as long as this structure lives.
struct BitmapData {
    int width = 0;
    int height = 0;
    int bpp = 32;
    bool top_down = true;
    bool section = false;  // made by CreateDIBSection
    std::size_t stride = 0;
    std::unique_ptr<std::uint8_t[]> bits;
    std::vector<RGBQUAD> colours;
    UINT usage = DIB_RGB_COLORS;
};

// One structure serves all object types; type tells which group of fields has meaning. type has no
// default, so each creator has to set it before the object goes into the table. Objects are held
// by shared_ptr, so a drawing call that has looked one up can finish with it even if the handle is
// deleted meanwhile.
struct GdiObject {
    ObjectType type;
    bool stock = false;
    // Pen
    int pen_style = PS_SOLID;
    int pen_width = 1;
    std::vector<qreal> pen_dashes;  // a user style: drawn, left out, in pixels
    COLORREF colour = 0;
    // Brush
    UINT brush_style = BS_SOLID;
    int hatch = 0;
    QImage pattern;
    // Font
    LOGFONT logfont;
    // Bitmap
    std::shared_ptr<BitmapData> bitmap;
    // Region
    QRegion region;
};

// Guards the table and the counter, not the contents of the objects. Handles are counter values
// and are not given out twice, so a stale handle finds nothing instead of finding a newer object.
std::mutex g_objects_lock;
std::unordered_map<std::uintptr_t, std::shared_ptr<GdiObject>> g_objects;
std::uintptr_t g_next_object = 0x1000;

HGDIOBJ AddObject(std::shared_ptr<GdiObject> object) {
    std::lock_guard guard(g_objects_lock);
    const std::uintptr_t id = g_next_object++;
    g_objects[id] = std::move(object);
    return reinterpret_cast<HGDIOBJ>(id);
}

// Returns shared ownership, taken under the lock. An unknown, deleted or null handle gives an
// empty pointer, which the callers treat as "no such object"; the typed overload gives the same
// answer for a handle of another type.
std::shared_ptr<GdiObject> Lookup(HGDIOBJ handle) {
    if (!handle) return nullptr;
    std::lock_guard guard(g_objects_lock);
    auto it = g_objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == g_objects.end() ? nullptr : it->second;
}

std::shared_ptr<GdiObject> Lookup(HGDIOBJ handle, ObjectType type) {
    auto object = Lookup(handle);
    return object && object->type == type ? object : nullptr;
}

// Builds the stock objects once, on first use. The lambdas go through AddObject, which takes
// g_objects_lock, and that mutex is not recursive, so Stock must not be called with the lock held.
// Indexes inside the array that are not filled in stay null, and an index outside it also gives
// null. The stock flag set on each object is what makes DeleteObject refuse it.
HGDIOBJ Stock(int which) {
    static std::once_flag once;
    static HGDIOBJ stock[18] = {};
    std::call_once(once, [] {
        auto brush = [](COLORREF c, UINT style) {
            auto o = std::make_shared<GdiObject>();
            o->type = ObjectType::kBrush;
            o->stock = true;
            o->colour = c;
            o->brush_style = style;
            return AddObject(o);
        };
        auto pen = [](COLORREF c, int style) {
            auto o = std::make_shared<GdiObject>();
            o->type = ObjectType::kPen;
            o->stock = true;
            o->colour = c;
            o->pen_style = style;
            return AddObject(o);
        };
        stock[WHITE_BRUSH] = brush(RGB(255, 255, 255), BS_SOLID);
        stock[LTGRAY_BRUSH] = brush(RGB(192, 192, 192), BS_SOLID);
        stock[GRAY_BRUSH] = brush(RGB(128, 128, 128), BS_SOLID);
        stock[DKGRAY_BRUSH] = brush(RGB(64, 64, 64), BS_SOLID);
        stock[BLACK_BRUSH] = brush(RGB(0, 0, 0), BS_SOLID);
        stock[NULL_BRUSH] = brush(0, BS_NULL);
        stock[WHITE_PEN] = pen(RGB(255, 255, 255), PS_SOLID);
        stock[BLACK_PEN] = pen(RGB(0, 0, 0), PS_SOLID);
        stock[NULL_PEN] = pen(0, PS_NULL);
        auto font = std::make_shared<GdiObject>();
        font->type = ObjectType::kFont;
        font->stock = true;
        GetSystemFontLogFont(&font->logfont);
        stock[DEFAULT_GUI_FONT] = AddObject(font);
    });
    return which >= 0 && which < 18 ? stock[which] : nullptr;
}

// --- Fonts --------------------------------------------------------------------------------

constexpr const char* kInterfaceFace = "Inter";

// Cell height over em size of the interface face, measured once.
double CellRatio() {
    // Measured at 100 pixels, so the cell height divided by 100 is the ratio itself: ascent 95 and
    // descent 25 would give 1.2. InterfaceFont divides by it to turn a cell height into an em
    // size. The fallback keeps that divisor positive when the metrics report no height.
    static double ratio = [] {
        QFont probe(kInterfaceFace);
        probe.setPixelSize(100);
        QFontMetricsF metrics(probe);
        const double cell = metrics.ascent() + metrics.descent();
        return cell > 0 ? cell / 100.0 : 1.2;
    }();
    return ratio;
}

// The faces that stood for dialog text (the dialog faces, and the fixed-pitch face of the time
// codes and counters beside it) read at least as large as the labels: an edit field or a time
// code never shows smaller text than the label it stands by.
constexpr int kLabelPixels = 12;
constexpr const char* kDialogTextFaces[] = {"MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif", "Courier"};

bool IsDialogTextFace(const LOGFONT& lf) {
    // The length is bounded by the array size, so a face name that fills lfFaceName without a
    // terminator is not read past its end.
    const QLatin1String face(lf.lfFaceName, static_cast<qsizetype>(qstrnlen(lf.lfFaceName, LF_FACESIZE)));
    return std::any_of(std::begin(kDialogTextFaces), std::end(kDialogTextFaces), [&](const char* dialog_face) {
        return face.compare(QLatin1String(dialog_face), Qt::CaseInsensitive) == 0;
    });
}

}  // namespace

// Turns a LOGFONT into the font that is really drawn; the face asked for does not choose the
// typeface, it only matters for the minimum size. A positive height is a cell height, a negative
// one an em size, and zero takes the label size. With a ratio of 1.2, height 24 gives 20 pixels
// and height -11 gives 11, which a dialog face raises to 12. Measuring and drawing both come
// through here by way of FontOf, so they agree.
QFont fw::ui::InterfaceFont(const LOGFONT& lf) {
    QFont font(kInterfaceFace);
    font.setStyleStrategy(lf.lfQuality == NONANTIALIASED_QUALITY ? QFont::NoAntialias : QFont::PreferAntialias);
    int pixels = kLabelPixels;
    if (lf.lfHeight > 0) {
        pixels = static_cast<int>(std::lround(lf.lfHeight / CellRatio()));
    } else if (lf.lfHeight < 0) {
        pixels = -lf.lfHeight;
    }
    if (IsDialogTextFace(lf)) pixels = std::max(pixels, kLabelPixels);
    font.setPixelSize(std::max(pixels, 1));
    // Zero or less means no preference and becomes normal weight; other values are held to 100 to
    // 900 before the cast to Qt's weight type.
    const int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 100, 900);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

namespace {

bool TextAvailable() { return QGuiApplication::instance() != nullptr; }

}  // namespace

BOOL GetSystemFontLogFont(LOGFONT* font) {
    if (!font) return FALSE;
    *font = LOGFONT{};
    font->lfHeight = -12;
    font->lfWeight = FW_NORMAL;
    std::strncpy(font->lfFaceName, kInterfaceFace, LF_FACESIZE - 1);
    return TRUE;
}

HGDIOBJ GetStockObject(int which) { return Stock(which); }

// Removes the table's reference; the object itself goes when the last drawing call holding it
// ends. Nothing checks whether a context still has it selected. Such a context finds nothing at
// its next lookup: a missing pen or brush draws nothing, and a missing font falls back to the
// system font in FontOf.
BOOL DeleteObject(HGDIOBJ object) {
    std::lock_guard guard(g_objects_lock);
    auto it = g_objects.find(reinterpret_cast<std::uintptr_t>(object));
    if (it == g_objects.end() || it->second->stock) return FALSE;
    g_objects.erase(it);
    return TRUE;
}

CGdiObject::~CGdiObject() { DeleteObject(); }

// A wrapper that already holds a handle refuses a second one, since overwriting it would lose the
// object the wrapper has to delete.
BOOL CGdiObject::Attach(HGDIOBJ object) {
    if (m_hObject || !object) return FALSE;
    m_hObject = object;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

// The handle is cleared whether or not the deletion succeeds. For a stock object ::DeleteObject
// refuses and returns FALSE, the wrapper becomes empty, and the shared object remains for others.
BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    const BOOL ok = ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return ok;
}

BOOL CPen::CreatePen(int style, int width, COLORREF colour) {
    if (m_hObject) return FALSE;
    auto o = std::make_shared<GdiObject>();
    o->type = ObjectType::kPen;
    // Only the low four bits, the line style, are kept; other style bits are dropped. A width of 0
    // or less is drawn as one pixel.
    o->pen_style = style & 0xF;
    o->pen_width = std::max(width, 1);
    o->colour = colour;
    m_hObject = AddObject(o);
    return TRUE;
}

BOOL CPen::CreateUserStylePen(COLORREF colour, DWORD dash, DWORD gap) {
    if (m_hObject || dash == 0 || gap == 0) return FALSE;
    auto o = std::make_shared<GdiObject>();
    o->type = ObjectType::kPen;
    o->pen_style = PS_SOLID;
    // Qt measures dashes in multiples of the pen width, so a width of 1 is what makes dash and gap
    // count in pixels. A zero length in either is refused above.
    o->pen_width = 1;
    o->pen_dashes = {qreal(dash), qreal(gap)};
    o->colour = colour;
    m_hObject = AddObject(o);
    return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF colour) {
    if (m_hObject) return FALSE;
    auto o = std::make_shared<GdiObject>();
    o->type = ObjectType::kBrush;
    o->colour = colour;
    m_hObject = AddObject(o);
    return TRUE;
}

BOOL CBrush::CreateHatchBrush(int hatch, COLORREF colour) {
    // The range check also protects MakeBrush, which uses the stored value directly as an index
    // into its table of six hatches.
    if (m_hObject || hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return FALSE;
    auto o = std::make_shared<GdiObject>();
    o->type = ObjectType::kBrush;
    o->brush_style = BS_HATCHED;
    o->hatch = hatch;
    o->colour = colour;
    m_hObject = AddObject(o);
    return TRUE;
}

namespace {
QImage BitmapToImage(const BitmapData& bitmap);
}

BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) {
    if (m_hObject || !bitmap) return FALSE;
    auto source = Lookup(bitmap->m_hObject, ObjectType::kBitmap);
    if (!source || !source->bitmap) return FALSE;
    auto o = std::make_shared<GdiObject>();
    o->type = ObjectType::kBrush;
    o->brush_style = BS_PATTERN;
    // The pixels are copied into the brush at this moment, so later drawing on the bitmap, or
    // deleting it, does not change the brush.
    o->pattern = BitmapToImage(*source->bitmap).convertToFormat(QImage::Format_ARGB32);
    m_hObject = AddObject(o);
    return TRUE;
}

// The wrapper may hold a stock handle like any other: its destructor tries to delete it and is
// refused.
BOOL CBrush::CreateStockObject(int which) {
    if (m_hObject) return FALSE;
    m_hObject = Stock(which);
    return m_hObject ? TRUE : FALSE;
}

// The structure is copied and the last character of the face name forced to zero, so code that
// reads the name later always meets a terminator, even if the caller's array had none.
BOOL CFont::CreateFontIndirect(const LOGFONT* font) {
    if (m_hObject || !font) return FALSE;
    auto o = std::make_shared<GdiObject>();
    o->type = ObjectType::kFont;
    o->logfont = *font;
    o->logfont.lfFaceName[LF_FACESIZE - 1] = 0;
    m_hObject = AddObject(o);
    return TRUE;
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strike_out, BYTE charset, BYTE out_precision, BYTE clip_precision,
                       BYTE quality, BYTE pitch_and_family, const char* face) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strike_out;
    lf.lfCharSet = charset;
    lf.lfOutPrecision = out_precision;
    lf.lfClipPrecision = clip_precision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitch_and_family;
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreatePointFont(int tenths, const char* face) {
    LOGFONT lf;
    // Tenths of a point become pixels at 96 per inch, and the negative sign marks an em size. 90
    // tenths is 9 points, 9 * 96 / 72 = 12, stored as -12; 80 tenths gives 10.67, rounded and
    // stored as -11.
    lf.lfHeight = -static_cast<LONG>(std::lround(tenths / 10.0 * 96.0 / 72.0));
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONT* font) const {
    auto o = Lookup(m_hObject, ObjectType::kFont);
    if (!o || !font) return 0;
    *font = o->logfont;
    return sizeof(LOGFONT);
}

namespace {

// The single place where bitmap memory is made. Sizes must be 1 to 32768 and the depth one of six
// values; the code that reads and paints bitmaps relies on both. The memory starts zeroed, a
// failed allocation gives null instead of throwing, and depths up to 8 get a full colour table, 16
// entries for 4 bits.
std::shared_ptr<BitmapData> NewBitmap(int width, int height, int bpp, bool top_down) {
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768) return nullptr;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
    auto bitmap = std::make_shared<BitmapData>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bpp = bpp;
    bitmap->top_down = top_down;
    bitmap->stride = DibRowBytes(width, bpp);
    const std::size_t size = bitmap->stride * static_cast<std::size_t>(height);
    bitmap->bits.reset(new (std::nothrow) std::uint8_t[size]);
    if (!bitmap->bits) return nullptr;
    std::memset(bitmap->bits.get(), 0, size);
    if (bpp <= 8) bitmap->colours.resize(std::size_t{1} << bpp);
    return bitmap;
}

HBITMAP AddBitmap(std::shared_ptr<BitmapData> data) {
    auto o = std::make_shared<GdiObject>();
    o->type = ObjectType::kBitmap;
    o->bitmap = std::move(data);
    return AddObject(o);
}

// A view of the bitmap's memory in its own row order, for painting and reading.
QImage ViewOf(BitmapData& b) {
    // The image does not own the memory, so the bitmap must outlive it, and painting on it changes
    // the bitmap. Eight-bit pixels are viewed as grey because the grey value then is the palette
    // index, unchanged by the painter. Depths 1 and 4 have no view and give a null image.
    switch (b.bpp) {
        case 8:
            return QImage(b.bits.get(), b.width, b.height, static_cast<qsizetype>(b.stride), QImage::Format_Grayscale8);
        case 16:
            return QImage(b.bits.get(), b.width, b.height, static_cast<qsizetype>(b.stride), QImage::Format_RGB555);
        case 24:
            return QImage(b.bits.get(), b.width, b.height, static_cast<qsizetype>(b.stride), QImage::Format_BGR888);
        case 32:
            return QImage(b.bits.get(), b.width, b.height, static_cast<qsizetype>(b.stride), QImage::Format_ARGB32);
        default:
            return QImage();
    }
}

// The bitmap's pixels as colours, top row first.
QImage BitmapToImage(const BitmapData& b) {
    QImage out(b.width, b.height, QImage::Format_ARGB32);
    for (int y = 0; y < b.height; ++y) {
        // For a bottom-up bitmap the top of the picture is the last row in memory: with height 10,
        // y = 0 reads row 9.
        const std::uint8_t* row = b.bits.get() + b.stride * static_cast<std::size_t>(b.top_down ? y : b.height - 1 - y);
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < b.width; ++x) {
            switch (b.bpp) {
                case 1:
                case 4:
                case 8: {
                    const int per_byte = 8 / b.bpp;
                    // Packed pixels start at the high bits of each byte. With 4 bits, x = 2 reads
                    // byte 1 with shift 8 - 4 * 1 = 4, the high half, and x = 3 reads the same
                    // byte with shift 0, the low half. With 8 bits the shift is always 0.
                    const int shift = 8 - b.bpp * (1 + x % per_byte);
                    const int index = (row[x / per_byte] >> shift) & ((1 << b.bpp) - 1);
                    const RGBQUAD q = static_cast<std::size_t>(index) < b.colours.size() ? b.colours[static_cast<std::size_t>(index)] : RGBQUAD{};
                    dst[x] = qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
                    break;
                }
                case 16: {
                    // Two bytes, low byte first, hold five bits each of red, green and blue.
                    // Scaling by 255 / 31 makes 31 come out as 255 and 16 as 131, so full
                    // intensity stays full.
                    const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
                    dst[x] = qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
                    break;
                }
                case 24:
                    dst[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
                    break;
                default:
                    dst[x] = qRgba(row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]);
                    break;
            }
        }
    }
    return out;
}

}  // namespace

BOOL CBitmap::CreateBitmap(int width, int height, UINT, UINT bit_count, const void* bits) {
    if (m_hObject) return FALSE;
    auto data = NewBitmap(width, height, static_cast<int>(bit_count ? bit_count : 32), true);
    if (!data) return FALSE;
    // The caller's data must be laid out top row first with rows of DibRowBytes length, and must
    // hold stride times height bytes, because all of that is copied. A bit count of 0 was taken as
    // 32 above.
    if (bits) std::memcpy(data->bits.get(), bits, data->stride * static_cast<std::size_t>(height));
    m_hObject = AddBitmap(data);
    return TRUE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) { return CreateBitmap(width, height, 1, 32, nullptr); }

int CBitmap::GetBitmap(BITMAP* info) const { return ::GetObject(m_hObject, sizeof(BITMAP), info); }

// Copies whole rows, top row first whatever the memory order, until count or the bitmap runs out;
// the last row may be cut short. With a stride of 8, height 3 and count 20 it copies 8, 8 and 4
// bytes, and for a bottom-up bitmap it starts with memory row 2. SetBitmapBits uses the same
// order, so the two round-trip.
DWORD CBitmap::GetBitmapBits(DWORD count, void* bits) const {
    auto o = Lookup(m_hObject, ObjectType::kBitmap);
    if (!o || !bits) return 0;
    const auto& b = *o->bitmap;
    const std::size_t total = b.stride * static_cast<std::size_t>(b.height);
    const std::size_t n = std::min<std::size_t>(count, total);
    for (std::size_t done = 0, y = 0; done < n; ++y) {
        const std::size_t row = b.top_down ? y : static_cast<std::size_t>(b.height) - 1 - y;
        const std::size_t take = std::min(b.stride, n - done);
        std::memcpy(static_cast<std::uint8_t*>(bits) + done, b.bits.get() + row * b.stride, take);
        done += take;
    }
    return static_cast<DWORD>(n);
}

// Writes in the row order GetBitmapBits reads. Bytes beyond the bitmap's size are ignored, a short
// buffer leaves the remaining rows as they were, and the result is the number of bytes taken.
DWORD CBitmap::SetBitmapBits(DWORD count, const void* bits) {
    auto o = Lookup(m_hObject, ObjectType::kBitmap);
    if (!o || !bits) return 0;
    auto& b = *o->bitmap;
    const std::size_t total = b.stride * static_cast<std::size_t>(b.height);
    const std::size_t n = std::min<std::size_t>(count, total);
    for (std::size_t done = 0, y = 0; done < n; ++y) {
        const std::size_t row = b.top_down ? y : static_cast<std::size_t>(b.height) - 1 - y;
        const std::size_t take = std::min(b.stride, n - done);
        std::memcpy(b.bits.get() + row * b.stride, static_cast<const std::uint8_t*>(bits) + done, take);
        done += take;
    }
    return static_cast<DWORD>(n);
}

CSize CBitmap::GetBitmapDimension() const {
    auto o = Lookup(m_hObject, ObjectType::kBitmap);
    return o ? CSize(o->bitmap->width, o->bitmap->height) : CSize();
}

// Makes a bitmap whose memory the caller may write directly. A negative height asks for rows
// stored top first. The pointer put in bits belongs to the bitmap object, so it dies with the
// handle and must not be freed by the caller. On every refusal the pointer is null and so is the
// result; it is cleared first so that an early return cannot leave an old value there.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, void*, DWORD) {
    if (bits) *bits = nullptr;
    if (!info) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return nullptr;
    if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (h.biBitCount == 16 || h.biBitCount == 32))) {
        return nullptr;
    }
    const LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    auto data = NewBitmap(h.biWidth, height, h.biBitCount, h.biHeight < 0);
    if (!data) return nullptr;
    data->usage = usage;
    data->section = true;
    if (h.biBitCount <= 8) {
        const std::size_t count = data->colours.size();
        // A biClrUsed of 0 means the full table. A larger count than the depth allows is cut to
        // it, so neither table is overrun; for a shorter one the remaining entries keep their
        // initial value.
        const std::size_t given = h.biClrUsed ? std::min<std::size_t>(h.biClrUsed, count) : count;
        if (usage == DIB_RGB_COLORS) {
            const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const std::uint8_t*>(info) + h.biSize);
            for (std::size_t i = 0; i < given; ++i) data->colours[i] = table[i];
        } else {
            // Palette indices refer to the selected palette; on our true-colour screen that is
            // a grey ramp, so index i shows as grey i.
            for (std::size_t i = 0; i < count; ++i) {
                // Spreads the indexes evenly from black to white. With 16 entries index 5 gives 5
                // * 255 / 15 = 85; with 256 the grey equals the index. The smallest table has 2
                // entries, so the divisor is at least 1.
                const BYTE v = static_cast<BYTE>(i * 255 / (count - 1));
                data->colours[i] = RGBQUAD{v, v, v, 0};
            }
        }
    }
    if (bits) *bits = data->bits.get();
    return AddBitmap(data);
}

// Changes the colours of the bitmap selected in the context, not of the context. Entries past the
// end of the table are skipped and the result counts those written: start 250 with count 10 on 256
// entries writes 6. A bitmap deeper than 8 bits has an empty table and gives 0. TargetColour
// searches this table, so later drawing on the bitmap chooses indexes by the new colours.
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colours) {
    CDC* cdc = CDC::FromHandle(dc);
    if (!cdc || !colours) return 0;
    CBitmap* bitmap = cdc->GetCurrentBitmap();
    auto o = bitmap ? Lookup(bitmap->m_hObject, ObjectType::kBitmap) : nullptr;
    if (!o) return 0;
    auto& table = o->bitmap->colours;
    UINT done = 0;
    for (UINT i = start; i < start + count && i < table.size(); ++i, ++done) table[i] = colours[i - start];
    return done;
}

UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colours) {
    CDC* cdc = CDC::FromHandle(dc);
    if (!cdc || !colours) return 0;
    CBitmap* bitmap = cdc->GetCurrentBitmap();
    auto o = bitmap ? Lookup(bitmap->m_hObject, ObjectType::kBitmap) : nullptr;
    if (!o) return 0;
    const auto& table = o->bitmap->colours;
    UINT done = 0;
    for (UINT i = start; i < start + count && i < table.size(); ++i, ++done) colours[i - start] = table[i];
    return done;
}

// The size passed in decides how much is filled. A bitmap made by CreateDIBSection, asked with
// room for a DIBSECTION, also gets its header, where a negative height reports top-down rows; any
// other bitmap gets only the BITMAP part. The result is the size filled, and 0 means an unknown
// handle, a type not served here, or too little room. bmBits still belongs to the bitmap.
int GetObject(HGDIOBJ object, int size, void* out) {
    auto o = Lookup(object);
    if (!o || !out) return 0;
    if (o->type == ObjectType::kBitmap && size >= static_cast<int>(sizeof(BITMAP))) {
        auto* info = static_cast<BITMAP*>(out);
        const auto& b = *o->bitmap;
        info->bmType = 0;
        info->bmWidth = b.width;
        info->bmHeight = b.height;
        info->bmWidthBytes = static_cast<LONG>(b.stride);
        info->bmPlanes = 1;
        info->bmBitsPixel = static_cast<WORD>(b.bpp);
        info->bmBits = b.bits.get();
        if (!b.section || size < static_cast<int>(sizeof(DIBSECTION))) return sizeof(BITMAP);
        BITMAPINFOHEADER& header = static_cast<DIBSECTION*>(out)->dsBmih;
        header = BITMAPINFOHEADER{};
        header.biWidth = b.width;
        header.biHeight = b.top_down ? -b.height : b.height;
        header.biBitCount = static_cast<WORD>(b.bpp);
        header.biSizeImage = static_cast<DWORD>(b.stride * static_cast<std::size_t>(b.height));
        header.biClrUsed = static_cast<DWORD>(b.colours.size());
        return sizeof(DIBSECTION);
    }
    if (o->type == ObjectType::kFont && size >= static_cast<int>(sizeof(LOGFONT))) {
        *static_cast<LOGFONT*>(out) = o->logfont;
        return sizeof(LOGFONT);
    }
    return 0;
}

int GetScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int GetScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

// --- Regions ------------------------------------------------------------------------------

namespace {

// Gives the region inside the object, so writing through the pointer changes what the handle
// means. The shared reference is dropped on return; only the table's entry keeps the region alive,
// so the pointer must not be used after the region's handle is deleted.
QRegion* RegionOf(const CRgn* rgn) {
    auto o = rgn ? Lookup(rgn->m_hObject, ObjectType::kRegion) : nullptr;
    return o ? &o->region : nullptr;
}

int Complexity(const QRegion& r) {
    if (r.isEmpty()) return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Shared end of the Create functions: a wrapper that already holds a region refuses a new one, so
// the old handle is not lost.
BOOL NewRegion(CRgn* rgn, const QRegion& region) {
    if (rgn->m_hObject) return FALSE;
    auto o = std::make_shared<GdiObject>();
    o->type = ObjectType::kRegion;
    o->region = region;
    rgn->m_hObject = AddObject(o);
    return TRUE;
}

}  // namespace

BOOL CRgn::CreateRectRgn(int l, int t, int r, int b) {
    // RECT edges on the right and bottom are exclusive while QRect's second corner is inclusive,
    // hence the -1: (0, 0, 10, 5) becomes corners (0, 0) and (9, 4). Swapped corners are sorted
    // first. Equal edges give an empty region, which FrameRgn uses to get a handle it then fills.
    return NewRegion(this, QRegion(QRect(QPoint(std::min(l, r), std::min(t, b)), QPoint(std::max(l, r) - 1, std::max(t, b) - 1))));
}
BOOL CRgn::CreateRectRgnIndirect(const RECT* rect) {
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : FALSE;
}
BOOL CRgn::CreateEllipticRgn(int l, int t, int r, int b) {
    return NewRegion(this, QRegion(QRect(l, t, r - l, b - t), QRegion::Ellipse));
}
BOOL CRgn::CreatePolygonRgn(const POINT* points, int count, int fill_mode) {
    if (!points || count < 3) return FALSE;
    QPolygon polygon;
    for (int i = 0; i < count; ++i) polygon << QPoint(points[i].x, points[i].y);
    return NewRegion(this, QRegion(polygon, fill_mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill));
}
BOOL CRgn::CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
    QPainterPath path;
    // w and h are the full axes of the corner ellipse, and Qt wants radii, so each is halved.
    path.addRoundedRect(QRectF(l, t, r - l, b - t), w / 2.0, h / 2.0);
    return NewRegion(this, QRegion(path.toFillPolygon().toPolygon()));
}
// Stores the result in this region, which must already have been created. It may be one of the
// operands too, because the combination is worked out in full before it is assigned. b may be null
// only for RGN_COPY. The result tells whether the region is empty, one rectangle or more.
int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    QRegion* target = RegionOf(this);
    QRegion* ra = RegionOf(a);
    QRegion* rb = RegionOf(b);
    if (!target || !ra || (mode != RGN_COPY && !rb)) return ERROR;
    switch (mode) {
        case RGN_AND: *target = *ra & *rb; break;
        case RGN_OR: *target = *ra | *rb; break;
        case RGN_XOR: *target = *ra ^ *rb; break;
        case RGN_DIFF: *target = *ra - *rb; break;
        case RGN_COPY: *target = *ra; break;
        default: return ERROR;
    }
    return Complexity(*target);
}
int CRgn::CopyRgn(const CRgn* source) { return CombineRgn(source, nullptr, RGN_COPY); }
int CRgn::OffsetRgn(int dx, int dy) {
    QRegion* r = RegionOf(this);
    if (!r) return ERROR;
    r->translate(dx, dy);
    return Complexity(*r);
}
int CRgn::GetRgnBox(RECT* box) const {
    QRegion* r = RegionOf(this);
    if (!r || !box) return ERROR;
    *box = fw::ui::ToRect(r->boundingRect());
    return Complexity(*r);
}
BOOL CRgn::PtInRegion(int x, int y) const {
    QRegion* r = RegionOf(this);
    return r && r->contains(QPoint(x, y)) ? TRUE : FALSE;
}
BOOL CRgn::RectInRegion(const RECT* rect) const {
    QRegion* r = RegionOf(this);
    return r && rect && r->intersects(fw::ui::ToQRect(*rect)) ? TRUE : FALSE;
}
BOOL CRgn::SetRectRgn(int l, int t, int r, int b) {
    QRegion* region = RegionOf(this);
    if (!region) return FALSE;
    *region = QRegion(QRect(l, t, r - l, b - t));
    return TRUE;
}

// Adds a region, in client coordinates, to what the next paint must redraw; a null region means
// the whole window. Parts outside the client area are cut off, so they do not keep the window
// waiting for a paint. The erase flag is only ever set here, so a call without erase does not
// cancel an earlier request. The record's lock covers just these changes and is released before
// the paint is announced.
BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
    if (!region) return ::InvalidateRect(hwnd, nullptr, erase);
    auto o = Lookup(region, ObjectType::kRegion);
    auto record = fw::ui::Find(hwnd);
    if (!o || !record) return FALSE;
    {
        std::lock_guard guard(record->lock);
        record->invalid += o->region & QRect(QPoint(0, 0), record->rect.size());
        if (erase) record->erase_pending = true;
    }
    fw::ui::NotePaintPending();
    return TRUE;
}

int CWnd::GetUpdateRgn(CRgn* region, BOOL) {
    auto record = fw::ui::Find(m_hWnd);
    QRegion* target = RegionOf(region);
    if (!record || !target) return ERROR;
    std::lock_guard guard(record->lock);
    *target = record->invalid;
    return Complexity(*target);
}

void CWnd::ValidateRgn(CRgn* region) {
    auto record = fw::ui::Find(m_hWnd);
    QRegion* r = RegionOf(region);
    if (!record) return;
    std::lock_guard guard(record->lock);
    // A null region, or one that was not created, validates the whole window.
    if (r) {
        record->invalid -= *r;
    } else {
        record->invalid = QRegion();
    }
}

// --- Device contexts ----------------------------------------------------------------------

struct TempObjectDeleter {
    void operator()(CGdiObject* object) const {
        // Wrappers made by TempWrapper only borrow their handle. Without this line the CGdiObject
        // destructor would delete the pen, brush, font or bitmap that somebody else owns.
        object->m_hObject = nullptr;
        delete object;
    }
};

// What SaveDC keeps. The selected bitmap, the current position and an open path are not part of
// it, so RestoreDC leaves them as they are. clip keeps the difference between no clip at all and
// an empty one, which lets nothing through.
struct SavedState {
    HGDIOBJ pen, brush, font;
    COLORREF text, bk;
    int bk_mode, rop2, poly_fill;
    UINT align;
    QPoint viewport, brush_origin;
    std::optional<QRegion> clip;
};

// Everything a context remembers between calls. viewport is the offset from logical to device
// coordinates; clip, paint_region and dirty are in device coordinates. dirty gathers what has been
// drawn on a window and not yet shown. temps owns the wrappers returned by SelectObject and the
// GetCurrent functions, so those pointers last as long as the context.
struct CDCState {
    enum class Kind { kNone, kWindow, kMemory };
    Kind kind = Kind::kNone;
    HWND hwnd = nullptr;
    bool in_paint = false;
    bool overlay = false;  // drawing goes to the window's overlay
    QRegion paint_region;
    HBITMAP bitmap = nullptr;
    HGDIOBJ pen = Stock(BLACK_PEN);
    HGDIOBJ brush = Stock(WHITE_BRUSH);
    HGDIOBJ font = Stock(DEFAULT_GUI_FONT);
    COLORREF text = RGB(0, 0, 0);
    COLORREF bk = RGB(255, 255, 255);
    int bk_mode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int poly_fill = ALTERNATE;
    UINT align = TA_LEFT | TA_TOP;
    QPoint viewport;
    QPoint brush_origin;
    QPoint position;
    std::optional<QRegion> clip;  // device coordinates
    bool in_path = false;
    QPainterPath path;
    std::vector<SavedState> saved;
    QRegion dirty;
    std::map<HGDIOBJ, std::unique_ptr<CGdiObject, TempObjectDeleter>> temps;
};

namespace {

// Guards the map from handles to contexts. The map holds plain pointers: each CDC enters itself in
// its constructor and leaves in its destructor.
std::mutex g_dc_lock;
std::unordered_map<std::uintptr_t, CDC*> g_dcs;
std::uintptr_t g_next_dc = 0x100;

// Where a context's drawing lands: an image in memory row order, perhaps upside down.
struct Target {
    QImage image;          // a view (bitmap) or the surface itself
    QImage* live = nullptr;  // the surface or overlay image to draw on, when not a view
    QImage* xor_layer = nullptr;
    bool flipped = false;
    int bpp = 32;
    const std::vector<RGBQUAD>* palette = nullptr;
    bool window = false;
    QImage& Image() { return live ? *live : image; }
};

// Finds where drawing goes now, or nothing when it can go nowhere: a memory context without a
// bitmap or with one under 8 bits, a window that is gone or has no picture yet, or a call off the
// UI thread. A bitmap target views the bitmap's own memory and palette, so it must not be kept
// past the drawing call. A window without its own surface is drawn on its overlay, as is a context
// marked for it.
std::optional<Target> TargetOf(CDCState& s) {
    Target t;
    if (s.kind == CDCState::Kind::kMemory) {
        auto o = Lookup(s.bitmap, ObjectType::kBitmap);
        if (!o || !o->bitmap) return std::nullopt;
        auto& b = *o->bitmap;
        if (b.bpp < 8) return std::nullopt;
        t.image = ViewOf(b);
        t.flipped = !b.top_down;
        t.bpp = b.bpp;
        t.palette = &b.colours;
        return t;
    }
    if (s.kind == CDCState::Kind::kWindow) {
        if (!fw::IsUiThread()) return std::nullopt;
        auto record = fw::ui::Find(s.hwnd);
        if (!record) return std::nullopt;
        t.window = true;
        if (s.overlay || !record->has_surface) {
            auto* overlay = fw::ui::OverlayOf(record);
            if (!overlay) return std::nullopt;
            overlay->Fit();
            t.live = &overlay->normal;
            t.xor_layer = &overlay->xor_layer;
        } else {
            if (record->surface.isNull()) return std::nullopt;
            t.live = &record->surface;
        }
        return t;
    }
    return std::nullopt;
}

// A colour as the target stores it: for 8-bit targets the nearest palette index, as grey.
QColor TargetColour(const Target& t, COLORREF c) {
    // A high byte of 1 in the COLORREF means the low byte is already a palette index. Any other
    // colour is matched by least squared distance, and the first of equal entries wins. With black
    // at 0 and white at 1, RGB(200, 200, 200) is 120000 from black and 9075 from white, so index 1
    // is returned as the grey (1, 1, 1). Without a palette the index is 0.
    if (t.bpp != 8) return ToQColor(c & 0x00FFFFFF);
    int index = 0;
    if ((c & 0xFF000000u) == 0x01000000u) {
        index = c & 0xFF;
    } else if (t.palette && !t.palette->empty()) {
        int best = INT32_MAX;
        for (std::size_t i = 0; i < t.palette->size(); ++i) {
            const RGBQUAD& q = (*t.palette)[i];
            const int dr = q.rgbRed - GetRValue(c), dg = q.rgbGreen - GetGValue(c), db = q.rgbBlue - GetBValue(c);
            const int d = dr * dr + dg * dg + db * db;
            if (d < best) {
                best = d;
                index = static_cast<int>(i);
            }
        }
    }
    return QColor(index, index, index);
}

// The same choice as TargetColour, but as the raw value Combine works with. COLORREF keeps red in
// its low byte and Qt in the third, so the bytes are put in order: RGB(1, 2, 3) gives 0xFF010203.
std::uint32_t PixelValue(const Target& t, COLORREF c) {
    if (t.bpp == 8) return static_cast<std::uint32_t>(TargetColour(t, c).red());
    return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

QBrush MakeBrush(const Target& t, const GdiObject* brush, QPoint origin) {
    if (!brush || brush->brush_style == BS_NULL) return Qt::NoBrush;
    if (brush->brush_style == BS_PATTERN && !brush->pattern.isNull()) {
        QBrush b(t.bpp == 8 ? brush->pattern.convertToFormat(QImage::Format_Grayscale8) : brush->pattern);
        // Moves the tiling so that a corner of the pattern falls on the brush origin. For 8-bit
        // targets the pattern was reduced to grey just above, since such an image holds a single
        // byte for each pixel.
        b.setTransform(QTransform::fromTranslate(origin.x(), origin.y()));
        return b;
    }
    if (brush->brush_style == BS_HATCHED) {
        static const Qt::BrushStyle kHatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                                  Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        return QBrush(TargetColour(t, brush->colour), kHatches[brush->hatch]);
    }
    return QBrush(TargetColour(t, brush->colour));
}

QPen MakePen(const Target& t, const GdiObject* pen) {
    if (!pen || pen->pen_style == PS_NULL) return Qt::NoPen;
    QPen p(TargetColour(t, pen->colour));
    p.setWidth(pen->pen_width);
    // Flat caps keep dashes and line ends at their computed length; Qt's default square cap would
    // add half a pen width at both ends.
    p.setCapStyle(Qt::FlatCap);
    p.setJoinStyle(Qt::MiterJoin);
    if (!pen->pen_dashes.empty()) {
        p.setDashPattern(QVector<qreal>(pen->pen_dashes.begin(), pen->pen_dashes.end()));
        return p;
    }
    switch (pen->pen_style) {
        // Qt multiplies dash lengths by the pen width, so dividing here keeps these two styles
        // constant in pixels: with width 2 the dash is 3 units, 6 pixels, and the gap 1 unit, 2
        // pixels.
        case PS_DASH: p.setDashPattern({6.0 / pen->pen_width, 2.0 / pen->pen_width}); break;
        case PS_DOT: p.setDashPattern({1.0 / pen->pen_width, 1.0 / pen->pen_width}); break;
        case PS_DASHDOT: p.setDashPattern({6.0, 2.0, 1.0, 2.0}); break;
        case PS_DASHDOTDOT: p.setDashPattern({6.0, 2.0, 1.0, 2.0, 1.0, 2.0}); break;
        default: break;
    }
    return p;
}

// The binary raster operation of SetROP2 on one value: the pen P and the target D.
std::uint32_t Rop2(int mode, std::uint32_t p, std::uint32_t d) {
    // Works on all 32 bits, including the top byte, so callers have to settle the alpha of the
    // result or cut it to 8 bits themselves. R2_XORPEN undoes itself: 0xF0 on 0xFF gives 0x0F, and
    // 0xF0 on that gives 0xFF again. An unknown mode acts as a plain copy of the pen.
    switch (mode) {
        case R2_BLACK: return 0;
        case R2_NOTMERGEPEN: return ~(p | d);
        case R2_MASKNOTPEN: return ~p & d;
        case R2_NOTCOPYPEN: return ~p;
        case R2_MASKPENNOT: return p & ~d;
        case R2_NOT: return ~d;
        case R2_XORPEN: return p ^ d;
        case R2_NOTMASKPEN: return ~(p & d);
        case R2_MASKPEN: return p & d;
        case R2_NOTXORPEN: return ~(p ^ d);
        case R2_NOP: return d;
        case R2_MERGENOTPEN: return ~p | d;
        case R2_MERGEPEN: return p | d;
        case R2_MERGEPENNOT: return p | ~d;
        case R2_WHITE: return 0xFFFFFFFFu;
        default: return p;
    }
}

// The ternary raster operation's truth table applied bitwise to pattern, source and target.
std::uint32_t Rop3(DWORD rop, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
    // The third byte of the code is a table of eight results, indexed by pattern * 4 + source * 2
    // + target for each bit. SRCCOPY has 0xCC there, with bits 2, 3, 6 and 7 set, which are the
    // rows where the source bit is 1, so the four terms add up to s. DSTINVERT has 0x55, the rows
    // where the target bit is 0, which gives ~d.
    const unsigned table = (rop >> 16) & 0xFF;
    std::uint32_t out = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (!((table >> i) & 1)) continue;
        out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return out;
}

bool UsesSource(DWORD rop) {
    const unsigned t = (rop >> 16) & 0xFF;
    // Compares the table's rows that have the source bit set, moved down by two, with the rows
    // that have it clear. If they are equal the source makes no difference. SRCCOPY, 0xCC, gives
    // 0x33 against 0, so it needs a source; PATCOPY, 0xF0, gives 0x30 on both sides, so it does
    // not.
    return ((t >> 2) & 0x33) != (t & 0x33);
}

}  // namespace

// The painting machinery of a context; one per drawing call.
class DcPainter {
public:
    // The target is looked up once, here. Ok must be checked before anything else is called,
    // because T reads the optional without a test.
    DcPainter(CDCState& state) : _s(state), _target(TargetOf(state)) {}
    bool Ok() const { return _target.has_value(); }
    Target& T() { return *_target; }
    int Height() { return T().Image().height(); }

    // Device clip: the context's clip, within the paint region while painting, within the image.
    QRegion Clip() {
        QRegion clip(QRect(0, 0, T().Image().width(), Height()));
        if (_s.in_paint) clip &= _s.paint_region;
        if (_s.clip) clip &= *_s.clip;
        return clip;
    }

    // Prepares a painter for logical coordinates. The order matters: Qt passes a clip region
    // through the transform in force when it is set, and Clip is in device coordinates, so it
    // comes after the flip and before the viewport offset. The flip maps y to height - y, so in a
    // bottom-up bitmap of height 100 the top line lands in memory row 99.
    void Setup(QPainter& p) {
        if (T().flipped) p.setTransform(QTransform(1, 0, 0, -1, 0, Height()));
        p.setClipRegion(Clip());
        p.translate(_s.viewport);
        p.setRenderHint(QPainter::Antialiasing, false);
        // Smoothed text would write values between two palette indexes into an 8-bit target, and
        // these stand for unrelated colours, so smoothing is off there.
        p.setRenderHint(QPainter::TextAntialiasing, T().bpp != 8);
    }

    // Draws a shape with the context's pen and brush and raster operation. `bounds` is the
    // logical area the shape may touch.
    void Shape(const std::function<void(QPainter&)>& draw, QRect bounds, bool pen = true, bool brush = true) {
        auto pen_object = Lookup(_s.pen, ObjectType::kPen);
        auto brush_object = Lookup(_s.brush, ObjectType::kBrush);
        const QPen qpen = pen ? MakePen(T(), pen_object.get()) : QPen(Qt::NoPen);
        const QBrush qbrush = brush ? MakeBrush(T(), brush_object.get(), _s.brush_origin) : QBrush(Qt::NoBrush);
        // A line reaches outside the shape's geometry, so the bounds are widened by the pen width
        // plus one. Too small an area would cut the mask below and leave changed pixels out of the
        // dirty region.
        const int grow = pen_object ? pen_object->pen_width + 1 : 2;
        const QRect device = DeviceRect(bounds.adjusted(-grow, -grow, grow, grow));
        // The usual case needs no knowledge of the old pixels, so Qt draws straight onto the
        // target. Any other mode has to read each pixel, which the mask path below does.
        if (_s.rop2 == R2_COPYPEN) {
            QPainter p(&T().Image());
            Setup(p);
            p.setPen(qpen);
            p.setBrush(qbrush);
            draw(p);
            Dirty(device);
            return;
        }
        // Other raster operations: draw the shape into a mask, then combine pixel by pixel.
        const QRect area = device & QRect(0, 0, T().Image().width(), Height());
        if (area.isEmpty()) return;
        QImage mask(area.size(), QImage::Format_ARGB32);
        mask.fill(Qt::transparent);
        {
            QPainter p(&mask);
            // The mask is in device coordinates, which run top-down whatever the memory order.
            p.translate(-area.topLeft());
            // As in Setup, the clip is set while the painter is still in device coordinates and
            // the viewport offset follows. The flip is missing because Combine does it when it
            // picks the memory row.
            p.setClipRegion(Clip());
            p.translate(_s.viewport);
            p.setRenderHint(QPainter::Antialiasing, false);
            // For 8-bit targets the colours are palette indices as grey, which the mask keeps in red.
            p.setPen(qpen);
            p.setBrush(qbrush);
            draw(p);
        }
        Combine(area, [&](int x, int y, std::uint32_t d) -> std::optional<std::uint32_t> {
            const QRgb m = reinterpret_cast<const QRgb*>(mask.constScanLine(y - area.top()))[x - area.left()];
            // The mask was cleared to transparent, so alpha 0 means the shape did not touch this
            // pixel and the target keeps its value.
            if (qAlpha(m) == 0) return std::nullopt;
            const std::uint32_t pen_value = T().bpp == 8 ? static_cast<std::uint32_t>(qRed(m)) : (m | 0xFF000000u);
            return Rop2(_s.rop2, pen_value, d);
        });
    }

    // Reads and writes device pixels of `area` (device coordinates, top-down) through `op`,
    // which answers the new value or nothing to leave it. Values are palette indices for 8-bit
    // targets, else 0xAARRGGBB.
    void Combine(QRect area, const std::function<std::optional<std::uint32_t>(int, int, std::uint32_t)>& op) {
        const QRegion clip = Clip();
        area &= QRect(0, 0, T().Image().width(), Height());
        if (area.isEmpty()) return;
        QImage& image = T().Image();
        // Callers choose between the overlay's two layers through rop2: anything but R2_COPYPEN
        // goes to the exclusive-or layer. PatBlt, PutPixels and DrawFocusRect therefore switch
        // rop2 to R2_XORPEN for the length of a call, and SetPixel switches it to R2_COPYPEN.
        const bool is_xor_overlay = T().xor_layer && _s.rop2 != R2_COPYPEN;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const int row = T().flipped ? Height() - 1 - y : y;
            for (int x = area.left(); x <= area.right(); ++x) {
                if (!clip.contains(QPoint(x, y))) continue;
                if (T().bpp == 8) {
                    std::uint8_t* px = image.scanLine(row) + x;
                    if (auto v = op(x, y, *px)) *px = static_cast<std::uint8_t>(*v);
                    continue;
                }
                if (is_xor_overlay) {
                    // Over children nothing below is known: keep the exclusive-or itself and apply
                    // it when the overlay is shown.
                    auto* px = reinterpret_cast<QRgb*>(T().xor_layer->scanLine(row)) + x;
                    // The operation is given opaque black as the old value, so with R2_XORPEN it
                    // answers the pen's own colour bits. These are folded into the layer by
                    // exclusive-or: drawing 0xFF0000 once stores it, and drawing it again returns
                    // the layer to 0, which removes a rubber-band line.
                    if (auto v = op(x, y, 0xFF000000u)) *px = (*px ^ (*v & 0x00FFFFFFu)) & 0x00FFFFFFu;
                    continue;
                }
                QRgb current = image.pixel(x, row);
                if (auto v = op(x, y, current)) {
                    std::uint32_t value = *v;
                    // GDI colours carry no alpha, so window pixels are made opaque here; otherwise
                    // the parent would show through what was just drawn.
                    if (T().window) value |= 0xFF000000u;
                    image.setPixel(x, row, image.format() == QImage::Format_ARGB32_Premultiplied ? qPremultiply(value) : value);
                }
            }
        }
        Dirty(area);
    }

    QRect DeviceRect(QRect logical) { return logical.translated(_s.viewport); }
    // Records a changed area, cut to the image. ShowDirty brings it to the screen when the context
    // is released, so a drawing function that skips this leaves its result unseen on a window.
    void Dirty(QRect device) { _s.dirty += device & QRect(0, 0, T().Image().width(), Height()); }

private:
    CDCState& _s;
    std::optional<Target> _target;
};

namespace {

CDCState& St(const CDC* dc) { return *dc->State(); }

// Brings drawing done outside a paint to the screen and then forgets it. While painting nothing is
// done, because the paint context asks for the update itself when it ends. The choice between
// repainting the overlay and showing the surface follows the same rule as TargetOf, and the two
// have to stay in step.
void ShowDirty(CDCState& s) {
    if (s.kind != CDCState::Kind::kWindow || s.in_paint || s.dirty.isEmpty() || !fw::IsUiThread()) return;
    auto record = fw::ui::Find(s.hwnd);
    if (record) {
        if (record->overlay && (s.overlay || !record->has_surface)) {
            record->overlay->repaint(s.dirty);
        } else {
            fw::ui::ShowNow(s.hwnd, s.dirty);
        }
    }
    s.dirty = QRegion();
}

}  // namespace

// Every context gets a handle at once, even before it is tied to a window or bitmap, so m_hDC can
// always be given to the handle functions. Handles count upwards and are not given out again.
CDC::CDC() : _state(std::make_unique<CDCState>()) {
    std::lock_guard guard(g_dc_lock);
    m_hDC = reinterpret_cast<HDC>(g_next_dc++);
    g_dcs[reinterpret_cast<std::uintptr_t>(m_hDC)] = this;
}

CDC::~CDC() {
    // Must come before the context leaves the map and its state goes, since this is the last
    // chance to show what was drawn on a window.
    ReleaseWindow();
    std::lock_guard guard(g_dc_lock);
    g_dcs.erase(reinterpret_cast<std::uintptr_t>(m_hDC));
}

// A context and its handle belong together for life: Attach refuses foreign handles, and Detach
// returns the handle without giving anything up.
BOOL CDC::Attach(HDC) { return FALSE; }
HDC CDC::Detach() { return m_hDC; }

// The lock covers the search only. The pointer is plain, so it is good only while the owner keeps
// the context alive; the deleted or unknown handle gives null.
CDC* CDC::FromHandle(HDC dc) {
    std::lock_guard guard(g_dc_lock);
    auto it = g_dcs.find(reinterpret_cast<std::uintptr_t>(dc));
    return it == g_dcs.end() ? nullptr : it->second;
}

// Turns this context into a memory one after showing any pending window drawing. It starts without
// a bitmap, so drawing calls fail until one of at least 8 bits is selected. Pens, colours and the
// rest keep their values.
BOOL CDC::CreateCompatibleDC(CDC*) {
    auto& s = St(this);
    ReleaseWindow();
    s.kind = CDCState::Kind::kMemory;
    s.bitmap = nullptr;
    return TRUE;
}

BOOL CDC::DeleteDC() {
    auto& s = St(this);
    ReleaseWindow();
    s.kind = CDCState::Kind::kNone;
    s.bitmap = nullptr;
    return TRUE;
}

BOOL CDC::AttachWindow(HWND hwnd, bool in_paint) {
    auto record = fw::ui::Find(hwnd);
    if (!record) return FALSE;
    auto& s = St(this);
    s.kind = CDCState::Kind::kWindow;
    s.hwnd = hwnd;
    s.in_paint = in_paint;
    // The window's own font becomes the selected one, so text drawn without choosing a font
    // matches the control.
    if (record->font) s.font = record->font;
    // Outside painting, a window whose children are not clipped draws over them.
    bool has_visible_child = false;
    for (HWND child : record->children) has_visible_child |= ::IsWindowVisible(child) != 0;
    // Drawing on the window's surface would stay hidden behind its children. The overlay is used
    // only when all three conditions hold: outside a paint, with a visible child, and without
    // WS_CLIPCHILDREN, which asks for the children to be left alone.
    s.overlay = !in_paint && has_visible_child && !(record->style & WS_CLIPCHILDREN);
    return TRUE;
}

void CDC::ReleaseWindow() {
    auto& s = St(this);
    if (s.kind == CDCState::Kind::kWindow) ShowDirty(s);
}

namespace {

template <typename T>
T* TempWrapper(CDCState& s, HGDIOBJ handle) {
    if (!handle) return nullptr;
    // One wrapper is kept for each handle, so asking twice gives the same pointer and code that
    // stores it to select it back later may do so while the context lives. The cast at the end
    // relies on a handle keeping its type for good, which holds because handle values are not
    // reused.
    auto& slot = s.temps[handle];
    if (!slot) {
        auto* wrapper = new T;
        wrapper->m_hObject = handle;
        slot.reset(wrapper);
    }
    return static_cast<T*>(slot.get());
}

}  // namespace

// Stores the handle without taking ownership, so the object must outlive its selection. A bitmap
// goes only into a memory context. The first bitmap selected has no predecessor, so null is
// returned although the selection worked. A region is copied into the clip, and the return value
// is then its complexity, not a handle, which is why the wrapper overload below gives null for
// regions.
HGDIOBJ CDC::SelectObject(HGDIOBJ object) {
    auto& s = St(this);
    auto o = Lookup(object);
    if (!o) return nullptr;
    HGDIOBJ old = nullptr;
    switch (o->type) {
        case ObjectType::kPen: old = s.pen; s.pen = object; break;
        case ObjectType::kBrush: old = s.brush; s.brush = object; break;
        case ObjectType::kFont: old = s.font; s.font = object; break;
        case ObjectType::kBitmap:
            if (s.kind != CDCState::Kind::kMemory) return nullptr;
            old = s.bitmap;
            s.bitmap = object;
            break;
        case ObjectType::kRegion:
            s.clip = o->region;
            return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(Complexity(o->region)));
    }
    return old;
}

CGdiObject* CDC::SelectObject(CGdiObject* object) {
    if (!object) return nullptr;
    // The object is looked up to learn its type, since the previous object returned is of the same
    // type and needs the matching wrapper.
    auto o = Lookup(object->m_hObject);
    if (!o) return nullptr;
    HGDIOBJ old = SelectObject(object->m_hObject);
    switch (o->type) {
        case ObjectType::kPen: return TempWrapper<CPen>(St(this), old);
        case ObjectType::kBrush: return TempWrapper<CBrush>(St(this), old);
        case ObjectType::kFont: return TempWrapper<CFont>(St(this), old);
        case ObjectType::kBitmap: return TempWrapper<CBitmap>(St(this), old);
        default: return nullptr;
    }
}

CPen* CDC::SelectObject(CPen* pen) { return static_cast<CPen*>(SelectObject(static_cast<CGdiObject*>(pen))); }
CBrush* CDC::SelectObject(CBrush* brush) { return static_cast<CBrush*>(SelectObject(static_cast<CGdiObject*>(brush))); }
CFont* CDC::SelectObject(CFont* font) { return static_cast<CFont*>(SelectObject(static_cast<CGdiObject*>(font))); }
CBitmap* CDC::SelectObject(CBitmap* bitmap) { return static_cast<CBitmap*>(SelectObject(static_cast<CGdiObject*>(bitmap))); }
int CDC::SelectObject(CRgn* region) { return SelectClipRgn(region); }

CGdiObject* CDC::SelectStockObject(int which) {
    HGDIOBJ stock = Stock(which);
    auto o = Lookup(stock);
    if (!o) return nullptr;
    HGDIOBJ old = SelectObject(stock);
    switch (o->type) {
        case ObjectType::kPen: return TempWrapper<CPen>(St(this), old);
        case ObjectType::kBrush: return TempWrapper<CBrush>(St(this), old);
        case ObjectType::kFont: return TempWrapper<CFont>(St(this), old);
        default: return nullptr;
    }
}

CFont* CDC::GetCurrentFont() const { return TempWrapper<CFont>(St(this), St(this).font); }
CBitmap* CDC::GetCurrentBitmap() const { return TempWrapper<CBitmap>(St(this), St(this).bitmap); }

COLORREF CDC::SetBkColor(COLORREF colour) { return std::exchange(St(this).bk, colour); }
COLORREF CDC::GetBkColor() const { return St(this).bk; }
int CDC::SetBkMode(int mode) { return std::exchange(St(this).bk_mode, mode); }
int CDC::GetBkMode() const { return St(this).bk_mode; }
COLORREF CDC::SetTextColor(COLORREF colour) { return std::exchange(St(this).text, colour); }
COLORREF CDC::GetTextColor() const { return St(this).text; }
int CDC::SetROP2(int mode) { return std::exchange(St(this).rop2, mode); }
int CDC::GetROP2() const { return St(this).rop2; }
UINT CDC::SetTextAlign(UINT flags) { return std::exchange(St(this).align, flags); }
int CDC::SetPolyFillMode(int mode) { return std::exchange(St(this).poly_fill, mode); }

CPoint CDC::SetViewportOrg(int x, int y) {
    const QPoint old = std::exchange(St(this).viewport, QPoint(x, y));
    return CPoint(old.x(), old.y());
}
CPoint CDC::OffsetViewportOrg(int dx, int dy) {
    const QPoint old = St(this).viewport;
    St(this).viewport += QPoint(dx, dy);
    return CPoint(old.x(), old.y());
}
CPoint CDC::GetViewportOrg() const { return CPoint(St(this).viewport.x(), St(this).viewport.y()); }
CPoint CDC::SetBrushOrg(int x, int y) {
    const QPoint old = std::exchange(St(this).brush_origin, QPoint(x, y));
    return CPoint(old.x(), old.y());
}

// Returns the depth of the stack, which is also the level RestoreDC takes: the first save gives 1.
int CDC::SaveDC() {
    auto& s = St(this);
    s.saved.push_back(SavedState{s.pen, s.brush, s.font, s.text, s.bk, s.bk_mode, s.rop2, s.poly_fill, s.align,
                                 s.viewport, s.brush_origin, s.clip});
    return static_cast<int>(s.saved.size());
}

// A positive number names a level and a negative one counts back from the newest. With three
// saves, -1 gives 3 + (-1) + 1 = 3, the newest, and 1 goes back to the first and drops all three.
// Levels outside the stack change nothing.
BOOL CDC::RestoreDC(int saved) {
    auto& s = St(this);
    const int count = static_cast<int>(s.saved.size());
    const int level = saved < 0 ? count + saved + 1 : saved;
    if (level < 1 || level > count) return FALSE;
    // Taken as a copy because the next line removes this very entry from the vector.
    const SavedState st = s.saved[static_cast<std::size_t>(level - 1)];
    s.saved.resize(static_cast<std::size_t>(level - 1));
    s.pen = st.pen;
    s.brush = st.brush;
    s.font = st.font;
    s.text = st.text;
    s.bk = st.bk;
    s.bk_mode = st.bk_mode;
    s.rop2 = st.rop2;
    s.poly_fill = st.poly_fill;
    s.align = st.align;
    s.viewport = st.viewport;
    s.brush_origin = st.brush_origin;
    s.clip = st.clip;
    return TRUE;
}

int CDC::GetDeviceCaps(int index) const {
    auto& s = St(this);
    int bpp = 32, width = GetScreenWidth(), height = GetScreenHeight();
    // A memory context reports the size and depth of its selected bitmap; without one, and for
    // windows, the screen's size and 32 bits are used.
    if (s.kind == CDCState::Kind::kMemory) {
        if (auto o = Lookup(s.bitmap, ObjectType::kBitmap)) {
            bpp = o->bitmap->bpp;
            width = o->bitmap->width;
            height = o->bitmap->height;
        }
    }
    switch (index) {
        case HORZRES: return width;
        case VERTRES: return height;
        case BITSPIXEL: return bpp;
        case PLANES: return 1;
        case NUMCOLORS: return -1;
        case RASTERCAPS: return 0;  // never a palette device
        case LOGPIXELSX:
        case LOGPIXELSY: return 96;
        case SIZEPALETTE: return 0;
        case NUMRESERVED: return 20;
        default: return 0;
    }
}

namespace {

// The clip in force, or an empty region when there is nothing to draw on. In that case the
// visibility tests answer FALSE, and narrowing the clip leaves it empty.
QRegion DeviceClipOf(CDCState& s) {
    DcPainter painter(s);
    if (!painter.Ok()) return QRegion();
    return painter.Clip();
}

}  // namespace

int CDC::IntersectClipRect(int l, int t, int r, int b) {
    auto& s = St(this);
    // Without a clip of its own the context starts from all it can draw on. The rectangle is moved
    // to device coordinates now, so a later change of the viewport does not move the clip.
    const QRegion current = s.clip ? *s.clip : DeviceClipOf(s);
    s.clip = current & QRect(l, t, r - l, b - t).translated(s.viewport);
    return Complexity(*s.clip);
}

int CDC::ExcludeClipRect(int l, int t, int r, int b) {
    auto& s = St(this);
    const QRegion current = s.clip ? *s.clip : DeviceClipOf(s);
    s.clip = current - QRect(l, t, r - l, b - t).translated(s.viewport);
    return Complexity(*s.clip);
}

// The region is taken as device coordinates and not shifted by the viewport, unlike the rectangles
// of IntersectClipRect. A null region with RGN_COPY removes the clip; with any other mode it is an
// error. The region is copied, so the caller may delete it afterwards.
int CDC::SelectClipRgn(CRgn* region, int mode) {
    auto& s = St(this);
    QRegion* r = RegionOf(region);
    if (!r) {
        if (mode != RGN_COPY) return ERROR;
        s.clip.reset();
        return SIMPLEREGION;
    }
    const QRegion current = s.clip ? *s.clip : DeviceClipOf(s);
    switch (mode) {
        case RGN_AND: s.clip = current & *r; break;
        case RGN_OR: s.clip = current | *r; break;
        case RGN_XOR: s.clip = current ^ *r; break;
        case RGN_DIFF: s.clip = current - *r; break;
        default: s.clip = *r; break;
    }
    return Complexity(*s.clip);
}

int CDC::GetClipBox(RECT* rect) const {
    auto& s = St(this);
    const QRegion clip = DeviceClipOf(s);
    // The clip is kept in device coordinates, so the viewport is taken off again to give the
    // caller logical ones.
    if (rect) *rect = fw::ui::ToRect(clip.boundingRect().translated(-s.viewport));
    return Complexity(clip);
}

BOOL CDC::PtVisible(int x, int y) const {
    auto& s = St(this);
    return DeviceClipOf(s).contains(QPoint(x, y) + s.viewport) ? TRUE : FALSE;
}

BOOL CDC::RectVisible(const RECT* rect) const {
    auto& s = St(this);
    return rect && DeviceClipOf(s).intersects(fw::ui::ToQRect(*rect).translated(s.viewport)) ? TRUE : FALSE;
}

// --- Shapes -------------------------------------------------------------------------------

CPoint CDC::MoveTo(int x, int y) {
    auto& s = St(this);
    const QPoint old = std::exchange(s.position, QPoint(x, y));
    // While a path is open the move starts a new figure in it. The current position is updated in
    // either case, so drawing after the path goes on from there.
    if (s.in_path) s.path.moveTo(x, y);
    return CPoint(old.x(), old.y());
}

CPoint CDC::GetCurrentPosition() const { return CPoint(St(this).position.x(), St(this).position.y()); }

BOOL CDC::LineTo(int x, int y) {
    auto& s = St(this);
    const QPoint from = s.position;
    // The position moves before any test of the target, so a line that cannot be drawn still
    // leaves the next one starting in the right place.
    s.position = QPoint(x, y);
    if (s.in_path) {
        s.path.lineTo(x, y);
        return TRUE;
    }
    DcPainter painter(s);
    if (!painter.Ok()) return FALSE;
    // The end point is not drawn, as on the system we speak for.
    painter.Shape([&](QPainter& p) {
        if (from == QPoint(x, y)) return;
        QPainterPath path;
        path.moveTo(from);
        path.lineTo(QPointF(x, y));
        p.setClipRect(QRect(from, QPoint(x, y)).normalized().adjusted(-64, -64, 64, 64), Qt::IntersectClip);
        const QLineF line(from, QPointF(x, y));
        // Pulls the end back by one pixel along the line. From (0, 0) to (10, 0) the length is 10,
        // the fraction 0.9 and the last point (9, 0). A line of length 1 gives fraction 0 and
        // draws just its first pixel; the outer max keeps the divisor from being 0.
        const QPointF end = line.pointAt(std::max(0.0, (line.length() - 1.0) / std::max(line.length(), 1.0)));
        p.drawLine(QLineF(from, end));
    }, QRect(from, QPoint(x, y)).normalized(), true, false);
    return TRUE;
}

// Built from LineTo, so it works inside a path and leaves the position at the last point. Each
// segment leaves out its end, which the next one draws as its start, so joints are not drawn
// twice, which an exclusive-or pen would show as gaps.
BOOL CDC::Polyline(const POINT* points, int count) {
    if (!points || count < 2) return FALSE;
    MoveTo(points[0].x, points[0].y);
    for (int i = 1; i < count; ++i) LineTo(points[i].x, points[i].y);
    return TRUE;
}

namespace {

QPolygon ToPolygon(const POINT* points, int count) {
    QPolygon polygon;
    for (int i = 0; i < count; ++i) polygon << QPoint(points[i].x, points[i].y);
    return polygon;
}

}  // namespace

BOOL CDC::Polygon(const POINT* points, int count) {
    auto& s = St(this);
    if (!points || count < 2) return FALSE;
    const QPolygon polygon = ToPolygon(points, count);
    if (s.in_path) {
        s.path.addPolygon(polygon);
        s.path.closeSubpath();
        return TRUE;
    }
    DcPainter painter(s);
    if (!painter.Ok()) return FALSE;
    // The polygon is closed by Qt, and its bounding box is enough for the bounds because Shape
    // adds room for the pen.
    painter.Shape([&](QPainter& p) { p.drawPolygon(polygon, s.poly_fill == WINDING ? Qt::WindingFill : Qt::OddEvenFill); },
                  polygon.boundingRect());
    return TRUE;
}

BOOL CDC::PolyPolygon(const POINT* points, const int* counts, int polygons) {
    if (!points || !counts) return FALSE;
    const POINT* p = points;
    for (int i = 0; i < polygons; ++i) {
        // The result is ignored: a polygon that is refused for having fewer than two points still
        // uses up its points, so the following ones stay aligned.
        Polygon(p, counts[i]);
        p += counts[i];
    }
    return TRUE;
}

BOOL CDC::Rectangle(int l, int t, int r, int b) {
    auto& s = St(this);
    // The right and bottom edges do not belong to the rectangle, so the inclusive corner is one
    // less: (0, 0, 10, 10) covers pixels 0 to 9.
    const QRect rect = QRect(QPoint(l, t), QPoint(r - 1, b - 1)).normalized();
    if (s.in_path) {
        s.path.addRect(rect);
        return TRUE;
    }
    DcPainter painter(s);
    if (!painter.Ok()) return FALSE;
    painter.Shape([&](QPainter& p) {
        // The outline lies inside the rectangle.
        const QPen pen = p.pen();
        if (p.brush().style() != Qt::NoBrush) p.fillRect(rect, p.brush());
        if (pen.style() != Qt::NoPen) {
            const int w = std::max(1, pen.width());
            QPen inner = pen;
            inner.setWidth(w);
            p.setPen(inner);
            p.setBrush(Qt::NoBrush);
            const int half = w / 2;
            // drawRect puts the pen's centre on the edge and reaches one pixel past the width, so
            // the rectangle is shrunk to hold the outline. With width 1 only the far sides move,
            // by 1. With width 3 on pixels 0 to 9 the line centres fall on 1 and 8, covering 0 to
            // 2 and 7 to 9.
            p.drawRect(rect.adjusted(half, half, -(w - half), -(w - half)));
        }
    }, rect);
    return TRUE;
}

BOOL CDC::RoundRect(int l, int t, int r, int b, int w, int h) {
    auto& s = St(this);
    const QRect rect(l, t, r - l, b - t);
    if (s.in_path) {
        s.path.addRoundedRect(rect, w / 2.0, h / 2.0);
        return TRUE;
    }
    DcPainter painter(s);
    if (!painter.Ok()) return FALSE;
    // One pixel less in width and height, because Qt's outline ends one pixel beyond the given
    // size while GDI's right and bottom edges are exclusive. w and h are full axes, hence the
    // halves.
    painter.Shape([&](QPainter& p) { p.drawRoundedRect(rect.adjusted(0, 0, -1, -1), w / 2.0, h / 2.0); }, rect);
    return TRUE;
}

BOOL CDC::Ellipse(int l, int t, int r, int b) {
    auto& s = St(this);
    const QRect rect(l, t, r - l, b - t);
    if (s.in_path) {
        s.path.addEllipse(rect);
        return TRUE;
    }
    DcPainter painter(s);
    if (!painter.Ok()) return FALSE;
    painter.Shape([&](QPainter& p) { p.drawEllipse(rect.adjusted(0, 0, -1, -1)); }, rect);
    return TRUE;
}

// Uses the brush passed in, not the selected one, and ignores the raster operation: the fill goes
// straight through a painter. Swapped edges are put in order first.
void CDC::FillRect(const RECT* rect, CBrush* brush) {
    if (!rect || !brush) return;
    auto& s = St(this);
    DcPainter painter(s);
    if (!painter.Ok()) return;
    auto object = Lookup(brush->m_hObject, ObjectType::kBrush);
    if (!object) return;
    const QRect r = fw::ui::ToQRect(*rect).normalized();
    QPainter p(&painter.T().Image());
    painter.Setup(p);
    p.fillRect(r, MakeBrush(painter.T(), object.get(), s.brush_origin));
    painter.Dirty(painter.DeviceRect(r));
}

void CDC::FillSolidRect(const RECT* rect, COLORREF colour) {
    if (!rect) return;
    auto& s = St(this);
    DcPainter painter(s);
    if (!painter.Ok()) return;
    const QRect r = fw::ui::ToQRect(*rect).normalized();
    QImage& image = painter.T().Image();
    const QImage::Format format = image.format();
    // The direct path needs rows that run top-down and pixels of four bytes in Qt's own order;
    // anything else goes through a painter below. The colour is opaque, so premultiplied and plain
    // formats hold the same value.
    if (!painter.T().flipped && painter.T().bpp != 8 &&
        (format == QImage::Format_ARGB32 || format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32)) {
        // Rows of one opaque colour straight into the picture, within the clip: a view drawing many
        // small pieces pays for no painter each time.
        const QRect device = painter.DeviceRect(r);
        const QRgb value = 0xFF000000u | (TargetColour(painter.T(), colour).rgb() & 0x00FFFFFFu);
        // The loop writes raw memory without further checks, so it depends on Clip being cut to
        // the image. QRect's right edge is inclusive, hence the + 1 in the fill's end.
        for (const QRect& part : painter.Clip() & device) {
            for (int y = part.top(); y <= part.bottom(); ++y) {
                QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                std::fill(line + part.left(), line + part.right() + 1, value);
            }
        }
        painter.Dirty(device);
        s.bk = colour;
        return;
    }
    QPainter p(&image);
    painter.Setup(p);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(r, TargetColour(painter.T(), colour));
    painter.Dirty(painter.DeviceRect(r));
    // Filling leaves the colour as the background colour, on both paths, so opaque text drawn next
    // stands on the same colour.
    s.bk = colour;
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
    const RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, colour);
}

void CDC::FrameRect(const RECT* rect, CBrush* brush) {
    if (!rect || !brush) return;
    const CRect r(*rect);
    // Four strips one pixel thick, inside the rectangle. The corners are filled twice, which a
    // fill without raster operation does not show.
    const RECT edges[] = {{r.left, r.top, r.right, r.top + 1},
                          {r.left, r.bottom - 1, r.right, r.bottom},
                          {r.left, r.top, r.left + 1, r.bottom},
                          {r.right - 1, r.top, r.right, r.bottom}};
    for (const RECT& e : edges) FillRect(&e, brush);
}

void CDC::InvertRect(const RECT* rect) {
    if (!rect) return;
    PatBlt(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, DSTINVERT);
}

void CDC::DrawFocusRect(const RECT* rect) {
    if (!rect) return;
    auto& s = St(this);
    DcPainter painter(s);
    if (!painter.Ok()) return;
    const QRect r = painter.DeviceRect(fw::ui::ToQRect(*rect));
    // A dotted frame by exclusive-or, so that drawing it twice removes it.
    const int saved = s.rop2;
    // On an overlay this steers Combine to the exclusive-or layer; the caller's mode is put back
    // afterwards. It does not affect the values, which the function below computes itself.
    s.rop2 = R2_XORPEN;
    painter.Combine(r, [&](int x, int y, std::uint32_t d) -> std::optional<std::uint32_t> {
        const bool edge = x == r.left() || x == r.right() || y == r.top() || y == r.bottom();
        // Keeps every other pixel by the parity of its device position, so the dots depend on the
        // place and not on the rectangle, and a second call hits the same pixels and removes them.
        if (!edge || ((x + y) & 1)) return std::nullopt;
        if (painter.T().bpp == 8) return d ^ 0xFFu;
        return painter.T().xor_layer ? 0x00FFFFFFu : (d ^ 0x00FFFFFFu);
    });
    s.rop2 = saved;
}

void CDC::Draw3dRect(const RECT* rect, COLORREF top_left, COLORREF bottom_right) {
    if (!rect) return;
    const CRect r(*rect);
    // The top and left lines stop one pixel short, so the top right and bottom left corners take
    // the second colour from the lines drawn after them.
    FillSolidRect(r.left, r.top, r.Width() - 1, 1, top_left);
    FillSolidRect(r.left, r.top, 1, r.Height() - 1, top_left);
    FillSolidRect(r.right - 1, r.top, 1, r.Height(), bottom_right);
    FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, bottom_right);
}

BOOL CDC::DrawEdge(RECT* rect, UINT edge, UINT flags) {
    if (!rect) return FALSE;
    const COLORREF light = fw::ui::ToColorRef(fw::ui::ThemeColour("hover"));
    const COLORREF dark = fw::ui::ToColorRef(fw::ui::ThemeColour("window"));
    const bool raised = (edge & (BDR_RAISEDOUTER | BDR_RAISEDINNER)) != 0;
    CRect r(*rect);
    const COLORREF tl = raised ? light : dark;
    const COLORREF br = raised ? dark : light;
    // The order settles the corners: with all four flags the bottom and right lines are drawn last
    // and overwrite the ends of the first two.
    if (flags & BF_TOP) FillSolidRect(r.left, r.top, r.Width(), 1, tl);
    if (flags & BF_LEFT) FillSolidRect(r.left, r.top, 1, r.Height(), tl);
    if (flags & BF_BOTTOM) FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, br);
    if (flags & BF_RIGHT) FillSolidRect(r.right - 1, r.top, 1, r.Height(), br);
    // The caller gets back the area inside the edge; it shrinks by one pixel on all sides
    // whichever sides were drawn.
    r.DeflateRect(1, 1);
    *rect = r;
    return TRUE;
}

namespace {

// A brush pattern value at device point (x, y).
std::uint32_t PatternAt(const Target& t, const GdiObject* brush, QPoint origin, int x, int y) {
    if (!brush || brush->brush_style == BS_NULL) return 0;
    if (brush->brush_style == BS_PATTERN && !brush->pattern.isNull()) {
        const int w = brush->pattern.width(), h = brush->pattern.height();
        // C++ keeps the sign in a remainder, so adding the width and reducing again brings points
        // left of or above the origin into the pattern: at distance -3 with width 8, -3 + 8 gives
        // column 5.
        const int px = ((x - origin.x()) % w + w) % w, py = ((y - origin.y()) % h + h) % h;
        const QRgb c = brush->pattern.pixel(px, py);
        return t.bpp == 8 ? PixelValue(t, RGB(qRed(c), qGreen(c), qBlue(c))) : (c | 0xFF000000u);
    }
    return PixelValue(t, brush->colour);
}

}  // namespace

// Combines the selected brush with the target, without a source. Copying a brush that is not
// hatched goes through a painter; everything else is worked out pixel by pixel in Combine.
// Negative sizes extend to the left or up and are put in order first.
BOOL CDC::PatBlt(int x, int y, int w, int h, DWORD rop) {
    auto& s = St(this);
    DcPainter painter(s);
    if (!painter.Ok()) return FALSE;
    auto brush = Lookup(s.brush, ObjectType::kBrush);
    const QRect r = painter.DeviceRect(QRect(x, y, w, h).normalized());
    if (rop == PATCOPY && brush && brush->brush_style != BS_HATCHED) {
        QPainter p(&painter.T().Image());
        painter.Setup(p);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(x, y, w, h).normalized(), MakeBrush(painter.T(), brush.get(), s.brush_origin));
        painter.Dirty(r);
        return TRUE;
    }
    const int saved = s.rop2;
    // Only these two codes can be stored as an exclusive-or, so only for them is Combine sent to
    // that layer of the overlay.
    if (painter.T().xor_layer && (rop == PATINVERT || rop == DSTINVERT)) s.rop2 = R2_XORPEN;
    painter.Combine(r, [&](int px, int py, std::uint32_t d) -> std::optional<std::uint32_t> {
        const std::uint32_t pattern = PatternAt(painter.T(), brush.get(), s.brush_origin, px, py);
        if (painter.T().xor_layer && s.rop2 == R2_XORPEN) {
            // On the overlay only the exclusive-or forms are known: keep what they flip.
            return rop == DSTINVERT ? 0x00FFFFFFu : pattern;
        }
        const std::uint32_t v = Rop3(rop, pattern, 0, d);
        // The operation is meant for colours, so the target's alpha byte is kept; for 8-bit
        // targets the result is cut to an index.
        return painter.T().bpp == 8 ? (v & 0xFF) : ((d & 0xFF000000u) | (v & 0x00FFFFFFu));
    });
    s.rop2 = saved;
    return TRUE;
}

BOOL CDC::FillRgn(CRgn* region, CBrush* brush) {
    QRegion* r = RegionOf(region);
    if (!r || !brush) return FALSE;
    auto& s = St(this);
    DcPainter painter(s);
    auto object = Lookup(brush->m_hObject, ObjectType::kBrush);
    if (!painter.Ok() || !object) return FALSE;
    QPainter p(&painter.T().Image());
    painter.Setup(p);
    // Set after Setup, so the region is read as logical coordinates and moves with the viewport,
    // and it narrows the context's clip instead of replacing it.
    p.setClipRegion(*r, Qt::IntersectClip);
    p.fillRect(r->boundingRect(), MakeBrush(painter.T(), object.get(), s.brush_origin));
    painter.Dirty(painter.DeviceRect(r->boundingRect()));
    return TRUE;
}

BOOL CDC::FrameRgn(CRgn* region, CBrush* brush, int w, int h) {
    QRegion* r = RegionOf(region);
    if (!r || !brush) return FALSE;
    // The frame is the region less the region shrunk by w and h.
    QRegion inner = *r;
    // A pixel stays in inner only if its neighbours at distance w to both sides and h above and
    // below are in the region too. For a 10 by 10 square with w and h of 1 this leaves the 8 by 8
    // centre, so the frame is a ring one pixel wide.
    inner &= r->translated(w, 0);
    inner &= r->translated(-w, 0);
    inner &= r->translated(0, h);
    inner &= r->translated(0, -h);
    CRgn frame;
    if (!frame.CreateRectRgn(0, 0, 0, 0)) return FALSE;
    *RegionOf(&frame) = *r - inner;
    return FillRgn(&frame, brush);
}

BOOL CDC::PaintRgn(CRgn* region) {
    auto& s = St(this);
    CBrush current;
    current.m_hObject = s.brush;
    const BOOL ok = FillRgn(region, &current);
    // The wrapper only borrowed the selected brush. Clearing the handle stops its destructor from
    // deleting a brush the context still uses; FillRect at the end of the file does the same with
    // its wrapper.
    current.m_hObject = nullptr;
    return ok;
}

BOOL CDC::InvertRgn(CRgn* region) {
    QRegion* r = RegionOf(region);
    if (!r) return FALSE;
    // The rectangles of a QRegion do not overlap, so each pixel is inverted once and a second call
    // restores the picture.
    for (const QRect& rect : *r) PatBlt(rect.x(), rect.y(), rect.width(), rect.height(), DSTINVERT);
    return TRUE;
}

COLORREF CDC::SetPixel(int x, int y, COLORREF colour) {
    auto& s = St(this);
    DcPainter painter(s);
    if (!painter.Ok()) return CLR_INVALID;
    const QPoint d = QPoint(x, y) + s.viewport;
    const std::uint32_t value = PixelValue(painter.T(), colour);
    const int saved = s.rop2;
    // A pixel is set whatever the drawing mode. On an overlay this also sends it to the normal
    // layer, since any other mode would write the exclusive-or layer.
    s.rop2 = R2_COPYPEN;
    painter.Combine(QRect(d, QSize(1, 1)), [&](int, int, std::uint32_t) -> std::optional<std::uint32_t> { return value; });
    s.rop2 = saved;
    return colour;
}

namespace {

// What the screen shows at a point of a window's client area: the window's own premultiplied
// pixel over what shows through it of the windows it lies in, as a child's pixels that were never
// drawn show its parent. A window that is no child stands on nothing.
QRgb ShownThrough(HWND hwnd, QPoint at, QRgb own) {
    // Climbs from child to parent for as long as the colour collected is not opaque. The lock of
    // each record is held only while its parent and offset are read; at is moved into the parent's
    // coordinates before the parent's surface is tested. The climb ends at a window that is no
    // child, or where a parent has no picture at that point.
    auto record = fw::ui::Find(hwnd);
    while (record && qAlpha(own) < 255) {
        HWND parent = nullptr;
        {
            std::lock_guard lock(record->lock);
            if (!(record->style & WS_CHILD)) break;
            parent = record->parent;
            at += record->rect.topLeft();
        }
        record = fw::ui::Find(parent);
        if (!record || !record->has_surface || record->surface.isNull() || !record->surface.rect().contains(at)) break;
        const QRgb below = record->surface.pixel(at);
        const int through = 255 - qAlpha(own);
        // Premultiplied source-over with rounding. With own alpha 128 the share let through is
        // 127, so a value of 64 over 200 gives 64 + (200 * 127 + 127) / 255 = 164.
        const auto over = [&](int mine, int theirs) { return std::min(255, mine + (theirs * through + 127) / 255); };
        own = qRgba(over(qRed(own), qRed(below)), over(qGreen(own), qGreen(below)), over(qBlue(own), qBlue(below)),
                    over(qAlpha(own), qAlpha(below)));
    }
    return own;
}

}  // namespace

// Points outside the clip give CLR_INVALID, just as a missing target does. An 8-bit pixel is an
// index and is turned into its palette colour; one beyond the palette also gives CLR_INVALID. On a
// window's surface a pixel that is not opaque is first completed with the parents behind it.
COLORREF CDC::GetPixel(int x, int y) const {
    auto& s = St(this);
    DcPainter painter(s);
    if (!painter.Ok()) return CLR_INVALID;
    const QPoint d = QPoint(x, y) + s.viewport;
    if (!painter.Clip().contains(d)) return CLR_INVALID;
    const int row = painter.T().flipped ? painter.Height() - 1 - d.y() : d.y();
    if (painter.T().bpp == 8) {
        const int index = painter.T().Image().constScanLine(row)[d.x()];
        const auto& table = *painter.T().palette;
        if (static_cast<std::size_t>(index) >= table.size()) return CLR_INVALID;
        return RGB(table[static_cast<std::size_t>(index)].rgbRed, table[static_cast<std::size_t>(index)].rgbGreen,
                   table[static_cast<std::size_t>(index)].rgbBlue);
    }
    QRgb c = painter.T().Image().pixel(d.x(), row);
    if (painter.T().window && !painter.T().xor_layer) c = ShownThrough(s.hwnd, d, c);
    c = qUnpremultiply(c);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

BOOL CDC::BeginPath() {
    auto& s = St(this);
    s.in_path = true;
    s.path = QPainterPath();
    // The figure starts at the current position, so a LineTo right after BeginPath has its
    // starting point. Any earlier path is dropped.
    s.path.moveTo(s.position);
    return TRUE;
}

BOOL CDC::EndPath() {
    auto& s = St(this);
    if (!s.in_path) return FALSE;
    s.in_path = false;
    return TRUE;
}

BOOL CDC::AbortPath() {
    auto& s = St(this);
    s.in_path = false;
    s.path = QPainterPath();
    return TRUE;
}

BOOL CDC::CloseFigure() {
    auto& s = St(this);
    if (!s.in_path) return FALSE;
    s.path.closeSubpath();
    return TRUE;
}

namespace {

// Needs a path closed off by EndPath; an open or empty one is refused. Drawing uses up the path,
// so it can be painted once only, and filling and outlining together have to go through
// StrokeAndFillPath. If there is no target the path is kept. The viewport and fill mode are those
// of this moment, not of the time the path was recorded.
BOOL DrawPath(CDCState& s, bool stroke, bool fill) {
    if (s.in_path || s.path.isEmpty()) return FALSE;
    DcPainter painter(s);
    if (!painter.Ok()) return FALSE;
    QPainterPath path = s.path;
    path.setFillRule(s.poly_fill == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    painter.Shape([&](QPainter& p) {
        if (!fill) p.setBrush(Qt::NoBrush);
        if (!stroke) p.setPen(Qt::NoPen);
        p.drawPath(path);
    }, path.boundingRect().toAlignedRect(), stroke, fill);
    s.path = QPainterPath();
    return TRUE;
}

}  // namespace

BOOL CDC::FillPath() { return DrawPath(St(this), false, true); }
BOOL CDC::StrokePath() { return DrawPath(St(this), true, false); }
BOOL CDC::StrokeAndFillPath() { return DrawPath(St(this), true, true); }

BOOL CDC::SelectClipPath(int mode) {
    auto& s = St(this);
    if (s.in_path || s.path.isEmpty()) return FALSE;
    QPainterPath path = s.path;
    path.setFillRule(s.poly_fill == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    // The path holds logical points and the clip is kept in device coordinates, so the viewport is
    // added here. Like drawing, this uses up the path.
    const QRegion region(path.toFillPolygon().toPolygon().translated(s.viewport),
                         s.poly_fill == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    const QRegion current = s.clip ? *s.clip : DeviceClipOf(s);
    switch (mode) {
        case RGN_AND: s.clip = current & region; break;
        case RGN_OR: s.clip = current | region; break;
        case RGN_XOR: s.clip = current ^ region; break;
        case RGN_DIFF: s.clip = current - region; break;
        default: s.clip = region; break;
    }
    s.path = QPainterPath();
    return TRUE;
}

// --- Copies -------------------------------------------------------------------------------

namespace {

// The source's pixels of a logical rectangle, as colours (top row first).
std::optional<QImage> SourcePixels(CDCState& s, QRect logical, bool* indexed, QImage* indices) {
    // The image returned always has the size asked for, and parts outside the source stay
    // transparent, so scaling in PutPixels is not thrown off by a rectangle that hangs over the
    // edge. For an 8-bit source the raw indexes are delivered beside the colours, which lets a
    // copy between 8-bit bitmaps keep them instead of searching for the nearest colour. The result
    // is a copy, so source and target may be the same context.
    DcPainter painter(s);
    if (!painter.Ok()) return std::nullopt;
    const QRect device = logical.translated(s.viewport);
    Target& t = painter.T();
    QImage out(device.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    if (indexed) *indexed = t.bpp == 8;
    if (t.bpp == 8 && indices) {
        *indices = QImage(device.size(), QImage::Format_Grayscale8);
        indices->fill(0);
    }
    const QRect inside = device & QRect(0, 0, t.Image().width(), painter.Height());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const int row = t.flipped ? painter.Height() - 1 - y : y;
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y - device.top()));
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (t.bpp == 8) {
                const int index = t.Image().constScanLine(row)[x];
                // Destination rows and columns count from the corner of the requested rectangle,
                // which may lie outside the image.
                if (indices) indices->scanLine(y - device.top())[x - device.left()] = static_cast<uchar>(index);
                const RGBQUAD q = static_cast<std::size_t>(index) < t.palette->size() ? (*t.palette)[static_cast<std::size_t>(index)] : RGBQUAD{};
                dst[x - device.left()] = qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
            } else {
                const QRgb c = t.Image().pixel(x, row);
                dst[x - device.left()] = t.Image().format() == QImage::Format_ARGB32_Premultiplied ? qUnpremultiply(c) : c;
            }
        }
    }
    return out;
}

// Draws `pixels` (colours, top row first) into the target's logical rectangle `to`, scaled to
// its size by nearest neighbour, combined with the target by `rop`.
bool PutPixels(CDCState& s, QRect to, const QImage& pixels, DWORD rop, const QImage* indices) {
    DcPainter painter(s);
    if (!painter.Ok() || to.isEmpty() || pixels.isNull()) return false;
    Target& t = painter.T();
    const QRect device = painter.DeviceRect(to.normalized());
    const bool mirror_x = to.width() < 0, mirror_y = to.height() < 0;
    auto source_at = [&](int x, int y, bool as_index) -> std::uint32_t {
        // Nearest neighbour by whole numbers: from 2 source pixels to 4 target pixels, offsets 0
        // to 3 give 0, 0, 1, 1. The product is formed in 64 bits so that large sizes do not
        // overflow.
        int sx = static_cast<int>((static_cast<long long>(x - device.left()) * pixels.width()) / device.width());
        int sy = static_cast<int>((static_cast<long long>(y - device.top()) * pixels.height()) / device.height());
        if (mirror_x) sx = pixels.width() - 1 - sx;
        if (mirror_y) sy = pixels.height() - 1 - sy;
        // An 8-bit target prefers the source's own indexes; without them the colour is matched
        // against the target's palette.
        if (as_index) {
            if (indices) return indices->constScanLine(sy)[sx];
            const QRgb c = pixels.pixel(sx, sy);
            return PixelValue(t, RGB(qRed(c), qGreen(c), qBlue(c)));
        }
        return pixels.pixel(sx, sy);
    };
    auto brush = Lookup(s.brush, ObjectType::kBrush);
    // A plain copy to a true-colour target goes through a painter, and source mode makes it
    // replace pixels instead of blending them. The overlay is left out because its two layers are
    // handled below.
    if (rop == SRCCOPY && t.bpp != 8 && !t.xor_layer && !mirror_x && !mirror_y) {
        QPainter p(&t.Image());
        painter.Setup(p);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(to, pixels);
        painter.Dirty(device);
        return true;
    }
    const int saved = s.rop2;
    if (t.xor_layer && (rop == SRCINVERT || rop == PATINVERT)) s.rop2 = R2_XORPEN;
    painter.Combine(device, [&](int x, int y, std::uint32_t d) -> std::optional<std::uint32_t> {
        const bool as_index = t.bpp == 8;
        const std::uint32_t src = source_at(x, y, as_index);
        const std::uint32_t pat = PatternAt(t, brush.get(), s.brush_origin, x, y);
        if (t.xor_layer && s.rop2 == R2_XORPEN) return rop == SRCINVERT ? src : pat;
        // On the overlay the pixels underneath are unknown, so of the operations that are not
        // exclusive-or only a copy can be carried out; others leave the pixel alone.
        if (t.xor_layer) return (rop == SRCCOPY) ? std::optional<std::uint32_t>(src) : std::nullopt;
        const std::uint32_t v = Rop3(rop, pat, src, d);
        if (as_index) return v & 0xFF;
        if (rop == SRCCOPY) return src;
        return (v & 0x00FFFFFFu) | (d & 0xFF000000u);
    });
    s.rop2 = saved;
    return true;
}

}  // namespace

BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, DWORD rop) {
    // A code that ignores the source is a pattern operation and does not need the source context,
    // which may then be null.
    if (!source || !UsesSource(rop)) {
        return PatBlt(x, y, w, h, rop);
    }
    return StretchBlt(x, y, w, h, source, sx, sy, w, h, rop);
}

// Reads the source completely before writing, so scrolling a context onto itself with overlapping
// rectangles works. A size of 0 on the source side is refused, since there is nothing to scale
// from.
BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, int sw, int sh, DWORD rop) {
    if (!UsesSource(rop)) return PatBlt(x, y, w, h, rop);
    if (!source || sw == 0 || sh == 0) return FALSE;
    bool indexed = false;
    QImage indices;
    QRect from = QRect(sx, sy, std::abs(sw), std::abs(sh));
    auto pixels = SourcePixels(St(source), from, &indexed, &indices);
    if (!pixels) return FALSE;
    // The picture is mirrored along an axis only if the signs of source and target size differ;
    // two negative sizes cancel out. The indexes are mirrored as well, as they must match the
    // colours pixel for pixel.
    if ((sw < 0) != (w < 0) || (sh < 0) != (h < 0)) {
        *pixels = pixels->mirrored((sw < 0) != (w < 0), (sh < 0) != (h < 0));
        if (indexed) indices = indices.mirrored((sw < 0) != (w < 0), (sh < 0) != (h < 0));
    }
    // A negative size extends left or up from the point given: x = 100 with w = -40 covers 60 to
    // 99.
    return PutPixels(St(this), QRect(std::min(x, x + w), std::min(y, y + h), std::abs(w), std::abs(h)), *pixels, rop,
                     indexed ? &indices : nullptr)
               ? TRUE
               : FALSE;
}

BOOL CDC::AlphaBlend(int x, int y, int w, int h, CDC* source, int sx, int sy, int sw, int sh, BLENDFUNCTION blend) {
    if (!source || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return FALSE;
    auto& s = St(this);
    DcPainter painter(s);
    if (!painter.Ok()) return FALSE;
    auto pixels = SourcePixels(St(source), QRect(sx, sy, sw, sh), nullptr, nullptr);
    if (!pixels) return FALSE;
    QImage src;
    if (blend.AlphaFormat & AC_SRC_ALPHA) {
        // The source's pixels are premultiplied already.
        src = QImage(pixels->size(), QImage::Format_ARGB32_Premultiplied);
        // The bytes are copied as they are into an image of the premultiplied type. A format
        // conversion would multiply by alpha a second time and darken the edges. Both formats use
        // four bytes for each pixel, so a row is width * 4 bytes.
        for (int row = 0; row < pixels->height(); ++row) {
            std::memcpy(src.scanLine(row), pixels->constScanLine(row), static_cast<std::size_t>(pixels->width()) * 4);
        }
    } else {
        src = pixels->convertToFormat(QImage::Format_RGB32);
    }
    QPainter p(&painter.T().Image());
    painter.Setup(p);
    // The constant alpha applies on top of any alpha in the pixels: 255 leaves them as they are
    // and 128 gives about half.
    p.setOpacity(blend.SourceConstantAlpha / 255.0);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(QRect(x, y, w, h), src);
    painter.Dirty(painter.DeviceRect(QRect(x, y, w, h)));
    return TRUE;
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;
    if (!GetIconPixels(icon, &width, &height, &argb)) return FALSE;
    auto& s = St(this);
    DcPainter painter(s);
    if (!painter.Ok()) return FALSE;
    // The image uses the vector's memory without copying it, so argb has to stay alive and
    // unchanged until the drawing is done.
    const QImage picture(reinterpret_cast<const uchar*>(argb.data()), width, height, width * 4, QImage::Format_ARGB32);
    QPainter p(&painter.T().Image());
    painter.Setup(p);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(QPoint(x, y), picture);
    painter.Dirty(painter.DeviceRect(QRect(x, y, width, height)));
    return TRUE;
}

BOOL CDC::TransparentBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, int sw, int sh, UINT key) {
    if (!source || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return FALSE;
    auto pixels = SourcePixels(St(source), QRect(sx, sy, sw, sh), nullptr, nullptr);
    if (!pixels) return FALSE;
    QImage keyed = pixels->convertToFormat(QImage::Format_ARGB32);
    const QRgb k = qRgb(GetRValue(key), GetGValue(key), GetBValue(key));
    for (int row = 0; row < keyed.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(row));
        // Only the colour is compared, not the alpha byte. Pixels of the key colour become fully
        // transparent and all others opaque, before scaling, so the decision is made on original
        // source pixels.
        for (int col = 0; col < keyed.width(); ++col) line[col] = (line[col] & 0x00FFFFFF) == (k & 0x00FFFFFF) ? 0 : (line[col] | 0xFF000000u);
    }
    auto& s = St(this);
    DcPainter painter(s);
    if (!painter.Ok()) return FALSE;
    QPainter p(&painter.T().Image());
    painter.Setup(p);
    p.drawImage(QRect(x, y, w, h), keyed);
    painter.Dirty(painter.DeviceRect(QRect(x, y, w, h)));
    return TRUE;
}

namespace {

// The colours of rectangle `area` of a stored bitmap, counted in rows from the top; what lies
// outside the picture stays clear. Only the rows and columns asked for are read, so that drawing a
// small piece of a large picture costs the piece. Nothing for a form we do not read.
std::optional<QImage> DecodeDib(const void* bits, const BITMAPINFO* info, UINT usage, const QRect& area) {
    if (!bits || !info) return std::nullopt;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0) return std::nullopt;
    // The height is bounded on both sides before it is negated below, and the bounds keep the row
    // arithmetic small.
    if (h.biWidth > 32768 || h.biHeight > 32768 || h.biHeight < -32768) return std::nullopt;
    if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return std::nullopt;
    const int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return std::nullopt;
    if (area.width() <= 0 || area.height() <= 0 || area.width() > 32768 || area.height() > 32768) return std::nullopt;
    const int width = h.biWidth;
    const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const bool top_down = h.biHeight < 0;
    const std::size_t stride = DibRowBytes(width, bpp);
    std::vector<QRgb> colours;
    if (bpp <= 8) {
        const std::size_t count = std::size_t{1} << bpp;
        // A count of 0 stands for the full table, and a larger one is cut to what the depth can
        // address. Entries not supplied stay black, so every index a pixel can hold has a colour.
        const std::size_t used = h.biClrUsed ? std::min<std::size_t>(h.biClrUsed, count) : count;
        colours.assign(count, qRgb(0, 0, 0));
        const auto* table = reinterpret_cast<const std::uint8_t*>(info) + h.biSize;
        for (std::size_t i = 0; i < used; ++i) {
            if (usage == DIB_PAL_COLORS) {
                // With DIB_PAL_COLORS the table holds 16-bit palette indexes, low byte first, in
                // place of colours. They are shown as greys, capped at 255: index 300 becomes
                // white.
                const WORD index = static_cast<WORD>(table[2 * i] | (table[2 * i + 1] << 8));
                const int v = std::min<int>(index, 255);
                colours[i] = qRgb(v, v, v);
            } else {
                const RGBQUAD q = reinterpret_cast<const RGBQUAD*>(table)[i];
                colours[i] = qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
            }
        }
    }
    QImage out(area.width(), area.height(), QImage::Format_ARGB32);
    if (out.isNull()) return std::nullopt;
    const QRect inside = area.intersected(QRect(0, 0, width, height));
    // A new QImage has undefined contents. It is cleared only if part of the area lies outside the
    // picture; otherwise the loops below write each pixel.
    if (inside != area) out.fill(0);
    if (inside.isEmpty()) return out;
    // Stored bitmaps are drawn opaque; alpha is AlphaBlend's business. 16-bit bit fields are 5-6-5.
    const bool five_six_five = bpp == 16 && h.biCompression == BI_BITFIELDS;
    const int x0 = inside.left(), x1 = inside.right() + 1;
    const auto* base = static_cast<const std::uint8_t*>(bits);
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const std::uint8_t* row = base + stride * static_cast<std::size_t>(top_down ? y : height - 1 - y);
        // Shifted so that dst can be indexed with the picture's own column: for an area starting
        // at column 100, dst[100] is the first pixel of the output row.
        QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y - area.top())) + (x0 - area.left()) - x0;
        switch (bpp) {
            case 1:
            case 4:
            case 8: {
                const int per_byte = 8 / bpp, mask = (1 << bpp) - 1;
                for (int x = x0; x < x1; ++x) {
                    const int shift = 8 - bpp * (1 + x % per_byte);
                    dst[x] = colours[static_cast<std::size_t>((row[x / per_byte] >> shift) & mask)];
                }
                break;
            }
            case 16:
                for (int x = x0; x < x1; ++x) {
                    const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
                    // In the 5-6-5 form green has six bits, so it is scaled by 63 and red starts
                    // one bit higher than in the 5-5-5 form.
                    dst[x] = five_six_five ? qRgb(((v >> 11) & 31) * 255 / 31, ((v >> 5) & 63) * 255 / 63, (v & 31) * 255 / 31)
                                           : qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
                }
                break;
            case 24:
                for (int x = x0; x < x1; ++x) dst[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
                break;
            default:
                for (int x = x0; x < x1; ++x) dst[x] = qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
                break;
        }
    }
    return out;
}

}  // namespace

int CDC::StretchDIBits(int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                       const BITMAPINFO* info, UINT usage, DWORD rop) {
    if (!info || sw == 0 || sh == 0) return 0;
    // The source rectangle counts rows from the bottom for a bottom-up bitmap.
    const int height = std::abs(info->bmiHeader.biHeight);
    // DecodeDib counts rows from the top, so the rectangle is turned over for a bottom-up bitmap:
    // with height 100, sy = 0 and sh = 10 the rows wanted start at 100 - 10 = 90, the bottom of
    // the picture.
    const int top = info->bmiHeader.biHeight > 0 ? height - (sy + std::abs(sh)) : sy;
    auto image = DecodeDib(bits, info, usage, QRect(sx, top, std::abs(sw), std::abs(sh)));
    if (!image) return 0;
    QImage part = std::move(*image);
    if ((sw < 0) != (w < 0) || (sh < 0) != (h < 0)) part = part.mirrored((sw < 0) != (w < 0), (sh < 0) != (h < 0));
    if (!PutPixels(St(this), QRect(std::min(x, x + w), std::min(y, y + h), std::abs(w), std::abs(h)), part, rop, nullptr)) return 0;
    // The result is the number of source rows used, not of target rows; 0 means nothing was drawn.
    return std::abs(sh);
}

int CDC::SetDIBitsToDevice(int x, int y, DWORD w, DWORD h, int sx, int sy, UINT start_row, UINT rows, const void* bits,
                           const BITMAPINFO* info, UINT usage) {
    (void)start_row;
    (void)rows;
    // Source and target sizes are the same here, so the pixels are copied without scaling.
    return StretchDIBits(x, y, static_cast<int>(w), static_cast<int>(h), sx, sy, static_cast<int>(w), static_cast<int>(h),
                         bits, info, usage, SRCCOPY);
}

// --- Text ---------------------------------------------------------------------------------

namespace {

// Resolves the selected font at each use, so a handle deleted while selected falls back to the
// system font instead of failing.
QFont FontOf(const CDCState& s) {
    auto o = Lookup(s.font, ObjectType::kFont);
    LOGFONT lf;
    if (o) {
        lf = o->logfont;
    } else {
        GetSystemFontLogFont(&lf);
    }
    return fw::ui::InterfaceFont(lf);
}

// Shortens a path in its folders and keeps the last part whole: /music/takes/one.wav turns into
// something like /mus.../one.wav. The tail includes its separator. Without a folder part, or if
// the tail leaves no more room than the dots need, the text is shortened from the left, which
// still shows the end of the name.
QString PathElided(const QFontMetrics& metrics, const QString& text, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    const int cut = std::max(text.lastIndexOf('/'), text.lastIndexOf('\\'));
    if (cut <= 0) return metrics.elidedText(text, Qt::ElideLeft, width);
    const QString tail = text.mid(cut);
    const int room = width - metrics.horizontalAdvance(tail);
    if (room <= metrics.horizontalAdvance(QStringLiteral("..."))) return metrics.elidedText(text, Qt::ElideLeft, width);
    return metrics.elidedText(text.left(cut), Qt::ElideRight, room) + tail;
}

}  // namespace

BOOL CDC::TextOut(int x, int y, std::string_view text) { return ExtTextOut(x, y, 0, nullptr, text, nullptr); }

BOOL CDC::ExtTextOut(int x, int y, UINT options, const RECT* rect, std::string_view text, const int* widths) {
    auto& s = St(this);
    if (!TextAvailable()) return FALSE;
    const QFont font = FontOf(s);
    const QFontMetrics metrics(font);
    const QString q = fw::ui::ToQString(text);
    const int width = metrics.horizontalAdvance(q);
    int left = x;
    // TA_CENTER contains the bit of TA_RIGHT, so it is tested first and by its full value; the
    // same holds for TA_BASELINE and TA_BOTTOM below. With x = 100 and a text 50 wide, the text
    // starts at 75 when centred and at 50 when right-aligned.
    if ((s.align & TA_CENTER) == TA_CENTER) {
        left = x - width / 2;
    } else if (s.align & TA_RIGHT) {
        left = x - width;
    }
    int top = y;
    if ((s.align & TA_BASELINE) == TA_BASELINE) {
        top = y - metrics.ascent();
    } else if (s.align & TA_BOTTOM) {
        top = y - metrics.height();
    }
    if (s.in_path) {
        // Qt places text by its baseline, so the ascent is added to the top computed above; the
        // drawing calls below do the same.
        s.path.addText(QPointF(left, top + metrics.ascent()), font, q);
        return TRUE;
    }
    DcPainter painter(s);
    if (!painter.Ok()) return FALSE;
    QPainter p(&painter.T().Image());
    painter.Setup(p);
    const QRect cell(left, top, width, metrics.height());
    if (rect && (options & ETO_CLIPPED)) p.setClipRect(fw::ui::ToQRect(*rect), Qt::IntersectClip);
    if (rect && (options & ETO_OPAQUE)) p.fillRect(fw::ui::ToQRect(*rect), TargetColour(painter.T(), s.bk));
    // In opaque mode the text's own cell is filled, unless the larger rectangle has just been
    // filled with the same colour.
    if (s.bk_mode == OPAQUE && !(rect && (options & ETO_OPAQUE))) p.fillRect(cell, TargetColour(painter.T(), s.bk));
    p.setFont(font);
    p.setPen(TargetColour(painter.T(), s.text));
    if (widths) {
        int pen_x = left;
        // widths must hold an entry for each UTF-16 unit of the converted text, not for each byte
        // passed in. Each unit is drawn on its own and the given width moves on to the next.
        for (int i = 0; i < q.size(); ++i) {
            p.drawText(QPoint(pen_x, top + metrics.ascent()), QString(q[i]));
            pen_x += widths[i];
        }
    } else {
        p.drawText(QPoint(left, top + metrics.ascent()), q);
    }
    painter.Dirty(painter.DeviceRect(rect ? fw::ui::ToQRect(*rect).united(cell) : cell));
    return TRUE;
}

CSize CDC::TabbedTextOut(int x, int y, std::string_view text, int tab_count, const int* tabs, int tab_origin) {
    auto& s = St(this);
    if (!TextAvailable()) return CSize();
    const QFontMetrics metrics(FontOf(s));
    const int default_tab = 8 * metrics.averageCharWidth();
    int pen_x = x;
    std::size_t start = 0;
    int tab_index = 0;
    for (;;) {
        const std::size_t end = text.find('\t', start);
        const std::string_view part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        ExtTextOut(pen_x, y, 0, nullptr, part, nullptr);
        pen_x += metrics.horizontalAdvance(fw::ui::ToQString(part));
        if (end == std::string_view::npos) break;
        // The next tab stop to the right.
        int stop;
        if (tab_count > 0 && tabs) {
            while (tab_index < tab_count && tab_origin + tabs[tab_index] <= pen_x) ++tab_index;
            // The index only moves forward, since the pen moves only to the right. Beyond the last
            // stop the pen goes on by that stop's value, or by the default width if it is not
            // positive.
            stop = tab_index < tab_count ? tab_origin + tabs[tab_index] : pen_x + (tabs[tab_count - 1] > 0 ? tabs[tab_count - 1] : default_tab);
        } else {
            const int step = tab_count == 1 && tabs ? tabs[0] : default_tab;
            // The next multiple of the step that lies strictly beyond the pen. With origin 0 and a
            // step of 64, both 64 and 70 go to 128, so a tab always moves on.
            stop = tab_origin + ((pen_x - tab_origin) / step + 1) * step;
        }
        pen_x = stop;
        start = end + 1;
    }
    // The width covers text and tabs together, measured from x, so callers can go on drawing from
    // there.
    return CSize(pen_x - x, metrics.height());
}

int CDC::DrawText(std::string_view text, RECT* rect, UINT format) {
    auto& s = St(this);
    if (!rect || !TextAvailable()) return 0;
    const QFont font = FontOf(s);
    const QFontMetrics metrics(font);
    QString q = fw::ui::ToQString(text);
    QRect area = fw::ui::ToQRect(*rect);
    int flags = 0;
    if (format & DT_CENTER) {
        flags |= Qt::AlignHCenter;
    } else if (format & DT_RIGHT) {
        flags |= Qt::AlignRight;
    } else {
        flags |= Qt::AlignLeft;
    }
    if (format & DT_SINGLELINE) {
        flags |= Qt::TextSingleLine;
        if (format & DT_VCENTER) {
            flags |= Qt::AlignVCenter;
        } else if (format & DT_BOTTOM) {
            flags |= Qt::AlignBottom;
        } else {
            flags |= Qt::AlignTop;
        }
    } else {
        flags |= Qt::AlignTop;
    }
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) flags |= Qt::TextWordWrap;
    if (format & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
    if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
    if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        const int room = std::max(area.width(), 0);
        if (format & DT_PATH_ELLIPSIS) {
            q = PathElided(metrics, q, room);
        } else if (metrics.horizontalAdvance(q) > room) {
            q = metrics.elidedText(q, Qt::ElideRight, room, flags & Qt::TextShowMnemonic);
        }
    }
    // When only measuring with an empty rectangle there is no width to wrap or align in, so a very
    // large box stands in for it; otherwise the given rectangle sets the wrapping width.
    const QRect bounds = metrics.boundingRect(area.isEmpty() && (format & DT_CALCRECT) ? QRect(area.left(), area.top(), 1 << 20, 1 << 20) : area, flags, q);
    // DT_CALCRECT measures and returns without drawing. Only the right and bottom edges of the
    // caller's rectangle change, so its position is kept. For a single line the height is that of
    // the font, whatever the text holds.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + bounds.width();
        rect->bottom = rect->top + bounds.height();
        if (format & DT_SINGLELINE) rect->bottom = rect->top + metrics.height();
        return (format & DT_SINGLELINE) ? metrics.height() : bounds.height();
    }
    if (s.in_path) {
        s.path.addText(QPointF(bounds.left(), bounds.top() + metrics.ascent()), font, q);
        return bounds.height();
    }
    DcPainter painter(s);
    if (!painter.Ok()) return 0;
    QPainter p(&painter.T().Image());
    painter.Setup(p);
    if (!(format & DT_NOCLIP)) p.setClipRect(area, Qt::IntersectClip);
    if (s.bk_mode == OPAQUE) p.fillRect(bounds, TargetColour(painter.T(), s.bk));
    p.setFont(font);
    p.setPen(TargetColour(painter.T(), s.text));
    p.drawText(area, flags, q);
    // Without clipping the text may run beyond the rectangle, so its measured bounds are added to
    // the changed area.
    painter.Dirty(painter.DeviceRect((format & DT_NOCLIP) ? bounds.united(area) : area));
    return bounds.height();
}

int CDC::DrawText(std::string& text, RECT* rect, UINT format) {
    // Only with DT_MODIFYSTRING and one of the ellipsis flags is the caller's string replaced by
    // the shortened text. The shortening is worked out before drawing, because with DT_CALCRECT
    // the drawing call changes the rectangle whose width it depends on.
    if ((format & DT_MODIFYSTRING) && (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) && rect &&
        TextAvailable()) {
        const QFontMetrics metrics(FontOf(St(this)));
        const QString q = fw::ui::ToQString(text);
        const int room = rect->right - rect->left;
        const QString shown = (format & DT_PATH_ELLIPSIS) ? PathElided(metrics, q, room)
                                                          : (metrics.horizontalAdvance(q) > room ? metrics.elidedText(q, Qt::ElideRight, room) : q);
        const int height = DrawText(std::string_view(text), rect, format);
        text = fw::ui::ToUtf8(shown);
        return height;
    }
    return DrawText(std::string_view(text), rect, format);
}

CSize CDC::GetTextExtent(std::string_view text) const {
    if (!TextAvailable()) return CSize();
    const QFontMetrics metrics(FontOf(St(this)));
    return CSize(metrics.horizontalAdvance(fw::ui::ToQString(text)), metrics.height());
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const {
    if (!tm || !TextAvailable()) return FALSE;
    const QFont font = FontOf(St(this));
    const QFontMetrics metrics(font);
    tm->tmHeight = metrics.height();
    tm->tmAscent = metrics.ascent();
    tm->tmDescent = metrics.descent();
    // The part of the cell height that exceeds the em size: a 12 pixel font with a cell of 15 has
    // 3. The max keeps it from going negative for a face whose cell is smaller than its em.
    tm->tmInternalLeading = std::max(0, metrics.height() - font.pixelSize());
    tm->tmExternalLeading = metrics.leading();
    tm->tmAveCharWidth = metrics.averageCharWidth();
    tm->tmMaxCharWidth = metrics.maxWidth();
    tm->tmWeight = font.weight();
    tm->tmItalic = font.italic() ? 1 : 0;
    tm->tmUnderlined = font.underline() ? 1 : 0;
    return TRUE;
}

int CDC::GetTextFace(int count, char* face) const {
    if (!face || count <= 0) return 0;
    // Reports the face InterfaceFont really draws with, whatever name the selected font was
    // created with. The copy is cut to the buffer and always terminated; the result does not count
    // the terminator.
    std::strncpy(face, kInterfaceFace, static_cast<std::size_t>(count - 1));
    face[count - 1] = 0;
    return static_cast<int>(std::strlen(face));
}

// --- Window contexts ----------------------------------------------------------------------

CClientDC::CClientDC(CWnd* wnd) : CClientDC(wnd ? wnd->m_hWnd : nullptr) {}

CClientDC::CClientDC(HWND hwnd) : m_hWnd(hwnd) {
    if (hwnd) AttachWindow(hwnd, false);
}

// Shows the drawing as soon as the context goes out of scope; until then it exists only in the
// surface or overlay.
CClientDC::~CClientDC() { ReleaseWindow(); }

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
    if (!m_hWnd) return;
    auto record = fw::ui::Find(m_hWnd);
    if (!record) return;
    AttachWindow(m_hWnd, true);
    QRegion region;
    bool erase, wipe;
    {
        // The region and flags are taken and reset in one locked step. An invalidation that
        // arrives during the paint is therefore not lost: it lands in the emptied region and asks
        // for another paint.
        std::lock_guard guard(record->lock);
        region = record->invalid;
        erase = record->erase_pending;
        // A transparent child draws over what lies under it, never over its own earlier drawing:
        // each paint starts from the parent's background, as a new text's does.
        wipe = record->wipe_pending || ((record->ex_style & WS_EX_TRANSPARENT) && (record->style & WS_CHILD));
        record->invalid = QRegion();
        record->erase_pending = false;
        record->wipe_pending = false;
    }
    if (wipe && !region.isEmpty() && !record->surface.isNull()) {
        QPainter clear(&record->surface);
        // Source mode writes transparency into the surface; the default mode would blend a
        // transparent colour and change nothing.
        clear.setCompositionMode(QPainter::CompositionMode_Source);
        clear.setClipRegion(region);
        clear.fillRect(record->surface.rect(), Qt::transparent);
    }
    // Has to be set before WM_ERASEBKGND goes out, because the handler draws through this context
    // and Clip limits drawing to this region. With an empty region it would draw nothing.
    St(this).paint_region = region;
    m_ps.hdc = m_hDC;
    m_ps.rcPaint = fw::ui::ToRect(region.boundingRect());
    m_ps.fErase = erase ? FALSE : TRUE;
    if (erase && !region.isEmpty()) {
        m_ps.fErase = ::SendMessage(m_hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(m_hDC), 0) ? FALSE : TRUE;
    }
}

CPaintDC::~CPaintDC() {
    if (!m_hWnd) return;
    auto& s = St(this);
    const QRegion region = s.paint_region;
    // The window may have been destroyed by its own paint handler, so it is looked up again.
    // Overlay drawing over the painted area is dropped, as it belonged to the old picture, and the
    // widget is asked to show the region.
    if (fw::ui::Find(m_hWnd)) {
        fw::ui::ClearOverlays(m_hWnd, region);
        if (auto record = fw::ui::Find(m_hWnd); record && record->widget) record->widget->update(region);
    }
}

namespace {

// A context for an owner-drawn control's item, drawing on the control's surface during its paint.
class ItemDC : public CDC {
public:
    ItemDC(HWND hwnd, const QRect& area) {
        // Attached as if in a paint, so releasing it does not push anything to the screen; the
        // paint under way does that. area, in client coordinates, keeps an item from drawing over
        // its neighbours.
        AttachWindow(hwnd, true);
        State()->overlay = false;
        State()->paint_region = QRegion(area);
    }
};

}  // namespace

namespace fw::ui {
std::unique_ptr<CDC> MakeItemDC(HWND hwnd, const QRect& area) { return std::make_unique<ItemDC>(hwnd, area); }
}  // namespace fw::ui

namespace fw::ui {

bool BrushFill(HBRUSH brush, QBrush* fill) {
    auto object = Lookup(brush, ObjectType::kBrush);
    if (!object || object->brush_style == BS_NULL || !fill) return false;
    // A default target is 32-bit without a palette, so the brush comes out in its true colours.
    // The result is false for a null brush as well, which tells the caller not to fill.
    Target plain;
    *fill = MakeBrush(plain, object.get(), QPoint());
    return true;
}

}  // namespace fw::ui

namespace {
std::mutex g_paint_lock;
// Owns the contexts given out as bare handles. An entry stays until ReleaseDC or EndPaint takes it
// out, so each GetDC or BeginPaint needs its counterpart, or the context and its pending drawing
// stay behind.
std::map<HDC, std::unique_ptr<CDC>> g_loose_dcs;  // from GetDC and BeginPaint

class LooseClientDC : public CClientDC {
public:
    using CClientDC::CClientDC;
};
class LoosePaintDC : public CPaintDC {
public:
    using CPaintDC::CPaintDC;
};
}  // namespace

namespace {

// The screen's context: a copy of what the screen shows when it is made, for reading pixels
// (an eyedropper, a capture). What is drawn on it reaches no screen.
class ScreenDC : public CDC {
public:
    ScreenDC() {
        CreateCompatibleDC(nullptr);
        QImage shot;
        if (QScreen* screen = QGuiApplication::primaryScreen()) shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_ARGB32);
        // If the screen cannot be captured a black picture of the screen's size is used, so
        // reading pixels still works and gives black.
        if (shot.isNull()) {
            shot = QImage(GetScreenWidth(), GetScreenHeight(), QImage::Format_ARGB32);
            shot.fill(Qt::black);
        }
        if (_bitmap.CreateBitmap(shot.width(), shot.height(), 1, 32, nullptr)) {
            for (int y = 0; y < shot.height(); ++y) {
                auto o = Lookup(_bitmap.m_hObject, ObjectType::kBitmap);
                std::memcpy(o->bitmap->bits.get() + o->bitmap->stride * static_cast<std::size_t>(y), shot.constScanLine(y),
                            static_cast<std::size_t>(shot.width()) * 4);
            }
            // The context holds the bitmap's handle and the member owns it, so both go together
            // when the screen context is released.
            SelectObject(&_bitmap);
        }
    }

private:
    CBitmap _bitmap;
};

}  // namespace

HDC GetDC(HWND hwnd) {
    // A null window means the whole screen, and the capture is taken only on the UI thread. Each
    // call takes a new picture, so a caller that wants current pixels has to ask again.
    if (!hwnd && fw::IsUiThread()) {
        auto dc = std::make_unique<ScreenDC>();
        HDC handle = dc->m_hDC;
        std::lock_guard guard(g_paint_lock);
        g_loose_dcs[handle] = std::move(dc);
        return handle;
    }
    if (!fw::ui::Find(hwnd)) return nullptr;
    auto dc = std::make_unique<LooseClientDC>(hwnd);
    HDC handle = dc->m_hDC;
    std::lock_guard guard(g_paint_lock);
    g_loose_dcs[handle] = std::move(dc);
    return handle;
}

int ReleaseDC(HWND, HDC dc) {
    // Declared outside the locked block so that the context is destroyed after the lock is
    // released. Its destructor may repaint a window, and a paint handler that calls GetDC or
    // BeginPaint would need this same lock.
    std::unique_ptr<CDC> released;
    {
        std::lock_guard guard(g_paint_lock);
        auto it = g_loose_dcs.find(dc);
        if (it == g_loose_dcs.end()) return 0;
        released = std::move(it->second);
        g_loose_dcs.erase(it);
    }
    return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    CWnd* wnd = CWnd::FromHandle(hwnd);
    if (!wnd) return nullptr;
    // Made before the lock is taken, because the constructor can send WM_ERASEBKGND and its
    // handler may itself ask for a context. The paint structure is copied out before ownership
    // moves into the map.
    auto dc = std::make_unique<LoosePaintDC>(wnd);
    if (paint) *paint = dc->m_ps;
    HDC handle = dc->m_hDC;
    std::lock_guard guard(g_paint_lock);
    g_loose_dcs[handle] = std::move(dc);
    return handle;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    if (!paint) return FALSE;
    // The context is found through the handle in the structure, so it must be the one BeginPaint
    // filled in. Destroying the context is what completes the paint.
    return ReleaseDC(hwnd, paint->hdc) ? TRUE : FALSE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    CDC* cdc = CDC::FromHandle(dc);
    if (!cdc || !rect) return 0;
    CBrush wrapper;
    wrapper.m_hObject = brush;
    cdc->FillRect(rect, &wrapper);
    wrapper.m_hObject = nullptr;
    return 1;
}

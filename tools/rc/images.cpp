// Bitmaps, icons and cursors, drawn by this compiler from the theme or set pixel by pixel.
//
//   library: FaceResBmp
//   bitmaps:                          # -> section "BMP " (packed bitmaps), header bitmap_ids.h
//     - name: kBitmapDialogButtonUp
//       number: 7001
//       resource: DIALOG_BTN_U        # optional: the name code asks for it by
//       size: [88, 26]
//       bits: 24                      # 1, 4, 8, 24 or 32
//       fill: button                  # a theme colour, or "transparent" (32 bits)
//       corner: 6                     # rounded corners of the fill (optional)
//       outline: line                 # a line around the fill (optional)
//       text: "OK"                    # or icon: 0xE5CA, a glyph of the icon font, or icons:
//                                     # [0xE24D, ...], a strip of glyphs in squares of its height
//       ink: text                     # the colour of the text or glyph
//     - name: kBitmapGrid
//       number: 7002
//       bits: 4
//       pixels: |                     # one character a pixel, top row first, drawn exactly
//         .#.#
//         #.#.
//       colours: { ".": window, "#": accent }
//   icons:                            # -> section "ICON", header icon_ids.h
//     - { name: kIconApplication, number: 1, size: 32, fill: accent, corner: 8, icon: 0xE04B, ink: on-accent }
//   cursors:                          # -> section "CURS", header cursor_ids.h
//     - { name: kCursorTrim, number: 159, size: 32, icon: 0xE14E, ink: text, hot: [16, 16] }
//
// Icons and cursors take the same drawing keys as bitmaps and are 32-bit pictures; a cursor also
// names its hot spot, and a drawn cursor's glyph gets a dark edge so that it shows on any ground.
// Text and glyphs are smoothed; pixel pictures and fills without corners are exact.
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "platform/text/resource_library_format.h"
#include "rc/compiler.h"

namespace fw::rc {
namespace {

// The kind of a picture decides its section, its header, its size limit and its record: packed
// bitmaps for the first, plain pixel records for the other two.
enum class Area { kBitmap, kIcon, kCursor };

// Filled in two stages. Collect sets everything except the image, and MakeImage sets that once all
// sources are read. A pixel picture keeps width and height at 0, so later steps take the size from
// the image.
struct Picture {
    Area area = Area::kBitmap;
    std::string name, resource, source, library;
    uint32_t number = 0;
    int line = 0;
    YAML::Node item;  // drawn when every source was read, since the theme may come later
    int width = 0, height = 0;  // of a drawn picture
    QImage image;  // ARGB32, not premultiplied
    // Icons and cursors keep this default; a bitmap must state its own depth.
    int bits = 32;
    // Bitmaps and icons stay at 0, 0, which passes the hot spot check in MakeImage for a picture
    // of any size.
    int hot_x = 0, hot_y = 0;
};

// The list shared by the three collectors and FinishImages. It lives as long as the process, so
// one run makes one build.
std::vector<Picture>& Pictures() {
    static std::vector<Picture> pictures;
    return pictures;
}

// The word for messages; with an s added it is also the top-level key of the source.
const char* AreaWord(Area area) {
    return area == Area::kBitmap ? "bitmap" : area == Area::kIcon ? "icon" : "cursor";
}

// The word "transparent" is answered before the theme is asked. A theme colour in 0xAARRGGBB has
// the layout of QRgb, and fromRgba keeps its alpha, which the QColor constructor for a QRgb would
// drop.
QColor Role(const std::string& file, const YAML::Node& at, const std::string& role) {
    if (role == "transparent") return QColor(0, 0, 0, 0);
    uint32_t argb = 0;
    if (!ThemeColour(role, &argb)) throw SourceError(file, at, "the theme has no colour '" + role + "'");
    return QColor::fromRgba(argb);
}

// The pixels of a `pixels:` picture: one character a pixel, every row as long as the first.
QImage ReadPixels(const std::string& file, const YAML::Node& item) {
    std::vector<std::string> rows;
    std::string text = ReadText(file, item, "pixels");
    size_t start = 0;
    // Splits at line breaks and accepts a last row without one. For "ab\ncd\n" the breaks are at 2
    // and 5, so the rows are "ab" and "cd" and start ends at 6, the text's length. Empty rows at
    // the end are dropped afterwards; one in the middle stays and fails the length check.
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        rows.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    if (rows.empty() || rows.front().empty()) throw SourceError(file, item, "'pixels' holds no rows");
    const auto colours = item["colours"];
    if (!colours || !colours.IsMap()) throw SourceError(file, item, "a pixel picture needs 'colours' for its characters");
    std::map<char, QColor> palette;
    for (const auto& c : colours) {
        const auto key = c.first.as<std::string>();
        // The size counts bytes, so a character that takes several bytes in UTF-8 is refused too.
        if (key.size() != 1) throw SourceError(file, c.first, "a colour's key is one character: '" + key + "'");
        palette[key[0]] = Role(file, c.second, c.second.as<std::string>());
    }
    QImage image(int(rows.front().size()), int(rows.size()), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        // This check must come before the inner loop, which indexes the row up to the width of the
        // first one.
        if (rows[size_t(y)].size() != rows.front().size())
            throw SourceError(file, item, "row " + std::to_string(y + 1) + " of 'pixels' is not as long as the first");
        for (int x = 0; x < image.width(); ++x) {
            const auto found = palette.find(rows[size_t(y)][size_t(x)]);
            if (found == palette.end())
                throw SourceError(file, item, std::string("'pixels' uses '") + rows[size_t(y)][size_t(x)] +
                                                  "', which 'colours' does not name");
            image.setPixelColor(x, y, found->second);
        }
    }
    return image;
}

// A drawn picture: a fill with optional corners and outline, then a text or glyph.
QImage Draw(const std::string& file, const YAML::Node& item, int width, int height, Area area) {
    // Qt needs a GUI application object before fonts are used, even when drawing into an image.
    EnsureGuiApplication();
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialized pixels, and parts that no fill covers must come out
    // transparent.
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    const double corner = item["corner"] ? item["corner"].as<double>() : 0.0;
    if (item["fill"]) {
        const QColor fill = Role(file, item["fill"], ReadText(file, item, "fill"));
        // An invalid QColor stands for no outline. The outline is read only along with a fill.
        const QColor outline = item["outline"] ? Role(file, item["outline"], ReadText(file, item, "outline")) : QColor();
        // Smoothing is left off for straight edges so that such a fill covers whole pixels
        // exactly.
        if (corner > 0) p.setRenderHint(QPainter::Antialiasing);
        p.setPen(outline.isValid() ? QPen(outline, 1) : Qt::NoPen);
        p.setBrush(fill);
        // A pen one pixel wide is centred on its path, so the half-pixel inset keeps the line
        // inside the canvas: at width 88 the path runs from 0.5 to 87.5 and the line covers 0 to
        // 88.
        const QRectF area_rect = outline.isValid() ? QRectF(0.5, 0.5, width - 1, height - 1) : QRectF(0, 0, width, height);
        if (corner > 0) {
            p.drawRoundedRect(area_rect, corner, corner);
        } else {
            // The colours replace what lies beneath instead of blending, so a translucent outline
            // is not mixed with the fill under it.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawRect(area_rect);
            // Normal blending has to return before the text, or a translucent ink would replace
            // the fill instead of mixing with it.
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }
    if (const YAML::Node strip = item["icons"]) {
        // A strip of glyphs, each centred in a square as high as the picture, left to right.
        if (!strip.IsSequence() || item["text"] || item["icon"] || area != Area::kBitmap)
            throw SourceError(file, item, "'icons' is a list of glyphs for a bitmap strip, without text or icon");
        const QColor ink = Role(file, item, item["ink"] ? ReadText(file, item, "ink") : std::string("text"));
        QFont font(QString::fromStdString(ThemeFont(true)));
        // Three quarters of the height leaves a margin in the square, with 6 pixels as the least:
        // a height of 16 gives 12, a height of 4 gives 6.
        font.setPixelSize(std::max(6, int(std::lround(height * 0.75))));
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(ink);
        p.setFont(font);
        int left = 0;
        for (const auto& glyph : strip) {
            // A glyph is one UTF-16 unit, so its code must fit in 16 bits, as 0xE5CA does. The
            // width in `size` decides how many squares show: 48 by 16 holds three, at 0, 16 and
            // 32.
            p.drawText(QRect(left, 0, height, height), Qt::AlignCenter, QString(QChar(char16_t(glyph.as<uint32_t>()))));
            left += height;
        }
    }
    const bool has_text = bool(item["text"]), has_icon = bool(item["icon"]);
    if (has_text && has_icon) throw SourceError(file, item, "a picture shows a text or an icon, not both");
    if (has_text || has_icon) {
        const QColor ink = Role(file, item, item["ink"] ? ReadText(file, item, "ink") : std::string("text"));
        QFont font(QString::fromStdString(ThemeFont(has_icon)));
        // A glyph scales with the shorter side: 88 by 26 gives 19.5, rounded to 20, for a bitmap,
        // and 32 by 32 gives 25.6, rounded to 26, for an icon or cursor. Text takes the theme's
        // label size whatever the picture's size.
        const double size = has_icon ? std::min(width, height) * (area == Area::kBitmap ? 0.75 : 0.8)
                                     : ThemeMetric("label", 12);
        font.setPixelSize(std::max(6, int(std::lround(size))));
        const QString shown = has_icon ? QString(QChar(char16_t(ReadNumber(file, item, "icon"))))
                                       : QString::fromStdString(ReadText(file, item, "text"));
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        if (area == Area::kCursor) {
            // A dark edge keeps the cursor visible over light and dark pictures alike.
            QPainterPath path;
            const QFontMetricsF metrics(font);
            const QRectF box = metrics.boundingRect(shown);
            // The path starts at the baseline, while the box tells where the ink lies relative to
            // it, so its left and top are subtracted to centre the ink. With width 32 and a box 20
            // wide whose left is 2, the origin is 4 and the ink runs from 6 to 26.
            path.addText(QPointF((width - box.width()) / 2 - box.left(), (height - box.height()) / 2 - box.top()), font, shown);
            // The pen is centred on the glyph's contour, so one of its two pixels falls outside
            // the glyph.
            p.setPen(QPen(QColor(0, 0, 0, 220), 2.0));
            p.setBrush(ink);
            p.drawPath(path);
        } else {
            p.setPen(ink);
            p.setFont(font);
            p.drawText(QRect(0, 0, width, height), Qt::AlignCenter, shown);
        }
    }
    // Painting must be finished before the canvas is read.
    p.end();
    // Gives drawn pictures the same format as those from ReadPixels, so the writers below read
    // plain colour values and not ones scaled by alpha.
    return canvas.convertToFormat(QImage::Format_ARGB32);
}

// Checks everything that needs neither the theme nor the finished pixels, records the id and
// queues the picture. The first fault throws and ends the build.
void Collect(Area area, Build& build, const std::string& file, const std::string& library, const YAML::Node& node) {
    if (!node.IsSequence()) throw SourceError(file, node, std::string("'") + AreaWord(area) + "s' must be a list");
    static const std::set<std::string> keys = {"name", "number", "resource", "size", "bits", "fill", "corner", "outline",
                                               "text", "icon", "icons", "ink", "pixels", "colours", "hot"};
    const char* header = area == Area::kBitmap ? "bitmap_ids.h" : area == Area::kIcon ? "icon_ids.h" : "cursor_ids.h";
    for (const auto& item : node) {
        Picture picture;
        picture.area = area;
        picture.source = file;
        picture.library = library;
        // The parser counts lines from 0, while messages count from 1.
        picture.line = item.Mark().line + 1;
        // The name is read before the key check because that check's message quotes it.
        picture.name = ReadText(file, item, "name");
        CheckConstantName(file, item, picture.name);
        for (const auto& it : item)
            if (!keys.count(it.first.as<std::string>()))
                throw SourceError(file, it.first, "unknown key '" + it.first.as<std::string>() + "' in " + picture.name);
        picture.number = ReadNumber(file, item, "number");
        if (picture.number == 0 || picture.number > 0xFFFF)
            throw SourceError(file, item, std::string("a ") + AreaWord(area) + " number is from 1 to 65535");
        if (item["resource"]) {
            picture.resource = ReadText(file, item, "resource");
            // Windows resource lookups take a name such as "#12" to mean number 12, so a leading
            // '#' would make the name ambiguous.
            if (picture.resource.empty() || picture.resource[0] == '#')
                throw SourceError(file, item, "a resource name is a text that does not start with '#'");
        }
        if (item["bits"]) {
            if (area != Area::kBitmap) throw SourceError(file, item, "icons and cursors are 32-bit pictures");
            picture.bits = int(ReadNumber(file, item, "bits"));
            if (picture.bits != 1 && picture.bits != 4 && picture.bits != 8 && picture.bits != 24 && picture.bits != 32)
                throw SourceError(file, item, "'bits' is 1, 4, 8, 24 or 32");
        } else if (area == Area::kBitmap) {
            throw SourceError(file, item, "a bitmap needs its 'bits'");
        }
        // Width and height are left at 0 here, since the rows are not counted until ReadPixels
        // runs.
        if (item["pixels"]) {
            if (item["size"] || item["fill"] || item["text"] || item["icon"])
                throw SourceError(file, item, "a pixel picture takes its size from its rows and draws nothing else");
        } else {
            const auto size = item["size"];
            // A single number means a square, which is accepted for icons and cursors only.
            if (size && size.IsScalar() && area != Area::kBitmap) {
                picture.width = picture.height = int(ReadNumber(file, item, "size"));
            } else if (size && size.IsSequence() && size.size() == 2) {
                picture.width = size[0].as<int>();
                picture.height = size[1].as<int>();
            } else {
                throw SourceError(file, item, "'size' is [width, height] (or one number for an icon or cursor)");
            }
            const int limit = area == Area::kBitmap ? 4096 : int(resfmt::kMaxPictureSide);
            if (picture.width <= 0 || picture.height <= 0 || picture.width > limit || picture.height > limit)
                throw SourceError(file, item, "a picture's size is from 1 to " + std::to_string(limit) + " each way");
            // A corner or an outline alone does not count as drawing, because both only shape a
            // fill.
            if (!item["fill"] && !item["text"] && !item["icon"] && !item["icons"])
                throw SourceError(file, item, "the picture draws nothing");
        }
        if (item["hot"]) {
            if (area != Area::kCursor) throw SourceError(file, item, "only a cursor has a hot spot");
            const auto hot = item["hot"];
            if (!hot.IsSequence() || hot.size() != 2) throw SourceError(file, hot, "'hot' is [x, y]");
            // Only the form is checked here. The range has to wait for MakeImage, as the size of a
            // pixel picture is not known yet.
            picture.hot_x = hot[0].as<int>();
            picture.hot_y = hot[1].as<int>();
        }
        // The loop's item can act as a node or as a key and value pair; the cast picks the node.
        // Copies of a YAML node share its data, so the content stays alive after the source was
        // read.
        picture.item = static_cast<const YAML::Node&>(item);
        // Numbers must be unique within one kind in one library, so bitmap 1 and icon 1 may stand
        // side by side.
        for (const auto& known : Pictures()) {
            if (known.library == library && known.area == area && known.number == picture.number)
                throw SourceError(file, item, std::string(AreaWord(area)) + " number " + std::to_string(picture.number) +
                                                  " is already " + known.name + " in " + known.source + ":" +
                                                  std::to_string(known.line));
            // Resource names are compared without regard to case: dialog_btn_u clashes with
            // DIALOG_BTN_U. Pictures without a resource name skip this, or two empty names would
            // clash.
            if (!picture.resource.empty() && known.library == library && known.area == area &&
                QString::fromStdString(known.resource).compare(QString::fromStdString(picture.resource),
                                                               Qt::CaseInsensitive) == 0)
                throw SourceError(file, item, "the resource name " + picture.resource + " is already " + known.name);
        }
        // The header is shared by all libraries, so a constant's name must be unique across them
        // even where numbers may repeat.
        build.AddId(header, NamedId{picture.name, picture.number, file, picture.line});
        Pictures().push_back(std::move(picture));
    }
}

// A packed bitmap: the 40-byte header, the colour table of a palette bitmap, bottom-up rows.
std::vector<uint8_t> PackedBitmap(const Picture& picture) {
    const QImage& image = picture.image;
    const int w = image.width(), h = image.height(), bits = picture.bits;
    std::vector<QRgb> table;
    std::map<QRgb, int> index;
    // The palette is gathered in a first pass, in order of appearance, because it is written
    // before the rows. Alpha is forced to opaque, so pixels that differ only in alpha share one
    // entry.
    if (bits <= 8) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const QRgb rgb = image.pixel(x, y) | 0xFF000000u;
                if (!index.count(rgb)) {
                    // Tested before a new colour is added, so a 1-bit picture may hold two colours
                    // and the third one throws.
                    if (table.size() == size_t(1) << bits)
                        throw SourceError(picture.source, std::to_string(picture.line) + ": " + picture.name + " has more than " +
                                                              std::to_string(1 << bits) + " colours for " +
                                                              std::to_string(bits) + " bits");
                    index[rgb] = int(table.size());
                    table.push_back(rgb);
                }
            }
        }
    } else if (bits == 24) {
        // With 24 bits there is no room for alpha, so a transparent pixel is an error instead of
        // silently losing it.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (qAlpha(image.pixel(x, y)) != 255)
                    throw SourceError(picture.source, std::to_string(picture.line) + ": " + picture.name +
                                                          " has transparent pixels; a 24-bit bitmap has none");
    }
    // Rows are padded to a multiple of four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32
    // is 3, and the stride is 12 bytes, of which 9 hold pixels.
    const size_t stride = ((size_t(w) * size_t(bits) + 31) / 32) * 4;
    std::vector<uint8_t> out;
    auto put16 = [&](uint32_t v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); };
    PutU32(out, 40);
    PutU32(out, uint32_t(w));
    // A positive height tells readers that the bottom row comes first, which the row loop below
    // must match.
    PutU32(out, uint32_t(h));
    put16(1);
    put16(uint32_t(bits));
    PutU32(out, 0);  // BI_RGB
    PutU32(out, uint32_t(stride * size_t(h)));
    PutU32(out, 2835);  // 72 dots an inch
    PutU32(out, 2835);
    // The number of palette entries present, which may be below the maximum of the depth; a reader
    // needs it to find where the rows start. It is 0 for 24 and 32 bits.
    PutU32(out, uint32_t(table.size()));
    PutU32(out, 0);
    for (const QRgb rgb : table) {
        out.push_back(uint8_t(qBlue(rgb))), out.push_back(uint8_t(qGreen(rgb))), out.push_back(uint8_t(qRed(rgb)));
        out.push_back(0);
    }
    for (int y = h - 1; y >= 0; --y) {
        // Starting from zero keeps the padding at zero and lets the palette branch combine pixels
        // with |=.
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < w; ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (bits <= 8) {
                // The key is masked as in the first pass, so the lookup finds an entry for each
                // pixel.
                const int i = index.at(pixel | 0xFF000000u);
                const size_t bit = size_t(x) * size_t(bits);
                // The leftmost pixel takes the highest bits. With 4 bits, pixel 0 is shifted by 4
                // and pixel 1 by 0 in the same byte; with 1 bit, pixel 10 goes to byte 1 and is
                // shifted by 5.
                row[bit / 8] |= uint8_t(i << (8 - bits - int(bit % 8)));
            } else {
                const size_t at = size_t(x) * size_t(bits / 8);
                row[at] = uint8_t(qBlue(pixel)), row[at + 1] = uint8_t(qGreen(pixel)), row[at + 2] = uint8_t(qRed(pixel));
                if (bits == 32) row[at + 3] = uint8_t(qAlpha(pixel));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// The record of an icon or cursor: hot spot, size, then the pixels as 0xAARRGGBB with the top row
// first, unlike a packed bitmap. At 32 by 32 that is 16 + 4096 = 4112 bytes.
std::vector<uint8_t> PictureRecord(const Picture& picture) {
    std::vector<uint8_t> out;
    PutU32(out, uint32_t(picture.hot_x));
    PutU32(out, uint32_t(picture.hot_y));
    PutU32(out, uint32_t(picture.image.width()));
    PutU32(out, uint32_t(picture.image.height()));
    for (int y = 0; y < picture.image.height(); ++y)
        for (int x = 0; x < picture.image.width(); ++x) PutU32(out, picture.image.pixel(x, y));
    return out;
}

}  // namespace

// The table of compilers holds plain function pointers without a parameter for the kind, so each
// key has a small function that supplies it.
void CollectBitmaps(Build& build, const std::string& file, const std::string& library, const YAML::Node& node) {
    Collect(Area::kBitmap, build, file, library, node);
}
void CollectIcons(Build& build, const std::string& file, const std::string& library, const YAML::Node& node) {
    Collect(Area::kIcon, build, file, library, node);
}
void CollectCursors(Build& build, const std::string& file, const std::string& library, const YAML::Node& node) {
    Collect(Area::kCursor, build, file, library, node);
}

// Draws or sets the picture's pixels and checks what depends on them.
void MakeImage(Picture& picture) {
    const auto& file = picture.source;
    const auto& item = picture.item;
    // The presence of `pixels` picks the way; Collect has made sure that otherwise a valid size is
    // set.
    picture.image = item["pixels"] ? ReadPixels(file, item) : Draw(file, item, picture.width, picture.height, picture.area);
    // Collect has limited drawn pictures already; here the limit reaches pixel pictures, whose
    // size was unknown until now.
    if (picture.area != Area::kBitmap && (picture.image.width() > int(resfmt::kMaxPictureSide) ||
                                          picture.image.height() > int(resfmt::kMaxPictureSide)))
        throw SourceError(file, item, "an icon or cursor is at most 256 pixels each way");
    // For a cursor 32 pixels wide, hot_x may be 0 to 31.
    if (picture.hot_x < 0 || picture.hot_y < 0 || picture.hot_x >= picture.image.width() ||
        picture.hot_y >= picture.image.height())
        throw SourceError(file, item["hot"], "the hot spot lies outside the cursor");
}

// Runs after all sources were read, when the theme is complete. The images are made first, and
// only then are records grouped and written to the libraries.
void FinishImages(Build& build) {
    for (auto& picture : Pictures()) MakeImage(picture);
    // library -> section kind -> number -> record
    std::map<std::string, std::map<uint32_t, std::map<uint32_t, std::vector<uint8_t>>>> sections;
    // The entries are collected apart from their count, which has to come first in the section but
    // is known only at the end.
    std::map<std::string, std::vector<uint8_t>> names;
    std::map<std::string, uint32_t> name_counts;
    for (const auto& picture : Pictures()) {
        const uint32_t kind = picture.area == Area::kBitmap ? resfmt::kBitmaps
                              : picture.area == Area::kIcon ? resfmt::kIcons
                                                            : resfmt::kCursors;
        // The maps order the records by number whatever the order of the sources. Collect has
        // refused duplicates, so no record overwrites another.
        sections[picture.library][kind][picture.number] =
            picture.area == Area::kBitmap ? PackedBitmap(picture) : PictureRecord(picture);
        if (!picture.resource.empty()) {
            auto& table = names[picture.library];
            // An entry is the kind, the length of the name, its bytes and the number. DIALOG_BTN_U
            // has 12 bytes, so its entry takes 4 + 4 + 12 + 4 = 24.
            PutU32(table, kind);
            PutU32(table, uint32_t(picture.resource.size()));
            table.insert(table.end(), picture.resource.begin(), picture.resource.end());
            PutU32(table, picture.number);
            ++name_counts[picture.library];
        }
    }
    for (const auto& [library, kinds] : sections) {
        for (const auto& [kind, numbered] : kinds) {
            // The explicit reference return avoids copying each record, which NumberedSection asks
            // for twice: once for the sizes and once for the bytes.
            build.LibraryNamed(library).sections[kind] =
                NumberedSection(numbered, [](const std::vector<uint8_t>& bytes) -> const auto& { return bytes; });
        }
    }
    // A library whose pictures have no resource names does not appear here and gets no names
    // section from this loop.
    for (const auto& [library, table] : names) {
        std::vector<uint8_t> section;
        PutU32(section, name_counts[library]);
        section.insert(section.end(), table.begin(), table.end());
        build.LibraryNamed(library).sections[resfmt::kNames] = std::move(section);
    }
}

}  // namespace fw::rc

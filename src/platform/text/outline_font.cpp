/*
 * Finds TrueType typefaces through Fontconfig and reads their metrics, outlines and kerning
 * through FreeType. Family names first pass through a small table that maps some well-known names
 * to the families used in their place. Opening a font matches a face, loads it and fixes one scale
 * factor, which later measurements are multiplied by. Glyph queries load into the face's single
 * glyph slot and read it at once. Outlines are written as a byte buffer of contours, each with a
 * header and runs of lines or splines.
 */
#include "platform/text/outline_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_FONT_FORMATS_H

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/text/char_class.h"

namespace fw::text {
namespace {

struct StandIn { const char* name; const char* family; };
// The Liberation families have the same character widths as the names they stand for, so laid-out
// text keeps its line breaks.
constexpr StandIn kStandIns[] = {
    {"Arial", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
};

bool SameName(const std::string& a, const std::string& b) { return ToLower(a) == ToLower(b); }

// The mapping does not look at what is installed: "arial" in any letter case becomes "Liberation
// Sans", even where a real Arial exists. Other names come back unchanged.
std::string InstalledFamily(const std::string& family) {
    for (const auto& stand_in : kStandIns)
        if (SameName(family, stand_in.name))
            return stand_in.family;
    return family;
}

// Functions here call this before their first use of Fontconfig; call_once lets several threads
// arrive together.
void EnsureFontconfig() {
    static std::once_flag once;
    std::call_once(once, [] { FcInit(); });
}

// Fontconfig objects must go back through their own destroy functions, not delete or free.
struct FcPatternDeleter { void operator()(FcPattern* p) const { FcPatternDestroy(p); } };
struct FcFontSetDeleter { void operator()(FcFontSet* s) const { FcFontSetDestroy(s); } };
struct FcObjectSetDeleter { void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); } };
using PatternPtr = std::unique_ptr<FcPattern, FcPatternDeleter>;
using FontSetPtr = std::unique_ptr<FcFontSet, FcFontSetDeleter>;

// Every TrueType face of the system, or of one family.
FontSetPtr ListFaces(const std::string* family) {
    EnsureFontconfig();
    PatternPtr pattern(FcPatternCreate());
    FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
    FcPatternAddString(pattern.get(), FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
    // A null family leaves the pattern open to the faces of any family.
    if (family)
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family->c_str()));
    // The faces returned carry just the properties named here. HasFamily, StyleOf and CoversLatin
    // read them, so without FC_CHARSET, for example, CoversLatin would answer false for each face.
    // The list ends with a null of pointer type because the function takes variable arguments.
    std::unique_ptr<FcObjectSet, FcObjectSetDeleter> objects(
        FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_CHARSET, static_cast<char*>(nullptr)));
    return FontSetPtr(FcFontList(nullptr, pattern.get(), objects.get()));
}

// The name belongs to the pattern, so a copy is returned; "" when the pattern has no family.
std::string FirstFamily(FcPattern* pattern) {
    FcChar8* name = nullptr;
    return FcPatternGetString(pattern, FC_FAMILY, 0, &name) == FcResultMatch ? reinterpret_cast<char*>(name)
                                                                              : std::string();
}

// A face may carry several family names, such as translated ones, and a match on any of them
// counts.
bool HasFamily(FcPattern* pattern, const std::string& family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (SameName(reinterpret_cast<char*>(name), family))
            return true;
    return false;
}

// Reduces a face to two weights: bold and heavier give 700, and lighter ones, semi-bold included,
// give 400. Oblique counts as italic. A property the pattern lacks keeps its regular or upright
// default.
FaceStyle StyleOf(FcPattern* pattern) {
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
    return {weight >= FC_WEIGHT_BOLD ? 700 : 400, slant != FC_SLANT_ROMAN};
}

bool CoversLatin(FcPattern* pattern) {
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(pattern, FC_CHARSET, 0, &chars) != FcResultMatch)
        return false;
    return FcCharSetHasChar(chars, 'A') && FcCharSetHasChar(chars, 'z');
}

// Signed 16.16 fixed point, with the fraction beyond 16 bits cut off: 1.5 becomes 98304. The value
// must lie from -32768 to just below 32768 to fit.
std::int32_t Fixed(double design_units) { return static_cast<std::int32_t>(design_units * 65536.0); }

// Low byte first, whatever the machine's own order: 0x1234 is stored as 34 12.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(v & 0xFF);
    out.push_back(v >> 8);
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back((v >> (8 * i)) & 0xFF);
}
// Overwrites four bytes already in the buffer, so `at` + 4 must not exceed its size.
void Patch32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = (v >> (8 * i)) & 0xFF;
}

// Font tables store numbers high byte first, the reverse of the buffers written here.
std::uint16_t Be16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }

}  // namespace

std::vector<OutlineFamily> OutlineFamilies() {
    // Keyed by the lower-cased name, so spellings that differ in case merge into one entry, and
    // the result comes out sorted by that key.
    std::map<std::string, OutlineFamily> by_key;
    if (auto faces = ListFaces(nullptr)) {
        for (int i = 0; i < faces->nfont; ++i) {
            const std::string name = FirstFamily(faces->fonts[i]);
            if (name.empty() || name.find('@') != std::string::npos)
                continue;
            auto& entry = by_key[ToLower(name)];
            entry.name = name;
            // Sticky over the faces of a family: one face without Latin letters marks the whole
            // family as symbol.
            entry.symbol = entry.symbol || !CoversLatin(faces->fonts[i]);
        }
    }
    for (const auto& stand_in : kStandIns)
        if (by_key.count(ToLower(stand_in.family)))
            by_key[ToLower(stand_in.name)] = {stand_in.name, false};
    std::vector<OutlineFamily> families;
    for (auto& [key, family] : by_key)
        families.push_back(family);
    return families;
}

bool IsOutlineFamily(const std::string& family) {
    if (family.empty())
        return false;
    return !FamilyFaces(family).empty();
}

bool IsInstalledFamily(const std::string& family) {
    if (family.empty())
        return false;
    EnsureFontconfig();
    PatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    std::unique_ptr<FcObjectSet, FcObjectSetDeleter> objects(
        FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr)));
    FontSetPtr faces(FcFontList(nullptr, pattern.get(), objects.get()));
    if (faces)
        for (int i = 0; i < faces->nfont; ++i)
            if (HasFamily(faces->fonts[i], family))
                return true;
    return false;
}

// One entry for each face, not each distinct style: a family with Light and Regular gives weight
// 400 twice.
std::vector<FaceStyle> FamilyFaces(const std::string& family) {
    std::vector<FaceStyle> styles;
    const std::string installed = InstalledFamily(family);
    if (auto faces = ListFaces(&installed))
        for (int i = 0; i < faces->nfont; ++i)
            if (HasFamily(faces->fonts[i], installed))
                styles.push_back(StyleOf(faces->fonts[i]));
    return styles;
}

struct OutlineFont::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    double to_em = 1;  // design units at 2048 per font unit
    // The face goes before the library that made it. Either may be null when Open gives up
    // halfway.
    ~Impl() {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
    // Loads the glyph of `code` unscaled and unhinted; false when there is none.
    bool Load(char32_t code) const {
        const FT_UInt index = FT_Get_Char_Index(face, code);
        // Index 0 is the font's missing-glyph box, not a glyph for the character.
        if (index == 0)
            return false;
        // The result lands in the face's one glyph slot and lasts until the next load. Callers
        // therefore read it straight away, and two threads must not use one font at once although
        // the methods are const. Without scaling, coordinates stay in font units and need to_em.
        return FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0;
    }
};

OutlineFont::OutlineFont(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
OutlineFont::~OutlineFont() = default;

std::unique_ptr<OutlineFont> OutlineFont::Open(const std::string& family, FaceStyle style, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<OutlineFont> {
        if (error)
            *error = why;
        return nullptr;
    };
    if (family.empty())
        return fail("no typeface name");
    EnsureFontconfig();
    const std::string installed = InstalledFamily(family);
    PatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(installed.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, style.weight >= 700 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, style.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddString(pattern.get(), FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
    // Configuration rules and defaults have to be filled in before FcFontMatch, which expects a
    // completed pattern.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
    // The match is the nearest font there is, possibly of quite another family, so the name must
    // be checked to notice that a typeface is not installed.
    if (!match || !HasFamily(match.get(), installed))
        return fail("Typeface '" + family + "' is not installed");
    // File and format strings belong to `match`, which must therefore live until the face has been
    // opened.
    FcChar8* file = nullptr;
    int index = 0;
    FcChar8* format = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch)
        return fail("Typeface '" + family + "' has no file");
    // Chooses the face within a collection file; 0 stays in force when the property is absent.
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    // The format asked for in the pattern is a preference and not a filter, so the result is
    // checked again.
    if (FcPatternGetString(match.get(), FC_FONTFORMAT, 0, &format) == FcResultMatch &&
        std::strcmp(reinterpret_cast<char*>(format), "TrueType") != 0)
        return fail("Typeface '" + family + "' is not an outline typeface");

    auto impl = std::make_unique<Impl>();
    if (FT_Init_FreeType(&impl->library) != 0)
        return fail("The font library could not start");
    // A zero em size is refused here because the next step divides by it. On failure the Impl
    // destructor releases whatever was opened.
    if (FT_New_Face(impl->library, reinterpret_cast<char*>(file), index, &impl->face) != 0 ||
        !FT_IS_SCALABLE(impl->face) || impl->face->units_per_EM == 0)
        return fail("Typeface '" + family + "' could not be read");
    FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE);
    // With an em of 2048, a font of 1000 units per em gets the factor 2.048, and 500 of its units
    // become 1024.
    impl->to_em = double(kOutlineEm) / impl->face->units_per_EM;

    std::unique_ptr<OutlineFont> font(new OutlineFont(std::move(impl)));
    // _family keeps the name that was asked for and _face the one found, so "Arial" may have the
    // face "Liberation Sans". The style is likewise that of the matched face, which can differ
    // from the request.
    font->_family = family;
    font->_face = FirstFamily(match.get());
    font->_style = StyleOf(match.get());
    const FT_Face face = font->_impl->face;
    const double k = font->_impl->to_em;
    // Rounds to the nearest integer with halves away from zero; the cast alone would cut toward
    // zero.
    auto scaled = [k](double v) { return static_cast<int>(v * k + (v < 0 ? -0.5 : 0.5)); };
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    OutlineMetrics& m = font->_metrics;
    // FreeType gives version 0xFFFF when the font has no OS/2 table. Then, or when both Windows
    // heights are 0, the face's general ascender and descender serve.
    if (os2 && os2->version != 0xFFFF && (os2->usWinAscent || os2->usWinDescent)) {
        m.ascent = scaled(os2->usWinAscent);
        m.descent = scaled(os2->usWinDescent);
    } else {
        m.ascent = scaled(face->ascender);
        // The descender is negative below the baseline, while the metrics hold the descent as a
        // positive distance.
        m.descent = scaled(-face->descender);
    }
    if (hhea) {
        // The line gap is reduced by what the ascent and descent chosen above already exceed the
        // hhea height, worked out in font units. With a gap of 100, a height of 2200 and an hhea
        // height of 2150, 50 remain. A negative rest becomes 0.
        const int gap = hhea->Line_Gap - ((m.ascent + m.descent) / k - (hhea->Ascender - hhea->Descender));
        m.external_leading = std::max(0, scaled(gap));
    }
    m.underline_size = scaled(face->underline_thickness);
    m.underline_position = scaled(face->underline_position);
    return font;
}

// Judges by the font's own character maps, unlike the symbol flag of OutlineFamilies, which goes
// by Latin coverage.
bool OutlineFont::IsSymbol() const {
    for (int i = 0; i < _impl->face->num_charmaps; ++i)
        if (_impl->face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL)
            return true;
    return false;
}

bool OutlineFont::HasGlyph(char32_t code) const { return FT_Get_Char_Index(_impl->face, code) != 0; }

// On false, *width is left as it was.
bool OutlineFont::Advance(char32_t code, int* width) const {
    if (!_impl->Load(code))
        return false;
    *width = static_cast<int>(_impl->face->glyph->metrics.horiAdvance * _impl->to_em + 0.5);
    return true;
}

bool OutlineFont::NativeOutline(char32_t code, std::vector<std::uint8_t>* out) const {
    // Cleared first, so a failure leaves an empty buffer. A blank such as the space has no
    // contours and succeeds with an empty buffer too.
    out->clear();
    if (!_impl->Load(code) || _impl->face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    const FT_Outline& outline = _impl->face->glyph->outline;
    const double k = _impl->to_em;
    struct P { double x, y; bool on; };
    int first = 0;
    for (int c = 0; c < outline.n_contours; ++c) {
        // FreeType stores the index of each contour's last point; the first is one past the
        // previous contour's last.
        const int last = outline.contours[c];
        std::vector<P> points;
        for (int i = first; i <= last; ++i) {
            const int tag = FT_CURVE_TAG(outline.tags[i]);
            // Cubic controls cannot occur in the TrueType faces offered; treat them as corners.
            points.push_back({outline.points[i].x * k, outline.points[i].y * k, tag != FT_CURVE_TAG_CONIC});
        }
        // Moved on before the size test, so that a skipped contour does not shift the ones after
        // it.
        first = last + 1;
        if (points.size() < 2)
            continue;
        // The contour starts on the curve: at an on-curve point, or at the middle of two controls.
        std::size_t start = 0;
        while (start < points.size() && !points[start].on)
            ++start;
        std::vector<P> ring;
        // No point lies on the curve. TrueType implies one halfway between neighbouring controls,
        // so controls at (0,0) and (10,0) give the start (5,0).
        if (start == points.size()) {
            const P& a = points.back();
            const P& b = points.front();
            ring.push_back({(a.x + b.x) / 2, (a.y + b.y) / 2, true});
            ring.insert(ring.end(), points.begin(), points.end());
        } else {
            // Turns the contour so that it begins on the curve: off, on, off becomes the second,
            // third and first point.
            ring.insert(ring.end(), points.begin() + start, points.end());
            ring.insert(ring.end(), points.begin(), points.begin() + start);
        }
        ring.push_back(ring.front());  // back to the start point

        // The contour's byte count is not known yet, so a zero holds its place and its position is
        // remembered.
        const std::size_t header = out->size();
        Put32(*out, 0);
        Put32(*out, kOutlineContourType);
        Put32(*out, std::uint32_t(Fixed(ring[0].x)));
        Put32(*out, std::uint32_t(Fixed(ring[0].y)));
        // Point 0 is already in the header. The rest is cut into runs, each a record of type,
        // count and points.
        std::size_t i = 1;
        while (i < ring.size()) {
            const bool spline = !ring[i].on;
            std::size_t j = i;
            if (spline) {
                while (j < ring.size() && !ring[j].on)
                    ++j;
                // A spline run takes in the on-curve point that ends it. After the start, the
                // points off, off, on, on give a spline of 3 points and then a polyline of 1.
                // Neighbouring controls are written as they are, with the point between them left
                // implied.
                ++j;  // the closing on-curve point
            } else {
                while (j < ring.size() && ring[j].on)
                    ++j;
            }
            j = std::min(j, ring.size());
            Put16(*out, spline ? kOutlineQuadSpline : kOutlinePolyline);
            Put16(*out, std::uint16_t(j - i));
            for (std::size_t n = i; n < j; ++n) {
                Put32(*out, std::uint32_t(Fixed(ring[n].x)));
                Put32(*out, std::uint32_t(Fixed(ring[n].y)));
            }
            i = j;
        }
        // The count includes the header. A triangle of straight lines has 16 bytes of header and
        // one record of 4 + 3 * 8 bytes, 44 in all.
        Patch32(*out, header, std::uint32_t(out->size() - header));
    }
    return true;
}

std::vector<KerningPair> OutlineFont::KerningPairs() const {
    std::vector<KerningPair> pairs;
    const FT_Face face = _impl->face;
    // Called without a buffer, FreeType reports just the table's length; the second call reads the
    // bytes. Fewer than 4 bytes cannot hold the version and the subtable count.
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) != 0 || length < 4)
        return pairs;
    std::vector<std::uint8_t> table(length);
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, table.data(), &length) != 0)
        return pairs;
    // Glyph index back to the characters that use it.
    std::multimap<FT_UInt, char16_t> characters;
    FT_UInt index = 0;
    // Index 0 marks the end of the character map. Characters above 0xFFFF are left out because a
    // pair stores 16-bit characters.
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0; code = FT_Get_Next_Char(face, code, &index))
        if (code <= 0xFFFF)
            characters.emplace(index, char16_t(code));
    if (Be16(table.data()) != 0)
        return pairs;  // only the common version-0 table
    const int tables = Be16(table.data() + 2);
    std::size_t at = 4;
    // A subtable's 6-byte header must lie within the table before its length and coverage are
    // read.
    for (int t = 0; t < tables && at + 6 <= table.size(); ++t) {
        const std::size_t sub_length = Be16(table.data() + at + 2);
        const std::uint16_t coverage = Be16(table.data() + at + 4);
        // The high byte of the coverage is the format; bit 0 means horizontal and bit 2 across the
        // line. 0x0001 passes and 0x0005 does not.
        const bool horizontal_format0 = (coverage >> 8) == 0 && (coverage & 0x1) && !(coverage & 0x4);
        if (horizontal_format0 && at + 14 <= table.size()) {
            const std::size_t count = Be16(table.data() + at + 6);
            std::size_t p = at + 14;
            // Pairs begin after 14 bytes of headers and take 6 bytes each. The count comes from
            // the font, so the table's end limits the loop as well.
            for (std::size_t n = 0; n < count && p + 6 <= table.size(); ++n, p += 6) {
                const FT_UInt left = Be16(table.data() + p), right = Be16(table.data() + p + 2);
                // The adjustment is signed: 0xFFCE is -50, which moves the two characters closer
                // together.
                const int value = std::int16_t(Be16(table.data() + p + 4));
                const int amount = static_cast<int>(value * _impl->to_em + (value < 0 ? -0.5 : 0.5));
                const auto lefts = characters.equal_range(left);
                const auto rights = characters.equal_range(right);
                // The font pairs glyphs, the result pairs characters. A left glyph shared by two
                // characters and a right glyph with one give two pairs; a glyph no character maps
                // to gives none.
                for (auto l = lefts.first; l != lefts.second; ++l)
                    for (auto r = rights.first; r != rights.second; ++r)
                        pairs.push_back({l->second, r->second, amount});
            }
        }
        // A length shorter than the subtable's own header cannot lead to the next one, and a
        // length of 0 would leave `at` standing still.
        if (sub_length < 6)
            break;
        at += sub_length;
    }
    return pairs;
}

}  // namespace fw::text

/*
 * Builds font objects, stores and loads them, compares them and registers the "font" command that
 * creates them from script arguments. Values enter by constructor, by archive, by copying or
 * through a setter, and the constructors and the loader bring them into range: limited sizes or
 * filter scales, resolutions never 0, a keyboard layout number derived from its name. Typeface
 * lookups go through TYPEFACE::Find, whose answer decides which bold and italic flags can stand
 * and what a load report lists. The parameter table, the handler and the action builder share one
 * argument order, so a font can be turned back into a command call. Changes made in place to an
 * existing font end by assigning it a new serial.
 */
#include "titler/model/font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/text/code_page.h"
#include "platform/ui/keyboard_layout.h"
#include "titler/control/keyboard_state.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/frame.h"
#include "titler/klang/param_routines.h"
#include "titler/klang/perform.h"
#include "titler/klang/utils.h"
#include "titler/model/folio_doc.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/look.h"
#include "titler/model/preference.h"
#include "titler/model/title_archive.h"
#include "titler/render/glyph.h"
#include "titler/render/typeface.h"

namespace fw::titler {
namespace {


// Sizes keep four significant steps of the screen's power of ten and at most twice its height.
double LimitSize(double size) {
    const double height = ScreenHeight();
    if (height > 0) {
        // With a screen height of 720 the power of ten is 100 and the step 0.01, so 120.004
        // becomes 120 and the cap is 1440. With no height known, the size passes unchanged.
        const double step = std::pow(10.0, std::floor(std::log10(height))) / 10000.0;
        size = std::round(size / step) * step;
        size = std::min(size, 2 * height);
    }
    return size;
}

// Half away from zero, to hundredths.
double RoundHundredths(double value) { return std::round(value * 100.0) / 100.0; }

// Strips spaces only, at both ends; tabs and inner spaces stay. Text made of nothing but spaces
// becomes empty.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// The class schema given to IMPLEMENT_SERIAL stays 1; the layout of a font record is versioned
// separately, through SerializeSchema in Serialize.
KOBJ_IMPLEMENT_REGISTRATION(FONT, "font")
IMPLEMENT_SERIAL(FONT, KOBJ, 1)

FONT::FONT() : KOBJ(&FONT::registration) {}

// Takes the typeface name as it is, without looking it up: unlike the long constructor it neither
// adjusts bold and italic nor shows a message.
FONT::FONT(const std::string& typeface_name, double size_value)
    : KOBJ(&FONT::registration), typeface(typeface_name), size(LimitSize(size_value)),
      charlist(PREFERENCE::CharacterList()), keyboard(CurrentKeyboardName()) {
    // The layout number is the keyboard name read as hexadecimal: "00000409" gives 0x409, which is
    // 1033. A name that does not start with hex digits gives 0. Wherever the keyboard name is set
    // from outside, this has to be derived again.
    keyboard_layout = static_cast<std::uint32_t>(std::strtoul(keyboard.c_str(), nullptr, 16));
}

// The storing and loading branches must name the same fields in the same order and widths, since
// the record carries no field names. A new field belongs at the end, under a higher schema, so
// that older records still load.
void FONT::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // Trims the font's own name, not a copy, so storing can change the object in memory.
        typeface = Trimmed(typeface);
        // Schema 3 is used only when there is a reference size to write; other fonts keep the
        // schema 2 layout, and loading then gives them a reference size of 0.
        SerializeSchema(ar, this, reference_size > 0 ? 3 : 2);
        // The constant 0 after italic keeps a byte position in the record. The loader reads it
        // into b[3] and drops it, so removing it on one side would shift every later field.
        ar << typeface << name << rotate << skew << charlist << size << kerning << leading
           << static_cast<LONG>(xresolution) << static_cast<LONG>(yresolution) << width << static_cast<BYTE>(accent)
           << static_cast<BYTE>(bold) << static_cast<BYTE>(italic) << static_cast<BYTE>(0)
           << static_cast<BYTE>(small_cap) << static_cast<BYTE>(spacing) << static_cast<BYTE>(ligature)
           << static_cast<BYTE>(filter) << static_cast<BYTE>(filtertype) << static_cast<LONG>(filterscale) << keyboard
           << static_cast<BYTE>(orientation);
        if (reference_size > 0)
            ar << reference_size;
        return;
    }
    const WORD schema = SerializeSchema(ar, this, 3);
    ar >> typeface;
    // A stored name consisting of a single NUL character counts as no name. Left alone it would
    // have size 1 and pass the empty() tests that select the default typeface.
    if (typeface.size() == 1 && typeface[0] == '\0')
        typeface.clear();
    ar >> name >> rotate >> skew >> charlist >> size >> kerning >> leading;
    LONG x = 0, y = 0, scale = 0;
    // The nine bytes follow the stored order from accent to filtertype; b[3] is the placeholder
    // and is assigned to nothing.
    BYTE b[9] = {};
    ar >> x >> y >> width >> b[0] >> b[1] >> b[2] >> b[3] >> b[4] >> b[5] >> b[6] >> b[7] >> b[8] >> scale;
    // A resolution of 0 is replaced by 1, as in the long constructor.
    xresolution = x ? x : 1, yresolution = y ? y : 1;
    accent = b[0], bold = b[1], italic = b[2], small_cap = b[4], spacing = b[5], ligature = b[6], filter = b[7];
    filtertype = b[8];
    filterscale = std::min<LONG>(scale, 250);
    // A record older than the keyboard and orientation takes the user's layout, left to right.
    orientation = kLeftToRight;
    if (schema >= 2) {
        BYTE orientation_byte = 0;
        ar >> keyboard >> orientation_byte;
        orientation = orientation_byte;
    } else {
        keyboard = CurrentKeyboardName();
    }
    // The number is not part of the record, so it is derived here for both branches above, whether
    // the name was read or taken from the user.
    keyboard_layout = static_cast<std::uint32_t>(std::strtoul(keyboard.c_str(), nullptr, 16));
    // Reset first, so that loading a schema 1 or 2 record into a font that already had a reference
    // size does not leave the old one.
    reference_size = 0;
    if (schema >= 3)
        ar >> reference_size;
    // Runs only after the whole record is read, so it sees complete values. The typeface check
    // below comes later still and therefore judges the adjusted font.
    AdjustOnLoad(ar);
    if (FOLIO_DOC* document = GetArchiveDoc(ar); document && ArchiveIsFile(ar))
        NoteUnavailableTypeface(document->load_report);
}

// Reports at most one entry per call. A typeface that is absent or substituted is listed as
// replaced by the default font, and its styles are then not examined, because they would be those
// of another face.
void FONT::NoteUnavailableTypeface(LoadReport& report) const {
    if (typeface.empty())
        return;
    KPTR<TYPEFACE> face = TYPEFACE::Find(typeface, bold != 0, italic != 0);
    if (!face || face->substituted) {
        report.AddReplacement(typeface, TYPEFACE::DefaultFontName());
        return;
    }
    // A style counts as missing only if the font asks for it. The report receives both requested
    // flags, so a bold italic font lacking just the italic face is noted as bold and italic.
    const bool no_bold = bold && !face->has_bold_face, no_italic = italic && !face->has_italic_face;
    if (no_bold || no_italic)
        report.AddMissingStyle(typeface, bold != 0, italic != 0);
}

FONT::FONT(const std::string& typeface_name, double size_value, double width_value, double kerning_value,
           double leading_value, std::uint8_t spacing_value, std::uint8_t small_cap_value,
           std::uint8_t ligature_value, std::int32_t xresolution_value, std::int32_t yresolution_value,
           std::uint8_t filter_value, const std::string& charlist_value, std::uint8_t accent_value,
           const std::string& name_value, std::uint8_t filtertype_value, std::int32_t filterscale_value,
           std::uint8_t bold_value, std::uint8_t italic_value, double rotate_value, double skew_value,
           const std::string& keyboard_value, std::uint8_t orientation_value)
    : KOBJ(&FONT::registration), name(name_value), typeface(typeface_name), size(LimitSize(size_value)),
      kerning(RoundHundredths(kerning_value)), leading(RoundHundredths(leading_value)),
      xresolution(xresolution_value ? xresolution_value : 1), yresolution(yresolution_value ? yresolution_value : 1),
      width(RoundHundredths(width_value)), rotate(rotate_value), skew(skew_value), accent(accent_value),
      bold(bold_value), italic(italic_value), small_cap(small_cap_value), spacing(spacing_value),
      orientation(orientation_value), ligature(ligature_value), filter(filter_value), filtertype(filtertype_value),
      filterscale(std::min<std::int32_t>(filterscale_value, 250)), charlist(charlist_value), keyboard(keyboard_value) {
    if (charlist.empty())
        charlist = PREFERENCE::CharacterList();
    // Needs typeface, bold and italic already set, and may change the two flags. Failure only
    // shows a message: the font is still built and keeps the name it was given.
    if (!MatchTypefaceStyle())
        ShowMessage(FormatString("Typeface '%s' not found", typeface.c_str()));
    if (keyboard.empty())
        keyboard = CurrentKeyboardName();
    keyboard_layout = static_cast<std::uint32_t>(std::strtoul(keyboard.c_str(), nullptr, 16));
}

// With the preference set, the size already is the capital height. Otherwise it is scaled by the
// face's cap height: size 100 with a ratio of 0.72 gives 72. Without a typeface name, a face or a
// positive ratio, 0.7 is used, giving 70.
double FONT::GetCapSize() const {
    if (CapSizePreference())
        return size;
    KPTR<TYPEFACE> face = typeface.empty() ? KPTR<TYPEFACE>() : TYPEFACE::Find(typeface, bold != 0, italic != 0);
    return size * (face && face->cap_height > 0 ? face->cap_height : 0.7);
}

// An empty name resolves to the default font here, whereas GetCapSize and MatchTypefaceStyle treat
// it as having no face.
KPTR<TYPEFACE> FONT::GetTypeface() const {
    return TYPEFACE::Find(typeface.empty() ? TYPEFACE::DefaultFontName() : typeface, bold != 0, italic != 0);
}

namespace {

// One text shared by all fonts, created on first use. Each failed HasCharacter overwrites it and a
// successful one leaves it alone, so read it directly after a failure.
std::string& ErrorText() {
    static std::string text;
    return text;
}

}  // namespace

const std::string& FontErrorText() { return ErrorText(); }

bool FONT::HasCharacter(std::uint16_t code) const {
    KPTR<TYPEFACE> face = GetTypeface();
    if (face && face->HasCharacter(code))
        return true;
    std::string shown;
    text::AppendUtf8(shown, code);
    // snprintf cuts the message to 255 characters, so a very long typeface name shortens the text
    // and does not overrun the buffer.
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "Character '%s' (%d) not found in '%s'", shown.c_str(), int(code),
                  typeface.c_str());
    ErrorText() = buffer;
    return false;
}

// Returns false, with bold and italic untouched, for an empty name or a face that is absent or
// substituted. Otherwise it forces the flags to what the family offers: in a family with only
// italic faces, italic becomes 1 even if 0 was asked for.
bool FONT::MatchTypefaceStyle() {
    KPTR<TYPEFACE> face = typeface.empty() ? KPTR<TYPEFACE>() : TYPEFACE::Find(typeface, bold != 0, italic != 0);
    if (!face || face->substituted)
        return false;
    // Bold and italic as the family has them: off without such a face, on when it has only that.
    if (!face->has_bold_face)
        bold = 0;
    else if (!face->has_regular_face)
        bold = 1;
    if (!face->has_italic_face)
        italic = 0;
    else if (!face->has_upright_face)
        italic = 1;
    return true;
}

// Starts from the default constructor and copies the values as they stand, so nothing is rounded,
// limited or looked up again. The look is duplicated too, not shared. A field added to the class
// must also be added here and in EditInPlace.
KOBJ* FONT::Duplicate() {
    auto* copy = new FONT;
    copy->name = name, copy->typeface = typeface, copy->size = size, copy->reference_size = reference_size;
    copy->kerning = kerning, copy->leading = leading, copy->xresolution = xresolution;
    copy->yresolution = yresolution, copy->width = width, copy->rotate = rotate, copy->skew = skew;
    copy->accent = accent, copy->bold = bold, copy->italic = italic, copy->small_cap = small_cap;
    copy->spacing = spacing, copy->orientation = orientation, copy->ligature = ligature, copy->filter = filter;
    copy->filtertype = filtertype, copy->filterscale = filterscale, copy->charlist = charlist;
    copy->keyboard = keyboard, copy->keyboard_layout = keyboard_layout;
    copy->look = static_cast<LOOK*>(KOBJ::Dup(look.get()));
    return copy;
}

// Takes over the values of another font while this object keeps its identity and its own look. An
// object of another type gives 0 and changes nothing.
int FONT::EditInPlace(KOBJ* other) {
    auto* o = dynamic_cast<FONT*>(other);
    if (!o)
        return 0;
    name = o->name, typeface = o->typeface, size = o->size, reference_size = o->reference_size;
    kerning = o->kerning, leading = o->leading, xresolution = o->xresolution, yresolution = o->yresolution;
    width = o->width, rotate = o->rotate, skew = o->skew, accent = o->accent, bold = o->bold, italic = o->italic;
    small_cap = o->small_cap, spacing = o->spacing, orientation = o->orientation, ligature = o->ligature;
    filter = o->filter, filtertype = o->filtertype, filterscale = o->filterscale, charlist = o->charlist;
    keyboard = o->keyboard, keyboard_layout = o->keyboard_layout;
    AssignSerial(this);
    return 1;
}

// The common part of IsEqual and Matches. Numbers are compared exactly; sizes that LimitSize
// rounded to the same step come out equal, but a size from Rescale may differ by a tiny fraction.
bool FONT::SameRendering(const FONT& o) const {
    return &o == this ||
           (o.typeface == typeface && o.size == size && o.width == width && o.rotate == rotate && o.skew == skew &&
            o.bold == bold && o.italic == italic && o.accent == accent && o.small_cap == small_cap &&
            o.xresolution == xresolution && o.yresolution == yresolution && o.filter == filter &&
            o.filterscale == filterscale && o.charlist == charlist && o.reference_size == reference_size);
}

// Adds the layout values, the name and the keyboard to SameRendering. The look is not compared, so
// fonts drawn with different looks can be equal here.
int FONT::IsEqual(KOBJ* other) {
    auto* font = dynamic_cast<FONT*>(other);
    return font && SameRendering(*font) && font->kerning == kerning && font->leading == leading &&
           font->spacing == spacing && font->ligature == ligature && font->name == name &&
           font->keyboard == keyboard && font->orientation == orientation;
}

// Ignores name, kerning and the other layout values but demands matching looks. Two separate fonts
// without a look therefore never match, while a font always matches itself.
int FONT::Matches(KOBJ* other) {
    if (other == this)
        return 1;
    auto* font = dynamic_cast<FONT*>(other);
    return font && SameRendering(*font) && look && font->look && look->Matches(font->look.get());
}

// Asks whether the glyph cache lacks glyphs under this font's name for the given look. A font
// without a name has none to miss.
bool FONT::GlyphsMissing(LOOK* drawn_with) {
    if (name.empty())
        return false;
    KPTR<LOOK> own = look;
    // The cache is handed the font itself, so the look in question is put in place for the query
    // and the font's own look, held in `own`, is put back afterwards.
    look = drawn_with;
    const bool missing = !GetGlyphCache().HoldsNamedGlyphs(name, this);
    look = own;
    return missing;
}

// Applies the cap of twice the screen height but not LimitSize's rounding, so repeated small
// factors are not lost to the step. At height 1080, 300 scaled by 10 stops at 2160.
void FONT::Rescale(double factor) {
    size = size * factor;
    if (const double height = ScreenHeight(); height > 0)
        size = std::min(size, 2 * height);
    AssignSerial(this);
}

void FONT::SetSize(double size_value) {
    size = LimitSize(size_value);
    AssignSerial(this);
}

// May also change bold and italic to suit the new family. The result is ignored, so an unknown
// name is kept without a message.
void FONT::SetTypefaceName(const std::string& typeface_name) {
    typeface = typeface_name;
    MatchTypefaceStyle();
    AssignSerial(this);
}

void SerializeFontPtr(KPTR<FONT>& slot, CArchive& ar) { SerializeObjectPtr(slot, ar); }

namespace {

// Follows the POSIX precedence: LC_ALL overrides LC_CTYPE, which overrides LANG. A variable set to
// an empty string counts as unset.
std::string UserLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(variable); value && *value)
            return value;
    return {};
}

// Choice tables are passed on without a length, so the last entry must carry kChoiceLast. The
// numbers are what FONT stores in its records; changing one would alter the meaning of saved
// fonts.
constexpr EnumChoice kSpacingChoices[] = {
    {"proportional", 0, "Characters have variable widths", 0, 0},
    {"monospace", 1, "All characters have the same width", 0, 0},
    {"digits", 2, "All digits have the same width. Other character widths vary.", kChoiceLast, 0},
};
constexpr EnumChoice kFilterChoices[] = {
    {"hard", 0, nullptr, 0, 0}, {"medium", 1, nullptr, 0, 0},    {"soft", 2, nullptr, 0, 0},
    {"very_soft", 3, nullptr, 0, 0}, {"custom", 4, nullptr, kChoiceLast, 0},
};
constexpr EnumChoice kFilterTypeChoices[] = {
    {"box_wide", 1, nullptr, 0, 0},   {"tent_wide", 2, nullptr, 0, 0},   {"gauss_wide", 3, nullptr, 0, 0},
    {"nice2_wide", 4, nullptr, 0, 0}, {"box_narrow", 5, nullptr, 0, 0}, {"tent_narrow", 6, nullptr, 0, 0},
    {"gauss_narrow", 7, nullptr, 0, 0}, {"nice2_narrow", 8, nullptr, kChoiceLast, 0},
};
constexpr EnumChoice kOrientationChoices[] = {
    {"left_to_right", kLeftToRight, "Characters type left to right", 0, 0},
    {"right_to_left", kRightToLeft, "Characters type right to left", 0, 0},
    {"top_to_bottom", kTopToBottom, "Characters type top to bottom", 0, 0},
    {"top_to_bottom_rotated", kTopToBottomRotated, "Characters type top to bottom, rotated 90 degrees",
     kChoiceLast, 0},
};

void DefaultTypeface(KVAL* destination) { k_set_string(TYPEFACE::DefaultFontName().c_str(), destination); }
// One size unit is a sixth of the screen's height, the size of new geometry.
void DefaultSize(KVAL* destination) { k_set_real(ScreenHeight() > 0 ? ScreenHeight() / 6 : 1.0, destination); }
void DefaultKeyboard(KVAL* destination) { k_set_string(CurrentKeyboardName().c_str(), destination); }

constexpr std::uint32_t kSwitch = kTypeInt | kParSwitch | kParConstantDefault;
constexpr std::uint32_t kChoice = kTypeChoice | kParConstantDefault;
// These macros fill ParamRecord by position, so a change to the order of its fields has to be
// repeated in each of them.
#define FONT_REAL(name, value) {name, nullptr, kTypeReal, nullptr, nullptr, FW_DEFAULT_REAL(value), 0, nullptr, 0, nullptr, 0}
#define FONT_SWITCH(name) {name, nullptr, kSwitch, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}
#define FONT_INT(name, value, check) {name, nullptr, kTypeInt | kParConstantDefault, check, nullptr, nullptr, value, nullptr, 0, nullptr, 0}
#define FONT_CHOICE(name, choices, value) {name, nullptr, kChoice, nullptr, choices, nullptr, value, nullptr, 0, nullptr, 0}
#define FONT_TEXT(name, kind, routine) {name, nullptr, kind | kParConstantDefault, nullptr, nullptr, routine, 0, "", 0, nullptr, 0}

// The order must match the parameters of font() and the argument array in MakeAction, 24 in each.
// kParLast marks the final record and has to move if another is added after it.
const ParamRecord kFontParams[] = {
    {"typeface", nullptr, kTypeName, nullptr, nullptr, DefaultTypeface, 0, nullptr, 0, nullptr, 0},
    {"xform", nullptr, kTypeObject | kParNamedDefault, nullptr, nullptr, nullptr, 0, "null", KTag("xfrm"), nullptr, 0},
    {"size", nullptr, kTypeReal, nullptr, nullptr, DefaultSize, 0, nullptr, 0, nullptr, 0},
    FONT_REAL("width", 100.0),
    FONT_REAL("kerning", 0.0),
    FONT_REAL("leading", 0.0),
    FONT_CHOICE("spacing", kSpacingChoices, 0),
    FONT_SWITCH("small_cap"),
    FONT_SWITCH("ligature"),
    FONT_SWITCH("capsize"),
    FONT_INT("xresolution", 1, nullptr),
    FONT_INT("yresolution", 1, nullptr),
    FONT_CHOICE("filter", kFilterChoices, 1),
    FONT_TEXT("charlist", kTypeString, nullptr),
    FONT_SWITCH("accent"),
    FONT_TEXT("name", kTypeName, nullptr),
    FONT_CHOICE("filtertype", kFilterTypeChoices, 3),
    FONT_INT("filterscale", 50, (CheckIntRange<1, 250>)),
    FONT_SWITCH("bold"),
    FONT_SWITCH("italic"),
    FONT_REAL("rotate", 0.0),
    FONT_REAL("skew", 0.0),
    {"keyboard", nullptr, kTypeString, nullptr, nullptr, DefaultKeyboard, 0, nullptr, 0, nullptr, 0},
    {"orientation", nullptr, kChoice | kParLast, nullptr, kOrientationChoices, nullptr, kLeftToRight, nullptr, 0, nullptr, 0},
};

// Keeps the low eight bits: 255 stays 255, 256 becomes 0.
std::uint8_t Byte(std::int32_t value) { return static_cast<std::uint8_t>(value); }
// Turns a null pointer into an empty string, since constructing std::string from null is
// undefined.
std::string Text(const char* text) { return text ? text : ""; }

// The handler behind the command. It folds the transform into the font's own rotate and skew, so a
// rotate of 10 with a kRz of 20 gives 30, and the font keeps no reference to the transform.
// `capsize` is accepted to hold its place in the argument order but has no effect on the result.
KOBJ* font(const char* typeface, TFORM* xform, double size, double width, double kerning, double leading,
           std::int32_t spacing, std::int32_t small_cap, std::int32_t ligature, std::int32_t capsize,
           std::int32_t xresolution, std::int32_t yresolution, std::int32_t filter, const char* charlist,
           std::int32_t accent, const char* name, std::int32_t filtertype, std::int32_t filterscale,
           std::int32_t bold, std::int32_t italic, double rotate, double skew, const char* keyboard,
           std::int32_t orientation) {
    (void)capsize;
    if (xform) {
        rotate += xform->Param(kRz);
        skew += xform->Param(kKxy);
    }
    return new FONT(Text(typeface), size, width, kerning, leading, Byte(spacing), Byte(small_cap), Byte(ligature),
                    xresolution, yresolution, Byte(filter), Text(charlist), Byte(accent), Text(name),
                    Byte(filtertype), filterscale, Byte(bold), Byte(italic), rotate, skew, Text(keyboard),
                    Byte(orientation));
}

// The cast selects the 32-bit integer form of KVAL for byte fields and plain integers alike.
KVAL Int(int value) { return KVAL(static_cast<std::int32_t>(value)); }

}  // namespace

std::string CurrentKeyboardName() {
    // The layout the editor started with; before the editor is up, the user's locale says.
    if (const KeyboardState* state = GetKeyboardState(); state && !state->layout_name.empty())
        return state->layout_name;
    char text[16];
    // Eight hex digits with leading zeros, the form the constructors parse back with strtoul:
    // language id 0x409 becomes "00000409".
    std::snprintf(text, sizeof text, "%08X", unsigned(ui::LanguageIdOfLocale(UserLocaleName())));
    return text;
}

// Returns null when no "font" command is registered.
ACTION* FONT::MakeAction() {
    KCOMMAND* command = FindCommand("font");
    if (!command)
        return nullptr;
    // The preferences' list stands for an empty one, so that the text does not spell it out.
    const std::string list = charlist == PREFERENCE::CharacterList() ? std::string() : charlist;
    // The two empty values stand for xform and capsize. The rotate and skew passed below already
    // contain any transform given at creation, so passing one again would add it twice. `list`
    // must remain a named local, because its character pointer is used until the call below.
    const KVAL arguments[] = {
        KVAL(typeface.c_str()), KVAL(),          KVAL(size),       KVAL(width),         KVAL(kerning),
        KVAL(leading),          Int(spacing),    Int(small_cap),   Int(ligature),       KVAL(),
        Int(xresolution),       Int(yresolution), Int(filter),     KVAL(list.c_str()),  Int(accent),
        KVAL(name.c_str()),     Int(filtertype), Int(filterscale), Int(bold),           Int(italic),
        KVAL(rotate),           KVAL(skew),      KVAL(keyboard.c_str()), Int(orientation),
    };
    return k_action_from_c_args(0, command, arguments);
}

// The static initialiser runs once, so repeated calls register the command only the first time.
void InstallFontCommand() {
    static const bool installed = [] {
        InstallHandler<&font>("font", kFontParams);
        return true;
    }();
    (void)installed;
}

}  // namespace fw::titler

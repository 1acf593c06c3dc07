#include "titler/model/font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "titler/model/look.h"

namespace fw::titler {
namespace {


// Sizes keep four significant steps of the screen's power of ten and at most twice its height.
double LimitSize(double size) {
    const double height = ScreenHeight();
    if (height > 0) {
        const double step = std::pow(10.0, std::floor(std::log10(height))) / 10000.0;
        size = std::round(size / step) * step;
        size = std::min(size, 2 * height);
    }
    return size;
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

KOBJ_IMPLEMENT_REGISTRATION(FONT, "font")
IMPLEMENT_SERIAL(FONT, KOBJ, 1)

FONT::FONT() : KOBJ(&FONT::registration) {}

FONT::FONT(const std::string& typeface_name, double size_value)
    : KOBJ(&FONT::registration), typeface(typeface_name), size(LimitSize(size_value)) {}

void FONT::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        typeface = Trimmed(typeface);
        SerializeSchema(ar, this, reference_size > 0 ? 3 : 2);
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
    if (typeface.size() == 1 && typeface[0] == '\0')
        typeface.clear();
    ar >> name >> rotate >> skew >> charlist >> size >> kerning >> leading;
    LONG x = 0, y = 0, scale = 0;
    BYTE b[9] = {};
    ar >> x >> y >> width >> b[0] >> b[1] >> b[2] >> b[3] >> b[4] >> b[5] >> b[6] >> b[7] >> b[8] >> scale;
    xresolution = x ? x : 1, yresolution = y ? y : 1;
    accent = b[0], bold = b[1], italic = b[2], small_cap = b[4], spacing = b[5], ligature = b[6], filter = b[7];
    filtertype = b[8];
    filterscale = std::min<LONG>(scale, 250);
    orientation = kLeftToRight;
    if (schema >= 2) {
        BYTE orientation_byte = 0;
        ar >> keyboard >> orientation_byte;
        orientation = orientation_byte;
    }
    keyboard_layout = static_cast<std::uint32_t>(std::strtoul(keyboard.c_str(), nullptr, 16));
    reference_size = 0;
    if (schema >= 3)
        ar >> reference_size;
    AdjustOnLoad(ar);
}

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

bool FONT::SameRendering(const FONT& o) const {
    return &o == this ||
           (o.typeface == typeface && o.size == size && o.width == width && o.rotate == rotate && o.skew == skew &&
            o.bold == bold && o.italic == italic && o.accent == accent && o.small_cap == small_cap &&
            o.xresolution == xresolution && o.yresolution == yresolution && o.filter == filter &&
            o.filterscale == filterscale && o.charlist == charlist && o.reference_size == reference_size);
}

int FONT::IsEqual(KOBJ* other) {
    auto* font = dynamic_cast<FONT*>(other);
    return font && SameRendering(*font) && font->kerning == kerning && font->leading == leading &&
           font->spacing == spacing && font->ligature == ligature && font->name == name &&
           font->keyboard == keyboard && font->orientation == orientation;
}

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

void FONT::SetTypefaceName(const std::string& typeface_name) {
    typeface = typeface_name;
    AssignSerial(this);
}

void SerializeFontPtr(KPTR<FONT>& slot, CArchive& ar) { SerializeObjectPtr(slot, ar); }

}  // namespace fw::titler

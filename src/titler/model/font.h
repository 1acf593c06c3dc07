#pragma once

// How text is set: a typeface by name with size, width, kerning, leading, rotation, skew, style,
// anti-aliasing filter, character list, keyboard layout and writing orientation. Every text
// field has one for new text, and every letter its own.

#include <cstdint>
#include <string>

#include "titler/klang/kobj.h"
#include "titler/model/title_archive.h"

namespace fw::titler {

class LoadReport;

class LOOK;
class TYPEFACE;

enum : std::uint8_t { kLeftToRight = 1, kRightToLeft = 2, kTopToBottom = 3, kTopToBottomRotated = 4 };

class FONT : public KOBJ, public SCALABLE {
    DECLARE_SERIAL(FONT)
    KOBJ_DECLARE_REGISTRATION
public:
    FONT();
    // Stores the values with the rounding and limits of construction.
    explicit FONT(const std::string& typeface, double size = 1);
    // A font from all its settings: sizes rounded and limited, bold and italic as the typeface
    // has them, an empty character list and keyboard from the preferences and the user's layout.
    FONT(const std::string& typeface, double size, double width, double kerning, double leading,
         std::uint8_t spacing, std::uint8_t small_cap, std::uint8_t ligature, std::int32_t xresolution,
         std::int32_t yresolution, std::uint8_t filter, const std::string& charlist, std::uint8_t accent,
         const std::string& name, std::uint8_t filtertype, std::int32_t filterscale, std::uint8_t bold,
         std::uint8_t italic, double rotate, double skew, const std::string& keyboard, std::uint8_t orientation);

    void Serialize(CArchive& ar) override;
    KOBJ* Duplicate() override;
    // The `font` call with the font's values.
    ACTION* MakeAction() override;
    // Takes every setting of the font its command made again (the look reference stays).
    int EditInPlace(KOBJ* other) override;
    int IsShareable(CDocument*) override { return 1; }
    int IsEqual(KOBJ* other) override;
    // Whether glyphs made for one font serve the other: the same rendering and looks of the same
    // shape. A font without a look matches no other font.
    int Matches(KOBJ* other) override;
    void Rescale(double factor) override;

    // Same typeface, size, width, rotation, skew, style, resolutions, filter, filter scale,
    // character list and reference size.
    bool SameRendering(const FONT& other) const;
    void SetSize(double size);
    // The height of the font's capitals: the size itself while sizes are cap heights, else the
    // size times the typeface's capital height.
    double GetCapSize() const;
    void SetTypefaceName(const std::string& name);
    // The typeface for the font's name and style (the default typeface for an empty name);
    // none only when not even the default one can be had.
    KPTR<TYPEFACE> GetTypeface() const;
    // Whether the style file that the font names holds no glyphs in the glyph cache for the font
    // drawn with `look`; false for a font that names none.
    bool GlyphsMissing(LOOK* look);
    // Whether the typeface has the character; when not, FontErrorText() says which is missing.
    bool HasCharacter(std::uint16_t code) const;

    // The style file whose stored glyphs the font's letters may use, or empty.
    std::string name;
    std::string typeface;
    double size = 1;
    double reference_size = 0;
    double kerning = 0;
    double leading = 0;
    std::int32_t xresolution = 1, yresolution = 1;
    double width = 100;
    double rotate = 0;
    double skew = 0;
    std::uint8_t accent = 0, bold = 0, italic = 0, small_cap = 0;
    std::uint8_t spacing = 0;
    std::uint8_t orientation = kLeftToRight;
    std::uint8_t ligature = 0;
    std::uint8_t filter = 1;
    std::uint8_t filtertype = 3;
    std::int32_t filterscale = 50;
    std::string charlist;
    std::string keyboard;
    std::uint32_t keyboard_layout = 0;
    KPTR<LOOK> look;

private:
    // Bold and italic as the typeface's family has them; false when the typeface is not installed.
    bool MatchTypefaceStyle();
    // A typeface that is not installed, or lacks the bold or italic style asked for, goes into
    // the report of the document being loaded.
    void NoteUnavailableTypeface(LoadReport& report) const;
};

void SerializeFontPtr(KPTR<FONT>& slot, CArchive& ar);

// The last character a font was asked for and lacks: "Character 'c' (n) not found in 'typeface'".
const std::string& FontErrorText();

// The name of the user's keyboard layout, eight hexadecimal digits ("00000409").
std::string CurrentKeyboardName();
void InstallFontCommand();

}  // namespace fw::titler

#pragma once

// Typefaces: one installed outline font in one weight and slant, as the titler uses it — its
// metrics as fractions of its line height, its kerning pairs and a cache of its character
// outlines at 2048 design units to the em. All typefaces live in one process-wide registry keyed
// by name (exactly), bold and italic, so every font and letter naming a face shares it. A face
// that is not installed is stood in for by the default typeface and marked substituted; the
// next look-up tries the real one again. Nothing here opens a window.
//
// Typefaces are used by one thread at a time (the titler's lock); the registry itself is locked.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "titler/klang/kobj.h"
#include "titler/render/polydata.h"

namespace fw::text { class OutlineFont; }
class CComboBox;

namespace fw::titler {

class TYPEFACE;
class PIXARR;

// Character codes 1-16 other than 4 and 13 have no glyph and advance like a space.
bool IsSpecialCharacter(std::uint16_t code);

class TFCHAR : public KOBJ {
    DECLARE_SERIAL(TFCHAR)
    KOBJ_DECLARE_REGISTRATION
public:
    TFCHAR();
    // Adds itself to the typeface's cache and reads its advance and outline.
    TFCHAR(TYPEFACE* typeface, std::uint16_t code, bool small_capital);

    void Serialize(CArchive& ar) override;

    double GetAdvance() const { return advance; }
    POLYDATA* GetOutline() const { return outline.get(); }
    const RECT& GetBox() const { return box; }

    std::uint16_t code = 0;
    std::uint16_t glyph_code = 0;  // 0xFFFF: no glyph
    TYPEFACE* typeface = nullptr;
    std::string name;
    std::int32_t small_capital = 0;
    double advance = 0;            // ems
    double offset_x = 0, offset_y = 0;
    KPTR<POLYDATA> outline;        // design units, y up, origin on the baseline
    KPTR<POLYDATA> scaled_outline;
    RECT box{0, 0, 0, 0};          // y up: top is the largest y
    RECT scaled_box{0, 0, 0, 0};
    KPTR<PIXARR> picture;
};

class TFC_DESC : public KOBJ {
    DECLARE_SERIAL(TFC_DESC)
    KOBJ_DECLARE_REGISTRATION
public:
    TFC_DESC();
    void Serialize(CArchive& ar) override;
    // Writes the offset at the remembered position of `file` (4 bytes).
    bool PatchOffset(CFile& file) const;

    std::uint16_t code = 0;
    std::int32_t offset = 0;
    std::uint64_t file_position = 0;
};

class TYPEFACE : public KOBJ {
    DECLARE_SERIAL(TYPEFACE)
    KOBJ_DECLARE_REGISTRATION
public:
    TYPEFACE();
    ~TYPEFACE() override;

    // The shared typeface for the three keys, substituting the default typeface for a face that
    // is not installed; none only when even that fails.
    static KPTR<TYPEFACE> Find(const std::string& name, bool bold, bool italic);
    // A new registered typeface from an installed font, or none.
    static KPTR<TYPEFACE> FromSystemFont(const std::string& name, bool bold, bool italic);
    // Every typeface that only the registry holds goes; the others lose their characters.
    static void PurgeAll();
    // The name every missing face falls back to.
    static std::string DefaultFontName();

    void Serialize(CArchive&) override {}

    // The cached character or a newly made one; none for the special codes and whenever the
    // character's advance is 0.
    TFCHAR* GetCharacter(std::uint16_t code, bool small_capital);
    bool HasCharacter(std::uint16_t code);
    // In ems: special codes and the space give the space advance, "0" the zero advance.
    double GetAdvance(std::uint16_t code, bool small_capital);
    // The pair's kerning amount in line units; 0 when the pair is not listed.
    double GetKerning(std::uint16_t first, std::uint16_t second);
    void AddCharacter(TFCHAR* character);
    // Nested access to the outline source.
    void Lock();
    void Unlock();

    // What a character needs of the face: design units at 2048 to the em.
    bool ReadAdvance(std::uint16_t code, int* width);
    bool ReadOutline(std::uint16_t code, std::vector<std::uint8_t>* outline);

    std::string name;
    std::int32_t bold = 0;
    std::uint8_t has_bold_face = 0, has_regular_face = 0;
    std::int32_t italic = 0;
    std::uint8_t metrics_valid = 0, has_upright_face = 0, has_italic_face = 0, substituted = 0;
    double line_units = 0, line_scale = 1.0, picture_unit = 0;
    double ascent = 0, descent = 0, cap_height = 0, x_height = 0;
    double underline_size = 0, underline_position = 0;
    double space_advance = 0, zero_advance = 0;
    std::string last_error;
    std::uint8_t valid = 0;
    std::uint8_t symbol = 0;

private:
    struct KerningEntry { std::uint16_t first, second; std::int32_t amount; };
    bool Build(const std::string& system_name);
    double HeightOf(const char* letters, double fallback);

    std::unique_ptr<text::OutlineFont> _font;
    int _lock_count = 0;
    std::int32_t _kerning_pair_count = -1;
    std::vector<KerningEntry> _kerning;
    std::vector<KPTR<TFCHAR>> _characters;
};

// The families offered to the user and those with symbol character sets, filled once.
class FontList {
public:
    static FontList& Get();
    void Build(bool force);
    bool Contains(const std::string& name);
    bool ContainsSymbol(const std::string& name);
    const std::vector<std::string>& Names();
    // Empties the box and adds the main list in order.
    void FillComboBox(CComboBox* box);

private:
    std::mutex _mutex;
    bool _valid = false;
    std::vector<std::string> _names, _symbols;
};

}  // namespace fw::titler

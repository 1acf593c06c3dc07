/*
 * Keeps the titler's shared typefaces, the characters cached in them and the list of installed
 * families. A look-up by name, bold and italic tries the registry, then the system font if
 * FontList offers it, and last the default typeface under the wanted name. Once Build has read the
 * metrics, GetCharacter makes characters on demand: the TFCHAR constructor enters itself in its
 * typeface's cache and reads its advance and outline back through that typeface. The registry's
 * lock is taken before FontList's own, and that order must be kept.
 */
#include "titler/render/typeface.h"

#include <algorithm>

#include "platform/system/file.h"
#include "platform/text/char_class.h"
#include "platform/text/outline_font.h"
#include "platform/ui/controls.h"
#include "titler/klang/utils.h"
#include "titler/model/title_archive.h"
#include "titler/render/pixarr.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(TFCHAR, "tfch")
IMPLEMENT_SERIAL(TFCHAR, KOBJ, 1)
KOBJ_IMPLEMENT_REGISTRATION(TFC_DESC, "tfcd")
IMPLEMENT_SERIAL(TFC_DESC, KOBJ, 1)
KOBJ_IMPLEMENT_REGISTRATION(TYPEFACE, "tfac")
IMPLEMENT_SERIAL(TYPEFACE, KOBJ, 1)

void SerializeTypefacePtr(KPTR<TYPEFACE>& slot, CArchive& ar) { SerializeObjectPtr(slot, ar); }
void SerializeTfcharPtr(KPTR<TFCHAR>& slot, CArchive& ar) { SerializeObjectPtr(slot, ar); }

namespace {

// Every typeface alive, in the order they were made. Holding a reference here is what lets
// PurgeAll tell unused typefaces from used ones.
struct Registry {
    // Recursive because Find holds it while calling FromSystemFont, which locks it again on the
    // same thread; a plain mutex would deadlock there.
    std::recursive_mutex mutex;
    std::vector<KPTR<TYPEFACE>> faces;
};
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

constexpr const char* kDefaultFontName = "Arial";

}  // namespace

bool IsSpecialCharacter(std::uint16_t code) { return code >= 1 && code <= 16 && code != 4 && code != 13; }

// ---- TFCHAR ----

TFCHAR::TFCHAR() : KOBJ(&registration) {}

// The cache takes its reference before anything is read, so a character whose advance cannot be
// read is cached too and the font is not asked again. The pointer back to the typeface is a plain
// one; a counted one would form a cycle with the cache.
TFCHAR::TFCHAR(TYPEFACE* face, std::uint16_t c, bool small) : KOBJ(&registration), code(c), typeface(face) {
    small_capital = small ? 1 : 0;
    face->AddCharacter(this);
    face->Lock();
    // Four private-use codes borrow the glyph of U+0640. Only glyph_code changes: code keeps the
    // requested value, which GetCharacter compares, so each of the four has its own cache entry.
    glyph_code = (c >= 0xE005 && c <= 0xE008) ? 0x0640 : c;
    if (glyph_code != 0xFFFF) {
        // A width of 1024 gives 0.5 em. A width that is not positive gives a quarter em, whereas a
        // failed read leaves the advance at 0, the value by which GetCharacter withholds a
        // character.
        int width = 0;
        if (face->ReadAdvance(glyph_code, &width))
            advance = width > 0 ? width / 2048.0 : 0.25;
        if (!IsSpecialCharacter(c)) {
            std::vector<std::uint8_t> native;
            if (face->ReadOutline(glyph_code, &native) && !native.empty())
                outline = POLYDATA::FromGlyphOutline(native.data(), native.size());
            else
                outline = new POLYDATA;
            // A small capital is the full glyph shrunk to x-height: with x_height 0.5 and
            // cap_height 0.8 the factor is 0.625, so an advance of 0.64 becomes 0.4. The box is
            // measured afterwards so that it fits the scaled outline.
            if (small && face->cap_height > 0) {
                const double factor = face->x_height / face->cap_height;
                outline->Scale(factor);
                advance *= factor;
            }
            if (outline->Size() > 0)
                box = outline->GetBounds(true);
        }
    }
    face->Unlock();
}

void TFCHAR::Serialize(CArchive& ar) {
    SerializeSchema(ar, this, 1);
    ArchiveString(name, ar);
    if (ar.IsStoring()) {
        ar << LONG(box.left) << LONG(box.top) << LONG(box.right) << LONG(box.bottom);
    } else {
        LONG l = 0, t = 0, r = 0, b = 0;
        ar >> l >> t >> r >> b;
        box = RECT{l, t, r, b};
    }
    SerializePolydataPtr(outline, ar);
    SerializePixarrPtr(picture, ar);
    if (ar.IsStoring()) {
        ar << WORD(code) << advance << offset_x << offset_y;
    } else {
        WORD c = 0;
        ar >> c >> advance >> offset_x >> offset_y;
        code = c;
        // Not in the archive, so it is worked out again; the rule must match the one in the
        // constructor.
        glyph_code = (c >= 0xE005 && c <= 0xE008) ? 0x0640 : c;
    }
}

// ---- TFC_DESC ----

TFC_DESC::TFC_DESC() : KOBJ(&registration) {}

void TFC_DESC::Serialize(CArchive& ar) {
    SerializeSchema(ar, this, 1);
    if (ar.IsStoring()) {
        ar << WORD(code);
        // The archive buffers its output, so without the flush the file position would not yet
        // count the code just written. After it, the position is that of the four offset bytes,
        // which PatchOffset overwrites.
        ar.Flush();
        if (CFile* file = ar.GetFile())
            file_position = file->GetPosition();
        ar << LONG(offset);
    } else {
        WORD c = 0;
        LONG o = 0;
        ar >> c >> o;
        code = c, offset = o;
    }
}

bool TFC_DESC::PatchOffset(CFile& file) const {
    // Lowest byte first, as the archive writes a LONG on Windows: 0x01020304 goes out as 04 03 02
    // 01. The file is left positioned after these bytes, so a caller that writes on elsewhere must
    // seek first.
    const std::uint8_t bytes[4] = {std::uint8_t(offset), std::uint8_t(offset >> 8), std::uint8_t(offset >> 16),
                                   std::uint8_t(std::uint32_t(offset) >> 24)};
    try {
        file.Seek(static_cast<LONGLONG>(file_position), CFile::begin);
        file.Write(bytes, 4);
    } catch (...) {
        return false;
    }
    return true;
}

// ---- TYPEFACE ----

TYPEFACE::TYPEFACE() : KOBJ(&registration) {}
TYPEFACE::~TYPEFACE() = default;

std::string TYPEFACE::DefaultFontName() { return kDefaultFontName; }

// valid is set only at the very end, so a typeface that could not be opened or has no line height
// makes no characters; last_error then says why.
bool TYPEFACE::Build(const std::string& system_name) {
    std::string error;
    _font = text::OutlineFont::Open(system_name, text::FaceStyle{bold ? 700 : 400, italic != 0}, &error);
    if (!_font) {
        last_error = error.empty() ? "Could not find font" : error;
        return false;
    }
    for (const auto& face : text::FamilyFaces(system_name)) {
        if (face.weight >= 700)
            has_bold_face = 1;
        else
            has_regular_face = 1;
        if (!face.italic)
            has_upright_face = 1;
        else
            has_italic_face = 1;
    }
    metrics_valid = 1;
    const text::OutlineMetrics& m = _font->Metrics();
    // Ascent, descent and underline are divided by this sum, so an ascent of 1500 in a line of
    // 2500 is kept as 0.6. Advances and letter heights are divided by 2048 instead and are in ems,
    // so the two scales must not be mixed.
    line_units = m.height() + m.external_leading;
    if (line_units <= 0) {
        last_error = "The typeface has no line height";
        return false;
    }
    ascent = m.ascent / line_units;
    descent = -m.descent / line_units;
    underline_size = m.underline_size / line_units;
    underline_position = m.underline_position / line_units;
    symbol = _font->IsSymbol() ? 1 : 0;
    int width = 0;
    space_advance = _font->Advance(32, &width) ? width / 2048.0 : 0;
    zero_advance = _font->Advance(48, &width) ? width / 2048.0 : 0;
    // cap_height must come first because the fallback of x_height depends on it: if neither can be
    // measured they become 0.7 and 0.49.
    cap_height = HeightOf("HMA", 0.7);
    x_height = HeightOf("xa", 0.7 * cap_height);
    // -1 means not read yet. GetKerning then reads the pairs once, and a count of 0 stands for a
    // font without pairs.
    _kerning_pair_count = -1;
    _kerning.clear();
    valid = 1;
    return true;
}

// The top of the first of the letters whose outline top lies within 0.1 to 1 em.
double TYPEFACE::HeightOf(const char* letters, double fallback) {
    for (const char* c = letters; *c; ++c) {
        std::vector<std::uint8_t> native;
        if (!_font->NativeOutline(std::uint8_t(*c), &native) || native.empty())
            continue;
        KPTR<POLYDATA> outline = POLYDATA::FromGlyphOutline(native.data(), native.size());
        if (outline->Size() == 0)
            continue;
        const double top = outline->GetBounds(true).top / 2048.0;
        if (top >= 0.1 && top <= 1)
            return top;
    }
    return fallback;
}

// Makes a new typeface at each call and registers it only when Build succeeds. Sharing an existing
// one is the work of Find.
KPTR<TYPEFACE> TYPEFACE::FromSystemFont(const std::string& name, bool bold, bool italic) {
    if (name.empty()) {
        ShowMessage("InitFromGdiFont called with empty name");
        return {};
    }
    // A face that the list does not offer is refused, but for the default one.
    if (!FontList::Get().Contains(name) && text::ToLower(name) != text::ToLower(DefaultFontName()))
        return {};
    KPTR<TYPEFACE> face = new TYPEFACE;
    face->name = name;
    face->bold = bold ? 1 : 0;
    face->italic = italic ? 1 : 0;
    if (!face->Build(name))
        return {};
    std::lock_guard hold(TheRegistry().mutex);
    TheRegistry().faces.push_back(face);
    return face;
}

KPTR<TYPEFACE> TYPEFACE::Find(const std::string& name, bool bold, bool italic) {
    Registry& registry = TheRegistry();
    std::lock_guard hold(registry.mutex);
    for (auto it = registry.faces.begin(); it != registry.faces.end(); ++it) {
        TYPEFACE* face = it->get();
        // The name is compared exactly, while FontList ignores case, so "arial" and "Arial" become
        // two registered typefaces of one family.
        if (face->name != name || (face->bold != 0) != bold || (face->italic != 0) != italic)
            continue;
        if (!face->substituted)
            return KPTR<TYPEFACE>(face);
        // The face may have been installed since.
        KPTR<TYPEFACE> substitute = face;
        registry.faces.erase(it);
        if (KPTR<TYPEFACE> real = FromSystemFont(name, bold, italic))
            return real;
        registry.faces.push_back(substitute);
        return substitute;
    }
    if (KPTR<TYPEFACE> face = FromSystemFont(name, bold, italic))
        return face;
    KPTR<TYPEFACE> substitute = FromSystemFont(DefaultFontName(), bold, italic);
    if (!substitute)
        return {};
    // FromSystemFont has just registered this under the default name. Renaming it while the lock
    // is still held keeps another thread's Find from sharing it as the default typeface.
    substitute->name = name;
    substitute->substituted = 1;
    return substitute;
}

void TYPEFACE::PurgeAll() {
    Registry& registry = TheRegistry();
    std::lock_guard hold(registry.mutex);
    std::vector<KPTR<TYPEFACE>> kept;
    for (auto& face : registry.faces) {
        // The loop variable must stay a reference: a copy would raise the count, and no typeface
        // would look unused.
        if (face->RefCount() > 1) {
            // After this a pointer from GetCharacter is good only if its holder took a reference
            // of its own.
            face->_characters.clear();
            kept.push_back(face);
        }
    }
    registry.faces = std::move(kept);
}

void TYPEFACE::AddCharacter(TFCHAR* character) { _characters.emplace_back(character); }

void TYPEFACE::Lock() { ++_lock_count; }
void TYPEFACE::Unlock() {
    if (_lock_count > 0)
        --_lock_count;
}

bool TYPEFACE::ReadAdvance(std::uint16_t code, int* width) { return _font && _font->Advance(code, width); }

bool TYPEFACE::ReadOutline(std::uint16_t code, std::vector<std::uint8_t>* outline) {
    return _font && _font->NativeOutline(code, outline);
}

TFCHAR* TYPEFACE::GetCharacter(std::uint16_t code, bool small_capital) {
    if (IsSpecialCharacter(code))
        return nullptr;
    for (auto& character : _characters)
        if (character->code == code && (character->small_capital != 0) == small_capital)
            // The same answer every time: a character that cannot advance is never handed out.
            return character->advance == 0 ? nullptr : character.get();
    if (!valid)
        return nullptr;
    // The cache owns the new character, as its constructor has already called AddCharacter;
    // callers only borrow the pointer.
    auto* character = new TFCHAR(this, code, small_capital);
    return character->advance == 0 ? nullptr : character;
}

bool TYPEFACE::HasCharacter(std::uint16_t code) { return code != 0 && GetCharacter(code, false) != nullptr; }

// The space and "0" are answered before small_capital is looked at, so a small-capital "0" has the
// full width. A stored advance of 0 counts as not read, and the font is asked again.
double TYPEFACE::GetAdvance(std::uint16_t code, bool small_capital) {
    if (IsSpecialCharacter(code) || code == 32) {
        if (space_advance == 0 && _font) {
            int width = 0;
            if (_font->Advance(32, &width))
                space_advance = width / 2048.0;
        }
        return space_advance;
    }
    if (code == 48) {
        if (zero_advance == 0 && _font) {
            int width = 0;
            if (_font->Advance(48, &width))
                zero_advance = width / 2048.0;
        }
        return zero_advance;
    }
    TFCHAR* character = GetCharacter(code, small_capital);
    return character ? character->advance : 0;
}

double TYPEFACE::GetKerning(std::uint16_t first, std::uint16_t second) {
    if (_kerning_pair_count < 0) {
        _kerning.clear();
        if (_font) {
            Lock();
            for (const auto& pair : _font->KerningPairs())
                _kerning.push_back({std::uint16_t(pair.first), std::uint16_t(pair.second), pair.amount});
            Unlock();
        }
        _kerning_pair_count = static_cast<std::int32_t>(_kerning.size());
    }
    // An amount of -150 in a line of 2500 gives -0.06. If a pair is listed twice, the first entry
    // counts.
    if (_kerning.empty() || line_units <= 0)
        return 0;
    // Looked up by Unicode, so letters outside any 8-bit code page are kerned too.
    for (const auto& pair : _kerning)
        if (pair.first == first && pair.second == second)
            return pair.amount / line_units;
    return 0;
}

// ---- FontList ----

FontList& FontList::Get() {
    static FontList* list = new FontList;
    return *list;
}

void FontList::Build(bool force) {
    std::lock_guard hold(_mutex);
    if (_valid && !force)
        return;
    // The titler's own collection: kept out of the symbol list.
    static const char* const kBuiltIn[25] = {
        "KIRO SANS", "KIRO SERIF", "KIRO MONO", "KIRO SCRIPT", "KIRO DISPLAY", "KIRO CONDENSED", "KIRO ROUNDED",
        "KIRO STENCIL", "KIRO SLAB", "KIRO BRUSH", "KIRO TYPEWRITER", "KIRO OUTLINE", "KIRO SHADOW",
        "KIRO BLOCK", "KIRO GOTHIC", "KIRO UNCIAL", "KIRO ART", "KIRO DECO", "KIRO CLASSIC", "KIRO MODERN",
        "KIRO SIGN", "KIRO CHALK", "KIRO NEON", "KIRO PIXEL", "KIRO SYMBOLS"};
    _names.clear();
    _symbols.clear();
    for (const auto& family : text::OutlineFamilies()) {
        _names.push_back(family.name);
        const std::string upper = text::ToUpper(family.name);
        // The array bound must equal the number of names, as spare places would be null pointers,
        // which this comparison cannot take. A built-in symbol family is still offered in _names.
        const bool built_in = std::find(std::begin(kBuiltIn), std::end(kBuiltIn), upper) != std::end(kBuiltIn);
        if (family.symbol && !built_in)
            _symbols.push_back(family.name);
    }
    std::sort(_names.begin(), _names.end(),
              [](const std::string& a, const std::string& b) { return text::ToLower(a) < text::ToLower(b); });
    _valid = true;
}

bool FontList::Contains(const std::string& name) {
    // Build must run before the lock is taken: _mutex is not recursive, and Build locks it too.
    Build(false);
    std::lock_guard hold(_mutex);
    const std::string key = text::ToLower(name);
    return std::any_of(_names.begin(), _names.end(), [&](const std::string& n) { return text::ToLower(n) == key; });
}

bool FontList::ContainsSymbol(const std::string& name) {
    Build(false);
    std::lock_guard hold(_mutex);
    const std::string key = text::ToLower(name);
    return std::any_of(_symbols.begin(), _symbols.end(), [&](const std::string& n) { return text::ToLower(n) == key; });
}

void FontList::FillComboBox(CComboBox* box) {
    if (!box)
        return;
    box->ResetContent();
    for (const std::string& name : Names())
        box->AddString(name);
}

// Hands out the list itself, so the reference must not be used across a forced Build, which
// empties and refills it.
const std::vector<std::string>& FontList::Names() {
    Build(false);
    return _names;
}

}  // namespace fw::titler

// Style files from outside, as the titler opens one: the style body, the letter descriptors it
// carries for its font and the glyphs stored after the body, each read back from its offset on
// first use. Bad data must be refused or the glyph rebuilt, never read or written out of bounds.
// With FW_STYLE_SEEDS set to a folder, the target first writes style files there with the
// titler's own writer: letters rendered in a font and look, saved with their glyphs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "titler/klang/kobj.h"
#include "titler/model/style_doc.h"
#include "titler/model/title_archive.h"
#include "titler/render/glyph.h"
#include "titler/render/typeface.h"
#include "scratch.h"
#include "title_seed.h"

namespace {

using namespace fw::titler;
using namespace fw::titler::fuzzing;

// Renders `text` in `font` and saves the style of that font and look, with the glyphs drawn.
void WriteSeed(const std::string& path, const std::string& text, double size, bool edged) {
    GetGlyphCache().Clear();
    KPTR<FONT> font = new FONT("Arial", size);
    font->look = SeedLook(0xFFFF0000u, edged);
    {
        KGEN_DOC document;
        RenderSeedText(document, font.get(), text);
    }
    STYLE_DOC style;
    style.SetStyle(font.get(), font->look.get());
    if (!style.SaveToFile(path, true))
        std::fprintf(stderr, "seed %s: %s\n", path.c_str(), style.last_error.c_str());
    GetGlyphCache().Clear();
}

std::string g_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetSeedFrame();
    if (const char* seeds = std::getenv("FW_STYLE_SEEDS")) {
        const std::string folder = seeds;
        WriteSeed(folder + "/two.sty", "HI", 120, false);
        WriteSeed(folder + "/edged.sty", "Ag", 60, true);
        STYLE_DOC plain;
        KPTR<FONT> font = new FONT("Arial", 90);
        plain.SetStyle(font.get(), SeedLook(0xFFFF0000u, false).get());
        plain.SaveToFile(folder + "/plain.sty", true);
    }
    g_path = fw::fuzzing::ScratchPath("input.sty");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::FILE* out = std::fopen(g_path.c_str(), "wb");
        if (!out)
            std::abort();
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    {
        STYLE_DOC style;
        if (style.LoadFromFile(g_path, true) && style.FontSlot()) {
            // The letters of the file's font take their glyphs from it, as on first use.
            KPTR<FONT> font = static_cast<FONT*>(style.FontSlot()->Duplicate());
            font->look = style.LookSlot();
            ValueGlyphOwner owner(font.get(), font->name);
            for (GLYPH_DESC* desc : GetGlyphCache().LetterGlyphsOf(&owner))
                desc->LoadGlyphFromFile();
            font->look = nullptr;
        }
    }
    GetGlyphCache().Clear();
    // Each typeface named keeps its face open in the process's list; an input leaves none behind.
    TYPEFACE::PurgeAll();
    KOBJ::PurgeFloating();
    return 0;
}

/*
 * Follows letter glyphs into a style file and back out again. A title is rendered so that its
 * glyphs exist, its font and look are saved as a style, the glyph cache is cleared, and loading
 * the style puts descriptors in the cache that read their glyphs from the file when first
 * acquired. The tests then compare pixels, the cache's counts and the descriptors' file offsets,
 * also when the file was touched, removed, overwritten or saved without glyphs. The glyph cache is
 * shared by the whole process, so clearing it between steps is what forces a glyph to come from
 * the file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

#include "glyph_fixtures.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/presets_doc.h"
#include "titler/model/style_doc.h"
#include "titler/render/dnode_glyph.h"
#include "titler/render/fbuf.h"
#include "titler/render/glyph.h"
#include "titler/render/renderer.h"

namespace fw::titler {
namespace {

using namespace fw::titler::testing;

// The same 720 by 576 that SetUp gives as the output frame.
constexpr RECT kFrame{0, 0, 720, 576};

// The red face is detail 0 and further details follow it in the order given. Analyse runs last,
// when the details are all in place. Callers pass freshly made details and keep no reference of
// their own, as in RedLook({new EDGE}).
KPTR<LOOK> RedLook(std::vector<DETAIL*> more = {}) {
    KPTR<LOOK> look = new LOOK;
    look->InsertDetail(new FACE(new KCOLOR(0xFFFF0000u), 10, 0, kExportThis, 0), 0);
    for (DETAIL* d : more)
        look->InsertDetail(d, look->GetDetailCount());
    look->Analyse();
    return look;
}

// Takes Width() values from each row, top to bottom, so two renderings of one size can be compared
// with a single ==.
std::vector<std::uint32_t> Pixels(const FBUF& buffer) {
    std::vector<std::uint32_t> all;
    for (int y = 0; y < buffer.Height(); ++y)
        all.insert(all.end(), buffer.Row(y), buffer.Row(y) + buffer.Width());
    return all;
}

// Titles of one line of text, a style file written from the first and read back for the next.
struct StyleGlyphs : ::testing::Test {
    void SetUp() override {
        SetScreenBox(576, 4.0 / 3.0);
        SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
        // With no current style the letters take the look of their own font, which is what these
        // tests set.
        SetStyleDoc(nullptr);
        SetRenderIdleSlice(0);
        // Counts such as Count() == 2 below hold only if nothing is left from an earlier test.
        GetGlyphCache().Clear();
        // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/fw-style-glyphs-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/Red letters.sty";
    }
    void TearDown() override {
        GetGlyphCache().Clear();
        SetRenderIdleSlice(50);
        std::filesystem::remove_all(folder);
    }

    // A title whose text is set in `font`, drawn with the font's look.
    std::unique_ptr<KGEN_DOC> Title(const std::string& text, FONT* font) {
        // Font and box are set before the text is filled in, and Reformat comes last because it
        // lays out the letters from all three. The box is given as left, top, right, bottom with y
        // growing upwards. The document is returned to the caller, and the field lives in its
        // tree.
        auto document = std::make_unique<KGEN_DOC>();
        document->OnNewDocument();
        auto* field = new FIELD;
        field->SetFont(font);
        field->SetFbox(KPTR<FBOX>(new FBOX(-300, 150, 300, -150)).get());
        document->GetRoot()->Attach(field, kAttachLastChild);
        field->FillFromText(text);
        field->Reformat();
        return document;
    }
    std::vector<std::uint32_t> Render(KGEN_DOC& document) {
        const ScreenBox& s = GetScreenBox();
        return Pixels(*RenderToBuffer(&document, DBOX{s.left, s.top, s.right, s.bottom}, kFrame, 2, kRenderFull));
    }
    // The glyph descriptors the letters of the title drew with.
    static std::vector<GLYPH_DESC*> LetterGlyphs(KGEN_DOC& document) {
        // Walks the tree in order and skips letters that have no glyph descriptor. The pointers
        // are borrowed: they are not to be used after the title or the cache has let the
        // descriptors go.
        std::vector<GLYPH_DESC*> found;
        for (KNODE* at = document.GetRoot(); at; at = KNODE::NextInOrder(at, false))
            if (auto* letter = dynamic_cast<LETTER*>(at))
                if (auto* desc = dynamic_cast<GLYPH_DESC*>(letter->GetGlyph()))
                    found.push_back(desc);
        return found;
    }
    // Renders "HI" in a red Arial, then saves the style of that font and look.
    std::vector<std::uint32_t> RenderAndSaveStyle() {
        KPTR<FONT> font = new FONT("Arial", 120);
        font->look = RedLook();
        auto first = Title("HI", font.get());
        std::vector<std::uint32_t> pixels = Render(*first);
        EXPECT_GT(std::count(pixels.begin(), pixels.end(), 0xFFFF0000u), 1000);
        STYLE_DOC style;
        style.SetStyle(font.get(), font->look.get());
        EXPECT_TRUE(style.SaveToFile(path, true)) << style.last_error;
        EXPECT_EQ(style.glyph_switch, 1);
        return pixels;
    }

    std::string folder, path;
};

TEST_F(StyleGlyphs, LettersOfTheStyleFilesFontDrawWithTheGlyphsItCarries) {
    const std::vector<std::uint32_t> drawn = RenderAndSaveStyle();
    GetGlyphCache().Clear();

    STYLE_DOC style;
    ASSERT_TRUE(style.LoadFromFile(path, true)) << style.last_error;
    EXPECT_EQ(style.glyph_switch, 1);
    ASSERT_TRUE(style.FontSlot());
    EXPECT_EQ(style.FontSlot()->name, path);
    // The font comes back without a look. The look stands in its own slot, so a title's font has
    // to be given it by hand, as done below.
    EXPECT_EQ(style.FontSlot()->look.get(), nullptr);
    // The two letters' descriptors wait in the cache; their glyphs are read on first use.
    EXPECT_EQ(GetGlyphCache().Count(), 2);
    EXPECT_EQ(GetGlyphCache().TotalBytes(), 0);
    EXPECT_FALSE(style.FontSlot()->GlyphsMissing(style.LookSlot()));

    // A copy, so that giving it a look leaves the style's own font slot as it was loaded.
    KPTR<FONT> font = static_cast<FONT*>(style.FontSlot()->Duplicate());
    font->look = style.LookSlot();
    auto second = Title("HI", font.get());
    EXPECT_EQ(Render(*second), drawn);
    const std::vector<GLYPH_DESC*> glyphs = LetterGlyphs(*second);
    ASSERT_EQ(glyphs.size(), 2u);
    for (GLYPH_DESC* desc : glyphs) {
        EXPECT_EQ(desc->path, path);
        EXPECT_GT(desc->file_offset, 0);
        EXPECT_TRUE(desc->HasGlyph());
        EXPECT_TRUE(desc->IsStoredInStyleFile());
    }
    // Still two: the letters found the descriptors from the file and added none of their own. The
    // byte total has risen from 0 because the glyphs are now read.
    EXPECT_EQ(GetGlyphCache().Count(), 2);
    EXPECT_GT(GetGlyphCache().TotalBytes(), 0);
    // Precomputed glyphs are never evicted.
    EXPECT_FALSE(GetGlyphCache().EvictOne());
}

// A request for one of the letters the file carries, as a title of the file's font makes it.
KPTR<LTR_GLYPH_DESC> RequestFor(const LTR_GLYPH_DESC& stored, STYLE_DOC& style) {
    // The request has to match the stored descriptor in font, look, codes, transform and size,
    // because the cache answers with an existing entry only for an equal request. The font is
    // taken from the style since its name is the style file's path.
    KPTR<FONT> font = static_cast<FONT*>(style.FontSlot()->Duplicate());
    font->look = style.LookSlot();
    ValueGlyphOwner owner = FontGlyphOwner(font.get());
    return new LTR_GLYPH_DESC(&owner, stored.char_code, stored.glyph_code, stored.transform, stored.size_box, 2);
}

// The descriptors that the style file's reading put in the cache.
std::vector<LTR_GLYPH_DESC*> CachedLetters() {
    // Borrowed pointers, valid until the cache is cleared or drops the entries.
    std::vector<LTR_GLYPH_DESC*> found;
    for (KOBJ* object : GetGlyphCache().Lru())
        if (auto* desc = dynamic_cast<LTR_GLYPH_DESC*>(object))
            found.push_back(desc);
    return found;
}

TEST_F(StyleGlyphs, AStoredGlyphIsReadOnFirstUseWithoutABuild) {
    RenderAndSaveStyle();
    GetGlyphCache().Clear();
    STYLE_DOC style;
    ASSERT_TRUE(style.LoadFromFile(path, true)) << style.last_error;
    const std::vector<LTR_GLYPH_DESC*> stored = CachedLetters();
    ASSERT_EQ(stored.size(), 2u);
    // Sums the glyph sizes as they are read. The cache must arrive at the same total, which shows
    // that a glyph read late is still charged to it.
    std::int32_t bytes = 0;
    for (LTR_GLYPH_DESC* desc : stored) {
        EXPECT_FALSE(desc->HasGlyph());
        KPTR<LTR_GLYPH_DESC> request = RequestFor(*desc, style);
        GLYPH_DESC* got = GetGlyphCache().Acquire(request.get());
        EXPECT_EQ(got, desc) << "the request is answered by the descriptor the file carries";
        EXPECT_TRUE(got->HasGlyph());
        EXPECT_FALSE(got->HasBuilder()) << "a glyph read from its file is never built";
        EXPECT_GT(got->Glyph()->PixelArrayCount(), 0);
        bytes += got->Glyph()->byte_size;
    }
    EXPECT_EQ(GetGlyphCache().TotalBytes(), bytes);
    EXPECT_EQ(GetGlyphCache().Count(), 2);
    EXPECT_TRUE(GetGlyphCache().CheckConsistency());
}

// Saving over the file that the glyphs are still to be read from keeps them all.
TEST_F(StyleGlyphs, AStyleSavedOverItsOwnFileKeepsItsGlyphs) {
    const std::vector<std::uint32_t> drawn = RenderAndSaveStyle();
    GetGlyphCache().Clear();
    {
        STYLE_DOC style;
        ASSERT_TRUE(style.LoadFromFile(path, true)) << style.last_error;
        // At this point no glyph has been read yet; the descriptors hold just their offsets in
        // this very file. The save must therefore fetch the glyphs before the old contents are
        // gone.
        ASSERT_TRUE(style.SaveToFile(path, true)) << style.last_error;
        EXPECT_EQ(style.glyph_switch, 1);
    }
    // Drops the descriptors of the first load, so that what follows can come only from the newly
    // written file.
    GetGlyphCache().Clear();
    STYLE_DOC style;
    ASSERT_TRUE(style.LoadFromFile(path, true)) << style.last_error;
    const std::vector<LTR_GLYPH_DESC*> stored = CachedLetters();
    ASSERT_EQ(stored.size(), 2u);
    for (LTR_GLYPH_DESC* desc : stored) {
        KPTR<LTR_GLYPH_DESC> request = RequestFor(*desc, style);
        GLYPH_DESC* got = GetGlyphCache().Acquire(request.get());
        EXPECT_TRUE(got->HasGlyph());
        EXPECT_FALSE(got->HasBuilder());
    }
    KPTR<FONT> font = static_cast<FONT*>(style.FontSlot()->Duplicate());
    font->look = style.LookSlot();
    auto title = Title("HI", font.get());
    EXPECT_EQ(Render(*title), drawn);
}

// What becomes of a stored glyph's place when it cannot be read: a missing file keeps it (the
// file may come back), a changed one or one whose glyph does not read forgets it; the glyph is
// built in both cases.
TEST_F(StyleGlyphs, AStoredGlyphThatCannotBeReadIsBuiltAndItsPlaceKeptOnlyWhileTheFileIsMissing) {
    enum class Harm { kTouched, kRemoved, kGarbled };
    const struct {
        const char* name;
        Harm harm;
        bool place_kept;
    } kCases[] = {
        {"touched", Harm::kTouched, false},
        {"removed", Harm::kRemoved, true},
        {"garbled", Harm::kGarbled, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Writes the file anew for each case, which also brings it back after the case that
        // removed it.
        RenderAndSaveStyle();
        GetGlyphCache().Clear();
        STYLE_DOC style;
        ASSERT_TRUE(style.LoadFromFile(path, true)) << style.last_error;
        const std::vector<LTR_GLYPH_DESC*> stored = CachedLetters();
        ASSERT_FALSE(stored.empty());
        // Taken before the harm is done, so that the garbled case can put the old times back.
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        if (c.harm == Harm::kTouched) {
            // A modification time 60 seconds later is enough for the file to count as changed,
            // though its contents are the same.
            const utimbuf later{status.st_atime + 60, status.st_mtime + 60};
            ASSERT_EQ(::utime(path.c_str(), &later), 0);
        } else if (c.harm == Harm::kRemoved) {
            ASSERT_TRUE(std::filesystem::remove(path));
        } else {
            // Same length and time, but no glyph where the descriptors say.
            std::FILE* file = std::fopen(path.c_str(), "r+b");
            ASSERT_NE(file, nullptr);
            for (LTR_GLYPH_DESC* desc : stored) {
                ASSERT_EQ(std::fseek(file, desc->file_offset, SEEK_SET), 0);
                const unsigned char junk[8] = {0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
                ASSERT_EQ(std::fwrite(junk, 1, sizeof junk, file), sizeof junk);
            }
            // Closing comes before utime: buffered bytes written at the close would set a new
            // modification time and turn this case into the touched one.
            std::fclose(file);
            const utimbuf same{status.st_atime, status.st_mtime};
            ASSERT_EQ(::utime(path.c_str(), &same), 0);
        }
        for (LTR_GLYPH_DESC* desc : stored) {
            // Remembered before Acquire, which sets the offset to 0 when it gives the place up.
            const std::int32_t offset = desc->file_offset;
            KPTR<LTR_GLYPH_DESC> request = RequestFor(*desc, style);
            GLYPH_DESC* got = GetGlyphCache().Acquire(request.get());
            ASSERT_EQ(got, desc);
            EXPECT_TRUE(got->HasBuilder()) << "the glyph is built instead";
            // After a failed read the descriptor has a builder but no glyph. Step carries the
            // build through to the end.
            got->Step(true);
            EXPECT_TRUE(got->HasGlyph());
            EXPECT_EQ(got->file_offset, c.place_kept ? offset : 0);
        }
        GetGlyphCache().Clear();
    }
}

TEST_F(StyleGlyphs, AStyleFileChangedSinceItsGlyphsWereStoredHasThemBuiltAgain) {
    const std::vector<std::uint32_t> drawn = RenderAndSaveStyle();
    GetGlyphCache().Clear();
    STYLE_DOC style;
    ASSERT_TRUE(style.LoadFromFile(path, true));
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    const utimbuf later{status.st_atime + 60, status.st_mtime + 60};
    ASSERT_EQ(::utime(path.c_str(), &later), 0);

    KPTR<FONT> font = static_cast<FONT*>(style.FontSlot()->Duplicate());
    font->look = style.LookSlot();
    auto title = Title("HI", font.get());
    // The glyphs are built from the font and look in the style, so the picture is the same as
    // before; only the offsets, now 0, tell that the file was not used.
    EXPECT_EQ(Render(*title), drawn);
    for (GLYPH_DESC* desc : LetterGlyphs(*title)) {
        EXPECT_EQ(desc->file_offset, 0);
        EXPECT_TRUE(desc->HasGlyph());
    }
}

TEST_F(StyleGlyphs, AFontLacksStyleGlyphsUnlessItsFileWasReadForThatLook) {
    KPTR<FONT> plain = new FONT("Arial", 120);
    EXPECT_FALSE(plain->GlyphsMissing(RedLook().get()));  // it names no style file
    // Now the font names a style file, but nothing has been loaded from it, so its glyphs count as
    // missing.
    plain->name = path;
    EXPECT_TRUE(plain->GlyphsMissing(RedLook().get()));

    RenderAndSaveStyle();
    GetGlyphCache().Clear();
    STYLE_DOC style;
    ASSERT_TRUE(style.LoadFromFile(path, true));
    FONT* font = style.FontSlot();
    // A look made afresh is accepted, so looks are compared by what they contain and not by
    // identity.
    EXPECT_FALSE(font->GlyphsMissing(RedLook().get()));
    // A look of another shape would draw other glyphs.
    EXPECT_TRUE(font->GlyphsMissing(RedLook({new EDGE}).get()));
    // Asking about a look must not leave that look set on the font.
    EXPECT_EQ(font->look.get(), nullptr);

    // A preset whose style file holds nothing for it forgets the file.
    PRESETS_DOC presets;
    // Both presets are given the same font. Selecting preset 1 clears the name in that preset, and
    // the check of preset 2 shows that its font keeps the path.
    KPTR<FONT> named = static_cast<FONT*>(font->Duplicate());
    presets.SetFont(1, named.get());
    presets.SetLook(1, RedLook({new EDGE}).get());
    presets.SetFont(2, named.get());
    presets.SetLook(2, RedLook().get());
    presets.SelectPreset(1);
    EXPECT_EQ(presets.GetFont(1)->name, "");
    presets.SelectPreset(2);
    EXPECT_EQ(presets.GetFont(2)->name, path);
}

TEST_F(StyleGlyphs, AStyleFileWithoutGlyphsLoadsItsStyleAlone) {
    // Nothing has been rendered for this font, so there are no glyphs to store.
    STYLE_DOC empty;
    KPTR<FONT> font = new FONT("Arial", 90);
    empty.SetStyle(font.get(), RedLook().get());
    ASSERT_TRUE(empty.SaveToFile(path, true));
    EXPECT_EQ(empty.glyph_switch, 0);

    STYLE_DOC style;
    ASSERT_TRUE(style.LoadFromFile(path, true));
    EXPECT_EQ(style.glyph_switch, 0);
    EXPECT_DOUBLE_EQ(style.FontSlot()->size, 90);
    EXPECT_EQ(GetGlyphCache().Count(), 0);
    // The font names the file it came from, yet the file held no glyphs for it.
    EXPECT_TRUE(style.FontSlot()->GlyphsMissing(style.LookSlot()));

    STYLE_DOC missing;
    EXPECT_FALSE(missing.LoadFromFile(folder + "/none.sty", true));
    EXPECT_FALSE(missing.last_error.empty());
}

}  // namespace
}  // namespace fw::titler

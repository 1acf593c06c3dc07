#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "glyph_fixtures.h"
#include "platform/system/file.h"
#include "titler/render/glyph.h"

namespace fw::titler {
namespace {

using namespace fw::titler::testing;

TEST(GlyphCache, LimitFollowsTheOptionOrTheMachinesMemory) {
    EXPECT_EQ(GlyphCacheLimit(0, 536870912ull), 20971520);
    EXPECT_EQ(GlyphCacheLimit(0, 268435456ull), 5242880);
    EXPECT_EQ(GlyphCacheLimit(3, 0), 3000000);
}

KPTR<LTR_GLYPH_DESC> Request(FONT* font, char16_t code, int mode) {
    ValueGlyphOwner owner(font);
    return new LTR_GLYPH_DESC(&owner, code, code, LetterMatrix(50, 100, 100), kNtscFrame, mode);
}

TEST(GlyphCache, SharesEqualGlyphsAndKeepsOutputGlyphsApart) {
    GLYPH_CACHE cache;
    KPTR<FONT> font = new FONT("Arial", 1);
    font->look = FaceLook();
    KPTR<FONT> same = new FONT("Arial", 1);
    same->look = font->look;
    KPTR<LTR_GLYPH_DESC> first = Request(font.get(), 'e', 1);
    GLYPH_DESC* cached = cache.Lookup(first.get());
    EXPECT_EQ(cached, first.get());
    KPTR<LTR_GLYPH_DESC> again = Request(same.get(), 'e', 3);
    EXPECT_EQ(cache.Lookup(again.get()), first.get()) << "modes 1 and 3 are one key";
    KPTR<LTR_GLYPH_DESC> output = Request(font.get(), 'e', 2);
    EXPECT_NE(cache.Lookup(output.get()), first.get()) << "a mode-2 request wants a mode-2 glyph";
    KPTR<LTR_GLYPH_DESC> other = Request(font.get(), 'f', 1);
    EXPECT_NE(cache.Lookup(other.get()), first.get());
    EXPECT_EQ(cache.Count(), 3);
}

// A renderer asks again for the glyph of a descriptor that it holds while the glyph is built.
TEST(GlyphCache, ADescriptorAlreadyCachedIsItsOwnAnswer) {
    GLYPH_CACHE cache;
    KPTR<FONT> font = new FONT("Arial", 1);
    font->look = FaceLook();
    KPTR<LTR_GLYPH_DESC> held = Request(font.get(), 'a', 1);
    GLYPH_DESC* building = cache.Acquire(held.get());
    ASSERT_EQ(building, held.get());
    ASSERT_TRUE(building->HasBuilder());
    EXPECT_EQ(cache.Acquire(held.get()), held.get());
    EXPECT_EQ(cache.Lookup(held.get()), held.get());
    EXPECT_EQ(cache.Count(), 1) << "registered once";
    EXPECT_TRUE(building->HasBuilder());
    building->Step(true);
    EXPECT_TRUE(building->HasGlyph());
    EXPECT_TRUE(cache.CheckConsistency());
}

TEST(GlyphCache, CountsGlyphBytesAndEvictsOnlyWhatNobodyHolds) {
    GLYPH_CACHE cache;
    KPTR<FONT> font = new FONT("Arial", 1);
    font->look = FaceLook();
    KPTR<LTR_GLYPH_DESC> held = Request(font.get(), 'a', 1);
    GLYPH_DESC* built = cache.Acquire(held.get());
    ASSERT_EQ(built, held.get());
    built->Step(true);
    ASSERT_TRUE(built->HasGlyph());
    EXPECT_EQ(cache.TotalBytes(), built->Glyph()->byte_size);
    EXPECT_GT(cache.TotalBytes(), 0);
    EXPECT_FALSE(cache.EvictOne()) << "the node still holds it";
    {
        KPTR<LTR_GLYPH_DESC> loose = Request(font.get(), 'b', 1);
        cache.Acquire(loose.get())->Step(true);
    }
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_TRUE(cache.EvictOne());
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.TotalBytes(), built->Glyph()->byte_size);
    EXPECT_TRUE(cache.CheckConsistency());
    cache.Clear();
    EXPECT_EQ(cache.TotalBytes(), 0);
    EXPECT_EQ(cache.Count(), 0);
}

TEST(GlyphCache, AStoredLocationOutsideAStyleFileIsForgottenAndTheGlyphRebuilt) {
    const std::string path = ::testing::TempDir() + "title.kx";
    std::ofstream(path) << std::string(4096, 'x');
    GLYPH_CACHE cache;
    KPTR<FONT> font = new FONT("Arial", 1);
    font->look = FaceLook();
    KPTR<LTR_GLYPH_DESC> desc = Request(font.get(), 'a', 1);
    desc->path = path;
    desc->file_offset = 100;
    GLYPH_DESC* result = cache.Acquire(desc.get());
    EXPECT_EQ(result->file_offset, 0);
    EXPECT_TRUE(result->HasBuilder()) << "built anew";
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

using namespace fw::titler::testing;

TEST(GlyphCache, AnUndoImageKeepsTheGlyphAndItsModeAndNeverAStoredLocation) {
    KPTR<FONT> font = new FONT("Arial", 1);
    font->look = FaceLook();
    KPTR<LTR_GLYPH_DESC> desc = Request(font.get(), 'g', 1);
    desc->StartBuild();
    desc->Step(true);
    ASSERT_TRUE(desc->HasGlyph());
    desc->path = "/somewhere/else.sty";
    desc->file_offset = 99;
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << static_cast<const CObject*>(desc.get());
        ar.Close();
    }
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    KPTR<LTR_GLYPH_DESC> loaded(static_cast<LTR_GLYPH_DESC*>(ar.ReadObject(RUNTIME_CLASS(LTR_GLYPH_DESC))));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->render_mode, 1);
    EXPECT_EQ(loaded->char_code, 'g');
    EXPECT_EQ(loaded->file_offset, 0);
    EXPECT_TRUE(loaded->path.empty());
    ASSERT_TRUE(loaded->HasGlyph());
    EXPECT_EQ(loaded->Glyph()->PixelArrayAt(0)->DecodeCoverage(), desc->Glyph()->PixelArrayAt(0)->DecodeCoverage());
    EXPECT_TRUE(loaded->size_box == desc->size_box);
}

// A letter's record ends with its transform twice in the compact form: the masks of the zeros and
// ones, then only the other elements; a record read back keeps the transform.
TEST(GlyphCache, ALetterRecordKeepsItsTransformTwiceInTheCompactForm) {
    KPTR<FONT> font = new FONT("Arial", 1);
    font->look = FaceLook();
    MAT4 transform = LetterMatrix(50, 100, 100);
    transform[1] = 0.25;  // a skew, so that not only the diagonal and the translation are set
    ValueGlyphOwner owner(font.get());
    KPTR<LTR_GLYPH_DESC> desc = new LTR_GLYPH_DESC(&owner, 'k', 'k', transform, kNtscFrame, 1);
    const auto bytes_of = [](auto&& write) {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            write(ar);
            ar.Close();
        }
        std::vector<uint8_t> bytes(size_t(file.GetLength()));
        file.SeekToBegin();
        file.Read(bytes.data(), UINT(bytes.size()));
        return bytes;
    };
    std::vector<uint8_t> compact = bytes_of([&](CArchive& ar) { MAT4(transform).Serialize(ar); });
    ASSERT_LT(compact.size(), 16u * sizeof(double));
    std::vector<uint8_t> twice = compact;
    twice.insert(twice.end(), compact.begin(), compact.end());
    const std::vector<uint8_t> record = bytes_of([&](CArchive& ar) { desc->DNODE_GLYPH_DESC::Serialize(ar); });
    ASSERT_GE(record.size(), twice.size());
    EXPECT_TRUE(std::equal(twice.begin(), twice.end(), record.end() - long(twice.size())));

    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << static_cast<const CObject*>(desc.get());
        ar.Close();
    }
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    KPTR<LTR_GLYPH_DESC> loaded(static_cast<LTR_GLYPH_DESC*>(ar.ReadObject(RUNTIME_CLASS(LTR_GLYPH_DESC))));
    ASSERT_TRUE(loaded);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(loaded->transform[i], transform[i]) << i;
}

}  // namespace
}  // namespace fw::titler

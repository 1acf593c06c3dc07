/*
 * Drives the transition engine both through its single entry point, which takes a command and a
 * block to fill or read, and through its direct C++ functions. The pictures are flat 24-bit greys,
 * so one byte tells which of the two inputs a pixel came from. Selecting an effect without data
 * hands back a global memory block of parameters, which a render then uses and the caller frees.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "components/transfx/transfx.h"
#include "platform/object/memory.h"

namespace fw::transfx {

using namespace transition_engine;

namespace {

// Three bytes per pixel with no padding between rows. Describe lends out a pointer into bytes, so
// the Picture must outlive the descriptor. At reads only the first byte of a pixel, which is
// enough where all three are equal.
struct Picture {
    Picture(int w, int h, uint8_t value) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 3, value) {}
    PictureDescriptor Describe() { return {width, height, width * 3, 0, bytes.data(), 24}; }
    uint8_t At(int x, int y) const { return bytes[(static_cast<size_t>(y) * width + x) * 3]; }
    int width, height;
    std::vector<uint8_t> bytes;
};

}  // namespace

TEST(TransitionEngine, ListsItsCategoriesAndEffects) {
    int32_t count = 0;
    ASSERT_EQ(PluginEntry(kCategoryCount, &count), 1);
    ASSERT_GE(count, 2);
    // A set drops repeated names, so the expected 6 holds only if the effects have six different
    // names over all categories.
    std::set<std::string> names;
    for (int c = 0; c < count; ++c) {
        CategoryBlock category;
        category.index = c;
        ASSERT_EQ(PluginEntry(kCategoryInfo, &category), 1);
        // rfind with position 0 can match only at the start, so this tests the prefix without
        // searching the whole name.
        EXPECT_EQ(std::string(category.name).rfind("QFX ", 0), 0u);
        for (int e = 0; e < category.effect_count; ++e) {
            EffectInfoBlock info;
            info.category = c;
            info.effect = e;
            ASSERT_EQ(PluginEntry(kEffectInfo, &info), 1);
            names.insert(info.name);
        }
    }
    EXPECT_EQ(names.size(), 6u);
    CategoryBlock past;
    // Valid indices end at count - 1, so count is the first one past the end.
    past.index = count;
    EXPECT_EQ(PluginEntry(kCategoryInfo, &past), 0);
}

TEST(TransitionEngine, SelectingWithoutDataGivesTheDefaultsAndBadDataIsRefused) {
    EffectSlotBlock slot;
    slot.kind = kSlotRender;
    slot.effect_name = "iris";
    ASSERT_EQ(PluginEntry(kSelectEffect, &slot), 1);
    ASSERT_TRUE(slot.parameters);
    // The block has exactly the size of Parameters, and from here on it belongs to the caller.
    EXPECT_EQ(GlobalSize(slot.parameters), sizeof(Parameters));
    GlobalFree(slot.parameters);

    // A block that is already present is checked instead of replaced. The refusal leaves it with
    // the caller, who still frees it.
    slot.parameters = GlobalAlloc(GMEM_ZEROINIT, 16);
    EXPECT_EQ(PluginEntry(kSelectEffect, &slot), 0) << "zeroes are not a parameter block";
    GlobalFree(slot.parameters);
    // Cleared so that the next refusal can only come from the unknown name and not from the bad
    // data.
    slot.parameters = nullptr;
    slot.effect_name = "No such effect";
    EXPECT_EQ(PluginEntry(kSelectEffect, &slot), 0);
}

TEST(TransitionEngine, EveryEffectMovesFromTheOutgoingToTheIncomingPicture) {
    for (int c = 0; c < CategoryCount(); ++c) {
        for (int e = 0; e < EffectCount(c); ++e) {
            const EffectInfo* info = Effect(c, e);
            SCOPED_TRACE(info->name);
            Picture from(64, 48, 20), to(64, 48, 220), out(64, 48, 0);
            // Progress runs from 0.0, all outgoing picture, to 1.0, all incoming.
            ASSERT_TRUE(Render(info->name, info->defaults, 0.0, from.Describe(), to.Describe(), out.Describe(), 1, 4.0 / 3));
            EXPECT_NEAR(out.At(32, 24), 20, 2);
            ASSERT_TRUE(Render(info->name, info->defaults, 1.0, from.Describe(), to.Describe(), out.Describe(), 1, 4.0 / 3));
            EXPECT_NEAR(out.At(32, 24), 220, 2);
            // The corner is checked as well as the centre, since an effect that opens from the
            // middle reaches the corners last. The output still holds the first render, so a pixel
            // left unwritten would show about 20.
            EXPECT_NEAR(out.At(3, 3), 220, 2);
        }
    }
}

TEST(TransitionEngine, RendersIntoItsOwnInputAndOneFieldAtATime) {
    Picture from(32, 8, 10), to(32, 8, 250);
    RenderBlock block;
    block.slot.effect_name = "Squeeze";
    block.slot.parameters = nullptr;
    ASSERT_EQ(PluginEntry(kSelectEffect, &block.slot), 1);
    block.rate = 25000;
    block.duration = 50000;
    // Position 25000 of a duration of 50000 is halfway, so the squeeze shows both pictures side by
    // side.
    block.position = 25000;
    // The odd rows only: the program hands every second row and half the height.
    block.from = from.Describe();
    block.to = to.Describe();
    for (PictureDescriptor* d : {&block.from, &block.to}) {
        // The offset has to be taken before the row size is doubled. With 32 pixels a row is 96
        // bytes, so the offset becomes 96, the step 192 and the height 4, which reaches rows 1, 3,
        // 5 and 7.
        d->first_row_offset = d->row_bytes;
        d->row_bytes *= 2;
        d->height /= 2;
    }
    // Copied after the loop so that the destination has the same field layout. It is also the same
    // memory as the outgoing picture, so the effect reads and writes one buffer.
    block.destination = block.from;
    ASSERT_EQ(PluginEntry(kRender, &block), 1);
    EXPECT_EQ(from.At(0, 0), 10) << "even rows untouched";
    EXPECT_EQ(from.At(0, 1), 10) << "the outgoing half stays on the left";
    EXPECT_EQ(from.At(31, 1), 250) << "the incoming half on the right";
    GlobalFree(block.slot.parameters);
}

TEST(TransitionEngine, AlbumPicturesAreDistinct) {
    std::set<std::vector<uint8_t>> pictures;
    for (int c = 0; c < CategoryCount(); ++c) {
        for (int e = 0; e < EffectCount(c); ++e) {
            Picture picture(80, 60, 0);
            EffectInfoBlock info;
            info.category = c;
            info.effect = e;
            // Giving the info block a picture makes the same command draw the album image into it;
            // the listing test leaves the picture out and gets only the text.
            info.picture = picture.Describe();
            ASSERT_EQ(PluginEntry(kEffectInfo, &info), 1);
            pictures.insert(picture.bytes);
        }
    }
    // Whole pixel buffers are compared, so two effects with identical images would leave fewer
    // than 6.
    EXPECT_EQ(pictures.size(), 6u);
}

}  // namespace fw::transfx

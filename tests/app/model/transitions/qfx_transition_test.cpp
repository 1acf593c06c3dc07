/*
 * Tests the transitions drawn by a plug-in effect engine: their XML form, the choice of rendering
 * quality, the lookup of effects, the pictures they give and when they can be reversed. The XML,
 * quality and reversal tests need no engine. The others use a fixture that registers the engine
 * module first and then loads it, with a manager of its own beside the shared one obtained through
 * GetQfxManager.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/model/clip.h"
#include "app/model/transitions/qfx_manager.h"
#include "app/model/transitions/qfx_transition.h"
#include "app/model/transitions/wipe.h"
#include "common/xml/xml_document.h"
#include "components/transfx/transfx.h"
#include "../model_fixture.h"
#include "platform/object/memory.h"

namespace fw::test {

namespace {

// The engine module as the program registers it, loaded from a plug-in folder.
class EngineTest : public ModelTest {
protected:
    // The module has to be registered before LoadEngine asks for it. The shared manager is deleted
    // here and again in the destructor, so that a test gets one created with this engine and
    // leaves none behind for the next.
    EngineTest() {
        RegisterModule(transfx::TransfxModule());
        EXPECT_TRUE(_manager.LoadEngine("/opt/framewell/Plugins/Qfx4.dll"));
        DeleteQfxManager();
    }
    ~EngineTest() override { DeleteQfxManager(); }
    QfxManager _manager;
};

RefPtr<Dib> Solid(int width, int height, BYTE value) {
    RefPtr<Dib> dib(new Dib(width, height, 24));
    std::memset(dib->Bits(), value, dib->ImageSize());
    return dib;
}

}  // namespace

TEST(QfxTransitionXml, DataRoundTripsLowDigitFirst) {
    RefPtr<QfxTransition> engine(new QfxTransition(1, "QFX Motion", 2, "Squeeze"));
    engine->SetEffectData(std::vector<uint8_t>{0x1F, 0x00, 0xA0, 0xFF});
    XmlDocument document;
    ASSERT_TRUE(document.LoadXml("<Transition/>"));
    ASSERT_TRUE(engine->WriteToXml(document.root));
    RefPtr<XmlElement> data;
    ASSERT_TRUE(document.FindElement("/Transition/Data", data));
    std::string text;
    data->GetText(text);
    // Each byte is written as two hex digits with the low one first: 0x1F becomes F1 and 0xA0
    // becomes 0A. Ordinary hex would read back with the digits of each byte swapped.
    EXPECT_EQ(text, "F1000AFF");
    RefPtr<XmlElement> type;
    ASSERT_TRUE(document.FindElement("/Transition/Type", type));
    std::string base;
    EXPECT_FALSE(type->GetAttribute("Base", base)) << "the engine's transitions are their own base";

    RefPtr<QfxTransition> read(new QfxTransition);
    ASSERT_TRUE(read->ReadFromXml(document.root));
    EXPECT_TRUE(read->IsEqual(engine.Get()));
    EXPECT_EQ(read->GetEffectName(), "Squeeze");
    EXPECT_EQ(read->GetCategoryName(), "QFX Motion");
    EXPECT_EQ(read->GetKind(), Transition::kEngine);
    // An odd last digit fills only the low half of its byte: F1 gives 0x1F and the single A gives
    // 0x0A. Characters that are not hex digits count as zero, so "zz" still yields one byte.
    EXPECT_EQ(QfxTransition::DecodeData("F1A"), (std::vector<uint8_t>{0x1F, 0x0A}));
    EXPECT_EQ(QfxTransition::DecodeData("zz"), (std::vector<uint8_t>{0x00}));
}

TEST(QfxTransitionQuality, FullQualityAtTheDefaultHintsAndAFreshStartAfterAPause) {
    EXPECT_EQ(QfxTransition::NextQualityFactor(2, 2, 40, 576, 5), 1);
    EXPECT_EQ(QfxTransition::NextQualityFactor(0, 0, 0, 576, 5), 1);
    // The first call after a long pause restarts at height / 80.
    QfxTransition::NextQualityFactor(0, 1, 30, 576, 1);
    EXPECT_EQ(QfxTransition::NextQualityFactor(0, 1, 30, 576, 3), 4) << "slow: one step coarser";
    EXPECT_EQ(QfxTransition::NextQualityFactor(0, 1, 3, 576, 3), 2) << "fast: one step finer";
    // With 160 rows the limit is 160 / 80 = 2, so even a slow frame cannot make it coarser.
    EXPECT_EQ(QfxTransition::NextQualityFactor(0, 1, 30, 160, 2), 2) << "never under 80 rows a step";
}

TEST_F(EngineTest, FindsEffectsByExactNameOnly) {
    int category = -1, effect = -1;
    std::string category_name;
    ASSERT_TRUE(_manager.FindEffect("Spin", category, category_name, effect));
    EXPECT_EQ(category_name, "QFX Motion");
    EXPECT_EQ(effect, 1);
    EXPECT_FALSE(_manager.FindEffect("spin", category, category_name, effect));
    int count = 0;
    std::vector<QfxCategoryRecord> records;
    ASSERT_TRUE(_manager.ListCategories(&records, count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(records[1].effect_count, 3);
}

TEST_F(EngineTest, TransitionsRenderThroughTheEngineAndSwapAtTheMovieStart) {
    RefPtr<QfxTransition> squeeze(new QfxTransition(1, "QFX Motion", 2, "Squeeze"));
    RefPtr<Clip> clip(new Clip(squeeze.Get(), 0, 0));
    clip->SetDuration(50, false);
    auto from = Solid(64, 48, 10), to = Solid(64, 48, 250), dest = Solid(64, 48, 0);
    // A quarter through: the outgoing picture fills three quarters on the left.
    ASSERT_TRUE(GetQfxManager(true)->HasEngine());
    squeeze->Mix(clip.Get(), dest.Get(), from.Get(), to.Get(), 0, 0.25, 2, 2);
    // At a quarter the edge stands at column 48 of 64, so column 5 still shows the outgoing 10 and
    // column 60 the incoming 250.
    EXPECT_EQ(dest->PixelAddress(5, 20)[0], 10);
    EXPECT_EQ(dest->PixelAddress(60, 20)[0], 250);
    // No outgoing picture: rendered the other way round, from black at 1 - progress.
    squeeze->Mix(clip.Get(), dest.Get(), nullptr, to.Get(), 0, 0.25, 2, 2);
    // The incoming picture now plays the outgoing part at 0.75, which leaves it the left quarter,
    // columns 0 to 15. Column 5 therefore shows 250 and column 60 the black that stands in for the
    // missing picture.
    EXPECT_EQ(dest->PixelAddress(5, 20)[0], 250);
    EXPECT_EQ(dest->PixelAddress(60, 20)[0], 0);
    // ... unless the clip is reversed as well.
    clip->SetReversed(true);
    squeeze->Mix(clip.Get(), dest.Get(), nullptr, to.Get(), 0, 0.25, 2, 2);
    // The two reversals cancel out: black is the outgoing picture again at 0.25 and covers column
    // 5.
    EXPECT_EQ(dest->PixelAddress(5, 20)[0], 0);
}

TEST_F(EngineTest, AnEditorNameFromAProjectIsBounded) {
    HGLOBAL parameters = nullptr;
    std::string name(1000, 'x');
    // No such effect: the engine refuses the selection, and nothing past the buffer is read.
    EXPECT_FALSE(_manager.EditEffect(nullptr, name, parameters, 25.0, 2.0, nullptr));
    // The handle stays null after a refusal, so the caller has nothing to free.
    EXPECT_EQ(parameters, nullptr);
}

}  // namespace fw::test

namespace fw::test {

TEST(TransitionReverse, WipesReverseEngineTransitionsOnlyOnTheMainTrack) {
    RefPtr<Transition> dissolve(new Transition(Transition::kDissolve, 0));
    RefPtr<QfxTransition> engine(new QfxTransition(0, "QFX Light", 1, "Iris"));
    RefPtr<CircleWipe> circle(new CircleWipe(6343));
    RefPtr<Clip> main_track(new Clip(engine.Get(), 0, asset_track::kVideo1));
    RefPtr<Clip> overlay(new Clip(engine.Get(), 0, asset_track::kVideo2));
    // The answer depends on the transition that is asked and on the clip's track, not on the
    // transition inside the clip: this clip holds the engine's. The same engine transition says
    // yes for the main track and no for the overlay, and without a clip there is no track to go
    // by, so it says no.
    EXPECT_FALSE(dissolve->CanReverse(main_track.Get()));
    EXPECT_TRUE(circle->CanReverse(main_track.Get()));
    EXPECT_TRUE(engine->CanReverse(main_track.Get()));
    EXPECT_FALSE(engine->CanReverse(overlay.Get()));
    EXPECT_FALSE(engine->CanReverse(nullptr));
}

}  // namespace fw::test

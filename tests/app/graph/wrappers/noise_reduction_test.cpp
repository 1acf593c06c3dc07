/*
 * Loads sound clips into an EAudioNoiseReduction element and then asks its callback for an effect
 * parameter at chosen times. The fixture installs a registry that knows one effect type, Reduced
 * builds a clip carrying that effect, and the test compares the values and error codes that come
 * back. The list's times are brought up to date before LoadClips, and after Reset the callback has
 * no clips left to answer from.
 */
#include <gtest/gtest.h>

#include "../../model/model_fixture.h"
#include "app/effects/effect_manager.h"
#include "common/interfaces/talverne_plugin.h"
#include "app/graph/wrappers/effect_process.h"
#include "app/model/effect_list.h"
#include "common/interfaces/audio_chain.h"
#include "one_type_registry.h"

namespace fw::test {
namespace {

class NoiseReductionTest : public ModelTest {
protected:
    // The registry is installed as a plain pointer, so the destructor clears it before the members
    // are destroyed.
    NoiseReductionTest() : _registry(_type) { SetEffectRegistry(&_registry); }
    ~NoiseReductionTest() override { SetEffectRegistry(nullptr); }

    // A sound clip with the noise-reduction effect whose strength is `strength`.
    RefPtr<Clip> Reduced(Timecode position, Timecode length, float strength, bool enabled) {
        RefPtr<Clip> clip = MakeClip(asset_type::kWave, position, length, 2, "/media/voice.wav");
        RefPtr<EffectUse> use = UseWithValues(_type, {COleVariant(strength)});
        use->SetEnabled(enabled);
        clip->GetEffectList(true)->Append(use.Get());
        return clip;
    }

    // _registry keeps a reference to this object, so it is declared first and destroyed last.
    EffectType _type{nullptr, kNoiseReductionEffect, "Noise reduction", "Audio", 1, 0};
    OneTypeRegistry _registry;
};

TEST_F(NoiseReductionTest, TheFilterIsToldTheValuesOfTheClipUnderItsTime) {
    ClipList list;
    RefPtr<Clip> first = Reduced(0, 25, 0.7f, true);
    RefPtr<Clip> disabled = Reduced(25, 25, 0.3f, false);
    // Frames 50 to 60 stay empty and this clip covers 60 to 80, so frame 55 falls in a gap, 70 on
    // a clip without effects and 500 behind the last clip.
    RefPtr<Clip> plain = MakeClip(asset_type::kWave, 60, 20, 2, "/media/voice.wav");
    for (Clip* clip : {first.Get(), disabled.Get(), plain.Get()})
        list.AddTail(clip);
    list.UpdateTimes();
    list.PrepareTimes();

    EAudioNoiseReduction noise;
    noise.LoadClips(&list);
    auto at = [](Timecode frame) { return frame.ToReferenceTime(); };
    VARIANT value{};
    ITalvernePluginCallback* callback = noise.GetCallback();
    const int64_t first_end = at(25);

    ASSERT_EQ(callback->GetParameterValue(kNoiseReductionEffect, 2, at(10), 0, &value), S_OK);
    EXPECT_FLOAT_EQ(value.fltVal, 0.7f);
    // A time at a clip's end is that clip's, even where the next begins.
    EXPECT_EQ(callback->GetParameterValue(kNoiseReductionEffect, 2, first_end, 0, &value), S_OK);
    EXPECT_EQ(callback->GetParameterValue(kNoiseReductionEffect, 2, first_end + 1, 0, &value), E_FAIL)
        << "the next clip's use is disabled";
    EXPECT_EQ(callback->GetParameterValue(kNoiseReductionEffect, 2, at(55), 0, &value), E_FAIL) << "a gap";
    EXPECT_EQ(callback->GetParameterValue(kNoiseReductionEffect, 2, at(70), 0, &value), E_FAIL)
        << "no effects";
    EXPECT_EQ(callback->GetParameterValue(kNoiseReductionEffect, 2, at(500), 0, &value), E_FAIL)
        << "past the end";
    // Back before the clip found last: the search starts again from the first.
    EXPECT_EQ(callback->GetParameterValue(kNoiseReductionEffect, 2, at(3), 0, nullptr), S_OK);
    // The use holds one value, so index 0 is the only one with an answer.
    EXPECT_EQ(callback->GetParameterValue(kNoiseReductionEffect, 2, at(3), 1, &value), E_FAIL)
        << "no such index";
    EXPECT_EQ(callback->GetParameterValue(kChromaKeyEffect, 2, at(3), 0, &value), E_FAIL) << "another effect";

    EXPECT_EQ(callback->GetMainWindow(nullptr), E_FAIL);
    EXPECT_EQ(callback->AddRef(), 0u);
    noise.Reset();
    EXPECT_EQ(callback->GetParameterValue(kNoiseReductionEffect, 2, at(10), 0, &value), E_FAIL);
}

}  // namespace
}  // namespace fw::test

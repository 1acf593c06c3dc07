#include <gtest/gtest.h>

#include "../../model/model_fixture.h"
#include "app/effects/effect_manager.h"
#include "app/effects/talverne_plugin.h"
#include "app/graph/wrappers/effect_process.h"
#include "app/model/effect_list.h"
#include "app/model/effect_registry.h"
#include "common/interfaces/audio_chain.h"

namespace fw::test {
namespace {

// A registry that knows one effect type and nothing of plug-ins.
class OneTypeRegistry : public EffectRegistry {
public:
    explicit OneTypeRegistry(EffectType& type) : _type(type) {}
    EffectType* FindType(const GUID& id) override { return id == _type.GetGuid() ? &_type : nullptr; }
    EffectType* FindAnalysisProducer(const GUID&) override { return nullptr; }
    std::optional<EffectTypeFacts> Describe(const EffectType& type) override {
        EffectTypeFacts facts;
        facts.id = type.GetGuid();
        facts.flags = 1;
        return facts;
    }
    bool HasInstance(const EffectType&) override { return false; }
    std::optional<std::string> PresetName(const EffectType&) override { return std::nullopt; }
    bool ApplyPreset(const EffectType&, const std::string&) override { return false; }
    std::optional<EffectParameterInfo> ParameterInfo(const EffectType&, int) override { return std::nullopt; }
    std::optional<COleVariant> Parameter(const EffectType&, int) override { return std::nullopt; }
    std::optional<std::vector<int32_t>> InputInfo(const EffectType&, int, int, int) override { return std::nullopt; }
    void ReleaseOwner(void*) override {}
    void CollectUnusedInstances() override {}

private:
    EffectType& _type;
};

class NoiseReductionTest : public ModelTest {
protected:
    NoiseReductionTest() : _registry(_type) { SetEffectRegistry(&_registry); }
    ~NoiseReductionTest() override { SetEffectRegistry(nullptr); }

    // A sound clip with the noise-reduction effect whose strength is `strength`.
    RefPtr<Clip> Reduced(Timecode position, Timecode length, float strength, bool enabled) {
        RefPtr<Clip> clip = MakeClip(asset_type::kWave, position, length, 2, "/media/voice.wav");
        RefPtr<EffectUse> use(new EffectUse(&_type));
        use->RemoveAllKeyFrames();
        RefPtr<EffectKeyFrame> key(new EffectKeyFrame);
        RefPtr<EffectParam> param(new EffectParam);
        param->SetValue(COleVariant(strength));
        key->AddParam(param.Get());
        use->AddKeyFrame(key.Get());
        use->SetEnabled(enabled);
        clip->GetEffectList(true)->Append(use.Get());
        return clip;
    }

    EffectType _type{nullptr, kNoiseReductionEffect, "Noise reduction", "Audio", 1, 0};
    OneTypeRegistry _registry;
};

TEST_F(NoiseReductionTest, TheFilterIsToldTheValuesOfTheClipUnderItsTime) {
    ClipList list;
    RefPtr<Clip> first = Reduced(0, 25, 0.7f, true);
    RefPtr<Clip> disabled = Reduced(25, 25, 0.3f, false);
    RefPtr<Clip> plain = MakeClip(asset_type::kWave, 60, 20, 2, "/media/voice.wav");
    for (Clip* clip : {first.Get(), disabled.Get(), plain.Get()}) list.AddTail(clip);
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
    EXPECT_EQ(callback->GetParameterValue(kNoiseReductionEffect, 2, at(70), 0, &value), E_FAIL) << "no effects";
    EXPECT_EQ(callback->GetParameterValue(kNoiseReductionEffect, 2, at(500), 0, &value), E_FAIL) << "past the end";
    // Back before the clip found last: the search starts again from the first.
    EXPECT_EQ(callback->GetParameterValue(kNoiseReductionEffect, 2, at(3), 0, nullptr), S_OK);
    EXPECT_EQ(callback->GetParameterValue(kNoiseReductionEffect, 2, at(3), 1, &value), E_FAIL) << "no such index";
    EXPECT_EQ(callback->GetParameterValue(kChromaKeyEffect, 2, at(3), 0, &value), E_FAIL) << "another effect";

    EXPECT_EQ(callback->GetMainWindow(nullptr), E_FAIL);
    EXPECT_EQ(callback->AddRef(), 0u);
    noise.Reset();
    EXPECT_EQ(callback->GetParameterValue(kNoiseReductionEffect, 2, at(10), 0, &value), E_FAIL);
}

}  // namespace
}  // namespace fw::test

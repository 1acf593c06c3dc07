// The colour setting of older projects and the mapper that turns old clip settings into effects,
// with the effect plug-in modules as the program loads them.

#include <gtest/gtest.h>

#include <memory>

#include "app/effects/builtin_plugins.h"
#include "app/effects/effect_manager.h"
#include "app/foundation/hsv_color.h"
#include "app/model/assets/video_asset.h"
#include "app/model/color_effect.h"
#include "app/model/effect_list.h"
#include "app/model/effect_mapper.h"
#include "common/bitmap/dib.h"
#include "platform/archive/archive.h"
#include "platform/system/file.h"
#include "plugins/module.h"
#include "../model/model_fixture.h"

namespace fw {
namespace {

// Checks three stages by which old colour and clip settings reach a picture: a ColorEffect applied
// straight to pixel bytes, its round trip through an archive, and an EffectMapper that turns
// settings into uses in an effect list. The pixel tests build small 24-bit rows and compare
// results in bytes or in HSV. The mapper tests share a fixture that registers the video plug-in
// module before it builds the effect manager, because a target effect can be mapped only if its
// type can be found. ValueOf then reads the mapped parameters back out of the list as doubles.
constexpr GUID kColour = MakeGuid("{55CA4D96-5202-4788-BC35-677674C89031}");
constexpr GUID kSoften = MakeGuid("{44CB2252-2F35-4489-B769-CA7DA0F3699F}");
constexpr GUID kGrain = MakeGuid("{9975CE3E-A107-4E5D-AC54-69988B6CFC91}");

// A one-row picture of the given bytes, 24 bits.
RefPtr<Dib> Row(std::initializer_list<uint8_t> bytes) {
    // The number of bytes must be a multiple of three. With a single row there is no row padding
    // to step over, so the bytes can be copied in one run.
    RefPtr<Dib> dib = new Dib(int(bytes.size() / 3), 1, 24);
    std::copy(bytes.begin(), bytes.end(), dib->Bits());
    return dib;
}

TEST(ColorEffect, ContrastFollowsItsTable) {
    struct Case {
        float contrast;
        uint8_t in, out;
    };
    // At 0.55 the input 100 stays as it is. At 0.6 values spread apart, 100 falling to 72 and 200
    // reaching the limit of 255, while at 0.4 the dark 100 is drawn up to 114.
    const Case cases[] = {{0.55f, 100, 100}, {0.6f, 100, 72}, {0.6f, 200, 255}, {0.4f, 100, 114}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contrast);
        ColorEffect effect;
        effect._contrast = c.contrast;
        RefPtr<Dib> picture = Row({c.in, c.in, c.in});
        effect.Apply(picture.Get());
        EXPECT_EQ(picture->Bits()[0], c.out);
    }
}

TEST(ColorEffect, ModesAndHueShiftWorkInHsv) {
    RefPtr<Dib> original = Row({40, 160, 220, 10, 20, 200, 128, 128, 128});
    {
        ColorEffect neutral;
        RefPtr<Dib> picture = original->Clone();
        EXPECT_EQ(neutral.Apply(picture.Get()), 1);
        EXPECT_TRUE(std::equal(picture->Bits(), picture->Bits() + 9, original->Bits()));
    }
    // Only the two coloured pixels are compared; the third is grey and has no hue to measure.
    for (int x = 0; x < 2; ++x) {
        const BYTE* p = original->Bits() + x * 3;
        HsvColor before;
        // The picture stores blue, green, red, so the third byte goes into the red position of the
        // ARGB value.
        before.FromArgb(0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]);
        for (const int mode : {1, 2}) {
            ColorEffect effect;
            effect._mode = mode;
            RefPtr<Dib> picture = original->Clone();
            effect.Apply(picture.Get());
            const BYTE* q = picture->Bits() + x * 3;
            HsvColor after;
            after.FromArgb(0xFF000000u | (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0]);
            if (mode == 1) {
                EXPECT_EQ(q[0], q[1]);
                EXPECT_EQ(q[1], q[2]);
                EXPECT_NEAR(after.value, before.value, 4);
            } else {
                // Hue counts 1024 steps to the full circle, so 102 is about 36 degrees. This mode
                // gives both pixels that one hue, whatever they had before.
                EXPECT_NEAR(after.hue, 102, 4);
                EXPECT_NEAR(after.saturation, std::min(1024, before.saturation + 256), 8);
            }
        }
        ColorEffect shift;
        shift._hue = 0.75f;
        RefPtr<Dib> picture = original->Clone();
        shift.Apply(picture.Get());
        const BYTE* q = picture->Bits() + x * 3;
        HsvColor after;
        after.FromArgb(0xFF000000u | (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0]);
        // A setting of 0.75 turns the hue by a quarter circle, 256 steps. Adding 1024 before the
        // remainder keeps a wrapped hue positive: from 900 to 132 is -768, which becomes 256.
        EXPECT_NEAR((after.hue - before.hue + 1024) % 1024, 256, 6);
    }
}

TEST(ColorEffect, KeepsItsFiveValuesThroughAnArchive) {
    ColorEffect effect;
    effect._mode = 3;
    effect._hue = 0.25f;
    effect._contrast = 0.7f;
    CMemFile file;
    {
        // The archive buffers what it writes, so it has to go out of scope before the file's
        // length and content are looked at.
        CArchive out(&file, CArchive::store);
        effect.Serialize(out);
    }
    // Five values of four bytes each, with no header: a change in this length would break the
    // reading of stored projects.
    EXPECT_EQ(file.GetLength(), 20u);
    file.SeekToBegin();
    ColorEffect read;
    {
        CArchive in(&file, CArchive::load);
        read.Serialize(in);
    }
    EXPECT_TRUE(read == effect);
    RefPtr<RefObject> copy = effect.Clone();
    EXPECT_TRUE(*static_cast<ColorEffect*>(copy.Get()) == effect);
}

class Mapper : public test::ModelTest {
protected:
    Mapper() {
        // Registration comes first, since a manager built without the module does not find its
        // effect types.
        _registered_video = RegisterModule(plugins::VideoRackModule());
        _manager = std::make_unique<EffectManager>(CreateBuiltInEffectPlugins(), nullptr);
    }
    ~Mapper() override {
        // Members are destroyed only after this body has run, so without the explicit reset the
        // manager would outlive the module's registration.
        _manager.reset();
        if (_registered_video)
            UnregisterModule(plugins::VideoRackModule());
    }
    // Reads a parameter as a double whatever type it holds. The conversion works on a copy, which
    // leaves the parameter's own type unchanged. A missing use is recorded as a failure and gives
    // -1, as EXPECT_NE alone would not stop the null pointer from being used.
    double ValueOf(EffectList& list, const GUID& id, int index) {
        EffectUse* use = list.Find(_manager->FindType(id));
        EXPECT_NE(use, nullptr);
        if (use == nullptr)
            return -1;
        COleVariant value(*use->GetParamAt(index)->GetVariant());
        VariantChangeType(&value, &value, 0, VT_R8);
        return value.dblVal;
    }

    // True only if this fixture did the registering, so that the destructor does not remove a
    // registration it did not make.
    bool _registered_video = false;
    std::unique_ptr<EffectManager> _manager;
};

TEST_F(Mapper, ColourSettingBecomesAScaledColourEffect) {
    ASSERT_NE(_manager->FindType(kColour), nullptr);
    RefPtr<EffectMapper> mapper = new EffectMapper;
    ColorEffect neutral;
    neutral._mode = 2;  // the mode alone is not mapped
    EXPECT_EQ(mapper->MapColorEffect(neutral)->GetCount(), 0);

    ColorEffect setting;
    setting._lightness = 0.5f;
    setting._contrast = 0.25f;
    setting._hue = 0.75f;
    setting._saturation = 1.0f;
    // The list belongs to the mapper and is the same one on later calls, so this plain pointer is
    // good only as long as the mapper is held.
    EffectList* list = mapper->MapColorEffect(setting);
    ASSERT_EQ(list->GetCount(), 1);
    // The plug-in's range is 0 to 100.
    EXPECT_DOUBLE_EQ(ValueOf(*list, kColour, 0), 50.0);
    EXPECT_DOUBLE_EQ(ValueOf(*list, kColour, 1), 25.0);
    EXPECT_DOUBLE_EQ(ValueOf(*list, kColour, 2), 75.0);
    EXPECT_DOUBLE_EQ(ValueOf(*list, kColour, 3), 100.0);

    // A second mapping into the same list changes the use it has.
    setting._hue = 0.5f;
    mapper->MapColorEffect(setting);
    EXPECT_EQ(list->GetCount(), 1);
    EXPECT_DOUBLE_EQ(ValueOf(*list, kColour, 2), 50.0);
}

TEST_F(Mapper, VideoSpeedAndStrobeSettingsAddOnlyWhatIsSet) {
    RefPtr<EffectMapper> mapper = new EffectMapper;
    VideoEffect video;
    video._values[2] = 0.5f;
    EffectList* list = mapper->MapVideoEffect(video);
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_DOUBLE_EQ(ValueOf(*list, kGrain, 0), 50.0);
    video._values[0] = 0.25f;
    mapper->MapVideoEffect(video);
    // The grain value is still set in this second call, yet the count is two and not three: its
    // existing use is found again.
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_DOUBLE_EQ(ValueOf(*list, kSoften, 0), 5.0);  // a range of 0 to 20
    // One old value feeds both parameters, each as 0.25 * 20 = 5.
    EXPECT_DOUBLE_EQ(ValueOf(*list, kSoften, 1), 5.0);

    RefPtr<EffectMapper> speed = new EffectMapper;
    EXPECT_EQ(speed->MapSpeed(1.0f, 1)->GetCount(), 0);
    EXPECT_EQ(speed->MapStrobe(0)->GetCount(), 0);
    // Normal speed still needs an effect when the second argument is 0; only 1.0 together with 1
    // adds nothing.
    EffectList* timed = speed->MapSpeed(1.0f, 0);
    ASSERT_EQ(timed->GetCount(), 1);
    EXPECT_DOUBLE_EQ(ValueOf(*timed, kSpeedEffect, 0), 1.0);
    EXPECT_DOUBLE_EQ(ValueOf(*timed, kSpeedEffect, 1), 0.0);
    speed->MapSpeed(2.0f, 1);
    EXPECT_DOUBLE_EQ(ValueOf(*timed, kSpeedEffect, 0), 2.0);
    speed->MapStrobe(6);
    EXPECT_EQ(timed->GetCount(), 2);
    // The strobe number is passed on as it is, without scaling to the parameter's range.
    EXPECT_DOUBLE_EQ(ValueOf(*timed, kStrobeEffect, 0), 6.0);
}

TEST_F(Mapper, IntegerValuesScaleByAnIntegerFactor) {
    RefPtr<EffectMapper> mapper = new EffectMapper;
    EffectUse* use = mapper->FindOrAddByGuid(kStrobeEffect, true);
    ASSERT_NE(use, nullptr);
    COleVariant three;
    three.vt = VT_I4;
    three.lVal = 3;
    ASSERT_EQ(mapper->SetScaledValue(use, 0, three, 0.0, 1.0, true), 1);
    // The factor is 50 / 1 = 50, so 3 becomes 150. The result is not limited to the parameter's
    // range.
    EXPECT_DOUBLE_EQ(ValueOf(*mapper->GetList(), kStrobeEffect, 0), 150.0);  // a range of 0 to 50
    // A source span below one gives no integer factor: the value is kept, not divided by zero.
    ASSERT_EQ(mapper->SetScaledValue(use, 0, three, 0.0, 0.5, true), 1);
    EXPECT_DOUBLE_EQ(ValueOf(*mapper->GetList(), kStrobeEffect, 0), 3.0);
    EXPECT_EQ(mapper->SetScaledValue(use, 7, three, 0.0, 1.0, true), 0);
}

TEST_F(Mapper, SkipsTargetsThatAreNotRegistered) {
    _manager.reset();
    UnregisterModule(plugins::VideoRackModule());
    // The module is already gone, so the destructor must not unregister it again.
    _registered_video = false;
    _manager = std::make_unique<EffectManager>(CreateBuiltInEffectPlugins(), nullptr);
    ASSERT_EQ(_manager->FindType(kColour), nullptr);
    RefPtr<EffectMapper> mapper = new EffectMapper;
    ColorEffect setting;
    setting._hue = 0.1f;
    VideoEffect video;
    video._values[1] = 1.0f;
    EXPECT_EQ(mapper->MapColorEffect(setting)->GetCount(), 0);
    EXPECT_EQ(mapper->MapVideoEffect(video)->GetCount(), 0);
    // The strobe effect comes with the built-in plug-ins, so it is still mapped without the video
    // module.
    EXPECT_EQ(mapper->MapStrobe(3)->GetCount(), 1);
}

}  // namespace
}  // namespace fw

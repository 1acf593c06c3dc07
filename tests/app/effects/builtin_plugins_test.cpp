// The built-in speed, strobe and noise-reduction plug-ins, through the plug-in interface.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/effects/builtin_plugins.h"
#include "app/effects/effect_manager.h"

namespace fw {
namespace {

COleVariant Int(int32_t value) {
    COleVariant v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// Frames of 4 x 2 pixels at 24 bits whose every byte is the frame's number.
struct Strobe {
    SpeedPlugin plugin;
    PluginHandle handle = 0;
    int32_t format[kVideoFormatValues] = {0, 4, 2, 0, 12};
    std::vector<uint8_t> frame = std::vector<uint8_t>(24);

    explicit Strobe(int n) {
        EXPECT_EQ(plugin.CreateInstance(kStrobeEffect, &handle), S_OK);
        EXPECT_EQ(plugin.SetParameter(handle, 0, Int(n)), S_OK);
    }
    // What the strobe shows for frame `number` at `time`, processed in place as the host does.
    int Show(int number, int64_t time, int64_t length = 100) {
        std::fill(frame.begin(), frame.end(), uint8_t(number));
        plugin.SetInputFormat(handle, 0, 0, kPluginVideo, frame.data(), kVideoFormatValues, format);
        plugin.SetOutputFormat(handle, 0, 0, kPluginVideo, frame.data(), kVideoFormatValues, format);
        EXPECT_EQ(plugin.Process(handle, time, length, 0, 0), S_OK);
        for (uint8_t byte : frame)
            EXPECT_EQ(byte, frame[0]);
        return frame[0];
    }
};

TEST(Strobe, HoldsEveryEighthFrame) {
    Strobe strobe(8);
    for (int t = 0; t < 20; ++t)
        EXPECT_EQ(strobe.Show(t, t), t < 8 ? 0 : t < 16 ? 8 : 16) << t;
}

TEST(Strobe, TakesAFreshFrameAfterAJumpBackStillPreviewOrZero) {
    Strobe strobe(8);
    strobe.Show(0, 0);
    strobe.Show(5, 5);
    EXPECT_EQ(strobe.Show(3, 3), 3);  // backwards: held anew
    EXPECT_EQ(strobe.Show(4, 4), 3);
    EXPECT_EQ(strobe.Show(6, 6, 0), 6);  // length 0 is a still preview
    Strobe off(0);
    EXPECT_EQ(off.Show(1, 1), 1);
    EXPECT_EQ(off.Show(2, 2), 2);
}

TEST(Strobe, TakesANewHeldFrameWhenTheFrameSizeChanges) {
    Strobe strobe(8);
    strobe.Show(0, 0);
    // The same width and height at 32 bits: twice the bytes, which a held 24-bit frame cannot fill.
    strobe.format[3] = 1;
    strobe.format[4] = 16;
    strobe.frame.assign(32, 0);
    EXPECT_EQ(strobe.Show(1, 1), 1);
    EXPECT_EQ(strobe.Show(2, 2), 1);
}

TEST(BuiltInPlugins, DescribeTheirEffectsParametersAndPresets) {
    std::vector<TalvernePlugin*> plugins = CreateBuiltInEffectPlugins();
    ASSERT_EQ(plugins.size(), 2u);
    GUID id{};
    int flags = -1;
    char name[kPluginTextSize] = {};
    ASSERT_EQ(plugins[0]->GetEffectInfo(1, 0, &id, name, nullptr, nullptr, &flags), S_OK);
    EXPECT_EQ(id, kStrobeEffect);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(plugins[0]->GetEffectInfo(2, 0, &id, nullptr, nullptr, nullptr, nullptr), E_FAIL);
    ASSERT_EQ(plugins[1]->GetEffectInfo(0, 0, &id, nullptr, nullptr, nullptr, &flags), S_OK);
    EXPECT_EQ(id, kNoiseReductionEffect);
    EXPECT_EQ(flags, 0x81);

    PluginHandle noise = 0, speed = 0;
    ASSERT_EQ(plugins[1]->CreateInstance(kNoiseReductionEffect, &noise), S_OK);
    ASSERT_EQ(plugins[0]->CreateInstance(kSpeedEffect, &speed), S_OK);
    // The noise reduction answers only for its own instances.
    EXPECT_EQ(plugins[1]->GetParameterInfo(speed, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr),
              E_FAIL);
    char help[kPluginTextSize] = {};
    ASSERT_EQ(plugins[1]->GetParameterInfo(noise, -1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           help, nullptr),
              S_OK);
    EXPECT_STREQ(help, "<HelpID>20<\\HelpID>");
    COleVariant fallback;
    ASSERT_EQ(plugins[1]->GetParameterInfo(noise, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &fallback,
                                           nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_FLOAT_EQ(fallback.fltVal, 0.4f);

    // Preset 2 switches the automatic adjustment off.
    char preset[kPluginTextSize] = {};
    ASSERT_EQ(plugins[1]->GetPresetName(noise, 2, preset, 0, 0), S_OK);
    EXPECT_GT(std::strlen(preset), 0u);
    ASSERT_EQ(plugins[1]->ApplyPreset(noise, preset), S_OK);
    VARIANT value;
    plugins[1]->GetParameter(noise, 1, &value, nullptr);
    EXPECT_EQ(value.fltVal, 0.0f);
    plugins[1]->GetParameter(noise, 2, &value, nullptr);
    EXPECT_FLOAT_EQ(value.fltVal, 0.4f);
    EXPECT_EQ(plugins[1]->ApplyPreset(noise, "Nothing like it"), E_FAIL);
    plugins[1]->GetParameter(noise, 2, &value, nullptr);
    EXPECT_FLOAT_EQ(value.fltVal, 0.4f);
    EXPECT_EQ(plugins[1]->GetPresetName(noise, 3, preset, 0, 0), E_FAIL);

    ASSERT_EQ(plugins[0]->GetPresetName(speed, 1, preset, 0, 0), S_OK);
    ASSERT_EQ(plugins[0]->ApplyPreset(speed, preset), S_OK);
    plugins[0]->GetParameter(speed, 0, &value, nullptr);
    EXPECT_FLOAT_EQ(value.fltVal, 0.5f);
    // Speed and noise reduction leave processing to the clip and the audio chain.
    EXPECT_EQ(plugins[0]->Process(speed, 0, 10, 0, 0), E_FAIL);
    EXPECT_EQ(plugins[1]->Process(noise, 0, 10, 0, 0), E_FAIL);
    for (TalvernePlugin* plugin : plugins)
        delete plugin;
}

}  // namespace
}  // namespace fw

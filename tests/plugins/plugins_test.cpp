// The effect plug-in modules, driven through the plug-in interface as the host drives them and
// judged by worked pictures and sounds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "plugins/effect_ids.h"
#include "plugins/effects.h"
#include "plugins/module.h"

namespace fw::plugins {
namespace {

// Goes from the module's entry point to a class factory and from there to the plug-in. The factory
// is released at once, while the returned plug-in carries a reference that the caller has to
// release. The checks are EXPECT because the fatal ASSERT forms cannot be used in a function that
// returns a value.
ITalvernePlugin* Open(const ModuleRecord& module, const GUID& clsid) {
    auto entry = reinterpret_cast<DllGetClassObjectFunction>(FindEntry(module, "DllGetClassObject"));
    EXPECT_NE(entry, nullptr);
    IClassFactory* factory = nullptr;
    EXPECT_EQ(entry(clsid, IClassFactory::kIid, reinterpret_cast<void**>(&factory)), S_OK);
    ITalvernePlugin* plugin = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ITalvernePlugin, reinterpret_cast<void**>(&plugin)), S_OK);
    factory->Release();
    return plugin;
}

// A picture of 32 or 24 bits a pixel, bottom row first, with its format record.
struct Picture {
    // Here bpp counts bytes for a pixel, 4 or 3, not bits.
    int width, height, bpp;
    // The top row is last in memory: in an 8 by 2 picture of 4 bytes a pixel, At(3, 0) is byte (1
    // * 8 + 3) * 4 = 44.
    std::vector<uint8_t> bits;
    int32_t format[kVideoFormatValues] = {};

    Picture(int w, int h, int bytes = 4) : width(w), height(h), bpp(bytes), bits(size_t(w) * size_t(h) * size_t(bytes)) {
        // Rows are packed without padding, so entry 4, the bytes in a row, is 6 for a picture 2
        // wide with 3 bytes a pixel. Entry 9, the time, is filled in by Run.
        format[1] = w, format[2] = h, format[3] = bytes == 4 ? 1 : 0, format[4] = w * bytes;
        format[6] = 4, format[7] = 3, format[8] = 25000;
    }
    // Pixel at column x of the row `top` counted from the top.
    uint8_t* At(int x, int top) { return &bits[(size_t(height - 1 - top) * size_t(width) + size_t(x)) * size_t(bpp)]; }
    void Fill(int r, int g, int b, int a = 255) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = At(x, y);
                p[0] = uint8_t(b), p[1] = uint8_t(g), p[2] = uint8_t(r);
                // With 3 bytes a pixel, p[3] would be the blue of the next pixel, or lie past the
                // end of the last one.
                if (bpp == 4)
                    p[3] = uint8_t(a);
            }
    }
};

// Opens the video rack for each test and keeps the handles of the effects made, so that a test can
// leave its instances to TearDown even when an ASSERT ends it early.
class Rack : public ::testing::Test {
protected:
    void SetUp() override { plugin = Open(VideoRackModule(), kVideoRackClass); }
    void TearDown() override {
        // The instances go before the plug-in's reference does, since they are destroyed through
        // it.
        for (PluginHandle handle : handles)
            plugin->DestroyInstance(handle);
        plugin->Release();
    }

    PluginHandle Make(const GUID& effect) {
        PluginHandle handle = 0;
        EXPECT_EQ(plugin->CreateInstance(effect, &handle), S_OK);
        handles.push_back(handle);
        return handle;
    }
    void Set(PluginHandle handle, int index, double value) {
        VARIANT current;
        // Reads the present value just for its type, so that the same helper can set integer and
        // double parameters. A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(plugin->GetParameter(handle, index, &current, nullptr), S_OK);
        ASSERT_EQ(plugin->SetParameter(handle, index, MakeValue(current.vt, value)), S_OK);
    }
    // The host's calling order for one frame, in place or into `out`.
    HRESULT Run(PluginHandle handle, Picture& in, Picture* out = nullptr, int64_t time = 0, int64_t length = 100) {
        // Without `out` the input's own bits and format record serve as the output too, so the
        // effect overwrites the picture; tests that compare afterwards keep a copy.
        Picture& target = out != nullptr ? *out : in;
        in.format[9] = int32_t(time);
        plugin->SetInputFormat(handle, 0, 0, kPluginVideo, in.bits.data(), kVideoFormatValues, in.format);
        plugin->SetOutputFormat(handle, 0, 0, kPluginVideo, target.bits.data(), kVideoFormatValues, target.format);
        // The results of the two format calls are not looked at; a refused input has to show in
        // what Process returns.
        return plugin->Process(handle, time, length, 0, 0);
    }

    ITalvernePlugin* plugin = nullptr;
    std::vector<PluginHandle> handles;
};

TEST_F(Rack, OffersItsEffectsUnderTheirIdentifiersAndParameterOrders) {
    struct Expected {
        GUID id;
        int parameters;
        int first_kind;
        VARTYPE first_type;
    };
    // The order matters: the position in this table is the index handed to GetEffectInfo.
    const Expected expected[] = {
        {kChromaKeyEffect, 6, 13, VT_I4},    {kPictureInPictureEffect, 19, 2, VT_R8},
        {kPanZoomEffect, 6, 2, VT_R8},       {kColourEffect, 4, 2, VT_R8},
        {kSoftenEffect, 2, 2, VT_R8},        {kSharpenEffect, 1, 2, VT_R8},
        {kGrainEffect, 1, 2, VT_R8},         {kMosaicEffect, 1, 2, VT_R8},
        {kStabiliseEffect, 2, 2, VT_R8},     {kDeinterlaceEffect, 1, 7, VT_I4},
        {kMotionAnalysisEffect, 0, 0, VT_EMPTY},
    };
    for (int index = 0; index < int(std::size(expected)); ++index) {
        SCOPED_TRACE(index);
        GUID id{};
        char name[kPluginTextSize] = {}, group[kPluginTextSize] = {};
        PluginIcon icon;
        int flags = 0;
        ASSERT_EQ(plugin->GetEffectInfo(index, 0, &id, name, group, &icon, &flags), S_OK);
        EXPECT_EQ(id, expected[index].id);
        EXPECT_NE(name[0], '\0');
        const PluginHandle handle = Make(id);
        int count = 0;
        int kind = -1;
        COleVariant minimum, maximum, fallback;
        // Counts the parameters by asking until the call fails. The kind is requested for the
        // first one alone, so later parameters do not overwrite it.
        while (SUCCEEDED(plugin->GetParameterInfo(handle, count, 0, nullptr, nullptr, count == 0 ? &kind : nullptr,
                                                  &minimum, &maximum, &fallback, nullptr, nullptr, nullptr))) {
            // Every value's range holds its default, and every minimum a slider can start from.
            EXPECT_LE(minimum.vt == VT_I4 ? minimum.lVal : minimum.dblVal, fallback.vt == VT_I4 ? fallback.lVal : fallback.dblVal);
            ++count;
        }
        EXPECT_EQ(count, expected[index].parameters);
        // The motion analysis has no parameters, so its kind and type in the table are
        // placeholders that are not compared.
        if (count > 0) {
            EXPECT_EQ(kind, expected[index].first_kind);
            VARIANT value;
            ASSERT_EQ(plugin->GetParameter(handle, 0, &value, nullptr), S_OK);
            EXPECT_EQ(value.vt, expected[index].first_type);
        }
    }
    // One past the last effect has to fail, which also proves that the table lists them all.
    EXPECT_EQ(plugin->GetEffectInfo(int(std::size(expected)), 0, nullptr, nullptr, nullptr, nullptr, nullptr), E_FAIL);
    // The picture-in-picture effect's tenth value is a double, as projects check.
    VARIANT tenth;
    ASSERT_EQ(plugin->GetParameter(Make(kPictureInPictureEffect), 9, &tenth, nullptr), S_OK);
    EXPECT_EQ(tenth.vt, VT_R8);
}

TEST_F(Rack, PresetsSetTheirValuesAndUnknownNamesFail) {
    const PluginHandle key = Make(kChromaKeyEffect);
    char name[kPluginTextSize] = {};
    // The name is read back from the plug-in and not spelled out here, so the test depends on the
    // preset's position and value but not on its wording.
    ASSERT_EQ(plugin->GetPresetName(key, 1, name, 0, 0), S_OK);
    EXPECT_EQ(plugin->ApplyPreset(key, name), S_OK);
    VARIANT colour;
    plugin->GetParameter(key, 0, &colour, nullptr);
    EXPECT_EQ(colour.lVal, 0x0000FF);
    // A failed preset must leave the values as they were, so the colour is read again below.
    EXPECT_EQ(plugin->ApplyPreset(key, "No such preset"), E_FAIL);
    plugin->GetParameter(key, 0, &colour, nullptr);
    EXPECT_EQ(colour.lVal, 0x0000FF);
}

TEST_F(Rack, ChromaKeyMakesTheKeyColourTransparentAndKeepsTheRest) {
    const PluginHandle key = Make(kChromaKeyEffect);
    Picture picture(8, 2);
    picture.Fill(20, 200, 30);  // green screen
    for (int x = 4; x < 8; ++x) {
        uint8_t* p = picture.At(x, 0);
        // Bytes run blue, green, red: this is red 220 with 40 of each other colour.
        p[0] = 40, p[1] = 40, p[2] = 220;  // a red shirt
        p = picture.At(x, 1);
        p[0] = p[1] = p[2] = 128;  // grey
    }
    ASSERT_EQ(Run(key, picture), S_OK);
    EXPECT_EQ(picture.At(0, 0)[3], 0);
    EXPECT_EQ(picture.At(0, 1)[3], 0);
    EXPECT_EQ(picture.At(5, 0)[3], 255);
    // The kept part must hold its colour as well as its alpha.
    EXPECT_EQ(picture.At(5, 0)[2], 220);
    EXPECT_EQ(picture.At(5, 1)[3], 255);

    // Without alpha the keyed part turns black.
    Picture flat(2, 1, 3);
    flat.Fill(20, 200, 30);
    ASSERT_EQ(Run(key, flat), S_OK);
    // The green byte was 200 before the run.
    EXPECT_EQ(flat.At(0, 0)[1], 0);
}

TEST_F(Rack, PictureInPictureDrawsThePictureInItsRectangleAndClearsTheRest) {
    const PluginHandle pip = Make(kPictureInPictureEffect);
    // Clears the offsets, the border and other settings that could shift or alter the edges, so
    // that the rectangle can be worked out exactly.
    for (int index : {0, 1, 9, 10, 15, 16})
        Set(pip, index, 0);
    // Sizes are percentages of the frame: 50 of 400 columns is 200, centred from (400 - 200) / 2 =
    // 100; 50 of 300 rows is 150, from row 75.
    Set(pip, 2, 50);
    Set(pip, 3, 50);
    Picture in(400, 300), out(400, 300);
    in.Fill(250, 10, 10);
    ASSERT_EQ(Run(pip, in, &out), S_OK);
    // Size 50 and 50 in the middle: columns 100 to 299, rows 75 to 224 counted from the top.
    EXPECT_EQ(out.At(100, 75)[3], 255);
    // The two opposite corners are inside, and the four checks of clear pixels below lie one step
    // beyond each side.
    EXPECT_EQ(out.At(299, 224)[3], 255);
    EXPECT_EQ(out.At(200, 150)[2], 250);
    EXPECT_EQ(out.At(99, 150)[3], 0);
    EXPECT_EQ(out.At(300, 150)[3], 0);
    EXPECT_EQ(out.At(200, 74)[3], 0);
    EXPECT_EQ(out.At(200, 225)[3], 0);

    // Up 25 moves it 75 rows up; a crop of 10 on the left moves its left edge 20 columns right.
    Set(pip, 1, 25);
    // The crop is a percentage of the drawn width: 10 of 200 columns is 20, so the left edge goes
    // from 100 to 120.
    Set(pip, 6, 10);
    ASSERT_EQ(Run(pip, in, &out), S_OK);
    EXPECT_EQ(out.At(200, 0)[3], 255);
    EXPECT_EQ(out.At(200, 150)[3], 0);
    EXPECT_EQ(out.At(119, 50)[3], 0);
    EXPECT_EQ(out.At(120, 50)[3], 255);

    // A border of 10 (in a 720-wide frame) and its colour.
    Set(pip, 9, 18);
    Set(pip, 10, 18);
    // The low byte of this colour is blue, which is why byte 0 of the pixel is expected to be 255.
    Set(pip, 11, 0x0000FF);
    ASSERT_EQ(Run(pip, in, &out), S_OK);
    EXPECT_EQ(out.At(115, 50)[0], 255);
    EXPECT_EQ(out.At(115, 50)[3], 255);
}

TEST_F(Rack, PanZoomMagnifiesAndMovesThePicture) {
    const PluginHandle pan = Make(kPanZoomEffect);
    for (int index = 0; index < 6; ++index)
        Set(pan, index, 0);
    Picture in(64, 48), out(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = in.At(x, y);
            // Blue tells the source column and green the source row. The largest values, 63 * 4 =
            // 252 and 47 * 5 = 235, still fit in a byte, so no two columns or rows look alike.
            p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 5), p[2] = 0, p[3] = 255;
        }
    ASSERT_EQ(Run(pan, in, &out), S_OK);
    // With every value zero the picture must pass through byte for byte.
    EXPECT_EQ(out.bits, in.bits);

    // Half the width to the right: the left half is black, column 32 shows column 0.
    Set(pan, 1, 50);
    Set(pan, 4, 50);
    ASSERT_EQ(Run(pan, in, &out), S_OK);
    // Source row 20 has a green of 100, so a zero here means black and not a displaced piece of
    // the picture.
    EXPECT_EQ(out.At(10, 20)[1], 0);
    EXPECT_NEAR(out.At(40, 20)[0], in.At(8, 20)[0], 2);

    // Zoom 50 at the end of the clip, reached at its last frame: about 1.835 times.
    for (int index = 0; index < 6; ++index)
        Set(pan, index, 0);
    Set(pan, 3, 50);
    EXPECT_NEAR(PanZoomMagnification(50), 1.835, 0.001);
    // Frame 99 of 100 is the last one, where the end value has to be reached in full.
    ASSERT_EQ(Run(pan, in, &out, 99, 100), S_OK);
    // Maps the centre of column 52 back to its source: 52.5 is 20.5 from the middle, 20.5 / 1.835
    // is about 11.17, and 32 + 11.17 - 0.5 rounds to column 43, whose blue is 172. The tolerance
    // of 5 allows about one column of difference.
    const int expected = int(std::lround((32 + (52.5 - 32) / 1.835) - 0.5)) * 4;
    EXPECT_NEAR(out.At(52, 24)[0], expected, 5);
}

TEST_F(Rack, ColourIsNeutralAtFiftyAndGreyWithoutSaturation) {
    const PluginHandle colour = Make(kColourEffect);
    Picture picture(4, 1, 3), original(4, 1, 3);
    for (int x = 0; x < 4; ++x) {
        uint8_t* p = picture.At(x, 0);
        // Strongly different channels that stay within a byte: blue rises from 30 to 180, green
        // falls from 200 to 80 and red rises from 90 to 150.
        p[0] = uint8_t(30 + x * 50), p[1] = uint8_t(200 - x * 40), p[2] = uint8_t(90 + x * 20);
    }
    // Run works in place here, so the comparison needs this copy.
    original.bits = picture.bits;
    ASSERT_EQ(Run(colour, picture), S_OK);
    EXPECT_EQ(picture.bits, original.bits);
    Set(colour, 3, 0);
    // Starts from the output of the first run, which was just shown to equal the original.
    ASSERT_EQ(Run(colour, picture), S_OK);
    for (int x = 0; x < 4; ++x) {
        const uint8_t* p = picture.At(x, 0);
        // Grey means equal channels; the 2 leaves room for rounding.
        EXPECT_NEAR(p[0], p[1], 2);
        EXPECT_NEAR(p[1], p[2], 2);
    }
}

TEST_F(Rack, SmallPictureEffectsChangeThePictureAsNamed) {
    Picture checker(32, 32, 3);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Squares of 2 by 2 pixels alternate between 20 and 230, a spread of 210 before any
            // effect.
            const uint8_t v = ((x / 2 + y / 2) % 2) ? 230 : 20;
            uint8_t* p = checker.At(x, y);
            p[0] = p[1] = p[2] = v;
        }
    // The distance between the lowest and highest byte of the whole picture. The pictures measured
    // are grey, so it is a measure of contrast and not of colour.
    auto spread = [](Picture& picture) {
        int low = 255, high = 0;
        for (size_t i = 0; i < picture.bits.size(); ++i)
            low = std::min<int>(low, picture.bits[i]), high = std::max<int>(high, picture.bits[i]);
        return high - low;
    };
    {
        Picture soft = checker;
        ASSERT_EQ(Run(Make(kSoftenEffect), soft), S_OK);
        EXPECT_LT(spread(soft), 60);
    }
    {
        Picture mosaic = checker;
        const PluginHandle handle = Make(kMosaicEffect);
        Set(handle, 0, 20);  // blocks of 8
        ASSERT_EQ(Run(handle, mosaic), S_OK);
        // Before the effect, columns 2 and 3 of the top row were 230 and column 0 was 20, so equal
        // values show that the block was merged. Row 3 is compared with row 0 to cover the height
        // as well.
        for (int x = 1; x < 8; ++x)
            EXPECT_EQ(mosaic.At(x, 3)[0], mosaic.At(0, 0)[0]);
    }
    {
        Picture grain = checker;
        ASSERT_EQ(Run(Make(kGrainEffect), grain, nullptr, 7), S_OK);
        EXPECT_NE(grain.bits, checker.bits);
        Picture again = checker;
        // A new instance at the same time 7 must give the same grain, so the noise may depend on
        // the frame but not on the instance or on earlier calls.
        ASSERT_EQ(Run(Make(kGrainEffect), again, nullptr, 7), S_OK);
        EXPECT_EQ(grain.bits, again.bits);
    }
    {
        Picture edge(8, 1, 3);
        for (int x = 0; x < 8; ++x)
            edge.At(x, 0)[0] = edge.At(x, 0)[1] = edge.At(x, 0)[2] = x < 4 ? 100 : 150;
        ASSERT_EQ(Run(Make(kSharpenEffect), edge), S_OK);
        // Sharpening overshoots at a step: the dark side next to it falls below 100 and the bright
        // side rises above 150.
        EXPECT_LT(edge.At(3, 0)[0], 100);
        EXPECT_GT(edge.At(4, 0)[0], 150);
    }
    {
        Picture lines(2, 4, 3);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 2; ++x)
                lines.At(x, y)[0] = y % 2 ? 200 : 0;
        const PluginHandle handle = Make(kDeinterlaceEffect);
        // With this value the even rows counted from the top, which hold 0, supply the picture and
        // the 200 of the odd rows disappears.
        Set(handle, 0, 1);
        ASSERT_EQ(Run(handle, lines), S_OK);
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(lines.At(0, y)[0], 0);
    }
}

// A scene panning steadily three pixels a frame, with one jolt of twelve.
TEST_F(Rack, MotionAnalysisMeasuresTheShakeThatTheStabiliserTakesOut) {
    const PluginHandle analysis = Make(kMotionAnalysisEffect);
    constexpr int kFrames = 6;
    // The steady path would have 9 in the fourth place; 18 makes a step of 12 followed by one of
    // -6.
    const int offsets[kFrames] = {0, 3, 6, 18, 12, 15};
    auto frame = [](int offset) {
        Picture picture(96, 64, 3);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x) {
                const int u = x - offset;
                // Computed from the shifted column, so the scene has no border that enters the
                // picture. The values stay between 8 and 248 and do not wrap.
                const uint8_t v = uint8_t(128 + 60 * std::sin(u * 0.37) + 60 * std::cos(y * 0.21));
                uint8_t* p = picture.At(x, y);
                p[0] = p[1] = p[2] = v;
            }
        return picture;
    };
    const int32_t* data = nullptr;
    int32_t values[kAnalysisFormatValues] = {};
    // One instance sees the frames in order, because each movement is measured against the frame
    // before.
    for (int i = 0; i < kFrames; ++i) {
        Picture picture = frame(offsets[i]);
        ASSERT_EQ(Run(analysis, picture, nullptr, i, kFrames), S_OK);
        int kind = 0;
        void* produced = nullptr;
        ASSERT_EQ(plugin->GetOutputFormat(analysis, 0, 1, &kind, &produced, kAnalysisFormatValues, values), S_OK);
        EXPECT_EQ(kind, kPluginAnalysis);
        EXPECT_EQ(uint32_t(values[1]), kGlobalMotionKind.Data1);
        // The test does not free this record. It is read after the loop and handed to the
        // stabiliser, so the analysis instance is left alive until TearDown.
        data = static_cast<const int32_t*>(produced);
    }
    ASSERT_EQ(values[6], kFrames);
    // Two leading values, then a horizontal and a vertical movement for each frame: 4 * (2 + 2 *
    // 6) = 56 bytes.
    ASSERT_EQ(values[4], int32_t(sizeof(int32_t) * (2 + 2 * kFrames)));
    // Frame 0 has no frame before it to compare with. For frame 3, data[8] must be 18 - 6 = 12,
    // and for frame 4, data[10] must be 12 - 18 = -6.
    for (int i = 1; i < kFrames; ++i) {
        EXPECT_EQ(data[2 + 2 * i], offsets[i] - offsets[i - 1]) << i;
        EXPECT_EQ(data[3 + 2 * i], 0) << i;
    }

    const PluginHandle stabilise = Make(kStabiliseEffect);
    int32_t input[kAnalysisFormatValues] = {};
    int count = kAnalysisFormatValues;
    // The stabiliser itself says which kind of analysis it takes; the record it fills is then
    // completed and handed back to it.
    ASSERT_EQ(plugin->GetInputInfo(stabilise, 0, 1, nullptr, nullptr, &count, input), S_OK);
    EXPECT_EQ(AnalysisKindOf(input), kGlobalMotionKind);
    // The entries sit one place later than in the output record: the size in bytes is at 5 instead
    // of 4 and the number of frames at 7 instead of 6.
    input[5] = values[4], input[6] = 0, input[7] = kFrames;
    plugin->SetInputFormat(stabilise, 0, 1, kPluginAnalysis, const_cast<int32_t*>(data), kAnalysisFormatValues, input);
    Set(stabilise, 0, 0);  // the smallest window: one frame either side
    Set(stabilise, 1, 0);
    // Frame 3 is at offset 18, and its neighbours make the mean (6 + 18 + 12) / 3 = 12, so the
    // picture has to move 6 columns to the left.
    Picture jolt = frame(offsets[3]), out(96, 64, 3);
    ASSERT_EQ(Run(stabilise, jolt, &out, 3, kFrames), S_OK);
    // The path there is 18 against a mean of 12 around it: the frame is put back to offset 12.
    Picture smooth = frame(12);
    // Stops short of column 90, because after a move of 6 the last 6 of the 96 columns have no
    // source pixels.
    for (int y = 0; y < 64; y += 9)
        for (int x = 0; x < 90; x += 7)
            EXPECT_EQ(out.At(x, y)[0], smooth.At(x, y)[0]) << x << "," << y;

    // A record shorter than its count says is refused.
    input[5] = 8;
    plugin->SetInputFormat(stabilise, 0, 1, kPluginAnalysis, const_cast<int32_t*>(data), kAnalysisFormatValues, input);
    EXPECT_EQ(Run(stabilise, jolt, &out, 3, kFrames), E_FAIL);
}

TEST(AudioRack, EqualiserIsFlatAtTheMiddleAndBoostsItsBand) {
    ITalvernePlugin* plugin = Open(AudioRackModule(), kAudioRackClass);
    PluginHandle eq = 0;
    ASSERT_EQ(plugin->CreateInstance(kEqualiserEffect, &eq), S_OK);
    int kind = 0;
    ASSERT_EQ(plugin->GetParameterInfo(eq, 0, 0, nullptr, nullptr, &kind, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(kind, 14);
    constexpr int kFrames = 4800;
    std::vector<float> in(kFrames * 2), out(kFrames * 2);
    // Interleaved stereo with the same 125 Hz tone in both channels; 4800 frames at 48000 a second
    // are 12.5 periods.
    for (int f = 0; f < kFrames; ++f)
        in[size_t(f) * 2] = in[size_t(f) * 2 + 1] = float(0.25 * std::sin(2 * 3.14159265 * 125 * f / 48000.0));
    // Frames, channels, bytes for a sample and sample rate; input and output share this record.
    int32_t format[kAudioFormatValues] = {kFrames, 2, 4, 48000, 0, 0};
    auto run = [&] {
        plugin->SetInputFormat(eq, 0, 0, kPluginAudio, in.data(), kAudioFormatValues, format);
        plugin->SetOutputFormat(eq, 0, 0, kPluginAudio, out.data(), kAudioFormatValues, format);
        EXPECT_EQ(plugin->Process(eq, 0, 0, 0, 0), S_OK);
        float peak = 0;
        // Measures the left channel in the second half alone, so that the filter's settling at the
        // start does not count. The 2400 frames hold 6.25 periods, enough to meet the peak.
        for (int f = kFrames / 2; f < kFrames; ++f)
            peak = std::max(peak, std::abs(out[size_t(f) * 2]));
        return peak;
    };
    EXPECT_NEAR(run(), 0.25, 0.002);
    COleVariant full;
    // This parameter is set as a 32-bit float, unlike the doubles and integers of the video
    // effects.
    full.vt = VT_R4;
    full.fltVal = 1.0f;
    ASSERT_EQ(plugin->SetParameter(eq, 2, full), S_OK);  // 125 Hz up by 12 dB
    // 12 dB is a factor of about 3.98, so the peak goes from 0.25 to about 0.995, still just under
    // full scale.
    EXPECT_NEAR(run(), 0.25 * std::pow(10.0, 12.0 / 20.0), 0.05);
    // There is no fixture here, so the test destroys its instance and releases the plug-in itself,
    // in that order.
    plugin->DestroyInstance(eq);
    plugin->Release();
}

}  // namespace
}  // namespace fw::plugins

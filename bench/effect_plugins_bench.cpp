// Every effect of the plug-in modules and the strobe on one 720 x 576 frame of 32 bits, on one
// thread, as the preview calls them: formats, parameters, then Process. A PAL frame lasts 40 ms;
// each effect has a quarter of that.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plugins/effect_ids.h"
#include "plugins/effects.h"
#include "plugins/module.h"
#include "targets.h"

namespace {

using namespace fw;
using namespace fw::plugins;

constexpr int kWidth = 720, kHeight = 576;

// Gets the rack by the usual COM route: the module's entry point gives a class factory, and the
// factory gives the plug-in. The result is null when a step fails; otherwise the caller owns one
// reference and has to release it.
ITalvernePlugin* OpenRack(const ModuleRecord& module, const GUID& clsid) {
    auto entry = reinterpret_cast<DllGetClassObjectFunction>(FindEntry(module, "DllGetClassObject"));
    IClassFactory* factory = nullptr;
    ITalvernePlugin* plugin = nullptr;
    // The entry point is tested first, so a module without one is never called.
    if (entry == nullptr || FAILED(entry(clsid, IClassFactory::kIid, reinterpret_cast<void**>(&factory))))
        return nullptr;
    factory->CreateInstance(nullptr, IID_ITalvernePlugin, reinterpret_cast<void**>(&plugin));
    // The factory is no longer needed once it has made the plug-in, which lives on by its own
    // reference.
    factory->Release();
    return plugin;
}

// A frame with detail everywhere and a green band for the key to find.
std::vector<uint8_t> Picture(int frame) {
    // Four bytes a pixel without padding: 720 x 576 x 4 = 1,658,880.
    std::vector<uint8_t> bytes(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &bytes[(size_t(y) * kWidth + size_t(x)) * 4];
            // Both comparisons are strict, so the band covers columns 201 to 499.
            const bool green = x > 200 && x < 500;
            // The mask belongs to the second choice alone. Outside the band the values wrap at 256
            // and so change from pixel to pixel: x = 100 in frame 0 gives 300 & 255 = 44.
            p[0] = uint8_t(green ? 40 : (x * 3 + frame) & 0xFF);
            p[1] = uint8_t(green ? 210 : (y * 5 + x) & 0xFF);
            p[2] = uint8_t(green ? 30 : (x * y >> 7) & 0xFF);
            p[3] = 255;
        }
    return bytes;
}

void Effect(benchmark::State& state, GUID effect) {
    ITalvernePlugin* plugin = OpenRack(VideoRackModule(), kVideoRackClass);
    PluginHandle handle = 0;
    if (plugin == nullptr || FAILED(plugin->CreateInstance(effect, &handle))) {
        state.SkipWithError("no such effect");
        return;
    }
    std::vector<uint8_t> in = Picture(0), out(in.size());
    // One description serves input and output, as both have the same size and layout; a row is 720
    // x 4 = 2880 bytes.
    int32_t format[kVideoFormatValues] = {0, kWidth, kHeight, 1, kWidth * 4, 1, 4, 3, 25000, 0, 0, 0, 1};
    std::vector<COleVariant> values;
    // The number of parameters differs between effects, so they are read from index 0 until one is
    // refused. The values found are the effect's defaults.
    for (int i = 0;; ++i) {
        COleVariant value;
        if (FAILED(plugin->GetParameter(handle, i, &value, nullptr)))
            break;
        values.push_back(value);
    }
    // The colour effect at its neutral values would do nothing.
    if (effect == kColourEffect)
        for (COleVariant& value : values)
            value.dblVal = 65;
    int64_t frame = 0;
    for (auto _ : state) {
        // Entry 9 carries the frame number, the one entry that changes. The picture stays the same
        // throughout, so making a new one costs no measured time.
        format[9] = int32_t(frame);
        plugin->SetInputFormat(handle, 0, 0, kPluginVideo, in.data(), kVideoFormatValues, format);
        // The parameters are set again for every frame and are part of the measured time.
        for (size_t i = 0; i < values.size(); ++i)
            plugin->SetParameter(handle, int(i), values[i]);
        plugin->SetOutputFormat(handle, 0, 0, kPluginVideo, out.data(), kVideoFormatValues, format);
        // The result is kept alive, and the clobber after it makes the compiler treat the written
        // output as used.
        benchmark::DoNotOptimize(plugin->Process(handle, frame, 250, 0, 0));
        benchmark::ClobberMemory();
        // Runs from 0 to 249 and starts again, staying below the length of 250 given to Process.
        frame = (frame + 1) % 250;
    }
    // The instance belongs to the plug-in, so it goes before the plug-in is released.
    plugin->DestroyInstance(handle);
    plugin->Release();
}

void Equaliser(benchmark::State& state) {
    ITalvernePlugin* plugin = OpenRack(AudioRackModule(), kAudioRackClass);
    PluginHandle handle = 0;
    if (plugin == nullptr || FAILED(plugin->CreateInstance(kEqualiserEffect, &handle))) {
        state.SkipWithError("no equaliser");
        return;
    }
    // Every band moved, so that no filter is passed over.
    for (int band = 0; band < 10; ++band) {
        COleVariant value;
        // The type tag has to match the member that is filled: VT_R4 stands for a float in fltVal.
        value.vt = VT_R4;
        // Even bands get 0.2 and odd ones 0.8, so neighbouring bands are set to opposite sides of
        // the middle.
        value.fltVal = band % 2 ? 0.8f : 0.2f;
        plugin->SetParameter(handle, band, value);
    }
    // 1024 samples for each of two channels, interleaved: 2048 floats, matching the first entries
    // of the format below.
    std::vector<float> in(2048), out(2048);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(std::sin(double(i) * 0.05) * 0.3);
    int32_t format[kAudioFormatValues] = {1024, 2, 4, 48000, 0, 0};
    int64_t time = 0;
    for (auto _ : state) {
        plugin->SetInputFormat(handle, 0, 0, kPluginAudio, in.data(), kAudioFormatValues, format);
        plugin->SetOutputFormat(handle, 0, 0, kPluginAudio, out.data(), kAudioFormatValues, format);
        benchmark::DoNotOptimize(plugin->Process(handle, time, 0, 0, 0));
        // The time advances by one block in units of 100 ns: 1024 / 48000 s = 21.3333 ms = 213333
        // units.
        time += 213333;
    }
    plugin->DestroyInstance(handle);
    plugin->Release();
}

// Each effect is a benchmark of its own, named after the second argument, so that the report can
// say which was the slowest.
BENCHMARK_CAPTURE(Effect, ChromaKey, kChromaKeyEffect)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Effect, PictureInPicture, kPictureInPictureEffect)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Effect, PanZoom, kPanZoomEffect)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Effect, Colour, kColourEffect)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Effect, Soften, kSoftenEffect)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Effect, Sharpen, kSharpenEffect)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Effect, Grain, kGrainEffect)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Effect, Mosaic, kMosaicEffect)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Effect, Deinterlace, kDeinterlaceEffect)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Effect, MotionAnalysis, kMotionAnalysisEffect)->Unit(benchmark::kMillisecond);
BENCHMARK(Equaliser)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWithTargets(argc, argv, [](const TargetResults& r) {
        // Stays empty when no benchmark ran, which is different from a time of zero.
        std::optional<double> slowest;
        std::string which;
        for (const auto& name : r.Names("")) {
            const auto ms = r.CpuMs(name);
            // Names without a time are passed over, and on a tie the first one stays. Times of
            // 3.1, 7.4 and 5.0 ms leave 7.4 and its name.
            if (ms && (!slowest || *ms > *slowest)) {
                slowest = ms;
                which = name;
            }
        }
        // One limit on the slowest stands for all that were timed: if it keeps within 10 ms, so do
        // the others. Its name is added to the label when there is one.
        LimitTarget("slowest effect, 720x576" + (which.empty() ? std::string() : " (" + which + ")"), "< 10 ms", slowest, 10,
                    "ms");
    });
}

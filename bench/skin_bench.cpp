// Skin loading speed: the album skin read afresh from the resolution library of a 1024 x 768 and of
// a 1600 x 1200 screen, and 100 of its element keys found in its reference layers, as a window
// does when it lays itself out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "common/psd/photoshop_doc.h"
#include "targets.h"

namespace {

// An untimed first load draws the skin's reference layers and collects their marked colours as
// pairs of layer and key; the timed loop then loads the skin again and looks those pairs up with
// GetLayerRect. Flushing the skin cache at the top of an iteration keeps Load from being served by
// the pass before. The last pass's hits are checked against the number of pairs, so failed lookups
// end as an error and not as a fast time.
constexpr uint32_t kAlbumSkin = 6004;
constexpr int kKeys = 100;

bool IsReferenceLayer(std::string name) {
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return name.find("reference") != std::string::npos;
}

// The keys the skin's reference layers mark, each with its layer, repeated up to kKeys.
std::vector<std::pair<std::string, uint32_t>> Keys(fw::psd::PhotoshopDoc& document) {
    std::vector<std::pair<std::string, uint32_t>> keys;
    for (int i = 0; i < document.GetLayerCount(); ++i) {
        const std::string name = document.GetLayerName(i);
        if (!IsReferenceLayer(name))
            continue;
        fw::psd::LayerImage image(document.Width(), document.Height(), 24);
        if (!document.DrawLayer(name, image, RECT{0, 0, document.Width(), document.Height()}, 24, false))
            continue;
        // Made anew for each layer: a colour repeated within one layer gives one pair, but the
        // same colour in two layers gives two.
        std::set<uint32_t> seen;
        for (int y = 0; y < image.height; ++y) {
            const uint8_t* p = image.Row(y);
            for (int x = 0; x < image.width; ++x, p += 3) {
                // Bytes 0x12, 0x34, 0x56 make the key 0x123456; pure black and pure white count as
                // unmarked.
                const uint32_t key = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                if (key != 0 && key != 0xFFFFFF && seen.insert(key).second)
                    keys.emplace_back(name, key);
            }
        }
    }
    // Reads from the front while the vector grows: with 30 pairs, index 30 takes the copy of pair
    // 0, and so on up to 100. The empty test keeps keys[0] from being read when nothing was
    // marked.
    for (size_t i = 0; !keys.empty() && keys.size() < kKeys; ++i) keys.push_back(keys[i]);
    keys.resize(std::min<size_t>(keys.size(), kKeys));
    return keys;
}

void LoadAndFindKeys(benchmark::State& state) {
    fw::ResourceModules modules;
    modules.SetScreenSizeForTest(SIZE{LONG(state.range(0)), LONG(state.range(1))});
    if (!modules.Load()) {
        state.SkipWithError("the resource libraries did not load");
        return;
    }
    fw::GetSkinCache()->Flush();
    std::vector<std::pair<std::string, uint32_t>> keys;
    {
        // This skin is gone before timing starts; the pairs hold their own copies of the layer
        // names.
        fw::Skin skin;
        if (!skin.Load(kAlbumSkin)) {
            state.SkipWithError("the album skin did not load");
            return;
        }
        keys = Keys(*skin.Document());
    }
    if (keys.empty()) {
        state.SkipWithError("the album skin marks no keys");
        return;
    }
    int found = 0;
    for (auto _ : state) {
        fw::GetSkinCache()->Flush();
        fw::Skin skin;
        skin.Load(kAlbumSkin);
        found = 0;
        for (const auto& [layer, key] : keys) {
            RECT rect;
            found += skin.GetLayerRect(layer, key, rect);
        }
    }
    fw::GetSkinCache()->Flush();
    if (found != int(keys.size()))
        state.SkipWithError("a key that the skin marks was not found");
    state.counters["keys"] = found;
    state.counters["skin_width"] = double(modules.GetSkinSize().cx);
}
BENCHMARK(LoadAndFindKeys)->Args({1024, 768})->Args({1600, 1200})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return RunWithTargets(argc, argv, [](const TargetResults& r) {
        // The name must match the registered arguments, as in "LoadAndFindKeys/1024/768", or
        // RealMs finds nothing and the target prints "not run".
        for (const auto& [arguments, screen] : {std::pair{"1024/768", "1024x768"}, std::pair{"1600/1200", "1600x1200"}})
            LimitTarget(std::string("load the album skin and find 100 keys, ") + screen, "< 50 ms",
                        r.RealMs(std::string("LoadAndFindKeys/") + arguments), 50, "ms");
    });
}

/*
 * Finds strongly red pixels in a block and lowers their red to the mean of green and blue, then
 * halves the excess red of weaker red pixels beside them. A first pass marks the pupils and a
 * second changes the block in place by that mark. The component checks its arguments, copies the
 * block if source and target differ, and leaves the correction to CorrectBlock.
 */
#include "components/redeye/redeye.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace fw::redeye {
namespace {

constexpr int kBlue = 0;
constexpr int kGreen = 1;
constexpr int kRed = 2;

// Pixels next to a pupil with this much of a red cast are softened, so that the pupil's edge
// does not show as a red ring.
constexpr double kEdgeRedness = 0.30;

// Red 200, green 80, blue 60 gives (200 - 80) / 200 = 0.6. The result is negative where green or
// blue exceeds red; red 0 returns early because it would be the divisor.
double Redness(const BYTE* pixel) {
    const int red = pixel[kRed];
    if (red == 0) return 0.0;
    const int other = std::max(pixel[kGreen], pixel[kBlue]);
    return static_cast<double>(red - other) / red;
}

bool IsPupil(const BYTE* pixel, const RedeyeTuning& tuning) {
    return pixel[kRed] >= tuning.min_red && Redness(pixel) >= tuning.min_redness;
}

class RedEyeCorrection : public ComObject<IRedEyeCorrection> {
public:
    HRESULT Correct(const BYTE* source, BYTE* target, LONG width, LONG height, LONG stride,
                    LONG bytes_per_pixel) override {
        if (source == nullptr || target == nullptr) return E_POINTER;
        if (width <= 0 || height <= 0 || (bytes_per_pixel != 3 && bytes_per_pixel != 4) ||
            stride < width * bytes_per_pixel)
            return E_INVALIDARG;
        if (source != target) {
            // Copies only the pixels of each row, so padding between the target's rows keeps its
            // content.
            for (LONG y = 0; y < height; ++y)
                std::memmove(target + y * stride, source + y * stride, static_cast<size_t>(width) * bytes_per_pixel);
        }
        CorrectBlock(target, width, height, stride, bytes_per_pixel);
        return S_OK;
    }
};

const ClassEntry kClasses[] = {
    {CLSID_RedEyeCorrection, "Red Eye Correction", &CreatePlain<RedEyeCorrection>},
};

const ModuleRecord kModule{"RedEyeFix.dll", kClasses, {}};

}  // namespace

int CorrectBlock(BYTE* pixels, int width, int height, int stride, int bytes_per_pixel, const RedeyeTuning& tuning) {
    auto at = [&](int x, int y) { return pixels + static_cast<ptrdiff_t>(y) * stride + x * bytes_per_pixel; };
    // The mask must be complete before any pixel changes: a pupil pixel above or to the left has
    // already lost its red when its neighbour is tested.
    std::vector<bool> pupil(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pupil[static_cast<size_t>(y) * width + x] = IsPupil(at(x, y), tuning);

    auto touches_pupil = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < width && ny < height && pupil[static_cast<size_t>(ny) * width + nx])
                    return true;
            }
        return false;
    };

    int changed = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            BYTE* pixel = at(x, y);
            const int grey = (pixel[kGreen] + pixel[kBlue]) / 2;
            if (pupil[static_cast<size_t>(y) * width + x]) {
                pixel[kRed] = static_cast<BYTE>(std::min(grey, static_cast<int>(pixel[kRed])));
                ++changed;
            } else if (pixel[kRed] > grey && Redness(pixel) >= kEdgeRedness && touches_pupil(x, y)) {
                // Red 100, green 65, blue 55 has redness 0.35 and grey 60, so red drops to 80.
                pixel[kRed] = static_cast<BYTE>((pixel[kRed] + grey) / 2);
                ++changed;
            }
        }
    }
    return changed;
}

const ModuleRecord& RedeyeModule() {
    return kModule;
}

}  // namespace fw::redeye

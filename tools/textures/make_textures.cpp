// Makes the eight pictures that the built-in looks fill letters with, each drawn from noise:
// paint, brick, cloud, storm, light, wood, stucco and marble, as JPEG files.
//
//   fw-make-textures OUTPUT-FOLDER

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "components/imaging/file_dib.h"

namespace {

// Calls a painter function once for each pixel, passing its position as fractions u (across) and v
// (down), and stores the returned colour in a bitmap that is saved as JPEG. The painters get their
// irregularity from a hash of grid coordinates and a fixed seed, smoothed by Noise and layered by
// Fbm or Turbulence. No state passes from one pixel to the next, so painters can run in any order
// and repeat their results. Colours may go above 1 on the way, because Write clamps them when it
// makes bytes.
constexpr int kWidth = 640, kHeight = 480;

struct Rgb {
    double r, g, b;
};

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Scale(const Rgb& a, double s) {
    return {a.r * s, a.g * s, a.b * s};
}

// Unsigned arithmetic makes the overflow here well defined, and negative coordinates convert to
// large unsigned values.
std::uint32_t Hash(int x, int y, int seed) {
    std::uint32_t h =
        std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u + std::uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
// Keeps the low 24 bits and divides by their maximum, so both 0 and 1 can occur.
double Random(int x, int y, int seed) {
    return (Hash(x, y, seed) & 0xFFFFFF) / double(0xFFFFFF);
}

// Smooth value noise that wraps every `period` cells, so the pictures tile.
double Noise(double x, double y, int period, int seed) {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    // The double remainder handles negative cells: with a period of 8, cell -1 becomes -1 + 8 = 7.
    // The period must not be zero.
    auto at = [&](int i, int j) {
        return Random(((i % period) + period) % period, ((j % period) + period) % period, seed);
    };
    // These weights have zero slope at 0 and 1, which hides the grid lines that plain linear
    // blending would show.
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const double b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

// Octaves of noise over the picture, 0..1; `cells` is the coarsest grid across the width.
double Fbm(double u, double v, int cells, int octaves, int seed, double gain = 0.5) {
    double sum = 0, amplitude = 1, total = 0;
    int period = cells;
    for (int i = 0; i < octaves; ++i) {
        // Going from u = 0 to 1 crosses exactly `period` cells, so the left and right edges meet.
        // The height ratio keeps cells square: with 3 cells across, each is about 213 pixels both
        // ways. Each octave gets its own seed so that the layers don't repeat one another.
        sum += amplitude * Noise(u * period, v * period * kHeight / kWidth, period, seed + i * 17);
        total += amplitude;
        amplitude *= gain;
        period *= 2;
    }
    // Dividing by the summed amplitudes keeps the result in 0..1 for any positive gain.
    return sum / total;
}

// Like Fbm, but each octave is folded about its middle: noise of 0.5 gives 0, while 0 and 1 both
// give 1. The fold leaves sharp creases where Fbm would be smooth.
double Turbulence(double u, double v, int cells, int octaves, int seed) {
    double sum = 0, amplitude = 1, total = 0;
    int period = cells;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude *
               std::fabs(2 * Noise(u * period, v * period * kHeight / kWidth, period, seed + i * 31) - 1);
        total += amplitude;
        amplitude *= 0.5;
        period *= 2;
    }
    return sum / total;
}

Rgb Paint(double u, double v) {
    // Broad strokes of warm colour dragged to one side, with bristle lines.
    const double warp = Fbm(u, v, 3, 4, 11);
    const double t = Fbm(u + warp * 0.35, v * 0.45, 2, 5, 12);
    const Rgb crimson{0.62, 0.08, 0.14}, orange{0.93, 0.47, 0.12}, gold{0.98, 0.80, 0.30},
        plum{0.36, 0.10, 0.32};
    // Neighbouring ramps share their end colour, so there is no jump at 0.4 or 0.6. For example, t
    // = 0.5 is halfway from crimson to orange.
    Rgb c = t < 0.4   ? Mix(plum, crimson, t / 0.4)
            : t < 0.6 ? Mix(crimson, orange, (t - 0.4) / 0.2)
                      : Mix(orange, gold, (t - 0.6) / 0.4);
    // Cells about 107 pixels wide and 3 high turn the noise into horizontal lines.
    const double bristle = Noise(u * 6, v * 160, 160, 13);
    return Scale(c, 0.85 + 0.25 * bristle);
}

Rgb Brick(double u, double v) {
    // Running bond: sixteen courses, bricks twice as long as high, joints of light mortar.
    const double rows = 16, per_row = 8;
    const double y = v * rows;
    const int row = int(y);
    // Odd courses shift by half a brick, so x runs there from 0.5 to 8.5.
    const double x = u * per_row + (row % 2 ? 0.5 : 0);
    const int column = int(std::floor(x));
    const double fx = x - column, fy = y - row;
    const double joint_x = 0.035, joint_y = 0.07;
    const double grain = Fbm(u, v, 16, 4, 21);
    const Rgb mortar{0.74, 0.71, 0.64};
    if (fx < joint_x || fx > 1 - joint_x || fy < joint_y || fy > 1 - joint_y)
        return Scale(mortar, 0.8 + 0.3 * grain);
    // Column 8 of a shifted course wraps to column 0, so the half bricks at the left and right
    // edges get the same tone and join as one brick.
    const double tone = Random(((column % int(per_row)) + int(per_row)) % int(per_row), row, 22);
    const Rgb red{0.58, 0.21, 0.14}, dark{0.40, 0.14, 0.10}, warm{0.70, 0.33, 0.20};
    Rgb c = tone < 0.5 ? Mix(dark, red, tone * 2) : Mix(red, warm, tone * 2 - 1);
    // Worn edges are darker, the faces speckled.
    const double edge =
        std::min({fx - joint_x, 1 - joint_x - fx, (fy - joint_y) * 2, (1 - joint_y - fy) * 2});
    const double shade = 0.82 + 0.18 * std::clamp(edge * 12, 0.0, 1.0);
    return Scale(c, shade * (0.8 + 0.35 * grain));
}

Rgb Cloud(double u, double v) {
    const double n = Fbm(u, v, 3, 6, 31);
    // Noise up to 0.42 leaves clear sky, and from about 0.8 the cloud is solid; 0.6 gives a cover
    // of about 0.47.
    const double cover = std::clamp((n - 0.42) * 2.6, 0.0, 1.0);
    const Rgb sky = Mix({0.22, 0.45, 0.82}, {0.55, 0.74, 0.95}, v);
    return Mix(sky, {0.98, 0.98, 1.0}, cover);
}

Rgb Storm(double u, double v) {
    const double n = Turbulence(u, v, 2, 6, 41);
    const double m = Fbm(u, v, 4, 4, 42);
    const Rgb low{0.10, 0.12, 0.18}, mid{0.30, 0.34, 0.42}, high{0.62, 0.66, 0.72};
    // The creased noise dominates; n = 0.3 and m = 0.5 give t = 0.39, which lies on the darker
    // ramp.
    const double t = std::clamp(n * 1.3 + m * 0.3 - 0.15, 0.0, 1.0);
    return t < 0.6 ? Mix(low, mid, t / 0.6) : Mix(mid, high, (t - 0.6) / 0.4);
}

Rgb Light(double u, double v) {
    // Golden light with soft glows scattered over it.
    Rgb c = Mix({0.55, 0.30, 0.05}, {0.98, 0.80, 0.38}, 1 - std::hypot(u - 0.5, v - 0.45) * 1.3);
    for (int i = 0; i < 14; ++i) {
        // The second argument only selects which of a glow's three random values is drawn, so
        // every pixel sees the same 14 glows.
        const double cx = Random(i, 0, 51), cy = Random(i, 1, 51), radius = 0.04 + 0.09 * Random(i, 2, 51);
        double dx = std::fabs(u - cx);
        // Takes the shorter way round horizontally: a distance of 0.9 becomes 0.1, so a glow cut
        // by one side continues on the other.
        dx = std::min(dx, 1 - dx);
        const double d = std::hypot(dx, (v - cy) * kHeight / kWidth) / radius;
        if (d < 1)
            c = Mix(c, {1.0, 0.96, 0.82}, (1 - d * d) * 0.55);
    }
    return c;
}

Rgb Wood(double u, double v) {
    const double warp = Fbm(u, v, 2, 4, 61) * 3.0;
    const double rings = std::sin((v * 22 + warp * 2.2 + Noise(u * 3, v * 3, 3, 62) * 0.8) * M_PI);
    // The base stays within 0..1, as a negative one would give NaN with this exponent. The
    // exponent below 1 favours the light wood: 0.5 becomes about 0.66.
    const double t = std::pow(0.5 + 0.5 * rings, 0.6);
    const double fibre = Noise(u * 8, v * 140, 8, 63);
    const Rgb dark{0.36, 0.20, 0.09}, light{0.72, 0.48, 0.26};
    return Scale(Mix(dark, light, t), 0.9 + 0.18 * fibre);
}

Rgb Stucco(double u, double v) {
    // Lit from the top left: the slope of a fine relief.
    const double e = 1.0 / kWidth;
    const double h = Fbm(u, v, 24, 4, 71, 0.6);
    const double hx = Fbm(u + e, v, 24, 4, 71, 0.6), hy = Fbm(u, v + e, 24, 4, 71, 0.6);
    // Level relief gives 0.84, and a drop of 0.01 towards the next sample across adds 0.16. The
    // clamp stops steep spots from going black or glaring.
    const double light = std::clamp(0.84 + (h - hx) * 16 + (h - hy) * 16, 0.6, 1.05);
    return Scale({0.86, 0.80, 0.68}, light);
}

Rgb Marble(double u, double v) {
    const double t = Turbulence(u, v, 3, 6, 81);
    // The small exponent keeps most values near 1 and drops steeply close to zero, which makes
    // thin grey veins: 0.5 becomes 0.84, but 0.1 becomes 0.56.
    const double vein = std::pow(std::fabs(std::sin((u * 2 + v * 1.5 + t * 3.0) * M_PI)), 0.25);
    const Rgb white{0.95, 0.94, 0.92}, grey{0.55, 0.56, 0.60};
    return Mix(grey, white, vein * (0.85 + 0.15 * Fbm(u, v, 8, 3, 82)));
}

bool Write(const std::filesystem::path& file, const std::function<Rgb(double, double)>& paint) {
    fw::imaging::FileDib dib;
    if (!dib.Create(kWidth, kHeight, 24))
        return false;
    for (int y = 0; y < kHeight; ++y) {
        BYTE* row = dib.RowAddress(y);
        for (int x = 0; x < kWidth; ++x) {
            // Sampling at pixel centres keeps u and v strictly between 0 and 1, so Brick's row
            // number stays within 0..15.
            const Rgb c = paint((x + 0.5) / kWidth, (y + 0.5) / kHeight);
            auto byte = [](double value) { return BYTE(std::clamp(int(std::lround(value * 255)), 0, 255)); };
            // Bytes are stored in the order blue, green, red.
            row[3 * x] = byte(c.b);
            row[3 * x + 1] = byte(c.g);
            row[3 * x + 2] = byte(c.r);
        }
    }
    return dib.SaveJpeg(file.string(), 90);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fw-make-textures OUTPUT-FOLDER\n");
        return 2;
    }
    const std::filesystem::path out(argv[1]);
    std::error_code error;
    // With an error code this call doesn't throw. The code isn't examined, so a folder that could
    // not be made shows up as a failed write below.
    std::filesystem::create_directories(out, error);
    const std::pair<const char*, std::function<Rgb(double, double)>> pictures[] = {
        {"paint.jpg", Paint}, {"brick.jpg", Brick}, {"cloud.jpg", Cloud},   {"storm.jpg", Storm},
        {"light.jpg", Light}, {"wood.jpg", Wood},   {"stucco.jpg", Stucco}, {"marble.jpg", Marble},
    };
    // The first failure ends the run, leaving the pictures already written in place.
    for (const auto& [name, paint] : pictures)
        if (!Write(out / name, paint)) {
            std::fprintf(stderr, "fw-make-textures: could not write %s\n", (out / name).c_str());
            return 1;
        }
    return 0;
}

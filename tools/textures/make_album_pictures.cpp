// Makes the backgrounds and disc-menu buttons that come with the program: five backgrounds in
// 4:3 and in 16:9, as JPEG files, and a set of menu buttons as Targa files whose alpha cuts out
// their shape (a frame button is open in its middle, where the linked video's picture shows).
//
//   fw-make-album-pictures OUTPUT-FOLDER
//
// The output folder gets "Backgrounds", "Backgrounds 16x9" and "Buttons".

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "components/imaging/file_dib.h"

namespace {

struct Rgb {
    double r, g, b;
};
struct Rgba {
    Rgb c;
    double a;
};

// The program's colours.
constexpr Rgb kWindow{0x16 / 255., 0x18 / 255., 0x1d / 255.}, kPanel{0x20 / 255., 0x23 / 255., 0x2a / 255.},
    kButton{0x2c / 255., 0x30 / 255., 0x39 / 255.}, kLine{0x3a / 255., 0x3f / 255., 0x4b / 255.},
    kAccent{0x2f / 255., 0xc6 / 255., 0xa8 / 255.}, kText{0xe8 / 255., 0xea / 255., 0xee / 255.},
    kWarm{0xff / 255., 0xd1 / 255., 0x66 / 255.}, kCoral{0xff / 255., 0x6b / 255., 0x5e / 255.},
    kVideo{0x33 / 255., 0x50 / 255., 0x7a / 255.}, kViolet{0x6b / 255., 0x4f / 255., 0xa3 / 255.},
    kTitle{0x8a / 255., 0x5a / 255., 0x2b / 255.};

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double Smooth(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

double Hash(int x, int y, int seed) {
    std::uint32_t h =
        std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u + std::uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFFFF) / double(0xFFFFFF);
}

// Signed distance to a rounded rectangle centred at the origin with half sizes hx, hy.
double RoundBox(double x, double y, double hx, double hy, double radius) {
    const double qx = std::fabs(x) - hx + radius, qy = std::fabs(y) - hy + radius;
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
}

// Coverage of a shape from its signed distance in pixels, antialiased over one pixel.
double Cover(double distance) { return std::clamp(0.5 - distance, 0.0, 1.0); }

// ---- Backgrounds. Coordinates: x across 0..aspect, y down 0..1, so shapes keep their form in both aspects.

using Background = std::function<Rgb(double x, double y, double aspect)>;

Rgb Evening(double x, double y, double aspect) {
    // A calm dusk: dark sky over a warm horizon, with a low sun and soft hills.
    Rgb c = Mix(kWindow, kViolet, Smooth(0.0, 0.75, y));
    c = Mix(c, kTitle, Smooth(0.45, 0.78, y));
    const double sun = std::hypot(x - aspect * 0.68, y - 0.62);
    c = Mix(c, kWarm, Smooth(0.2, 0.0, sun) * 0.55);
    c = Mix(c, kWarm, Cover((sun - 0.07) * 540));
    const double hill1 = 0.74 + 0.05 * std::sin(x * 4.1 + 0.6) + 0.02 * std::sin(x * 11.3);
    const double hill2 = 0.84 + 0.04 * std::sin(x * 3.3 + 2.0) + 0.015 * std::sin(x * 9.1 + 1.0);
    c = Mix(c, Mix(kPanel, kViolet, 0.25), Smooth(hill1 - 0.002, hill1 + 0.002, y));
    c = Mix(c, kWindow, Smooth(hill2 - 0.002, hill2 + 0.002, y));
    return c;
}

Rgb Ripples(double x, double y, double aspect) {
    // Teal rings spreading from two points over the dark window colour.
    const double d1 = std::hypot(x - aspect * 0.3, y - 0.4), d2 = std::hypot(x - aspect * 0.78, y - 0.72);
    const double wave = 0.5 + 0.25 * std::sin(d1 * 38) * std::exp(-d1 * 2.2) + 0.25 * std::sin(d2 * 30) * std::exp(-d2 * 2.6);
    Rgb c = Mix(kWindow, Mix(kVideo, kAccent, 0.35), Smooth(0.3, 0.95, wave));
    return Mix(c, kWindow, Smooth(0.55, 1.1, std::hypot(x / aspect - 0.5, y - 0.5)));
}

Rgb Curtain(double x, double y, double aspect) {
    // A stage: folded curtains at both sides and a pool of light on the floor.
    const double side = std::min(x, aspect - x) / aspect;
    const double fold = 0.5 + 0.5 * std::sin(x * 70);
    Rgb curtain = Mix(Mix(kCoral, kTitle, 0.55), Mix(kCoral, kWindow, 0.75), fold);
    curtain = Mix(curtain, kWindow, Smooth(0.0, 0.2, y) * 0.0 + Smooth(0.6, 1.0, y) * 0.5);
    Rgb stage = Mix(kWindow, kPanel, Smooth(1.0, 0.3, y));
    const double spot = std::hypot((x - aspect / 2) / 0.45, (y - 0.86) / 0.12);
    stage = Mix(stage, Mix(kWarm, kText, 0.5), Smooth(1.0, 0.0, spot) * 0.45);
    const double valance = 0.09 + 0.015 * std::cos(x * 18);
    Rgb c = Mix(stage, curtain, Smooth(0.2, 0.17, side));
    return Mix(c, Mix(kCoral, kWindow, 0.6), Smooth(valance + 0.003, valance - 0.003, y));
}

Rgb Squares(double x, double y, double aspect) {
    // A quiet grid of rounded tiles, a few of them lit in the accent and the warm colour.
    const double cell = 1.0 / 9;
    const int i = int(std::floor(x / cell)), j = int(std::floor(y / cell));
    const double cx = (i + 0.5) * cell, cy = (j + 0.5) * cell;
    const double d = RoundBox(x - cx, y - cy, cell * 0.42, cell * 0.42, cell * 0.12);
    const double pick = Hash(i, j, 7);
    const Rgb tile = pick < 0.08 ? Mix(kAccent, kWindow, 0.35) : pick < 0.13 ? Mix(kWarm, kWindow, 0.45) : kButton;
    Rgb c = Mix(kWindow, tile, Cover(d * 480));
    (void)aspect;
    return Mix(c, kWindow, Smooth(0.2, 1.0, y) * 0.45);
}

Rgb Stars(double x, double y, double aspect) {
    // Night sky: a blue glow low down and scattered stars.
    Rgb c = Mix(kWindow, kVideo, Smooth(0.3, 1.1, y) * 0.9);
    const double grid = 1.0 / 60;
    const int i = int(std::floor(x / grid)), j = int(std::floor(y / grid));
    for (int dj = -1; dj <= 1; ++dj)
        for (int di = -1; di <= 1; ++di) {
            const int ci = i + di, cj = j + dj;
            if (Hash(ci, cj, 3) > 0.22)
                continue;
            const double sx = (ci + Hash(ci, cj, 4)) * grid, sy = (cj + Hash(ci, cj, 5)) * grid;
            const double radius = 0.0008 + 0.0022 * Hash(ci, cj, 6);
            const double glow = Smooth(radius * 2.5, 0.0, std::hypot(x - sx, y - sy));
            c = Mix(c, kText, glow);
        }
    (void)aspect;
    return c;
}

bool WriteBackground(const std::filesystem::path& file, int width, int height, const Background& paint) {
    fw::imaging::FileDib dib;
    if (!dib.Create(width, height, 24))
        return false;
    const double aspect = double(width) / height;
    for (int y = 0; y < height; ++y) {
        BYTE* row = dib.RowAddress(y);
        for (int x = 0; x < width; ++x) {
            const Rgb c = paint((x + 0.5) / height, (y + 0.5) / height, aspect);
            auto byte = [](double value) { return BYTE(std::clamp(int(std::lround(value * 255)), 0, 255)); };
            row[3 * x] = byte(c.b);
            row[3 * x + 1] = byte(c.g);
            row[3 * x + 2] = byte(c.r);
        }
    }
    return dib.SaveJpeg(file.string(), 92);
}

// ---- Buttons. Coordinates in pixels from the button's centre.

using Button = std::function<Rgba(double x, double y, double w, double h)>;

// Paints a fill over what lies below it with the given coverage.
Rgba Over(const Rgba& below, const Rgb& colour, double cover) {
    const double a = cover + below.a * (1 - cover);
    if (a <= 0)
        return {{0, 0, 0}, 0};
    const Rgb c{(colour.r * cover + below.c.r * below.a * (1 - cover)) / a,
                (colour.g * cover + below.c.g * below.a * (1 - cover)) / a,
                (colour.b * cover + below.c.b * below.a * (1 - cover)) / a};
    return {c, a};
}

// A pill with a lit top edge and a soft shadow below, in the given colour.
Rgba Pill(double x, double y, double w, double h, const Rgb& colour) {
    const double r = h * 0.5 - 4;
    Rgba p{{0, 0, 0}, 0};
    p = Over(p, {0, 0, 0}, Cover(RoundBox(x, y - 3, w * 0.5 - 4, h * 0.5 - 4, r) / 2.5) * 0.45);
    const double d = RoundBox(x, y, w * 0.5 - 4, h * 0.5 - 4, r);
    const Rgb body = Mix(Mix(colour, kText, 0.18), Mix(colour, kWindow, 0.25), (y / (h * 0.5) + 1) / 2);
    p = Over(p, body, Cover(d));
    return Over(p, Mix(colour, kText, 0.5), Cover(std::fabs(d + 1.2) - 0.6) * (y < 0 ? 0.7 : 0.0));
}

// A round button with an arrow pointing left (-1) or right (+1).
Rgba Arrow(double x, double y, double w, double h, int direction) {
    const double radius = std::min(w, h) * 0.5 - 4;
    Rgba p{{0, 0, 0}, 0};
    p = Over(p, {0, 0, 0}, Cover((std::hypot(x, y - 3) - radius) / 2.5) * 0.45);
    const double d = std::hypot(x, y) - radius;
    p = Over(p, Mix(kAccent, kWindow, 0.1 + 0.25 * (y / radius + 1) / 2), Cover(d));
    // The arrow: a triangle head and a short shaft.
    const double ax = x * direction, s = radius * 0.42;
    const double head = std::max({-(ax - s * 0.15) - s * 0.85, (ax - s * 0.15) * 0.9 + std::fabs(y) * 1.1 - s * 0.75,
                                  -(ax + s * 0.1)});
    const double shaft = RoundBox(ax + s * 0.45, y, s * 0.55, s * 0.2, s * 0.08);
    return Over(p, Mix(kWindow, kAccent, 0.15), Cover(std::min(head, shaft)));
}

// A frame around the linked video's picture: the middle stays clear.
Rgba Frame(double x, double y, double w, double h, double corner, const Rgb& colour) {
    const double outer = RoundBox(x, y, w * 0.5 - 3, h * 0.5 - 3, corner);
    const double inner = RoundBox(x, y, w * 0.5 - 13, h * 0.5 - 13, std::max(corner - 8, 2.0));
    Rgba p{{0, 0, 0}, 0};
    const double ring = std::max(outer, -inner);
    const Rgb body = Mix(Mix(colour, kText, 0.25), Mix(colour, kWindow, 0.3), (y / (h * 0.5) + 1) / 2);
    p = Over(p, body, Cover(ring));
    // A fine line on the inner edge sets the picture off the frame.
    return Over(p, kWindow, Cover(std::fabs(inner + 0.8) - 0.8) * 0.8);
}

// The home button: a rounded square with a house.
Rgba Home(double x, double y, double w, double h) {
    Rgba p{{0, 0, 0}, 0};
    const double half = std::min(w, h) * 0.5 - 4;
    p = Over(p, {0, 0, 0}, Cover(RoundBox(x, y - 3, half, half, 14) / 2.5) * 0.45);
    p = Over(p, Mix(kButton, kLine, (y / half + 1) / 2), Cover(RoundBox(x, y, half, half, 14)));
    const double s = half * 0.5;
    const double roof = std::max((std::fabs(x) - (y + s)) * 0.707, y + s * 0.05);
    const double walls = RoundBox(x, y + s * 0.45, s * 0.7, s * 0.55, 2);
    const double door = RoundBox(x, y + s * 0.65, s * 0.18, s * 0.35, 1);
    return Over(p, kText, Cover(std::max(std::min(roof, walls), -door)));
}

bool WriteButton(const std::filesystem::path& file, int width, int height, const Button& paint) {
    // An uncompressed 32-bit Targa, top row first, with straight (not premultiplied) alpha.
    std::vector<std::uint8_t> data(18 + std::size_t(width) * height * 4);
    data[2] = 2;
    data[12] = std::uint8_t(width & 0xFF);
    data[13] = std::uint8_t(width >> 8);
    data[14] = std::uint8_t(height & 0xFF);
    data[15] = std::uint8_t(height >> 8);
    data[16] = 32;
    data[17] = 0x28;  // eight alpha bits, origin at the top left
    std::uint8_t* out = data.data() + 18;
    auto byte = [](double value) { return std::uint8_t(std::clamp(int(std::lround(value * 255)), 0, 255)); };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Four samples a pixel smooth the edges that the distance functions leave hard.
            Rgb sum{0, 0, 0};
            double alpha = 0;
            for (int s = 0; s < 4; ++s) {
                const double px = x + 0.25 + 0.5 * (s & 1) - width * 0.5, py = y + 0.25 + 0.5 * (s >> 1) - height * 0.5;
                const Rgba p = paint(px, py, width, height);
                sum = {sum.r + p.c.r * p.a, sum.g + p.c.g * p.a, sum.b + p.c.b * p.a};
                alpha += p.a;
            }
            const Rgb c = alpha > 0 ? Rgb{sum.r / alpha, sum.g / alpha, sum.b / alpha} : Rgb{0, 0, 0};
            *out++ = byte(c.b);
            *out++ = byte(c.g);
            *out++ = byte(c.r);
            *out++ = byte(alpha / 4);
        }
    std::ofstream file_out(file, std::ios::binary | std::ios::trunc);
    file_out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return bool(file_out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fw-make-album-pictures OUTPUT-FOLDER\n");
        return 2;
    }
    const std::filesystem::path out(argv[1]);
    std::error_code error;
    const std::pair<const char*, Background> backgrounds[] = {
        {"Evening.jpg", Evening}, {"Ripples.jpg", Ripples}, {"Stage.jpg", Curtain},
        {"Tiles.jpg", Squares},   {"Night Sky.jpg", Stars},
    };
    const struct {
        const char* folder;
        int width, height;
    } aspects[] = {{"Backgrounds", 720, 540}, {"Backgrounds 16x9", 960, 540}};
    for (const auto& aspect : aspects) {
        std::filesystem::create_directories(out / aspect.folder, error);
        for (const auto& [name, paint] : backgrounds)
            if (!WriteBackground(out / aspect.folder / name, aspect.width, aspect.height, paint)) {
                std::fprintf(stderr, "fw-make-album-pictures: could not write %s\n",
                             (out / aspect.folder / name).c_str());
                return 1;
            }
    }
    // The names tell the album what each button links to: "next"/"right", "prev"/"left", "root" and
    // "frame" are the words it looks for.
    const struct {
        const char* name;
        int width, height;
        Button paint;
    } buttons[] = {
        {"Next Arrow.tga", 96, 96, [](double x, double y, double w, double h) { return Arrow(x, y, w, h, 1); }},
        {"Prev Arrow.tga", 96, 96, [](double x, double y, double w, double h) { return Arrow(x, y, w, h, -1); }},
        {"Root Menu.tga", 96, 96, Home},
        {"Frame Rounded.tga", 192, 144,
         [](double x, double y, double w, double h) { return Frame(x, y, w, h, 18, kAccent); }},
        {"Frame Square.tga", 192, 144,
         [](double x, double y, double w, double h) { return Frame(x, y, w, h, 4, kLine); }},
        {"Frame Warm.tga", 192, 144,
         [](double x, double y, double w, double h) { return Frame(x, y, w, h, 10, kWarm); }},
        {"Pill Teal.tga", 192, 64, [](double x, double y, double w, double h) { return Pill(x, y, w, h, kAccent); }},
        {"Pill Grey.tga", 192, 64, [](double x, double y, double w, double h) { return Pill(x, y, w, h, kLine); }},
        {"Pill Coral.tga", 192, 64, [](double x, double y, double w, double h) { return Pill(x, y, w, h, kCoral); }},
    };
    std::filesystem::create_directories(out / "Buttons", error);
    for (const auto& button : buttons)
        if (!WriteButton(out / "Buttons" / button.name, button.width, button.height, button.paint)) {
            std::fprintf(stderr, "fw-make-album-pictures: could not write %s\n", (out / "Buttons" / button.name).c_str());
            return 1;
        }
    return 0;
}

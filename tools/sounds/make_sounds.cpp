// Makes the sound effects that come with the program: short 16-bit stereo waves at 44100 Hz,
// drawn from sine partials and shaped noise.
//
//   fw-make-sounds OUTPUT-FOLDER

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

struct Frame {
    double left, right;
};

using Sound = std::vector<Frame>;

void PutWord(std::ofstream& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool WriteWave(const std::filesystem::path& path, const Sound& sound) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    const uint32_t data = static_cast<uint32_t>(sound.size() * 4);
    out.write("RIFF", 4);
    PutWord(out, 36 + data, 4);
    out.write("WAVEfmt ", 8);
    PutWord(out, 16, 4);
    PutWord(out, 1, 2);           // PCM
    PutWord(out, 2, 2);           // channels
    PutWord(out, kRate, 4);
    PutWord(out, kRate * 4, 4);   // bytes a second
    PutWord(out, 4, 2);           // block
    PutWord(out, 16, 2);          // bits
    out.write("data", 4);
    PutWord(out, data, 4);
    for (const Frame& frame : sound)
        for (const double value : {frame.left, frame.right})
            PutWord(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32000))), 2);
    return static_cast<bool>(out);
}

// `seconds` of sound, each frame given by `at` (time in seconds).
Sound Make(double seconds, const std::function<Frame(double)>& at) {
    Sound sound(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = at(static_cast<double>(i) / kRate);
    return sound;
}

// A bell: inharmonic partials, each dying away at its own rate.
Sound Chime() {
    const double partials[][3] = {{880, 1.0, 2.5}, {880 * 2.76, 0.5, 4.0}, {880 * 5.40, 0.25, 6.0}, {880 * 8.93, 0.12, 9.0}};
    return Make(2.0, [&](double t) {
        double v = 0;
        for (const auto& p : partials) v += p[1] * std::exp(-p[2] * t) * std::sin(2 * kPi * p[0] * t);
        v *= 0.45 * std::min(1.0, t * 400);
        return Frame{v, v};
    });
}

// Noise through a resonance that sweeps up and back, moving from left to right.
Sound Whoosh() {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1, 1);
    double low = 0, band = 0;
    return Make(1.2, [&](double t) {
        const double x = t / 1.2;
        const double centre = 300 + 2500 * std::sin(kPi * x);
        const double f = 2 * std::sin(kPi * centre / kRate), q = 0.35;
        const double high = noise(random) - low - q * band;
        band += f * high;
        low += f * band;
        const double v = 0.9 * band * std::sin(kPi * x);
        return Frame{v * (1 - x), v * x};
    });
}

// A drop into water: a sine whose pitch rises fast as it fades.
Sound Pop() {
    double phase = 0;
    return Make(0.25, [&](double t) {
        phase += 2 * kPi * (400 + 2400 * t / 0.25) / kRate;
        const double v = 0.8 * std::exp(-18 * t) * std::sin(phase) * std::min(1.0, t * 2000);
        return Frame{v, v};
    });
}

// Two rising notes, the second a fifth above the first.
Sound Fanfare() {
    return Make(1.0, [](double t) {
        const double pitch = t < 0.35 ? 523.25 : 783.99;
        const double start = t < 0.35 ? 0 : 0.35;
        const double u = t - start;
        const double envelope = std::min(1.0, u * 60) * std::exp(-(t < 0.35 ? 3.0 : 2.0) * u);
        double v = 0;
        for (int k = 1; k <= 5; ++k) v += std::sin(2 * kPi * pitch * k * u) / k;
        v *= 0.3 * envelope;
        return Frame{v, v};
    });
}

// A shutter: two short bursts of bright noise.
Sound Shutter() {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> noise(-1, 1);
    return Make(0.3, [&](double t) {
        double v = 0;
        for (const double at : {0.0, 0.12})
            if (t >= at) v += std::exp(-90 * (t - at)) * noise(random);
        v *= 0.7;
        return Frame{v, v};
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fw-make-sounds OUTPUT-FOLDER\n");
        return 1;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::pair<const char*, Sound> sounds[] = {
        {"Chime.wav", Chime()}, {"Whoosh.wav", Whoosh()}, {"Pop.wav", Pop()},
        {"Fanfare.wav", Fanfare()}, {"Shutter.wav", Shutter()}};
    for (const auto& [name, sound] : sounds) {
        if (!WriteWave(folder / name, sound)) {
            std::fprintf(stderr, "fw-make-sounds: cannot write %s\n", (folder / name).string().c_str());
            return 1;
        }
    }
    return 0;
}

// Audio tracks: CD audio from audio files of every kind, judged against what ffmpeg makes of the
// same files, and the track's length, value and stream as the access layer writes them.

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "disc/access/disc_base.h"
#include "disc/content/audio_reader.h"
#include "disc/content/disc_project.h"
#include "disc/content/image_track.h"
#include "platform/object/utf.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/sound_kinds.h"
#include "support/test_home.h"

namespace fw::disc::content {
namespace {

namespace fs = std::filesystem;

std::u16string U(const fs::path& p) { return Utf8ToUtf16(p.string()); }

void Make(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto made = test::RunTool(argv);
    ASSERT_TRUE(made.ok()) << made.output;
}

// What ffmpeg makes of a file as CD audio; mono doubled at its full level.
std::vector<int16_t> FfmpegCdAudio(const fs::path& file, bool mono) {
    const fs::path raw = file.string() + ".raw";
    std::vector<std::string> args = {"-i", file.string()};
    if (mono) args.insert(args.end(), {"-af", "pan=stereo|c0=c0|c1=c0"});
    args.insert(args.end(), {"-f", "s16le", "-ac", "2", "-ar", "44100", raw.string()});
    Make(args);
    const std::string bytes = test::ReadFileBytes(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The track's CD audio as the access layer reads it: the track opened, its stream read whole.
std::string TrackBytes(TAudioTrack& track) {
    track.OpenTrack(0);
    EXPECT_EQ(track.Open(), S_OK);
    ComPtr<IStream> stream;
    EXPECT_EQ(track.QueryInterface(IStream::kIid, reinterpret_cast<void**>(stream.ReleaseAndGetAddressOf())), S_OK);
    std::string out;
    std::vector<char> buffer(2352 * 27 + 3);  // reads that split frames and sectors
    for (;;) {
        ULONG read = 0;
        stream->Read(buffer.data(), ULONG(buffer.size()), &read);
        if (read == 0) break;
        out.append(buffer.data(), read);
    }
    track.Close();
    return out;
}

std::vector<int16_t> Samples(const std::string& bytes) {
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

// Signal to noise of `ours` against `theirs` over a tenth of a second after the filters' start, in
// dB. (The resampler's fixed-point step lets its timing drift by a fraction of a sample a second.)
double Snr(const std::vector<int16_t>& ours, const std::vector<int16_t>& theirs, size_t skip) {
    double signal = 0, noise = 0;
    const size_t n = std::min({ours.size(), theirs.size(), skip + 2 * 4410});
    for (size_t i = skip; i < n; ++i) {
        signal += double(theirs[i]) * theirs[i];
        noise += double(ours[i] - theirs[i]) * (ours[i] - theirs[i]);
    }
    return noise == 0 ? 200 : 10 * std::log10(signal / noise);
}

TEST(AudioTrack, CdAudioOfEveryKindOfFileMatchesFfmpeg) {
    FW_REQUIRE_FFMPEG();
    const fs::path dir = test::ProcessHome().MakeFolder("audio");
    struct Case {
        const char* name;
        std::vector<std::string> make;
        double least_snr;  // exact for plain 44.1 kHz PCM
        bool mono = true;
    };
    const std::string tone = "sine=frequency=997:sample_rate=";
    const Case cases[] = {
        {"cd.wav", {"-f", "lavfi", "-i", tone + "44100", "-af", "pan=stereo|c0=c0|c1=-0.5*c0", "-t", "1.3"}, 200, false},
        {"mono24.wav", {"-f", "lavfi", "-i", tone + "44100", "-t", "1", "-c:a", "pcm_s24le"}, 80},
        {"rate48.flac", {"-f", "lavfi", "-i", tone + "48000", "-t", "1"}, 40},
        {"rate22.ogg", {"-f", "lavfi", "-i", tone + "22050", "-t", "1", "-c:a", "libvorbis"}, 30},
        {"layer2.mp2", {"-f", "lavfi", "-i", tone + "44100", "-t", "1", "-ac", "2", "-c:a", "mp2", "-b:a", "192k"}, 40, false},
        {"rate32.aiff", {"-f", "lavfi", "-i", tone + "32000", "-t", "1"}, 40},
        {"stereo.ac3", {"-f", "lavfi", "-i", tone + "48000", "-t", "1", "-ac", "2", "-c:a", "ac3", "-b:a", "384k"}, 40,
         false},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / c.name;
        std::vector<std::string> args = c.make;
        args.push_back(file.string());
        Make(args);
        TDiscProject project;
        auto* track = static_cast<TAudioTrack*>(project.NewTrack(tkAudio));
        ASSERT_EQ(track->SetFileName(U(file).c_str()), S_OK) << c.name;
        const std::vector<int16_t> theirs = FfmpegCdAudio(file, c.mono);
        const std::string bytes = TrackBytes(*track);
        LONG length = 0, size = 0;
        track->get_Length(&length);
        track->get_SectorSize(&size);
        EXPECT_EQ(size, 2352);
        EXPECT_EQ(int64_t(bytes.size()), int64_t(length) * 2352) << c.name;
        EXPECT_EQ(track->Size, length);
        // Within a sector of what ffmpeg gives (resamplers may differ by a frame at the end).
        EXPECT_LE(std::abs(int64_t(bytes.size()) - int64_t(theirs.size() * 2)), 2352 + 8) << c.name;
        const std::vector<int16_t> ours = Samples(bytes);
        const double snr = Snr(ours, theirs, 2 * 2048);
        EXPECT_GE(snr, c.least_snr) << c.name;
        std::printf("%s: %.1f dB against ffmpeg, %zu bytes against %zu\n", c.name, snr, bytes.size(), theirs.size() * 2);
        // Wave files and MPEG audio go through the program's own readers.
        ComPtr<IAudioFile> opened;
        ASSERT_EQ(AudioReader()->OpenFile(U(file).c_str(), opened.ReleaseAndGetAddressOf()), S_OK);
        BSTR format = nullptr;
        opened->GetFormatName(&format);
        const std::string format_name = Utf16ToUtf8(TakeBstr(format));
        const std::string extension = file.extension().string();
        if (extension == ".wav") {
            EXPECT_EQ(format_name, "wave");
        } else if (extension == ".mp2") {
            EXPECT_EQ(format_name, "MPEG audio");
        } else if (extension == ".ac3") {
            EXPECT_EQ(format_name, "AC-3");
        } else if (extension == ".flac") {
            EXPECT_NE(format_name.find("FLAC"), std::string::npos) << format_name;
        }
        LONG value = 0;
        track->GetAudioValue(&value);
        EXPECT_NEAR(value, theirs.size() / 2 * 1000 / 44100, 30) << c.name;  // its length in milliseconds
    }
}

// The WAV files that recorders and converters write, 8 to 32-bit, floating point, mono to 5.1 and
// with either header, become CD audio as loud, channel by channel over time, as ffmpeg reads them.
TEST(AudioTrack, EveryKindOfWavFileBecomesCdAudioAsLoudAsFfmpegReadsIt) {
    FW_REQUIRE_FFMPEG();
    for (const test::SoundKind& kind : test::kSoundKinds) {
        SCOPED_TRACE(kind.name);
        const fs::path file = test::MakeSound(kind);
        TDiscProject project;
        auto* track = static_cast<TAudioTrack*>(project.NewTrack(tkAudio));
        ASSERT_EQ(track->SetFileName(U(file).c_str()), S_OK);
        const std::vector<int16_t> theirs = FfmpegCdAudio(file, kind.channels == 1);
        std::vector<int16_t> ours = Samples(TrackBytes(*track));
        // The last sector is filled out with silence.
        ASSERT_GE(ours.size(), theirs.size() - 8);
        ours.resize(theirs.size());
        EXPECT_LT(test::LoudnessDifference(ours, theirs, 2, 44100), 0.5);
    }
}

// Floating-point WAVE files, 32 and 64-bit, at the CD's rate: full scale is 1.0, what lies past it
// is clamped, and a sample that is no number (as a damaged file or a faulty filter leaves them) is
// silence, the samples beside it kept.
TEST(AudioTrack, AFloatWaveBecomesCdAudioItsSamplesThatAreNoNumberSilent) {
    const fs::path dir = test::ProcessHome().MakeFolder("float");
    const double nan = std::nan(""), inf = HUGE_VAL;
    // Left and right of each frame, and what the track holds for them.
    const std::vector<std::pair<double, int16_t>> samples = {
        {0.5, 16384}, {nan, 0},          {-0.25, -8192}, {-nan, 0},       {1.0, 32767}, {-1.0, -32768},
        {inf, 32767}, {-inf, -32768},    {2.5, 32767},   {-7.0, -32768},  {nan, 0},     {0.125, 4096},
    };
    for (const int bits : {32, 64}) {
        SCOPED_TRACE(bits);
        std::string wave = "RIFF";
        auto le = [&wave](uint64_t v, int bytes) {
            for (int k = 0; k < bytes; ++k) wave.push_back(char(v >> (8 * k)));
        };
        const uint32_t data = uint32_t(samples.size()) * uint32_t(bits / 8);
        le(36 + data, 4);
        wave += "WAVEfmt ";
        le(16, 4);
        le(3, 2);  // IEEE floating point
        le(2, 2);
        le(44100, 4);
        le(44100u * 2 * uint32_t(bits / 8), 4);
        le(2 * bits / 8, 2);
        le(uint64_t(bits), 2);
        wave += "data";
        le(data, 4);
        for (const auto& [value, expected] : samples) {
            if (bits == 32) {
                const float f = float(value);
                uint32_t word;
                std::memcpy(&word, &f, 4);
                le(word, 4);
            } else {
                uint64_t word;
                std::memcpy(&word, &value, 8);
                le(word, 8);
            }
        }
        const fs::path file = dir / ("f" + std::to_string(bits) + ".wav");
        std::ofstream(file, std::ios::binary) << wave;

        TDiscProject project;
        auto* track = static_cast<TAudioTrack*>(project.NewTrack(tkAudio));
        ASSERT_EQ(track->SetFileName(U(file).c_str()), S_OK);
        const std::vector<int16_t> ours = Samples(TrackBytes(*track));
        ASSERT_EQ(ours.size(), 2352u / 2) << "one sector";
        for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(ours[i], samples[i].second) << "sample " << i;
        EXPECT_TRUE(std::all_of(ours.begin() + std::ptrdiff_t(samples.size()), ours.end(), [](int16_t v) { return v == 0; }));
    }
}

TEST(AudioTrack, LengthIsWholeSectorsAndTheLastOneIsFilledWithSilence) {
    const fs::path dir = test::ProcessHome().MakeFolder("sectors");
    // 2352 x 100 + 4 bytes of CD audio: 58,801 frames.
    const uint32_t frames = 58801, data = frames * 4;
    std::string wave = "RIFF";
    auto le32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k) wave.push_back(char(v >> (8 * k)));
    };
    le32(36 + data);
    wave += "WAVEfmt ";
    le32(16);
    wave += std::string("\x01\x00\x02\x00", 4);
    le32(44100);
    le32(44100 * 4);
    wave += std::string("\x04\x00\x10\x00", 4);
    wave += "data";
    le32(data);
    for (uint32_t i = 0; i < frames; ++i) le32(0x00010001u * (i % 1000 + 1));
    std::ofstream(dir / "t.wav", std::ios::binary) << wave;

    TDiscProject project;
    auto* track = static_cast<TAudioTrack*>(project.NewTrack(tkAudio));
    ASSERT_EQ(track->SetFileName(U(dir / "t.wav").c_str()), S_OK);
    LONG length = 0, position = 0;
    track->get_Length(&length);
    track->get_Position(&position);
    EXPECT_EQ(length, 101);
    EXPECT_EQ(position, -1);
    const std::string bytes = TrackBytes(*track);
    ASSERT_EQ(bytes.size(), 101u * 2352);
    EXPECT_TRUE(bytes.substr(0, data) == wave.substr(44));
    EXPECT_EQ(bytes.substr(data), std::string(2352 - 4, '\0'));

    // The file's own stream read three bytes, then many frames at once into bytes that lie off a
    // sample's boundary: the same bytes in order.
    ComPtr<IAudioFile> opened;
    ASSERT_EQ(AudioReader()->OpenFile(U(dir / "t.wav").c_str(), opened.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IStream> stream;
    ASSERT_EQ(opened->QueryInterface(IStream::kIid, reinterpret_cast<void**>(stream.ReleaseAndGetAddressOf())), S_OK);
    std::vector<char> odd(1 + 3 + 4 * 9000 + 1);
    ULONG read = 0;
    ASSERT_EQ(stream->Read(odd.data() + 1, 3, &read), S_OK);
    ASSERT_EQ(stream->Read(odd.data() + 4, 4 * 9000 + 1, &read), S_OK);
    EXPECT_TRUE(std::string(odd.data() + 1, 3 + 4 * 9000 + 1) == wave.substr(44, 3 + 4 * 9000 + 1));

    // A file the reader cannot open: an error, the name kept, no length.
    std::ofstream(dir / "noise.bin", std::ios::binary) << std::string(5000, 'x');
    EXPECT_TRUE(FAILED(track->SetFileName(U(dir / "noise.bin").c_str())));
    BSTR name = nullptr;
    track->GetFileName(&name);
    EXPECT_EQ(TakeBstr(name), U(dir / "noise.bin"));
    track->get_Length(&length);
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(FAILED(track->SetFileName(U(dir / "missing.wav").c_str())));
    // A device named as the file is refused, not read without end.
    EXPECT_TRUE(FAILED(track->SetFileName(u"/dev/zero")));
}

}  // namespace
}  // namespace fw::disc::content

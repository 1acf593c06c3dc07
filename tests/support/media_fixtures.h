#pragma once

// Media made at test time with ffmpeg into the test's home; nothing of it is kept in the repo.
//
// A numbered video carries its frame number in the picture: the top quarter is cut into 16 blocks,
// block i white when bit i of the number is set and black when not; the second quarter holds the
// inverted bits, so a frame that is not one of ours reads as -1. Everything else is mid grey and the
// colour is neutral. The blocks are large enough to survive DV, JPEG and MPEG compression.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fw::test {

enum class VideoFormat {
    kAviRaw,        // uncompressed BGR24 frames in AVI
    kAviMjpeg,      // Motion JPEG in AVI
    kAviDvType1,    // DV with its audio in one interleaved stream ("iavs")
    kAviDvType2,    // DV video stream plus a separate PCM audio stream
    kDv,            // a raw DV file
    kMpeg1Video,    // MPEG-1 video elementary stream
    kMpeg2Video,    // MPEG-2 video elementary stream
    kMpeg1System,   // MPEG-1 system (program) stream with layer II audio
    kMpeg2Program,  // MPEG-2 program stream with layer II audio
    kAviYuy2,       // uncompressed packed 4:2:2 ("YUY2") in AVI
    kAviI420,       // uncompressed planar 4:2:0 ("I420") in AVI
    kAviHuffyuv,    // HuffYUV in AVI
    kAviMpeg4,      // MPEG-4 part 2 in AVI ("DIVX")
};

struct VideoSpec {
    VideoFormat format = VideoFormat::kAviRaw;
    int frames = 10;
    // Ignored for DV, which is 720 x 576 at 25 frames per second, or 720 x 480 at 30000/1001 with `ntsc`.
    int width = 320;
    int height = 240;
    int rate_numerator = 25;
    int rate_denominator = 1;
    bool ntsc = false;
    bool with_audio = false;  // a 1 kHz tone; always present in DV, the program streams and DV type 2
    int first_number = 0;     // the number drawn into the first frame
};

// Makes the video (once per spec and process) and returns its path. Throws std::runtime_error with
// ffmpeg's words when it fails; call FW_REQUIRE_FFMPEG first so that a machine without it skips.
std::filesystem::path MakeNumberedVideo(const VideoSpec& spec);

// The number that a frame of a numbered video shows, from its luma plane; -1 when the frame does not
// carry one.
int ReadFrameNumber(const uint8_t* luma, int width, int height, int stride);

// Draws the number into a luma plane as the numbered videos carry it; the rest of the plane is left
// as it is.
void DrawFrameNumber(uint8_t* luma, int width, int height, int stride, int number);

// Every frame's number, as ffmpeg decodes the file: the independent reading of a fixture or of a
// file our code wrote from one.
std::vector<int> ReadFrameNumbersWithFfmpeg(const std::filesystem::path& video);

struct ToneSpec {
    double frequency_hz = 1000;  // 0 gives silence
    double seconds = 1.0;
    int sample_rate = 48000;
    int channels = 2;
    int bits = 16;           // 8, 16, 24 or 32
    double amplitude = 0.5;  // of full scale
};

// A PCM WAV file of a sine tone (or silence); made once per spec and process.
std::filesystem::path MakeTone(const ToneSpec& spec);
std::filesystem::path MakeSilence(double seconds, int sample_rate = 48000, int channels = 2);

// A raw DV file (PAL or NTSC, a few frames of testsrc) whose sound is rewritten as 12-bit 32 kHz
// sound: a stereo pair in each half of every frame's sequences, with codes over the whole 12-bit
// range, the bad-sample code -2048 among them. With `type1_avi`, the same frames interleaved in a
// type-1 DV AVI file at `avi`. Made once per kind and process.
struct TwelveBitDv {
    std::filesystem::path dv;
    std::filesystem::path avi;
    int samples_per_frame = 0;
    int frames = 0;
};
TwelveBitDv MakeTwelveBitDv(bool ntsc);

}  // namespace fw::test

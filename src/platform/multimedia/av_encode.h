#pragma once

// Encoding pictures and sound into compressed streams, and writing compressed streams into a
// container file, for the file sinks of make movie. Times are in 100-nanosecond units throughout.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fw::av {

struct Packet {
    std::vector<uint8_t> data;
    int64_t pts = 0;
    int64_t dts = 0;
    int64_t duration = 0;
    bool key = false;
};

// What a container needs to know of one compressed stream.
// How a video encoder spends its bits, beyond the bit rate; a 0 leaves a value to the codec.
struct VideoTuning {
    int32_t peak_bit_rate = 0, buffer_bits = 0, initial_buffer_bits = 0;  // the decoder's buffer model
    int32_t min_key_distance = 0, max_key_distance = 0;                   // pictures between key pictures
    double rate_compression = 0, rate_blur = 0;                           // 0 to 1
    int32_t motion_effort = 0;  // sub-pixel motion search, 1 quick to 8 thorough; larger values count as 8
    bool interlaced = false;    // fields coded apart
    int32_t profile = -1, level = -1;  // announced in the stream; -1 the codec's own
    // Above 0: every picture coded at one fixed quantiser, from the coarsest (near 0) to the finest
    // (1), in place of the bit rate.
    double quality = 0;
    static constexpr int32_t kAdvancedSimpleProfile = 15;
};

struct StreamSpec {
    bool video = true;
    std::string codec;  // encoder name: "wmv2", "mpeg4", "rv20", "wmav2", "aac", "ac3"
    int32_t width = 0, height = 0;
    int64_t frame_duration = 0;
    int32_t sample_rate = 0, channels = 0;
    int32_t bit_rate = 0;
    int32_t block_align = 0;
    int32_t frame_size = 0;  // samples per coded audio frame
    VideoTuning tuning;
    std::vector<uint8_t> extradata;
};

// The layouts of uncompressed pictures that the video encoder takes.
enum class PixelLayout { kRgb24, kRgb32, kYuy2, kUyvy, kI420 };

struct Picture {
    PixelLayout layout = PixelLayout::kRgb32;
    int32_t width = 0, height = 0;
    bool bottom_up = false;  // RGB rows stored from the bottom
    const uint8_t* data = nullptr;
    size_t size = 0;
};

class VideoEncoder {
public:
    VideoEncoder();
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // `spec` names the codec, frame size, frame duration and bit rate; `global_header` puts the
    // codec's setup into the extradata, as MPEG-4 files want. False with `error` set on failure.
    bool Open(const StreamSpec& spec, bool global_header, std::string& error);
    // Blends the two fields of each picture before it is coded, for interlaced material shown on
    // progressive screens.
    void SetDeinterlace(bool on);
    // Encodes one picture shown at `time`; the finished packets are appended to `out`.
    bool Encode(const Picture& picture, int64_t time, std::vector<Packet>& out);
    // Drains the encoder at the end of the stream.
    bool Flush(std::vector<Packet>& out);
    // The stream as opened, with the codec's extradata.
    StreamSpec Spec() const;

private:
    struct State;
    std::unique_ptr<State> _state;
};

class AudioEncoder {
public:
    AudioEncoder();
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder&) = delete;
    AudioEncoder& operator=(const AudioEncoder&) = delete;

    // The input is 16-bit interleaved PCM at `input_rate` with `input_channels` channels; the stream
    // is coded with `spec.channels` at `spec.sample_rate`, or the nearest rate the codec takes.
    bool Open(const StreamSpec& spec, int32_t input_rate, int32_t input_channels, bool global_header,
              std::string& error);
    // Encodes `bytes` of PCM that start at `time` (only the first call's time counts: the stream
    // is gapless from there).
    bool Encode(const uint8_t* pcm, size_t bytes, int64_t time, std::vector<Packet>& out);
    bool Flush(std::vector<Packet>& out);
    StreamSpec Spec() const;

private:
    bool Drain(std::vector<Packet>& out);

    struct State;
    std::unique_ptr<State> _state;
};

struct Chapter {
    int64_t start = 0;
    std::string title;
};

// Writes compressed streams into one file: `container` is "asf", "rm" or "mp4". Nothing is left
// at the path when Open fails; a file that Close cannot finish is deleted.
class Muxer {
public:
    Muxer();
    ~Muxer();
    Muxer(const Muxer&) = delete;
    Muxer& operator=(const Muxer&) = delete;

    bool Open(const std::string& path, const std::string& container, const std::vector<StreamSpec>& streams,
              const std::vector<std::pair<std::string, std::string>>& metadata, std::string& error);
    bool Write(int stream, const Packet& packet);
    bool Close(std::string& error);
    bool IsOpen() const;

private:
    struct State;
    std::unique_ptr<State> _state;
};

// Rewrites the file at `path` with `chapters` in place of the ones it had and the `metadata` values
// over its own, the streams copied unchanged; the file is replaced only when the copy is complete.
bool RewriteWithChapters(const std::string& path, const std::vector<Chapter>& chapters,
                         const std::vector<std::pair<std::string, std::string>>& metadata, std::string& error);

// The chapters and metadata of a file, for checking what was written.
bool ReadMetadata(const std::string& path, std::vector<std::pair<std::string, std::string>>& metadata);

// The chapters of a file, for checking what was written.
bool ReadChapters(const std::string& path, std::vector<Chapter>& chapters);

}  // namespace fw::av

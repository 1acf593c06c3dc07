/*
 * Makes video and sound files for tests by running ffmpeg, and reads back the frame numbers drawn
 * into the pictures. A request is first brought to what its format can hold, then turned into a
 * file name that doubles as the cache key: a file already there is returned as it is. Otherwise
 * the tool writes to a partial name that is renamed once whole. Interleaved DV in AVI and 12-bit
 * DV sound are written byte by byte here, starting from DV that ffmpeg made. One lock covers the
 * making of fixtures, while drawing and reading numbers in memory need none.
 */
#include "support/media_fixtures.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::test {
namespace {

namespace fs = std::filesystem;

// Sixteen bars, one for each bit, so numbers from 0 to 65535 can be told apart.
constexpr int kBits = 16;
constexpr int kDvWidth = 720;
constexpr int kPalHeight = 576;
constexpr int kNtscHeight = 480;
constexpr size_t kDifBlock = 80;
// 12000 bytes. An NTSC frame has 10 of these sequences (120000 bytes), a PAL frame 12 (144000).
constexpr size_t kDifSequence = 150 * kDifBlock;

// Taken by the public makers and not by the helpers they call. The mutex is not recursive, so a
// helper must not call back into a maker that locks.
std::mutex& FixtureLock() {
    static std::mutex lock;
    return lock;
}

fs::path FixtureFolder() {
    return ProcessHome().MakeFolder("fixtures");
}

// Throws with the full command line and the tool's output, so callers may take a normal return as
// success.
void Run(const std::vector<std::string>& argv) {
    const ToolResult result = RunTool(argv);
    if (!result.ok()) {
        std::string line;
        for (const auto& part : argv)
            line += part + " ";
        throw std::runtime_error("fixture tool failed (" + std::to_string(result.exit_code) + "): " + line +
                                 "\n" + result.output);
    }
}

bool IsDv(VideoFormat format) {
    return format == VideoFormat::kDv || format == VideoFormat::kAviDvType1 ||
           format == VideoFormat::kAviDvType2;
}

// The luma of each pixel as the frame number's bits: see the header.
std::string NumberFilter(int first_number) {
    // N is ffmpeg's frame counter from 0 and X*16/W the bar that a column falls in. The leftmost
    // bar is the lowest bit: number 5 lights bars 0 and 2.
    const std::string bit = "mod(floor((N+" + std::to_string(first_number) + ")/pow(2,floor(X*" +
                            std::to_string(kBits) + "/W))),2)";
    // The top quarter shows the bits as 235 or 16, the second quarter their inverse, and the lower
    // half is plain 128. The inverse lets ReadFrameNumber reject a picture that carries no number.
    return "format=yuv444p,geq=lum='if(lt(Y,H/4),if(" + bit + ",235,16),if(lt(Y,H/2),if(" + bit +
           ",16,235),128))':cb=128:cr=128";
}

std::string Rate(const VideoSpec& spec) {
    return std::to_string(spec.rate_numerator) + "/" + std::to_string(spec.rate_denominator);
}

double Seconds(const VideoSpec& spec) {
    return static_cast<double>(spec.frames) * spec.rate_denominator / spec.rate_numerator;
}

// Must run before FileName, so that requests which differ only in settings the format overrides
// share one file. DV fixes size, rate and sound; the program streams get sound, and the bare video
// streams lose it.
VideoSpec Normalised(VideoSpec spec) {
    if (IsDv(spec.format)) {
        spec.width = kDvWidth;
        spec.height = spec.ntsc ? kNtscHeight : kPalHeight;
        spec.rate_numerator = spec.ntsc ? 30000 : 25;
        spec.rate_denominator = spec.ntsc ? 1001 : 1;
        spec.with_audio = true;
    }
    if (spec.format == VideoFormat::kMpeg1System || spec.format == VideoFormat::kMpeg2Program) {
        spec.with_audio = true;
    }
    if (spec.format == VideoFormat::kMpeg1Video || spec.format == VideoFormat::kMpeg2Video) {
        spec.with_audio = false;
    }
    return spec;
}

std::string FileName(const VideoSpec& spec) {
    // Both tables are indexed by the value of the VideoFormat enumerator, so a new or moved
    // enumerator needs the same change in each of them.
    static constexpr const char* kNames[] = {"raw",    "mjpeg",   "dv1",    "dv2",    "dv",
                                             "mpeg1v", "mpeg2v",  "mpeg1s", "mpeg2p", "yuy2",
                                             "i420",   "huffyuv", "mpeg4"};
    static constexpr const char* kExtensions[] = {".avi", ".avi", ".avi", ".avi", ".dv",  ".m1v", ".m2v",
                                                  ".mpg", ".mpg", ".avi", ".avi", ".avi", ".avi"};
    const auto index = static_cast<size_t>(spec.format);
    std::ostringstream name;
    // MakeVideoLocked takes an existing name for a finished fixture, so whatever changes the
    // content has to show here. An example is "numbered-raw-25f-320x240-25_1-a-from0.avi".
    name << "numbered-" << kNames[index] << "-" << spec.frames << "f-" << spec.width << "x" << spec.height
         << "-" << spec.rate_numerator << "_" << spec.rate_denominator << (spec.with_audio ? "-a" : "")
         << "-from" << spec.first_number << kExtensions[index];
    return name.str();
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

std::vector<std::string> SourceArguments(const VideoSpec& spec) {
    // The sources' own durations end the streams: a frame count on the output would stop the DV
    // muxer before the last frames' audio arrived. Half a frame short makes exactly `frames` frames.
    const double frame_seconds = static_cast<double>(spec.rate_denominator) / spec.rate_numerator;
    // For 25 frames at 25 a second the duration is 24.5 * 0.04 = 0.98 s: frame 24 starts at 0.96
    // and is kept, while the next would start at 1.00 and is not made.
    std::vector<std::string> argv = {"ffmpeg",
                                     "-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-y",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "color=c=0x808080:s=" + std::to_string(spec.width) + "x" +
                                         std::to_string(spec.height) + ":r=" + Rate(spec) +
                                         ":d=" + Number((spec.frames - 0.5) * frame_seconds)};
    if (spec.with_audio) {
        // The tone outlasts the picture by half a second, so the sound cannot run out before the
        // last frame is complete.
        argv.insert(argv.end(), {"-f", "lavfi", "-i",
                                 "sine=frequency=1000:sample_rate=48000:d=" + Number(Seconds(spec) + 0.5)});
    }
    // From here on the options apply to the output, so they must follow both inputs.
    argv.insert(argv.end(), {"-vf", NumberFilter(spec.first_number)});
    if (spec.with_audio) {
        argv.insert(argv.end(), {"-ac", "2", "-ar", "48000"});
        // Cuts off the tone's extra half second. DV is left out because a limit on the output
        // would stop its muxer early, as described above.
        if (!IsDv(spec.format)) {
            argv.insert(argv.end(), {"-t", Number(Seconds(spec))});
        }
    }
    return argv;
}

void Append(std::vector<std::string>& argv, std::initializer_list<std::string> more) {
    argv.insert(argv.end(), more.begin(), more.end());
}

// Little-endian RIFF writing for the interleaved DV file, which ffmpeg does not write.
class Riff {
public:
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    void U16(uint16_t v) {
        bytes.push_back(static_cast<char>(v & 0xFF));
        bytes.push_back(static_cast<char>(v >> 8));
    }
    void Tag(const char* four) { bytes.append(four, 4); }
    // Starts a chunk (or a LIST with its type) and returns where its size goes.
    size_t Open(const char* id, const char* list_type = nullptr) {
        Tag(id);
        const size_t at = bytes.size();
        // A placeholder: the size is known only when Close is given the position returned here.
        U32(0);
        if (list_type)
            Tag(list_type);
        return at;
    }
    void Close(size_t at) {
        // Counts what follows the size field, including a list's type and nested chunks. A list
        // opened in an empty buffer has its size at 4 and ends at 12, so with nothing in it the
        // size is 12 - 4 - 4 = 4.
        const auto size = static_cast<uint32_t>(bytes.size() - at - 4);
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
        // RIFF chunks start at even offsets. The pad byte is not part of this chunk's size but
        // does count in the enclosing one, so inner chunks must be closed before outer ones.
        if (size % 2)
            bytes.push_back('\0');
    }
    std::string bytes;
};

// The four DWORDs of a pack: the bytes after its header, little-endian.
uint32_t PackValue(const std::string& frame, size_t at) {
    // `at` is the pack's header byte, and the caller must have checked that five bytes are there.
    // Bytes 01 02 03 04 after the header give 0x04030201.
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<uint8_t>(frame[at + 1 + static_cast<size_t>(i)]))
                 << (8 * i);
    return value;
}

// The first pack of `type` in the frame's audio blocks (audio) or VAUX blocks (video), over a range
// of DIF sequences.
uint32_t FindPack(const std::string& frame, uint8_t type, bool audio, size_t first_sequence,
                  size_t sequences) {
    for (size_t s = first_sequence; s < first_sequence + sequences; ++s) {
        const size_t base = s * kDifSequence;
        if (audio) {
            for (size_t k = 0; k < 9; ++k) {
                // A sequence opens with six blocks of other data, followed by nine groups of one
                // audio and fifteen video blocks. Audio therefore sits in blocks 6, 22, 38 and so
                // on up to 134. The 3 skips the block's own identifier.
                const size_t at = base + (6 + 16 * k) * kDifBlock + 3;
                if (at + 5 <= frame.size() && static_cast<uint8_t>(frame[at]) == type)
                    return PackValue(frame, at);
            }
        } else {
            for (size_t block = 3; block < 6; ++block) {
                for (size_t p = 0; p < 15; ++p) {
                    // Blocks 3 to 5 hold fifteen packs of five bytes each after the identifier,
                    // which fills bytes 3 to 77 of the 80.
                    const size_t at = base + block * kDifBlock + 3 + 5 * p;
                    if (at + 5 <= frame.size() && static_cast<uint8_t>(frame[at]) == type)
                        return PackValue(frame, at);
                }
            }
        }
    }
    // A pack that is absent gives 0, which the caller cannot tell from a pack whose bytes are
    // zero.
    return 0;
}

// Puts whole DV frames, sound included, into a single AVI stream. The file is built in memory and
// written in one go; chunk sizes and index offsets are 32 bits wide.
void WriteDvType1(const fs::path& dv, const fs::path& avi, const VideoSpec& spec) {
    std::ifstream in(dv, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), {});
    const size_t sequences = spec.ntsc ? 10 : 12;
    const size_t frame_size = sequences * kDifSequence;
    // The division drops an incomplete frame at the end.
    const size_t frames = all.size() / frame_size;
    if (frames == 0)
        throw std::runtime_error("the DV fixture has no frames: " + dv.string());
    // The format chunk is filled from this frame alone, so the frames are taken to share one
    // format.
    const std::string first = all.substr(0, frame_size);
    const uint32_t scale = spec.ntsc ? 1001 : 1;
    const uint32_t rate = spec.ntsc ? 30000 : 25;

    Riff riff;
    const size_t file = riff.Open("RIFF", "AVI ");
    const size_t header_list = riff.Open("LIST", "hdrl");
    const size_t main_header = riff.Open("avih");
    // Microseconds for a frame, then bytes for a second: 40000 and 3600000 for PAL, 33366 and
    // 3596403 for NTSC, rounded down. The 64-bit literal keeps the product with 1001 from
    // overflowing.
    riff.U32(static_cast<uint32_t>(1'000'000ull * scale / rate));
    riff.U32(static_cast<uint32_t>(frame_size * rate / scale));
    riff.U32(0);
    riff.U32(0x10 | 0x100);  // has an index, is interleaved
    riff.U32(static_cast<uint32_t>(frames));
    riff.U32(0);
    // One stream only, since picture and sound travel together.
    riff.U32(1);
    riff.U32(static_cast<uint32_t>(frame_size));
    riff.U32(static_cast<uint32_t>(spec.width));
    riff.U32(static_cast<uint32_t>(spec.height));
    for (int i = 0; i < 4; ++i)
        riff.U32(0);
    riff.Close(main_header);
    const size_t stream_list = riff.Open("LIST", "strl");
    const size_t stream_header = riff.Open("strh");
    riff.Tag("iavs");
    riff.Tag("dvsd");
    riff.U32(0);
    riff.U16(0);
    riff.U16(0);
    riff.U32(0);
    // The frame rate is rate divided by scale, which states 30000/1001 exactly where a whole
    // number could not.
    riff.U32(scale);
    riff.U32(rate);
    riff.U32(0);
    riff.U32(static_cast<uint32_t>(frames));
    riff.U32(static_cast<uint32_t>(frame_size));
    riff.U32(0xFFFFFFFF);
    riff.U32(0);
    riff.U16(0);
    riff.U16(0);
    riff.U16(static_cast<uint16_t>(spec.width));
    riff.U16(static_cast<uint16_t>(spec.height));
    riff.Close(stream_header);
    const size_t format = riff.Open("strf");
    const size_t half = sequences / 2;
    // The two halves of the frame are searched apart because each carries its own pair of sound
    // channels. A search over the whole frame would return the first half's packs twice.
    riff.U32(FindPack(first, 0x50, true, 0, half));
    riff.U32(FindPack(first, 0x51, true, 0, half));
    riff.U32(FindPack(first, 0x50, true, half, half));
    riff.U32(FindPack(first, 0x51, true, half, half));
    riff.U32(FindPack(first, 0x60, false, 0, sequences));
    riff.U32(FindPack(first, 0x61, false, 0, sequences));
    riff.U32(0);
    riff.U32(0);
    riff.Close(format);
    riff.Close(stream_list);
    riff.Close(header_list);

    const size_t movi = riff.Open("LIST", "movi");
    const size_t movi_type = movi + 4;  // index offsets count from the list's type
    std::vector<uint32_t> offsets;
    for (size_t f = 0; f < frames; ++f) {
        // Taken before the chunk is opened, so it points at the chunk's tag. The first offset is
        // 4, just past the list's type; in a PAL file the second is 4 + 8 + 144000 = 144012.
        offsets.push_back(static_cast<uint32_t>(riff.bytes.size() - movi_type));
        const size_t chunk = riff.Open("00dc");
        riff.bytes.append(all, f * frame_size, frame_size);
        riff.Close(chunk);
    }
    riff.Close(movi);
    const size_t index = riff.Open("idx1");
    for (const uint32_t offset : offsets) {
        riff.Tag("00dc");
        riff.U32(0x10);  // key frame
        riff.U32(offset);
        // The size without the chunk's eight header bytes.
        riff.U32(static_cast<uint32_t>(frame_size));
    }
    riff.Close(index);
    // Closed last, because the outer size covers the headers, the frames and the index.
    riff.Close(file);
    std::ofstream(avi, std::ios::binary) << riff.bytes;
}

// The caller must hold the fixture lock and pass a normalised spec.
fs::path MakeVideoLocked(const VideoSpec& spec) {
    const fs::path path = FixtureFolder() / FileName(spec);
    if (fs::exists(path))
        return path;
    // The ".part" ending tells ffmpeg nothing about the container, which is why the cases below
    // name it with -f.
    const fs::path partial = path.string() + ".part";
    std::vector<std::string> argv = SourceArguments(spec);
    switch (spec.format) {
        case VideoFormat::kAviRaw:
            Append(argv, {"-c:v", "rawvideo", "-pix_fmt", "bgr24"});
            if (spec.with_audio)
                Append(argv, {"-c:a", "pcm_s16le"});
            Append(argv, {"-f", "avi"});
            break;
        case VideoFormat::kAviYuy2:
        case VideoFormat::kAviI420:
        case VideoFormat::kAviHuffyuv:
        case VideoFormat::kAviMpeg4: {
            struct Coding {
                VideoFormat format;
                std::initializer_list<std::string> arguments;
            };
            const Coding codings[] = {
                {VideoFormat::kAviYuy2, {"-c:v", "rawvideo", "-pix_fmt", "yuyv422"}},
                {VideoFormat::kAviI420, {"-c:v", "rawvideo", "-pix_fmt", "yuv420p", "-vtag", "I420"}},
                {VideoFormat::kAviHuffyuv, {"-c:v", "huffyuv", "-pix_fmt", "yuv422p"}},
                {VideoFormat::kAviMpeg4, {"-c:v", "mpeg4", "-q:v", "2", "-g", "12", "-vtag", "DIVX"}},
            };
            // The outer switch admits just the four formats in the table, so exactly one row
            // matches.
            for (const auto& coding : codings) {
                if (coding.format == spec.format)
                    Append(argv, coding.arguments);
            }
            if (spec.with_audio)
                Append(argv, {"-c:a", "pcm_s16le"});
            Append(argv, {"-f", "avi"});
            break;
        }
        case VideoFormat::kAviMjpeg:
            Append(argv, {"-c:v", "mjpeg", "-pix_fmt", "yuvj422p", "-q:v", "2"});
            if (spec.with_audio)
                Append(argv, {"-c:a", "pcm_s16le"});
            Append(argv, {"-f", "avi"});
            break;
        case VideoFormat::kDv:
            // DV stores colour as 4:1:1 in NTSC and as 4:2:0 in PAL, so the pixel format follows
            // the system.
            Append(argv, {"-c:v", "dvvideo", "-pix_fmt", spec.ntsc ? "yuv411p" : "yuv420p", "-c:a",
                          "pcm_s16le", "-f", "dv"});
            break;
        case VideoFormat::kAviDvType1:
        case VideoFormat::kAviDvType2: {
            VideoSpec raw = spec;
            raw.format = VideoFormat::kDv;
            // Both DV AVI kinds are repackaged from the raw DV file of the same spec, which is
            // made and cached on the way. The call goes to this function and not to
            // MakeNumberedVideo, which would try to take the lock again. It goes one level deep,
            // as kDv has its own case.
            const fs::path dv = MakeVideoLocked(raw);
            if (spec.format == VideoFormat::kAviDvType1) {
                WriteDvType1(dv, partial, spec);
            } else {
                // Copying the streams leaves the DV frames as they are and gives the sound a
                // stream of its own.
                Run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", dv.string(), "-c", "copy",
                     "-f", "avi", partial.string()});
            }
            // Renamed here because the common ending below would run ffmpeg with `argv`, which
            // these two formats do not use.
            fs::rename(partial, path);
            return path;
        }
        case VideoFormat::kMpeg1Video:
            // A key frame every 12 frames with up to two B-frames between references, so frames
            // are stored in another order than they are shown.
            Append(argv, {"-c:v", "mpeg1video", "-b:v", "3M", "-g", "12", "-bf", "2", "-f", "mpeg1video"});
            break;
        case VideoFormat::kMpeg2Video:
            Append(argv, {"-c:v", "mpeg2video", "-b:v", "5M", "-g", "12", "-bf", "2", "-f", "mpeg2video"});
            break;
        case VideoFormat::kMpeg1System:
            Append(argv, {"-c:v", "mpeg1video", "-b:v", "3M", "-g", "12", "-bf", "2", "-c:a", "mp2", "-b:a",
                          "192k", "-f", "mpeg"});
            break;
        case VideoFormat::kMpeg2Program:
            Append(argv, {"-c:v", "mpeg2video", "-b:v", "5M", "-g", "12", "-bf", "2", "-c:a", "mp2", "-b:a",
                          "192k", "-f", "vob"});
            break;
    }
    // ffmpeg applies options to the file that follows them, so the output name has to come last.
    argv.push_back(partial.string());
    Run(argv);
    // Only a whole file gets the real name, so a failed run is never mistaken for a fixture.
    fs::rename(partial, path);
    return path;
}

}  // namespace

// Lets ffmpeg encode an ordinary DV clip, then replaces its sound with known 12-bit samples in two
// channel pairs and marks the sound packs to match. The result is stored both as raw DV and as
// interleaved AVI.
TwelveBitDv MakeTwelveBitDv(bool ntsc) {
    std::lock_guard guard(FixtureLock());
    VideoSpec spec;
    spec.format = VideoFormat::kAviDvType1;
    spec.ntsc = ntsc;
    spec = Normalised(spec);
    TwelveBitDv made;
    const std::string name = ntsc ? "twelve-bit-ntsc" : "twelve-bit-pal";
    made.dv = FixtureFolder() / (name + ".dv");
    made.avi = FixtureFolder() / (name + ".avi");
    made.samples_per_frame = ntsc ? 1068 : 1280;    // the smallest counts are 1053 and 1264
    const size_t sequences = ntsc ? 10 : 12;
    const size_t frame_size = sequences * kDifSequence;
    // The AVI gets its name last, after the raw file is written, so its presence means that both
    // are there.
    if (!fs::exists(made.avi)) {
        const fs::path source = FixtureFolder() / (name + "-source.dv");
        Run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             std::string("testsrc=duration=0.2:size=") + (ntsc ? "720x480:rate=30000/1001" : "720x576:rate=25"), "-f",
             "lavfi", "-i", "sine=sample_rate=48000:duration=0.2", "-ac", "2", "-target", ntsc ? "ntsc-dv" : "pal-dv",
             "-f", "dv", source.string()});
        std::ifstream in(source, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const size_t frames = bytes.size() / frame_size;
        if (frames == 0)
            throw std::runtime_error("the DV source has no frames: " + source.string());
        bytes.resize(frames * frame_size);
        const int half = int(sequences) / 2, positions = half * 9;
        // Gives a sample's value from its position, so a test can compute what to expect. Pair 0
        // sweeps -2047 to 2047, with -2048 at every 97th position on the left; pair 1 stays small.
        // For n = 1, pair 0 gives 37 - 2047 = -2010 and 2047 - 53 = 1994.
        const auto code = [](int pair, int channel, int n) {
            if (pair == 0 && channel == 0 && n % 97 == 5)
                return -2048;
            return pair == 0 ? (channel == 0 ? (n * 37) % 4095 - 2047 : 2047 - (n * 53) % 4095)
                             : (channel == 0 ? n % 200 - 100 : -(n % 300));
        };
        for (size_t f = 0; f < frames; ++f) {
            auto* frame = reinterpret_cast<uint8_t*>(bytes.data() + f * frame_size);
            for (size_t s = 0; s < sequences; ++s) {
                for (size_t b = 0; b < 9; ++b) {
                    uint8_t* block = frame + s * kDifSequence + (6 + 16 * b) * kDifBlock;
                    if (block[3] == 0x50) {  // the audio source pack: sample count, 32 kHz, 12 bits
                        // The low bits hold the count above the smallest one: 1068 - 1053 = 15
                        // gives 0xCF for NTSC, 1280 - 1264 = 16 gives 0xD0 for PAL.
                        block[4] = uint8_t(0xC0 | (made.samples_per_frame - (ntsc ? 1053 : 1264)));
                        // The upper two bits are kept as ffmpeg wrote them.
                        block[7] = uint8_t((block[7] & 0xC0) | 2 << 3 | 1);
                    }
                    // Clears the 72 bytes after the identifier and the pack, which is room for 24
                    // groups of three. Places that no sample reaches stay silent.
                    std::memset(block + 8, 0, kDifBlock - 8);
                }
            }
            for (int n = 0; n < made.samples_per_frame; ++n) {
                // DV scatters neighbouring samples over sequences and blocks. In both systems
                // samples 0, 1 and 2 go to sequences 0, 2 and 4 and blocks 0, 3 and 6; sample 3
                // goes to sequence 1, block 0.
                const int sequence = (n / 3 + 2 * (n % 3)) % half;
                const int block = 3 * (n % 3) + (n % positions) / (positions / 3);
                // Pair 1 lies half the sequences further on. Within a block, the group advances
                // once all positions have been used: for NTSC, with 45 positions, sample 100 is in
                // group 2 at byte 8 + 6 = 14.
                for (int pair = 0; pair < 2; ++pair) {
                    // High bytes of both samples, then both low nibbles.
                    uint8_t* group = frame + size_t(sequence + pair * half) * kDifSequence +
                                     (6 + 16 * size_t(block)) * kDifBlock + 8 + 3 * size_t(n / positions);
                    // The mask keeps the 12-bit two's complement. -2010 and 1994 become 0x826 and
                    // 0x7CA, stored as 82 7C 6A. Adding the frame index makes the sound differ
                    // from frame to frame.
                    const int left = code(pair, 0, n + int(f)) & 0xFFF, right = code(pair, 1, n + int(f)) & 0xFFF;
                    group[0] = uint8_t(left >> 4);
                    group[1] = uint8_t(right >> 4);
                    group[2] = uint8_t((left & 0x0F) << 4 | (right & 0x0F));
                }
            }
        }
        std::ofstream(made.dv, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        const fs::path partial = made.avi.string() + ".part";
        WriteDvType1(made.dv, partial, spec);
        fs::rename(partial, made.avi);
    }
    // Counted from the file, so a cached fixture reports the same number as a fresh one.
    made.frames = int(fs::file_size(made.dv) / frame_size);
    return made;
}

fs::path MakeNumberedVideo(const VideoSpec& spec) {
    std::lock_guard guard(FixtureLock());
    return MakeVideoLocked(Normalised(spec));
}

// Returns -1 for a picture that is too small or shows no consistent number.
int ReadFrameNumber(const uint8_t* luma, int width, int height, int stride) {
    if (!luma || width < kBits || height < 4)
        return -1;
    int number = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        // The middle of the bar, away from edges that compression blurs. At width 720, bit 0 is
        // read at column 22 and bit 1 at column 67.
        const int x = (2 * bit + 1) * width / (2 * kBits);
        // Rows height/8 and 3*height/8 are the middles of the two bands: 72 and 216 at height 576.
        const bool set =
            luma[static_cast<size_t>(height / 8) * static_cast<size_t>(stride) + static_cast<size_t>(x)] >=
            128;
        const bool inverse = luma[static_cast<size_t>(3 * height / 8) * static_cast<size_t>(stride) +
                                  static_cast<size_t>(x)] >= 128;
        // The bands must disagree. Plain grey of 128 reads as set in both, so it is refused.
        if (set == inverse)
            return -1;
        if (set)
            number |= 1 << bit;
    }
    return number;
}

// Draws the pattern that ReadFrameNumber reads, in the top half only; the rows below are left
// alone. Bits above the sixteenth are dropped, so 65537 reads back as 1.
void DrawFrameNumber(uint8_t* luma, int width, int height, int stride, int number) {
    for (int y = 0; y < height / 2; ++y) {
        const bool inverted = y >= height / 4;
        for (int bit = 0; bit < kBits; ++bit) {
            const bool set = ((number >> bit) & 1) != 0;
            const uint8_t value = set != inverted ? 235 : 16;
            // One bar ends where the next begins, so no column is skipped even if the width is not
            // a multiple of 16. At width 100, bar 0 covers columns 0 to 5 and bar 1 columns 6 to
            // 11.
            for (int x = bit * width / kBits; x < (bit + 1) * width / kBits; ++x) {
                luma[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x)] = value;
            }
        }
    }
}

// Gives one entry for each decoded frame, in output order, with -1 where no number could be read.
std::vector<int> ReadFrameNumbersWithFfmpeg(const fs::path& video) {
    const ToolResult size = RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                     "stream=width,height", "-of", "csv=p=0", video.string()});
    int width = 0, height = 0;
    if (!size.ok() || std::sscanf(size.output.c_str(), "%d,%d", &width, &height) != 2 || width <= 0 ||
        height <= 0) {
        throw std::runtime_error("ffprobe cannot size " + video.string() + ": " + size.output);
    }
    const fs::path gray = FixtureFolder() / (video.filename().string() + ".gray");
    // With passthrough ffmpeg neither repeats nor drops frames to even out the rate, so the list
    // shows what the file really holds.
    Run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", video.string(), "-map", "0:v:0",
         "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", gray.string()});
    std::ifstream in(gray, std::ios::binary);
    const std::string pixels((std::istreambuf_iterator<char>(in)), {});
    fs::remove(gray);
    const size_t frame = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<int> numbers;
    // Raw grey frames follow each other without padding, so the stride equals the width. An
    // incomplete last frame is ignored.
    for (size_t at = 0; at + frame <= pixels.size(); at += frame) {
        numbers.push_back(
            ReadFrameNumber(reinterpret_cast<const uint8_t*>(pixels.data() + at), width, height, width));
    }
    return numbers;
}

fs::path MakeTone(const ToneSpec& spec) {
    std::lock_guard guard(FixtureLock());
    static constexpr const char* kCodecs[] = {"pcm_u8", "pcm_s16le", "pcm_s24le", "pcm_s32le"};
    // A depth other than 8, 24 or 32 is written as 16 bits.
    const int codec = spec.bits == 8 ? 0 : spec.bits == 24 ? 2 : spec.bits == 32 ? 3 : 1;
    std::ostringstream name;
    name << (spec.frequency_hz > 0 ? "tone-" : "silence-") << spec.frequency_hz << "hz-" << spec.seconds
         << "s-" << spec.sample_rate << "-" << spec.channels << "ch-" << spec.bits << "b-" << spec.amplitude
         << ".wav";
    const fs::path path = FixtureFolder() / name.str();
    if (fs::exists(path))
        return path;
    const fs::path partial = path.string() + ".part";
    // One expression for each channel, so every channel has exactly the asked amplitude.
    std::string source;
    if (spec.frequency_hz > 0) {
        const std::string wave = Number(spec.amplitude) + "*sin(2*PI*" + Number(spec.frequency_hz) + "*t)";
        std::string exprs = wave;
        // aevalsrc takes one expression per channel, separated by "|".
        for (int c = 1; c < spec.channels; ++c)
            exprs += "|" + wave;
        source = "aevalsrc=exprs=" + exprs + ":s=" + std::to_string(spec.sample_rate) +
                 ":d=" + Number(spec.seconds);
    } else {
        // Silence is made in mono and spread by -ac, as copies of zero need no care about level.
        source = "anullsrc=r=" + std::to_string(spec.sample_rate) + ":cl=mono:d=" + Number(spec.seconds);
    }
    Run({"ffmpeg",
         "-hide_banner",
         "-loglevel",
         "error",
         "-y",
         "-f",
         "lavfi",
         "-i",
         source,
         "-t",
         Number(spec.seconds),
         "-ac",
         std::to_string(spec.channels),
         "-ar",
         std::to_string(spec.sample_rate),
         "-c:a",
         kCodecs[codec],
         "-f",
         "wav",
         "-bitexact",
         partial.string()});
    fs::rename(partial, path);
    return path;
}

fs::path MakeSilence(double seconds, int sample_rate, int channels) {
    ToneSpec spec;
    // A frequency of 0 selects the silent source in MakeTone, which also takes the lock, so it is
    // not taken here.
    spec.frequency_hz = 0;
    spec.seconds = seconds;
    spec.sample_rate = sample_rate;
    spec.channels = channels;
    return MakeTone(spec);
}

}  // namespace fw::test

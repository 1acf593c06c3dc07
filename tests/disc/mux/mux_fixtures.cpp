/*
 * Makes the multiplexer tests' inputs, builds projects around them and reads results back. Video
 * comes straight from ffmpeg, while WAVE files are assembled here from raw samples so that depth
 * and container size can be set independently. Inputs are kept in the process's home under the
 * caller's name, and a file already there is returned as it is, so one name must stand for one set
 * of parameters. A failed ffmpeg run throws, which ends the calling test.
 */
#include "disc/mux/mux_fixtures.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::test {

// The lookup goes by name alone and the arguments are not compared: a second call with the same
// name and other arguments gets the first file back. The output path is appended last, so `args`
// must end with options that apply to the output.
std::filesystem::path MakeWithFfmpeg(const std::string& name, const std::vector<std::string>& args) {
    const auto path = ProcessHome().Root() / name;
    if (std::filesystem::exists(path)) {
        return path;
    }
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(path.string());
    const ToolResult result = RunTool(argv);
    if (!result.ok()) {
        throw std::runtime_error("ffmpeg: " + result.output);
    }
    return path;
}

// `extra` goes after the default encoder options and before the output format, so it can add to
// them or override them, for example {"-bf", "2"} for B pictures. The result is a bare elementary
// stream, whatever extension `name` has.
std::filesystem::path MakeVideo(const std::string& name, bool ntsc, int gop, double seconds,
                                const std::vector<std::string>& extra) {
    std::vector<std::string> args{"-f", "lavfi", "-i",
                                  ntsc ? "testsrc=size=720x480:rate=30000/1001" : "testsrc=size=720x576:rate=25",
                                  "-t", std::to_string(seconds), "-c:v", "mpeg2video", "-g", std::to_string(gop),
                                  "-b:v", "4M", "-maxrate", "8M", "-bufsize", "1835k"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"-f", "mpeg2video"});
    return MakeWithFfmpeg(name, args);
}

std::filesystem::path MakeWave(const std::string& name, int bits, double seconds, int channels, int container) {
    const auto path = ProcessHome().Root() / name;
    if (std::filesystem::exists(path)) {
        return path;
    }
    // The raw samples are cached too, under `name` plus ".s32". They are 32-bit so that each depth
    // can be cut from the top bits of the same tone.
    const auto raw = MakeWithFfmpeg(name + ".s32", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                                                   "-af", "volume=0.8", "-t", std::to_string(seconds), "-ac",
                                                   std::to_string(channels), "-f", "s32le"});
    const std::vector<uint8_t> samples = ReadBytes(raw);
    // By default 16 bits take 2 bytes, and 20 or 24 bits take 3.
    if (container == 0) container = bits == 16 ? 2 : 3;
    std::vector<uint8_t> data;
    for (size_t i = 0; i + 4 <= samples.size(); i += 4) {
        const size_t index = i / 4;
        uint32_t v = uint32_t{samples[i]} | uint32_t{samples[i + 1]} << 8 | uint32_t{samples[i + 2]} << 16 |
                     uint32_t{samples[i + 3]} << 24;
        // Channels differ: every other channel inverted, so a swapped pair shows.
        if (index % channels == 1) {
            // The channel is halved as well as inverted: 1000 becomes -500. Only channel index 1
            // is changed, so a mono file keeps its tone as it was.
            v = static_cast<uint32_t>(-static_cast<int32_t>(v) / 2);
        }
        // Keeps the top `bits` bits and clears the rest: for 20 bits the shift is 12 and the mask
        // 0xFFFFF000.
        v &= ~0u << (32 - bits);
        // Writes the top `container` bytes, lowest first, as WAVE wants them. With 3 bytes, b runs
        // from 1 to 3 and the lowest byte is dropped; with 4, a 24-bit sample gets a leading zero
        // byte.
        for (int b = 4 - container; b < 4; ++b) {
            data.push_back(static_cast<uint8_t>(v >> (8 * b)));
        }
    }
    auto le32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    };
    auto le16 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 2; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    };
    std::string header = "RIFF";
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data chunk's header make 36.
    le32(header, static_cast<uint32_t>(36 + data.size()));
    header += "WAVEfmt ";
    le32(header, 16);
    le16(header, 1);
    le16(header, static_cast<uint32_t>(channels));
    le32(header, 48000);
    le32(header, static_cast<uint32_t>(48000 * container * channels));
    // The block size follows the container and the next field the depth, so 24 bits in 4 bytes
    // give 8 and 24 for stereo. A reader has to take the sample's width from the block size.
    le16(header, static_cast<uint32_t>(container * channels));
    le16(header, static_cast<uint32_t>(bits));
    header += "data";
    le32(header, static_cast<uint32_t>(data.size()));
    std::ofstream out(path, std::ios::binary);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return path;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    return fw::test::ReadFileData(path);
}

// The bytes pass through a numbered file that is removed once read. Its name has no extension, so
// `args` must name the format with -f.
std::vector<uint8_t> FfmpegOutput(const std::filesystem::path& in, const std::vector<std::string>& args) {
    static int counter = 0;
    const auto out = ProcessHome().Root() / ("ffmpeg_out_" + std::to_string(++counter));
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-i", in.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(out.string());
    const ToolResult result = RunTool(argv);
    if (!result.ok()) {
        throw std::runtime_error("ffmpeg: " + result.output);
    }
    auto bytes = ReadBytes(out);
    std::filesystem::remove(out);
    return bytes;
}

// The ids tie the parts together: each program names VOB 7 and a cell id counted from 1, and the
// VOB's cell list must hold the same pair. Without chapters there are no cells or programs.
std::unique_ptr<CDiscAuth_Project> OneTitle(const std::filesystem::path& root, const std::string& video,
                                            const std::vector<std::string>& audios, const std::vector<double>& chapters) {
    std::filesystem::create_directories(root);
    auto engine = std::make_unique<CDiscAuth_Project>();
    engine->root_path = root.string() + "/";
    auto vts = std::make_unique<CDiscAuth_VTS>();
    vts->has_titles = 1;
    auto vob = std::make_unique<CDiscAuth_VOB>();
    vob->id = 7;
    vob->video = std::make_unique<CDiscAuth_Video>();
    vob->video->path = video;
    for (const std::string& audio : audios) {
        CDiscAuth_AudioGroup group;
        CDiscAuth_Audio a;
        a.path = audio;
        group.audios.push_back(a);
        vob->audio_groups.push_back(group);
    }
    CDiscAuth_PGC pgc;
    for (size_t c = 0; c < chapters.size(); ++c) {
        CDiscAuth_CellRef ref;
        ref.cell_id = static_cast<uint32_t>(c + 1);
        ref.start = chapters[c];
        // A cell lasts until the next chapter starts, and the last one gets -1 because no later
        // start bounds it: chapters {0, 2, 5} give 2, 3 and -1.
        ref.duration = c + 1 < chapters.size() ? chapters[c + 1] - chapters[c] : -1;
        vob->cell_refs.push_back(ref);
        CDiscAuth_Program program;
        program.cells.push_back({7, ref.cell_id});
        pgc.programs.push_back(program);
    }
    CDiscAuth_TitleVOB title_vob;
    title_vob.vobs.push_back(std::move(vob));
    vts->title_vobs.push_back(std::move(title_vob));
    CDiscAuth_Title title;
    title.pgcs.push_back(pgc);
    vts->titles.push_back(title);
    engine->vts.push_back(std::move(vts));
    return engine;
}

// Looks for the system header's start code 00 00 01 BB right after the 14-byte pack header, so it
// counts only packs without stuffing there. An incomplete last sector is ignored.
size_t CountNavigationPacks(const std::vector<uint8_t>& vob) {
    size_t count = 0;
    for (size_t at = 0; at + 2048 <= vob.size(); at += 2048) {
        if (vob[at + 14] == 0 && vob[at + 15] == 0 && vob[at + 16] == 1 && vob[at + 17] == 0xBB) {
            ++count;
        }
    }
    return count;
}

// A log that does not exist gives an empty list, not an error.
std::vector<std::string> LogLines(const std::filesystem::path& root) {
    std::ifstream in(root / "DVDTmp" / "muxerrorlog.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace fw::test

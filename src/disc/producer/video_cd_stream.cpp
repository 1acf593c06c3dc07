/*
 * Judges whether an MPEG program stream can go on a disc unchanged, and words the reason when it
 * cannot. StreamRefusal opens the file through a ForwardReader and lets Walk go over its packs and
 * packets once, gathering a Facts. ReadPictures then takes the picture format from the video bytes
 * that Walk kept. The tests go from readable file to pictures, sound, pack kind and pack placing,
 * and the first that fails gives the answer, so later tests may rely on what earlier ones proved.
 */
#include "disc/producer/video_cd_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "disc/producer/video_cd.h"
#include "platform/system/files.h"

namespace fw::vcd {
namespace {

// Bytes of a file at increasing offsets, read a window at a time.
class ForwardReader {
public:
    // A file that does not open leaves the size at -1, which is what IsOpen tests.
    explicit ForwardReader(const std::string& path) {
        fw::OpenFileStreamForReading(_in, path);
        _in.seekg(0, std::ios::end);
        _size = _in ? int64_t(_in.tellg()) : -1;
        _in.seekg(0);
    }

    bool IsOpen() const { return _size >= 0; }
    int64_t Size() const { return _size; }

    // The `count` bytes at `offset`, or null past the end.
    const uint8_t* At(int64_t offset, size_t count) {
        if (offset < 0 || offset + int64_t(count) > _size) return nullptr;
        // On a miss the window is reloaded to begin at `offset`, which suits a walk that only goes
        // forward. `count` must not exceed kWindow; the largest request here is a packet of 6 +
        // 65535 bytes. The pointer returned holds only until a later call reloads the window.
        if (offset < _base || offset + int64_t(count) > _base + int64_t(_window.size())) {
            _window.resize(size_t(std::min<int64_t>(kWindow, _size - offset)));
            // A stream with its fail bit set ignores a seek, so the state is cleared first.
            _in.clear();
            _in.seekg(offset);
            if (!_in.read(reinterpret_cast<char*>(_window.data()), std::streamsize(_window.size()))) return nullptr;
            _base = offset;
        }
        return _window.data() + (offset - _base);
    }

private:
    static constexpr int64_t kWindow = 1 << 20;
    std::ifstream _in;
    int64_t _size = -1;
    int64_t _base = 0;
    std::vector<uint8_t> _window;
};

uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// Where a packet's payload starts, counted from its start code; 0 for a header that does not fit.
size_t PayloadStart(const uint8_t* packet, size_t length) {
    // Skips the four-byte start code and the two-byte length. The results below may reach or pass
    // `length` when the header is cut off, so the caller checks the start against it.
    size_t at = 6;
    if (length > 8 && (packet[6] & 0xC0) == 0x80) return 9 + packet[8];  // an MPEG-2 header
    while (at < length && packet[at] == 0xFF) ++at;                         // stuffing
    // The MPEG-1 buffer size field is two bytes and optional.
    if (at < length && (packet[at] & 0xC0) == 0x40) at += 2;                // buffer size
    if (at >= length) return 0;
    // A leading 0010 means a presentation time alone, five bytes; 0011 means a decoding time
    // follows it, ten bytes in all; 0x0F stands for neither.
    if ((packet[at] & 0xF0) == 0x20) return at + 5;
    if ((packet[at] & 0xF0) == 0x30) return at + 10;
    return packet[at] == 0x0F ? at + 1 : 0;
}

// What Walk learns in its one pass. The pack kind is that of the first pack, and the audio fields
// mean something only when `audio` is true.
struct Facts {
    bool mpeg2_packs = false, packs_seen = false;
    int64_t misplaced_pack = -1;  // the offset of the first pack that does not start a sector
    std::vector<uint8_t> video;   // the start of the first video stream
    bool audio = false;
    int audio_version = 0, audio_layer = 0, audio_rate = 0;
    int audio_kbits = 0;   // 0: a free bit rate, or a layer other than 2
    int audio_mode = 0;    // the header's mode: stereo, joint stereo, two channels or one
};

constexpr const char* kModeNames[4] = {"stereo", "joint stereo", "two channels", "one channel"};
constexpr int kMonoMode = 3;
// A video CD's sound is one bit rate in two channels; a super video CD's may be any of layer 2's.
constexpr int kVideoCdKbits = 224;

// Tested before a packet is added, so the kept video may run over this by up to one packet.
constexpr size_t kVideoBytes = 64 * 1024;

// The MPEG audio frame header that the payload starts with or holds first.
void ReadAudioHeader(const uint8_t* data, size_t size, Facts* facts) {
    // Looks for eleven set bits, the frame sync. When none is found `audio` stays false and Walk
    // tries the next audio packet.
    for (size_t i = 0; i + 4 <= size; ++i) {
        if (data[i] != 0xFF || (data[i + 1] & 0xE0) != 0xE0) continue;
        // For the bytes FF FD B0 the version bits are 3 (MPEG-1), the layer bits 2 (layer 2) and
        // the rate bits 0 (44100 Hz); the high half of B0 is 11, which the table below turns into
        // 224 kbit/s.
        const int version = (data[i + 1] >> 3) & 3, layer = (data[i + 1] >> 1) & 3, rate = (data[i + 2] >> 2) & 3;
        // These are reserved values, so the sync was a chance match and the search goes on.
        if (version == 1 || layer == 0 || rate == 3) continue;
        static constexpr int kRates[3] = {44100, 48000, 32000};
        facts->audio = true;
        facts->audio_version = version == 3 ? 1 : 2;
        facts->audio_layer = 4 - layer;
        // MPEG-2 halves the MPEG-1 rates and MPEG-2.5 quarters them: 44100 becomes 22050 or 11025.
        // Both are reported as version 2.
        facts->audio_rate = kRates[rate] / (version == 3 ? 1 : version == 2 ? 2 : 4);
        static constexpr int kLayer2Kbits[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
        facts->audio_kbits = version == 3 && layer == 2 ? kLayer2Kbits[data[i + 2] >> 4] : 0;
        facts->audio_mode = data[i + 3] >> 6;
        return;
    }
}

// Walks the stream pack by pack, packet by packet. False with `why` set where it is no program stream.
bool Walk(ForwardReader& in, const std::string& path, Facts* facts, std::string* why) {
    int64_t at = 0;
    int video_id = -1;
    while (at + 4 <= in.Size()) {
        const uint8_t* code = in.At(at, 4);
        if (!code || code[0] != 0 || code[1] != 0 || code[2] != 1) {
            // A writer may fill the rest of a sector with zeros.
            const int64_t next = std::min<int64_t>((at / kPackSize + 1) * kPackSize, in.Size());
            // Padding is accepted only if it is zero right up to the next multiple of kPackSize:
            // from byte 2000 the check runs to 2324 and the walk resumes there.
            const uint8_t* rest = in.At(at, size_t(next - at));
            bool zeros = rest != nullptr;
            for (int64_t i = 0; zeros && i < next - at; ++i) zeros = rest[i] == 0;
            if (zeros) {
                at = next;
                continue;
            }
            *why = path + " is no MPEG program stream: byte " + std::to_string(at) + " starts no pack or packet";
            return false;
        }
        const uint8_t id = code[3];
        // The program end code finishes the walk; bytes after it are not looked at.
        if (id == 0xB9) return true;
        if (id == 0xBA) {
            // Asks for the longer MPEG-2 header. With fewer than 14 bytes left the walk ends as at
            // the end of the file.
            const uint8_t* head = in.At(at, 14);
            if (!head) break;
            const bool mpeg2 = (head[4] & 0xC0) == 0x40;
            if (!facts->packs_seen) facts->mpeg2_packs = mpeg2;
            facts->packs_seen = true;
            if (at % kPackSize != 0 && facts->misplaced_pack < 0) facts->misplaced_pack = at;
            // An MPEG-2 pack header ends with up to seven stuffing bytes, counted in the low three
            // bits of byte 13; an MPEG-1 one is a fixed 12 bytes.
            at += mpeg2 ? 14 + (head[13] & 7) : 12;
            continue;
        }
        // Codes below 0xBB occur inside a video stream, not between packets, so a bare video file
        // starting with a sequence header (0xB3) is refused here.
        if (id < 0xBB) {
            *why = path + " is no MPEG program stream: byte " + std::to_string(at) + " starts no pack or packet";
            return false;
        }
        const uint8_t* head = in.At(at, 6);
        if (!head) break;
        const size_t length = 6 + Be16(head + 4);
        // The first video stream that yields a payload sets `video_id`, and others are then
        // ignored, so that bytes of two streams do not mix.
        const bool is_video = id >= 0xE0 && id <= 0xEF && (video_id < 0 || video_id == id);
        const bool is_audio = id >= 0xC0 && id <= 0xDF && !facts->audio;
        if ((is_video && facts->video.size() < kVideoBytes) || is_audio) {
            // Null when the file ends inside the packet. The packet is then left unused, and the
            // step below passes the end and stops the loop.
            const uint8_t* packet = in.At(at, length);
            const size_t start = packet ? PayloadStart(packet, length) : 0;
            if (packet && start > 0 && start < length) {
                if (is_video) {
                    video_id = id;
                    facts->video.insert(facts->video.end(), packet + start, packet + length);
                } else {
                    ReadAudioHeader(packet + start, length - start, facts);
                }
            }
        }
        at += int64_t(length);
    }
    return true;
}

struct Pictures {
    bool found = false, mpeg2 = false;
    int width = 0, height = 0, rate_code = 0;
};

// The first sequence header of the video, and whether a sequence extension follows it.
Pictures ReadPictures(const std::vector<uint8_t>& video) {
    Pictures p;
    for (size_t i = 0; i + 12 <= video.size(); ++i) {
        if (video[i] || video[i + 1] || video[i + 2] != 1 || video[i + 3] != 0xB3) continue;
        p.found = true;
        // Width and height are 12 bits each and share the middle byte: 16 01 20 gives 0x160 = 352
        // and 0x120 = 288.
        p.width = int(video[i + 4]) << 4 | video[i + 5] >> 4;
        p.height = (video[i + 5] & 0x0F) << 8 | video[i + 6];
        p.rate_code = video[i + 7] & 0x0F;
        // Only a sequence extension (0xB5 with identifier 1) marks MPEG-2. It comes before the
        // first group (0xB8) or picture (0x00), so reaching either settles it as MPEG-1.
        for (size_t j = i + 12; j + 5 <= video.size(); ++j) {
            if (video[j] || video[j + 1] || video[j + 2] != 1) continue;
            const uint8_t code = video[j + 3];
            if (code == 0xB5) p.mpeg2 = (video[j + 4] >> 4) == 1;
            if (code == 0xB5 || code == 0xB8 || code == 0x00) break;
        }
        break;
    }
    return p;
}

const char* RateText(int code) {
    static constexpr const char* kRates[] = {"an unknown rate", "23.976", "24", "25", "29.97", "30", "50", "59.94", "60"};
    return code >= 0 && code <= 8 ? kRates[code] : kRates[0];
}

bool PicturesFit(const Pictures& p, bool super) {
    const int width = super ? 480 : 352;
    const int lines_25 = super ? 576 : 288, lines_30 = super ? 480 : 240;
    if (p.mpeg2 != super || p.width != width) return false;
    // Rate code 3 is 25 a second, 4 is 29.97 and 1 is 23.976. Height and rate must match as a
    // pair: 352 x 288 at 29.97 does not fit.
    return (p.height == lines_25 && p.rate_code == 3) || (p.height == lines_30 && (p.rate_code == 4 || p.rate_code == 1));
}

}  // namespace

std::string StreamRefusal(const std::string& path, bool super) {
    const char* disc = super ? "a super video CD" : "a video CD";
    ForwardReader in(path);
    if (!in.IsOpen()) return "cannot read " + path;
    if (in.Size() < kPackSize) return path + " is too short for " + std::string(disc) + ": it holds no whole sector";
    Facts facts;
    std::string why;
    if (!Walk(in, path, &facts, &why)) return why;
    if (!facts.packs_seen) return path + " is no MPEG program stream: it holds no pack";
    const Pictures pictures = ReadPictures(facts.video);
    if (!pictures.found) return path + " holds no MPEG video";
    if (!PicturesFit(pictures, super)) {
        char text[160];
        std::snprintf(text, sizeof text, "its pictures are MPEG-%d, %d x %d at %s a second", pictures.mpeg2 ? 2 : 1,
                      pictures.width, pictures.height, RateText(pictures.rate_code));
        return path + " cannot go on " + disc + ": " + text + ", and " + disc + " takes " +
               (super ? "MPEG-2 pictures of 480 x 576 at 25 a second or 480 x 480 at 29.97 or 23.976"
                      : "MPEG-1 pictures of 352 x 288 at 25 a second or 352 x 240 at 29.97 or 23.976");
    }
    const bool kind_fits = facts.audio_version == 1 && facts.audio_layer == 2 && facts.audio_rate == 44100;
    // A super video CD skips the bit rate and channel tests, so mono passes there.
    const bool rate_fits = super || (facts.audio_kbits == kVideoCdKbits && facts.audio_mode != kMonoMode);
    // A stream in which no MPEG audio header was found passes without a sound test.
    if (facts.audio && (!kind_fits || !rate_fits)) {
        char text[160];
        std::snprintf(text, sizeof text, "its sound is MPEG-%d layer %d at %d Hz", facts.audio_version,
                      facts.audio_layer, facts.audio_rate);
        std::string told = text;
        if (facts.audio_kbits > 0) told += ", " + std::to_string(facts.audio_kbits) + " kbit/s";
        told += std::string(" in ") + kModeNames[facts.audio_mode];
        return path + " cannot go on " + disc + ": " + told + ", and " + disc + " takes MPEG-1 layer 2 at 44100 Hz" +
               (super ? "" : ", " + std::to_string(kVideoCdKbits) + " kbit/s in two channels");
    }
    // Both sides are true for MPEG-2 packs on a super video CD and false for MPEG-1 packs on a
    // video CD.
    if (facts.mpeg2_packs != super)
        return path + " cannot go on " + disc + ": it is an MPEG-" + (facts.mpeg2_packs ? "2" : "1") +
               " program stream, and " + disc + " takes an MPEG-" + (super ? "2" : "1") + " one";
    if (facts.misplaced_pack >= 0)
        return path + " cannot go on " + disc + ": its packs are not of 2324 bytes, one a sector (a pack starts at byte " +
               std::to_string(facts.misplaced_pack) + ")";
    return {};
}

}  // namespace fw::vcd

/*
 * Decodes MPEG audio headers and finds the frames of a byte source. MpaFrameOf checks a header
 * word and splits it into fields, from which lengths and stream comparisons are then worked out.
 * The walk reads through a sliding buffer, settles on a stream once two matching headers stand a
 * frame length apart (or one frame reaches the end), and holds later frames to it. Free-format
 * headers give no length, so a separate search measures the distance between headers instead. The
 * offset from SkipId3v2Tags can serve as the start of either search.
 */
#include "common/codec/mpa_frame.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/codec/mpa_header.h"

namespace fw {
namespace {

// Kbit/s by bit-rate index: MPEG-1 layers I, II, III; the lower sampling frequencies (MPEG-2 and
// MPEG 2.5) layer I, and layers II and III.
constexpr int kBitRates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};

// Hz by sampling-frequency index: MPEG-1, MPEG-2, MPEG 2.5.
constexpr int kSampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

constexpr size_t kWindowBytes = 64 * 1024;

// A view of the file through a window of bytes read ahead.
class Window {
public:
    // The source is held by reference, so it must outlive the window.
    Window(const MpaByteSource& read, uint64_t end) : _read(read), _end(end) {}
    // The bytes from `offset` on, at least `wanted` of them unless the file ends first.
    const uint8_t* At(uint64_t offset, size_t wanted, size_t* available) {
        *available = 0;
        if (offset >= _end) return nullptr;
        const uint64_t reach = std::min<uint64_t>(wanted, _end - offset);
        // An offset before the window also refills it, so stepping back works but costs a read.
        if (offset < _start || offset + reach > _start + _bytes.size()) {
            const size_t count = size_t(std::min<uint64_t>(std::max(kWindowBytes, wanted), _end - offset));
            _bytes.resize(count);
            // The second resize cuts the window to what the source really gave; after a short read
            // the check below returns null instead of exposing unread bytes.
            _bytes.resize(_read(offset, _bytes.data(), count));
            _start = offset;
        }
        if (offset + reach > _start + _bytes.size()) return nullptr;
        *available = size_t(_start + _bytes.size() - offset);
        // The pointer holds only until the next call, which may refill or reallocate the buffer.
        return _bytes.data() + (offset - _start);
    }

private:
    const MpaByteSource& _read;
    uint64_t _end;
    uint64_t _start = 0;
    std::vector<uint8_t> _bytes;
};

// A frame the walk can follow: a known length.
std::optional<MpaFrame> FollowableAt(Window& file, uint64_t offset) {
    size_t available = 0;
    const uint8_t* p = file.At(offset, 4, &available);
    if (p == nullptr || available < 4) return std::nullopt;
    std::optional<MpaFrame> frame = ReadMpaFrame(p);
    // Free format reports a length of 0, which would keep the walk on the same offset for ever.
    if (!frame || frame->Bytes() < 4) return std::nullopt;
    return frame;
}

}  // namespace

int MpaBitRateOf(int version, int layer, int index) {
    if (layer < 1 || layer > 3 || index < 0 || index > 14) return 0;
    // The lower sampling frequencies share one row for layers II and III: version 2, layer 3,
    // index 8 reads row 4 and gives 64.
    const int table = version == 1 ? layer - 1 : layer == 1 ? 3 : 4;
    return kBitRates[table][index];
}

int MpaSampleRateOf(int version, int index) {
    if (index < 0 || index > 2) return 0;
    return kSampleRates[version == 1 ? 0 : version == 2 ? 1 : 2][index];
}

int MpaFrame::SamplesPerFrame() const {
    if (layer == 1) return 384;
    return layer == 3 && LowSamplingFrequency() ? 576 : 1152;
}

uint32_t MpaFrame::Bytes() const {
    if (bit_rate == 0 || sample_rate == 0) return 0;
    const uint32_t pad = padding ? 1 : 0;
    if (layer == 1) return (uint32_t(12 * 1000 * bit_rate / sample_rate) + pad) * 4;
    // For MPEG-1 layer III at 128 kbit/s and 44100 Hz this is 144 * 128000 / 44100 = 417, or 418
    // with padding.
    return uint32_t(SamplesPerFrame() / 8 * 1000 * bit_rate / sample_rate) + pad;
}

bool MpaFrame::SameStream(const MpaFrame& other) const {
    return version == other.version && layer == other.layer && sample_rate == other.sample_rate;
}

int MpaFrame::SideInfoBytes() const {
    const bool mono = mode == 3;
    return LowSamplingFrequency() ? (mono ? 9 : 17) : (mono ? 17 : 32);
}

std::string MpaFrame::KindName() const {
    const char* versions[] = {"MPEG-1", "MPEG-2", "MPEG-2.5"};
    const char* layers[] = {"I", "II", "III"};
    const int v = version == 1 ? 0 : version == 2 ? 1 : 2;
    // The clamp keeps the index in range for a default frame, whose layer is 0.
    return std::string(versions[v]) + " layer " + layers[std::clamp(layer, 1, 3) - 1];
}

uint32_t MpaFrame::PackedWord() const {
    uint32_t w = 0;
    w = MpaSet(w, kMpaId, version == 1 ? 1 : 0);
    // The packed word keeps the header's reversed layer code and its inverted CRC bit, so both are
    // turned back here; fields without a member of their own come straight from `word`.
    w = MpaSet(w, kMpaLayer, uint32_t(4 - layer));
    w = MpaSet(w, kMpaProtection, crc ? 0 : 1);
    w = MpaSet(w, kMpaBitRateIndex, (word >> 12) & 15);
    w = MpaSet(w, kMpaSampleRateIndex, (word >> 10) & 3);
    w = MpaSet(w, kMpaPadding, padding ? 1 : 0);
    w = MpaSet(w, kMpaPrivate, (word >> 8) & 1);
    w = MpaSet(w, kMpaMode, uint32_t(mode));
    w = MpaSet(w, kMpaModeExtension, (word >> 4) & 3);
    w = MpaSet(w, kMpaCopyright, (word >> 3) & 1);
    w = MpaSet(w, kMpaOriginal, (word >> 2) & 1);
    w = MpaSet(w, kMpaEmphasis, word & 3);
    return w;
}

std::optional<MpaFrame> ReadMpaFrame(const uint8_t* p) {
    return MpaFrameOf(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
}

std::optional<MpaFrame> MpaFrameOf(uint32_t word) {
    // Only 11 bits are tested, because the twelfth is part of the version and is 0 in MPEG 2.5. As
    // an example, FF FB 90 00 gives version bits 3, layer bits 1, rate index 9 and sample index 0:
    // MPEG-1 layer III, no CRC, 128 kbit/s, 44100 Hz.
    if ((word >> 21) != 0x7FF) return std::nullopt;
    const uint32_t version_bits = (word >> 19) & 3;  // 0 MPEG 2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    const uint32_t layer_bits = (word >> 17) & 3;
    const uint32_t rate_index = (word >> 12) & 15;
    const uint32_t sample_index = (word >> 10) & 3;
    if (version_bits == 1 || layer_bits == 0 || rate_index == 15 || sample_index == 3) return std::nullopt;
    MpaFrame frame;
    frame.word = word;
    frame.version = version_bits == 3 ? 1 : version_bits == 2 ? 2 : 25;
    frame.layer = 4 - int(layer_bits);
    frame.crc = ((word >> 16) & 1) == 0;
    frame.bit_rate = MpaBitRateOf(frame.version, frame.layer, int(rate_index));
    frame.sample_rate = MpaSampleRateOf(frame.version, int(sample_index));
    frame.padding = ((word >> 9) & 1) != 0;
    frame.mode = int((word >> 6) & 3);
    return frame;
}

uint64_t SkipId3v2Tags(const MpaByteSource& read, uint64_t end) {
    constexpr size_t kHeaderBytes = 10;
    uint64_t offset = 0;
    for (;;) {
        uint8_t p[kHeaderBytes];
        // Size bytes carry seven bits each, so a set top bit means this is no tag.
        if (offset + kHeaderBytes > end || read(offset, p, kHeaderBytes) != kHeaderBytes || std::memcmp(p, "ID3", 3) != 0 ||
            ((p[6] | p[7] | p[8] | p[9]) & 0x80))
            return offset;
        // Size bytes 00 00 02 01 give 2 * 128 + 1 = 257, so the next tag is looked for 267 bytes
        // on. A tag that claims more than the file holds makes the result exceed `end`; the walk
        // then visits nothing.
        const uint64_t size = uint64_t(p[6]) << 21 | uint64_t(p[7]) << 14 | uint64_t(p[8]) << 7 | p[9];
        const bool footer = (p[5] & 0x10) != 0;
        offset += kHeaderBytes + size + (footer ? kHeaderBytes : 0);
    }
}

uint64_t WalkMpaFrames(const MpaByteSource& read, uint64_t start, uint64_t end, const MpaFrameVisitor& visit) {
    Window file(read, end);
    uint64_t offset = start;
    uint64_t count = 0;
    std::optional<MpaFrame> stream;
    while (offset + 4 <= end) {
        std::optional<MpaFrame> frame = FollowableAt(file, offset);
        if (frame && stream && !frame->SameStream(*stream)) frame.reset();
        const uint32_t length = frame ? frame->Bytes() : 0;
        bool confirmed = frame.has_value();
        // A frame that reaches the end has no successor to check and is accepted alone.
        if (confirmed && !stream && offset + length < end) {
            // Before the first frame is trusted, the next one must follow it.
            const std::optional<MpaFrame> next = FollowableAt(file, offset + length);
            confirmed = next && next->SameStream(*frame);
        }
        if (!confirmed) {
            // Lost: on to the next byte that may start a header, through what the window holds
            // (asking for more would read the window again at every false start).
            size_t got = 0;
            const uint8_t* p = file.At(offset + 1, 4, &got);
            if (p == nullptr || got < 4) break;
            size_t i = 0;
            while (i + 1 < got && !(p[i] == 0xFF && (p[i + 1] & 0xE0) == 0xE0)) ++i;
            // With a sync pair at p[i] the walk moves right to it. Otherwise it keeps only the
            // last three bytes ahead of it, since a header may begin there; the next request for
            // four bytes then runs past the window and refills it. As `got` is at least 4, each
            // pass advances.
            offset += 1 + (i + 1 < got ? i : got - 3);
            continue;
        }
        if (!stream) stream = frame;
        // Counted before the call, so the frame at which the visitor stops is included.
        ++count;
        if (!visit(*frame, offset, uint32_t(std::min<uint64_t>(length, end - offset)))) break;
        offset += length;
    }
    return count;
}

std::optional<MpaFrame> FindFreeFormatFrame(const MpaByteSource& read, uint64_t start, uint64_t end) {
    // The longest free-format frame: layer III at 640 kbit/s and 32 kHz, 2880 bytes.
    constexpr size_t kReach = 2881;
    // Frames of one length (their padding byte aside) that follow each other: fewer could be chance
    // in other data.
    constexpr int kChain = 4;
    // The search sees one window from `start` and reads no further; the comparison keeps the
    // unsigned difference from wrapping when `start` lies past `end`.
    std::vector<uint8_t> bytes(size_t(std::min<uint64_t>(kWindowBytes, end > start ? end - start : 0)));
    bytes.resize(bytes.empty() ? 0 : read(start, bytes.data(), bytes.size()));
    const auto free_at = [&](size_t at, const MpaFrame* of) -> std::optional<MpaFrame> {
        if (at + 4 > bytes.size()) return std::nullopt;
        std::optional<MpaFrame> frame = ReadMpaFrame(bytes.data() + at);
        if (!frame || frame->bit_rate != 0 || (of && !frame->SameStream(*of))) return std::nullopt;
        return frame;
    };
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        const std::optional<MpaFrame> first = free_at(i, nullptr);
        if (!first) continue;
        // The next header cannot lie inside this frame's own header and side information, so the
        // search begins behind them.
        for (size_t j = i + 4 + size_t(first->SideInfoBytes()); j <= i + kReach && j + 4 <= bytes.size(); ++j) {
            if (!free_at(j, &*first)) continue;
            // The length is taken without padding, as each frame adds its own. In layer III,
            // headers at 0 (padded) and 418 give 417; if the second is unpadded, the third must
            // stand at 835.
            const size_t length = j - i - (first->padding ? 1 : 0);
            size_t at = j;
            int found = 2;
            for (; found < kChain; ++found) {
                const std::optional<MpaFrame> frame = free_at(at, &*first);
                const size_t next = at + length + (frame && frame->padding ? 1 : 0);
                if (!frame || !free_at(next, &*first)) break;
                at = next;
            }
            // A broken chain only rules out this distance; the next `j` is tried before the search
            // moves to another first header.
            if (found == kChain) return first;
        }
    }
    return std::nullopt;
}

}  // namespace fw

/*
 * Reads the start of an MPEG program stream and fills an MpegStreamInfo with its kind, pack size,
 * mux rate and first audio and video header fields. Analyse opens the file and runs a Sniffer,
 * which takes its bits from FileBits. Run walks from start code to start code and collects
 * findings in Analysis until the pack limit, the end code or the end of the file; Classify then
 * turns them into the result. Pack size and mux rate are stored only while they are 0, so the
 * caller should hand in a cleared structure.
 */
#include "filters/mpegutil/stream_sniffer.h"

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "common/codec/mpa_header.h"
#include "platform/system/files.h"

namespace fw::mpegutil {
namespace {

constexpr size_t kReadBuffer = 1000000;
constexpr size_t kCaptureSize = 4096;
// Bounds the work on long files: after this many packs the findings so far are classified.
constexpr int kPackLimit = 300;
// In bits per second. The pack header counts in units of 50 bytes per second, hence the factor 400
// in Pack: a field of 3528 gives 1411200, and 6972 gives 2788800.
constexpr int32_t kVcdMuxRate = 1411200;
constexpr int32_t kSvcdMuxRate = 2788800;
// Video CD audio sectors end in 20 bytes that belong to no packet.
constexpr uint64_t kVcdAudioPadding = 20;

// Reads a file most significant bit first through one buffer; never past its end.
class FileBits {
public:
    explicit FileBits(std::FILE* file) : _file(file), _buffer(new uint8_t[kReadBuffer]) {}

    // Takes whole bytes while aligned and otherwise bits from _partial, of which _bit are already
    // used. From a byte 0x44, Read(2) gives 1 and leaves _bit at 2. At most 32 bits fit the
    // result; reading 0 bits succeeds without touching the file. On failure the value is left
    // unset, though bits may have been consumed.
    bool Read(int n, uint32_t* value) {
        uint32_t v = 0;
        while (n > 0) {
            if (_bit == 0 && n >= 8) {
                uint8_t byte = 0;
                if (!Byte(&byte)) return false;
                v = (v << 8) | byte;
                n -= 8;
                continue;
            }
            if (_bit == 0 && !Byte(&_partial)) return false;
            const int take = std::min(n, 8 - _bit);
            v = (v << take) | ((_partial >> (8 - _bit - take)) & ((1u << take) - 1));
            _bit = (_bit + take) % 8;
            n -= take;
        }
        *value = v;
        return true;
    }
    bool SkipBits(uint64_t n) {
        uint32_t dummy = 0;
        // Single bits are read up to the next byte boundary, then whole bytes are skipped, then
        // the rest is read. Skipping 37 bits from bit 4 takes 4 bits, 4 bytes and 1 bit.
        while (n > 0 && _bit != 0) {
            if (!Read(1, &dummy)) return false;
            --n;
        }
        if (!SkipBytes(n / 8)) return false;
        return Read(static_cast<int>(n % 8), &dummy);
    }
    // Works on whole bytes and ignores _bit, so it must be called at a byte boundary. It reads
    // through the data instead of seeking, so a skip past the end of the file is noticed and
    // fails.
    bool SkipBytes(uint64_t n) {
        while (n > 0) {
            if (_next == _filled && !Refill()) return false;
            const uint64_t take = std::min<uint64_t>(n, _filled - _next);
            _next += take;
            _consumed += take;
            n -= take;
        }
        return true;
    }
    // Copies up to `room` of the next `n` bytes and skips the rest.
    bool Capture(uint64_t n, std::vector<uint8_t>* into, size_t room) {
        while (n > 0 && room > 0) {
            uint8_t byte = 0;
            if (!Byte(&byte)) return false;
            into->push_back(byte);
            --n;
            --room;
        }
        // A payload of 5000 bytes with room for 4096 leaves 904 to skip, so the position always
        // ends after the payload on success.
        return SkipBytes(n);
    }
    // Counts a byte as soon as its first bit is read, so it is exact only at a byte boundary, such
    // as before a start code.
    uint64_t BytePosition() const { return _consumed; }

private:
    bool Refill() {
        // A read error and the end of the file look the same here: nothing was filled.
        _filled = std::fread(_buffer.get(), 1, kReadBuffer, _file);
        _next = 0;
        return _filled > 0;
    }
    bool Byte(uint8_t* out) {
        if (_next == _filled && !Refill()) return false;
        *out = _buffer[_next++];
        ++_consumed;
        return true;
    }

    std::FILE* _file;
    std::unique_ptr<uint8_t[]> _buffer;
    size_t _next = 0, _filled = 0;
    uint64_t _consumed = 0;
    uint8_t _partial = 0;
    int _bit = 0;
};

// What the walk has seen so far. The stream flags are set from packets and system headers, so a
// stream may count as present although no packet of it was read.
struct Analysis {
    bool mpeg1 = false, mpeg2 = false;
    bool c0 = false, c1 = false, c2 = false, e0 = false, e1 = false;
    int e2 = 0;  // 0 absent, 1 in a packet, 2 only listed
    bool sector = false;
    bool audio_listed = false;
    std::array<std::vector<uint8_t>, 4> captures;  // 0xE0, 0xE1, 0xE2, 0xC0
    // Kept apart from the captures because a first packet with an empty payload also counts as
    // captured.
    std::array<bool, 4> captured{};
    int packs = 0;
    bool ended = false;
};

constexpr int kCaptureE0 = 0, kCaptureE1 = 1, kCaptureE2 = 2, kCaptureC0 = 3;

class Sniffer {
public:
    Sniffer(std::FILE* file, MpegStreamInfo* info) : _in(file), _info(info) {}

    int32_t Run() {
        for (;;) {
            if (_a.packs >= kPackLimit || _a.ended) break;
            const uint64_t start = _in.BytePosition();
            uint32_t prefix = 0, id = 0;
            // The file may end anywhere: what was read is classified.
            if (!_in.Read(24, &prefix)) break;
            // Without the padding flag only three zero bytes start the search; other bytes that
            // are no start code end the analysis.
            if (prefix != 1 && (_after_padding || prefix == 0)) {
                // A video CD audio sector ends in about 20 zero bytes that belong to no packet, and a
                // file may end in zero bytes.
                uint32_t byte = 0;
                bool more = true;
                // Slides a 24-bit window on by one byte at a time. With 20 padding bytes, three
                // were read above, and 20 more bring in the other 17 zeros and the 00 00 01.
                for (uint64_t i = 0; prefix != 1 && i < kVcdAudioPadding + 3; ++i) {
                    if (!(more = _in.Read(8, &byte))) break;
                    prefix = ((prefix << 8) | byte) & 0xFFFFFF;
                }
                if (!more) break;
            }
            _after_padding = false;
            if (prefix != 1) return kNoStartCode;
            if (!_in.Read(8, &id)) break;
            int32_t result = kAnalysed;
            bool more = true;
            if (id == 0xBA) {
                // The listing holds only for the pack whose system header made it.
                _a.audio_listed = false;
                // The first pack that does not begin the file gives the pack size: with packs at 0
                // and 2048 it is 2048.
                if (start != 0 && _info->pack_size == 0) {
                    _info->pack_size = static_cast<int32_t>(start);
                    if (_a.mpeg1 && start == kSectorPackSize) _a.sector = true;
                }
                result = Pack(&more);
                ++_a.packs;
            } else if (id == 0xBB) {
                more = SystemHeader();
            } else if (id == 0xB9) {
                _a.ended = true;
            } else {
                result = Packet(id, &more);
            }
            // An error code ends the analysis without classifying, while running out of data goes
            // on to Classify with what was found.
            if (result != kAnalysed) return result;
            if (!more) break;
        }
        return Classify();
    }

private:
    // Returns 0 and clears `ok` at the end of the file, but never sets `ok`. Callers can thus read
    // several fields in a row and check once.
    uint32_t Bits(int n, bool* ok) {
        uint32_t v = 0;
        if (!_in.Read(n, &v)) *ok = false;
        return v;
    }

    int32_t Pack(bool* more) {
        bool ok = true;
        const uint32_t kind = Bits(2, &ok);
        // The top two bits tell the syntax: 01 is MPEG-2, and 00 followed by 10 is MPEG-1. Both
        // branches consume whole bytes in total, 80 bits before stuffing or 64 bits, so the next
        // start code is read aligned.
        if (kind == 1) {
            if (_a.mpeg1) return kMixedSyntax;
            _a.mpeg2 = true;
            ok = ok && _in.SkipBits(46);
            const uint32_t mux = Bits(22, &ok);
            if (ok && _info->mux_rate == 0) _info->mux_rate = static_cast<int32_t>(mux * 400);
            ok = ok && _in.SkipBits(7);
            const uint32_t stuffing = Bits(3, &ok);
            ok = ok && _in.SkipBytes(stuffing);
        } else if (kind == 0) {
            if (_a.mpeg2) return kMixedSyntax;
            _a.mpeg1 = true;
            // Bits runs before `ok` is tested, so a file that ends here is not reported as a bad
            // header.
            if (Bits(2, &ok) != 2 && ok) return kBadPackHeader;
            ok = ok && _in.SkipBits(37);
            const uint32_t mux = Bits(22, &ok);
            if (ok && _info->mux_rate == 0) _info->mux_rate = static_cast<int32_t>(mux * 400);
            ok = ok && _in.SkipBits(1);
        } else if (ok) {
            return kBadPackHeader;
        }
        *more = ok;
        return kAnalysed;
    }

    bool SystemHeader() {
        bool ok = true;
        const uint32_t length = Bits(16, &ok);
        ok = ok && _in.SkipBits(48);
        // Six fixed bytes follow the length field, then entries of 3 bytes each. A length of 12
        // leaves 6, which is two entries; a length below 6 gives none.
        int32_t remaining = static_cast<int32_t>(length) - 6;
        while (ok && remaining >= 3) {
            const uint32_t id = Bits(8, &ok);
            Bits(16, &ok);
            remaining -= 3;
            if (id == 0xC0) _a.c0 = true;
            if (id == 0xC1) _a.c1 = true;
            if (id == 0xC2) _a.c2 = true;
            if (id == 0xE1) _a.e1 = true;
            if (id == 0xE2) _a.e2 = 2;
            if (id == 0xE0) _a.e0 = false;
            // `sector` is set no earlier than the second pack, so a listing in the first pack does
            // not allow for padding.
            if ((id & 0xF0) == 0xC0 && _a.sector) _a.audio_listed = true;
        }
        if (ok && remaining > 0) ok = _in.SkipBytes(static_cast<uint64_t>(remaining));
        return ok;
    }

    int32_t Packet(uint32_t id, bool* more) {
        bool ok = true;
        const uint32_t length = Bits(16, &ok);
        if (!ok) {
            *more = false;
            return kAnalysed;
        }
        if (id == 0xC0) _a.c0 = true;
        if (id == 0xC1) _a.c1 = true;
        if (id == 0xC2) _a.c2 = true;
        if (id == 0xE0) _a.e0 = true;
        if (id == 0xE1) _a.e1 = true;
        if (id == 0xE2) _a.e2 = 1;
        int capture = -1;
        if (id == 0xC0) capture = kCaptureC0;
        if (id >= 0xE0 && id <= 0xE2) capture = static_cast<int>(id - 0xE0);
        // Streams that are not captured are skipped by their length alone, so they need no known
        // pack syntax.
        if (capture < 0) {
            ok = _in.SkipBytes(length);
            if (ok && _a.mpeg1 && _a.audio_listed) ok = SkipPadding();
            *more = ok;
            return kAnalysed;
        }
        // The packet header differs between MPEG-1 and MPEG-2, and only a pack tells which one
        // applies.
        if (!_a.mpeg1 && !_a.mpeg2) return kPacketBeforePack;
        int64_t payload = length;
        if (_a.mpeg2) {
            ok = _in.SkipBytes(2);
            const uint32_t header = Bits(8, &ok);
            ok = ok && _in.SkipBytes(header);
            // Two flag bytes and the header length byte come first: a length of 2028 with a header
            // of 10 leaves 2015 bytes.
            payload = static_cast<int64_t>(length) - 3 - header;
        } else {
            uint32_t byte = Bits(8, &ok);
            --payload;
            // MPEG-1 headers have no length field, so each part is recognised by its leading bits
            // and taken off the payload. After a length of 2000, the bytes FF FF 60 2E 21 and four
            // more make a 9-byte header and leave 1991.
            while (ok && byte == 0xFF && payload > 0) {
                byte = Bits(8, &ok);
                --payload;
            }
            if ((byte >> 6) == 1) {
                // Two bytes are read: the second half of the buffer size field, and the byte that
                // starts the time stamps.
                Bits(8, &ok);
                byte = Bits(8, &ok);
                payload -= 2;
            }
            // 0010 begins a 5-byte time stamp and 0011 a 10-byte pair; the first byte is already
            // read.
            if ((byte >> 4) == 2) {
                ok = ok && _in.SkipBytes(4);
                payload -= 4;
            } else if ((byte >> 4) == 3) {
                ok = ok && _in.SkipBytes(9);
                payload -= 9;
            }
        }
        // The count is cast to unsigned below, where a negative value would turn into a huge skip.
        if (payload < 0) payload = 0;
        if (ok) {
            // Only the first packet of each stream is kept, and Classify expects the stream's
            // header at its very start.
            if (!_a.captured[capture]) {
                _a.captured[capture] = true;
                ok = _in.Capture(static_cast<uint64_t>(payload), &_a.captures[capture], kCaptureSize);
            } else {
                ok = _in.SkipBytes(static_cast<uint64_t>(payload));
            }
        }
        if (ok && capture == kCaptureC0 && _a.mpeg1 && _info->pack_size == kSectorPackSize) ok = SkipPadding();
        *more = ok;
        return kAnalysed;
    }

    // The padding is zero bytes: the next start code is searched through them.
    bool SkipPadding() {
        // Moves nothing in the file; it lets Run search for the next start code, and Run clears
        // the flag again. The return value only suits the callers' `ok`.
        _after_padding = true;
        return true;
    }

    int32_t Classify() {
        // The disc kinds need the sector pack size and the exact mux rate as well as the right
        // streams. If no rule fits, `kind` keeps the value the caller gave it.
        const bool sector = _info->pack_size == kSectorPackSize;
        const bool vcd = _a.mpeg1 && sector && _info->mux_rate == kVcdMuxRate;
        const bool svcd = _a.mpeg2 && sector && _info->mux_rate == kSvcdMuxRate;
        if (vcd && _a.e0 && !_a.e1 && _a.e2 == 0 && _a.c0 && !_a.c1 && !_a.c2) _info->kind = kVideoCd;
        if (vcd && !_a.e0 && _a.e1 && !_a.c1 && !_a.c2) {
            _info->kind = kVideoCdStills;
            _info->low_res_still = 1;
            // Takes over how the high-resolution stream was found: 0, 1 or 2 as in Analysis.
            _info->high_res_still = _a.e2;
        }
        if (svcd && _a.e0 && !_a.e1 && _a.e2 == 0 && _a.c0) _info->kind = kSuperVideoCd;
        if (svcd && !_a.e0 && _a.e1 && _a.e2 == 0) _info->kind = kSuperVideoCdStills;
        if (_a.mpeg1 && !sector) _info->kind = kMpeg1Program;
        if (_a.mpeg2 && !sector) _info->kind = kMpeg2Program;

        int32_t result = kAnalysed;
        if (_a.captured[kCaptureC0]) {
            _info->has_audio = 1;
            const auto& a = _a.captures[kCaptureC0];
            // Needs the 12 sync bits at the start of the payload. A failure is only noted, so the
            // video fields are still filled in.
            if (a.size() < 4 || a[0] != 0xFF || (a[1] & 0xF0) != 0xF0) {
                result = kNoAudioHeader;
            } else {
                _info->audio_id = (a[1] >> 3) & 1;
                // This is the raw two-bit code, not the layer number: FF FD gives 2, which means
                // Layer II.
                _info->audio_layer = (a[1] >> 1) & 3;
                _info->audio_protection = a[1] & 1;
                // The shared header word lays the fields out its own way.
                uint32_t word = 0;
                word = MpaSet(word, kMpaBitRateIndex, a[2] >> 4);
                word = MpaSet(word, kMpaLayer, (a[1] >> 1) & 3);
                word = MpaSet(word, kMpaId, (a[1] >> 3) & 1);
                word = MpaSet(word, kMpaSampleRateIndex, (a[2] >> 2) & 3);
                // Layer code 0 is reserved, so no bit rate is looked up for it. The result is in
                // kbit/s.
                _info->audio_bit_rate = _info->audio_layer == 0 ? 0 : static_cast<int32_t>(MpaBitRate(word) / 1000);
                _info->audio_sample_rate = static_cast<int32_t>(MpaSampleRate(word));
                _info->audio_padding = (a[2] >> 1) & 1;
                _info->audio_mode = a[3] >> 6;
                _info->audio_copy_flag = (a[3] >> 3) & 1;
                _info->audio_original = (a[3] >> 2) & 1;
                _info->audio_emphasis = a[3] & 3;
            }
        }
        // The main video stream is preferred; 0xE1 is looked at only if no 0xE0 packet was
        // captured.
        const int video = _a.captured[kCaptureE0] ? kCaptureE0 : _a.captured[kCaptureE1] ? kCaptureE1 : -1;
        if (video >= 0) {
            const auto& v = _a.captures[video];
            // Returning here replaces an audio error noted above.
            if (v.size() < 8 || v[0] != 0 || v[1] != 0 || v[2] != 1 || v[3] != 0xB3) return kNoSequenceHeader;
            // Width and height are 12 bits each and share the middle byte: 16 01 20 gives 0x160 by
            // 0x120, or 352 by 288.
            _info->width = (v[4] << 4) | (v[5] >> 4);
            _info->height = ((v[5] & 0x0F) << 8) | v[6];
            const int aspect = v[7] >> 4;
            _info->aspect = aspect == 4 ? 1 : aspect == 3 ? 2 : 0;
            if (video == kCaptureE1 && _a.mpeg2) {
                if (_info->width == 704) _info->high_res_still = 1;
                if (_info->width == 480) _info->low_res_still = 1;
            }
        }
        return result;
    }

    FileBits _in;
    MpegStreamInfo* _info;
    Analysis _a;
    bool _after_padding = false;
};

template <class F>
FARPROC Entry(F function) {
    return reinterpret_cast<FARPROC>(function);
}

const NamedEntry kEntries[] = {{"Analyse", Entry(&Analyse)}};
const ModuleRecord kModule{"StreamSniffer.dll", {}, kEntries};

}  // namespace

const ModuleRecord& StreamSnifferModule() { return kModule; }

}  // namespace fw::mpegutil

// The Sniffer is gone before the file is closed, as it is a temporary. Fields found before an
// error stay in `info`, so callers must check the result first.
extern "C" int32_t Analyse(MpegStreamInfo* info) {
    if (info == nullptr || info->path == nullptr) return fw::mpegutil::kCannotOpen;
    std::FILE* file = fw::OpenFileStreamForReading(info->path);
    if (file == nullptr) return fw::mpegutil::kCannotOpen;
    const int32_t result = fw::mpegutil::Sniffer(file, info).Run();
    std::fclose(file);
    return result;
}

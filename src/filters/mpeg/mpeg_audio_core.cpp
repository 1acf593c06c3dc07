/*
 * Finds MPEG audio frames in a queue of bytes and decodes them to 16-bit PCM. Decode appends the
 * caller's bytes to _queue, lets FindHeader look for the next header from _read on, works out the
 * frame's length and hands the frame to the layer III decoder or, through DecodeLayer12, to the
 * one for the other layers. _read marks what is consumed, and Compact removes that part from time
 * to time. The last header taken limits which headers are accepted next, until Reset forgets the
 * stream.
 */
#include "filters/mpeg/mpeg_audio_core.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/codec/mpa_frame.h"
#include "common/codec/mpa_header.h"
#include "filters/mpeg/audio_decoder_core.h"

namespace fw::mpeg {
namespace {

// Bytes kept from a queue in which no header was found: a header may begin in them.
constexpr size_t kHeaderTail = 3;

uint32_t WordAt(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

bool MpegAudioHeader::IsValid(uint32_t word) { return MpaFrameOf(word).has_value(); }

MpegAudioHeader MpegAudioHeader::FromWord(uint32_t word) {
    MpegAudioHeader h;
    h.word = word;
    h.mpeg25 = ((word >> 20) & 1) == 0;
    h.low_rate = ((word >> 19) & 1) == 0;
    h.layer = 4 - static_cast<int>((word >> 17) & 3);
    h.crc = ((word >> 16) & 1) == 0;
    h.bit_rate_index = static_cast<int>((word >> 12) & 15);
    // Three frequencies per version make one running index: a field of 1 gives 1 for MPEG-1, 4 for
    // MPEG-2 and 7 for MPEG 2.5.
    h.sample_index = static_cast<int>((word >> 10) & 3) + (h.mpeg25 ? 6 : h.low_rate ? 3 : 0);
    h.padding = static_cast<int>((word >> 9) & 1);
    h.mode = static_cast<int>((word >> 6) & 3);
    h.mode_extension = static_cast<int>((word >> 4) & 3);
    h.emphasis = static_cast<int>(word & 3);
    h.channels = h.mode == 3 ? 1 : 2;
    const int rate = h.BitRate();
    const int frequency = h.SampleRate();
    if (rate == 0 || frequency == 0) {
        h.payload_bytes = 0;
    } else if (h.layer == 1) {
        h.payload_bytes = (rate * 12000 / frequency + h.padding) * 4 - 4;
    } else if (h.layer == 2) {
        h.payload_bytes = rate * 144000 / frequency + h.padding - 4;
    } else {
        // The lower frequencies carry 576 samples a frame instead of 1152, hence the doubled
        // divisor. 128 kbit/s at 44100 Hz gives 417 bytes, 413 after the header; 64 kbit/s at
        // 22050 Hz gives 208 and 204.
        h.payload_bytes = rate * 144000 / (frequency << (h.low_rate ? 1 : 0)) + h.padding - 4;
    }
    return h;
}

// Takes the raw two-bit field, since sample_index already has the version's offset in it.
int MpegAudioHeader::SampleRate() const { return MpaSampleRateOf(Version(), static_cast<int>((word >> 10) & 3)); }

int MpegAudioHeader::BitRate() const { return MpaBitRateOf(Version(), layer, bit_rate_index); }

// Reset closes _layer12, so the object must exist before the body runs.
MpegAudioDecodingCore::MpegAudioDecodingCore() : _layer12(std::make_unique<CAudLIIDecompCtrl>()) { Reset(); }

// Defined here because the header only declares the type that _layer12 deletes.
MpegAudioDecodingCore::~MpegAudioDecodingCore() = default;

void MpegAudioDecodingCore::Reset() {
    FreeInput();
    _header = MpegAudioHeader{};
    _previous_frame_bytes = -1;
    _free_format_bytes = 0;
    _selection = -1;
    _output_channels = 2;
    _layer3.Reset();
    _layer3.SetChannelSelection(-1);
    _layer12->Close();
}

void MpegAudioDecodingCore::FreeInput() {
    // Swapping with an empty vector gives the memory back, which clear would not.
    std::vector<uint8_t>().swap(_queue);
    _read = 0;
}

void MpegAudioDecodingCore::SetChannelSelection(int selection) {
    _selection = selection == 0 || selection == 1 || selection == 3 ? selection : -1;
    _layer3.SetChannelSelection(_selection);
}

bool MpegAudioDecodingCore::Matches(const MpegAudioHeader& candidate, bool for_next) const {
    if (for_next) {
        // The header that ends a free-format frame: the same stream, again in free format.
        return candidate.bit_rate_index == 0 && candidate.layer == _header.layer;
    }
    if (_previous_frame_bytes < 0) return true;
    // Bit rate and layer may change from frame to frame; channels, version and sampling frequency
    // may not.
    return candidate.channels == _header.channels && candidate.Version() == _header.Version() &&
           candidate.sample_index == _header.sample_index;
}

// The result is an index into _queue, not a distance from _read, and Compact makes it stale. A
// match needs four bytes, so when none is found Decode keeps the last three for the next call.
ptrdiff_t MpegAudioDecodingCore::FindHeader(size_t from, bool for_next) const {
    const uint8_t* q = _queue.data();
    for (size_t at = from; at + 4 <= _queue.size(); ++at) {
        if (q[at] != 0xFF || (q[at + 1] & 0xE0) != 0xE0) continue;
        const uint32_t word = WordAt(q + at);
        if (!MpegAudioHeader::IsValid(word)) continue;
        const MpegAudioHeader candidate = MpegAudioHeader::FromWord(word);
        if (for_next) {
            if (candidate.channels != _header.channels || candidate.Version() != _header.Version() ||
                candidate.sample_index != _header.sample_index || !Matches(candidate, true)) {
                continue;
            }
        } else if (!Matches(candidate, false)) {
            continue;
        }
        return static_cast<ptrdiff_t>(at);
    }
    return -1;
}

void MpegAudioDecodingCore::Compact() {
    // Moving the queue's bytes pays only once the consumed part is a good share of it.
    if (_read == 0 || (_read < 65536 && 2 * _read < _queue.size())) return;
    _queue.erase(_queue.begin(), _queue.begin() + static_cast<ptrdiff_t>(_read));
    _read = 0;
}

int MpegAudioDecodingCore::Decode(const uint8_t* data, size_t size, uint8_t* output, size_t output_size,
                                  size_t* written) {
    if (output == nullptr || output_size < kMinOutputBytes) return -1;
    if (written != nullptr) *written = 0;
    if (data != nullptr && size > 0) {
        try {
            Compact();
            _queue.insert(_queue.end(), data, data + size);
        } catch (const std::bad_alloc&) {
            return -1;
        }
    }
    for (;;) {
        const ptrdiff_t found = FindHeader(_read, false);
        const size_t at = found < 0 ? (Queued() > kHeaderTail ? _queue.size() - kHeaderTail : _read)
                                    : static_cast<size_t>(found);
        // Bytes outside frames: after a frame they belong to its ancillary data.
        if (at > _read && _previous_frame_bytes >= 0) _layer3.AppendReservoir(_queue.data() + _read, at - _read);
        _read = at;
        if (found < 0) {
            Compact();
            return 1;
        }
        const MpegAudioHeader header = MpegAudioHeader::FromWord(WordAt(_queue.data() + _read));
        size_t frame_bytes = 4 + static_cast<size_t>(header.payload_bytes);
        if (header.bit_rate_index == 0) {
            if (_free_format_bytes == 0 || header.layer != _header.layer) {
                // The frame's size is the distance to the next header of the stream.
                const MpegAudioHeader saved = _header;
                // FindHeader compares with _header, so the new header takes its place for the
                // search. The old one is put back because the frame may still be incomplete, and a
                // later search must compare with the stream found so far.
                _header = header;
                const ptrdiff_t next = FindHeader(_read + 4, true);
                _header = saved;
                if (next < 0) {
                    Compact();
                    return 1;
                }
                // Kept without padding: if the next header lies 418 bytes on and this frame is
                // padded, 417 is stored, and later frames add their own padding.
                _free_format_bytes = static_cast<int>(static_cast<size_t>(next) - _read) - header.padding;
            }
            frame_bytes = static_cast<size_t>(_free_format_bytes + header.padding);
        }
        if (frame_bytes > Layer3Decoder::kMaxFrameBytes || frame_bytes <= 4) {
            // No frame of that size is MPEG audio: look further.
            if (header.bit_rate_index == 0) _free_format_bytes = 0;
            ++_read;
            continue;
        }
        // _read stays on the header, so the next call finds it again with more bytes behind it.
        if (Queued() < frame_bytes) {
            Compact();
            return 1;
        }
        _header = header;
        auto* pcm = reinterpret_cast<int16_t*>(output);
        const int samples = DecodeFrame(header, _queue.data() + _read, frame_bytes, pcm);
        // The frame is consumed whether or not it decodes. On a negative result the loop goes on
        // to the next header in the same call; a result of 0 ends the call with *written at 0.
        _read += frame_bytes;
        _previous_frame_bytes = static_cast<int64_t>(frame_bytes);
        if (samples >= 0) {
            // DecodeFrame has just set _output_channels, so this must come after it. 1152 samples
            // in two channels make 4608 bytes, which is kMinOutputBytes.
            if (written != nullptr) *written = static_cast<size_t>(samples) * 2 * static_cast<size_t>(_output_channels);
            if (Queued() == 0) Compact();
            return 0;
        }
    }
}

int MpegAudioDecodingCore::DecodeFrame(const MpegAudioHeader& header, const uint8_t* frame, size_t frame_bytes,
                                       int16_t* pcm) {
    if (header.layer != 3) return DecodeLayer12(header, frame, frame_bytes, pcm);
    Layer3Frame info;
    info.version = header.Version();
    info.sample_index = header.sample_index;
    info.mode = header.mode;
    info.mode_extension = header.mode_extension;
    info.crc = header.crc;
    _output_channels = _layer3.OutputChannels(info);
    return _layer3.DecodeFrame(info, frame + 4, frame_bytes - 4, pcm);
}

int MpegAudioDecodingCore::DecodeLayer12(const MpegAudioHeader& header, const uint8_t* frame, size_t frame_bytes,
                                         int16_t* pcm) {
    // Layers I and II are not defined at the MPEG 2.5 rates.
    if (header.mpeg25) return -1;
    // The first frame opens the decoder, which then stays open until Reset closes it.
    if (!_layer12->IsOpen()) {
        const uint8_t* start = frame;
        size_t length = frame_bytes;
        uint32_t word = 0;
        MPEG1WAVEFORMAT format{};
        // The decoder is opened for both channels whatever the selection is, and the loop below
        // applies the selection; a change of it thus needs no reopening.
        if (FAILED(ReadMpaHeader(&start, &length, &word)) || FAILED(MpaHeaderToMpegFormat(word, &format)) ||
            _layer12->SetFormat(&format, ChannelSelection::kBoth) != 1 || FAILED(_layer12->Open())) {
            _layer12->Close();
            return -1;
        }
        // The CRC word is skipped unchecked, as for layer III.
        _layer12->SetCrcChecked(false);
    }
    size_t left = frame_bytes;
    size_t position = 0;
    const int result = _layer12->DecodeFrame(frame, &left, false, reinterpret_cast<uint8_t*>(pcm), &position,
                                             kMinOutputBytes);
    if ((result != kFrameDecoded && result != kFrameConcealed) || position == 0) return -1;
    // The layer I/II decoder writes stereo pairs, a single channel twice.
    const int pairs = static_cast<int>(position / 4);
    _output_channels = header.channels == 2 && _selection == -1 ? 2 : 1;
    if (_output_channels == 1) {
        const int channel = _selection == 1 && header.channels == 2 ? 1 : 0;
        // Works in place from front to back: the reads at 2 * i + channel stay ahead of the writes
        // at i. Selection 3 takes the first channel here, as 0 does.
        for (int i = 0; i < pairs; ++i) pcm[i] = pcm[2 * i + channel];
    }
    return pairs;
}

}  // namespace fw::mpeg

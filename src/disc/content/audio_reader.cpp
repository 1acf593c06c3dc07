/*
 * Opens a sound file and delivers it as a byte stream of 44.1 kHz, 16-bit stereo. OpenDecoder
 * picks a source decoder, which yields stereo frames at the file's own rate; TCdAudioPipe pulls
 * from it, resamples, and cuts or pads to a length fixed when the pipe is made; TAudioFile cuts
 * those frames into the byte counts that an IStream caller asks for. Decoders and pipe run forward
 * only and go back by starting over, so a seek may have to decode again from the beginning. A
 * decoder's Rate and Frames must be set before the pipe takes it, since the length is computed
 * from them.
 */
#include "disc/content/audio_reader.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "disc/access/disc_object.h"
#include "filters/ac3/ac3_frame_decoder.h"
#include "filters/ac3/ac3_tables.h"
#include "filters/audio/resampler.h"
#include "filters/mpeg/mpeg_audio_core.h"
#include "platform/multimedia/stereo_downmix.h"
#include "platform/object/utf.h"
#include "platform/system/files.h"

namespace fw::disc::content {

namespace {

// A file in no format the reader knows.
constexpr HRESULT kUnknownFormat = MakeHResult(0x800300FB);
constexpr int kCdRate = 44100;
constexpr int kCdFrameBytes = 4;
// Far more than a disc holds (about 80 minutes): a longer file is refused.
constexpr int64_t kMostCdBytes = 0xFFFFFFF0;

// A decoder of one file format: interleaved 16-bit stereo at the file's own rate.
class TSourceDecoder {
public:
    // Virtual because the pipe owns the decoder through a pointer to this base.
    virtual ~TSourceDecoder() = default;
    // Frames written to `out` (room for `frames` stereo frames); 0 at the end.
    virtual size_t Read(int16_t* out, size_t frames) = 0;
    virtual void Rewind() = 0;
    // Set by the Open of the derived class and not zero in a decoder that it returns: the pipe
    // divides by it.
    int Rate = 0;
    // What the caller is told about the source. Read delivers two channels whatever stands here.
    int Channels = 0;
    // The length at the source's rate, counted once for all channels: one second of 48 kHz stereo
    // is 48000.
    int64_t Frames = 0;
    // Neither copied nor freed here, so it must point to text that outlives the decoder.
    const char* Format = "";
};

// Interleaved samples of any channel count to stereo.
// Two channels of `channels`: mono on both sides, more than two mixed down by their speakers (those
// of `mask`, or the usual ones when it is 0).
void ToStereo(const int16_t* in, int channels, size_t frames, int16_t* out, DWORD mask = 0) {
    if (channels <= 2) {
        for (size_t i = 0; i < frames; ++i) {
            const int16_t l = in[i * size_t(channels)];
            const int16_t r = channels > 1 ? in[i * size_t(channels) + 1] : l;
            out[2 * i] = l;
            out[2 * i + 1] = r;
        }
        return;
    }
    // One pair of weights for each source channel, for the left and the right side. The sums are
    // made in double and limited at the end, so loud channels that add up to 42000 are held at
    // 32767 instead of wrapping to a negative sample.
    const std::vector<std::pair<double, double>> weights = StereoDownmix(channels, mask);
    for (size_t i = 0; i < frames; ++i) {
        const int16_t* sample = in + i * size_t(channels);
        double l = 0, r = 0;
        for (size_t c = 0; c < weights.size(); ++c) {
            l += weights[c].first * sample[c];
            r += weights[c].second * sample[c];
        }
        out[2 * i] = int16_t(std::clamp(std::round(l), -32768.0, 32767.0));
        out[2 * i + 1] = int16_t(std::clamp(std::round(r), -32768.0, 32767.0));
    }
}

// A floating-point sample as 16 bits, full scale at 1.0. A sample that is no number is silence.
int16_t Clamp16(double v) {
    // Has to come first: clamp lets such a value through, and its conversion to an integer is
    // undefined.
    if (std::isnan(v)) return 0;
    // 0.5 becomes 16384 and -1.0 becomes -32768, while 1.0 gives 32768, one too many, and is
    // limited to 32767.
    v = std::round(v * 32768.0);
    return int16_t(std::clamp(v, -32768.0, 32767.0));
}

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Lets the early returns of the Open functions close the file without a call of their own.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// RIFF wave files of integer PCM (8, 16, 24, 32 bits) or floating point (32, 64 bits).
class TWaveDecoder : public TSourceDecoder {
public:
    // Walks the chunks until the sound data, skipping those it does not need; the format chunk has
    // to come before the data. Null means only that this decoder cannot take the file, so that
    // OpenDecoder goes on to the next one.
    static std::unique_ptr<TWaveDecoder> Open(const std::string& path) {
        FilePtr file(fw::OpenFileStreamForReading(path));
        if (!file) return nullptr;
        uint8_t head[12];
        if (std::fread(head, 1, 12, file.get()) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
            std::memcmp(head + 8, "WAVE", 4) != 0)
            return nullptr;
        auto d = std::make_unique<TWaveDecoder>();
        bool have_format = false;
        for (;;) {
            uint8_t chunk[8];
            // Also the way out for a file without sound data: the walk runs into its end and the
            // read comes up short.
            if (std::fread(chunk, 1, 8, file.get()) != 8) return nullptr;
            const uint32_t size = Le32(chunk + 4);
            if (std::memcmp(chunk, "fmt ", 4) == 0) {
                // The bit depth ends at byte 16, so a shorter chunk lacks it. The upper bound
                // keeps a false size from causing a large allocation.
                if (size < 16 || size > 1024) return nullptr;
                std::vector<uint8_t> f(size);
                if (std::fread(f.data(), 1, size, file.get()) != size) return nullptr;
                uint16_t tag = Le16(&f[0]);
                // The extensible form puts the speaker mask at byte 20 and the real format tag in
                // the first two bytes of the sub-format at 24, hence at least 26 bytes.
                if (tag == 0xFFFE && size >= 26) {
                    d->_mask = Le32(&f[20]);
                    tag = Le16(&f[24]);
                }
                d->_float = tag == 3;
                // 1 is integer PCM, 3 floating point. Compressed wave files leave here and can
                // still be read through libsndfile.
                if (tag != 1 && tag != 3) return nullptr;
                d->Channels = Le16(&f[2]);
                d->Rate = int(Le32(&f[4]));
                d->_bits = Le16(&f[14]);
                // Chunks are padded to an even length, and the pad byte is not part of the size.
                if (size & 1) std::fgetc(file.get());
                have_format = true;
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                if (!have_format) return nullptr;
                const bool bits_ok = d->_float ? (d->_bits == 32 || d->_bits == 64)
                                               : (d->_bits == 8 || d->_bits == 16 || d->_bits == 24 || d->_bits == 32);
                // Checked before the values are used: the frame size made from them is a divisor
                // below, and the rate is one in the pipe.
                if (!bits_ok || d->Channels < 1 || d->Channels > 32 || d->Rate < 1000 || d->Rate > 768000) return nullptr;
                d->_frame_bytes = size_t(d->Channels) * size_t(d->_bits / 8);
                d->_data = std::ftell(file.get());
                // A header written before the end was known counts to the end of the file.
                std::fseek(file.get(), 0, SEEK_END);
                const long end = std::ftell(file.get());
                const uint64_t room = uint64_t(std::max<long>(0, end - d->_data));
                // A size of zero, of all ones or beyond the end stands for the rest of the file.
                // With 176400 bytes left and 4-byte frames that makes 44100 frames; a part of a
                // frame at the end is dropped by the division.
                const uint64_t bytes = (size == 0 || size == 0xFFFFFFFF || size > room) ? room : size;
                d->Frames = int64_t(bytes / d->_frame_bytes);
                // Must precede Rewind, which seeks in the decoder's own file.
                d->_file = std::move(file);
                d->Format = "wave";
                d->Rewind();
                return d;
            } else {
                // Steps over the pad byte too: a chunk of 5 bytes moves on by 6. A seek beyond the
                // end succeeds, and the next header read then ends the walk.
                if (std::fseek(file.get(), long(size + (size & 1)), SEEK_CUR) != 0) return nullptr;
            }
        }
    }

    size_t Read(int16_t* out, size_t frames) override {
        // Stops at the end of the data chunk; without this, chunks that follow it would be played
        // as sound.
        frames = std::min<size_t>(frames, size_t(Frames - _done));
        if (frames == 0) return 0;
        _raw.resize(frames * _frame_bytes);
        const size_t got = std::fread(_raw.data(), _frame_bytes, frames, _file.get());
        _samples.resize(got * size_t(Channels));
        const uint8_t* p = _raw.data();
        for (size_t i = 0; i < _samples.size(); ++i) {
            int16_t v;
            if (_float && _bits == 32) {
                float f;
                // Copied instead of read through a cast, because the raw bytes need not be aligned
                // for a float.
                std::memcpy(&f, p, 4);
                v = Clamp16(f);
            } else if (_float) {
                double f;
                std::memcpy(&f, p, 8);
                v = Clamp16(f);
            } else if (_bits == 8) {
                // 8-bit wave samples are unsigned with silence at 128: 0 becomes -32768, 128
                // becomes 0 and 255 becomes 32512.
                v = int16_t((int(p[0]) - 128) << 8);
            } else {
                v = int16_t(p[_bits / 8 - 2] | p[_bits / 8 - 1] << 8);  // the two most significant bytes
            }
            _samples[i] = v;
            p += _bits / 8;
        }
        ToStereo(_samples.data(), Channels, got, out, _mask);
        _done += int64_t(got);
        return got;
    }

    void Rewind() override {
        std::fseek(_file.get(), _data, SEEK_SET);
        _done = 0;
    }

private:
    FilePtr _file;
    long _data = 0;
    int _bits = 16;
    bool _float = false;
    DWORD _mask = 0;  // the speakers of the extensible header; 0: the usual ones
    size_t _frame_bytes = 4;
    int64_t _done = 0;
    std::vector<uint8_t> _raw;
    std::vector<int16_t> _samples;
};

// MPEG audio, layers I to III, through the program's decoder. The length comes from decoding the
// file once.
class TMpegAudioDecoder : public TSourceDecoder {
public:
    // Decodes the file from end to end to learn its length, so opening takes time in proportion to
    // that length. The same pass sets Rate and Channels, which Decode takes from the first frame
    // it gets.
    static std::unique_ptr<TMpegAudioDecoder> Open(const std::string& path) {
        FilePtr file(fw::OpenFileStreamForReading(path));
        if (!file) return nullptr;
        auto d = std::make_unique<TMpegAudioDecoder>();
        d->_file = std::move(file);
        if (!d->LooksLikeMpeg()) return nullptr;
        // The format test has read from the file, so the count must start again at its beginning.
        d->Rewind();
        int64_t frames = 0;
        std::vector<int16_t> scratch(2 * 4096);
        for (size_t n; (n = d->Read(scratch.data(), 4096)) > 0;) frames += int64_t(n);
        if (frames == 0 || d->Rate == 0) return nullptr;
        d->Frames = frames;
        d->Format = "MPEG audio";
        d->Rewind();
        return d;
    }

    // Hands out what is pending before it decodes more. Pending sound counts in samples, two to a
    // frame: if a decoded frame holds 1152 stereo frames, requests of 500 take 500, 500 and then
    // 152 plus the start of the next one.
    size_t Read(int16_t* out, size_t frames) override {
        size_t written = 0;
        while (written < frames) {
            if (_pending_at < _pending.size()) {
                const size_t n = std::min(frames - written, (_pending.size() - _pending_at) / 2);
                std::memcpy(out + 2 * written, _pending.data() + _pending_at, n * 2 * sizeof(int16_t));
                _pending_at += 2 * n;
                written += n;
                continue;
            }
            if (!Decode()) break;
        }
        return written;
    }

    // File position, decoder state and pending samples go back together; samples left over would
    // otherwise sound before the file's first ones. Rate and Channels stay as the first pass found
    // them.
    void Rewind() override {
        std::fseek(_file.get(), 0, SEEK_SET);
        _core.Reset();
        _pending.clear();
        _pending_at = 0;
        _at_end = false;
    }

private:
    // Three headers in a row, each where the one before says the next begins (an ID3 tag first
    // is skipped).
    bool LooksLikeMpeg() {
        std::vector<uint8_t> head(65536);
        const size_t n = std::fread(head.data(), 1, head.size(), _file.get());
        // Containers of other formats, whose data may hold chance frame headers.
        for (const char* magic : {"fLaC", "OggS", "FORM", "RIFF", "wvpk", "MAC "})
            if (n >= 4 && std::memcmp(head.data(), magic, 4) == 0) return false;
        size_t at = 0;
        // The tag's length has 7 bits in each of four bytes and does not count the tag's 10-byte
        // header. Length bytes of 0, 0, 2, 1 mean 257, so the search starts at 267.
        if (n >= 10 && std::memcmp(head.data(), "ID3", 3) == 0)
            at = 10 + (size_t(head[6] & 0x7F) << 21 | size_t(head[7] & 0x7F) << 14 | size_t(head[8] & 0x7F) << 7 |
                       size_t(head[9] & 0x7F));
        // Tries each byte as a start, so some bytes that belong to no frame may come before the
        // first header.
        for (; at + 4 <= n && at < 16384 + 10; ++at) {
            size_t p = at;
            int found = 0;
            while (found < 3 && p + 4 <= n) {
                const uint32_t word = uint32_t(head[p]) << 24 | uint32_t(head[p + 1]) << 16 | uint32_t(head[p + 2]) << 8 | head[p + 3];
                if (!mpeg::MpegAudioHeader::IsValid(word)) break;
                const auto h = mpeg::MpegAudioHeader::FromWord(word);
                if (h.payload_bytes <= 0) break;
                ++found;
                // The payload excludes the 4-byte header: one of 413 bytes at 0 puts the next
                // header at 417. A chance match rarely leads to two more headers. A file with
                // fewer than three frames is not accepted here.
                p += size_t(h.payload_bytes) + 4;
            }
            if (found == 3) return true;
        }
        return false;
    }

    bool Decode() {
        std::vector<uint8_t> pcm(mpeg::MpegAudioDecodingCore::kMinOutputBytes);
        for (;;) {
            size_t written = 0;
            uint8_t input[4096];
            size_t got = 0;
            if (!_at_end) {
                got = std::fread(input, 1, sizeof input, _file.get());
                if (got == 0) _at_end = true;
            }
            // After the end of the file the core is called with no input, so that frames it still
            // holds come out before the end is reported. Zero means a result, a negative value an
            // error; any other value asks for more input.
            const int r = _core.Decode(got > 0 ? input : nullptr, got, pcm.data(), pcm.size(), &written);
            if (r < 0) return false;
            if (r == 0) {
                if (Rate == 0) {
                    Rate = _core.Header().SampleRate();
                    Channels = _core.Header().channels;
                }
                const int ch = _core.OutputChannels();
                // The core reports bytes: 4608 bytes in two channels are 1152 frames.
                const size_t frames = written / size_t(2 * ch);
                const auto* s = reinterpret_cast<const int16_t*>(pcm.data());
                _pending.resize(2 * frames);
                ToStereo(s, ch, frames, _pending.data());
                _pending_at = 0;
                if (frames > 0) return true;
                // A result without sound is not the end; returning here would let Read stop too
                // early.
                continue;
            }
            if (_at_end) return false;
        }
    }

    FilePtr _file;
    mpeg::MpegAudioDecodingCore _core;
    std::vector<int16_t> _pending;
    size_t _pending_at = 0;
    bool _at_end = false;
};

// AC-3 streams, through the program's decoder (3/2 streams come down to two channels through its
// matrix encoder). The length is the frames' count times 1536 samples.
class TAc3Decoder : public TSourceDecoder {
public:
    // Finds the length by hopping from header to header without decoding. The rate code starts at
    // -1, which accepts any first frame; from then on NextFrame requires the same code.
    static std::unique_ptr<TAc3Decoder> Open(const std::string& path) {
        FilePtr file(fw::OpenFileStreamForReading(path));
        if (!file) return nullptr;
        auto d = std::make_unique<TAc3Decoder>();
        d->_file = std::move(file);
        int64_t frames = 0;
        uint32_t bytes = 0;
        int fscod = -1;
        while (d->NextFrame(&bytes, &fscod)) {
            if (frames == 0) d->Rate = int(ac3::kSampleRates[size_t(fscod)]);
            ++frames;
            // The 6 header bytes are already read, so a frame of 768 bytes leaves 762 to skip.
            if (std::fseek(d->_file.get(), long(bytes) - 6, SEEK_CUR) != 0) break;
        }
        // A stream, not a chance sync word: three frames at least, back to back from the start.
        if (frames < 3 || d->Rate == 0) return nullptr;
        d->Channels = 2;
        d->Frames = frames * ac3::kFrameSamples;
        d->Format = "AC-3";
        // Also creates the frame decoder, so no Read may come before it.
        d->Rewind();
        return d;
    }

    // Serves pending samples first, as the MPEG decoder does. DecodeFrame may succeed without
    // samples, in which case the loop simply asks again.
    size_t Read(int16_t* out, size_t frames) override {
        size_t written = 0;
        while (written < frames) {
            if (_pending_at < _pending.size()) {
                const size_t n = std::min(frames - written, (_pending.size() - _pending_at) / 2);
                std::memcpy(out + 2 * written, _pending.data() + _pending_at, n * 2 * sizeof(int16_t));
                _pending_at += 2 * n;
                written += n;
                continue;
            }
            if (!DecodeFrame()) break;
        }
        return written;
    }

    void Rewind() override {
        std::fseek(_file.get(), 0, SEEK_SET);
        // A new decoder, because AC-3 blocks overlap: state kept from the old position would be
        // mixed into the first sound after the rewind.
        _decoder = std::make_unique<ac3::Ac3FrameDecoder>();
        _pending.clear();
        _pending_at = 0;
        _drained = false;
    }

private:
    // Reads the next frame's header (6 bytes) where the file stands: its size and rate code.
    bool NextFrame(uint32_t* bytes, int* fscod) {
        uint8_t head[6];
        if (std::fread(head, 1, 6, _file.get()) != 6 || head[0] != 0x0B || head[1] != 0x77) return false;
        // The fifth byte holds the rate code in its top two bits and the size code in the other
        // six: 0x14 gives 0 and 20.
        const int code = head[4] >> 6, size_code = head[4] & 0x3F;
        const uint32_t words = ac3::FrameWords(code, size_code);
        // A header with no valid size, or one whose rate differs from the frames before it, ends
        // the stream.
        if (words == 0 || (*fscod >= 0 && code != *fscod)) return false;
        *fscod = code;
        *bytes = words * 2;
        return true;
    }

    bool DecodeFrame() {
        uint32_t bytes = 0;
        int fscod = _fscod;
        _pcm.resize(2 * size_t(ac3::kMostFrameSamples));
        int samples = 0;
        if (NextFrame(&bytes, &fscod)) {
            _fscod = fscod;
            _frame.resize(bytes);
            // The frame decoder wants the frame with its header, so the 6 bytes just read are
            // taken back.
            std::fseek(_file.get(), -6, SEEK_CUR);
            if (std::fread(_frame.data(), 1, bytes, _file.get()) != bytes) return false;
            samples = _decoder->Decode(_frame.data(), bytes, false, _work, _pcm.data());
        } else if (!_drained) {
            // The sound still held in the decoder is fetched once, after the last frame. The flag
            // makes the next call report the end.
            _drained = true;
            samples = _decoder->DrainTail(_work, _pcm.data());
            if (samples == 0) return false;
        } else {
            return false;
        }
        // The count is for each channel, hence twice as many values.
        _pending.assign(_pcm.begin(), _pcm.begin() + 2 * samples);
        _pending_at = 0;
        return true;
    }

    FilePtr _file;
    std::unique_ptr<ac3::Ac3FrameDecoder> _decoder;
    ac3::WorkPlanes _work;
    std::vector<uint8_t> _frame;
    std::vector<int16_t> _pcm, _pending;
    size_t _pending_at = 0;
    int _fscod = -1;
    bool _drained = false;
};

// Every other format libsndfile reads.
class TSndfileDecoder : public TSourceDecoder {
public:
    static std::unique_ptr<TSndfileDecoder> Open(const std::string& path) {
        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        if (f == nullptr) return nullptr;
        auto d = std::make_unique<TSndfileDecoder>();
        // Handed over before the checks below, so that the destructor closes the file when they
        // refuse it.
        d->_file = f;
        d->Rate = info.samplerate;
        d->Channels = info.channels;
        d->Frames = info.frames;
        SF_FORMAT_INFO format{};
        format.format = info.format & SF_FORMAT_TYPEMASK;
        // sf_command returns 0 on success. A type it cannot name still gets a general description.
        d->Format = sf_command(f, SFC_GET_FORMAT_INFO, &format, sizeof format) == 0 ? format.name : "audio";
        if (d->Rate < 1000 || d->Channels < 1 || d->Frames <= 0) return nullptr;
        return d;
    }
    ~TSndfileDecoder() override {
        if (_file != nullptr) sf_close(_file);
    }
    size_t Read(int16_t* out, size_t frames) override {
        _samples.resize(frames * size_t(Channels));
        // Counts frames, not single samples, and converts to 16 bits whatever the file stores.
        const sf_count_t got = sf_readf_short(_file, _samples.data(), sf_count_t(frames));
        if (got <= 0) return 0;
        ToStereo(_samples.data(), Channels, size_t(got), out);
        return size_t(got);
    }
    void Rewind() override { sf_seek(_file, 0, SEEK_SET); }

private:
    SNDFILE* _file = nullptr;
    std::vector<int16_t> _samples;
};

// The order matters, and each decoder opens the file anew. A compressed wave file is refused by
// the first for its tag, by the second for its RIFF mark and by the third for the lack of a sync
// word, and so reaches libsndfile.
std::unique_ptr<TSourceDecoder> OpenDecoder(const std::string& path) {
    if (auto d = TWaveDecoder::Open(path)) return d;
    if (auto d = TMpegAudioDecoder::Open(path)) return d;
    if (auto d = TAc3Decoder::Open(path)) return d;
    if (auto d = TSndfileDecoder::Open(path)) return d;
    return nullptr;
}

// The file's sound as CD audio: resampled to 44.1 kHz and cut or padded to the length that the
// file's own length gives.
class TCdAudioPipe {
public:
    explicit TCdAudioPipe(std::unique_ptr<TSourceDecoder> decoder) : _decoder(std::move(decoder)) {
        // Multiplies before dividing to keep the precision and rounds down: 96001 frames at 48 kHz
        // give 88200.
        _total_frames = _decoder->Frames * kCdRate / _decoder->Rate;
        Rewind();
    }

    int64_t TotalBytes() const { return _total_frames * kCdFrameBytes; }
    const TSourceDecoder& Decoder() const { return *_decoder; }

    // Brings decoder, filter input and output count back to the start together.
    void Rewind() {
        _decoder->Rewind();
        _resampler.SetUpForQuality(10000, double(kCdRate) / _decoder->Rate, 2);
        _history = size_t(_resampler.HistoryLength());
        _input.assign(2 * _history, 0);  // silence before the start
        // The read point starts behind the silent history. It counts frames, while _input counts
        // samples, two to a frame. It never falls below _history, because the filter looks that
        // far back.
        _read = _history;
        _source_done = false;
        _out_frames = 0;
    }

    // Frames of CD audio into `out`; 0 at the end.
    size_t Read(int16_t* out, size_t frames) {
        // Holds the output to the promised length, so a decoder that would give more is cut and a
        // request at the end returns 0.
        frames = size_t(std::min<int64_t>(int64_t(frames), _total_frames - _out_frames));
        size_t written = 0;
        while (written < frames) {
            size_t n;
            // A source already at 44.1 kHz bypasses the filter, and its samples pass unchanged.
            if (_decoder->Rate == kCdRate) {
                n = _decoder->Read(out + 2 * written, frames - written);
                if (n == 0) {  // the decoder gave less than it promised
                    std::fill(out + 2 * written, out + 2 * frames, 0);
                    n = frames - written;
                }
            } else {
                n = Resample(out + 2 * written, frames - written);
            }
            written += n;
        }
        _out_frames += int64_t(written);
        return written;
    }

    // Skips `frames` frames of output.
    void Skip(int64_t frames) {
        // The sound is decoded and dropped, as the source decoders have no seek but a rewind, so
        // the cost grows with the distance.
        std::vector<int16_t> scratch(2 * 4096);
        while (frames > 0) {
            const size_t n = Read(scratch.data(), size_t(std::min<int64_t>(frames, 4096)));
            if (n == 0) break;
            frames -= int64_t(n);
        }
    }
    int64_t Position() const { return _out_frames * kCdFrameBytes; }

private:
    // Collects enough source frames, then runs the filter over them. It may make fewer frames than
    // asked; the loop in Read then calls again for the rest.
    size_t Resample(int16_t* out, size_t frames) {
        const size_t look_ahead = size_t(_resampler.LookAhead());
        // Enough input behind the read point for the whole request and the filter's look-ahead.
        const size_t need = size_t(double(frames) * _decoder->Rate / kCdRate) + look_ahead + 2;
        while (Available() < need && !_source_done) {
            // Must run before the old size is taken, since it moves the samples to the front of
            // the buffer.
            Compact();
            const size_t old = _input.size();
            _input.resize(old + 2 * 4096);
            const size_t got = _decoder->Read(_input.data() + old, 4096);
            _input.resize(old + 2 * got);
            // Silence is added once, so that the filter can still reach the last real samples,
            // which need input after them.
            if (got == 0) {
                _source_done = true;
                _input.resize(_input.size() + 2 * (look_ahead + 2), 0);  // silence after the end
            }
        }
        int32_t wanted = int32_t(frames);
        int32_t available = int32_t(Available());
        // Works on both variables in place; what is left in wanted is the number of frames that
        // Process is asked to make.
        _resampler.Count(wanted, available);
        if (wanted <= 0) {
            // The source ended early: the rest is silence.
            std::fill(out, out + 2 * frames, 0);
            return frames;
        }
        const int32_t consumed = _resampler.Process(_input.data() + 2 * _read, out, wanted);
        // Advances by source frames, not by the output frames that the function returns.
        _read += size_t(consumed);
        return size_t(wanted);
    }

    size_t Available() const { return _input.size() / 2 - _read; }

    // Keeps the filter's history before the read point and drops what lies before it.
    void Compact() {
        // Waits for more than 65536 spent frames, because each erase moves the whole rest of the
        // buffer. With a history of 100 and the read point at 70000, 69900 frames go and the read
        // point becomes 100.
        if (_read <= _history + 65536) return;
        const size_t from = _read - _history;
        _input.erase(_input.begin(), _input.begin() + ptrdiff_t(2 * from));
        _read -= from;
    }

    std::unique_ptr<TSourceDecoder> _decoder;
    audioconv::Resampler _resampler;
    std::vector<int16_t> _input;
    size_t _read = 0;
    size_t _history = 0;
    bool _source_done = false;
    int64_t _total_frames = 0;
    int64_t _out_frames = 0;
};

// Adapts whole frames to byte requests: a frame that a request splits is kept in _carry, and
// _carry_at marks its first byte not yet delivered. The pipe's position can therefore be up to 3
// bytes ahead of the caller's.
class TAudioFile : public ComObject<IAudioFile, IStream> {
public:
    TAudioFile(std::u16string name, std::unique_ptr<TSourceDecoder> decoder)
        : _name(std::move(name)), _pipe(std::move(decoder)) {}

    HRESULT GetFileName(BSTR* value) override {
        *value = AllocBstr(_name);
        return S_OK;
    }
    HRESULT GetSourceRate(LONG* value) override {
        *value = _pipe.Decoder().Rate;
        return S_OK;
    }
    HRESULT GetSourceChannels(LONG* value) override {
        *value = _pipe.Decoder().Channels;
        return S_OK;
    }
    HRESULT GetAudioValue(LONG* value) override {
        *value = LONG(_pipe.TotalBytes() / kCdFrameBytes * 1000 / kCdRate);
        return S_OK;
    }
    HRESULT GetFormatName(BSTR* value) override {
        *value = AllocBstr(Utf8ToUtf16(_pipe.Decoder().Format));
        return S_OK;
    }
    HRESULT Rewind() override {
        _pipe.Rewind();
        return S_OK;
    }
    HRESULT GetInfo(TAudioFileInfo* info) override {
        if (info == nullptr) return E_POINTER;
        info->CdBytes = ULONG(_pipe.TotalBytes());
        info->SourceRate = _pipe.Decoder().Rate;
        info->SourceChannels = _pipe.Decoder().Channels;
        info->SourceFrames = _pipe.Decoder().Frames;
        return S_OK;
    }

    // IStream: the CD audio bytes in order.
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
        try {
            auto* out = static_cast<uint8_t*>(buffer);
            ULONG done = 0;
            // A byte count that splits a frame keeps the frame's rest for the next call.
            while (done < size && _carry_at < _carry.size()) out[done++] = _carry[_carry_at++];
            // Whole frames through a buffer of samples: the caller's bytes need not lie on a
            // sample's boundary, least of all after a split frame's rest.
            for (size_t frames = (size - done) / kCdFrameBytes; frames > 0 && !_frames_ended;) {
                const size_t want = std::min(frames, _frames.size() / 2);
                const size_t n = _pipe.Read(_frames.data(), want);
                std::memcpy(out + done, _frames.data(), n * kCdFrameBytes);
                done += ULONG(n * kCdFrameBytes);
                frames -= n;
                if (n < want) _frames_ended = true;
            }
            if (done < size && !_frames_ended) {
                int16_t frame[2];
                if (_pipe.Read(frame, 1) == 1) {
                    std::memcpy(_carry.data(), frame, kCdFrameBytes);
                    _carry_at = 0;
                    while (done < size && _carry_at < _carry.size()) out[done++] = _carry[_carry_at++];
                }
            }
            if (read != nullptr) *read = done;
            return done == size ? S_OK : S_FALSE;
        } catch (const std::exception&) {
            if (read != nullptr) *read = 0;
            return STG_E_READFAULT;
        }
    }
    HRESULT Write(const void*, ULONG, ULONG* written) override {
        if (written != nullptr) *written = 0;
        return STG_E_ACCESSDENIED;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        const int64_t here = _pipe.Position() - int64_t(_carry.size() - _carry_at);
        int64_t target = origin == STREAM_SEEK_SET ? move.QuadPart
                         : origin == STREAM_SEEK_CUR ? here + move.QuadPart
                                                      : _pipe.TotalBytes() + move.QuadPart;
        if (target < 0) return STG_E_INVALIDFUNCTION;
        target = std::min(target, _pipe.TotalBytes());
        if (target != here) {
            if (target < here) _pipe.Rewind();
            _carry_at = _carry.size();
            _frames_ended = false;
            _pipe.Skip(target / kCdFrameBytes - _pipe.Position() / kCdFrameBytes);
            const int64_t rest = target % kCdFrameBytes;
            if (rest != 0) {
                int16_t frame[2];
                _pipe.Read(frame, 1);
                std::memcpy(_carry.data(), frame, kCdFrameBytes);
                _carry_at = size_t(rest);
            }
        }
        if (position != nullptr) position->QuadPart = ULONGLONG(target);
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* stat, DWORD) override {
        if (stat == nullptr) return E_POINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = ULONGLONG(_pipe.TotalBytes());
        return S_OK;
    }
    HRESULT Clone(IStream** stream) override {
        if (stream != nullptr) *stream = nullptr;
        return E_NOTIMPL;
    }

private:
    std::u16string _name;
    TCdAudioPipe _pipe;
    std::vector<int16_t> _frames = std::vector<int16_t>(2 * 4096);
    std::array<uint8_t, kCdFrameBytes> _carry{};
    size_t _carry_at = kCdFrameBytes;
    bool _frames_ended = false;
};

class TAudioReaderObject : public ComObject<IAudioReader> {
public:
    HRESULT CanRead(const OLECHAR* file_name, VARIANT_BOOL* value) override {
        *value = ToVariantBool(OpenDecoder(Utf16ToUtf8(BstrText(file_name))) != nullptr);
        return S_OK;
    }
    HRESULT GetOutputFormat(LONG* rate, LONG* channels, LONG* bits) override {
        *rate = kCdRate;
        *channels = 2;
        *bits = 16;
        return S_OK;
    }
    HRESULT OpenFile(const OLECHAR* file_name, IAudioFile** file) override {
        if (file == nullptr) return E_POINTER;
        *file = nullptr;
        const std::u16string name = BstrText(file_name);
        const std::string path = Utf16ToUtf8(name);
        // Only a regular file: a device or a pipe named in a project could be endless.
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return STG_E_FILENOTFOUND;
        if (!S_ISREG(st.st_mode)) return STG_E_ACCESSDENIED;
        auto decoder = OpenDecoder(path);
        if (!decoder) return kUnknownFormat;
        if (decoder->Frames / decoder->Rate * kCdRate * kCdFrameBytes > kMostCdBytes) return STG_E_MEDIUMFULL;
        auto* made = new TAudioFile(name, std::move(decoder));
        made->AddRef();
        *file = made;
        return S_OK;
    }
};

const ClassEntry kClasses[] = {{CLSID_AudioReader, "AudioReader", CreatePlain<TAudioReaderObject>}};
const ModuleRecord kModule{"AudioReader.dll", kClasses, {}};

}  // namespace

const ModuleRecord& AudioReaderModule() { return kModule; }

HRESULT CreateAudioReader(IAudioReader** reader) {
    HRESULT hr = CoCreateInstance(CLSID_AudioReader, nullptr, CLSCTX_INPROC_SERVER, IAudioReader::kIid,
                                  reinterpret_cast<void**>(reader));
    if (hr == REGDB_E_CLASSNOTREG)
        hr = CreateInstance(&kModule, CLSID_AudioReader, nullptr, IAudioReader::kIid, reinterpret_cast<void**>(reader));
    return hr;
}

}  // namespace fw::disc::content

/*
 * Encodes synthetic PCM and checks the AC-3 frames that come out, both through the stream encoder
 * and by commands to the core beneath it. Encode runs a whole stream, feeding, collecting and then
 * draining, and Encoded cuts the bytes into frames; ReadHeader then decodes just enough of a frame
 * to show block switching, coupling and rematrixing. State carries from frame to frame, so tests
 * of signal decisions look at a later frame than the first, whose opening block is short after a
 * reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "common/interfaces/mpeg_codec.h"
#include "filters/ac3/ac3_tables.h"
#include "filters/ac3/encoder/ac3_encoder_core.h"
#include "filters/ac3/encoder/ac3_stream_encoder.h"
#include "support/instruction_sets.h"

namespace fw::ac3enc {
namespace {

// Reads the fields of a frame in AC-3 byte order, most significant bit first.
class Bits {
public:
    // Keeps only the pointer, with no length, so the caller must keep the data alive and read no
    // further than it goes.
    explicit Bits(const uint8_t* data) : _data(data) {}
    uint32_t Get(int n) {
        uint32_t v = 0;
        // The upper bits of the position pick the byte and the low three the bit, counted from the
        // top: position 10 is byte 1, shifted right by 5. The position moves on with each bit, so
        // fields must be read in stream order.
        for (int i = 0; i < n; ++i, ++_pos) v = v << 1 | ((_data[_pos >> 3] >> (7 - (_pos & 7))) & 1);
        return v;
    }
    int Position() const { return _pos; }

private:
    const uint8_t* _data;
    int _pos = 0;
};

// Fields a frame doesn't carry keep their zero from ReadHeader, except compr, which is -1 when
// absent because 0 is a valid gain word. blksw has room for the five full-bandwidth channels; the
// LFE channel has no such flag.
struct Header {
    int fscod, frmsizecod, bsid, acmod, lfeon, dialnorm, compr;
    int blksw[5], cplinu, rematstr, rematflg[4];
};

// The bit stream information and the start of block 0 of one frame.
Header ReadHeader(const uint8_t* frame) {
    // AC-3 fields have no fixed offsets: each optional one shifts all that follow, so even the
    // fields nobody checks must be read past in order.
    Header h{};
    Bits b(frame);
    EXPECT_EQ(b.Get(16), 0x0B77u);
    // crc1, checked separately over the whole range it covers.
    b.Get(16);
    h.fscod = int(b.Get(2));
    h.frmsizecod = int(b.Get(6));
    h.bsid = int(b.Get(5));
    b.Get(3);
    h.acmod = int(b.Get(3));
    // Modes with a centre or surround channel carry mix levels, and 2/0 carries a surround flag
    // instead. Mode 2 has neither bit 0 nor bit 2 set, so at most one kind of field is present and
    // the order of these tests doesn't matter.
    if (h.acmod == 2) b.Get(2);
    if ((h.acmod & 1) && h.acmod != 1) b.Get(2);
    if (h.acmod & 4) b.Get(2);
    h.lfeon = int(b.Get(1));
    h.dialnorm = int(b.Get(5));
    h.compr = b.Get(1) ? int(b.Get(8)) : -1;
    EXPECT_EQ(b.Get(1), 0u);  // langcode
    EXPECT_EQ(b.Get(1), 0u);  // audprodie
    // Dual mono repeats dialnorm and compr for its second channel. The last two bits are flags for
    // further optional fields, which this reader takes to be absent.
    if (h.acmod == 0) {
        b.Get(5);
        if (b.Get(1)) b.Get(8);
        b.Get(2);
    }
    b.Get(5);  // copyright, original, time codes, addbsie
    const int nfchans = ac3::kChannelsOfMode[h.acmod];
    for (int c = 0; c < nfchans; ++c) h.blksw[c] = int(b.Get(1));
    // The dither flags, one per channel, followed by the optional dynamic range word, which dual
    // mono has twice.
    for (int c = 0; c < nfchans; ++c) b.Get(1);
    if (b.Get(1)) b.Get(8);
    if (h.acmod == 0 && b.Get(1)) b.Get(8);
    EXPECT_EQ(b.Get(1), 1u);  // cplstre in block 0
    h.cplinu = int(b.Get(1));
    if (h.cplinu) return h;  // coupling is never used in 2/0, so what follows is not needed
    // Without coupling a 2/0 frame has four rematrixing bands. The flags are present only if
    // rematstr is 1, so a nonzero flag also proves that a strategy was sent.
    if (h.acmod == 2) {
        h.rematstr = int(b.Get(1));
        for (int band = 0; band < 4 && h.rematstr; ++band) h.rematflg[band] = int(b.Get(1));
    }
    return h;
}

// Takes the data as big-endian words. Run over a stretch that includes its own check word, the
// result is 0 when the stretch is intact.
uint16_t Crc(const uint8_t* data, int words) {
    uint16_t crc = 0;
    for (int i = 0; i < words; ++i) crc = ac3::CrcWord(crc, uint16_t(data[2 * i] << 8 | data[2 * i + 1]));
    return crc;
}

// Interleaved 16-bit PCM of `channels` channels made by `sample(channel, index)`.
template <typename F>
std::vector<BYTE> Pcm(int channels, int frames, F sample) {
    std::vector<BYTE> pcm(size_t(channels) * frames * 2);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            // Full scale is 32768, but the largest 16-bit value is 32767, so the upper clamp stops
            // one step short of 1.0; without it, 1.0 would wrap to -32768. A sample of 0.5 becomes
            // 16384, stored as the bytes 0x00 0x40.
            const int v = std::lround(std::clamp(sample(c, i), -1.0, 32767.0 / 32768) * 32768);
            pcm[2 * (size_t(i) * channels + c)] = BYTE(v);
            pcm[2 * (size_t(i) * channels + c) + 1] = BYTE(v >> 8);
        }
    return pcm;
}

struct Encoded {
    HRESULT init;
    std::vector<std::vector<uint8_t>> frames;

    // Cuts written bytes into frames by the size each frame's header gives.
    void Add(const BYTE* data, LONG bytes) {
        while (bytes >= 6) {
            // Byte 4 follows the sync word and crc1 and holds the rate code in its top two bits
            // and the size code in the other six. FrameWords counts 16-bit words, hence the
            // doubling.
            const LONG size = LONG(ac3::FrameWords(data[4] >> 6, data[4] & 0x3F)) * 2;
            // A size of 0 would leave the loop running forever, and one beyond the remaining bytes
            // would read past the buffer.
            ASSERT_GT(size, 0);
            ASSERT_LE(size, bytes);
            frames.emplace_back(data, data + size);
            data += size;
            bytes -= size;
        }
        EXPECT_EQ(bytes, 0);
    }
};

// Returns the Init result along with the frames, so tests for refused settings use it too and find
// no frames. Parameters are set before Init, which judges the bit rate against the format.
Encoded Encode(const std::vector<BYTE>& pcm, int channels, LONG bit_rate,
               Ac3StreamEncoder::Kind kind = Ac3StreamEncoder::Kind::kFiveOne, DWORD rate = 48000, LONG dual = 0) {
    Ac3StreamEncoder encoder(kind);
    encoder.SetParam(kCmdAc3BitRate, bit_rate);
    encoder.SetParam(kCmdAc3DualMono, dual);
    WAVEFORMATEX in{1, WORD(channels), rate, rate * channels * 2, WORD(channels * 2), 16, 0};
    WAVEFORMATEX out = in;
    out.wFormatTag = kWaveFormatAc3;
    Encoded result{encoder.Init(&in, sizeof in, &out, sizeof out, 0), {}};
    if (FAILED(result.init)) return result;
    // 3840 bytes is the largest AC-3 frame, 1920 words, so any single frame fits.
    std::vector<BYTE> buffer(3840);
    // Both are carried from call to call, so each Transform goes on where the last one stopped.
    LONG position = 0, length = LONG(pcm.size());
    for (;;) {
        LONG written = 0;
        const HRESULT hr = encoder.Transform(pcm.data(), &position, &length, buffer.data(), &written,
                                             LONG(buffer.size()), nullptr);
        // An ASSERT can't be used in a function that returns a value, so the failure is recorded
        // here and the return below ends the loop.
        EXPECT_FALSE(FAILED(hr));
        if (FAILED(hr)) return result;
        result.Add(buffer.data(), written);
        // Any other success code means there is more to fetch, and the buffer can be reused
        // because Add has already copied its frames.
        if (hr == S_STREAM_NEED_INPUT) break;
    }
    LONG written = 0;
    // Null input is the drain call, which turns leftover samples into a last frame. Input that
    // ends on a frame boundary adds none, so four frames of PCM give exactly four coded frames.
    EXPECT_EQ(encoder.Transform(nullptr, nullptr, nullptr, buffer.data(), &written, LONG(buffer.size()), nullptr),
              S_OK);
    result.Add(buffer.data(), written);
    return result;
}

TEST(Ac3EncoderCore, RefusesModesAndRatesOutsideItsTable) {
    Ac3EncoderCore core;
    std::vector<double> samples(1536 * 6);
    double* slots[6];
    int16_t strides[6];
    for (int s = 0; s < 6; ++s) {
        // The channels are interleaved: each slot starts at its own channel's first sample and
        // steps over six values.
        slots[s] = samples.data() + s;
        strides[s] = 6;
    }
    std::vector<uint16_t> out(1920);
    struct Case {
        uint16_t mode, rate;
        uint32_t status;
    };
    // The rate code sits from bit 9 upwards. A refusal shows in the upper half of the status,
    // while the lower half stays 0x300. The third row asks for sample rate code 3, which AC-3
    // reserves; the last is the one accepted, stereo at 192 kbit/s.
    const Case cases[] = {
        {3, 14 << 9, 0x00020300},                 // 3/0
        {1 | kModeLfe, 4 << 9, 0x00060300},       // LFE without 3/2
        {7 | (3 << kModeFscodShift), 14 << 9, 0x00040300},
        {7, 8 << 9, 0x00030300},                  // 3/2 at 128 kbit/s
        {2, 15 << 9, 0x00030300},                 // stereo at 448 kbit/s
        {2, 10 << 9, 0x00000300},
    };
    for (const Case& c : cases) {
        CoreParams p;
        p.samples = slots;
        p.strides = strides;
        p.mode = c.mode;
        p.output = out.data();
        p.rate = c.rate;
        const CoreResult r = core.Command(kCommandEncode, &p, 77);
        EXPECT_EQ(r.status, c.status) << c.mode << " " << c.rate;
        EXPECT_EQ(r.value, 77u);
        ASSERT_NE(r.descriptor, nullptr);
        // 192000 bit/s for 32 ms is 6144 bits, or 384 words. A refused command still returns a
        // descriptor, but with no words in it.
        EXPECT_EQ(r.descriptor->words, (c.status >> 16) ? 0 : 384);
    }
    EXPECT_EQ(core.Command(kCommandReset, nullptr, 0).status, 0x300u);
    EXPECT_EQ(core.Command(5, nullptr, 0).status, 0xFFFFFFFFu);
    CoreParams p;
    // The 9 placed in the upper half of the command comes back in the upper half of the status.
    EXPECT_EQ(core.Command(kCommandEncode | (9u << 16), &p, 0).status, 0x00090300u);
}

// The analysis runs its channels side by side on vectors as wide as the processor has: stereo and
// 5.1 with clicks and noise give the same frames on each.
TEST(Ac3Encoder, MakesTheSameFramesOnEveryInstructionSet) {
    for (const int channels : {2, 6}) {
        SCOPED_TRACE(channels);
        const auto pcm = Pcm(channels, 1536 * 6, [&](int ch, int i) {
            // The clicks come every 2000 samples and a frame is 1536, so they land in different
            // blocks: at offset 0 of the first frame, 464 of the second and 928 of the third. The
            // peaks add up to 0.83, so nothing clips.
            const double click = i % 2000 < 6 ? 0.6 : 0.0;
            return 0.2 * std::sin(2 * M_PI * (300.0 + 170 * ch) * i / 48000) + 0.03 * std::sin(i * 2.1 + ch) + click;
        });
        test::ExpectTheSameOnEveryInstructionSet<std::vector<std::vector<uint8_t>>>(
            [&] { return Encode(pcm, channels, channels == 2 ? 192000 : 384000).frames; });
    }
}

TEST(Ac3Encoder, FramesHaveTheTableSizeSyncWordsAndValidCrcs) {
    struct Case {
        int channels;
        LONG rate;
        int acmod, frame_bytes, cplinu;
    };
    const Case cases[] = {{6, 384000, 7, 1536, 1}, {5, 448000, 7, 1792, 1}, {2, 192000, 2, 768, 0},
                          {1, 64000, 1, 256, 0}};
    for (const Case& c : cases) {
        const auto pcm = Pcm(c.channels, 1536 * 4, [&](int ch, int i) {
            return 0.3 * std::sin(2 * M_PI * (200.0 + 150 * ch) * i / 48000) + 0.05 * std::sin(i * 1.3 + ch);
        });
        const Encoded e = Encode(pcm, c.channels, c.rate);
        ASSERT_EQ(e.init, S_OK);
        ASSERT_EQ(e.frames.size(), 4u);
        for (size_t i = 0; i < e.frames.size(); ++i) {
            const auto& f = e.frames[i];
            ASSERT_EQ(int(f.size()), c.frame_bytes);
            const Header h = ReadHeader(f.data());
            EXPECT_EQ(h.bsid, 4);
            EXPECT_EQ(h.dialnorm, 31);
            EXPECT_EQ(h.acmod, c.acmod);
            EXPECT_EQ(h.lfeon, c.channels == 6 ? 1 : 0);
            // The first block after a reset is short everywhere, so it cannot couple.
            if (i > 0) {
                EXPECT_EQ(h.cplinu, c.cplinu);
            }
            const int words = c.frame_bytes / 2;
            // crc1 covers the first five eighths of the frame: for 768 words that is 96 + 384 =
            // 480. Both checks start after the sync word, which is why each length is one word
            // less.
            const int words58 = words / 8 + words / 2;
            EXPECT_EQ(Crc(f.data() + 2, words58 - 1), 0) << "crc1";
            // This run takes in the first part again, which leaves 0 if crc1 holds, so the result
            // depends on the remaining words and crc2.
            EXPECT_EQ(Crc(f.data() + 2, words - 1), 0) << "crc2";
        }
    }
}

// Silent coefficients still take bits at high offsets, so the search stops below the top of its
// range; with the whole frame to spend it lands high all the same.
TEST(Ac3Encoder, SilenceTakesAHighOffsetAndNoCompression) {
    const Encoded e = Encode(std::vector<BYTE>(1536 * 6 * 2), 6, 384000);
    ASSERT_EQ(e.frames.size(), 1u);
    // 0xFF rather than -1 shows that the word is present. In AC-3's coding it is a gain of 31/32,
    // about -0.28 dB.
    EXPECT_EQ(ReadHeader(e.frames[0].data()).compr, 0xFF);
    // Encode's encoder is gone once it returns, so the frame is made again here with an encoder
    // whose core can be asked for its offset.
    Ac3StreamEncoder encoder(Ac3StreamEncoder::Kind::kFiveOne);
    encoder.SetParam(kCmdAc3BitRate, 384000);
    WAVEFORMATEX in{1, 6, 48000, 48000 * 12, 12, 16, 0};
    WAVEFORMATEX out = in;
    out.wFormatTag = kWaveFormatAc3;
    ASSERT_EQ(encoder.Init(&in, 18, &out, 18, 0), S_OK);
    std::vector<BYTE> pcm(1536 * 12), frame(3840);
    LONG position = 0, length = LONG(pcm.size()), written = 0;
    EXPECT_EQ(encoder.Transform(pcm.data(), &position, &length, frame.data(), &written, 3840, nullptr),
              S_STREAM_NEED_INPUT);
    EXPECT_EQ(written, 1536);
    EXPECT_GE(encoder.Core().CsnrOffset(), 32);
}

TEST(Ac3Encoder, ShortBlocksFollowAClickAndRematrixingFollowsIdenticalChannels) {
    // Silence, then a click in the third quarter of the first block of the second frame.
    const auto click = Pcm(2, 1536 * 3, [](int ch, int i) { return ch == 0 && i == 1536 + 170 ? 0.9 : 0.0; });
    const Encoded e = Encode(click, 2, 192000);
    ASSERT_EQ(e.frames.size(), 3u);
    const Header c = ReadHeader(e.frames[1].data());
    EXPECT_EQ(c.blksw[0], 1);
    // The second channel is silent throughout, so a switch here would mean that one channel's
    // transient affected the other.
    EXPECT_EQ(c.blksw[1], 0);
    EXPECT_EQ(ReadHeader(e.frames[2].data()).blksw[0], 0);
    // Identical channels: every band rematrixed once the hysteresis allows.
    const auto same = Pcm(2, 1536 * 3, [](int, int i) { return 0.4 * std::sin(2 * M_PI * 3000.0 * i / 48000); });
    const Encoded s = Encode(same, 2, 192000);
    ASSERT_EQ(s.frames.size(), 3u);
    const Header h = ReadHeader(s.frames[1].data());
    EXPECT_EQ(h.rematstr, 1);
    // Left equals right, so their difference is empty and coding sum and difference saves bits in
    // all four bands.
    EXPECT_EQ(h.rematflg[0] + h.rematflg[1] + h.rematflg[2] + h.rematflg[3], 4);
    // Opposite polarity: M is empty, so again rematrixed.
    const auto opposite = Pcm(2, 1536 * 3, [](int ch, int i) {
        return (ch ? -0.4 : 0.4) * std::sin(2 * M_PI * 3000.0 * i / 48000);
    });
    const Header o = ReadHeader(Encode(opposite, 2, 192000).frames[1].data());
    EXPECT_EQ(o.rematflg[0] + o.rematflg[1] + o.rematflg[2] + o.rematflg[3], 4);
}

TEST(Ac3Encoder, TransientsSwitchOnlyTheirOwnBlock) {
    Ac3EncoderCore core;
    std::vector<double> samples(1536 * 5);
    // The sixth slot stays null because mode 7 without the LFE flag has five channels.
    double* slots[6] = {};
    int16_t strides[6] = {5, 5, 5, 5, 5, 5};
    for (int s = 0; s < 5; ++s) slots[s] = samples.data() + s;
    std::vector<uint16_t> out(1920);
    CoreParams p;
    p.samples = slots;
    p.strides = strides;
    p.mode = 7;
    p.output = out.data();
    p.rate = 14 << 9;
    // Every call uses the same 1536 samples of tone, 14.08 cycles, so successive frames join with
    // a phase step of just 0.08 cycle. A click_at of -100 matches no index and leaves the click
    // out.
    auto frame_with = [&](int click_at) {
        for (int i = 0; i < 1536; ++i)
            for (int c = 0; c < 5; ++c)
                samples[i * 5 + c] = 0.2 * std::sin(2 * M_PI * 440.0 * (i + 1536) / 48000 + c) +
                                     (c == 3 && i >= click_at && i < click_at + 8 ? 0.7 : 0.0);
        return core.Command(kCommandEncode, &p, 0).status;
    };
    // Frames sent only to move the core past its state after a reset; the third is the first one
    // read.
    ASSERT_EQ(frame_with(-100), 0x300u);
    ASSERT_EQ(frame_with(-100), 0x300u);
    // The frame words are native here; read them in AC-3 byte order.
    auto read = [&] {
        std::vector<uint8_t> bytes(768 * 2);
        for (int i = 0; i < 768; ++i) {
            bytes[2 * i] = uint8_t(out[i] >> 8);
            bytes[2 * i + 1] = uint8_t(out[i]);
        }
        return ReadHeader(bytes.data());
    };
    ASSERT_EQ(frame_with(-100), 0x300u);
    Header h = read();
    // The steady tone is the baseline: with no block switched here, a switch in the next frame can
    // only come from the click.
    for (int c = 0; c < 5; ++c) EXPECT_EQ(h.blksw[c], 0) << c;
    EXPECT_EQ(h.cplinu, 1);
    // A click in Ls in block 0: only Ls switches there.
    ASSERT_EQ(frame_with(170), 0x300u);
    h = read();
    EXPECT_EQ(h.blksw[3], 1);
    EXPECT_EQ(h.blksw[0] + h.blksw[1] + h.blksw[2] + h.blksw[4], 0);
    EXPECT_EQ(h.cplinu, 1);  // the other four still couple
}

TEST(Ac3StreamEncoder, DrainsLeftoverSamplesAsOneRepeatedFrame) {
    const auto pcm = Pcm(2, 100, [](int ch, int i) { return (ch ? -0.25 : 0.25) * (i + 1) / 100.0; });
    const Encoded e = Encode(pcm, 2, 192000);
    // 100 samples never fill a frame during the loop, so the one frame comes from the drain call,
    // at the full 768 bytes.
    ASSERT_EQ(e.frames.size(), 1u);
    EXPECT_EQ(e.frames[0].size(), 768u);
}

TEST(Ac3StreamEncoder, HoldsAFrameUntilTheOutputHasRoomAndAppendsFrames) {
    Ac3StreamEncoder encoder(Ac3StreamEncoder::Kind::kFiveOne);
    ASSERT_EQ(encoder.SetParam(kCmdAc3BitRate, 192000), S_OK);
    ASSERT_EQ(encoder.SetParam(kCmdAc3WordOrder, 1), S_OK);
    WAVEFORMATEX in{1, 2, 48000, 192000, 4, 16, 0};
    WAVEFORMATEX out = in;
    out.wFormatTag = kWaveFormatAc3;
    // The last argument is where the frame count starts: it reads 5 before any frame is delivered
    // and 7 after two.
    ASSERT_EQ(encoder.Init(&in, 18, &out, 18, 5), S_OK);
    int in_bytes = 0, out_bytes = 0;
    ASSERT_EQ(encoder.GetInfo(&in_bytes, nullptr, &out_bytes, nullptr), S_OK);
    EXPECT_EQ(in_bytes, 1536 * 4);
    EXPECT_EQ(out_bytes, 768);
    const auto pcm = Pcm(2, 1536 * 2, [](int, int i) { return 0.1 * std::sin(i * 0.05); });
    std::vector<BYTE> small(100), large(4000);
    LONG position = 0, length = LONG(pcm.size()), written = 0;
    int64_t total = 0;
    // 100 bytes can't take a 768-byte frame. The input for it is consumed all the same and the
    // frame is held, so the position moves on while the bytes written and the count don't.
    EXPECT_EQ(encoder.Transform(pcm.data(), &position, &length, small.data(), &written, 100, &total),
              S_STREAM_OUTPUT_READY);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(position, 1536 * 4);
    EXPECT_EQ(total, 5);
    // Delivers the held frame first, then encodes the second one behind it in the same buffer.
    EXPECT_EQ(encoder.Transform(pcm.data(), &position, &length, large.data(), &written, 4000, &total),
              S_STREAM_NEED_INPUT);
    EXPECT_EQ(written, 2 * 768);
    EXPECT_EQ(total, 7);
    // Little-endian words: the sync word's bytes swapped, in both frames.
    EXPECT_EQ(large[0], 0x77);
    EXPECT_EQ(large[1], 0x0B);
    EXPECT_EQ(large[768], 0x77);
    EXPECT_EQ(large[769], 0x0B);
}

TEST(Ac3StreamEncoder, RefusesWhatItCannotCode) {
    const std::vector<BYTE> pcm(1536 * 4);
    // The two error codes separate the causes: E_INVALIDARG for a bit rate the channel count can't
    // have, E_STREAM_INVALIDARG for a format that is refused outright.
    EXPECT_EQ(Encode(pcm, 2, 448000).init, E_INVALIDARG);
    EXPECT_EQ(Encode(pcm, 1, 80000).init, E_INVALIDARG);
    EXPECT_EQ(Encode(pcm, 2, 192000, Ac3StreamEncoder::Kind::kFiveOne, 44100).init, E_STREAM_INVALIDARG);
    EXPECT_EQ(Encode(pcm, 3, 384000).init, E_STREAM_INVALIDARG);
    Ac3StreamEncoder encoder(Ac3StreamEncoder::Kind::kFiveOne);
    EXPECT_EQ(encoder.SetParam(kCmdAc3SurroundMode, 3), E_STREAM_INVALIDARG);
    EXPECT_EQ(encoder.SetParam(9999, 1), E_STREAM_INVALIDARG);
    int bytes = 0;
    // Sizes and output depend on the format, so both calls are refused until Init has succeeded.
    EXPECT_EQ(encoder.GetInfo(&bytes, nullptr, nullptr, nullptr), E_STREAM_WRONG_STATE);
    BYTE out[8];
    LONG written = 0;
    EXPECT_EQ(encoder.Transform(nullptr, nullptr, nullptr, out, &written, 8, nullptr), E_STREAM_WRONG_STATE);
}

TEST(Ac3StreamEncoder, TheTwoChannelEncoderTakesWiderRatesAndSampleRates) {
    const auto pcm = Pcm(2, 1536 * 10, [](int ch, int i) { return 0.3 * std::sin(2 * M_PI * (500.0 + ch * 200) * i / 44100); });
    const Encoded st = Encode(pcm, 2, 448000, Ac3StreamEncoder::Kind::kTwoChannel);
    ASSERT_EQ(st.init, S_OK);
    EXPECT_EQ(st.frames[0].size(), 1792u);
    // 44.1 kHz frames alternate between the two sizes of their code to keep the rate.
    const Encoded cd = Encode(pcm, 2, 192000, Ac3StreamEncoder::Kind::kTwoChannel, 44100);
    ASSERT_EQ(cd.init, S_OK);
    size_t bytes = 0;
    for (const auto& f : cd.frames) {
        const Header h = ReadHeader(f.data());
        EXPECT_EQ(h.fscod, 1);
        // The size code in the header must name the length actually written, since a decoder finds
        // the next frame by it.
        EXPECT_EQ(int(f.size()), int(ac3::FrameWords(1, h.frmsizecod)) * 2);
        bytes += f.size();
    }
    // Total bits over the playing time: each frame lasts 1536 / 44100 s whatever its size.
    const double rate = bytes * 8.0 * 44100 / (1536.0 * cd.frames.size());
    EXPECT_NEAR(rate, 192000, 1000);
    const Encoded mono = Encode(Pcm(1, 1536, [](int, int i) { return std::sin(i * 0.01) * 0.2; }), 1, 256000,
                                Ac3StreamEncoder::Kind::kTwoChannel, 32000);
    ASSERT_EQ(mono.init, S_OK);
    EXPECT_EQ(ReadHeader(mono.frames[0].data()).fscod, 2);
    // Six channels are refused at Init, so it doesn't matter that the samples were made for two.
    EXPECT_EQ(Encode(pcm, 6, 384000, Ac3StreamEncoder::Kind::kTwoChannel).init, E_STREAM_INVALIDARG);
}

}  // namespace
}  // namespace fw::ac3enc

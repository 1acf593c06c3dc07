/*
 * Tests the layer II audio encoder at two levels: as a transform called directly, and as a filter
 * with samples run through it. In the transform tests Layer2 and PcmWaveFormat build the two
 * formats for Init, Tone makes the PCM, and EncodeAll turns it into one byte stream to measure,
 * compare or hand to ffmpeg. Init has to succeed before Process is called. One test swaps the
 * registered encoder library for fake functions that share g_write and g_seen, then puts the real
 * one back. The filter tests look at the sizes, times and media types that come out of the output
 * pin.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/interfaces/layer2_library.h"
#include "common/interfaces/mpeg_codec.h"
#include "components/layer2/layer2_module.h"
#include "filters/mpeg/audio/audio_encoder_filter.h"
#include "platform/graph/uuids.h"
#include "support/run_tool.h"
#include "../encoder/encoder_fixtures.h"

namespace fw::mpeg {
namespace {

namespace fs = std::filesystem;

// Builds the output format for Init. The 22 in cbSize is the size of the MPEG fields that follow
// WAVEFORMATEX: 40 bytes less 18. The block size and byte rate stay zero.
MPEG1WAVEFORMAT Layer2(int rate, int channels, int bit_rate, WORD mode, WORD flags = 0) {
    MPEG1WAVEFORMAT f{};
    f.wfx.wFormatTag = 0x50;
    f.wfx.nChannels = WORD(channels);
    f.wfx.nSamplesPerSec = DWORD(rate);
    f.wfx.cbSize = 22;
    f.fwHeadLayer = 2;
    f.dwHeadBitrate = DWORD(bit_rate);
    f.fwHeadMode = mode;
    f.fwHeadFlags = flags;
    return f;
}

// Interleaved sine PCM; `samples` counts per channel. Channel c gets (c + 1) times `hz`, so 440
// gives 440 Hz left and 880 Hz right, and the sides differ. The peak of 12000 stays well inside 16
// bits.
std::vector<int16_t> Tone(int samples, int channels, int rate, double hz) {
    std::vector<int16_t> pcm(size_t(samples * channels));
    for (int i = 0; i < samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            pcm[size_t(i * channels + c)] = int16_t(12000 * std::sin(2 * M_PI * hz * (c + 1) * i / rate));
        }
    }
    return pcm;
}

// The returned pointer holds its own reference from QueryInterface, so the encoder lives on when
// the local filter pointer goes.
ComPtr<tlvnSeqCD::IStreamTrans> NewTransform() {
    ComPtr<IBaseFilter> filter = test::NewEncoder(CLSID_TalverneMpaEncoder);
    ComPtr<tlvnSeqCD::IStreamTrans> transform;
    EXPECT_EQ(filter->QueryInterface(tlvnSeqCD::IStreamTrans::kIid, transform.ReleaseAndGetVoidAddress()), S_OK);
    return transform;
}

// Encodes `pcm` in one call and flushes; the frames' bytes.
std::vector<uint8_t> EncodeAll(tlvnSeqCD::IStreamTrans* t, const std::vector<int16_t>& pcm) {
    std::vector<uint8_t> stream;
    std::vector<uint8_t> out(4096);
    // Both count bytes, two for each 16-bit value. Process updates them, while `bytes` stays the
    // same on every pass, so `position` is what carries the progress.
    LONG position = 0, length = LONG(pcm.size() * 2);
    const auto* bytes = reinterpret_cast<const BYTE*>(pcm.data());
    for (;;) {
        LONG used = 0;
        int64_t frames = 0;
        const HRESULT hr = t->Process(bytes, &position, &length, out.data(), &used, LONG(out.size()), &frames);
        // Each call writes from the start of `out`, so its bytes are appended before the next call
        // overwrites them.
        stream.insert(stream.end(), out.begin(), out.begin() + used);
        // Both "output ready" codes ask for another call, even the one that says the input is used
        // up. Any other result ends the loop, an error too, which callers then notice as a wrong
        // stream size.
        if (hr != S_STREAM_OUTPUT_READY && hr != S_STREAM_OUTPUT_READY_INPUT_DONE) break;
    }
    LONG used = 0;
    int64_t frames = 0;
    // Null input is the flush: samples short of a whole frame come out here, padded to a full one.
    EXPECT_EQ(t->Process(nullptr, nullptr, nullptr, out.data(), &used, LONG(out.size()), &frames), S_OK);
    stream.insert(stream.end(), out.begin(), out.begin() + used);
    return stream;
}

// A layer II frame holds 1152 samples for each channel, so it takes 1152 * 2 channels * 2 bytes =
// 4608 bytes of PCM and gives 144 * 192000 / 48000 = 576 bytes.
TEST(AudioEncoder, FortyEightKilohertzAt192kGivesFramesOf576Bytes) {
    auto t = NewTransform();
    const WAVEFORMATEX in = PcmWaveFormat(48000, 16, 2);
    const MPEG1WAVEFORMAT out = Layer2(48000, 2, 192000, kMpaJointStereo);
    ASSERT_EQ(t->Init(&in, sizeof in, &out, sizeof out, 0), S_OK);
    // `variable` starts at -1, so the 0 expected below must have been written by GetInfo.
    int pcm_bytes = 0, zero = -1, frame = 0, variable = -1;
    ASSERT_EQ(t->GetInfo(&pcm_bytes, &zero, &frame, &variable), S_OK);
    EXPECT_EQ(pcm_bytes, 4608);
    EXPECT_EQ(frame, 576);
    EXPECT_EQ(variable, 0);
    const std::vector<uint8_t> stream = EncodeAll(t.Get(), Tone(1152 * 10, 2, 48000, 440));
    ASSERT_EQ(stream.size(), 576u * 10);
    // At 48 kHz the frame size divides evenly, so a header must stand at every multiple of 576.
    for (size_t at = 0; at < stream.size(); at += 576) {
        EXPECT_EQ(stream[at], 0xFF);
        // The mask drops the protection bit, so a frame passes with or without a CRC.
        EXPECT_EQ(stream[at + 1] & 0xFE, 0xFC);  // MPEG-1 layer II
    }
}

// 1000 samples are 152 short of a frame, yet the flush must give a full 576 bytes.
TEST(AudioEncoder, AThousandSamplesGiveOnePaddedFrame) {
    auto t = NewTransform();
    const WAVEFORMATEX in = PcmWaveFormat(48000, 16, 2);
    const MPEG1WAVEFORMAT out = Layer2(48000, 2, 192000, kMpaStereo);
    ASSERT_EQ(t->Init(&in, sizeof in, &out, sizeof out, 0), S_OK);
    const std::vector<uint8_t> stream = EncodeAll(t.Get(), Tone(1000, 2, 48000, 440));
    EXPECT_EQ(stream.size(), 576u);
}

// A stand-in library that keeps the PCM it was given, to see what the core stages.
std::vector<int16_t> g_seen;
// Set by FakeInit because FakeEncode isn't handed the callback; an encode before an init would
// call through null.
audrel::WriteCallback g_write = nullptr;
// Reports 1152 samples to a frame, which tells the core how much PCM to stage for one FakeEncode
// call.
int FakeInit(audrel::WriteCallback write, const uint32_t*, const audrel::ParameterBlock*, int32_t* samples, int32_t) {
    g_write = write;
    *samples = 1152;
    return 0;
}
// Replaces g_seen on each call, so it holds the latest frame only. The four bytes it writes make
// the output size a count of calls: 4 bytes means one frame was encoded.
int FakeEncode(const audrel::EncodeSetup*, const audrel::PcmFrame* pcm, audrel::WorkArea*) {
    g_seen.assign(pcm->pcm, pcm->pcm + pcm->samples * pcm->channels);
    const uint8_t frame[4] = {0xFF, 0xFD, 0, 0};
    const int32_t length = 4;
    g_write(frame, &length);
    return 0;
}
int FakeClose(const audrel::ParameterBlock*) { return 0; }

TEST(AudioEncoder, PadsTheLastFrameByRepeatingItsLastSampleFrame) {
    // Static, as is the record below, so both outlive the time they are registered.
    static const NamedEntry entries[] = {
        {"audrel_init", reinterpret_cast<FARPROC>(&FakeInit)},
        {"audrel_encode", reinterpret_cast<FARPROC>(&FakeEncode)},
        {"audrel_close", reinterpret_cast<FARPROC>(&FakeClose)},
    };
    static const ModuleRecord fake{audrel::kLibraryFile, {}, entries};
    auto t = NewTransform();
    // The swap falls between NewTransform and Init, so that Init already meets the fake functions.
    UnregisterModule(audrel::LibraryModule());
    RegisterModule(fake);
    const WAVEFORMATEX in = PcmWaveFormat(48000, 16, 2);
    const MPEG1WAVEFORMAT out = Layer2(48000, 2, 192000, kMpaStereo);
    ASSERT_EQ(t->Init(&in, sizeof in, &out, sizeof out, 0), S_OK);
    // 2000 values are 1000 stereo sample frames; the last one, number 999, holds 1998 and 1999.
    std::vector<int16_t> pcm(2000);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(i);
    EXPECT_EQ(EncodeAll(t.Get(), pcm).size(), 4u);
    ASSERT_EQ(g_seen.size(), 2304u);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), g_seen.begin()));
    // Sample frames 1000 to 1151 are the 152 padded ones, and each must repeat that last pair
    // rather than hold silence.
    for (size_t frame = 1000; frame < 1152; ++frame) {
        EXPECT_EQ(g_seen[frame * 2], 1998);
        EXPECT_EQ(g_seen[frame * 2 + 1], 1999);
    }
    UnregisterModule(fake);
    RegisterModule(audrel::LibraryModule());
}

// Interleaves two encoders with different tones to show that they share no state. At 44.1 kHz and
// 224 kbit/s a frame would be 731.4 bytes, so lengths vary from frame to frame, and mixed-up
// bookkeeping would show as well as mixed-up sound.
TEST(AudioEncoder, TwoEncodersAtOnceGiveTheBytesOfOneAlone) {
    const WAVEFORMATEX in = PcmWaveFormat(44100, 16, 2);
    const MPEG1WAVEFORMAT out = Layer2(44100, 2, 224000, kMpaJointStereo, 8);
    const std::vector<int16_t> a = Tone(1152 * 20, 2, 44100, 300);
    const std::vector<int16_t> b = Tone(1152 * 20, 2, 44100, 1700);
    std::vector<uint8_t> alone;
    {
        auto t = NewTransform();
        ASSERT_EQ(t->Init(&in, sizeof in, &out, sizeof out, 0), S_OK);
        alone = EncodeAll(t.Get(), a);
    }
    auto first = NewTransform();
    auto second = NewTransform();
    ASSERT_EQ(first->Init(&in, sizeof in, &out, sizeof out, 0), S_OK);
    ASSERT_EQ(second->Init(&in, sizeof in, &out, sizeof out, 0), S_OK);
    // Frame by frame in turn, so that each call of one falls between calls of the other.
    std::vector<uint8_t> together, other;
    std::vector<uint8_t> buffer(4096);
    for (size_t frame = 0; frame < 20; ++frame) {
        for (auto* pair : {&a, &b}) {
            auto* t = pair == &a ? first.Get() : second.Get();
            auto* sink = pair == &a ? &together : &other;
            // `position` is an offset from the start of the PCM, while `length` counts what is
            // available from there: frame 2 starts at 9216 and still has length 4608.
            LONG position = LONG(frame * 4608), length = 4608, used = 0;
            int64_t frames = 0;
            t->Process(reinterpret_cast<const BYTE*>(pair->data()), &position, &length, buffer.data(), &used,
                       LONG(buffer.size()), &frames);
            sink->insert(sink->end(), buffer.begin(), buffer.begin() + used);
        }
    }
    LONG used = 0;
    int64_t frames = 0;
    // Only the first encoder is flushed, since its bytes alone are compared.
    first->Process(nullptr, nullptr, nullptr, buffer.data(), &used, LONG(buffer.size()), &frames);
    together.insert(together.end(), buffer.begin(), buffer.begin() + used);
    // Without this, two empty streams would count as equal.
    ASSERT_FALSE(alone.empty());
    EXPECT_EQ(together, alone);
}

TEST(AudioEncoder, RatesFollowTheModeAndStoredIndicesOutsideTheTableAreRefused) {
    ComPtr<IBaseFilter> filter = test::NewEncoder(CLSID_TalverneMpaEncoder);
    ComPtr<IGetSetParam> params;
    ASSERT_EQ(filter->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(params->SetParam(Cmd_MpaMode, kMpaSingleChannel), S_OK);
    // 224000 is refused under single channel but accepted under joint stereo below, so the mode
    // has to be set before the rate.
    EXPECT_EQ(params->SetParam(Cmd_MpaBitrate, 224000), E_STREAM_INVALIDARG);
    EXPECT_EQ(params->SetParam(Cmd_MpaBitrate, 48000), S_OK);
    ASSERT_EQ(params->SetParam(Cmd_MpaMode, kMpaJointStereo), S_OK);
    EXPECT_EQ(params->SetParam(Cmd_MpaBitrate, 224000), S_OK);
    EXPECT_EQ(params->SetParam(Cmd_MpaMode, 3), E_STREAM_INVALIDARG);
    EXPECT_EQ(params->SetParam(1299, 0), E_STREAM_INVALIDARG);
    ComPtr<IWaveToMPA> wave;
    ASSERT_EQ(filter->QueryInterface(IWaveToMPA::kIid, wave.ReleaseAndGetVoidAddress()), S_OK);
    LONG value = 0;
    ASSERT_EQ(wave->Get(1, &value), S_OK);
    // The refused mode and the unknown parameter id must have left the rate as it was.
    EXPECT_EQ(value, 224000);

    ComPtr<IPersistStream> persist;
    ASSERT_EQ(filter->QueryInterface(IPersistStream::kIid, persist.ReleaseAndGetVoidAddress()), S_OK);
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()), S_OK);
    const uint8_t bad[12] = {14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    ULONG written = 0;
    stream->Write(bad, sizeof bad, &written);
    LARGE_INTEGER zero{};
    // Write leaves the position at the end. Without the seek Load would find nothing to read, and
    // would fail for the wrong reason.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_TRUE(FAILED(persist->Load(stream.Get())));
    // A refused Load must not have replaced the current rate.
    ASSERT_EQ(wave->Get(1, &value), S_OK);
    EXPECT_EQ(value, 224000);
}

TEST(AudioEncoder, FfmpegDecodesTheToneAtTheRateAndModeSet) {
    FW_REQUIRE_FFMPEG();
    auto t = NewTransform();
    const WAVEFORMATEX in = PcmWaveFormat(32000, 16, 1);
    const MPEG1WAVEFORMAT out = Layer2(32000, 1, 96000, kMpaSingleChannel);
    ASSERT_EQ(t->Init(&in, sizeof in, &out, sizeof out, 0), S_OK);
    const std::vector<int16_t> tone = Tone(32000, 1, 32000, 1000);
    const std::vector<uint8_t> stream = EncodeAll(t.Get(), tone);
    const fs::path file = fs::temp_directory_path() / "tone.mp2";
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before ffprobe opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    const std::string info = fw::test::RunTool({"ffprobe", "-v", "error", "-show_entries",
                                                "stream=codec_name,sample_rate,channels,bit_rate", "-of",
                                                "default=noprint_wrappers=1", file.string()})
                                 .output;
    EXPECT_NE(info.find("codec_name=mp2"), std::string::npos) << info;
    EXPECT_NE(info.find("sample_rate=32000"), std::string::npos) << info;
    EXPECT_NE(info.find("channels=1"), std::string::npos) << info;
    EXPECT_NE(info.find("bit_rate=96000"), std::string::npos) << info;
    const fs::path raw = fs::temp_directory_path() / "tone.raw";
    ASSERT_TRUE(fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-f", "s16le", raw.string()}).ok());
    std::ifstream decoded_in(raw, std::ios::binary);
    // Room beyond the input's length, since the last frame is padded: 32000 samples need 28
    // frames, which is 32256 samples. The vector is then cut to what was read.
    std::vector<int16_t> decoded(tone.size() + 4096);
    decoded_in.read(reinterpret_cast<char*>(decoded.data()), std::streamsize(decoded.size() * 2));
    decoded.resize(size_t(decoded_in.gcount() / 2));
    // The tone's energy survives: the decoded level is within 1 dB of the input's.
    auto rms = [](const int16_t* p, size_t n) {
        double sum = 0;
        for (size_t i = 0; i < n; ++i) sum += double(p[i]) * p[i];
        return std::sqrt(sum / double(n));
    };
    // The level is measured over samples 4000 to 19999, so that many must exist.
    ASSERT_GT(decoded.size(), 20000u);
    // Skipping 4000 samples keeps the codec's start-up out of the measure. The 16000 samples cover
    // 500 whole periods of the 1 kHz tone, so the decoder's delay hardly changes the level.
    const double ratio = rms(decoded.data() + 4000, 16000) / rms(tone.data() + 4000, 16000);
    EXPECT_NEAR(20 * std::log10(ratio), 0.0, 1.0);
}

// A slot is taken by Init, not by creation: the extra transform can be created, but its Init
// fails. Releasing one open encoder frees its slot, and the same transform can then be
// initialised, so the failed Init must leave it usable.
TEST(AudioEncoder, TheEleventhOpenEncoderFindsNoSlot) {
    const WAVEFORMATEX in = PcmWaveFormat(48000, 16, 2);
    const MPEG1WAVEFORMAT out = Layer2(48000, 2, 192000, kMpaJointStereo);
    std::vector<ComPtr<tlvnSeqCD::IStreamTrans>> open;
    for (int i = 0; i < kEncoderSlots; ++i) {
        open.push_back(NewTransform());
        ASSERT_EQ(open.back()->Init(&in, sizeof in, &out, sizeof out, 0), S_OK) << i;
    }
    auto eleventh = NewTransform();
    EXPECT_EQ(eleventh->Init(&in, sizeof in, &out, sizeof out, 0), E_STREAM_FAIL);
    open.pop_back();
    EXPECT_EQ(eleventh->Init(&in, sizeof in, &out, sizeof out, 0), S_OK);
}

}  // namespace
}  // namespace fw::mpeg

namespace fw::mpeg {
namespace {

// Wraps the PCM format in a media type; the sample size is one sample frame, 4 bytes for 16-bit
// stereo.
CMediaType PcmType(int rate, int channels) {
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    const WAVEFORMATEX f = PcmWaveFormat(DWORD(rate), 16, WORD(channels));
    std::memcpy(mt.AllocFormatBuffer(sizeof f), &f, sizeof f);
    mt.SetSampleSize(f.nBlockAlign);
    return mt;
}

TEST(AudioEncoderFilter, DeliversWholeFramesStampedFromTheSamplesAndTheInputTimes) {
    ComPtr<IBaseFilter> filter = test::NewEncoder(CLSID_TalverneMpaEncoder);
    const std::vector<int16_t> tone = Tone(48000, 2, 48000, 440);
    std::vector<test::Chunk> chunks;
    // Chunks of 4000 sample frames, the first at 1 s.
    for (size_t at = 0; at < tone.size(); at += 8000) {
        test::Chunk c;
        const size_t n = std::min<size_t>(8000, tone.size() - at);
        c.bytes.resize(n * 2);
        std::memcpy(c.bytes.data(), tone.data() + at, n * 2);
        // at / 2 is the sample frame number, turned into 100 ns units and truncated: the second
        // chunk starts 833333 units after the first, not 833333.33.
        c.start = 10000000 + REFERENCE_TIME(at / 2) * 10000000 / 48000;
        chunks.push_back(std::move(c));
    }
    const test::Outcome out = test::RunThrough(filter.Get(), PcmType(48000, 2), std::move(chunks), MEDIATYPE_Audio);
    ASSERT_TRUE(out.completed);
    // 48000 samples make 41 frames and a padded last one.
    ASSERT_EQ(out.samples.size(), 42u);
    ASSERT_FALSE(out.types.empty());
    const auto* format = reinterpret_cast<const MPEG1WAVEFORMAT*>(out.types.front().Format());
    EXPECT_EQ(format->wfx.nBlockAlign, 576);
    EXPECT_EQ(format->fwHeadMode, kMpaJointStereo);
    EXPECT_TRUE(out.samples.front().discontinuity);
    for (size_t i = 0; i < out.samples.size(); ++i) {
        EXPECT_EQ(out.samples[i].bytes.size(), 576u);
        // Within the 100 ns that the input's truncated stamps move the anchor.
        EXPECT_NEAR(double(out.samples[i].start), 10000000.0 + double(i) * 240000, 1.0) << i;
        EXPECT_NEAR(double(out.samples[i].stop), 10000000.0 + double(i + 1) * 240000, 1.0) << i;
    }
}

TEST(AudioEncoderFilter, AMonoInputTakesSingleChannelAndARateItAllows) {
    ComPtr<IBaseFilter> filter = test::NewEncoder(CLSID_TalverneMpaEncoder);
    ComPtr<IGetSetParam> params;
    ASSERT_EQ(filter->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress()), S_OK);
    // Accepted while the mode is still the default one; the mono input must later bring it down to
    // 192000.
    ASSERT_EQ(params->SetParam(Cmd_MpaBitrate, 320000), S_OK);
    // No chunks are given, so the new mode and rate can't depend on any audio having arrived.
    const test::Outcome out = test::RunThrough(filter.Get(), PcmType(44100, 1), {}, MEDIATYPE_Audio);
    LONG mode = 0, rate = 0;
    params->GetParam(Cmd_MpaMode, &mode);
    params->GetParam(Cmd_MpaBitrate, &rate);
    EXPECT_EQ(mode, kMpaSingleChannel);
    EXPECT_EQ(rate, 192000);
    ASSERT_FALSE(out.types.empty());
    const auto* format = reinterpret_cast<const MPEG1WAVEFORMAT*>(out.types.front().Format());
    EXPECT_EQ(format->wfx.nBlockAlign, 1);  // frames of varying length at 44.1 kHz
}

}  // namespace
}  // namespace fw::mpeg

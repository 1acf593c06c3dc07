/*
 * Exercises the AC-3 encoder at filter level: which PCM types its input accepts, what a complete
 * run delivers, and how it treats a sample that brings its own media type. Each test makes its own
 * encoder, so no parameter or stream state carries over from one to the next. Where a test
 * streams, it sets the bit rate first. The last test runs no graph and calls the filter directly,
 * in the order streaming needs: types for both directions, StartStreaming, Receive, StopStreaming.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/interfaces/mpeg_codec.h"
#include "filters/ac3/encoder/ac3_encoder_filter.h"
#include "filters/mpeg/graph_fixtures.h"
#include "platform/graph/allocator.h"
#include "platform/graph/formats.h"
#include "platform/graph/media_type.h"

namespace fw::ac3enc {
namespace {

using fw::mpeg::test::Chunk;

// The tag, cbSize and copied length must agree, so one flag picks all three: tag 1, cbSize 0 and
// 18 bytes for plain PCM, or the extensible tag, cbSize 22 and the whole structure. Stereo at
// 48000 gives a block of 4 bytes and 192000 bytes per second.
CMediaType PcmType(WORD channels, DWORD rate, bool extensible = false) {
    CMediaType mt(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    WAVEFORMATEXTENSIBLE f{};
    f.Format = {WORD(extensible ? WAVE_FORMAT_EXTENSIBLE : 1), channels, rate, rate * channels * 2u,
                WORD(channels * 2), 16, WORD(extensible ? 22 : 0)};
    f.Samples.wValidBitsPerSample = 16;
    f.SubFormat = MEDIASUBTYPE_PCM;
    mt.SetFormat(reinterpret_cast<const BYTE*>(&f), extensible ? sizeof f : 18);
    return mt;
}

HRESULT Check(Ac3EncoderFilter* filter, const CMediaType& mt) { return filter->CheckInputType(&mt); }

ComPtr<Ac3EncoderFilter> NewEncoder(Ac3StreamEncoder::Kind kind = Ac3StreamEncoder::Kind::kFiveOne) {
    fw::mpeg::test::RegisterModules();
    ComPtr<IBaseFilter> filter;
    const HRESULT hr = (kind == Ac3StreamEncoder::Kind::kFiveOne ? CreateAc3EncoderFilter : CreateAc3StereoEncoderFilter)(
        nullptr, IBaseFilter::kIid, filter.ReleaseAndGetVoidAddress());
    EXPECT_EQ(hr, S_OK);
    return ComPtr<Ac3EncoderFilter>(static_cast<Ac3EncoderFilter*>(filter.Get()));
}

TEST(Ac3EncoderFilter, TakesOnlyWhatItCanCode) {
    auto encoder = NewEncoder();
    EXPECT_EQ(Check(encoder.Get(), PcmType(6, 48000)), S_OK);
    EXPECT_EQ(Check(encoder.Get(), PcmType(6, 48000, true)), S_OK);
    // Two channels fail here on the 44100 rate, three channels below on the count, so each refusal
    // tests one condition.
    EXPECT_EQ(Check(encoder.Get(), PcmType(2, 44100)), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(Check(encoder.Get(), PcmType(3, 48000)), VFW_E_TYPE_NOT_ACCEPTED);
    CMediaType out;
    EXPECT_EQ(encoder->GetMediaType(0, &out), E_UNEXPECTED);  // nothing connected
    auto stereo = NewEncoder(Ac3StreamEncoder::Kind::kTwoChannel);
    EXPECT_EQ(Check(stereo.Get(), PcmType(2, 44100)), S_OK);
    EXPECT_EQ(Check(stereo.Get(), PcmType(6, 48000)), VFW_E_TYPE_NOT_ACCEPTED);
    ComPtr<tlvnSeqCD::IStreamTrans> trans;
    ASSERT_EQ(encoder->QueryInterface(tlvnSeqCD::IStreamTrans::kIid, trans.ReleaseAndGetVoidAddress()), S_OK);
    LONG value = 0;
    // Nothing has been set on this encoder, so the values read here are the defaults.
    EXPECT_EQ(trans->GetParam(kCmdAc3BitRate, &value), S_OK);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(trans->GetParam(kCmdAc3DynRange, &value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(trans->ParseFormat(nullptr, nullptr, nullptr, nullptr, 0, 0), E_STREAM_FAIL);
}

TEST(Ac3EncoderFilter, DeliversOneFramePerSampleAtFrameTimes) {
    auto encoder = NewEncoder();
    ASSERT_EQ(encoder->SetParam(kCmdAc3BitRate, 384000), S_OK);
    // Three frames and 100 samples of six tones.
    const int samples = 1536 * 3 + 100;
    std::vector<uint8_t> pcm(size_t(samples) * 12);
    for (int i = 0; i < samples; ++i)
        for (int c = 0; c < 6; ++c) {
            const auto v = int16_t(std::lround(8000 * std::sin(2 * M_PI * (300.0 + 200 * c) * i / 48000)));
            std::memcpy(&pcm[(size_t(i) * 6 + c) * 2], &v, 2);
        }
    // The size works out at 12000 bytes, 1000 instants of six 16-bit channels, which is no
    // multiple of the 1536 samples in a frame.
    auto chunks = fw::mpeg::test::Chunks(pcm, 4000 * 12 / 12 * 3);
    chunks[0].start = 0;
    const auto outcome = fw::mpeg::test::RunThrough(encoder.Get(), PcmType(6, 48000), chunks, MEDIATYPE_Audio);
    ASSERT_TRUE(outcome.completed);
    // Three whole frames, and a fourth for the 100 samples left over at the end of the stream.
    ASSERT_EQ(outcome.samples.size(), 4u);
    for (size_t i = 0; i < outcome.samples.size(); ++i) {
        const auto& s = outcome.samples[i];
        // 384000 bit/s over 1536 samples at 48 kHz is 12288 bits, or 1536 bytes.
        EXPECT_EQ(s.bytes.size(), 1536u);
        EXPECT_EQ(s.bytes[0], 0x0B);
        EXPECT_EQ(s.bytes[1], 0x77);
        // A frame lasts 1536 / 48000 s = 32 ms, which is 320000 units of 100 ns, so frame 2 runs
        // from 640000 to 960000.
        EXPECT_EQ(s.start, REFERENCE_TIME(i) * 320000);
        EXPECT_EQ(s.stop, REFERENCE_TIME(i + 1) * 320000);
        EXPECT_EQ(s.discontinuity, i == 0);
    }
    ASSERT_FALSE(outcome.types.empty());
    const CMediaType& type = outcome.types[0];
    EXPECT_EQ(*type.Subtype(), MEDIASUBTYPE_DOLBY_AC3);
    WAVEFORMATEX f;
    std::memcpy(&f, type.Format(), 18);
    // 384000 bit/s in bytes; the block alignment below is the size of one coded frame.
    EXPECT_EQ(f.nAvgBytesPerSec, 48000u);
    EXPECT_EQ(f.nBlockAlign, 1536);
    EXPECT_EQ(f.nChannels, 6);
}

}  // namespace
}  // namespace fw::ac3enc

namespace fw::ac3enc {
namespace {

// A sample that carries the connection's own format, extensible or plain, is no format change;
// another rate is.
TEST(Ac3EncoderFilter, ComparesSampleTypesAsNormalisedFormats) {
    auto encoder = NewEncoder();
    ASSERT_EQ(encoder->SetParam(kCmdAc3BitRate, 192000), S_OK);
    ASSERT_NE(encoder->GetPin(0), nullptr);  // the pins, unconnected
    const CMediaType extensible = PcmType(2, 48000, true);
    ASSERT_EQ(encoder->SetMediaType(PINDIR_INPUT, &extensible), S_OK);
    CMediaType output = PcmType(2, 48000);
    output.SetSubtype(&MEDIASUBTYPE_DOLBY_AC3);
    ASSERT_EQ(encoder->SetMediaType(PINDIR_OUTPUT, &output), S_OK);
    ASSERT_EQ(encoder->StartStreaming(), S_OK);
    // 256 stereo instants, less than the 1536 that make a frame.
    std::vector<BYTE> pcm(4 * 256);
    auto* sample = new CMediaSample("sample", nullptr, nullptr, pcm.data(), LONG(pcm.size()));
    sample->AddRef();
    sample->SetActualDataLength(LONG(pcm.size()));
    sample->SetMediaType(const_cast<CMediaType*>(&extensible));
    // The type passes; with no output connected there is no buffer to fill.
    EXPECT_EQ(encoder->Receive(sample), E_FAIL);
    const CMediaType plain = PcmType(2, 48000);
    sample->SetMediaType(const_cast<CMediaType*>(&plain));
    EXPECT_EQ(encoder->Receive(sample), E_FAIL) << "the same format in a plain block";
    const CMediaType other = PcmType(2, 32000, true);
    sample->SetMediaType(const_cast<CMediaType*>(&other));
    EXPECT_EQ(encoder->Receive(sample), VFW_E_INVALIDMEDIATYPE);
    sample->Release();
    encoder->StopStreaming();
}

}  // namespace
}  // namespace fw::ac3enc

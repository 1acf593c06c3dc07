// The WAVE parser on the sound files that recorders and converters write: ffmpeg makes each kind,
// the parser hands the suite's filters 16-bit PCM, and its loudness over time is ffmpeg's own.

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "platform/graph/renderer.h"
#include "platform/multimedia/avi_splitter.h"
#include "support/file_parser_graph.h"
#include "support/sound_kinds.h"

namespace fw {
namespace {

constexpr CLSID kRecorderClsid{0x70E50011, 0x3333, 0x4444, {0x85, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x31}};

// Takes 16-bit PCM, mono or stereo, as the suite's sound filters do, and keeps it.
class PcmRecorder final : public CBaseRenderer {
public:
    PcmRecorder() : CBaseRenderer(kRecorderClsid, "recorder", nullptr, nullptr) {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
        if (mt->majortype != MEDIATYPE_Audio || mt->formattype != FORMAT_WaveFormatEx ||
            mt->cbFormat < sizeof(WAVEFORMATEX))
            return E_FAIL;
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
        return wave->wFormatTag == WAVE_FORMAT_PCM && wave->wBitsPerSample == 16 && wave->nChannels <= 2 ? S_OK
                                                                                                        : E_FAIL;
    }
    HRESULT SetMediaType(const CMediaType* mt) override {
        std::memcpy(&format, mt->pbFormat, sizeof format);
        return S_OK;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        std::lock_guard lock(mutex);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const size_t count = size_t(sample->GetActualDataLength()) / 2;
        const size_t at = samples.size();
        samples.resize(at + count);
        std::memcpy(samples.data() + at, data, count * 2);
        return S_OK;
    }
    std::mutex mutex;
    WAVEFORMATEX format{};
    std::vector<int16_t> samples;
};

TEST(WaveParser, EveryKindOfSoundFileReachesTheFiltersAsFfmpegReadsIt) {
    FW_REQUIRE_FFMPEG();
    for (const test::SoundKind& kind : test::kSoundKinds) {
        SCOPED_TRACE(kind.name);
        const auto file = test::MakeSound(kind);
        ComPtr<IBaseFilter> parser;
        ASSERT_EQ(S_OK, CreateWaveParser(nullptr, IBaseFilter::kIid, parser.ReleaseAndGetVoidAddress()));
        auto* recorder = new PcmRecorder;
        ComPtr<IBaseFilter> keep(recorder);
        test::FileParserGraph g = test::ConnectFileParser(file, parser.Get(), u"Wave Parser", recorder);
        ASSERT_EQ(S_OK, g.connect);
        test::RunGraphToEnd(g.graph.Get());
        const int channels = std::min(kind.channels, 2);
        EXPECT_EQ(recorder->format.nChannels, channels);
        EXPECT_EQ(recorder->format.nSamplesPerSec, DWORD(kind.rate));
        std::lock_guard lock(recorder->mutex);
        EXPECT_EQ(recorder->samples.size(), size_t(kind.rate) * channels);
        EXPECT_LT(test::LoudnessDifference(recorder->samples, test::DecodeWithFfmpeg(file, channels), channels,
                                           kind.rate),
                  0.2);
    }
}

}  // namespace
}  // namespace fw

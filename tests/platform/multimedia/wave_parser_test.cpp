// The WAVE parser on the sound files that recorders and converters write: ffmpeg makes each kind,
// the parser hands the suite's filters 16-bit PCM, and its loudness over time is ffmpeg's own.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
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
    // The size of the format block is checked before pbFormat is read as a WAVEFORMATEX. Refusing
    // everything but 16-bit mono or stereo forces the parser to convert any other kind before the
    // two can connect.
    HRESULT CheckMediaType(const CMediaType* mt) override {
        if (mt->majortype != MEDIATYPE_Audio || mt->formattype != FORMAT_WaveFormatEx ||
            mt->cbFormat < sizeof(WAVEFORMATEX))
            return E_FAIL;
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
        return wave->wFormatTag == WAVE_FORMAT_PCM && wave->wBitsPerSample == 16 && wave->nChannels <= 2 ? S_OK
                                                                                                        : E_FAIL;
    }
    // Relies on CheckMediaType having accepted the type, which guarantees enough bytes for the
    // copy. Anything that follows the basic structure is left out.
    HRESULT SetMediaType(const CMediaType* mt) override {
        std::memcpy(&format, mt->pbFormat, sizeof format);
        return S_OK;
    }
    // Appends the block to what came before. The count is in 16-bit values, not frames, so 400
    // bytes of stereo add 200 values for 100 frames.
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
    // Guards samples, which the graph's streaming thread fills while the test thread may look at
    // them.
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
        // Owns the recorder for the rest of the iteration. The plain pointer beside it is needed
        // to reach format and samples, which IBaseFilter does not expose.
        ComPtr<IBaseFilter> keep(recorder);
        test::FileParserGraph g = test::ConnectFileParser(file, parser.Get(), u"Wave Parser", recorder);
        ASSERT_EQ(S_OK, g.connect);
        test::RunGraphToEnd(g.graph.Get());
        // Files with more than two channels are expected to arrive as stereo: 6 channels become 2,
        // and 1 stays 1.
        const int channels = std::min(kind.channels, 2);
        EXPECT_EQ(recorder->format.nChannels, channels);
        EXPECT_EQ(recorder->format.nSamplesPerSec, DWORD(kind.rate));
        std::lock_guard lock(recorder->mutex);
        // Each file holds one second, so 44100 Hz stereo must give 88200 values, with none lost or
        // added at the end.
        EXPECT_EQ(recorder->samples.size(), size_t(kind.rate) * channels);
        // Compares loudness over time rather than single values, so small differences in decoding
        // or mixing do not fail the test.
        EXPECT_LT(test::LoudnessDifference(recorder->samples, test::DecodeWithFfmpeg(file, channels), channels,
                                           kind.rate),
                  0.2);
    }
}

// A WAVE file of a second of silence with the header's format fields as given.
std::filesystem::path WriteWave(const std::string& name, WORD tag, WORD channels, WORD bits, WORD align) {
    // The data length follows bits and not align: 16-bit stereo has 8000 * 2 * 2 = 32000 bytes
    // whichever block size the case declares.
    const DWORD rate = 8000, data = rate * channels * (bits / 8);
    std::vector<BYTE> file;
    // Writes the low byte first, as RIFF requires: 0x1234 in 2 bytes becomes 34 12.
    const auto put = [&file](DWORD value, int bytes) {
        for (int b = 0; b < bytes; ++b)
            file.push_back(BYTE(value >> (8 * b)));
    };
    const auto id = [&file](const char* code) { file.insert(file.end(), code, code + 4); };
    // The RIFF size counts what follows it: the WAVE mark, the format chunk's 8-byte header and
    // 16-byte body, the data chunk's header and the data. For 32000 bytes of data it is 32036.
    id("RIFF"), put(4 + 8 + 16 + 8 + data, 4), id("WAVE");
    id("fmt "), put(16, 4), put(tag, 2), put(channels, 2), put(rate, 4), put(rate * align, 4);
    put(align, 2), put(bits, 2);
    id("data"), put(data, 4);
    // The added bytes are zero, which is silence in both 16-bit PCM and floating point.
    file.resize(file.size() + data);
    const auto path = test::ProcessHome().Root() / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    // The stream is closed when the function returns, so the file is complete before the caller
    // opens it.
    return path;
}

// A PCM sample may lie left-justified in more bytes than it needs, up to four, and is then read as a
// sample of its share of the block; floating point fills its share.
TEST(WaveParser, RefusesAnUncompressedHeaderWhoseBlockIsNotOneSampleOfEachChannel) {
    // Each channel's share is align / channels and must be a whole number of bytes that holds the
    // sample. At 20 bits stereo, 6 / 2 = 3 bytes is enough; at 24 bits, 10 / 2 = 5 is over the
    // limit of four. A block of 3 or 999 does not divide by two, nor 4 by nine. A 32-bit float
    // needs exactly 4, so 2 and 8 are both refused.
    const struct {
        const char* name;
        WORD tag, channels, bits, align;
        bool taken;
    } cases[] = {
        {"stereo16.wav", WAVE_FORMAT_PCM, 2, 16, 4, true},
        {"stereo16-align1.wav", WAVE_FORMAT_PCM, 2, 16, 1, false},
        {"stereo16-align3.wav", WAVE_FORMAT_PCM, 2, 16, 3, false},
        {"stereo16-align999.wav", WAVE_FORMAT_PCM, 2, 16, 999, false},
        {"nine16-align4.wav", WAVE_FORMAT_PCM, 9, 16, 4, false},
        {"mono24-align4.wav", WAVE_FORMAT_PCM, 1, 24, 4, true},
        {"mono12.wav", WAVE_FORMAT_PCM, 1, 12, 2, true},
        {"stereo16-align8.wav", WAVE_FORMAT_PCM, 2, 16, 8, true},
        {"stereo20-align6.wav", WAVE_FORMAT_PCM, 2, 20, 6, true},
        {"stereo24-align10.wav", WAVE_FORMAT_PCM, 2, 24, 10, false},
        {"mono16-align1.wav", WAVE_FORMAT_PCM, 1, 16, 1, false},
        {"float-align2.wav", WAVE_FORMAT_IEEE_FLOAT, 1, 32, 2, false},
        {"float-align8.wav", WAVE_FORMAT_IEEE_FLOAT, 1, 32, 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = WriteWave(c.name, c.tag, c.channels, c.bits, c.align);
        ComPtr<IBaseFilter> parser;
        ASSERT_EQ(S_OK, CreateWaveParser(nullptr, IBaseFilter::kIid, parser.ReleaseAndGetVoidAddress()));
        auto* recorder = new PcmRecorder;
        ComPtr<IBaseFilter> keep(recorder);
        const test::FileParserGraph g = test::ConnectFileParser(file, parser.Get(), u"Wave Parser", recorder);
        // The recorder takes nothing but 16-bit PCM, so for the 20- and 24-bit cases a connection
        // also shows that the parser offers a converted format.
        EXPECT_EQ(c.taken, SUCCEEDED(g.connect));
    }
}

}  // namespace
}  // namespace fw

// The video decoder filter in real graphs, judged against ffmpeg's decode of the same streams.

#include "filters/mpeg/video_decoder_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "common/codec/video_stream.h"
#include "components/colour/colour_module.h"
#include "filters/mpeg/codec_module.h"
#include "graph_fixtures.h"
#include "video_stream_fixtures.h"

namespace fw::mpeg {
namespace {

using test::Chunk;
using test::RecordingRenderer;
using test::VideoFixture;

// 400000 units of 100 nanoseconds are 40 ms, one frame at 25 frames a second.
constexpr REFERENCE_TIME kFrame = 400000;

// Encoded on first use and then shared by the tests that follow, since encoding is slow. It is
// const: a test that needs other bytes alters a copy.
const VideoFixture& InterlacedPal() {
    static const VideoFixture fixture = test::MakeVideo(
        "pal", 720, 576, 25, "-c:v mpeg2video -g 12 -bf 2 -b:v 6M -flags +ilme+ildct -top 1");
    return fixture;
}

// The MPEG-1 counterpart, smaller and with a different GOP length, built once in the same way.
const VideoFixture& Mpeg1Cif() {
    static const VideoFixture fixture = test::MakeVideo("cif", 352, 288, 20, "-c:v mpeg1video -g 9 -bf 2 -b:v 1.5M");
    return fixture;
}

ComPtr<IBaseFilter> NewDecoder() { return test::NewFilter(CLSID_TalverneMpeg2Decoder); }

using test::Outcome;

// A test passes its own decoder when settings must be made before the graph is connected;
// otherwise a fresh one is used.
Outcome Decode(const CMediaType& input, std::vector<Chunk> chunks, ComPtr<IBaseFilter> decoder = nullptr) {
    if (!decoder) decoder = NewDecoder();
    return test::RunThrough(decoder.Get(), input, std::move(chunks), MEDIATYPE_Video);
}

// Reads the format block in place. The caller must know that it holds a VIDEOINFOHEADER2, and the
// type must outlive the reference.
const VIDEOINFOHEADER2& PictureOf(const CMediaType& type) {
    return *reinterpret_cast<const VIDEOINFOHEADER2*>(type.Format());
}

// Every delivered picture against ffmpeg's, in order.
void ExpectMatchesFfmpeg(const Outcome& run, const VideoFixture& fixture, size_t first = 0, double min_psnr = 45) {
    ASSERT_GE(run.samples.size(), first + fixture.luma.size());
    for (size_t i = 0; i < fixture.luma.size(); ++i) {
        const auto& seen = run.samples[first + i];
        // YUY2 takes two bytes a pixel, 829440 for 720 x 576. The size is checked first because
        // the luma is then read through a bare pointer.
        ASSERT_EQ(seen.bytes.size(), size_t(fixture.width) * fixture.height * 2) << "picture " << i;
        const auto luma = test::LumaOfYuy2(seen.bytes.data(), fixture.width, fixture.height, 2 * fixture.width);
        // 45 dB means a mean squared error of about 2 on the scale of 0 to 255: room for rounding
        // in the transform, but not for a wrong picture.
        EXPECT_GT(test::Psnr(luma, fixture.luma[i]), min_psnr) << "picture " << i;
    }
}

TEST(VideoDecoderFilter, DeliversEveryPictureOnTheFrameGridAndTheLastAtTheEnd) {
    for (const VideoFixture* fixture : {&InterlacedPal(), &Mpeg1Cif()}) {
        SCOPED_TRACE(fixture->width);
        // The fixtures are static objects, so comparing addresses tells which one this is.
        const bool mpeg2 = fixture == &InterlacedPal();
        // Pieces of 4096 bytes cut the stream without regard to pictures or start codes, so the
        // decoder has to join them again.
        const Outcome run = Decode(test::MpegVideoType(fixture->stream, mpeg2), test::Chunks(fixture->stream, 4096));
        ASSERT_TRUE(run.completed);
        // The count includes the last reference picture, which a decoder holds back for reordering
        // until the stream ends.
        ASSERT_EQ(run.samples.size(), fixture->luma.size());
        for (size_t i = 0; i < run.samples.size(); ++i) {
            EXPECT_EQ(run.samples[i].start, REFERENCE_TIME(i) * kFrame) << "picture " << i;
            // Each picture stops exactly where the next one starts, so there are no gaps and no
            // overlaps.
            EXPECT_EQ(run.samples[i].stop, REFERENCE_TIME(i + 1) * kFrame) << "picture " << i;
        }
        EXPECT_TRUE(run.samples.front().discontinuity);
        ExpectMatchesFfmpeg(run, *fixture);
    }
}

TEST(VideoDecoderFilter, AStreamStartingAtAGroupTakesTheSequenceHeaderOfItsType) {
    const VideoFixture& fixture = InterlacedPal();
    const uint8_t group[4] = {0x00, 0x00, 0x01, 0xB8};
    const auto at = std::search(fixture.stream.begin(), fixture.stream.end(), group, group + 4);
    ASSERT_NE(at, fixture.stream.end());
    // Everything before the first group is gone, the sequence header with it. The type below is
    // still made from the full stream, so it is the one place where the header can be found.
    const std::vector<uint8_t> headless(at, fixture.stream.end());
    const Outcome run = Decode(test::MpegVideoType(fixture.stream, true), test::Chunks(headless, 4096));
    ASSERT_TRUE(run.completed);
    ExpectMatchesFfmpeg(run, fixture);
}

TEST(VideoDecoderFilter, AWordSwappedStreamDecodesTheSame) {
    const VideoFixture& fixture = InterlacedPal();
    std::vector<uint8_t> swapped = fixture.stream;
    // Filled up with zeros to whole words of four bytes: 10 bytes become 13 / 4 * 4 = 12.
    swapped.resize((swapped.size() + 3) / 4 * 4, 0);
    for (size_t at = 0; at < swapped.size(); at += 4) {
        // The two swaps reverse the four bytes of a word, so a start code 00 00 01 B3 at a word
        // boundary reads B3 01 00 00.
        std::swap(swapped[at], swapped[at + 3]);
        std::swap(swapped[at + 1], swapped[at + 2]);
    }
    // Both runs get the same type, with its header in normal order, so the decoder has to notice
    // the swapping from the data.
    const CMediaType type = test::MpegVideoType(fixture.stream, true);
    const Outcome plain = Decode(type, test::Chunks(fixture.stream, 8192));
    const Outcome reversed = Decode(type, test::Chunks(swapped, 8192));
    ASSERT_EQ(reversed.samples.size(), plain.samples.size());
    for (size_t i = 0; i < plain.samples.size(); ++i) {
        // The bytes must be equal, not merely close, because the same decoder made both.
        EXPECT_EQ(reversed.samples[i].bytes, plain.samples[i].bytes) << "picture " << i;
        EXPECT_EQ(reversed.samples[i].start, plain.samples[i].start);
    }
}

TEST(VideoDecoderFilter, ANewPictureSizeReconnectsTheRunningRenderer) {
    const VideoFixture small = test::MakeVideo("small", 352, 288, 8, "-c:v mpeg2video -g 4 -bf 2");
    const VideoFixture large = test::MakeVideo("large", 720, 576, 8, "-c:v mpeg2video -g 4 -bf 2");
    std::vector<uint8_t> joined = small.stream;
    // The size changes in the middle of the stream, with no new connection or end of stream
    // between the two clips.
    joined.insert(joined.end(), large.stream.begin(), large.stream.end());
    const Outcome run = Decode(test::MpegVideoType(small.stream, true), test::Chunks(joined, 4096));
    ASSERT_TRUE(run.completed);
    // Eight small pictures and eight large ones: none may be lost while the output is reconnected.
    ASSERT_EQ(run.samples.size(), small.luma.size() + large.luma.size());
    ASSERT_GE(run.types.size(), 2u);
    EXPECT_EQ(PictureOf(run.types.front()).bmiHeader.biWidth, 352);
    EXPECT_EQ(PictureOf(run.types.back()).bmiHeader.biWidth, 720);
    ExpectMatchesFfmpeg(run, small);
    // The large pictures start at index 8, after the small ones.
    ExpectMatchesFfmpeg(run, large, small.luma.size());
    // The second sequence goes on from the grid time where the first one stopped.
    for (size_t i = 0; i < run.samples.size(); ++i) EXPECT_EQ(run.samples[i].start, REFERENCE_TIME(i) * kFrame);
}

// A live splitter can only guess the size when it connects: the stream's own sequence header wins,
// at full size and at quarter size alike.
TEST(VideoDecoderFilter, FollowsTheStreamWhenItsFirstSequenceHeaderDiffersFromTheConnectedType) {
    // The two clips share their width and differ in height, 576 against 480, so a decoder that
    // trusted the connected type would deliver pictures of the wrong size.
    const VideoFixture guess = test::MakeVideo("guess", 720, 576, 2, "-c:v mpeg2video -g 2 -bf 0");
    const VideoFixture actual = test::MakeVideo("actual", 720, 480, 6, "-c:v mpeg2video -g 3 -bf 1");
    for (const bool quarter : {false, true}) {
        // A new decoder for each pass, so that the quarter size setting does not carry over.
        auto decoder = NewDecoder();
        if (quarter) {
            ASSERT_EQ(S_OK, decoder.As<IGetSetParam>()->SetParam(kParamSizeMode, kQuarterSize));
        }
        const Outcome run =
            Decode(test::MpegVideoType(guess.stream, true), test::Chunks(actual.stream, 4096), decoder);
        ASSERT_TRUE(run.completed);
        ASSERT_EQ(run.samples.size(), actual.luma.size()) << quarter;
        ASSERT_FALSE(run.types.empty());
        // Quarter size halves both sides of the stream's 720 x 480, not of the connected 720 x
        // 576.
        const LONG width = quarter ? 360 : 720, height = quarter ? 240 : 480;
        EXPECT_EQ(PictureOf(run.types.back()).bmiHeader.biWidth, width) << quarter;
        // A negative height marks a picture stored top row first; the size is the same either way.
        EXPECT_EQ(std::abs(PictureOf(run.types.back()).bmiHeader.biHeight), height) << quarter;
        for (const auto& sample : run.samples) {
            ASSERT_EQ(sample.bytes.size(), size_t(width) * height * 2) << quarter;
        }
        // The fixture holds full-size pictures, so the content can be compared only in that pass.
        if (!quarter)
            ExpectMatchesFfmpeg(run, actual);
    }
}

// Takes only pictures of the size it was connected with.
class FixedSizeRenderer : public RecordingRenderer {
public:
    FixedSizeRenderer() : RecordingRenderer(MEDIATYPE_Video) {}
    // The base class judges the type first. Before the pin is connected its answer stands;
    // afterwards the size must also match the connected one, which turns down a change of size
    // while running. The sign of the height is ignored, since it tells the row order and not the
    // size.
    HRESULT CheckMediaType(const CMediaType* mt) override {
        const HRESULT hr = RecordingRenderer::CheckMediaType(mt);
        if (hr != S_OK || m_pInputPin == nullptr || !m_pInputPin->IsConnected()) return hr;
        const auto& now = PictureOf(m_pInputPin->CurrentMediaType()).bmiHeader;
        const auto& asked = PictureOf(*mt).bmiHeader;
        return now.biWidth == asked.biWidth && std::abs(now.biHeight) == std::abs(asked.biHeight) ? S_OK : E_FAIL;
    }
};

// When the filter below keeps the connected size, no picture of another size is written into its
// buffers: they are dropped, and pictures of the connected size still pass.
TEST(VideoDecoderFilter, DropsPicturesOfASizeTheFilterBelowRefused) {
    const VideoFixture guess = test::MakeVideo("guess", 720, 576, 2, "-c:v mpeg2video -g 2 -bf 0");
    const VideoFixture actual = test::MakeVideo("actual", 720, 480, 6, "-c:v mpeg2video -g 3 -bf 1");
    // The refused size comes first: six pictures of 720 x 480, then two of the connected 720 x
    // 576.
    std::vector<uint8_t> joined = actual.stream;
    joined.insert(joined.end(), guess.stream.begin(), guess.stream.end());
    auto graph = test::NewGraph();
    auto decoder = NewDecoder();
    ComPtr<test::ChunkSource> source(
        new test::ChunkSource(test::MpegVideoType(guess.stream, true), test::Chunks(joined, 4096)));
    ComPtr<FixedSizeRenderer> renderer(new FixedSizeRenderer);
    graph->AddFilter(source.Get(), u"source");
    graph->AddFilter(decoder.Get(), u"decoder");
    graph->AddFilter(renderer.Get(), u"renderer");
    // The input side is connected first, because what the decoder can offer below depends on the
    // type it receives.
    ASSERT_EQ(S_OK, graph->ConnectDirect(test::PinOf(source.Get(), PINDIR_OUTPUT).Get(),
                                         test::PinOf(decoder.Get(), PINDIR_INPUT).Get(), nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(test::PinOf(decoder.Get(), PINDIR_OUTPUT).Get(),
                                         test::PinOf(renderer.Get(), PINDIR_INPUT).Get(), nullptr));
    ASSERT_TRUE(test::RunToCompletion(graph.Get()));
    const auto samples = renderer->Samples();
    // Two samples arrive, the pictures of the connected size. The six before them are dropped
    // without stopping the stream.
    ASSERT_EQ(samples.size(), guess.luma.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(samples[i].bytes.size(), size_t(720) * 576 * 2) << i;
        const auto luma = test::LumaOfYuy2(samples[i].bytes.data(), 720, 576, 2 * 720);
        // Comparing the content shows that the dropped pictures left nothing behind in those that
        // followed.
        EXPECT_GT(test::Psnr(luma, guess.luma[i]), 45) << "picture " << i;
    }
}

TEST(VideoDecoderFilter, SpreadsTimeDriftOverFifteenPictures) {
    const VideoFixture& fixture = InterlacedPal();
    const auto pictures = test::CodedPictures(fixture.stream);
    // The stamps below are given one to a unit, so there must be exactly one unit for each
    // picture.
    ASSERT_EQ(pictures.size(), fixture.luma.size());
    for (const REFERENCE_TIME drift : {REFERENCE_TIME(2000), REFERENCE_TIME(1000)}) {
        SCOPED_TRACE(drift);
        std::vector<Chunk> chunks;
        for (size_t i = 0; i < pictures.size(); ++i) {
            // One coded picture a sample, stamped on the grid; from the fourth on, late by `drift`.
            chunks.push_back({pictures[i], REFERENCE_TIME(i) * kFrame + (i >= 3 ? drift : 0)});
        }
        const Outcome run = Decode(test::MpegVideoType(fixture.stream, true, &MEDIASUBTYPE_MPEG2_VIDEO_FOURCC), chunks);
        ASSERT_TRUE(run.completed);
        ASSERT_EQ(run.samples.size(), pictures.size());
        std::vector<REFERENCE_TIME> steps;
        for (size_t i = 1; i < run.samples.size(); ++i) {
            // How far the distance between two neighbours departs from one frame. Zero steps are
            // left out, so the list shows just the corrections.
            const REFERENCE_TIME step = run.samples[i].start - run.samples[i - 1].start - kFrame;
            if (step != 0) steps.push_back(step);
        }
        if (drift == 2000) {
            // 2000 / 15 is 133 with 5 left over: fourteen steps of 133 make 1862 and the fifteenth
            // takes the remaining 138, so the full drift is made up and no rounding error stays.
            std::vector<REFERENCE_TIME> expected(14, 133);
            expected.push_back(138);
            EXPECT_EQ(steps, expected);
        } else {
            // The smaller drift is not spread: it is taken up in a single step.
            EXPECT_EQ(steps, std::vector<REFERENCE_TIME>{1000});
        }
    }
}

TEST(VideoDecoderFilter, DamagedAndForeignInputGivesWholePicturesOrNone) {
    const VideoFixture& fixture = InterlacedPal();
    const CMediaType type = test::MpegVideoType(fixture.stream, true);
    std::vector<uint8_t> damaged = fixture.stream;
    // The first 200 bytes stay whole; from there on, one byte in 331 is changed with a pattern
    // that varies along the stream.
    for (size_t at = 200; at < damaged.size(); at += 331) damaged[at] ^= uint8_t(0x5A + at);
    // Two thirds of the stream, cut without regard to where a picture ends.
    std::vector<uint8_t> truncated(fixture.stream.begin(), fixture.stream.begin() + long(fixture.stream.size() * 2 / 3));
    std::vector<uint8_t> foreign(300000);
    // A multiplicative pattern looks like noise but is the same on every run, so a failure can be
    // repeated.
    for (size_t i = 0; i < foreign.size(); ++i) foreign[i] = uint8_t((i * 2654435761u) >> 13);
    const struct {
        const char* name;
        const std::vector<uint8_t>* bytes;
    } cases[] = {{"damaged", &damaged}, {"truncated", &truncated}, {"foreign", &foreign}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 3001 is odd, so the cuts fall on ever different offsets within words and start codes.
        const Outcome run = Decode(type, test::Chunks(*c.bytes, 3001));
        EXPECT_TRUE(run.completed);
        EXPECT_LE(run.samples.size(), fixture.luma.size());
        // Damage may spoil or drop a picture, but a sample that is delivered always has the full
        // size.
        for (const auto& seen : run.samples) EXPECT_EQ(seen.bytes.size(), size_t(720) * 576 * 2);
        if (c.bytes == &foreign) {
            // No picture may be made up out of bytes that are not video.
            EXPECT_TRUE(run.samples.empty());
        }
    }
}

TEST(VideoDecoderFilter, QuarterSizeHalvesBothSides) {
    const VideoFixture& fixture = InterlacedPal();
    auto decoder = NewDecoder();
    // Set before the graph is connected, so the output type is already of the reduced size when it
    // is agreed on.
    ASSERT_EQ(S_OK, decoder.As<IGetSetParam>()->SetParam(kParamSizeMode, kQuarterSize));
    const Outcome run = Decode(test::MpegVideoType(fixture.stream, true), test::Chunks(fixture.stream, 4096), decoder);
    ASSERT_TRUE(run.completed);
    ASSERT_EQ(run.samples.size(), fixture.luma.size());
    ASSERT_FALSE(run.types.empty());
    EXPECT_EQ(PictureOf(run.types.back()).bmiHeader.biWidth, 360);
    EXPECT_EQ(PictureOf(run.types.back()).bmiHeader.biHeight, 288);
    for (size_t i = 0; i < run.samples.size(); ++i) {
        ASSERT_EQ(run.samples[i].bytes.size(), size_t(360) * 288 * 2);
        // Against a plain 2 x 2 average of ffmpeg's full-size picture.
        std::vector<uint8_t> expected(size_t(360) * 288);
        const auto& full = fixture.luma[i];
        for (int y = 0; y < 288; ++y) {
            for (int x = 0; x < 360; ++x) {
                const size_t at = size_t(2 * y) * 720 + 2 * x;
                // For x = 1, y = 1 the four pixels are 1442, 1443, 2162 and 2163 of the full
                // picture. Adding 2 before dividing by 4 rounds to the nearest value.
                expected[size_t(y) * 360 + x] = uint8_t((full[at] + full[at + 1] + full[at + 720] + full[at + 721] + 2) / 4);
            }
        }
        // The limit is 30 dB and not 45, because a plain average need not be the way the decoder
        // reduces the picture.
        EXPECT_GT(test::Psnr(test::LumaOfYuy2(run.samples[i].bytes.data(), 360, 288, 720), expected), 30) << i;
    }
}

TEST(VideoDecoderFilter, ChangingTheFieldOrderReconnectsTheOutput) {
    const VideoFixture& fixture = InterlacedPal();
    auto decoder = NewDecoder();
    auto graph = test::NewGraph();
    // The source has no chunks: this test reads connection types and never runs the graph.
    ComPtr<test::ChunkSource> source(new test::ChunkSource(test::MpegVideoType(fixture.stream, true), {}));
    ComPtr<RecordingRenderer> renderer(new RecordingRenderer(MEDIATYPE_Video));
    graph->AddFilter(source.Get(), u"source");
    graph->AddFilter(decoder.Get(), u"decoder");
    graph->AddFilter(renderer.Get(), u"renderer");
    ASSERT_EQ(S_OK, graph->ConnectDirect(test::PinOf(source.Get(), PINDIR_OUTPUT).Get(),
                                         test::PinOf(decoder.Get(), PINDIR_INPUT).Get(), nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(test::PinOf(decoder.Get(), PINDIR_OUTPUT).Get(),
                                         test::PinOf(renderer.Get(), PINDIR_INPUT).Get(), nullptr));
    const auto flags = [&] {
        AM_MEDIA_TYPE mt{};
        // The pin hands out a copy of its type with a format block of its own. The flags are read
        // before that block is freed.
        test::PinOf(renderer.Get(), PINDIR_INPUT)->ConnectionMediaType(&mt);
        const DWORD value = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->dwInterlaceFlags;
        FreeMediaType(mt);
        return value;
    };
    // Top field first at 25 frames a second; inverted, the announced order is the other one.
    EXPECT_EQ(flags(), 0x45u);
    // 0x45 and 0x41 differ in the bit 0x04, which says that the first field comes first. The new
    // value must be visible as soon as SetParam returns, so the reconnection happens within the
    // call.
    ASSERT_EQ(S_OK, decoder.As<IGetSetParam>()->SetParam(kParamKeepFieldOrder, 0));
    EXPECT_EQ(flags(), 0x41u);
    ASSERT_EQ(S_OK, decoder.As<IGetSetParam>()->SetParam(kParamKeepFieldOrder, 1));
    EXPECT_EQ(flags(), 0x45u);
}

TEST(VideoDecoderFilter, SettingsFollowTheirTable) {
    auto filter = NewDecoder();
    ComPtr<IGetSetParam> params = filter.As<IGetSetParam>();
    ASSERT_TRUE(params);
    LONG value = 0;
    // An unknown size mode is not refused: the call succeeds and the mode reads back as full size.
    EXPECT_EQ(S_OK, params->SetParam(kParamSizeMode, 999));
    EXPECT_EQ(S_OK, params->GetParam(kParamSizeMode, &value));
    EXPECT_EQ(value, kFullSize);
    // Setting an unknown parameter passes silently, while reading it is an error. A caller cannot
    // tell from SetParam alone that a number means something.
    EXPECT_EQ(S_OK, params->SetParam(99, 5));
    EXPECT_EQ(E_INVALIDARG, params->GetParam(99, &value));
    EXPECT_EQ(E_POINTER, params->GetParam(kParamQuality, nullptr));
    EXPECT_EQ(S_OK, params->GetParam(kParamFourcc, &value));
    EXPECT_EQ(DWORD(value), MakeFourcc("YUY2"));
    // The bit count and the output format are linked: asking for 32 bits changes the format that
    // reads back.
    EXPECT_EQ(S_OK, params->SetParam(kParamBitCount, 32));
    EXPECT_EQ(S_OK, params->GetParam(kParamOutFormat, &value));
    EXPECT_EQ(value, 17);
    EXPECT_EQ(S_OK, params->GetParam(kParamWidth, &value));
    EXPECT_EQ(value, 0);  // no input yet

    // Settings survive a stream: bottom-up, quality, field order and the reserved byte.
    auto persist = filter.As<IPersistStream>();
    ASSERT_TRUE(persist);
    ULARGE_INTEGER size{};
    EXPECT_EQ(S_OK, persist->GetSizeMax(&size));
    // GetSizeMax gives an upper bound; the settings saved below take 10 bytes.
    EXPECT_EQ(size.QuadPart, 26u);
    params->SetParam(kParamBottomUp, 1);
    params->SetParam(kParamQuality, kQualityBest);
    // The changes above mark the filter as having something to save, which IsDirty reports with
    // S_OK.
    EXPECT_EQ(S_OK, persist->IsDirty());
    ComPtr<IStream> stream;
    // TRUE lets the stream free its memory when the last reference goes.
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ASSERT_EQ(S_OK, persist->Save(stream.Get(), TRUE));
    STATSTG stat{};
    stream->Stat(&stat, 0);
    EXPECT_EQ(stat.cbSize.QuadPart, 10u);
    auto other = NewDecoder();
    LARGE_INTEGER zero{};
    // Saving left the position at the end, so the stream is rewound or Load would find nothing to
    // read.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    // Loaded into a second decoder that still has its defaults, so the values read below can only
    // have come from the stream.
    ASSERT_EQ(S_OK, other.As<IPersistStream>()->Load(stream.Get()));
    EXPECT_EQ(S_OK, other.As<IGetSetParam>()->GetParam(kParamQuality, &value));
    EXPECT_EQ(value, kQualityBest);
    EXPECT_EQ(S_OK, other.As<IGetSetParam>()->GetParam(kParamBottomUp, &value));
    EXPECT_EQ(value, 1);
}

TEST(VideoDecoderFilter, OffersTheCurrentPairFirstAndOnlyYuy2WithoutTheConverter) {
    const VideoFixture& fixture = Mpeg1Cif();
    const CMediaType input = test::MpegVideoType(fixture.stream, false);
    // The pair is set after the input is connected: connecting the input resets it to YUY2.
    auto offers = [&](ComPtr<IBaseFilter> filter, LONG format) {
        ComPtr<test::ChunkSource> source(new test::ChunkSource(input, {}));
        auto graph = test::NewGraph();
        graph->AddFilter(source.Get(), u"source");
        graph->AddFilter(filter.Get(), u"decoder");
        EXPECT_EQ(S_OK, graph->ConnectDirect(test::PinOf(source.Get(), PINDIR_OUTPUT).Get(),
                                             test::PinOf(filter.Get(), PINDIR_INPUT).Get(), nullptr));
        EXPECT_EQ(S_OK, filter.As<IGetSetParam>()->SetParam(kParamOutFormat, format));
        std::vector<CMediaType> types;
        ComPtr<IEnumMediaTypes> list;
        test::PinOf(filter.Get(), PINDIR_OUTPUT)->EnumMediaTypes(&list);
        AM_MEDIA_TYPE* mt = nullptr;
        ULONG fetched = 0;
        while (list->Next(1, &mt, &fetched) == S_OK) {
            // The enumerator hands over ownership of each type: the list keeps a copy and the
            // original is deleted.
            types.emplace_back(*mt);
            DeleteMediaType(mt);
        }
        // Taking the source out breaks its connection to the decoder before the graph goes.
        graph->RemoveFilter(source.Get());
        return types;
    };
    auto all = offers(NewDecoder(), 11);
    // The current format leads the list. The first entry uses the VideoInfo2 format block and the
    // last the plain VideoInfo one.
    ASSERT_EQ(all.size(), 16u);
    EXPECT_EQ(all[0].subtype, MEDIASUBTYPE_RGB32);
    EXPECT_EQ(all[0].formattype, FORMAT_VideoInfo2);
    EXPECT_EQ(all[15].subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(all[15].formattype, FORMAT_VideoInfo);
    // Reading through PictureOf is right for this entry, whose format was just checked to be
    // VideoInfo2.
    EXPECT_EQ(PictureOf(all[0]).bmiHeader.biWidth, 352);

    // The converter is removed and the bindings are reset both before and after the decoder is
    // created, so it is missing while the filter is built and also when its types are asked for.
    UnregisterModule(colour::ColourModule());
    ResetBindingsForTest();
    auto bare = NewDecoder();
    UnregisterModule(colour::ColourModule());
    ResetBindingsForTest();
    auto bare_types = offers(bare, 7);
    // Of the sixteen types two are left, since the other formats need the converter.
    ASSERT_EQ(bare_types.size(), 2u);
    EXPECT_EQ(bare_types[1].subtype, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(bare_types[1].formattype, FORMAT_VideoInfo);
    // Registration outlives the test, so the converter is put back for the tests that follow.
    RegisterModule(colour::ColourModule());
}

TEST(VideoDecoderFilter, DecodesDirectlyIntoTheCallersBuffers) {
    const VideoFixture& fixture = InterlacedPal();
    auto filter = NewDecoder();
    ComPtr<tlvnVSeqDec::ISequenceDec> direct = filter.As<tlvnVSeqDec::ISequenceDec>();
    ASSERT_TRUE(direct);
    std::vector<uint8_t> picture(size_t(720) * 576 * 2);
    LONG frame = -5;
    // Decoding before OpenDirect is refused with a code of its own.
    EXPECT_EQ(SEQDEC_E_NOT_OPEN, direct->DecodeDirect(fixture.stream.data(), 100, picture.data(), &frame));
    size_t length = fixture.stream.size();
    const uint8_t* header = FindSequenceHeader(fixture.stream.data(), &length);
    // The caller asks for 704 x 576 while the header says 720 x 576. The open still succeeds but
    // reports the difference, and the width read below is the stream's. The 100 is the number of
    // the first frame.
    ASSERT_EQ(SEQDEC_S_SIZE_DIFFERS, direct->OpenDirect(header, LONG(length), 100, 704, 576, 7, 1, 0));
    // Promises that a call brings one whole coded picture, which is how CodedPictures cuts the
    // stream.
    ASSERT_EQ(S_OK, direct->SetParam(kParamWholePictures, 1));
    LONG width = 0;
    direct->GetParam(kParamWidth, &width);
    EXPECT_EQ(width, 720);

    std::vector<std::vector<uint8_t>> out;
    std::vector<LONG> numbers;
    for (const auto& unit : test::CodedPictures(fixture.stream)) {
        const HRESULT hr = direct->DecodeDirect(unit.data(), LONG(unit.size()), picture.data(), &frame);
        // A call may bring no picture, because reference pictures come out later than they go in.
        // Any other result is an error here.
        ASSERT_TRUE(hr == SEQDEC_S_PICTURE || hr == SEQDEC_S_NO_PICTURE) << std::hex << hr;
        if (hr == SEQDEC_S_PICTURE) {
            out.push_back(test::LumaOfYuy2(picture.data(), 720, 576, 1440));
            numbers.push_back(frame);
        }
    }
    // No data means the end of the stream: the picture still held back comes out with S_OK.
    ASSERT_EQ(S_OK, direct->DecodeDirect(nullptr, 0, picture.data(), &frame));
    out.push_back(test::LumaOfYuy2(picture.data(), 720, 576, 1440));
    numbers.push_back(frame);
    ASSERT_EQ(out.size(), fixture.luma.size());
    for (size_t i = 0; i < out.size(); ++i) {
        // Frames are numbered in the order they are shown, counting from the 100 given at the
        // open, although they were fed in coded order.
        EXPECT_EQ(numbers[i], LONG(100 + i));
        EXPECT_GT(test::Psnr(out[i], fixture.luma[i]), 45) << "picture " << i;
    }
    EXPECT_EQ(S_OK, direct->CloseDirect());
}

TEST(VideoDecoderFilter, DecodesDirectlyFromBytesCutAnywhere) {
    const VideoFixture& fixture = InterlacedPal();
    auto filter = NewDecoder();
    ComPtr<tlvnVSeqDec::ISequenceDec> direct = filter.As<tlvnVSeqDec::ISequenceDec>();
    size_t length = fixture.stream.size();
    const uint8_t* header = FindSequenceHeader(fixture.stream.data(), &length);
    // The size asked for matches the header, so the result is a plain S_OK this time.
    ASSERT_EQ(S_OK, direct->OpenDirect(header, LONG(length), 0, 720, 576, 7, 1, 0));
    std::vector<uint8_t> picture(size_t(720) * 576 * 2);
    std::vector<std::vector<uint8_t>> out;
    std::vector<LONG> numbers;
    LONG frame = 0;
    // These three results mean that `picture` and `frame` have been filled. Both are overwritten
    // by the next call, so this must run after each decode, before the next one.
    const auto keep = [&](HRESULT hr) {
        if (hr == SEQDEC_S_PICTURE || hr == SEQDEC_S_PICTURE_PENDING || hr == S_OK) {
            out.push_back(test::LumaOfYuy2(picture.data(), 720, 576, 1440));
            numbers.push_back(frame);
        }
    };
    for (const Chunk& chunk : test::Chunks(fixture.stream, 5000)) {
        HRESULT hr;
        int offers = 0;
        // Here the bytes are cut anywhere, so one chunk may finish more than one picture. While
        // the decoder reports another picture pending, the same chunk is offered again; moving on
        // would lose its data. The limit of 50 offers ends a loop that makes no progress.
        do {
            hr = direct->DecodeDirect(chunk.bytes.data(), LONG(chunk.bytes.size()), picture.data(), &frame);
            ASSERT_TRUE(SUCCEEDED(hr) || hr == SEQDEC_E_NOT_OPEN) << std::hex << hr;
            keep(hr);
        } while ((hr == SEQDEC_S_PICTURE_PENDING || hr == SEQDEC_E_NOT_OPEN) && ++offers < 50);
    }
    // Empties the decoder at the end of the stream. The picture is kept before the result is
    // tested, because S_OK brings the last one together with the end.
    for (int calls = 0; calls < 50; ++calls) {
        const HRESULT hr = direct->DecodeDirect(nullptr, 0, picture.data(), &frame);
        keep(hr);
        if (hr == S_OK || hr == SEQDEC_S_NO_PICTURE) break;
    }
    ASSERT_EQ(out.size(), fixture.luma.size());
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(numbers[i], LONG(i));
        EXPECT_GT(test::Psnr(out[i], fixture.luma[i]), 45) << "picture " << i;
    }
    EXPECT_EQ(S_OK, direct->CloseDirect());
}

TEST(VideoDecoderFilter, LatenessSkipsBPicturesAndEarlinessStopsIt) {
    const VideoFixture& fixture = InterlacedPal();
    auto filter = NewDecoder();
    // SkipCount and AlterQuality are reached through the class itself. The interface reference is
    // released after this line, so `filter` must stay alive as long as the pointer is used.
    auto* decoder = static_cast<CMPEGDecompressor*>(filter.As<tlvnVSeqDec::ISequenceDec>().Get());
    size_t length = fixture.stream.size();
    const uint8_t* header = FindSequenceHeader(fixture.stream.data(), &length);
    // SUCCEEDED also lets the success code for a differing size pass, since the size is given here
    // as 0 x 0.
    ASSERT_TRUE(SUCCEEDED(decoder->OpenDirect(header, LONG(length), 0, 0, 0, 7, 1, 0)));
    decoder->SetParam(kParamWholePictures, 1);
    std::vector<uint8_t> picture(size_t(720) * 576 * 2);
    const auto units = test::CodedPictures(fixture.stream);
    // Fourteen units go past the first GOP of 12, so the quality messages reach a decoder in full
    // run. The frame number is not wanted, hence the null.
    for (size_t i = 0; i < 14; ++i) decoder->DecodeDirect(units[i].data(), LONG(units[i].size()), picture.data(), nullptr);
    // A proportion of 800 asks for 80 percent of the current rate, and the pictures arrive three
    // frames late.
    Quality late{Famine, 800, 3 * kFrame, 0};
    decoder->AlterQuality(late);
    decoder->AlterQuality(late);
    // Two reports of lateness bring the count to 3; the early reports below take it back to 1 and
    // then to 0, not all at once.
    EXPECT_EQ(decoder->SkipCount(), 3);
    // One unit more than a whole frame early.
    Quality early{Flood, 1200, -kFrame - 1, 0};
    decoder->AlterQuality(early);
    EXPECT_EQ(decoder->SkipCount(), 1);
    decoder->AlterQuality(early);
    EXPECT_EQ(decoder->SkipCount(), 0);
    decoder->CloseDirect();
}

}  // namespace
}  // namespace fw::mpeg

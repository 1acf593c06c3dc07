/*
 * Streams generated frames through the MPEG-2 encoder filter and checks what comes out, and also
 * tests its parameter interfaces, its connection and its saved settings without streaming.
 * RgbFrames and I420Frames draw a number into each picture; Save joins the output samples into one
 * file, and ffmpeg reads the numbers back, so a lost, repeated or misplaced picture appears as a
 * wrong number. The parameter tests often set a value through one interface and read it through
 * another, which shows that the interfaces work on the same settings.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/interfaces/mpeg_codec.h"
#include "common/interfaces/video_encode_engine.h"
#include "filters/mpeg/encoder/mpeg_encoder_filter.h"
#include "platform/graph/persist_stream.h"
#include "platform/graph/uuids.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/vbv_checker.h"
#include "encoder_fixtures.h"

namespace fw::mpeg {
namespace {

using namespace engine_param;
namespace fs = std::filesystem;

// One picture lasts 40 ms in units of 100 ns, which is 25 pictures a second.
constexpr REFERENCE_TIME kPal = 400000;

CMediaType VideoType(const GUID& subtype, int width, int height, int bits, DWORD compression,
                     REFERENCE_TIME duration = kPal) {
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_VideoInfo);
    auto* v = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    *v = VIDEOINFOHEADER{};
    v->AvgTimePerFrame = duration;
    v->bmiHeader.biSize = 40;
    v->bmiHeader.biWidth = width;
    v->bmiHeader.biHeight = height;
    v->bmiHeader.biPlanes = 1;
    v->bmiHeader.biBitCount = WORD(bits);
    v->bmiHeader.biCompression = compression;
    // Lines are counted without padding. That suits RGB24 at a width of 352, where a line is 1056
    // bytes and already a multiple of four; the whole picture is then 304128 bytes.
    v->bmiHeader.biSizeImage = DWORD(width * height * bits / 8);
    mt.SetSampleSize(v->bmiHeader.biSizeImage);
    return mt;
}

// Bottom-up RGB24 frames showing their numbers in grey.
std::vector<test::Chunk> RgbFrames(int count, int width, int height) {
    // Each picture is first drawn top-down as luma and then turned over into RGB, because the
    // number has to be drawn upright.
    std::vector<test::Chunk> chunks;
    std::vector<uint8_t> luma(size_t(width * height));
    for (int i = 0; i < count; ++i) {
        for (int y = 0; y < height; ++y) {
            // A ramp from 96 to 127 that repeats every 32 pixels and moves two pixels to the left
            // with each frame, so successive pictures differ beyond their numbers.
            for (int x = 0; x < width; ++x) luma[size_t(y * width + x)] = uint8_t(96 + ((x + 2 * i) & 31));
        }
        // Drawn after the ramp, which would otherwise overwrite the number.
        fw::test::DrawFrameNumber(luma.data(), width, height, width, i);
        test::Chunk c;
        c.bytes.resize(size_t(width * height * 3));
        for (int y = 0; y < height; ++y) {
            const uint8_t* line = &luma[size_t((height - 1 - y) * width)];
            // Three equal bytes make grey, so the order of the colour components does not matter.
            for (int x = 0; x < width; ++x) std::memset(&c.bytes[size_t((y * width + x) * 3)], line[x], 3);
        }
        c.start = i * kPal;
        chunks.push_back(std::move(c));
    }
    return chunks;
}

std::vector<test::Chunk> I420Frames(int count, int width, int height) {
    std::vector<test::Chunk> chunks;
    for (int i = 0; i < count; ++i) {
        test::Chunk c;
        // Fills all three planes with 128. The loop below replaces the luma only, which leaves the
        // chroma neutral.
        c.bytes.assign(size_t(width * height * 3 / 2), 128);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) c.bytes[size_t(y * width + x)] = uint8_t(96 + ((x + 2 * i) & 31));
        }
        fw::test::DrawFrameNumber(c.bytes.data(), width, height, width, i);
        // Frames follow one another without gaps: frame 3 starts at 1200000, or 0.12 s.
        c.start = i * kPal;
        chunks.push_back(std::move(c));
    }
    return chunks;
}

ComPtr<IGetSetParam> ParamsOf(IBaseFilter* filter) {
    ComPtr<IGetSetParam> params;
    // EXPECT and not ASSERT, since an ASSERT may only stand in a function that returns void. If
    // the interface is missing, the caller gets an empty pointer.
    EXPECT_EQ(filter->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress()), S_OK);
    return params;
}

// Writes the samples one after another with nothing in between, which gives a plain video stream
// that ffmpeg can open. A file of the same name in the temporary folder is replaced.
fs::path Save(const test::Outcome& outcome, const std::string& name) {
    const fs::path path = fs::temp_directory_path() / name;
    std::ofstream out(path, std::ios::binary);
    for (const auto& s : outcome.samples) out.write(reinterpret_cast<const char*>(s.bytes.data()), std::streamsize(s.bytes.size()));
    return path;
}

std::string Probe(const fs::path& file, const std::string& entries) {
    // The wrappers are switched off so that each entry comes as a plain name=value line, which the
    // callers search for as text.
    return fw::test::RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries", entries,
                          "-of", "default=noprint_wrappers=1", file.string()})
        .output;
}

TEST(VideoEncoderFilter, CodesEveryRgbFrameWithTheGopAspectAndFieldOrderSet) {
    FW_REQUIRE_FFMPEG();
    ComPtr<IBaseFilter> filter = test::NewEncoder(CLSID_TalverneMpeg2Encoder);
    ASSERT_TRUE(filter);
    auto params = ParamsOf(filter.Get());
    ASSERT_EQ(params->SetParam(229, 12), S_OK);   // GOP
    ASSERT_EQ(params->SetParam(230, 3), S_OK);    // P distance
    ASSERT_EQ(params->SetParam(239, 1), S_OK);    // 16:9
    ASSERT_EQ(params->SetParam(11, 3), S_OK);     // interlaced, bottom field first
    ASSERT_EQ(params->SetParam(228, 6000000), S_OK);
    const test::Outcome out = test::RunThrough(filter.Get(), VideoType(MEDIASUBTYPE_RGB24, 352, 288, 24, 0),
                                               RgbFrames(250, 352, 288), MEDIATYPE_Video);
    ASSERT_TRUE(out.completed);
    ASSERT_FALSE(out.samples.empty());
    // The first sample starts the stream, so it carries the discontinuity mark and a start time of
    // 0.
    EXPECT_TRUE(out.samples.front().discontinuity);
    EXPECT_EQ(out.samples.front().start, 0);

    const fs::path file = Save(out, "filter_rgb.m2v");
    const std::vector<int> numbers = fw::test::ReadFrameNumbersWithFfmpeg(file);
    // An assertion, because back() on an empty list would be undefined.
    ASSERT_EQ(numbers.size(), 250u);
    EXPECT_EQ(numbers.back(), 249);
    for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], int(i)) << i;
    const std::string info = Probe(file, "stream=display_aspect_ratio,field_order");
    EXPECT_NE(info.find("display_aspect_ratio=16:9"), std::string::npos) << info;
    // In ffprobe's terms bb means that the bottom field is both coded first and shown first.
    EXPECT_NE(info.find("field_order=bb"), std::string::npos) << info;
    const std::string listed = fw::test::RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                                   "frame=pict_type", "-of", "csv=p=0", file.string()})
                                   .output;
    std::string types;
    for (const char c : listed) {
        if (c == 'I' || c == 'P' || c == 'B') types += c;
    }
    // An I picture every twelve, two B pictures between references.
    EXPECT_EQ(types.substr(0, 25), "IBBPBBPBBPBBIBBPBBPBBPBBI");
}

TEST(VideoEncoderFilter, FramePerSampleStampsEachPictureAndPushesEveryFrameAtTheEnd) {
    FW_REQUIRE_FFMPEG();
    ComPtr<IBaseFilter> filter = test::NewEncoder(CLSID_TalverneMpeg2Encoder);
    ComPtr<IVideoEncoder> api;
    ASSERT_EQ(filter->QueryInterface(IVideoEncoder::kIid, api.ReleaseAndGetVoidAddress()), S_OK);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UI4;
    v.ulVal = 4000000;
    // The rate is set through IVideoEncoder here, not through the numbered parameters.
    ASSERT_EQ(api->SetValue(&ENCAPIPARAM_BITRATE, &v), S_OK);
    const test::Outcome out = test::RunThrough(filter.Get(), VideoType(MEDIASUBTYPE_I420, 352, 288, 12, MakeFourcc('I', '4', '2', '0')),
                                               I420Frames(10, 352, 288), MEDIATYPE_Video);
    ASSERT_TRUE(out.completed);
    // Ten frames in must give ten samples out, so pictures the encoder still holds when the input
    // ends have to be delivered before the stream completes.
    ASSERT_EQ(out.samples.size(), 10u);
    // Ten pictures at 25 a second end at 0.4 s.
    EXPECT_EQ(out.samples.back().stop, 4000000);
    // Only the first sample may be marked as a discontinuity, so the check starts at 1.
    for (size_t i = 1; i < out.samples.size(); ++i) EXPECT_FALSE(out.samples[i].discontinuity);
}

TEST(VideoEncoderFilter, APlanarInputWithAWiderStrideInMidStreamKeepsItsPictures) {
    FW_REQUIRE_FFMPEG();
    ComPtr<IBaseFilter> filter = test::NewEncoder(CLSID_TalverneMpeg2Encoder);
    const CMediaType narrow = VideoType(MEDIASUBTYPE_I420, 352, 288, 12, MakeFourcc('I', '4', '2', '0'));
    // From the tenth picture on, lines of 384 bytes, of which the picture takes the first 352.
    CMediaType wide = VideoType(MEDIASUBTYPE_I420, 384, 288, 12, MakeFourcc('I', '4', '2', '0'));
    auto* v = reinterpret_cast<VIDEOINFOHEADER*>(wide.Format());
    // The rectangles limit the picture to 352 pixels, while biWidth, now 384, describes the line
    // length in memory.
    v->rcSource = v->rcTarget = RECT{0, 0, 352, 288};
    std::vector<test::Chunk> chunks = I420Frames(20, 352, 288);
    for (size_t i = 10; i < chunks.size(); ++i) {
        // A copy is needed, because padded refers to the same vector and assign overwrites it.
        const std::vector<uint8_t> tight = chunks[i].bytes;
        std::vector<uint8_t>& padded = chunks[i].bytes;
        // 384 x 288 x 3 / 2 is 165888 bytes. Reading these with the old stride would shear the
        // picture and make its number unreadable.
        padded.assign(384 * 288 * 3 / 2, 0);
        for (int y = 0; y < 288; ++y) std::memcpy(&padded[size_t(y * 384)], &tight[size_t(y * 352)], 352);
        for (int plane = 0; plane < 2; ++plane) {
            // Chroma lines are half as long: 176 bytes used out of 192. The first chroma plane
            // starts at 101376 in the tight picture and at 110592 in the padded one; the second
            // follows 25344 and 27648 bytes later.
            const size_t from = 352 * 288 + size_t(plane) * 176 * 144, to = 384 * 288 + size_t(plane) * 192 * 144;
            for (int y = 0; y < 144; ++y) std::memcpy(&padded[to + size_t(y * 192)], &tight[from + size_t(y * 176)], 176);
        }
    }
    // The new type is attached to the first wide chunk only and stays in force for those after it.
    // The chunk holds a pointer, so wide must outlive the run.
    chunks[10].type = &wide;
    const test::Outcome out = test::RunThrough(filter.Get(), narrow, std::move(chunks), MEDIATYPE_Video);
    ASSERT_TRUE(out.completed);
    const fs::path file = Save(out, "filter_stride.m2v");
    const std::vector<int> numbers = fw::test::ReadFrameNumbersWithFfmpeg(file);
    ASSERT_EQ(numbers.size(), 20u);
    for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], int(i)) << i;
}

TEST(VideoEncoderFilter, TranslatesThePublicVocabulary) {
    ComPtr<IBaseFilter> filter = test::NewEncoder(CLSID_TalverneMpeg2Encoder);
    auto params = ParamsOf(filter.Get());
    ComPtr<IMPEG1RTCompress> direct;
    ASSERT_EQ(filter->QueryInterface(IMPEG1RTCompress::kIid, direct.ReleaseAndGetVoidAddress()), S_OK);
    LONG value = 0;
    // The public quality scale runs up to 10000 and the filter's own up to 7, with rounding
    // between them: 10000 becomes 7, and 3 comes back as 30000 / 7, rounded to 4286.
    ASSERT_EQ(params->SetParam(1, 10000), S_OK);
    ASSERT_EQ(direct->Get(kQuality, &value), S_OK);
    EXPECT_EQ(value, 7);
    ASSERT_EQ(direct->Set(kQuality, 3), S_OK);
    ASSERT_EQ(params->GetParam(1, &value), S_OK);
    EXPECT_EQ(value, 4286);
    EXPECT_EQ(params->SetParam(11, 4), E_INVALIDARG);
    // A value can be accepted and still read back differently: 1 is stored as 2, while 4 above is
    // refused.
    ASSERT_EQ(params->SetParam(11, 1), S_OK);
    ASSERT_EQ(params->GetParam(11, &value), S_OK);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(params->SetParam(9999, 1), E_INVALIDARG);
    // The two interfaces report refusals in their own ways: E_INVALIDARG for id 9999 above, but
    // E_FAIL for a negative first frame and S_FALSE for id 150 here.
    EXPECT_EQ(direct->Set(kFirstFrame, -1), E_FAIL);
    EXPECT_EQ(direct->Set(150, 1), S_FALSE);

    ComPtr<IVideoEncoder> api;
    ASSERT_EQ(filter->QueryInterface(IVideoEncoder::kIid, api.ReleaseAndGetVoidAddress()), S_OK);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UI4;
    v.ulVal = 8500000;
    // 8500000 is more than the peak of 8300000 read below and is refused. The accepted 2500000
    // changes the average and leaves that peak as it is.
    EXPECT_EQ(api->SetValue(&ENCAPIPARAM_BITRATE, &v), E_INVALIDARG);
    v.ulVal = 2500000;
    ASSERT_EQ(api->SetValue(&ENCAPIPARAM_BITRATE, &v), S_OK);
    ASSERT_EQ(direct->Get(kAverageRate, &value), S_OK);
    EXPECT_EQ(value, 2500000);
    ASSERT_EQ(direct->Get(kPeakRate, &value), S_OK);
    EXPECT_EQ(value, 8300000);
    VARIANT* values = nullptr;
    ULONG count = 0;
    ASSERT_EQ(api->GetParameterValues(&ENCAPIPARAM_PEAK_BITRATE, &values, &count), S_OK);
    EXPECT_EQ(count, 4u);
    // The array is handed over to the caller, who frees it with the COM allocator.
    CoTaskMemFree(values);
    EXPECT_EQ(api->IsSupported(&ENCAPIPARAM_BITRATE_MODE), S_OK);
    VARIANT low, high, step;
    // The bit rate mode is supported but has no range, so a caller must not take support to mean
    // that a range can be read.
    EXPECT_EQ(api->GetParameterRange(&ENCAPIPARAM_BITRATE_MODE, &low, &high, &step), E_NOTIMPL);
}

// The durations given are those of single fields. Doubled, 166833 is 333666, about 29.97 pictures
// a second with a GOP of 15, and 200000 is 400000, exactly 25 a second with a GOP of 12.
TEST(VideoEncoderFilter, PresetInputDoublesAFieldRateAndTakesItsGop) {
    struct Case {
        REFERENCE_TIME duration;
        LONG gop;
    };
    for (const Case c : {Case{166833, 15}, Case{200000, 12}}) {
        SCOPED_TRACE(c.duration);
        ComPtr<IBaseFilter> filter = test::NewEncoder(CLSID_TalverneMpeg2Encoder);
        auto graph = test::NewGraph();
        graph->AddFilter(filter.Get(), u"encoder");
        // The source has no chunks: the settings are taken over when the pins connect, so no
        // streaming is needed.
        ComPtr<test::ChunkSource> source(
            new test::ChunkSource(VideoType(MEDIASUBTYPE_TalverneVideo, 720, 576, 16, MakeFourcc('Y', 'U', 'Y', '2'), c.duration), {}));
        graph->AddFilter(source.Get(), u"source");
        ASSERT_EQ(graph->ConnectDirect(test::PinOf(source.Get(), PINDIR_OUTPUT).Get(),
                                       test::PinOf(filter.Get(), PINDIR_INPUT).Get(), nullptr),
                  S_OK);
        ComPtr<IMPEG1RTCompress> direct;
        ASSERT_EQ(filter->QueryInterface(IMPEG1RTCompress::kIid, direct.ReleaseAndGetVoidAddress()), S_OK);
        LONG gop = 0, height = 0;
        direct->Get(kGopSize, &gop);
        direct->Get(kHeight, &height);
        EXPECT_EQ(gop, c.gop);
        // The height stays that of a whole picture although the duration is that of a field.
        EXPECT_EQ(height, 576);
    }
}

TEST(VideoEncoderFilter, StreamSettingsRoundTripAndOldVersionsReadTheirShare) {
    ComPtr<IBaseFilter> a = test::NewEncoder(CLSID_TalverneMpeg2Encoder);
    ComPtr<IBaseFilter> b = test::NewEncoder(CLSID_TalverneMpeg2Encoder);
    ComPtr<IMPEG1RTCompress> da, db;
    ASSERT_EQ(a->QueryInterface(IMPEG1RTCompress::kIid, da.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(b->QueryInterface(IMPEG1RTCompress::kIid, db.ReleaseAndGetVoidAddress()), S_OK);
    // Only the first filter is set. The second receives these values through the stream alone.
    ASSERT_EQ(da->Set(kGopSize, 7), S_OK);
    ASSERT_EQ(da->Set(kSwapFields, 1), S_OK);
    ASSERT_EQ(da->Set(kAutoAspect, 1), S_OK);
    ComPtr<IPersistStream> pa, pb;
    ASSERT_EQ(a->QueryInterface(IPersistStream::kIid, pa.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(b->QueryInterface(IPersistStream::kIid, pb.ReleaseAndGetVoidAddress()), S_OK);
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(pa->Save(stream.Get(), TRUE), S_OK);
    LARGE_INTEGER zero{};
    // Saving leaves the position at the end of the data, so the stream is rewound before the other
    // filter loads from it.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(pb->Load(stream.Get()), S_OK);
    LONG value = 0;
    db->Get(kGopSize, &value);
    EXPECT_EQ(value, 7);
    db->Get(kSwapFields, &value);
    EXPECT_EQ(value, 1);
    db->Get(kAutoAspect, &value);
    EXPECT_EQ(value, 1);
}

// A version 4 stream holds a fast flag instead of the quality level: 0 reads as the best level.
TEST(VideoEncoderFilter, AVersionFourStreamsFastFlagBecomesTheQualityLevel) {
    for (const auto& [fast, level] : {std::pair<LONG, LONG>{0, 7}, {1, 0}}) {
        ComPtr<IBaseFilter> filter = test::NewEncoder(CLSID_TalverneMpeg2Encoder);
        ComPtr<IMPEG1RTCompress> direct;
        ASSERT_EQ(filter->QueryInterface(IMPEG1RTCompress::kIid, direct.ReleaseAndGetVoidAddress()), S_OK);
        // A level that is neither 7 nor 0, so whichever is found afterwards must come from the
        // load and not from an earlier setting.
        ASSERT_EQ(direct->Set(kQuality, 3), S_OK);
        ComPtr<IStream> stream;
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()), S_OK);
        // The version number leads the stream and decides how the values after it are read.
        ASSERT_EQ(WriteInt(stream.Get(), 4), S_OK);
        // 16, 17, 18, 20, 21, 1, 2, 3, the flag, then 6 ... 33.
        const LONG values[] = {0, 87, 112, 8, 6000000, 8000000, 12, 3, fast, 0, 4, 0, 2, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0};
        // The values are bare four-byte integers without ids or lengths, so their meaning rests on
        // position alone: one left out would shift all that follow. The fast flag is the ninth.
        for (const LONG v : values) ASSERT_EQ(stream->Write(&v, 4, nullptr), S_OK);
        LARGE_INTEGER zero{};
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        ComPtr<IPersistStream> persist;
        ASSERT_EQ(filter->QueryInterface(IPersistStream::kIid, persist.ReleaseAndGetVoidAddress()), S_OK);
        ASSERT_EQ(persist->Load(stream.Get()), S_OK);
        // Starts at -1 because 0 is a valid level, expected when the flag is 1; a failed read
        // would otherwise pass unnoticed.
        LONG quality = -1;
        direct->Get(kQuality, &quality);
        EXPECT_EQ(quality, level) << "fast flag " << fast;
    }
}

}  // namespace
}  // namespace fw::mpeg

// The decoder filter's settings, its offered types, its persisted data and its direct decoding.

#include <gtest/gtest.h>

#include <cstring>

#include "common/codec/params.h"
#include "filters/dv/filter/dv_decoder_filter.h"
#include "graph_support.h"
#include "platform/object/stream.h"
#include "platform/object/utf.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::dvfilter {
namespace {

using namespace fw::dvparam;

// Makes a three-frame raw DV clip. The folder comes from `name`, so two calls with the same name
// write the same clip.dv and the later one replaces it. A failed ffmpeg run is only an EXPECT, so
// the path comes back even then.
std::filesystem::path MakeDv(const std::string& name, const std::string& size, const std::string& rate,
                             const std::string& source = "testsrc2") {
    const auto file = fw::test::ProcessHome().MakeFolder("dvset_" + name) / "clip.dv";
    // The source may already carry options, which decides the separator: "testsrc2" becomes
    // testsrc2=size=720x576:rate=25, while "color=c=black" becomes
    // color=c=black:size=720x576:rate=25.
    const auto made = fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         source + (source.find('=') == std::string::npos ? "=" : ":") + "size=" + size + ":rate=" + rate, "-frames:v", "3", "-f", "dv",
                                         file.string()});
    EXPECT_TRUE(made.ok()) << made.output;
    return file;
}

// Rewraps the DV stream with -c copy, so the AVI holds the same frames without a second encoding.
// The name is fixed and sits beside the input, so each clip needs a folder of its own.
std::filesystem::path AsAvi(const std::filesystem::path& dv) {
    const auto avi = dv.parent_path() / "clip.avi";
    EXPECT_TRUE(fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", dv.string(), "-c", "copy", avi.string()}).ok());
    return avi;
}

// Holds plain copies, because the media type they come from is freed before the list is returned.
struct Offered {
    GUID subtype;
    GUID format;
    BITMAPINFOHEADER header;
};

// The types the decoder offers once a PAL DV AVI feeds it, at `resolution`.
std::vector<Offered> OfferedTypes(const std::filesystem::path& avi, LONG resolution, LONG default_output = -1) {
    test::RegisterModules();
    ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                     graph.ReleaseAndGetVoidAddress());
    ComPtr<IBaseFilter> source;
    graph->AddSourceFilter(Utf8ToUtf16(avi.string()).c_str(), u"source", source.ReleaseAndGetAddressOf());
    ComPtr<IBaseFilter> decoder = test::Create(CLSID_DvDecoderFilter);
    ComPtr<IGetSetParam> params;
    decoder->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
    // Both settings go in before the connection and the list is read after it, so the types
    // reflect the settings and the connected input together. A `default_output` of -1 means the
    // parameter is not touched at all.
    params->SetParam(Cmd_Resolution, resolution);
    if (default_output != -1)
        params->SetParam(Cmd_DefaultOutput, default_output);
    graph->AddFilter(decoder.Get(), u"decoder");
    ComPtr<IPin> out(test::FindPin(source.Get(), PINDIR_OUTPUT)), in(test::FindPin(decoder.Get(), PINDIR_INPUT));
    EXPECT_EQ(S_OK, graph->Connect(out.Get(), in.Get()));
    ComPtr<IPin> decoder_out(test::FindPin(decoder.Get(), PINDIR_OUTPUT));
    ComPtr<IEnumMediaTypes> types;
    decoder_out->EnumMediaTypes(types.ReleaseAndGetAddressOf());
    std::vector<Offered> offered;
    AM_MEDIA_TYPE* mt = nullptr;
    // If the enumerator could not be had, `types` is null and an empty list goes back, which the
    // callers' size checks then report.
    while (types && types->Next(1, &mt, nullptr) == S_OK) {
        // The bitmap header lies at a different offset in the two format blocks, so `formattype`
        // has to pick the cast. Whatever is not FORMAT_VideoInfo2 is read as a VIDEOINFOHEADER.
        Offered o{mt->subtype, mt->formattype, {}};
        if (mt->formattype == FORMAT_VideoInfo2)
            o.header = reinterpret_cast<VIDEOINFOHEADER2*>(mt->pbFormat)->bmiHeader;
        else
            o.header = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
        offered.push_back(o);
        // Frees the format block as well as the structure. The header was copied by value above,
        // so `offered` keeps nothing that points into it.
        DeleteMediaType(mt);
    }
    return offered;
}

// Ties each resolution to its picture size and list length. The order is part of the contract:
// YUY2 leads, once with FORMAT_VideoInfo2 and then with FORMAT_VideoInfo, and UYVY starts at index
// 6. Index 12 exists only at full size, where the list has two more entries.
TEST(DvDecoderSettings, OffersFourteenTypesAtFullSizeAndTwelveWhenReduced) {
    FW_REQUIRE_FFMPEG();
    const auto avi = AsAvi(MakeDv("sizes", "720x576", "25"));
    struct Case { LONG resolution; LONG width, height; size_t count; };
    for (const Case c : {Case{kResolutionFull, 720, 576, 14}, Case{kResolutionHalf, 360, 288, 12},
                         Case{kResolutionQuarter, 180, 144, 12}, Case{kResolutionEighth, 90, 72, 12}}) {
        SCOPED_TRACE(c.resolution);
        const auto offered = OfferedTypes(avi, c.resolution);
        // An ASSERT, since the lines below index up to 6, and up to 12 for the long list.
        ASSERT_EQ(c.count, offered.size());
        EXPECT_EQ(MEDIASUBTYPE_YUY2, offered[0].subtype);
        EXPECT_EQ(FORMAT_VideoInfo2, offered[0].format);
        EXPECT_EQ(FORMAT_VideoInfo, offered[1].format);
        EXPECT_EQ(c.width, offered[0].header.biWidth);
        EXPECT_EQ(c.height, offered[0].header.biHeight);
        // YUY2 takes two bytes a pixel, so the half size gives 360 * 288 * 2 = 207360.
        EXPECT_EQ(DWORD(c.width * c.height * 2), offered[0].header.biSizeImage);
        EXPECT_EQ(1, offered[0].header.biPlanes);
        EXPECT_EQ(MEDIASUBTYPE_UYVY, offered[6].subtype);
        // biPlanes differs by type here: 0xFFFF for UYVY, 1 for YUY2 and 3 for the planar entry at
        // index 12.
        EXPECT_EQ(0xFFFF, offered[6].header.biPlanes);
        if (c.count == 14) {
            EXPECT_EQ(FourccSubtype(kFourccP420), offered[12].subtype);
            EXPECT_EQ(12, offered[12].header.biBitCount);
            EXPECT_EQ(3, offered[12].header.biPlanes);
        }
    }
    // The default output moves the start of the list.
    const auto uyvy_first = OfferedTypes(avi, kResolutionFull, LONG(kFourccUyvy));
    ASSERT_FALSE(uyvy_first.empty());
    EXPECT_EQ(MEDIASUBTYPE_UYVY, uyvy_first[0].subtype);
}

TEST(DvDecoderSettings, ClampsAndRefusesValuesAsDocumented) {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, CreateDvDecoderFilter(nullptr, IBaseFilter::kIid, filter.ReleaseAndGetVoidAddress()));
    ComPtr<IGetSetParam> params;
    filter->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
    ComPtr<IIPDVDec> display;
    filter->QueryInterface(IIPDVDec::kIid, display.ReleaseAndGetVoidAddress());
    LONG value = 0;
    struct Case { LONG id, set, expect; };
    // Out-of-range numbers are not errors: SetParam answers S_OK and stores the nearest limit, so
    // quality 0 reads back as 1 and 100 as 63, and resolution 999 as 1000. The rows share one
    // filter and run in order, so each leaves its value behind for the calls after the loop.
    for (const Case c : {Case{Cmd_Quality, 0, 1}, Case{Cmd_Quality, 100, 63}, Case{Cmd_Resolution, 999, 1000},
                         Case{Cmd_Resolution, 1002, 1002}, Case{Cmd_DefaultOutput, LONG(kFourccUyvy), LONG(kFourccUyvy)},
                         Case{Cmd_DefaultOutput, 25, 25}, Case{Cmd_Alpha, 7, 7}}) {
        EXPECT_EQ(S_OK, params->SetParam(c.id, c.set));
        EXPECT_EQ(S_OK, params->GetParam(c.id, &value));
        EXPECT_EQ(c.expect, value) << c.id;
    }
    int resolution = 0;
    // put_IPDisplay keeps 999 as given, whereas SetParam raised the same number to 1000 above. The
    // two entry points must not be merged without keeping this difference.
    EXPECT_EQ(S_OK, display->put_IPDisplay(999));
    EXPECT_EQ(S_OK, display->get_IPDisplay(&resolution));
    EXPECT_EQ(999, resolution);
    EXPECT_EQ(E_INVALIDARG, params->SetParam(Cmd_Compression, LONG(kFourccDvh1)));
    // The order of these calls matters, because the aspect ratios allowed depend on the
    // compression in force: kAspect14x9 is refused under kFourccDv50 and accepted once kFourccDvsd
    // is set.
    EXPECT_EQ(S_OK, params->SetParam(Cmd_Compression, LONG(kFourccDv50)));
    EXPECT_EQ(E_INVALIDARG, params->SetParam(Cmd_AspectRatio, kAspect14x9));
    EXPECT_EQ(S_OK, params->SetParam(Cmd_AspectRatio, kAspect16x9));
    EXPECT_EQ(S_OK, params->SetParam(Cmd_Compression, LONG(kFourccDvsd)));
    EXPECT_EQ(S_OK, params->SetParam(Cmd_AspectRatio, kAspect14x9));
    // Unlike a number out of range, a parameter that cannot be set and an unknown id are refused
    // with E_INVALIDARG. A null result pointer has its own code, E_POINTER.
    EXPECT_EQ(E_INVALIDARG, params->SetParam(Cmd_Width, 1));
    EXPECT_EQ(E_INVALIDARG, params->GetParam(77, &value));
    EXPECT_EQ(E_POINTER, params->GetParam(Cmd_Quality, nullptr));
}

TEST(DvDecoderSettings, PersistsFourteenLittleEndianBytesAndRepairsBadValues) {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, CreateDvDecoderFilter(nullptr, IBaseFilter::kIid, filter.ReleaseAndGetVoidAddress()));
    ComPtr<IGetSetParam> params;
    filter->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
    ComPtr<IPersistStream> persist;
    filter->QueryInterface(IPersistStream::kIid, persist.ReleaseAndGetVoidAddress());
    params->SetParam(Cmd_Resolution, kResolutionQuarter);
    params->SetParam(Cmd_Bottomup, 1);
    params->SetParam(Cmd_Quality, 63);
    // IsDirty answers S_OK for unsaved changes and S_FALSE for none, so a plain SUCCEEDED test
    // could not tell them apart. Save with TRUE as its second argument clears the mark.
    EXPECT_EQ(S_OK, persist->IsDirty());
    ULARGE_INTEGER size{};
    persist->GetSizeMax(&size);
    // GetSizeMax is an upper bound: it says 26, though Save writes 14 bytes.
    EXPECT_EQ(26u, size.QuadPart);
    ComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()));
    ASSERT_EQ(S_OK, persist->Save(stream.Get(), TRUE));
    EXPECT_EQ(S_FALSE, persist->IsDirty());
    // Four bytes of resolution (0x03EA = 1002, a quarter), one of Cmd_RGB219, one of Cmd_Bottomup,
    // four of alpha (255) and four of quality (63): 4 + 1 + 1 + 4 + 4 = 14.
    const uint8_t expected[14] = {0xEA, 0x03, 0, 0, 0, 1, 0xFF, 0, 0, 0, 63, 0, 0, 0};
    // Larger than the data, so a Save that wrote too much would show up in `read` rather than be
    // cut off unnoticed.
    uint8_t written[20] = {};
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    stream->Read(written, sizeof written, &read);
    ASSERT_EQ(14u, read);
    EXPECT_EQ(0, std::memcmp(expected, written, 14));

    // Out-of-range values read back as the defaults.
    const uint8_t bad[14] = {0x10, 0x27, 0, 0, 1, 0, 0x00, 0x01, 0, 0, 70, 0, 0, 0};
    ComPtr<IStream> in;
    CreateStreamOnHGlobal(nullptr, TRUE, in.ReleaseAndGetAddressOf());
    in->Write(bad, sizeof bad, nullptr);
    in->Seek(zero, STREAM_SEEK_SET, nullptr);
    // Load succeeds although three fields are out of range: resolution 0x2710 = 10000, alpha
    // 0x0100 = 256 and quality 70. Each is replaced by itself, so the valid Cmd_RGB219 byte of 1
    // survives.
    ASSERT_EQ(S_OK, persist->Load(in.Get()));
    LONG value = 0;
    params->GetParam(Cmd_Resolution, &value);
    EXPECT_EQ(kResolutionFull, value);
    params->GetParam(Cmd_Quality, &value);
    // A stored 70 turns into the default 40, not into the limit 63 that SetParam would have
    // chosen.
    EXPECT_EQ(40, value);
    params->GetParam(Cmd_Alpha, &value);
    EXPECT_EQ(255, value);
    params->GetParam(Cmd_RGB219, &value);
    EXPECT_EQ(1, value);
    // A short body is refused and changes nothing.
    ComPtr<IStream> shorter;
    CreateStreamOnHGlobal(nullptr, TRUE, shorter.ReleaseAndGetAddressOf());
    // Nine bytes stop inside the alpha field, which spans bytes 6 to 9.
    shorter->Write(bad, 9, nullptr);
    shorter->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_FALSE(SUCCEEDED(persist->Load(shorter.Get())));
}

TEST(DvDecoderSettings, DecodesSingleFramesWithoutAGraph) {
    FW_REQUIRE_FFMPEG();
    const auto dv = test::ReadAll(MakeDv("direct", "720x576", "25"));
    // A PAL frame is 12 sequences of 150 blocks of 80 bytes, 144000 in all, and the clip has
    // three.
    ASSERT_EQ(3u * 144000, dv.size());
    ComPtr<IDvFrameDecoder> decoder;
    ASSERT_EQ(S_OK, CreateDvDecoderFilter(nullptr, IDvFrameDecoder::kIid, decoder.ReleaseAndGetVoidAddress()));
    ComPtr<IGetSetParam> params;
    decoder->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
    DvDirectResult result;
    // Sized for a full picture and filled with 0xAA, so a write beyond the smaller quarter picture
    // can be seen.
    std::vector<uint8_t> picture(720 * 576 * 2, 0xAA);
    // Decode needs a successful Begin first. Without one it fails with status 1, while arguments
    // that do not fit give status 2.
    EXPECT_FALSE(decoder->Decode(dv.data(), 144000, picture.data(), uint32_t(picture.size()), &result));
    EXPECT_EQ(1, result.status);

    DvDecodeSettings settings;
    settings.standard = kDvsdPal;
    settings.pixelFormat = kDirectYuy2;
    settings.width = 180;
    settings.height = 144;
    ASSERT_TRUE(decoder->Begin(&settings, &result));
    // Begin works out the resolution from the wanted size, 720 / 4 = 180 and 576 / 4 = 144, and
    // the choice is visible through IGetSetParam, so both interfaces act on the same setting.
    LONG value = 0;
    params->GetParam(Cmd_Resolution, &value);
    EXPECT_EQ(kResolutionQuarter, value);
    // One byte less than even the smaller NTSC frame of 120000 bytes.
    EXPECT_FALSE(decoder->Decode(dv.data(), 119999, picture.data(), uint32_t(picture.size()), &result));
    EXPECT_EQ(2, result.status);
    ASSERT_TRUE(decoder->Decode(dv.data(), 144000, picture.data(), uint32_t(picture.size()), &result));
    EXPECT_EQ(0, result.status);
    // A quarter picture is 180 x 144 YUY2; nothing past it is written.
    EXPECT_NE(0xAA, picture[0]);
    // 180 * 144 * 2 = 51840 is the index of the first byte after the picture.
    EXPECT_EQ(0xAA, picture[180 * 144 * 2]);
    // Too small a picture buffer is refused before anything is written.
    EXPECT_FALSE(decoder->Decode(dv.data(), 144000, picture.data(), 180 * 144 * 2 - 1, &result));
    EXPECT_EQ(2, result.status);
    // 80 is none of the widths 720, 360, 180 and 90, so Begin refuses it. End still succeeds after
    // the failed Begin.
    settings.width = 80;
    EXPECT_FALSE(decoder->Begin(&settings, &result));
    EXPECT_EQ(2, result.status);
    EXPECT_TRUE(decoder->End(&result));
}

// Black and white of the DV range are RGB 0 and 255.
TEST(DvDecoderSettings, MapsTheVideoRangeOntoFullRgb) {
    FW_REQUIRE_FFMPEG();
    for (const char* colour : {"black", "white"}) {
        SCOPED_TRACE(colour);
        const auto dv = test::ReadAll(MakeDv(colour, "720x576", "25", std::string("color=c=") + colour));
        ASSERT_GE(dv.size(), 144000u);
        ComPtr<IDvFrameDecoder> decoder;
        CreateDvDecoderFilter(nullptr, IDvFrameDecoder::kIid, decoder.ReleaseAndGetVoidAddress());
        DvDecodeSettings settings;
        settings.standard = kDvsdPal;
        settings.pixelFormat = kDirectRgb24;
        settings.width = 720;
        settings.height = 576;
        // The result pointer is optional in Begin and Decode, so null is passed here.
        ASSERT_TRUE(decoder->Begin(&settings, nullptr));
        std::vector<uint8_t> picture(720 * 576 * 3);
        ASSERT_TRUE(decoder->Decode(dv.data(), 144000, picture.data(), uint32_t(picture.size()), nullptr));
        const int expected = colour[0] == 'b' ? 0 : 255;
        // Row 300, column 360, near the middle: 300 * 2160 + 1080 = 649080. The first and third
        // byte of that pixel are checked. Luma 16 maps to 0 and 235 to (235 - 16) * 255 / 219 =
        // 255, with 1 allowed for rounding.
        EXPECT_NEAR(expected, picture[300 * 720 * 3 + 360 * 3], 1);
        EXPECT_NEAR(expected, picture[300 * 720 * 3 + 360 * 3 + 2], 1);
    }
}

// A colour format parameter changes the format code or the component layout and keeps the other;
// a value with no bitmap layout leaves the bitmap as it was.
TEST(ColourFormatParameter, ChangesOnePartAndKeepsTheOther) {
    BITMAPINFOHEADER bitmap{};
    bitmap.biCompression = kFourccYuy2;
    bitmap.biBitCount = 16;
    // The second argument says which part the value means: true for the component order, false for
    // the format. The steps build on each other, from YUY2 at 16 bits to UYVY at 16 bits and then
    // to UYVY at 24 bits.
    ASSERT_EQ(ChangeColourFormat(&bitmap, true, kOrderChromaFirst), S_OK);
    EXPECT_EQ(bitmap.biCompression, kFourccUyvy);
    EXPECT_EQ(bitmap.biBitCount, 16);
    ASSERT_EQ(ChangeColourFormat(&bitmap, false, kFormatPacked444), S_OK);
    EXPECT_EQ(bitmap.biCompression, kFourccUyvy) << "the chroma-first layout stays";
    EXPECT_EQ(bitmap.biBitCount, 24);
    // Taken after both successful changes, so the comparison at the end proves that the two
    // refused calls wrote nothing. The planar order is refused only because the bitmap is packed
    // 4:4:4 by now.
    const BITMAPINFOHEADER before = bitmap;
    EXPECT_EQ(ChangeColourFormat(&bitmap, true, kOrderPlanar), E_INVALIDARG) << "packed 4:4:4 has no planes";
    EXPECT_EQ(ChangeColourFormat(&bitmap, false, 999), E_INVALIDARG);
    EXPECT_EQ(std::memcmp(&bitmap, &before, sizeof(bitmap)), 0);
}

}  // namespace
}  // namespace fw::dvfilter

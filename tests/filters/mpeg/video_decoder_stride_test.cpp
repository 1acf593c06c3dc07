// A renderer that hands the decoder buffers with a wider row than the picture, announcing it by
// a type on the first buffer, as video surfaces do: the decoder must write with that row length,
// also for planar pictures, whose image size counts the chroma planes.

#include <gtest/gtest.h>

#include <cstring>

#include "filters/mpeg/video_decoder_filter.h"
#include "graph_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"
#include "video_stream_fixtures.h"

namespace fw::mpeg {
namespace {

constexpr CLSID kSurfaceClsid = MakeGuid("{5A1E00C1-1111-4222-8333-444455556621}");
// The 32 bytes between the picture width and the row length make the two layouts differ from the
// second row on: packed rows would put row 1 at byte 352, the surface has it at byte 384.
constexpr LONG kWidth = 352, kHeight = 288, kRow = 384;

// Its first buffer carries `type`; every buffer is large enough for it.
class AttachingAllocator : public CMemAllocator {
public:
    AttachingAllocator(const CMediaType& type, LONG size, HRESULT* hr)
        : CMemAllocator("attaching allocator", nullptr, hr), _type(type), _size(size) {}
    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override {
        // The size agreed for a 352-wide picture may be smaller than the surface, so the request
        // is raised to `_size` here; a larger request is kept.
        request->cbBuffer = std::max(request->cbBuffer, _size);
        return CMemAllocator::SetProperties(request, actual);
    }
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) override {
        const HRESULT hr = CMemAllocator::GetBuffer(sample, start, end, flags);
        // A failed call leaves the flag clear, so the type goes out with the first buffer that is
        // really delivered. Later buffers get no type from here, so the decoder has to keep the
        // row length it learned from the first.
        if (SUCCEEDED(hr) && !_attached) {
            (*sample)->SetMediaType(&_type);
            _attached = true;
        }
        return hr;
    }

private:
    CMediaType _type;
    LONG _size;
    bool _attached = false;
};

class SurfacePin : public CRendererInputPin {
public:
    SurfacePin(CBaseRenderer* renderer, HRESULT* hr, IMemAllocator* allocator)
        : CRendererInputPin(renderer, hr, u"In"), _allocator(allocator) {}
    HRESULT GetAllocator(IMemAllocator** allocator) override {
        *allocator = _allocator;
        // The caller receives a reference of its own. The pin holds none and relies on the one
        // SurfaceRenderer keeps until its destructor.
        _allocator->AddRef();
        return S_OK;
    }

private:
    IMemAllocator* _allocator;
};

class SurfaceRenderer : public CBaseRenderer {
public:
    SurfaceRenderer(const CMediaType& wide_type, LONG size)
        : CBaseRenderer(kSurfaceClsid, "surface renderer", nullptr, nullptr) {
        HRESULT hr = S_OK;
        _allocator = new AttachingAllocator(wide_type, size, &hr);
        // Base-class objects start with a count of zero, so this is the renderer's own reference,
        // paired with the release in the destructor.
        _allocator->NonDelegatingAddRef();
    }
    ~SurfaceRenderer() override { _allocator->NonDelegatingRelease(); }
    CRendererInputPin* GetInputPin() override {
        // The pin is made on the first request and handed out again afterwards, so every caller
        // sees the same one.
        if (m_pInputPin == nullptr) {
            HRESULT hr = S_OK;
            m_pInputPin = new SurfacePin(this, &hr, static_cast<IMemAllocator*>(_allocator));
        }
        return m_pInputPin;
    }
    // Any video subtype passes, so the renderer does not steer the choice of format; the test
    // checks the connected subtype itself.
    HRESULT CheckMediaType(const CMediaType* mt) override { return mt->majortype == MEDIATYPE_Video ? S_OK : E_FAIL; }
    // S_OK tells the base class to draw at once, without waiting for the clock or dropping late
    // pictures.
    HRESULT ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // The bytes are copied because the buffer returns to the allocator for reuse. GetSize
        // gives the whole buffer, not the length the decoder reported, so row padding and chroma
        // are included.
        frames.emplace_back(data, data + sample->GetSize());
        return S_OK;
    }
    std::vector<std::vector<uint8_t>> frames;

private:
    AttachingAllocator* _allocator;
};

TEST(VideoDecoderFilter, WritesPlanarPicturesWithTheRowLengthOfTheRenderersBuffers) {
    const test::VideoFixture fixture = test::MakeVideo("planar", kWidth, kHeight, 6, "-c:v mpeg1video -g 3 -bf 1");
    test::RegisterModules();
    ComPtr<IBaseFilter> decoder;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TalverneMpeg2Decoder, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                     decoder.ReleaseAndGetVoidAddress()));
    const CMediaType input = test::MpegVideoType(fixture.stream, false);
    ComPtr<test::ChunkSource> source(new test::ChunkSource(input, test::Chunks(fixture.stream, 4096)));
    auto graph = test::NewGraph();
    graph->AddFilter(source.Get(), u"source");
    graph->AddFilter(decoder.Get(), u"decoder");
    ASSERT_EQ(S_OK, graph->ConnectDirect(test::PinOf(source.Get(), PINDIR_OUTPUT).Get(),
                                         test::PinOf(decoder.Get(), PINDIR_INPUT).Get(), nullptr));
    auto params = decoder.As<IGetSetParam>();
    // Both settings go in before the output pin is connected, and the subtype check after the
    // connection expects P420 from them.
    ASSERT_EQ(S_OK, params->SetParam(kParamOutFormat, 5));
    ASSERT_EQ(S_OK, params->SetParam(kParamOutVariant, 3));

    // The surface: P420 rows of 384 bytes.
    CMediaType wide;
    wide.SetType(&MEDIATYPE_Video);
    wide.SetSubtype(&MEDIASUBTYPE_P420);
    wide.SetFormatType(&FORMAT_VideoInfo);
    VIDEOINFOHEADER info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kRow;
    info.bmiHeader.biHeight = kHeight;
    info.bmiHeader.biPlanes = 3;
    info.bmiHeader.biBitCount = 12;
    info.bmiHeader.biCompression = MakeFourcc("P420");
    // This is 384 * 288 * 3 / 2 = 165888 bytes. Dividing it by the height gives 576, not the
    // 384-byte luma row, so the row length cannot be derived from the image size that way.
    info.bmiHeader.biSizeImage = DWORD(kRow * kHeight * 3 / 2);
    // The rectangles keep the visible picture at 352 while biWidth gives the row.
    info.rcSource = info.rcTarget = {0, 0, kWidth, kHeight};
    wide.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
    ComPtr<SurfaceRenderer> renderer(new SurfaceRenderer(wide, LONG(info.bmiHeader.biSizeImage)));
    graph->AddFilter(renderer.Get(), u"renderer");
    ASSERT_EQ(S_OK, graph->ConnectDirect(test::PinOf(decoder.Get(), PINDIR_OUTPUT).Get(),
                                         test::PinOf(renderer.Get(), PINDIR_INPUT).Get(), nullptr));
    AM_MEDIA_TYPE connected{};
    ASSERT_EQ(S_OK, test::PinOf(renderer.Get(), PINDIR_INPUT)->ConnectionMediaType(&connected));
    EXPECT_EQ(connected.subtype, MEDIASUBTYPE_P420);
    FreeMediaType(connected);
    ASSERT_TRUE(test::RunToCompletion(graph.Get()));

    // This must stop the test on a mismatch, as the loop indexes both lists with the same counter.
    ASSERT_EQ(renderer->frames.size(), fixture.luma.size());
    for (size_t i = 0; i < renderer->frames.size(); ++i) {
        const auto& frame = renderer->frames[i];
        ASSERT_GE(frame.size(), size_t(kRow) * kHeight * 3 / 2);
        std::vector<uint8_t> luma(size_t(kWidth) * kHeight);
        for (LONG y = 0; y < kHeight; ++y) {
            // Only the first 352 of each 384 bytes are picture. Had the decoder packed its rows,
            // row y would be read 32 * y bytes too far on and the comparison would collapse.
            std::memcpy(luma.data() + y * kWidth, frame.data() + y * kRow, kWidth);
        }
        // A PSNR limit replaces equality because MPEG decoders may round the inverse transform
        // differently.
        EXPECT_GT(test::Psnr(luma, fixture.luma[i]), 45) << "picture " << i;
    }
}

}  // namespace
}  // namespace fw::mpeg

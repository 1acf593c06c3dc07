// The codec modules' transform base in a real graph: a running output is reconnected to a new
// format only when the downstream pin takes it, and its buffers grow with it.

#include "common/codec/dyn_transform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "platform/graph/graph.h"

namespace fw {
namespace {

constexpr CLSID kPasserClsid = MakeGuid("{5A1E00B1-1111-4222-8333-444455556611}");
constexpr CLSID kSourceClsid = MakeGuid("{5A1E00B2-1111-4222-8333-444455556612}");
constexpr CLSID kSinkClsid = MakeGuid("{5A1E00B3-1111-4222-8333-444455556613}");

// Builds a complete type, because the size travels in three places that must agree: the bitmap's
// width and height, biSizeImage and the sample size. For 32 by 16 both sizes are 32 * 16 * 4 =
// 2048 bytes, the figure the buffer checks below count on. 400000 units of 100 ns make 25 frames a
// second.
CMediaType Rgb32(LONG width, LONG height) {
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_RGB32);
    mt.SetFormatType(&FORMAT_VideoInfo);
    VIDEOINFOHEADER info{};
    info.AvgTimePerFrame = 400000;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biSizeImage = DWORD(width * height * 4);
    mt.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
    mt.SetSampleSize(info.bmiHeader.biSizeImage);
    return mt;
}

// Reads the format block as a VIDEOINFOHEADER without looking at formattype, so it may only be
// given types that carry one, as those from Rgb32 do.
LONG WidthOf(const AM_MEDIA_TYPE& mt) { return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biWidth; }

// Passes RGB32 of any size on; records whether its type checks ran as format-change requests.
class Passer : public CDynTransformFilter {
public:
    Passer() : CDynTransformFilter("passer", nullptr, kPasserClsid) {}
    HRESULT CheckInputType(const CMediaType* mt) override { return mt->subtype == MEDIASUBTYPE_RGB32 ? S_OK : E_FAIL; }
    // The input type plays no part. The count rises only while m_inReconnect is set, which lets a
    // test tell a check made as a format-change request from one made while the pins first
    // connect.
    HRESULT CheckTransform(const CMediaType*, const CMediaType* out) override {
        if (m_inReconnect) checks_in_reconnect++;
        return out->subtype == MEDIASUBTYPE_RGB32 ? S_OK : E_FAIL;
    }
    // Offers a single type, the one the input is connected with, so the output starts out at the
    // source's 32 by 16. The input pin must therefore be connected first.
    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (position < 0) return E_INVALIDARG;
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        *mt = m_pInput->CurrentMediaType();
        return S_OK;
    }
    HRESULT Transform(IMediaSample*, IMediaSample*) override { return S_OK; }
    std::atomic<int> checks_in_reconnect{0};
};

class Source : public CSource {
public:
    Source() : CSource("source", nullptr, kSourceClsid) {
        HRESULT hr = S_OK;
        // Not a leak: the CSourceStream constructor adds the pin to the filter, and CSource
        // deletes its pins when it is destroyed.
        new Stream(this, &hr);
    }

private:
    class Stream : public CSourceStream {
    public:
        Stream(Source* filter, HRESULT* hr) : CSourceStream("stream", hr, filter, u"Out") {}
        HRESULT GetMediaType(CMediaType* mt) override {
            *mt = Rgb32(32, 16);
            return S_OK;
        }
        // One buffer of exactly one 32 by 16 frame, 2048 bytes. The numbers must follow the type
        // that GetMediaType offers.
        HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
            request->cBuffers = 1;
            request->cbBuffer = 32 * 16 * 4;
            ALLOCATOR_PROPERTIES actual{};
            return allocator->SetProperties(request, &actual);
        }
        // S_FALSE ends the stream before the first frame. No picture runs through the chain, so
        // the only format changes are the ones a test asks for.
        HRESULT FillBuffer(IMediaSample*) override { return S_FALSE; }
    };
};

// Takes RGB32 no wider than `widest`.
class Sink : public CBaseRenderer {
public:
    explicit Sink(LONG widest) : CBaseRenderer(kSinkClsid, "sink", nullptr, nullptr), _widest(widest) {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
        // The subtype is compared first, so the width is read only from an RGB32 type. S_FALSE is
        // a refusal here, since the base classes take only S_OK as a yes.
        return mt->subtype == MEDIASUBTYPE_RGB32 && WidthOf(*mt) <= _widest ? S_OK : S_FALSE;
    }
    HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }

private:
    LONG _widest;
};

// Source, passer and sink joined in a paused graph at 32 by 16, so a test body starts with
// connected pins and committed buffers. `widest` must be at least 32, or the second connection
// fails in the constructor.
struct Chain {
    ComPtr<IGraphBuilder> graph;
    ComPtr<Source> source{new Source};
    ComPtr<Passer> passer{new Passer};
    ComPtr<Sink> sink;

    explicit Chain(LONG widest) : sink(new Sink(widest)) {
        RegisterModule(graph::RuntimeModule());
        EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                                         graph.ReleaseAndGetVoidAddress()));
        graph->AddFilter(source.Get(), u"source");
        graph->AddFilter(passer.Get(), u"passer");
        graph->AddFilter(sink.Get(), u"sink");
        // Both filters have to be in the graph before ConnectDirect. The null type leaves the
        // choice to the pins; going from source to sink gives the passer an input type to offer on
        // its output, pin 1.
        EXPECT_EQ(S_OK, graph->ConnectDirect(source->GetPin(0), passer->GetPin(0), nullptr));
        EXPECT_EQ(S_OK, graph->ConnectDirect(passer->GetPin(1), sink->GetPin(0), nullptr));
        // Pause may answer S_FALSE while a renderer still waits for its first sample, and this
        // source never sends one. Any non-negative result is therefore folded into S_OK.
        EXPECT_EQ(S_OK, graph.As<IMediaControl>()->Pause() >= 0 ? S_OK : E_FAIL);
    }
    // The body runs before the members are released, so streaming stops while all three filters
    // and the graph still exist.
    ~Chain() { graph.As<IMediaControl>()->Stop(); }
};

// 128 is wider than the sink's 64, so the change has to fail without a trace: both ends keep width
// 32 and both flags are clear. SUCCEEDED is also true for S_FALSE, so the sink's S_FALSE must come
// back from ChangeOutputFormat as a real failure code.
TEST(DynTransformFilter, ARefusedFormatLeavesTheOutputAsItWas) {
    Chain chain(64);
    EXPECT_FALSE(SUCCEEDED(chain.passer->ChangeOutputFormat(Rgb32(128, 16))));
    EXPECT_EQ(WidthOf(chain.passer->m_pOutput->CurrentMediaType()), 32);
    AM_MEDIA_TYPE downstream{};
    ASSERT_EQ(S_OK, chain.sink->GetPin(0)->ConnectionMediaType(&downstream));
    EXPECT_EQ(WidthOf(downstream), 32);
    // ConnectionMediaType hands out a copy with its own format block, which the caller has to
    // free.
    FreeMediaType(downstream);
    EXPECT_FALSE(chain.passer->m_typeChanged);
    EXPECT_FALSE(chain.passer->m_inReconnect);
}

TEST(DynTransformFilter, AnAcceptedFormatReconnectsInPlaceAndGrowsTheBuffers) {
    Chain chain(64);
    ALLOCATOR_PROPERTIES before{};
    ASSERT_NE(chain.passer->m_pOutput->Allocator(), nullptr);
    chain.passer->m_pOutput->Allocator()->GetProperties(&before);
    EXPECT_EQ(before.cbBuffer, 32 * 16 * 4);
    // The source asks for one buffer only; the minimum of four belongs to the passer's output
    // side.
    EXPECT_GE(before.cBuffers, 4);

    ASSERT_EQ(S_OK, chain.passer->ChangeOutputFormat(Rgb32(64, 48)));
    // The two flags live for different spans: m_inReconnect is clear again once the call returns,
    // while m_typeChanged outlasts it.
    EXPECT_TRUE(chain.passer->m_typeChanged);
    EXPECT_FALSE(chain.passer->m_inReconnect);
    EXPECT_EQ(WidthOf(chain.passer->m_pOutput->CurrentMediaType()), 64);
    AM_MEDIA_TYPE downstream{};
    ASSERT_EQ(S_OK, chain.sink->GetPin(0)->ConnectionMediaType(&downstream));
    EXPECT_EQ(WidthOf(downstream), 64);
    FreeMediaType(downstream);
    ALLOCATOR_PROPERTIES after{};
    chain.passer->m_pOutput->Allocator()->GetProperties(&after);
    EXPECT_EQ(after.cbBuffer, 64 * 48 * 4);
    // The buffers are committed again: a sample can be had at once.
    IMediaSample* sample = nullptr;
    ASSERT_EQ(S_OK, chain.passer->m_pOutput->Allocator()->GetBuffer(&sample, nullptr, nullptr, 0));
    EXPECT_EQ(sample->GetSize(), 64 * 48 * 4);
    // An allocator refuses new properties while one of its samples is out, so this one goes back
    // before the next format change.
    sample->Release();

    // A smaller format keeps the larger buffers.
    ASSERT_EQ(S_OK, chain.passer->ChangeOutputFormat(Rgb32(16, 16)));
    chain.passer->m_pOutput->Allocator()->GetProperties(&after);
    // 16 by 16 needs only 1024 bytes, yet the size stays at 64 * 48 * 4 = 12288.
    EXPECT_EQ(after.cbBuffer, 64 * 48 * 4);
}

TEST(DynTransformFilter, AQueryOnTheOutputIsAFormatChangeRequest) {
    Chain chain(64);
    // Taken after the chain is connected, so only checks caused by the query below can raise the
    // count.
    const int before = chain.passer->checks_in_reconnect;
    const CMediaType offered = Rgb32(48, 16);
    EXPECT_EQ(S_OK, chain.passer->m_pOutput->QueryAccept(&offered));
    EXPECT_GT(chain.passer->checks_in_reconnect, before);
    EXPECT_FALSE(chain.passer->m_inReconnect);
}

}  // namespace
}  // namespace fw

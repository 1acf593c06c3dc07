// The DMO wrapper around an object that keeps output back and gives several outputs for one input.

#include <gtest/gtest.h>

#include <deque>

#include "platform/object/module.h"
#include "support/graph_pins.h"
#include "test_filters.h"

namespace fw::graph::test {
namespace {

constexpr CLSID kHoldingObjectClsid{0x5A1E0101, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x11}};
constexpr int kPerInput = 3;  // outputs made from each input
constexpr size_t kHeld = 2;   // outputs kept back until the object is drained

// Passes RGB32 pictures through, making kPerInput outputs of each, a little apart in time, and
// releasing them only while more than kHeld are waiting; Discontinuity releases the rest.
class HoldingObject final : public ComObject<IMediaObject> {
public:
    // The stored type owns a format block, which has to be freed with the object.
    ~HoldingObject() override { FreeMediaType(_type); }
    HRESULT GetStreamCount(DWORD* inputs, DWORD* outputs) override {
        *inputs = *outputs = 1;
        return S_OK;
    }
    // The output type is the input type, so there is none to offer until SetInputType has stored
    // one. A null mt only asks whether the index exists.
    HRESULT GetOutputType(DWORD, DWORD index, DMO_MEDIA_TYPE* mt) override {
        if (!_typed)
            return DMO_E_TYPE_NOT_SET;
        if (index > 0)
            return DMO_E_NO_MORE_ITEMS;
        return mt ? CopyMediaType(mt, &_type) : S_OK;
    }
    HRESULT SetInputType(DWORD, const DMO_MEDIA_TYPE* mt, DWORD flags) override {
        // Clearing comes before the look at mt, since a caller may pass null with this flag.
        if (flags & DMO_SET_TYPEF_CLEAR) {
            _typed = false;
            return S_OK;
        }
        if (!mt || mt->majortype != MEDIATYPE_Video || mt->subtype != MEDIASUBTYPE_RGB32)
            return DMO_E_TYPE_NOT_ACCEPTED;
        // A test-only call must leave the current type alone. Otherwise the old format block is
        // freed before the copy replaces it, or it would leak.
        if (!(flags & DMO_SET_TYPEF_TEST_ONLY)) {
            FreeMediaType(_type);
            CopyMediaType(&_type, mt);
            _typed = true;
        }
        return S_OK;
    }
    // Stores nothing: the output follows the input type, so this only accepts or refuses.
    HRESULT SetOutputType(DWORD, const DMO_MEDIA_TYPE* mt, DWORD flags) override {
        if (flags & DMO_SET_TYPEF_CLEAR)
            return S_OK;
        return mt && mt->subtype == MEDIASUBTYPE_RGB32 ? S_OK : DMO_E_TYPE_NOT_ACCEPTED;
    }
    // Falls back to 2048 bytes when the type states no sample size.
    HRESULT GetOutputSizeInfo(DWORD, DWORD* size, DWORD* alignment) override {
        *size = _type.lSampleSize ? _type.lSampleSize : 32 * 16 * 4;
        *alignment = 1;
        return S_OK;
    }
    HRESULT Flush() override {
        _ready.clear();
        _draining = false;
        return S_OK;
    }
    // Releases nothing by itself. It lowers the threshold in ProcessOutput from kHeld to zero, so
    // the waiting outputs come out on the calls that follow.
    HRESULT Discontinuity(DWORD) override {
        _draining = true;
        return S_OK;
    }
    HRESULT AllocateStreamingResources() override { return S_OK; }
    HRESULT FreeStreamingResources() override { return S_OK; }
    // Only the start time is used; the picture's bytes are never read. Input is refused while more
    // than two outputs wait, which is just when ProcessOutput has one to give. The first input
    // leaves 3 waiting, of which 1 goes out; the next makes 2 + 3 = 5, of which 3 go out. Five
    // inputs thus give 1 + 4 * 3 = 13 outputs, and draining gives the last 2.
    HRESULT ProcessInput(DWORD, IMediaBuffer*, DWORD flags, REFERENCE_TIME time, REFERENCE_TIME) override {
        if (_ready.size() > kHeld)
            return DMO_E_NOTACCEPTING;
        _draining = false;
        const REFERENCE_TIME start = (flags & DMO_INPUT_DATA_BUFFERF_TIME) ? time : 0;
        for (int k = 0; k < kPerInput; ++k)
            _ready.push_back(start + k * 1000);
        return S_OK;
    }
    HRESULT ProcessOutput(DWORD, DWORD count, DMO_OUTPUT_DATA_BUFFER* buffers, DWORD* status) override {
        *status = 0;
        buffers[0].dwStatus = 0;
        // S_FALSE means there is nothing to give now, which is not an error.
        if (count != 1 || _ready.size() <= (_draining ? 0 : kHeld))
            return S_FALSE;
        DWORD max = 0;
        buffers[0].pBuffer->GetMaxLength(&max);
        // Claims the full buffer without writing to it, as the test looks only at count and times.
        buffers[0].pBuffer->SetLength(max);
        buffers[0].rtTimestamp = _ready.front();
        buffers[0].rtTimelength = 1000;
        buffers[0].dwStatus = DMO_OUTPUT_DATA_BUFFERF_TIME | DMO_OUTPUT_DATA_BUFFERF_TIMELENGTH |
                              DMO_OUTPUT_DATA_BUFFERF_SYNCPOINT;
        _ready.pop_front();
        // Measured after the pop, so the flag tells whether another call would yield more. With 5
        // waiting, the first two outputs carry it and the third, leaving 2, does not.
        if (_ready.size() > (_draining ? 0 : kHeld))
            buffers[0].dwStatus |= DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE;
        return S_OK;
    }

private:
    AM_MEDIA_TYPE _type{};
    bool _typed = false;
    bool _draining = false;
    // Start times of the outputs not yet given, oldest first, in units of 100 ns.
    std::deque<REFERENCE_TIME> _ready;
};

HRESULT CreateHoldingObject(IUnknown* outer, REFIID iid, void** object) {
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // The local reference goes on return, so the object lives on only if QueryInterface gave the
    // caller one.
    ComPtr<IMediaObject> made(new HoldingObject);
    return made->QueryInterface(iid, object);
}

const ClassEntry kClasses[] = {{kHoldingObjectClsid, "holding object", CreateHoldingObject}};
const ModuleRecord kModule{"holdingobject.dll", kClasses, {}};

using ::fw::test::FirstPin;

TEST(DmoWrapper, DeliversEveryOutputTheObjectGivesAndDrainsItBeforeTheEnd) {
    // Must come before Init, which creates the object by its class id.
    RegisterModule(kModule);
    auto graph = NewGraph();
    constexpr int kFrames = 5;
    ComPtr<TestSource> source(new TestSource(1, kFrames));
    ComPtr<IBaseFilter> wrapper;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DMOWrapperFilter, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                     wrapper.ReleaseAndGetVoidAddress()));
    ASSERT_EQ(S_OK, wrapper.As<IDMOWrapperFilter>()->Init(kHoldingObjectClsid, DMOCATEGORY_VIDEO_DECODER));
    ComPtr<TestRenderer> renderer(new TestRenderer);
    graph->AddFilter(source.Get(), u"source");
    graph->AddFilter(wrapper.Get(), u"wrapper");
    graph->AddFilter(renderer.Get(), u"renderer");
    // The input is connected first because the object has no output type until its input type is
    // set.
    ASSERT_EQ(S_OK, graph->ConnectDirect(FirstPin(source.Get(), PINDIR_OUTPUT).Get(),
                                         FirstPin(wrapper.Get(), PINDIR_INPUT).Get(), nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(FirstPin(wrapper.Get(), PINDIR_OUTPUT).Get(),
                                         FirstPin(renderer.Get(), PINDIR_INPUT).Get(), nullptr));
    // Without a clock the renderer does not wait for the samples' start times.
    graph.As<IMediaFilter>()->SetSyncSource(nullptr);
    ASSERT_TRUE(SUCCEEDED(graph.As<IMediaControl>()->Run()));
    LONG code = 0;
    // The end only comes after the held outputs, so every one is in by completion.
    ASSERT_EQ(S_OK, graph.As<IMediaEvent>()->WaitForCompletion(10000, &code));
    EXPECT_EQ(EC_COMPLETE, code);
    const auto seen = renderer->Samples();
    graph.As<IMediaControl>()->Stop();
    ASSERT_EQ(size_t(kFrames * kPerInput), seen.size());
    // Output i belongs to input i / 3 and is number i % 3 of it. For i = 7 that is 2 * 400000 + 1
    // * 1000 = 801000.
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(REFERENCE_TIME(i / kPerInput) * 400000 + REFERENCE_TIME(i % kPerInput) * 1000, seen[i].start) << i;
    UnregisterModule(kModule);
}

}  // namespace
}  // namespace fw::graph::test

// The encoder filter when its engine refuses a frame: the failure reaches the caller and the graph.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "common/interfaces/mpeg_codec.h"
#include "common/interfaces/video_encode_engine.h"
#include "components/mpegvideo/video_encode_engine.h"
#include "filters/mpeg/encoder/mpeg_encoder_filter.h"
#include "platform/graph/uuids.h"
#include "support/media_fixtures.h"
#include "encoder_fixtures.h"

namespace fw::mpeg {
namespace {

// Shared by the whole file because the class entry creates the engine without arguments, leaving a
// test no other way to set the limit. The large default lets every frame of a short run through.
std::atomic<int> g_refuse_after{1000000};

// The real engine, refusing every frame after the first few.
class RefusingEngine : public ComObject<IVideoEncodeEngine> {
public:
    // The real engine is made by a direct call to its factory function and not through the
    // registered classes, so it is still available once its module has been unregistered.
    RefusingEngine() { mpegvideo::CreateEngine(nullptr, IVideoEncodeEngine::kIid, _real.ReleaseAndGetVoidAddress()); }
    HRESULT GetState(LONG* s) override { return _real->GetState(s); }
    HRESULT Stop() override { return _real->Stop(); }
    HRESULT Flush() override { return _real->Flush(); }
    HRESULT Finish(LONG n) override { return _real->Finish(n); }
    HRESULT Run() override { return _real->Run(); }
    HRESULT Reset() override { return _real->Reset(); }
    HRESULT GetInputLayout(LONG* a, LONG* b, LONG* c, LONG* d, LONG* e, LONG* f) override {
        return _real->GetInputLayout(a, b, c, d, e, f);
    }
    HRESULT GetSequenceHeader(uint8_t* b, LONG* l) override { return _real->GetSequenceHeader(b, l); }
    HRESULT AllocInputFrame(uint8_t** f) override { return _real->AllocInputFrame(f); }
    HRESULT FreeInputFrame(uint8_t* f) override { return _real->FreeInputFrame(f); }
    HRESULT EncodeFrame(uint8_t* f, LONG l) override {
        // The count is raised before the comparison: with a limit of 4, frames 1 to 4 reach the
        // real engine and the fifth and later ones get E_OUTOFMEMORY without reaching it.
        if (++_frames > g_refuse_after) return E_OUTOFMEMORY;
        return _real->EncodeFrame(f, l);
    }
    HRESULT SetInputDoneCallback(EngineCallback c, void* x) override { return _real->SetInputDoneCallback(c, x); }
    HRESULT GetOutputBufferSize(LONG* b) override { return _real->GetOutputBufferSize(b); }
    HRESULT AddOutputBuffer(uint8_t* b, LONG c) override { return _real->AddOutputBuffer(b, c); }
    HRESULT SetOutputCallback(EngineCallback c, void* x) override { return _real->SetOutputCallback(c, x); }
    HRESULT SetParam(LONG id, LONG v) override { return _real->SetParam(id, v); }
    HRESULT GetParam(LONG id, LONG* v) override { return _real->GetParam(id, v); }

private:
    ComPtr<IVideoEncodeEngine> _real;
    int _frames = 0;
};

// Registered under the class id of the real engine, so the filter creates this one without any
// change of its own.
const ClassEntry kRefusingClasses[] = {{CLSID_VideoEncodeEngine, "refusing engine", &CreatePlain<RefusingEngine>}};
const ModuleRecord kRefusingModule{"RefusingEngine.dll", kRefusingClasses, {}};

TEST(VideoEncoderFilter, AFrameTheEngineRefusesFailsTheStreamInsteadOfVanishing) {
    test::RegisterEncoderModules();
    // This has to follow RegisterEncoderModules, which registers the real engine. For the same
    // reason the filter comes from NewFilter below: NewEncoder would register the real engine
    // again.
    UnregisterModule(mpegvideo::EngineModule());
    RegisterModule(kRefusingModule);
    g_refuse_after = 4;
    ComPtr<IBaseFilter> filter = test::NewFilter(CLSID_TalverneMpeg2Encoder);
    ASSERT_TRUE(filter);
    std::vector<test::Chunk> chunks(20);
    // 352 x 288 x 3 / 2 is 152064 bytes, a flat grey picture.
    for (test::Chunk& c : chunks) c.bytes.assign(352 * 288 * 3 / 2, 128);
    const test::Outcome out = test::RunThrough(filter.Get(), test::I420Type(352, 288), std::move(chunks), MEDIATYPE_Video);
    // The graph aborts rather than completing with pictures missing.
    EXPECT_FALSE(out.completed);
    // Four frames were accepted, so at most four pictures can come out; fewer is allowed, as the
    // engine may still hold some when the stream fails.
    EXPECT_LE(out.samples.size(), 4u);
    // The filter is released before the module whose class it uses is unregistered, and the real
    // engine is then put back for tests that follow in the same process.
    filter.Reset();
    UnregisterModule(kRefusingModule);
    RegisterModule(mpegvideo::EngineModule());
}

}  // namespace
}  // namespace fw::mpeg

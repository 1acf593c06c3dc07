// Splicing two coded streams into one, beside coding them: the splice copies whole GOPs and
// re-encodes only around the cut, so it should take a small part of the coding time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "components/colour/colour_module.h"
#include "components/layer2/layer2_module.h"
#include "components/mpegvideo/video_encode_engine.h"
#include "components/scaler/scaler_module.h"
#include "filters/mpeg/codec_module.h"
#include "filters/mpegutil/splice_params.h"
#include "filters/mpegutil/splicer.h"
#include "filters/video/video_module.h"
#include "filters/videodecoder/decoder.h"
#include "platform/graph/graph.h"
#include "targets.h"

namespace fw {
namespace {

// Synthetic pictures are coded into two streams, each stream is split into GOPs at its start
// codes, and the GOPs are pushed in order through a splicer into a sink that counts and drops the
// output. Coding and splicing are timed separately within one iteration, because the result wanted
// is their ratio. While coding, the engine's callbacks and the feeding loop share one Coder under
// its lock, which lets output buffers and input frames be reused.
constexpr int kWidth = 720, kHeight = 576;

// Both the encoder and the splicer are set from this block, so the coded streams already have the
// format that the splice is asked to produce.
tlvnSplicer::SpliceParamBlock Target() {
    tlvnSplicer::SpliceParamBlock p;
    p.mode = tlvnSplicer::kModeVideo;
    p.video_present = 1;
    p.video.biWidth = kWidth;
    p.video.biHeight = kHeight;
    p.field_order = 0;
    p.bit_rate = p.average_rate = 6000000;
    p.vbv_size = 112;
    return p;
}

// Reached by the engine's callbacks through their void pointer. The lock guards stream and free;
// engine is a borrowed pointer, kept alive by the ComPtr in Code.
struct Coder {
    std::mutex lock;
    std::vector<uint8_t> stream;
    std::vector<uint8_t*> free;
    IVideoEncodeEngine* engine = nullptr;
    LONG buffer_size = 0;
};

std::vector<uint8_t> Code(int frames, int seed) {
    ComPtr<IVideoEncodeEngine> engine;
    mpegvideo::CreateEngine(nullptr, IVideoEncodeEngine::kIid, engine.ReleaseAndGetVoidAddress());
    Coder coder;
    coder.engine = engine.Get();
    engine->SetOutputCallback(
        [](void* c, uint8_t* buffer, LONG, LONG length) -> HRESULT {
            auto* self = static_cast<Coder*>(c);
            std::lock_guard<std::mutex> guard(self->lock);
            if (length > 0) {
                self->stream.insert(self->stream.end(), buffer, buffer + length);
                // Handing the buffer back lets eight buffers carry a stream of any length. The
                // lock is still held here, so AddOutputBuffer must not run either callback on this
                // thread: std::mutex cannot be locked twice.
                self->engine->AddOutputBuffer(buffer, self->buffer_size);
            }
            return S_OK;
        },
        &coder);
    engine->SetInputDoneCallback(
        [](void* c, uint8_t* buffer, LONG, LONG) -> HRESULT {
            auto* self = static_cast<Coder*>(c);
            std::lock_guard<std::mutex> guard(self->lock);
            self->free.push_back(buffer);
            return S_OK;
        },
        &coder);
    splice::ApplySpliceParams(engine.Get(), Target());
    engine->Flush();
    LONG width = 0, height = 0, pitch = 0, bytes = 0;
    engine->GetInputLayout(&width, &height, &pitch, nullptr, nullptr, &bytes);
    engine->GetOutputBufferSize(&coder.buffer_size);
    engine->Finish(0);
    std::vector<std::vector<uint8_t>> buffers(8, std::vector<uint8_t>(size_t(coder.buffer_size)));
    for (auto& b : buffers) engine->AddOutputBuffer(b.data(), coder.buffer_size);
    engine->Run();
    std::vector<uint8_t*> all;
    for (int i = 0; i < frames; ++i) {
        uint8_t* frame = nullptr;
        {
            std::lock_guard<std::mutex> guard(coder.lock);
            if (!coder.free.empty()) frame = coder.free.back(), coder.free.pop_back();
        }
        // A new frame is allocated only when none has come back yet, so the pool grows no larger
        // than the number in use at once. The list "all" remembers them for freeing, wherever they
        // are at the end.
        if (frame == nullptr) {
            engine->AllocInputFrame(&frame);
            all.push_back(frame);
        }
        // A diagonal ramp from 40 to 167 that shifts by three samples a picture, so there is
        // motion to code. At x = 10, y = 5, picture 2, seed 0 gives 40 + 21 = 61, and seed 77
        // gives 40 + 98 = 138.
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x) frame[y * pitch + x] = uint8_t(40 + ((x + y + 3 * i + seed) & 127));
        // What follows the luma rows is chroma, set to the neutral 128.
        std::memset(frame + pitch * height, 128, size_t(bytes - pitch * height));
        engine->EncodeFrame(frame, bytes);
    }
    // Pictures are numbered from zero, so 15000 frames finish at 14999.
    engine->Finish(frames - 1);
    // Stop comes before the input frames are freed and before the local output buffers go out of
    // scope, since the engine was given raw pointers to both.
    engine->Stop();
    for (uint8_t* f : all) engine->FreeInputFrame(f);
    std::lock_guard<std::mutex> guard(coder.lock);
    return coder.stream;
}

// Cuts at GOP start codes, moving a cut back to the sequence header when one precedes the GOP.
// With a header at 0, GOPs at 30 and 5000 and a size of 9000, the pieces are 0 to 5000 and 5000 to
// 9000. Bytes before the first cut are dropped, and a stream without a GOP gives an empty list.
std::vector<std::vector<uint8_t>> Gops(const std::vector<uint8_t>& s) {
    std::vector<size_t> starts;
    size_t sequence = SIZE_MAX;
    for (size_t i = 0; i + 3 < s.size(); ++i) {
        if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) continue;
        if (s[i + 3] == 0xB3) sequence = i;
        if (s[i + 3] == 0xB8) starts.push_back(sequence != SIZE_MAX ? sequence : i), sequence = SIZE_MAX;
        // A picture start code ends the header's claim, so a header cannot be attached to a later
        // GOP across coded pictures.
        if (s[i + 3] == 0x00) sequence = SIZE_MAX;
    }
    std::vector<std::vector<uint8_t>> gops;
    for (size_t k = 0; k < starts.size(); ++k)
        gops.emplace_back(s.begin() + ptrdiff_t(starts[k]), s.begin() + ptrdiff_t(k + 1 < starts.size() ? starts[k + 1] : s.size()));
    return gops;
}

class NullSink final : public ComObject<tlvnMPEG::IPushStream> {
public:
    HRESULT SetOwner(tlvnMPEG::IBufferSink* owner) override {
        _owner = owner;
        return S_OK;
    }
    HRESULT Push(const uint8_t* data, const tlvnMPEG::PushDescriptor* info) override {
        bytes += info->length;
        // The data is released before Push returns, as the sink keeps nothing but its length.
        if (_owner) _owner->BufferConsumed(data);
        return S_OK;
    }
    HRESULT End() override { return S_OK; }
    size_t bytes = 0;

private:
    ComPtr<tlvnMPEG::IBufferSink> _owner;
};

void Register() {
    // A static initialiser runs once per process, so the modules are not registered again if the
    // benchmark function is called more than once.
    static const bool once = [] {
        RegisterModule(graph::RuntimeModule());
        RegisterModule(videodecoder::VideoDecoderModule());
        RegisterModule(colour::ColourModule());
        RegisterModule(scaler::ScalerModule());
        RegisterModule(video::VideoFiltersModule());
        RegisterModule(mpeg::CodecModule());
        RegisterModule(mpegvideo::EngineModule());
        RegisterModule(audrel::LibraryModule());
        RegisterModule(audrel::CompanionModule());
        return true;
    }();
    (void)once;
}

// Two streams of range(0) frames each: coding both, then splicing them with a cut in the first GOP
// of each; the counter "splice_share" is the splice's time over the coding's.
void BM_SpliceTwoStreams(benchmark::State& state) {
    Register();
    const int frames = int(state.range(0));
    for (auto _ : state) {
        const auto coding_start = std::chrono::steady_clock::now();
        const auto a = Code(frames, 0), b = Code(frames, 77);
        const double coding = std::chrono::duration<double>(std::chrono::steady_clock::now() - coding_start).count();
        const auto ga = Gops(a), gb = Gops(b);
        ComPtr<tlvnSplicer::ISplicer> splicer;
        splice::CreateSplicer(splicer.ReleaseAndGetAddressOf());
        ComPtr<NullSink> sink(new NullSink());
        const auto target = Target();
        // Started after the GOPs are split and the splicer is created, so neither counts as
        // splicing time.
        const auto splice_start = std::chrono::steady_clock::now();
        splicer->Open(sink.Get(), &target);
        splicer->SetOwner(nullptr);
        for (const auto* gops : {&ga, &gb}) {
            for (size_t g = 0; g < gops->size(); ++g) {
                tlvnSplicer::PushSampleInfo info;
                info.kind = tlvnSplicer::kSampleVideo;
                info.bytes = uint32_t((*gops)[g].size());
                // Only the opening GOP of each stream is given a cut position; the rest carry -1.
                info.first = g == 0 ? 4 : -1;
                info.flags = tlvnSplicer::kUnitGop;
                // The cast adjusts nothing, so the sample info must begin with the layout of a
                // PushDescriptor. The GOP bytes stay owned by ga and gb, which outlive the call to
                // End.
                splicer->Push((*gops)[g].data(), reinterpret_cast<const tlvnMPEG::PushDescriptor*>(&info));
            }
        }
        // End is inside the timed span, so whatever the splicer finishes there is counted.
        splicer->End();
        const double splicing = std::chrono::duration<double>(std::chrono::steady_clock::now() - splice_start).count();
        state.counters["coding_s"] = coding;
        state.counters["splice_s"] = splicing;
        state.counters["splice_share"] = splicing / coding;
    }
}
BENCHMARK(BM_SpliceTwoStreams)->Arg(15000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace fw

int main(int argc, char** argv) {
    return RunWithTargets(argc, argv, [](const TargetResults& r) {
        // The counter is a fraction: 0.06 is shown as 6 % and meets the limit of 10. Without a
        // result it stays empty and the target prints "not run".
        const auto share = r.Counter("BM_SpliceTwoStreams/15000", "splice_share");
        LimitTarget("splice two 10 min streams, share of coding them", "<= 10 %",
                    share ? std::optional(*share * 100) : std::nullopt, 10.0, "%");
    });
}

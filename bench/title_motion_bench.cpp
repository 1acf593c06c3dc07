// Title rendering speed at 720 x 576: a three-line title with edge and drop shadow rendered into a
// frame by the graphic renderer (glyphs built afresh, or taken from the glyph cache), against one
// PAL frame period (40 ms); and a three-screen roll rendered frame by frame with both fields
// interleaved, as the host asks for it, against half a frame period (twice real time).
#include <benchmark/benchmark.h>

#include <memory>

#include <string>

#include "support/typed_field.h"
#include "titler/effects/effect.h"
#include "titler/effects/sequence.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/title_archive.h"
#include "titler/render/glyph.h"
#include "titler/render/renderer.h"
#include "targets.h"

namespace {

using namespace fw::titler;

constexpr RECT kFrame{0, 0, 720, 576};
const char* const kLines[3] = {"Summer by the Lake", "A Film by Anna Berg", "Framewell 2026"};

KPTR<LOOK> TitleLook() {
    KPTR<LOOK> look = new LOOK;
    look->InsertDetail(new FACE(new KCOLOR(0xFFFFFFFFu), 10, 0, kExportThis, 0), 0);
    auto* edge = new EDGE;
    edge->size = 8;
    edge->shader = new KCOLOR(0xFF000000u);
    look->InsertDetail(edge, 1);
    auto* shadow = new SHADOW;
    shadow->distance = 10;
    shadow->blur = 20;
    shadow->shader = new KCOLOR(0x80000000u);
    look->InsertDetail(shadow, 2);
    look->Analyse();
    return look;
}

void AddLine(KGEN_DOC& doc, const std::string& text, double top) {
    fw::test::AddTypedField(doc, text, TitleLook().get(), 60, {-340, top, 340, top - 80});
}

void SetUpFrame() {
    SetScreenBox(576, 4.0 / 3.0);
    SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
    SetRenderIdleSlice(0);
}

void ThreeLineTitleFrame(benchmark::State& state) {
    SetUpFrame();
    const bool cached = state.range(0) != 0;
    KGEN_DOC doc;
    doc.OnNewDocument();
    for (int i = 0; i < 3; ++i)
        AddLine(doc, kLines[i], 150 - 100.0 * i);
    const ScreenBox& s = GetScreenBox();
    const DBOX screen{s.left, s.top, s.right, s.bottom};
    RenderToBuffer(&doc, screen, kFrame, kClientOutput, kRenderFull);
    for (auto _ : state) {
        if (!cached) {
            state.PauseTiming();
            for (KNODE* at = doc.GetRoot(); at; at = KNODE::NextInOrder(at, false))
                if (auto* node = dynamic_cast<DNODE*>(at))
                    node->SetGlyph(nullptr);
            GetGlyphCache().Clear();
            state.ResumeTiming();
        }
        KPTR<FBUF> out = RenderToBuffer(&doc, screen, kFrame, kClientOutput, kRenderFull);
        benchmark::DoNotOptimize(out.get());
    }
    state.counters["frame_period_ms"] = 40;
}
BENCHMARK(ThreeLineTitleFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void RollFrames(benchmark::State& state) {
    SetUpFrame();
    KGEN_DOC program, preview;
    program.OnNewDocument();
    preview.OnNewDocument();
    for (int i = 0; i < 18; ++i)
        AddLine(preview, kLines[i % 3], 188 - 96.0 * i);
    // Argument 1: every frame sets the roll up again, as when nothing is kept between frames.
    const bool fresh = state.range(0) != 0;
    auto effects = std::make_unique<EFFECT_DOC>();
    effects->SetDocuments(&program, &preview);
    constexpr int kTotal = 250;
    int part = 0;
    for (auto _ : state) {
        if (fresh) {
            effects = std::make_unique<EFFECT_DOC>();
            effects->SetDocuments(&program, &preview);
        }
        KPTR<FBUF> out = effects->RenderEffectFrame(kEffectTypeRoll, kScopeLayers, part, kTotal, 1, kFrame, 4.0 / 3.0);
        benchmark::DoNotOptimize(out.get());
        part = (part + 2) % (2 * kTotal);
    }
    state.counters["real_time_budget_ms"] = 20;
}
BENCHMARK(RollFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWithTargets(argc, argv, [](const TargetResults& r) {
        LimitTarget("three-line title with edge and shadow, 720x576", "<= 40 ms", r.RealMs("ThreeLineTitleFrame/0"), 40, "ms");
        LimitTarget("three-line title, glyphs cached", "<= 40 ms", r.RealMs("ThreeLineTitleFrame/1"), 40, "ms");
        LimitTarget("roll frame, 720x576", "<= 20 ms (2x real time)", r.RealMs("RollFrames/0"), 20, "ms");
        LimitTarget("roll frame, set up afresh", "<= 20 ms (2x real time)", r.RealMs("RollFrames/1"), 20, "ms");
    });
}

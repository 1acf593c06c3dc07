// Title rasterising speed: the glyphs of a three-line title (face, edge and drop shadow, every
// letter distinct in place) built from their outlines at 720 x 576, with an empty glyph cache each
// time, against one PAL frame period (40 ms). Also the cost of one letter per detail kind.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "titler/model/font.h"
#include "titler/model/look.h"
#include "titler/render/dnode_glyph.h"
#include "titler/render/glyph.h"
#include "targets.h"

namespace {

using namespace fw::titler;

constexpr SizeBox kPal{720, 576, 4.0 / 3.0};
const char* const kLines[3] = {"Summer by the Lake", "A Film by Anna Berg", "Framewell 2026"};

// A face with an edge (outer band by default, inner with `inner`) and a drop or deep shadow.
KPTR<LOOK> TitleLook(bool inner = false, bool deep = false) {
    KPTR<LOOK> look = new LOOK;
    look->InsertDetail(new FACE(nullptr, 10, 0, kExportThis, 0), 0);
    auto* edge = new EDGE;
    edge->size = 8;
    edge->type = inner ? 3 : 1;
    look->InsertDetail(edge, 1);
    auto* shadow = new SHADOW;
    shadow->distance = 10;
    shadow->blur = 20;
    shadow->type = deep ? 2 : 1;
    look->InsertDetail(shadow, 2);
    look->Analyse();
    return look;
}

void ThreeLineTitle(benchmark::State& state) {
    KPTR<FONT> font = new FONT("Arial", 1);
    font->look = TitleLook();
    ValueGlyphOwner owner(font.get());
    for (auto _ : state) {
        GLYPH_CACHE cache;
        std::vector<KPTR<GLYPH_DESC>> held;
        for (int line = 0; line < 3; ++line) {
            double x = 120;
            for (const char* c = kLines[line]; *c; ++c, x += 26) {
                const MAT4 m = MAT4::Scaling(48, -48, 1) * MAT4::Translation(x, 200 + 80 * line, 0);
                KPTR<LTR_GLYPH_DESC> request = new LTR_GLYPH_DESC(&owner, std::uint8_t(*c), std::uint8_t(*c), m, kPal, 2);
                GLYPH_DESC* desc = cache.Acquire(request.get());
                while (!desc->HasGlyph() && !desc->failed)
                    desc->Step(true);
                held.emplace_back(desc);
            }
        }
        benchmark::DoNotOptimize(held.data());
    }
    // Titles a second; 25 or more is within one frame period.
    state.counters["titles_per_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(ThreeLineTitle)->Unit(benchmark::kMillisecond);

void OneLetter(benchmark::State& state) {
    KPTR<FONT> font = new FONT("Arial", 1);
    font->look = state.range(0) == 0 ? [] {
        KPTR<LOOK> face = new LOOK;
        face->InsertDetail(new FACE(nullptr, 10, 0, kExportThis, 0), 0);
        return face;
    }() : TitleLook(state.range(0) == 2, state.range(0) == 2);
    ValueGlyphOwner owner(font.get());
    for (auto _ : state) {
        KPTR<LTR_GLYPH_DESC> desc =
            new LTR_GLYPH_DESC(&owner, 'W', 'W', MAT4::Scaling(72, -72, 1) * MAT4::Translation(300, 300, 0), kPal, 2);
        desc->StartBuild();
        desc->Step(true);
        benchmark::DoNotOptimize(desc->Glyph());
    }
    static const char* const kLabels[] = {"face", "face, edge, shadow", "face, inner edge, deep shadow"};
    state.SetLabel(kLabels[state.range(0)]);
}
BENCHMARK(OneLetter)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWithTargets(argc, argv, [](const TargetResults& r) {
        LimitTarget("three-line title's glyphs with edge and shadow", "<= 40 ms", r.RealMs("ThreeLineTitle"), 40, "ms");
    });
}

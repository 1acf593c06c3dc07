/*
 * Scrolls a tall graphic up the screen, from the program graphic to the roll's last screenful.
 * SetUpRenderings cuts it into frame-tall pages: the program page, then the roll's own, after an
 * optional still background. A position in scan lines then selects the pages that meet on screen.
 * RenderField composes one field directly; in a live run WorkRoutine advances the position on the
 * effect thread through LocatePages, while IsRunning renders missing pages on its caller's thread.
 * _pages_lock guards the page state those two share, and set-up must come before a run starts.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "titler/effects/effect.h"
#include "titler/effects/effect_thread.h"
#include "titler/effects/sequence.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/multi_graphic.h"
#include "titler/model/title_archive.h"
#include "titler/ui/view/kgen_scroll.h"
#include "titler/ui/view/kgen_view.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(ROLL, "roll")
IMPLEMENT_SERIAL(ROLL, EFFECT, 0)

namespace {
constexpr double kRollPresets[10] = {16, 4, 8, 12, 16, 20, 24, 28, 32, 36};
// Marks the last screen as not yet worked out. Testing it with == is exact because the same
// constant is assigned.
constexpr double kUnsetTop = 123987654332465.84;
}  // namespace

ROLL::ROLL() : EFFECT(&registration) {
    scope = kScopeLayers;
    Validate();
}

ROLL::ROLL(const EFFECT& other) : EFFECT(&registration, other) { Validate(); }

ROLL::~ROLL() { ResetRun(); }

void ROLL::Serialize(CArchive& ar) {
    EFFECT::Serialize(ar);
    if (ar.IsStoring()) {
        // Without a flag schema 1 is written, so a reader does not look for the two extra values.
        SerializeSchema(ar, this, stored_flag ? 2 : 1);
        if (stored_flag)
            ar << BYTE(stored_flag) << stored_number;
        return;
    }
    if (SerializeSchema(ar, this, 2) >= 2) {
        BYTE flag = 0;
        ar >> flag >> stored_number;
    }
    stored_flag = 0;
    Validate();
}

double ROLL::PresetSpeed(int preset) const { return preset >= 0 && preset < 10 ? kRollPresets[preset] : 0.0; }

void ROLL::Validate() {
    EFFECT::Validate();
    if (!IsUnitAllowed(speed_unit))
        speed_unit = kUnitPagesPerSecond;
    if (!IsScopeAllowed(scope))
        scope = kScopeAll;
}

// The answer is in scan lines per field, not a fraction. A 4800-line roll in 10 seconds at 60
// fields a second gives 8, and so does one in 300 frames, at two fields a frame. Both cases need
// _known_length, so SetUpRenderings has to run first; a zero speed there covers the whole length
// in one field.
double ROLL::StepFraction() const {
    const double v = EffectiveSpeedValue();
    const double r = FieldsPerSecond();
    const double length = _known_length;
    const double height = frame.bottom - frame.top;
    switch (EffectiveSpeedUnit()) {
    case kUnitSeconds: return v * r != 0 ? length / (v * r) : length;
    case kUnitFrames: return v != 0 ? length / (2 * v) : length;
    case kUnitPagesPerSecond: return r != 0 ? height * v / r : 2.0;
    case kUnitLinesPerFrame: return v * 0.5;
    default: return 2.0;
    }
}

// The distance runs from the program page filling the screen to the last window filling it, hence
// the extra page height: with 480-line pages and the last window 1440 lines down, it is 1920.
int ROLL::GetScrollLength() const {
    const DBOX screen = ScreenUnitBox();
    if (_extent.Height() == screen.Height())
        return _page_height;
    const MAT4 m = MatrixBoxToRect(screen, frame);
    DPOINT p{screen.left, _final_window_top}, q;
    p.Transform(&q, m);
    return int(q.y + 0.5) + _page_height;
}

void ROLL::SetUpRenderings() {
    if (_set_up && HasRenderings() && RenderingsComplete(false))
        return;
    DropRenderings();
    _run_state = 0;
    _final_window_top = kUnsetTop;
    _page_height = frame.bottom - frame.top;
    _known_length = -1;
    _top_page = -1;
    KGEN_DOC* rolled = preview_doc;
    const DBOX screen = ScreenUnitBox();
    const double hf = screen.Height();

    // The last screen: the frame-tall window whose bottom is the graphic's bottom, on a whole row.
    DBOX extent = GraphicExtent(rolled);
    if (extent.Height() == hf) {
        _final_window_top = screen.top;
    } else {
        // World y grows upward, so min picks the lower bottom: text that ends above the screen's
        // bottom stops on the first screen, not higher.
        extent.bottom = std::min(extent.bottom, screen.bottom);
        extent.right = std::max(extent.right, screen.right);
        const MAT4 view = MatrixBoxToRect(screen, RECT{0, 0, frame.right - frame.left, _page_height});
        MAT4 back = view;
        back.Invert();
        DPOINT p{0, extent.bottom + hf}, q, r;
        p.Transform(&q, view);
        q.y = std::trunc(q.y + 0.5);
        q.Transform(&r, back);
        _final_window_top = r.y;
    }

    // Measured again because the local extent may have been adjusted. GetScrollLength reads
    // _extent, _page_height and _final_window_top, so all three must be set by now.
    _extent = GraphicExtent(rolled);
    _scroll_length = _known_length = GetScrollLength();
    const int kind = scope == kScopeAll ? kRenderingWhole : kRenderingLayers;
    const char* owner = "ROLL::AddTextRenderings";
    EFFECT* previous = PreviousEffect();
    if (kind == kRenderingLayers && rolled && rolled->GetBackgroundMode() == 0) {
        static_rendering = LinkedOrNew(previous && SameBackgrounds() ? previous->static_rendering.get() : nullptr,
                                       kRenderingBackground, rolled, kRenderingBackground, owner,
                                       "'EFstatic_rendering' (bgd only)");
        AddRendering(static_rendering.get());
    }
    // Taken after the background is added, so the page arithmetic skips it.
    _first_page = renderings.Count();
    program_rendering = LinkedOrNew(previous ? previous->GetPreviewRendering() : nullptr, kind, program_doc, kind,
                                    owner, "'EFpgm_rendering'");
    AddRendering(program_rendering.get());
    DBOX window = screen;
    const RECT area{0, 0, frame.right - frame.left, _page_height};
    // Windows step down a screen at a time until one reaches the graphic's bottom. A screen from 3
    // to -3 with text down to -13 gives bottoms of -3, -9 and -15, so three pages; short text
    // still gets one.
    for (int n = 1;; ++n) {
        KPTR<EFFECT_RENDERING> page =
            new EFFECT_RENDERING(rolled, frame, kind, owner, "Roll data - page " + std::to_string(n));
        page->SetTransform(MatrixBoxToRect(window, area));
        AddRendering(page.get());
        if (window.bottom <= _extent.bottom)
            break;
        window.top = window.bottom;
        window.bottom -= hf;
    }
    // The page at _first_page is the program's, so the roll's own first page is the next one.
    preview_rendering = renderings.At(_first_page + 1);
    _set_up = true;
}

int ROLL::PagesWithPictures() const {
    int n = 0;
    for (int i = _first_page; i < renderings.Count(); ++i)
        n += renderings.At(i)->HasPicture() ? 1 : 0;
    return n;
}

KPTR<FBUF> ROLL::RenderField(int field) {
    if (!_set_up)
        SetUpRenderings();
    const int h = _page_height;
    if (h <= 0)
        return nullptr;
    double pos = std::min(StepFraction() * field, double(_scroll_length));
    pos = std::max(pos, 0.0);
    const int last = renderings.Count() - 1;
    // The first and last visible lines choose the pages. With h at 480, position 720 needs the
    // pages 1 and 2 after _first_page, while 480 needs page 1 alone, since (480 + 479) / 480 is
    // below 2.
    const int a = std::min(last, _first_page + int(std::trunc(pos / h)));
    const int b = std::min(last, _first_page + int(std::trunc((pos + h - 1) / h)));
    EFFECT_RENDERING* page_a = renderings.At(a);
    EFFECT_RENDERING* page_b = renderings.At(b);
    page_a->Update();
    page_b->Update();
    if (static_rendering)
        static_rendering->Update();
    if (page_a->HasPicture() && page_b->HasPicture()) {
        if (_top_page >= 0 && _top_page != a)
            renderings.At(_top_page)->kept = false;
        _top_page = a;
    }
    // At most two pages hold pictures.
    for (int i = _first_page; i <= last; ++i)
        if (i != a && i != b) {
            renderings.At(i)->kept = false;
            renderings.At(i)->Restart();
        }
    const double t = std::fmod(pos, h);
    const int c = int(std::trunc(t));
    const double f = t - c;
    const int w = frame.right - frame.left;
    KPTR<FBUF> out = new FBUF(w, h);
    out->Fill(0);
    const POINT oa = page_a->Offset(), ob = page_b->Offset();
    const RECT top_part{0, 0, w, h - c}, bottom_part{0, h - c, w, h};
    if (f == 0) {
        const POINT sa{-oa.x, c - oa.y}, sb{-ob.x, -ob.y};
        if (page_a->picture)
            out->Copy(*page_a->picture, &top_part, &sa);
        if (page_b->picture && c > 0)
            out->Copy(*page_b->picture, &bottom_part, &sb);
    } else {
        if (page_a->picture)
            out->CopyShifted(*page_a->picture, &top_part, -oa.x, t - oa.y);
        if (page_b->picture)
            out->CopyShifted(*page_b->picture, &bottom_part, -ob.x, f - ob.y);
    }
    // Goes under the finished field without a scroll offset, so the background stands still while
    // the pages move.
    if (static_rendering && static_rendering->picture)
        out->CompositeUnder(*static_rendering->picture);
    position = pos;
    position_b = _scroll_length;
    return out;
}

int ROLL::StepRenderings() {
    int answer = 0;
    if (!StepPages(answer))
        return 0;
    switch (answer) {
    case 1:
    case 2:
        return 1;
    case 3:
        // Too little picture memory: go on with the pages there are, if there are enough.
        if (renderings.CountPictures() < 3)
            Fail("Insufficient video memory for roll!");
        renderings.Restart();
        return 1;
    default:
        return 0;
    }
}

int ROLL::StepKindRenderings() {
    // Stepping can change the pages' pictures while the worker reads them in LocatePages, hence
    // the lock.
    std::lock_guard<std::mutex> hold(_pages_lock);
    const int answer = renderings.Step();
    return answer == 1 ? 1 : 0;
}

void ROLL::ShowLastScreen(EFFECT_RENDERING& rendering) const {
    // A linked rendering keeps its own transform, and before set-up there is no last window to
    // show.
    if (_final_window_top == kUnsetTop || dynamic_cast<LINKED_EFFECT_RENDERING*>(&rendering))
        return;
    const DBOX screen = ScreenUnitBox();
    DBOX window = screen;
    window.top = _final_window_top;
    window.bottom = _final_window_top - screen.Height();
    rendering.SetTransform(MatrixBoxToRect(window, RECT{0, 0, frame.right - frame.left, _page_height}));
}

bool ROLL::LocatePages(double at) {
    const int h = _page_height;
    const int last = renderings.Count() - 1;
    if (h <= 0 || last < _first_page)
        return false;
    const int a = std::min(last, _first_page + int(std::trunc(at / h)));
    const int b = std::min(last, _first_page + int(std::trunc((at + h - 1) / h)));
    EFFECT_RENDERING* page_a = renderings.At(a);
    EFFECT_RENDERING* page_b = renderings.At(b);
    _visible[0] = page_a->picture;
    _visible[1] = page_b->picture;
    _fraction = std::fmod(at, h) / h;
    const bool both = page_a->HasPicture() && page_b->HasPicture();
    if (a != _top_page && both) {
        if (_top_page >= _first_page && _top_page <= last) {
            EFFECT_RENDERING* old = renderings.At(_top_page);
            old->in_use = false;
            // A page that scrolled off gives its memory back.
            if (old != program_rendering.get() && old != preview_rendering.get())
                old->Restart();
        }
        _top_page = a;
    }
    return both;
}

int ROLL::StartRun() {
    // Run state is reset before the task is submitted, because the worker writes some of these
    // members.
    position = position_b = 0;
    _run_state = 0;
    _top_page = -1;
    _visible[0] = _visible[1] = nullptr;
    _fraction = 0;
    ProgressHook(0, _scroll_length);
    SubmitWork(EffectThread(), _task, [this] { WorkRoutine(); });
    return 0;
}

void ROLL::WorkRoutine() {
    EFFECT_THREAD* thread = EffectThread();
    FieldClock clock;
    const double step = StepFraction();
    const double known = _known_length;
    double at = 0, previous = 0;
    int finishing = 0;
    for (;;) {
        const bool due = clock.NewFieldDue();
        if (thread && thread->EndRequested()) {
            // A stop asked for before the first step ends at once; later the position holds and
            // the loop makes up to two more passes.
            if (at == 0)
                break;
            ++finishing;
        } else if (due) {
            previous = at;
            at += step;
        }
        // A length of -1 means there is no known end to clamp to. At the end only new fields are
        // counted, so the last position is held until the next field is due.
        if (known != -1 && at >= known) {
            at = known;
            if (due)
                ++finishing;
        }
        {
            std::lock_guard<std::mutex> hold(_pages_lock);
            if (!LocatePages(at)) {
                // Wait for a page still being rendered rather than skip it.
                at = previous;
                // Located again so that _visible and _fraction match the position stepped back to;
                // this pass reports no progress.
                LocatePages(at);
            } else {
                ProgressHook(at, _scroll_length);
            }
        }
        if (finishing >= 2)
            break;
    }
    EndHook();
}

int ROLL::IsRunning() {
    EFFECT_THREAD* thread = EffectThread();
    if (thread)
        thread->ResumeWorker();
    {
        // Pages coming into view that have no picture (given up for memory) are rendered here.
        std::lock_guard<std::mutex> hold(_pages_lock);
        // Looks at up to three pages from the top one on and renders at most one per call, so the
        // worker can take the lock between pages.
        const int from = std::max(_top_page, _first_page);
        for (int i = from; i < std::min(renderings.Count(), from + 3); ++i)
            if (!renderings.At(i)->HasPicture()) {
                renderings.At(i)->Update();
                break;
            }
    }
    return CheckThreadRun(_run_state, thread);
}

void ROLL::ResetRun() {
    // The task is ended before _visible is cleared, since LocatePages writes it on the worker.
    EndWork(EFFECT_THREAD::Shared(), _task);
    _visible[0] = _visible[1] = nullptr;
    if (!_set_up)
        return;
    // The next RenderField sets up afresh. _extent and _run_state are left alone because
    // RefreshViews still reads them.
    _set_up = false;
    _top_page = -1;
    // The views of the two graphics come back to a single page.
    if (MULTI_GRAPHIC* pages = DocumentViewPages(program_doc))
        pages->Graphics(1);
    RefreshViews();
}

// The document must not be null; both callers check it. Scroll sizes are updated before the view
// is scrolled to its bottom, so that the bottom matches the current text.
void ROLL::ShowRollEnd(KGEN_DOC* document) {
    KGEN_VIEW* view = GetDocumentView(document);
    if (view)
        UpdateScrollSizes(view);
    document->CursorToTextEnd();
    if (view && document->IsRoll())
        ScrollToBottom(view);
}

void ROLL::RefreshViews() {
    if (!preview_doc)
        return;
    if (MULTI_GRAPHIC* pages = DocumentViewPages(preview_doc))
        pages->Graphics(1);
    if (!Played())
        return;
    // The user goes on editing where the roll ended: at the end of its text, its last screen in view.
    ShowRollEnd(preview_doc);
    if (sequence)
        sequence->RefreshView(preview_doc);
    preview_doc->RequestRedraw(2);
    // A roll cut short leaves its area to draw again.
    if (_run_state != 2)
        preview_doc->InvalidateBox(_extent);
}

void ROLL::UpdateDocumentView(KGEN_DOC* document) {
    // A graphic exactly one screen tall has no further text to scroll to, so its view is left as
    // it is.
    if (!document || !Played() || _extent.Height() == ScreenUnitBox().Height())
        return;
    ShowRollEnd(document);
    document->RefreshViews();
}

}  // namespace fw::titler

/*
 * Shows a graphic's text piece by piece by switching the visibility of its letters, with rows,
 * words or single letters as units. Prepare counts the units and hides them; RenderField turns a
 * field number into a unit count and draws only when that count changes. StartRun instead gives
 * WorkRoutine to the effect thread, which times the progress and reports it through ProgressHook.
 * Letters of preview_doc are changed in place, so ResetRun has to follow to show them again.
 */
#include <algorithm>
#include <cmath>

#include "titler/effects/effect.h"
#include "titler/effects/effect_thread.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"
#include "titler/model/title_archive.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(REVEAL, "revl")
IMPLEMENT_SERIAL(REVEAL, EFFECT, 0)

namespace {

constexpr double kRevealPresets[10] = {20, 6, 8, 10, 15, 20, 25, 30, 45, 60};

bool DrawsOnSpaces(LETTER* letter) {
    LOOK* look = letter->GetLook(false);
    if (!look && letter->GetFont())
        look = letter->GetFont()->look.get();
    return look && (look->Flags() & (kLookUnderlineSpaces | kLookFrameSpaces));
}

// Walks the graphic's letters unit by unit: `visit(letter, unit_starts)` for every letter, with
// units of the scope (rows, words, or single non-blank letters). Answers the number of units.
template <class Visit>
int WalkUnits(KGEN_DOC* document, int scope, Visit visit) {
    int units = 0;
    for (KNODE* at = document ? document->GetRoot() : nullptr; at; at = KNODE::NextInOrder(at, false)) {
        auto* field = dynamic_cast<FIELD*>(at);
        if (!field)
            continue;
        // A unit starts at its first non-blank letter, so an empty row counts for nothing and "ab
        // cd" is two words or four letters. This state begins afresh in each field, so no unit
        // spans two fields.
        int row = -1;
        bool row_counted = false, in_word = false;
        for (LETTER* l = field->FirstLetter(); l; l = l->NextLetter()) {
            const bool blank = l->IsBlank() || l->EndsRow() || l->IsTabLike();
            bool starts = false;
            if (scope == kScopeRows) {
                if (l->row != row)
                    row = l->row, row_counted = false;
                if (!blank && !row_counted)
                    starts = true, row_counted = true;
            } else if (scope == kScopeWords) {
                if (!blank && !in_word)
                    starts = true;
                in_word = !blank;
            } else {
                // Scopes other than rows and words, kScopeAll included, go letter by letter.
                starts = !blank;
            }
            units += starts ? 1 : 0;
            visit(l, starts, blank);
        }
    }
    return units;
}

}  // namespace

REVEAL::REVEAL() : EFFECT(&registration) { Validate(); }
REVEAL::REVEAL(const EFFECT& other) : EFFECT(&registration, other) { Validate(); }
REVEAL::~REVEAL() { ResetRun(); }

void REVEAL::Serialize(CArchive& ar) {
    EFFECT::Serialize(ar);
    if (ar.IsStoring()) {
        // The schema number tells the reader whether a flag byte follows, so it is 2 only when one
        // is written.
        SerializeSchema(ar, this, stored_flag ? 2 : 1);
        if (stored_flag)
            ar << BYTE(stored_flag);
        return;
    }
    stored_flag = 0;
    if (SerializeSchema(ar, this, 2) == 2) {
        BYTE flag = 0;
        ar >> flag;
        stored_flag = flag;
    }
    Validate();
}

double REVEAL::PresetSpeed(int preset) const { return preset >= 0 && preset < 10 ? kRevealPresets[preset] : 0.0; }

void REVEAL::Validate() {
    EFFECT::Validate();
    if (!IsUnitAllowed(speed_unit))
        speed_unit = kUnitCharsPerSecond;
    if (!IsScopeAllowed(scope))
        scope = kScopeAll;
}

double REVEAL::StepFraction() const {
    if (EffectiveSpeedUnit() == kUnitCharsPerSecond) {
        // At 20 units a second, 100 units and 60 fields a second give a step of 20 / 6000, so the
        // reveal takes 300 fields. Prepare has to run first: until then the count is -1 and the
        // step is 1.
        const double units = double(std::max(_unit_count, 0)) * FieldsPerSecond();
        // Nothing to reveal: the reveal is complete at once.
        return units > 0 ? EffectiveSpeedValue() / units : 1.0;
    }
    return EFFECT::StepFraction();
}

void REVEAL::ApplyCount(int count) {
    int remaining = count;
    bool unit_visible = false;
    WalkUnits(preview_doc, scope, [&](LETTER* letter, bool starts, bool blank) {
        if (starts) {
            // With a count of 2 the first two units are shown and the rest hidden, as remaining
            // simply runs below zero. Letters up to the next start share this answer.
            unit_visible = remaining > 0;
            --remaining;
        }
        // Blanks keep their visibility, but a space whose look draws on spaces follows its unit.
        bool visible = letter->Visible() != 0;
        if (!blank || DrawsOnSpaces(letter))
            visible = unit_visible;
        if ((letter->Visible() != 0) != visible)
            letter->SetVisible(visible ? 1 : 0);
    });
}

void REVEAL::Prepare() {
    const RECT area{0, 0, frame.right - frame.left, frame.bottom - frame.top};
    const MAT4 view = MatrixBoxToRect(ScreenUnitBox(), area);
    _renderer = new KGEN_RENDERER(preview_doc, nullptr, area, view, area, kClientOutput, kRenderFull);
    _renderer->no_page_pictures = true;
    _unit_count = WalkUnits(preview_doc, scope, [](LETTER*, bool, bool) {});
    ApplyCount(0);
    // No real count equals -1, so the first RenderField draws even when its count is 0.
    _shown_count = -1;
}

KPTR<FBUF> REVEAL::RenderField(int field) {
    if (!_renderer || _unit_count < 0)
        Prepare();
    const double progress = std::min(StepFraction() * field, 1.0);
    const double exact = _unit_count * progress;
    int count = int(std::floor(exact));
    // Rounding can leave 2.999999999 where 3 is meant; without this the unit would appear a field
    // late.
    if (exact - count > 1 - 1e-8)
        ++count;
    if (count != _shown_count) {
        _shown_count = count;
        ApplyCount(count);
        _renderer->AddDirtyWorldBox(ScreenUnitBox());
        _renderer->RenderToCompletion(false);
    }
    position = progress;
    // The caller keeps its own picture: later fields draw into the renderer's buffer.
    return KPTR<FBUF>(new FBUF(*_renderer->Target()));
}

int REVEAL::StartRun() {
    // Without an output board there are no board pages to wait for: the run times the reveal.
    Prepare();
    ProgressHook(0, 0);
    SubmitWork(EffectThread(), _task, [this] { WorkRoutine(); });
    return 0;
}

void REVEAL::WorkRoutine() {
    EFFECT_THREAD* thread = EffectThread();
    FieldClock clock;
    const double step = StepFraction();
    double progress = 0;
    int after_end = 0;
    while (!(thread && thread->EndRequested()) && after_end < 2) {
        if (clock.NewFieldDue()) {
            // Once progress is full the loop lasts two more fields, so the finished state is held
            // before EndHook.
            if (progress >= 1)
                ++after_end;
            progress += step;
            if (progress > 1 - 1e-8)
                progress = 1;
        }
        ProgressHook(progress, 0);
    }
    EndHook();
}

int REVEAL::IsRunning() {
    EFFECT_THREAD* thread = EffectThread();
    // The task submitted by StartRun begins with this wake, so the caller has to poll to get the
    // run going.
    if (thread)
        thread->ResumeWorker();
    if (!thread || thread->HasNoTask()) {
        position = RunPosition();
        return 0;
    }
    return 1;
}

void REVEAL::ResetRun() {
    // Must come first, even without a renderer: the submitted work holds a pointer to this object.
    EndWork(EFFECT_THREAD::Shared(), _task);
    if (!_renderer)
        return;
    _renderer = nullptr;
    // The full count makes the units hidden by Prepare visible again.
    if (_unit_count >= 0)
        ApplyCount(_unit_count);
    _unit_count = -1;
    _shown_count = -1;
}

}  // namespace fw::titler

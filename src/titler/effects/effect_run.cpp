// The run of an effect: the state machine the sequence steps, the field clock and progress of
// work routines, and the keeping and releasing of renderings after a run.

#include <chrono>
#include <cstdio>
#include <thread>

#include "titler/effects/effect.h"
#include "titler/effects/effect_thread.h"
#include "titler/effects/sequence.h"
#include "titler/klang/kerror.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/multi_graphic.h"
#include "titler/model/preference.h"

namespace fw::titler {

namespace {

// A null document counts as having no layers, and the walk stops at the first layer found.
bool GraphicHasLayers(KGEN_DOC* document) {
    for (KNODE* at = document ? document->GetRoot() : nullptr; at; at = KNODE::NextInOrder(at, false))
        if (dynamic_cast<LAYER*>(at))
            return true;
    return false;
}

void PagesToOne(KGEN_DOC* document) {
    if (document)
        if (MULTI_GRAPHIC* pages = DocumentViewPages(document))
            pages->Graphics(1);
}

// Measures first, then writes. Passing size() + 1 lets the terminator land in the string's own
// terminator slot. If measuring fails, n is negative and the result is an empty string.
std::string Format(const char* format, const std::string& a, const std::string& b) {
    const int n = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str());
    std::string text(std::size_t(n > 0 ? n : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, format, a.c_str(), b.c_str());
    return text;
}

}  // namespace

// Each format takes exactly two strings, so a message that needs only one name ends in a spare %s
// that an empty second argument leaves blank. The argument order differs by id: the missing
// graphic message takes the label first and the event second. An unknown id returns the first
// string unchanged.
std::string EffectMessage(int id, const std::string& first, const std::string& second) {
    switch (id) {
    case kMsgEffectCancelled: return Format("Loading the graphic of the %s event was cancelled.%s", first, second);
    case kMsgEffectNoGraphic: return Format("The graphic \"%s\" of the %s event could not be opened.", first, second);
    case kMsgEffectRunFailed: return Format("The %s event failed while running: %s", first, second);
    case kMsgEffectNoMemory:
        return Format("There is not enough memory to render the %s event.%s", first, second);
    default: return first;
    }
}

// The first call only sets the baseline and reports no field. With _last at 100 and the tick at
// 103, the next three calls return true and move _last to 101, 102 and 103; a fourth in the same
// tick sleeps a millisecond and returns false, so a polling loop does not spin.
bool EFFECT::FieldClock::NewFieldDue() {
    const std::uint64_t now = CurrentFieldTick();
    if (!_started) {
        _started = true;
        _last = now;
        return false;
    }
    if (now > _last) {
        // One field at a time: a routine that fell behind catches up a field per call.
        ++_last;
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
}

void EFFECT::ProgressHook(double value, double value_b) {
    _run_position = value;
    _run_position_b = value_b;
}

void EFFECT::EndHook() { _played = true; }

EFFECT_THREAD* EFFECT::EffectThread() const { return sequence ? EFFECT_THREAD::Shared() : nullptr; }

// True sends the effect through the rendering steps of states 2 and 3 before it runs; false lets
// state 2 go straight to state 7.
bool EFFECT::RendersBeforeRun() const {
    return to_board || GetType() == kEffectTypeCommand || on_demand || HasOwnRun();
}

void EFFECT::Start(SEQ_DOC* owner, SEQ_ITEM* event_item) {
    position = 0;
    released = false;
    moved_at_due = false;
    _played = false;
    _failed = false;
    _failure_text.clear();
    error_text.clear();
    sequence = owner;
    item = event_item;
    // Nothing goes to an output board here: board output is off.
    to_board = false;
    // A prepared effect skips the loading of state 1 and starts at its renderings.
    state = prepared ? 2 : 1;
    RearmDue();
}

// Only a delay adds to the due tick: with end_value 30 the effect falls due 30 fields from now.
// Every other end mode is due at once as far as the clock goes.
void EFFECT::RearmDue() {
    due_tick = CurrentFieldTick();
    if (end_mode == kEndDelay && end_value > 0)
        due_tick += std::uint64_t(end_value);
}

void EFFECT::OnDue() {
    if (position != 0)
        moved_at_due = true;
}

bool EFFECT::WaitsForTrigger() const {
    return to_board && state == 7 && speed_unit != kUnitNone && speed_value == 0 && end_mode != kEndTcode &&
           sequence && sequence->IsWaiting();
}

// Asking has a side effect: once the effect is due, each call goes through OnDue, which records
// whether the position had already left 0.
bool EFFECT::IsDue() {
    if (CurrentFieldTick() < due_tick || WaitsForTrigger())
        return false;
    OnDue();
    return true;
}

int EFFECT::IsRunning() {
    if (to_board || GetType() == kEffectTypeCommand || on_demand)
        return 0;
    return IsDue() ? 0 : 1;
}

// Returns 0 only when the run is over, and takes at least three calls to get there: one to leave
// state 0, one that finds the thread without a task, and one that copies the final positions. A
// null thread counts as having no task.
int EFFECT::CheckThreadRun(int& run_state, EFFECT_THREAD* thread) {
    switch (run_state) {
    case 0:
        run_state = 1;
        return 1;
    case 1:
        if (!thread || thread->HasNoTask())
            run_state = 2;
        return 1;
    case 2:
        position = RunPosition();
        position_b = RunPositionB();
        return 0;
    default:
        return 1;
    }
}

// Opens the gate that holds state 7. For pause and timecode ends the sequence is also told to play
// on.
void EFFECT::Release() {
    released = true;
    if ((end_mode == kEndPause || end_mode == kEndTcode) && sequence)
        sequence->Play(-1);
}

// State 7 reports 3 while it waits for Release and 4 once released, the same value as the closing
// states 8 and 11.
int EFFECT::RunStatus() const {
    switch (state) {
    case 0: return prepared ? 0 : 1;
    case 1: case 2: case 3: case 4: case 5: case 6: case 9: return 2;
    case 7: return released ? 4 : 3;
    case 8: case 11: return 4;
    case 10: return 5;
    default: return 1;
    }
}

bool EFFECT::IsTransitionType() const {
    const int type = GetType();
    return type != kEffectTypeReveal && type != kEffectTypeCommand && type != kEffectTypeNone;
}

EFFECT_RENDERING* EFFECT::GetPreviewRendering() const {
    return preview_rendering && preview_rendering->HasPicture() ? preview_rendering.get() : nullptr;
}

// With no sequence or no label there is nothing to load, and the answer is 1, the same as for a
// successful load.
int EFFECT::LoadGraphic() {
    if (!sequence || label.empty())
        return 1;
    return sequence->LoadGraphic(label, sequence->GetPreviewDoc(), this);
}

// Cleans up before throwing, so the effect is already back in state 0 when the exception reaches
// Step, which turns it into a failure text and a false return.
void EFFECT::Fail(const std::string& message) {
    CleanUpRun();
    state = 0;
    error_text = message;
    throw FOLIO_EXCEPTION(message, kErrorShown);
}

void EFFECT::CleanUpRun() {
    ResetRun();
    FinishRenderings();
    kind_object = nullptr;
    released = false;
}

void EFFECT::ResetEffect() {
    output = nullptr;
    on_demand = false;
    frame_index = field_parity = 0;
    field_mode = 1;
    preview_doc = program_doc = nullptr;
    linked_previous = nullptr;
    ResetRun();
    FinishRenderings();
    kind_object = nullptr;
    released = false;
    state = 0;
}

// Returns whether renderings are kept. Discarding overrides everything, and a prepared effect
// keeps its set untouched. Otherwise only the preview and static renderings are marked in use
// before idle pictures are released, and the set survives only if every rendering still has its
// picture.
bool EFFECT::FinishRenderings() {
    if (discard_on_finish) {
        prepared = false;
        ReleaseRenderings();
        return false;
    }
    if (prepared)
        return true;
    renderings.ClearInUse();
    if (preview_rendering && preview_rendering->HasPicture())
        preview_rendering->in_use = true;
    if (static_rendering && static_rendering->HasPicture())
        static_rendering->in_use = true;
    renderings.ReleaseIdlePictures();
    if (HasRenderings() && renderings.AllHavePictures())
        return true;
    ReleaseRenderings();
    return false;
}

// Returns false, with state and prepared unchanged, unless ReleaseIdlePictures reports success.
bool EFFECT::ReleaseIfIdle(bool clear_marks) {
    if (clear_marks)
        renderings.ClearInUse();
    if (!renderings.ReleaseIdlePictures())
        return false;
    ReleaseRenderings();
    state = 0;
    prepared = false;
    return true;
}

void EFFECT::LeaveLocalPictureMode() {
    renderings.ClearInUse();
    renderings.local_pictures = false;
}

void EFFECT::Relink(EFFECT* previous) {
    if (previous == linked_previous.get())
        return;
    // The previous effect is a different object for the same event, so linked renderings that drew
    // from the old object's preview or static rendering are pointed at the matching one of the new
    // object. The set is then restarted rather than reset. Any other change of predecessor resets
    // all renderings.
    if (linked_previous && previous && previous->IsSameEvent(linked_previous.get())) {
        EFFECT* old = linked_previous.get();
        for (int i = 0; i < renderings.Count(); ++i) {
            auto* linked = dynamic_cast<LINKED_EFFECT_RENDERING*>(renderings.At(i));
            if (!linked)
                continue;
            if (linked->Source() == old->preview_rendering.get() && previous->preview_rendering)
                linked->SetSource(previous->preview_rendering.get());
            else if (linked->Source() == old->static_rendering.get() && previous->static_rendering)
                linked->SetSource(previous->static_rendering.get());
        }
        renderings.Restart();
        return;
    }
    renderings.ResetAll();
}

// State 11 cleans up and drops to 0, where the next step returns false and ends the loop.
void EFFECT::Stop() {
    state = 11;
    while (Step()) {
    }
}

// True means the machine is still active, including while it merely waits. No FOLIO_EXCEPTION or
// standard exception from a state leaves here; either one ends the run in state 0 with _failed
// set.
bool EFFECT::Step() {
    try {
        return StepState() != 0;
    } catch (const FOLIO_EXCEPTION& error) {
        _failure_text = error.Message();
    } catch (const std::exception& error) {
        _failure_text = error.what();
    }
    _failed = true;
    CleanUpRun();
    state = 0;
    return false;
}

int EFFECT::StepState() {
    switch (state) {
    case 1: {
        const int answer = LoadGraphic();
        if (answer == 1) {
            if (sequence) {
                preview_doc = sequence->GetPreviewDoc();
                program_doc = sequence->GetProgramDoc();
            }
            link_static = false;
            if (scope == kScopeBgd && preview_doc && program_doc && !GraphicHasLayers(preview_doc) &&
                GraphicHasLayers(program_doc)) {
                // The background changes under the program's layers.
                KPTR<SHADER> background = preview_doc->GetBackgroundShader();
                const int mode = preview_doc->GetBackgroundMode();
                // The copy replaces the preview's content, background included, so the shader and
                // mode are taken beforehand and put back afterwards. The KPTR keeps the shader
                // alive in between.
                CopyGraphicDocument(preview_doc, program_doc);
                preview_doc->SetBackgroundShader(background.get(), mode);
                link_static = true;
            } else if (scope == kScopeLayers && preview_doc && program_doc && preview_doc->GetBackgroundMode() != 0 &&
                       program_doc->GetBackgroundMode() == 0) {
                // New layers over the program's background.
                SHADER* background = program_doc->GetBackgroundShader();
                // The preview gets its own duplicate, so the two documents do not share one
                // shader. Without a program background, null is set.
                KPTR<KOBJ> copy = background ? KOBJ::Dup(background) : nullptr;
                preview_doc->SetBackgroundShader(dynamic_cast<SHADER*>(copy.get()), 0);
            }
            if (RendersBeforeRun() && preview_doc)
                preview_doc->RefreshNodes();
            state = 2;
        } else if (answer == -2 && PREFERENCE::Get()->prompt_if_file_components_not_found) {
            Fail(EffectMessage(kMsgEffectNoGraphic, label, EffectTypeName(GetType())));
        } else if (answer == 0) {
            Fail(EffectMessage(kMsgEffectCancelled, EffectTypeName(GetType())));
        } else if (answer == -1 || answer == -2) {
            // A graphic that cannot be opened does not fail a normal run: the effect goes to state
            // 10 with nothing shown. A preparation that keeps its renderings reports the error
            // instead.
            if (!prepare_only)
                state = 10;
            else if (!discard_on_finish)
                Fail(EffectMessage(kMsgEffectNoGraphic, label, EffectTypeName(GetType())));
        }
        return 1;
    }
    case 2: {
        if (!RendersBeforeRun()) {
            if (program_doc)
                program_doc->RefreshNodes();
            if (preview_doc)
                preview_doc->RefreshNodes();
            if (prepare_only) {
                prepared = HasRenderings() && RenderingsComplete(true);
                prepare_only = false;
                state = 0;
            } else {
                state = 7;
            }
            return 1;
        }
        renderings.local_pictures = !(to_board && !prepare_only);
        EFFECT* previous = sequence && item ? sequence->GetPreviousEffect(item) : nullptr;
        // Relink compares against the old linked_previous, so it must run before the assignment
        // below.
        if (RenderingsComplete(true))
            Relink(previous);
        linked_previous = previous;
        if (!prepare_only) {
            PagesToOne(program_doc);
            PagesToOne(preview_doc);
        }
        SetUpRenderings();
        if (auto* roll = dynamic_cast<ROLL*>(previous); roll && program_rendering && roll != this)
            roll->ShowLastScreen(*program_rendering);
        ready = false;
        state = 3;
        return 1;
    }
    case 3:
        // Stays in state 3, one StepRenderings call per step, until that call returns 0.
        if (RendersBeforeRun() && StepRenderings() != 0)
            return 1;
        if (prepare_only) {
            prepared = HasRenderings() && RenderingsComplete(true);
            prepare_only = false;
            state = 0;
        } else if (on_demand) {
            state = 8;
        } else {
            state = to_board ? 4 : 6;
        }
        return 1;
    case 4: state = 5; return 1;
    case 5: state = 6; return 1;
    case 6:
        if (StartRun() == 0)
            state = 7;
        return 1;
    case 7:
        if (!released)
            return 1;
        if (IsRunning() == 1) {
            _played = true;
            if (!prepare_only && !ready)
                ready = preview_rendering && preview_rendering->HasPicture() &&
                        (!static_rendering || static_rendering->HasPicture());
            return 1;
        }
        // A routine's error is looked at only once the run is over. Fail throws, so state 10 is
        // not reached in that case.
        if (HasOwnRun())
            if (EFFECT_THREAD* thread = EffectThread(); thread && thread->Status() != EFFECT_THREAD::kStatusOk)
                Fail(EffectMessage(kMsgEffectRunFailed, EffectTypeName(GetType()), thread->Message()));
        state = 10;
        return 1;
    case 8:
        // Fields are numbered two to a frame: frame 3 with parity 1 is field 7.
        output = RenderField(frame_index * 2 + field_parity);
        state = 10;
        return 1;
    // Holds here, with Step still returning true, until the state is changed from outside, for
    // instance by Stop.
    case 9:
    case 10:
        return 1;
    case 11:
        // An on-demand effect that produced output skips the cleanup, which could otherwise
        // release the renderings.
        if (sequence && !(on_demand && output))
            CleanUpRun();
        state = 0;
        return 1;
    default:
        return 0;
    }
}

}  // namespace fw::titler

/*
 * Holds the settings, speed model and picture-making that the effect kinds share. An effect's
 * SetUpRenderings chooses up to three renderings (the graphic coming in, the one on program, and a
 * still part), linking to the previous effect's pictures where it can. The rendering set then
 * steps them one after another, a small piece of work per call, until each has its picture. Step
 * answers carry control upwards: 1 asks for another call, 0 ends, 2 and 3 report trouble. Speeds
 * are kept as a value with a unit, or as a preset number, and are turned into a duration in fields
 * when asked for.
 */
#include "titler/effects/effect.h"
#include "titler/effects/tv_board.h"
#include "titler/effects/sequence.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <cmath>

#include "titler/model/geometry/timecode.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/title_archive.h"

namespace fw::titler {

namespace {

struct Named { int value; const char* name; };

const char* Find(const Named* table, std::size_t n, int value) {
    for (std::size_t i = 0; i < n; ++i)
        if (table[i].value == value)
            return table[i].name;
    // An unknown value gives an empty string, not null, so the result can be used as text without
    // a check.
    return "";
}

constexpr Named kTypes[] = {
    {20, "clear"}, {27, "climb"}, {19, "command"}, {16, "crawl"}, {17, "cut"}, {1, "dissolve"}, {21, "motion"},
    {2, "push_up"}, {3, "push_down"}, {4, "push_left"}, {5, "push_right"}, {14, "reveal"}, {15, "roll"},
    {6, "wipe_up"}, {7, "wipe_down"}, {8, "wipe_left"}, {9, "wipe_right"}, {30, "altpush_left"},
    {31, "altpush_right"}, {10, "slide_up"}, {11, "slide_down"}, {12, "slide_left"}, {13, "slide_right"},
    {22, "slideoff_up"}, {23, "slideoff_down"}, {24, "slideoff_left"}, {25, "slideoff_right"},
    {18, "repeat_thru"}, {26, "none"},
};
constexpr Named kEnds[] = {{2, "delay"}, {5, "end"}, {3, "goto"}, {4, "loop"}, {1, "pause"},
                           {7, "skip"},  {6, "stop"}, {8, "tcode"}, {9, "none"}};
constexpr Named kScopes[] = {{1, "bgd"}, {6, "chars"}, {3, "layer"}, {0, "layers"}, {4, "rows"}, {5, "words"}, {2, "all"}};
constexpr Named kUnits[] = {{3, "chars/sec"}, {1, "frames"}, {4, "lines/frame"}, {2, "pages/sec"}, {0, "seconds"},
                            {5, "none"}};

// Stops at the first layer found; a null document counts as having none.
bool HasLayers(KGEN_DOC* document) {
    for (KNODE* at = document ? document->GetRoot() : nullptr; at; at = KNODE::NextInOrder(at, false))
        if (dynamic_cast<LAYER*>(at))
            return true;
    return false;
}

}  // namespace

const char* EffectTypeName(int type) { return Find(kTypes, std::size(kTypes), type); }
const char* EndModeName(int mode) { return Find(kEnds, std::size(kEnds), mode); }
const char* ScopeName(int scope) { return Find(kScopes, std::size(kScopes), scope); }
const char* SpeedUnitName(int unit) { return Find(kUnits, std::size(kUnits), unit); }

int FieldsPerSecond() { return TimecodeFieldRate(); }

// Multiplying before dividing keeps the fraction: at 60 fields per second 16 ms gives 960 / 1000 =
// 0 and 17 ms gives 1020 / 1000 = 1. A negative rate counts as 0.
std::uint64_t FieldTickOf(std::uint64_t milliseconds, int fields_per_second) {
    return milliseconds * std::uint64_t(std::max(0, fields_per_second)) / 1000u;
}

// The steady clock does not jump when the system time is set, but its zero point is arbitrary, so
// ticks are only good for comparing with each other.
std::uint64_t CurrentFieldTick() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return FieldTickOf(std::uint64_t(ms.count()), FieldsPerSecond());
}

DBOX ScreenUnitBox() {
    const ScreenBox& s = GetScreenBox();
    return DBOX{s.left, s.top, s.right, s.bottom};
}

DBOX GraphicExtent(KGEN_DOC* document) {
    // Starting from the screen box means the extent is never smaller than the screen, also for a
    // null document or one without layers.
    DBOX extent = ScreenUnitBox();
    for (KNODE* at = document ? document->GetRoot() : nullptr; at; at = KNODE::NextInOrder(at, false))
        if (auto* layer = dynamic_cast<LAYER*>(at)) {
            DBOX box;
            layer->GetLayerBox(&box, true);
            extent.Union(box);
        }
    return extent;
}

// ---- renderings

KOBJ_IMPLEMENT_REGISTRATION(EFFECT_RENDERING, "efrr")
IMPLEMENT_DYNAMIC(EFFECT_RENDERING, KOBJ)
KOBJ_IMPLEMENT_REGISTRATION(LINKED_EFFECT_RENDERING, "efrl")
IMPLEMENT_DYNAMIC(LINKED_EFFECT_RENDERING, EFFECT_RENDERING)

EFFECT_RENDERING::EFFECT_RENDERING(KREGISTRATION* registration_record, const RECT& frame)
    : KOBJ(registration_record), _frame(frame) {}

EFFECT_RENDERING::EFFECT_RENDERING(KGEN_DOC* document, const RECT& frame, int kind, std::string owner,
                                   std::string role)
    : KOBJ(&registration), owner_text(std::move(owner)), role_text(std::move(role)), _frame(frame),
      _document(document), _kind(kind) {
    // Only the size of the frame enters the view: the target starts at 0,0 wherever the frame
    // lies.
    _view = MatrixBoxToRect(ScreenUnitBox(), RECT{0, 0, frame.right - frame.left, frame.bottom - frame.top});
}

// A rendering dropped halfway still gives the graphic its layers and letters back. The hidden
// nodes are plain pointers, so they must still exist at this point.
EFFECT_RENDERING::~EFFECT_RENDERING() { ShowHidden(); }

// Takes effect when the next rendering starts, since HideOthers reads these fields only then. With
// a null `first` all letters stay; with a `first` but a null `last` the range runs to the end of
// the field.
void EFFECT_RENDERING::Restrict(LAYER* layer, LETTER* first, LETTER* last) {
    _only_layer = layer;
    _first_letter = first;
    _last_letter = last;
}

void EFFECT_RENDERING::HideOthers() {
    if (!_only_layer || !_document)
        return;
    // A node is related when it is the chosen layer, one of its ancestors or one of its
    // descendants. All other layers are hidden.
    const auto related = [this](KNODE* node) {
        for (KNODE* at = _only_layer; at; at = at->Parent())
            if (at == node)
                return true;
        for (KNODE* at = node; at; at = at->Parent())
            if (at == _only_layer)
                return true;
        return false;
    };
    // Only nodes that were visible are noted, so ShowHidden does not reveal something that was
    // already hidden in the graphic.
    const auto hide = [this](DNODE* node) {
        if (node->Visible()) {
            node->SetVisible(0);
            _hidden.push_back(node);
        }
    };
    for (KNODE* at = _document->GetRoot(); at; at = KNODE::NextInOrder(at, false))
        if (auto* layer = dynamic_cast<LAYER*>(at); layer && !related(layer))
            hide(layer);
    if (auto* field = dynamic_cast<FIELD*>(_only_layer); field && _first_letter) {
        bool inside = false;
        // The range includes both ends, because the flag falls after the test. For letters A B C D
        // with first B and last C, A is hidden, B raises the flag, C is kept and then lowers it,
        // and D is hidden.
        for (LETTER* l = field->FirstLetter(); l; l = l->NextLetter()) {
            inside = inside || l == _first_letter;
            if (!inside)
                hide(l);
            if (l == _last_letter)
                inside = false;
        }
    }
}

void EFFECT_RENDERING::ShowHidden() {
    for (DNODE* node : _hidden)
        node->SetVisible(1);
    _hidden.clear();
}

// Also abandons a rendering under way: status 2 makes the next Step start from the beginning with
// a new renderer.
void EFFECT_RENDERING::Restart() {
    ShowHidden();
    picture = nullptr;
    _renderer = nullptr;
    _status = 2;
}

// Status goes from 2 (not started) to 4 (renderer running) to 6 (done). The first call only starts
// the renderer and answers 1; later calls advance it. Once there is a picture, further calls cost
// nothing and answer 0.
int EFFECT_RENDERING::Step() {
    if (picture)
        return 0;
    const int width = _frame.right - _frame.left, height = _frame.bottom - _frame.top;
    if (_status == 2) {
        const bool background_mode = _document && _document->GetBackgroundMode() != 0;
        const bool layers = HasLayers(_document);
        // A whole graphic is empty only when it lacks both parts: without layers but with
        // background mode 0 it is still rendered.
        const bool nothing = !_document || (_kind == kRenderingWhole && !layers && background_mode) ||
                             (_kind == kRenderingBackground && background_mode) ||
                             (_kind == kRenderingLayers && !layers);
        if (nothing) {
            // An empty graphic still gets a zero-filled picture, because completeness is judged by
            // whether a picture exists.
            picture = new FBUF(width, height);
            picture->Fill(0);
            in_use = true;
            _status = 6;
            return 0;
        }
        const int mode = _kind == kRenderingBackground ? kRenderBackground
                         : _kind == kRenderingLayers   ? kRenderForeground
                                                       : kRenderFull;
        const RECT area{0, 0, width, height};
        // The nodes stay hidden in the shared document from here until the last step, not just
        // during one call.
        HideOthers();
        _renderer = new KGEN_RENDERER(_document, nullptr, area, _view, area, kClientOutput, mode);
        _renderer->no_page_pictures = true;
        _renderer->Start();
        _status = 4;
        return 1;
    }
    if (_renderer->RunSteps() != 0)
        return 1;
    // The picture is taken over before the renderer that made it is let go.
    picture = _renderer->Target();
    _renderer = nullptr;
    ShowHidden();
    in_use = true;
    _status = 6;
    return 0;
}

// Ends on any answer other than 1. A linked rendering can pass on other answers from its source,
// so the end of the loop does not by itself prove that there is a picture.
void EFFECT_RENDERING::Update() {
    while (Step() == 1) {
    }
}

// Has no document of its own, so Document() is null here; frame, view and kind come from the
// source, which must not be null.
LINKED_EFFECT_RENDERING::LINKED_EFFECT_RENDERING(EFFECT_RENDERING* source, std::string owner, std::string role)
    : EFFECT_RENDERING(&registration, source->Frame()), _source(source) {
    owner_text = std::move(owner);
    role_text = std::move(role);
    SetTransform(source->Transform());
}

// Drives the source if it has no picture yet, then refers to the same picture instead of making a
// second one. The in-use mark is set on the link, not on the source.
int LINKED_EFFECT_RENDERING::Step() {
    if (!_source->HasPicture()) {
        const int answer = _source->Step();
        if (answer != 0)
            return answer;
    }
    picture = _source->picture;
    in_use = true;
    return 0;
}

int RENDERING_SET::IndexOf(const EFFECT_RENDERING* rendering) const {
    for (std::size_t i = 0; i < _list.size(); ++i)
        if (_list[i].get() == rendering)
            return int(i);
    return -1;
}

// State 0 is idle, 4 stepping, 5 ended. Even one finished rendering takes four calls: start (1),
// step it and move the cursor (1), notice the end (1), return to idle (0). An empty set answers 0
// at once.
int RENDERING_SET::Step() {
    if (_state == 0) {
        if (_list.empty())
            return 0;
        _cursor = 0;
        _state = 4;
        return 1;
    }
    if (_state == 5) {
        _state = 0;
        return 0;
    }
    if (_cursor >= int(_list.size())) {
        _state = 5;
        return 1;
    }
    const int answer = _list[std::size_t(_cursor)]->Step();
    if (answer == 0)
        ++_cursor;
    else if (answer == 2 || answer == 3) {
        // The next call starts again from the first rendering; those that already have pictures
        // answer 0 and are passed quickly.
        _state = 0;
        return answer;
    }
    return 1;
}

// True for an empty set too, which is why RenderingsComplete first asks HasRenderings.
bool RENDERING_SET::AllHavePictures() const {
    return std::all_of(_list.begin(), _list.end(), [](const auto& r) { return r->HasPicture(); });
}
bool RENDERING_SET::AnyHasPicture() const {
    return std::any_of(_list.begin(), _list.end(), [](const auto& r) { return r->HasPicture(); });
}
int RENDERING_SET::CountPictures() const {
    return int(std::count_if(_list.begin(), _list.end(), [](const auto& r) { return r->HasPicture(); }));
}
void RENDERING_SET::ClearInUse() {
    for (auto& r : _list)
        r->in_use = false;
}
// Making a picture sets its in-use mark, so nothing is freed until that mark has been cleared. The
// renderings stay in the set and can render again.
bool RENDERING_SET::ReleaseIdlePictures() {
    bool freed = false;
    for (auto& r : _list)
        if (r->HasPicture() && !r->in_use) {
            r->Restart();
            freed = true;
        }
    return freed;
}
void RENDERING_SET::ResetAll() {
    for (auto& r : _list)
        r->Restart();
    // This rewinds the set's own cursor; the calls above restart the renderings.
    Restart();
}

void RENDERING_SET::ReleaseAll() {
    _list.clear();
    _cursor = -1;
    _state = 0;
}

// ---- effects

KOBJ_IMPLEMENT_REGISTRATION(EFFECT, "effx")
IMPLEMENT_DYNAMIC(EFFECT, KOBJ)
KOBJ_IMPLEMENT_REGISTRATION(NULL_EFFECT, "nefx")
IMPLEMENT_SERIAL(NULL_EFFECT, EFFECT, 0)

EFFECT::EFFECT(KREGISTRATION* registration_record) : KOBJ(registration_record) {
    const SizeBox output = OutputFrame();
    frame = RECT{0, 0, output.width, output.height};
    frame_aspect = output.aspect;
}

// Copies settings only. Renderings, documents, sequence and run state start fresh, and the
// registration is that of the new kind.
EFFECT::EFFECT(KREGISTRATION* registration_record, const EFFECT& other) : KOBJ(registration_record) {
    end_mode = other.end_mode;
    end_value = other.end_value;
    scope = other.scope;
    label = other.label;
    speed_value = other.speed_value;
    speed_unit = other.speed_unit;
    speed_preset = other.speed_preset;
    timecode_a = other.timecode_a, timecode_b = other.timecode_b;
    frame = other.frame;
    frame_aspect = other.frame_aspect;
}

EFFECT::~EFFECT() = default;

void EFFECT::Serialize(CArchive& ar) {
    // The settings are stored, so that a sequence file plays as it was made.
    SerializeSchema(ar, this, 1);
    if (ar.IsStoring()) {
        // The read below must follow this order exactly. Integers pass through LONG, hence the
        // temporaries when loading. The frame is not stored.
        ar << LONG(end_mode) << end_value << LONG(scope) << label << speed_value << LONG(speed_unit)
           << LONG(speed_preset) << LONG(timecode_a) << LONG(timecode_b);
        return;
    }
    LONG mode = 0, where = 0, unit = 0, preset = 0, a = 0, b = 0;
    ar >> mode >> end_value >> where >> label >> speed_value >> unit >> preset >> a >> b;
    end_mode = mode, scope = where, speed_unit = unit, speed_preset = preset;
    timecode_a = std::int32_t(a), timecode_b = std::int32_t(b);
}

void NULL_EFFECT::Serialize(CArchive& ar) {
    EFFECT::Serialize(ar);
    if (!ar.IsStoring())
        Validate();
}

void EFFECT::SetSpeedValue(double value) {
    // -1 marks a speed of the effect's own. With a preset still set, Validate would overwrite the
    // value.
    speed_preset = -1;
    speed_value = value;
}

void EFFECT::SetSpeedPreset(int preset) {
    // Back to no speed: an event waiting for its trigger gets it.
    if (preset == 0 && speed_value == 0 && sequence)
        sequence->SignalWakeUp();
    // Preset 0 is stored as speed 0, meaning no speed chosen; the wake-up test above must
    // therefore see the old value first.
    speed_value = preset != 0 ? PresetSpeed(preset) : 0.0;
    speed_unit = DefaultSpeedUnit();
    speed_preset = preset;
}

// The value is not converted: 2 seconds becomes 2 frames. The preset is cleared before Validate so
// that it does not restore the preset's unit.
void EFFECT::SetSpeedUnit(int unit) {
    speed_unit = unit;
    speed_preset = -1;
    Validate();
}

// Codes 0 to 4 are the unit values themselves. For 5 and 6 the value is cut to a whole number, and
// other codes do nothing.
void EFFECT::SetSpeed(double value, int code) {
    if (code >= 0 && code <= 4) {
        SetSpeedValue(value);
        SetSpeedUnit(code);
    } else if (code == 5) {
        SetSpeedPreset(int(value));
    } else if (code == 6) {
        ChangeSpeedBySteps(int(value));
    }
}

void EFFECT::ChangeSpeedBySteps(int n) {
    speed_preset = -1;
    if (speed_unit == kUnitSeconds || speed_unit == kUnitFrames) {
        // Seconds and frames are durations, so going faster means a smaller value. Taking away an
        // eleventh exactly undoes a factor of 1.1: 11 seconds becomes 10 with n = 1, and 11 again
        // with n = -1.
        for (int i = 0; i < std::abs(n); ++i)
            speed_value = n < 0 ? speed_value * 1.1 : speed_value - speed_value / 11;
    } else if (speed_unit == kUnitPagesPerSecond || speed_unit == kUnitCharsPerSecond ||
               speed_unit == kUnitLinesPerFrame) {
        // These units are rates, so the direction is reversed: a larger value is faster.
        speed_value = n < 0 ? speed_value - speed_value / 11 : speed_value * 1.1;
    }
    if (speed_value < 0)
        speed_value = 0;
    else if (sequence)
        sequence->SignalWakeUp();
}

// Speed 0 means none was chosen. This and EffectiveSpeedUnit test the same value, so number and
// unit come from the same source and are never mixed.
double EFFECT::EffectiveSpeedValue() const { return speed_value != 0 ? speed_value : PresetSpeed(0); }
int EFFECT::EffectiveSpeedUnit() const { return speed_value != 0 ? speed_unit : DefaultSpeedUnit(); }

int EFFECT::DurationInFields() const {
    const double v = EffectiveSpeedValue();
    const double r = FieldsPerSecond();
    const int height = frame.bottom - frame.top;
    double d = 1;
    // At 60 fields per second, 2 seconds give 120 fields, 15 frames give 30, and 0.5 pages per
    // second gives 120. At 4 lines per frame, or 2 per field, a height of 480 gives 240. Other
    // units, and a zero rate, give 1.
    switch (EffectiveSpeedUnit()) {
    case kUnitSeconds: d = v * r; break;
    case kUnitFrames: d = v * 2; break;
    case kUnitPagesPerSecond: d = v != 0 ? r / v : 1; break;
    case kUnitLinesPerFrame: d = v != 0 ? height / (v * 0.5) : 1; break;
    default: break;
    }
    // Cuts the fraction off, so a very short duration becomes 0: 0.4 frames is 0.8 of a field.
    // StepFraction guards its division against that.
    return int(d);
}

double EFFECT::StepFraction() const {
    const int d = DurationInFields();
    // A duration below one field completes at the first field.
    return d > 0 ? 1.0 / d : 1.0;
}

// A preset number outranks the stored value and unit, which are worked out again from it; only
// with -1 do they stand as they are.
void EFFECT::Validate() {
    if (speed_preset != -1) {
        speed_value = speed_preset != 0 ? PresetSpeed(speed_preset) : 0.0;
        speed_unit = DefaultSpeedUnit();
    }
}

// Speed, end mode and time codes are not compared: two rolls with equal scope and label count as
// the same event even at different speeds.
bool EFFECT::IsSameEvent(const EFFECT* other) const {
    return other && typeid(*other) == typeid(*this) && other->scope == scope && other->label == label;
}

bool EFFECT::RenderingsComplete(bool all) const {
    return all ? HasRenderings() && renderings.AllHavePictures() : renderings.AnyHasPicture();
}

// The documents are not owned and must outlive their use here. On-demand mode also makes
// SetUpRenderings insist on every picture before it keeps a set.
void EFFECT::SetDocuments(KGEN_DOC* program, KGEN_DOC* preview) {
    program_doc = program;
    preview_doc = preview;
    on_demand = true;
}

EFFECT* EFFECT::PreviousEffect() const {
    if (!sequence || !item)
        return nullptr;
    try {
        return sequence->GetPreviousEffect(item);
    } catch (const std::invalid_argument&) {
        // A previous effect that cannot be found is no error here: callers then make their own
        // renderings.
        return nullptr;
    }
}

bool EFFECT::SameBackgrounds() const {
    SHADER* a = preview_doc ? preview_doc->GetBackgroundShader() : nullptr;
    SHADER* b = program_doc ? program_doc->GetBackgroundShader() : nullptr;
    // Two missing backgrounds count as equal, one missing and one present do not.
    return a == b || (a && b && a->IsEqual(b));
}

// Links only to a picture that already exists and shows the same part of the graphic; a null
// `from` simply leads to a new rendering.
KPTR<EFFECT_RENDERING> EFFECT::LinkedOrNew(EFFECT_RENDERING* from, int wanted_kind, KGEN_DOC* document, int kind,
                                           const char* owner, const std::string& role) {
    if (from && from->HasPicture() && from->GetKind() == wanted_kind)
        return KPTR<EFFECT_RENDERING>(new LINKED_EFFECT_RENDERING(from, owner, "linked " + role + " from prev. effect"));
    return KPTR<EFFECT_RENDERING>(new EFFECT_RENDERING(document, frame, kind, owner, role));
}

void EFFECT::SetUpRenderings() {
    // On demand the set is kept only when complete; in a run one picture is enough. Otherwise
    // everything is dropped and built anew, so calling this again on an unfinished set loses its
    // progress.
    if (HasRenderings() && RenderingsComplete(on_demand))
        return;
    DropRenderings();
    EFFECT* previous = PreviousEffect();
    // What the previous effect brought in is what is on program now, so its preview picture can
    // serve as this effect's program picture.
    EFFECT_RENDERING* previous_preview = previous ? previous->GetPreviewRendering() : nullptr;
    EFFECT_RENDERING* previous_static = previous ? previous->static_rendering.get() : nullptr;
    if (AffectsLayersOnly()) {
        const char* owner = "EFFECT::LayersRenderingSetup";
        // The background stands still while the layers change. The previous still picture fits
        // only if both graphics have equal backgrounds.
        if (preview_doc && preview_doc->GetBackgroundMode() == 0)
            static_rendering = LinkedOrNew(SameBackgrounds() ? previous_static : nullptr, kRenderingBackground,
                                           preview_doc, kRenderingBackground, owner, "'EFstatic_rendering' (bgd only)");
        program_rendering = LinkedOrNew(previous_preview, kRenderingLayers, program_doc, kRenderingLayers, owner,
                                        "'EFpgm_rendering' (layers only)");
        preview_rendering = new EFFECT_RENDERING(preview_doc, frame, kRenderingLayers, owner,
                                                 "'EFpvw_rendering' (layers only)");
    } else if (AffectsBackgroundOnly()) {
        const char* owner = "EFFECT::BackgroundRenderingSetup";
        // Here the layers stand still and the background changes, so a graphic without layers
        // needs no still picture.
        if (HasLayers(preview_doc))
            static_rendering = LinkedOrNew(link_static ? previous_static : nullptr, kRenderingLayers, preview_doc,
                                           kRenderingLayers, owner, "'EFstatic_rendering' (layers only)");
        program_rendering = LinkedOrNew(previous_preview, kRenderingBackground, program_doc, kRenderingBackground,
                                        owner, "'EFpgm_rendering' (bgd only)");
        preview_rendering = new EFFECT_RENDERING(preview_doc, frame, kRenderingBackground, owner,
                                                 "'EFpvw_rendering' (bgd only)");
    } else {
        const char* owner = "EFFECT::DefaultRenderingSetup";
        preview_rendering = new EFFECT_RENDERING(preview_doc, frame, kRenderingWhole, owner,
                                                 "'EFpvw_rendering' (entire graphic)");
        program_rendering = LinkedOrNew(previous_preview, kRenderingWhole, program_doc, kRenderingWhole, owner,
                                        "'EFpgm_rendering' (entire graphic)");
    }
    // The order of adding is the order of rendering: the incoming graphic comes first.
    AddRendering(preview_rendering.get());
    if (static_rendering)
        AddRendering(static_rendering.get());
    AddRendering(program_rendering.get());
}

int EFFECT::StepRenderings() {
    const int answer = renderings.Step();
    // Fail throws, so the lines below run only for a prepared effect or for pictures on the board.
    if (answer == 2) {
        // Retry later: memory is short.
        if (renderings.local_pictures && !prepare_only)
            Fail(EffectMessage(kMsgEffectNoMemory, EffectTypeName(GetType())));
        if (renderings.ReleaseIdlePictures()) {
            ReleaseRenderings();
            state = 0;
        }
        // 0 means no more steps now, not success: shortage and failure end here too.
        // RenderingsComplete tells whether the pictures are there.
        return 0;
    }
    return answer == 1 ? 1 : 0;
}

bool EFFECT::StepPages(int& answer) {
    answer = 0;
    if (on_demand) {
        if (static_rendering && !static_rendering->HasPicture())
            static_rendering->Update();
        return false;
    }
    answer = renderings.Step();
    if (answer == 2 && renderings.local_pictures && !prepare_only)
        Fail(EffectMessage(kMsgEffectNoMemory, EffectTypeName(GetType())));
    return true;
}

// The set and the named pointers each hold the renderings, so both have to be cleared for the
// pictures to go.
void EFFECT::DropRenderings() {
    renderings.ReleaseAll();
    program_rendering = nullptr;
    preview_rendering = nullptr;
    static_rendering = nullptr;
}

void EFFECT::ReleaseRenderings() {
    if (prepared) {
        FinishRenderings();
        return;
    }
    // These local pointers keep the two renderings alive while the set is emptied. The next effect
    // can then link to them, while the missing program rendering makes HasRenderings false for
    // this one.
    KPTR<EFFECT_RENDERING> preview =
        preview_rendering && preview_rendering->HasPicture() ? preview_rendering : nullptr;
    KPTR<EFFECT_RENDERING> still = static_rendering && static_rendering->HasPicture() ? static_rendering : nullptr;
    renderings.ReleaseAll();
    if (preview)
        renderings.Add(preview.get());
    if (still)
        renderings.Add(still.get());
    program_rendering = nullptr;
    preview_rendering = preview;
    static_rendering = still;
}

KPTR<FBUF> EFFECT::AllocTvFbuf() {
    KPTR<TV_FBUF> buffer = GetTvBoard().AllocFbuf(0, 0, "EFFECT::AllocTvFbuf", "For Dissolve");
    // The board can answer with a buffer object that got no memory, so the flag is tested as well
    // as the pointer.
    if (!buffer || !buffer->allocated)
        return nullptr;
    return KPTR<FBUF>(buffer.get());
}

NULL_EFFECT::NULL_EFFECT() : EFFECT(&registration) { speed_unit = kUnitNone; }
// The preset is read by this kind's rules, which give speed 0 and no unit, so a roll's preset
// speed is not carried over. A speed of its own (preset -1) is kept.
NULL_EFFECT::NULL_EFFECT(const EFFECT& other) : EFFECT(&registration, other) {
    if (speed_preset != -1) {
        speed_unit = DefaultSpeedUnit();
        speed_value = PresetSpeed(speed_preset);
    }
}

// Renders to the end within the call and shows the same picture for every field. A shortage of
// memory can leave no preview rendering, hence the check at the end.
KPTR<FBUF> NULL_EFFECT::RenderField(int) {
    SetUpRenderings();
    while (StepRenderings() != 0) {
    }
    return preview_rendering ? preview_rendering->picture : nullptr;
}

// For a type not listed the result is the given object itself, possibly null, so changing it
// changes the original. A null effect with a listed type takes the null effect's default settings.
KPTR<EFFECT> CreateEffectOfType(EFFECT* effect, int type) {
    static const NULL_EFFECT defaults;
    const EFFECT& settings = effect ? *effect : static_cast<const EFFECT&>(defaults);
    switch (type) {
    case kEffectTypeReveal: return KPTR<EFFECT>(new REVEAL(settings));
    case kEffectTypeRoll: return KPTR<EFFECT>(new ROLL(settings));
    case kEffectTypeCrawl: return KPTR<EFFECT>(new CRAWL(settings));
    case kEffectTypeNone: return KPTR<EFFECT>(new NULL_EFFECT(settings));
    default: return KPTR<EFFECT>(effect);
    }
}

}  // namespace fw::titler

#pragma once

// Effects bring a graphic to air: the move from the graphic on program to the one being brought
// in. EFFECT holds the settings every kind shares (scope, end mode, label, speed and its unit,
// time codes, the frame), the speed model and the run that a sequence steps event by event; the
// kinds (roll, crawl, reveal, the null effect) render the picture of any one field on demand from
// pictures of the two graphics, made by effect renderings. Effects run on the titler's thread,
// under its lock; only the timed work of a moving kind's real-time run is done on the effect
// thread, which touches nothing but the run's position and, under the kind's own lock, its pages.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "titler/klang/kobj.h"
#include "titler/model/geometry/dbox.h"
#include "titler/model/geometry/vectors.h"
#include "titler/render/fbuf.h"
#include "titler/render/renderer.h"

namespace fw::titler {

class KGEN_DOC;
class LAYER;
class EFFECT_THREAD;
class EFFECT_TASK;
class SEQ_DOC;
struct SEQ_ITEM;

enum : int {
    kEffectTypeDissolve = 1, kEffectTypeReveal = 14, kEffectTypeRoll = 15, kEffectTypeCrawl = 16,
    kEffectTypeCut = 17, kEffectTypeCommand = 19, kEffectTypeClear = 20, kEffectTypeNone = 26,
};
enum : int { kEndPause = 1, kEndDelay = 2, kEndGoto = 3, kEndLoop = 4, kEndEnd = 5, kEndStop = 6, kEndSkip = 7,
             kEndTcode = 8, kEndNone = 9 };
enum : int { kScopeLayers = 0, kScopeBgd = 1, kScopeAll = 2, kScopeLayer = 3, kScopeRows = 4, kScopeWords = 5,
             kScopeChars = 6 };
enum : int { kUnitSeconds = 0, kUnitFrames = 1, kUnitPagesPerSecond = 2, kUnitCharsPerSecond = 3,
             kUnitLinesPerFrame = 4, kUnitNone = 5 };
// Rendering kinds.
enum : int { kRenderingWhole = 0, kRenderingBackground = 1, kRenderingLayers = 2 };

// The option names of the enumerations (empty when unknown).
const char* EffectTypeName(int type);
const char* EndModeName(int mode);
const char* ScopeName(int scope);
const char* SpeedUnitName(int unit);

// Whole fields per second of the current video standard.
int FieldsPerSecond();
// Messages of a failed effect, formatted with their arguments.
enum : int { kMsgEffectCancelled = 1924, kMsgEffectNoGraphic = 1925, kMsgEffectRunFailed = 1926,
             kMsgEffectNoMemory = 1927 };
std::string EffectMessage(int id, const std::string& first, const std::string& second = {});

// The field tick of a tick count in milliseconds: ms x fields per second / 1000, in 64 bits.
std::uint64_t FieldTickOf(std::uint64_t milliseconds, int fields_per_second);
std::uint64_t CurrentFieldTick();

// The picture of one graphic (or of its background or layers only) made for an effect's frame.
class EFFECT_RENDERING : public KOBJ {
    DECLARE_DYNAMIC(EFFECT_RENDERING)
    KOBJ_DECLARE_REGISTRATION
public:
    // The area is the frame; the view maps the screen-unit box onto the frame.
    EFFECT_RENDERING(KGEN_DOC* document, const RECT& frame, int kind, std::string owner_text, std::string role_text);
    ~EFFECT_RENDERING() override;

    virtual int GetKind() const { return _kind; }
    // One step: 0 done, 1 more, 2 retry later, 3 failed.
    virtual int Step();
    // Renders to the end at once.
    void Update();
    // Gives up the picture and renders again at the next step.
    virtual void Restart();
    bool HasPicture() const { return picture.get() != nullptr; }
    const RECT& Frame() const { return _frame; }
    void SetTransform(const MAT4& matrix) { _view = matrix; }
    const MAT4& Transform() const { return _view; }
    POINT Offset() const { return _offset; }
    KGEN_DOC* Document() const { return _document; }
    // Draws only `layer` of the graphic and, of its letters, only `first` to `last`; the other
    // layers and letters are hidden while the picture is made and shown again after.
    void Restrict(LAYER* layer, LETTER* first, LETTER* last);

    KPTR<FBUF> picture;
    bool in_use = false;
    bool kept = false;
    std::string owner_text, role_text;

protected:
    EFFECT_RENDERING(KREGISTRATION* registration, const RECT& frame);

    RECT _frame{0, 0, 0, 0};

private:
    void HideOthers();
    void ShowHidden();

    KGEN_DOC* _document = nullptr;
    LAYER* _only_layer = nullptr;
    LETTER* _first_letter = nullptr;
    LETTER* _last_letter = nullptr;
    std::vector<DNODE*> _hidden;
    int _kind = kRenderingWhole;
    MAT4 _view;
    POINT _offset{0, 0};
    KPTR<KGEN_RENDERER> _renderer;
    int _status = 2;
};

// A rendering that takes the picture of a rendering of the previous effect.
class LINKED_EFFECT_RENDERING : public EFFECT_RENDERING {
    DECLARE_DYNAMIC(LINKED_EFFECT_RENDERING)
    KOBJ_DECLARE_REGISTRATION
public:
    LINKED_EFFECT_RENDERING(EFFECT_RENDERING* source, std::string owner_text, std::string role_text);
    int GetKind() const override { return _source->GetKind(); }
    int Step() override;
    void Restart() override { _source->Restart(); }
    EFFECT_RENDERING* Source() const { return _source.get(); }
    void SetSource(EFFECT_RENDERING* source) { _source = source; picture = nullptr; }

private:
    KPTR<EFFECT_RENDERING> _source;
};

// The renderings of one effect, stepped in order.
class RENDERING_SET {
public:
    void Add(EFFECT_RENDERING* rendering) { _list.emplace_back(rendering); }
    int Count() const { return int(_list.size()); }
    EFFECT_RENDERING* At(int index) const { return _list[std::size_t(index)].get(); }
    int IndexOf(const EFFECT_RENDERING* rendering) const;
    // One step: 1 while stepping, 2 retry later, 3 failed, 0 idle (all done).
    int Step();
    bool AllHavePictures() const;
    bool AnyHasPicture() const;
    int CountPictures() const;
    void ClearInUse();
    // Every rendering with a picture that is not in use drops it; whether one was freed.
    bool ReleaseIdlePictures();
    void ReleaseAll();
    // The stepping starts again from the first rendering.
    void Restart() { _cursor = -1; _state = 0; }
    // Every rendering gives up its picture and renders again.
    void ResetAll();
    // In local-picture mode the pictures live in main memory; otherwise on the output board.
    bool local_pictures = true;

private:
    std::vector<KPTR<EFFECT_RENDERING>> _list;
    int _cursor = -1;
    int _state = 0;
};

class EFFECT : public KOBJ {
    DECLARE_DYNAMIC(EFFECT)
    KOBJ_DECLARE_REGISTRATION
public:
    ~EFFECT() override;

    // The settings of the event: end mode and value, scope, label, speed, preset, time codes.
    void Serialize(CArchive& ar) override;

    virtual int GetType() const { return kEffectTypeNone; }
    bool AffectsLayersOnly() const { return scope == kScopeLayers; }
    bool AffectsBackgroundOnly() const { return scope == kScopeBgd; }
    virtual bool IsScopeAllowed(int) const { return true; }
    virtual bool IsUnitAllowed(int) const { return true; }
    virtual double PresetSpeed(int) const { return 0.0; }
    virtual int DefaultSpeedUnit() const { return kUnitNone; }
    void SetLabel(const std::string& text) { label = text; }
    void SetSpeedValue(double value);
    void SetSpeedPreset(int preset);
    void SetSpeedUnit(int unit);
    // Codes 0 to 4 set the value then the unit; 5 the preset; 6 changes the speed by steps.
    void SetSpeed(double value, int code);
    void ChangeSpeedBySteps(int n);
    double EffectiveSpeedValue() const;
    int EffectiveSpeedUnit() const;
    virtual double StepFraction() const;
    int DurationInFields() const;
    virtual void Validate();
    bool IsSameEvent(const EFFECT* other) const;
    bool HasRenderings() const { return program_rendering && preview_rendering; }
    // With `all`, every rendering holds a picture; else at least one.
    bool RenderingsComplete(bool all) const;

    // On-demand rendering for the host: the graphic on program and the one brought in.
    void SetDocuments(KGEN_DOC* program, KGEN_DOC* preview);
    virtual void SetUpRenderings();
    // 1 while more steps are wanted, else 0.
    virtual int StepRenderings();
    // The picture of field number frame x 2 + parity; none when the effect has none.
    virtual KPTR<FBUF> RenderField(int field) { (void)field; return nullptr; }
    virtual void ResetRun() {}
    // Keeps the preview and static renderings that hold pictures and lets the others go; a
    // prepared effect finishes its renderings instead.
    virtual void ReleaseRenderings();
    // Lets every rendering go.
    void DropRenderings();
    // A board frame buffer for the effect, or none when the board has no memory for it.
    KPTR<FBUF> AllocTvFbuf();

    // The run: the sequence starts the effect and steps it; each step performs the action of
    // the run state (1 load, 2 begin, 3 render, 4 and 5 idle, 6 start, 7 run, 8 render on
    // demand, 9 and 10 finished, 11 stop; 0 idle) and tells whether more steps are wanted.
    void Start(SEQ_DOC* owner, SEQ_ITEM* event_item);
    bool Step();
    // Stops the run at once: state 11, stepped until no more steps are wanted.
    void Stop();
    // The event may go on (the sequence released it).
    void Release();
    // For the sequence: 0 prepared, 1 idle, 2 busy, 3 waiting for release, 4 running or
    // stopping, 5 finished.
    int RunStatus() const;
    bool IsTransitionType() const;
    // Forgets everything of the last run and of on-demand rendering.
    void ResetEffect();
    // The current field tick has reached the due tick and the event does not wait for a trigger.
    bool IsDue();
    virtual void OnDue();
    void RearmDue();
    // Releases the pictures not in use; when one was freed, the renderings go too (state 0).
    bool ReleaseIfIdle(bool clear_marks);
    void LeaveLocalPictureMode();
    // The shared effect thread when the effect belongs to a sequence, else none.
    EFFECT_THREAD* EffectThread() const;
    // The event goes to the board, runs, has a speed unit but no speed and does not wait for a
    // time code: it waits until the sequence's wake-up event is signalled.
    bool WaitsForTrigger() const;
    virtual bool CanWaitForTrigger() const { return true; }
    // 1 loaded (or nothing to load), 0 cancelled, -1 not found or ignored, -2 not a graphic.
    virtual int LoadGraphic();
    // 0 once the run has started; any other answer repeats the call at the next step.
    virtual int StartRun() { return 0; }
    // 1 while the run goes on.
    virtual int IsRunning();
    // Whether the effect stays prepared with its renderings; otherwise they are released.
    virtual bool FinishRenderings();
    virtual EFFECT_RENDERING* GetPreviewRendering() const;
    virtual int StepKindRenderings() { return 0; }
    virtual void UpdateDocumentView(KGEN_DOC*) {}
    // Moving kinds have a run of their own on the effect thread: they render before they run,
    // also without an output board.
    virtual bool HasOwnRun() const { return false; }
    // The effect ran on air: its work routine reached its end, or the event was released and ran.
    bool Played() const { return _played.load(); }
    bool Failed() const { return _failed; }
    // The text of the exception that failed the last step.
    const std::string& FailureText() const { return _failure_text; }
    // The progress a run reported last, read from any thread.
    double RunPosition() const { return _run_position.load(); }
    double RunPositionB() const { return _run_position_b.load(); }

    SEQ_DOC* sequence = nullptr;
    SEQ_ITEM* item = nullptr;
    KPTR<KOBJ> kind_object;
    bool to_board = false;
    bool prepare_only = false, prepared = false, ready = false, discard_on_finish = false, link_static = false;
    bool released = false;
    int state = 0;
    std::uint64_t due_tick = 0;
    bool moved_at_due = false;
    KPTR<FBUF> output;
    // The previous event's effect that the linked renderings point at.
    KPTR<EFFECT> linked_previous;

    RENDERING_SET renderings;
    int scope = kScopeAll;
    int end_mode = kEndNone;
    double end_value = 0;
    std::string label;
    int speed_preset = 0;
    std::int32_t timecode_a = std::int32_t(0x80000000u), timecode_b = std::int32_t(0x80000000u);
    RECT frame{0, 0, 0, 0};
    double frame_aspect = 4.0 / 3.0;
    KPTR<EFFECT_RENDERING> program_rendering, preview_rendering, static_rendering;
    std::string error_text;
    double position = 0, position_b = 0;
    bool on_demand = false;
    int frame_index = 0, field_parity = 0, field_mode = 1;
    KGEN_DOC* preview_doc = nullptr;
    KGEN_DOC* program_doc = nullptr;
    double speed_value = 0;
    int speed_unit = kUnitNone;

protected:
    explicit EFFECT(KREGISTRATION* registration);
    // Takes another effect's settings.
    EFFECT(KREGISTRATION* registration, const EFFECT& other);
    void AddRendering(EFFECT_RENDERING* rendering) { renderings.Add(rendering); }
    // Stops the run, keeps the message and throws it.
    [[noreturn]] void Fail(const std::string& message);
    // For an effect whose pages scroll into view: false when on demand, where the pages are
    // rendered frame by frame and only the still background is made here. Otherwise one step of
    // the renderings, with the set's answer in `answer`; a shortage of memory fails a run.
    bool StepPages(int& answer);
    // One look at a run worked on the effect thread; `run_state` is 0 when the run starts. 1 while
    // the work goes on (always at the first look), 0 once it has ended, with the position taken
    // from the run's.
    int CheckThreadRun(int& run_state, EFFECT_THREAD* thread);
    // Whether the renderings are made before the run (board, command, on demand, own run).
    bool RendersBeforeRun() const;
    // The effect of the event before this one in its sequence's run, or none.
    EFFECT* PreviousEffect() const;
    // The preview and program graphics have equal backgrounds.
    bool SameBackgrounds() const;
    // A rendering linked to `from` when it holds a picture of the wanted kind, else a new one of
    // `document` (the role text says which).
    KPTR<EFFECT_RENDERING> LinkedOrNew(EFFECT_RENDERING* from, int wanted_kind, KGEN_DOC* document, int kind,
                                       const char* owner, const std::string& role);

    // The field clock of a work routine: the first call starts it; later calls tell whether a
    // new field has begun since the last one that answered yes, waiting for it at most a field.
    class FieldClock {
    public:
        bool NewFieldDue();

    private:
        bool _started = false;
        std::uint64_t _last = 0;
    };
    // A work routine reports where it is, and that it has ended.
    void ProgressHook(double value, double value_b);
    void EndHook();

private:
    int StepState();
    void CleanUpRun();
    void Relink(EFFECT* previous);

    std::atomic<double> _run_position{0}, _run_position_b{0};
    std::atomic<bool> _played{false};
    bool _failed = false;
    std::string _failure_text;
};

class NULL_EFFECT : public EFFECT {
    DECLARE_SERIAL(NULL_EFFECT)
    KOBJ_DECLARE_REGISTRATION
public:
    NULL_EFFECT();
    explicit NULL_EFFECT(const EFFECT& other);
    void Serialize(CArchive& ar) override;
    int GetType() const override { return _type; }
    KPTR<FBUF> RenderField(int field) override;
    // The fillers a sequence makes between timed events are clears: effects that only show.
    void SetType(int type) { _type = type; }

private:
    int _type = kEffectTypeNone;
};

// A new effect of the type with the given effect's settings; other types give `effect` itself.
KPTR<EFFECT> CreateEffectOfType(EFFECT* effect, int type);

// The box of the output frame in screen units (y up).
DBOX ScreenUnitBox();
// The union of the screen-unit box and the boxes of the graphic's layers.
DBOX GraphicExtent(KGEN_DOC* document);

class ROLL : public EFFECT {
    DECLARE_SERIAL(ROLL)
    KOBJ_DECLARE_REGISTRATION
public:
    ROLL();
    explicit ROLL(const EFFECT& other);
    ~ROLL() override;
    // Schema 2 adds a flag byte and a number, kept only to be written back.
    void Serialize(CArchive& ar) override;
    std::uint8_t stored_flag = 0;
    double stored_number = 100.0;

    int GetType() const override { return kEffectTypeRoll; }
    bool IsScopeAllowed(int s) const override { return s == kScopeLayers || s == kScopeAll; }
    bool IsUnitAllowed(int u) const override {
        return u == kUnitSeconds || u == kUnitFrames || u == kUnitPagesPerSecond || u == kUnitLinesPerFrame;
    }
    int DefaultSpeedUnit() const override { return kUnitLinesPerFrame; }
    double PresetSpeed(int preset) const override;
    void Validate() override;
    double StepFraction() const override;
    void SetUpRenderings() override;
    KPTR<FBUF> RenderField(int field) override;
    void ResetRun() override;
    int StepRenderings() override;
    int StepKindRenderings() override;
    EFFECT_RENDERING* GetPreviewRendering() const override { return nullptr; }
    bool HasOwnRun() const override { return true; }
    int StartRun() override;
    int IsRunning() override;
    void UpdateDocumentView(KGEN_DOC* document) override;
    // The rendering shows the roll's last screen (the program picture after a roll).
    void ShowLastScreen(EFFECT_RENDERING& rendering) const;
    // The work routine of a real-time run, on the effect thread.
    void WorkRoutine();

    int ScrollLength() const { return _scroll_length; }
    int PageHeight() const { return _page_height; }
    int FirstPageIndex() const { return _first_page; }
    double FinalWindowTop() const { return _final_window_top; }
    // The page renderings that hold pictures (at most two after a field).
    int PagesWithPictures() const;

private:
    int GetScrollLength() const;
    // After a run: the rolled graphic's view back to one page and, once on air, at the roll's end.
    void RefreshViews();
    // The view of a graphic that rolled on air: scroll range, text cursor and scroll at its end.
    static void ShowRollEnd(KGEN_DOC* document);
    // With the pages lock held: finds the pages in view at `at`; whether both hold pictures.
    bool LocatePages(double at);

    // Guards the page pictures while the work routine runs.
    std::mutex _pages_lock;
    int _run_state = 0;
    std::unique_ptr<EFFECT_TASK> _task;
    KPTR<FBUF> _visible[2];
    double _fraction = 0;
    bool _set_up = false;
    DBOX _extent;
    double _final_window_top = 123987654332465.84;
    int _first_page = 0;
    int _scroll_length = 0, _known_length = -1;
    int _page_height = 0;
    int _top_page = -1;
};

class CRAWL;

// One line of a crawl: its letters, its strip of the frame and its pages, one frame wide each.
class CRAWLROW {
public:
    CRAWLROW(CRAWL* crawl, KGEN_DOC* document, LETTER* first, LETTER* last, double speed_value, int speed_unit,
             bool fractional);
    // Adds the next page; false once the page window has passed the end of the text.
    bool AddAnotherTextRendering(int row_number);
    // Pixels per field.
    double GetSpeed() const;
    // The picture of field number n; none when a page is missing.
    KPTR<FBUF> ComposeFrame(int field);
    void Reset() { position = 0; }

    LETTER* first = nullptr;
    LETTER* last = nullptr;
    DBOX text_extent;
    RECT rect{0, 0, 0, 0};
    RECT absolute{0, 0, 0, 0};
    bool left_to_right = true;
    DBOX page_window;
    std::vector<KPTR<EFFECT_RENDERING>> pages;
    bool all_pages_added = false;
    int length = 0;
    double position = 0;
    double speed_value = 0;
    int speed_unit = kUnitNone;
    bool fractional_speed = true;

private:
    CRAWL* _crawl;
    KGEN_DOC* _document;
};

class CRAWL : public EFFECT {
    DECLARE_SERIAL(CRAWL)
    KOBJ_DECLARE_REGISTRATION
public:
    CRAWL();
    explicit CRAWL(const EFFECT& other);
    ~CRAWL() override;
    // Schema 2 adds the speeds of rows 2 to 4.
    void Serialize(CArchive& ar) override;

    int GetType() const override { return kEffectTypeCrawl; }
    bool IsScopeAllowed(int s) const override { return s == kScopeLayers; }
    bool IsUnitAllowed(int u) const override {
        return u == kUnitSeconds || u == kUnitFrames || u == kUnitPagesPerSecond;
    }
    int DefaultSpeedUnit() const override { return kUnitPagesPerSecond; }
    double PresetSpeed(int preset) const override;
    void Validate() override;
    void SetUpRenderings() override;
    KPTR<FBUF> RenderField(int field) override;
    void ResetRun() override;
    int StepRenderings() override;
    EFFECT_RENDERING* GetPreviewRendering() const override { return nullptr; }
    bool HasOwnRun() const override { return true; }
    int StartRun() override;
    int IsRunning() override;
    void UpdateDocumentView(KGEN_DOC* document) override;
    // The work routine of a real-time run, on the effect thread.
    void WorkRoutine();

    int RowCount() const { return int(rows.size()); }
    std::vector<std::unique_ptr<CRAWLROW>> rows;
    double row_speed_values[4] = {0, 0, 0, 0};
    int row_speed_units[4] = {kUnitNone, kUnitNone, kUnitNone, kUnitNone};

private:
    friend class CRAWLROW;

    // The document takes the crawled graphic's background, which stays on air after the crawl.
    void TakeBackground(KGEN_DOC* document) const;

    std::unique_ptr<KGEN_DOC> _working;
    int _run_state = 0;
    std::unique_ptr<EFFECT_TASK> _task;
};

class REVEAL : public EFFECT {
    DECLARE_SERIAL(REVEAL)
    KOBJ_DECLARE_REGISTRATION
public:
    REVEAL();
    explicit REVEAL(const EFFECT& other);
    ~REVEAL() override;
    // Schema 2 adds a flag byte, kept only to be written back.
    void Serialize(CArchive& ar) override;
    std::uint8_t stored_flag = 0;

    int GetType() const override { return kEffectTypeReveal; }
    bool IsScopeAllowed(int s) const override {
        return s == kScopeAll || s == kScopeRows || s == kScopeWords || s == kScopeChars;
    }
    bool IsUnitAllowed(int u) const override { return u >= kUnitSeconds && u <= kUnitCharsPerSecond; }
    int DefaultSpeedUnit() const override { return kUnitCharsPerSecond; }
    double PresetSpeed(int preset) const override;
    void Validate() override;
    double StepFraction() const override;
    KPTR<FBUF> RenderField(int field) override;
    void ResetRun() override;
    bool HasOwnRun() const override { return true; }
    int StartRun() override;
    int IsRunning() override;
    // The work routine of a real-time run, on the effect thread.
    void WorkRoutine();

    int UnitCount() const { return _unit_count; }
    int ShownCount() const { return _shown_count; }

private:
    void Prepare();
    void ApplyCount(int count);

    KPTR<KGEN_RENDERER> _renderer;
    int _unit_count = -1;
    int _shown_count = -1;
    std::unique_ptr<EFFECT_TASK> _task;
};

}  // namespace fw::titler

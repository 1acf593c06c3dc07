#pragma once

// Effects bring a graphic to air: the move from the graphic on program to the one being brought
// in. EFFECT holds the settings every kind shares (scope, end mode, label, speed and its unit,
// time codes, the frame) and the speed model; the kinds (roll, reveal, the null effect) render
// the picture of any one field on demand from pictures of the two graphics, made by effect
// renderings. Effects run on the titler's thread, under its lock.

#include <cstdint>
#include <memory>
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
    void ReleaseRenderings();
    // A board frame buffer for the effect, or none when the board has no memory for it.
    KPTR<FBUF> AllocTvFbuf();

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
};

class NULL_EFFECT : public EFFECT {
    DECLARE_DYNAMIC(NULL_EFFECT)
    KOBJ_DECLARE_REGISTRATION
public:
    NULL_EFFECT();
    explicit NULL_EFFECT(const EFFECT& other);
    int GetType() const override { return kEffectTypeNone; }
    KPTR<FBUF> RenderField(int field) override;
};

// A new effect of the type with the given effect's settings; other types give `effect` itself.
KPTR<EFFECT> CreateEffectOfType(EFFECT* effect, int type);

// The box of the output frame in screen units (y up).
DBOX ScreenUnitBox();
// The union of the screen-unit box and the boxes of the graphic's layers.
DBOX GraphicExtent(KGEN_DOC* document);

class ROLL : public EFFECT {
    DECLARE_DYNAMIC(ROLL)
    KOBJ_DECLARE_REGISTRATION
public:
    ROLL();
    explicit ROLL(const EFFECT& other);
    ~ROLL() override;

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

    int ScrollLength() const { return _scroll_length; }
    int PageHeight() const { return _page_height; }
    int FirstPageIndex() const { return _first_page; }
    double FinalWindowTop() const { return _final_window_top; }
    // The page renderings that hold pictures (at most two after a field).
    int PagesWithPictures() const;

private:
    int GetScrollLength() const;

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
    DECLARE_DYNAMIC(CRAWL)
    KOBJ_DECLARE_REGISTRATION
public:
    CRAWL();
    explicit CRAWL(const EFFECT& other);
    ~CRAWL() override;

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

    int RowCount() const { return int(rows.size()); }
    std::vector<std::unique_ptr<CRAWLROW>> rows;
    double row_speed_values[4] = {0, 0, 0, 0};
    int row_speed_units[4] = {kUnitNone, kUnitNone, kUnitNone, kUnitNone};

private:
    friend class CRAWLROW;
    std::unique_ptr<KGEN_DOC> _working;
};

class REVEAL : public EFFECT {
    DECLARE_DYNAMIC(REVEAL)
    KOBJ_DECLARE_REGISTRATION
public:
    REVEAL();
    explicit REVEAL(const EFFECT& other);
    ~REVEAL() override;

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

    int UnitCount() const { return _unit_count; }
    int ShownCount() const { return _shown_count; }

private:
    void Prepare();
    void ApplyCount(int count);

    KPTR<KGEN_RENDERER> _renderer;
    int _unit_count = -1;
    int _shown_count = -1;
};

// The hidden effect document: plays one effect on demand for the host, a frame or a field at a
// time, on the caller's thread, and interleaves the two fields of interlaced output.
class EFFECT_DOC {
public:
    // The graphic on program (the picture before the effect) and the one the effect brings in.
    void SetDocuments(KGEN_DOC* program, KGEN_DOC* preview);
    // `part` 0 to 2 x `total` (clamped); mode 1 or 2 renders both fields of the frame and
    // interleaves them (1: even rows from parity 0, 2: from parity 1). None for a type without
    // an effect class.
    KPTR<FBUF> RenderEffectFrame(int type, int scope, int part, int total, int mode, const RECT& frame,
                                 double aspect);
    EFFECT* CurrentEffect() const { return _current.get(); }
    // The progress pair of the last render.
    double position = 0, position_b = 0;

private:
    KPTR<FBUF> RenderPass(int part, int parity, int mode, int scope);

    KGEN_DOC* _program = nullptr;
    KGEN_DOC* _preview = nullptr;
    KPTR<EFFECT> _current;
};

}  // namespace fw::titler

/*
 * Keeps one effect type's parameter table in step with the plug-in, the clip's use of the type and
 * the movie. InitEffect sets the type that the later methods work with, SetClip followed by
 * RefreshFromClip reads a clip's values into the table, and Commit sends the whole table back
 * through a command. A live change goes round the table, into a working copy of the use and the
 * preview state. The flag _accept_changes links these paths: it is cleared while the code here
 * causes changes itself, and RefreshFromClip then does nothing.
 */
#include "app/uikit/background_work.h"
#include "app/effects/effect_tool_helper.h"

#include "app/effects/effect_manager.h"
#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/commands/effect_commands.h"
#include "app/model/effect_list.h"
#include "app/model/movie.h"
#include "app/model/track_info.h"
#include "app/model/view_state.h"
#include "app/foundation/app_services.h"
#include "app/uikit/window_texts.h"
#include "platform/ui/controls.h"

namespace fw {
namespace {

// Stands in the parameter id of a ModifyEffectCommand to switch a use on. With the top bit set it
// is negative as an int32_t, so it cannot collide with a table index.
constexpr int32_t kEnableId = int32_t(0x80000000u);
constexpr int kOverlayShown = 2;  // the value the setting takes when a panel shows the tracks
// The US English locale id, passed to the plug-in whatever locale the user has.
constexpr LCID kUserLocale = 0x0409;

std::string Translate(const std::string& text) {
    return window_texts::TranslateString(text, 0);
}

// VARIANT_TRUE is -1, not 1, so code that compares a VT_BOOL with it would not recognise a plain
// 1.
COleVariant EnableValue() {
    COleVariant on;
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    return on;
}

// The shared instance of a type and its plug-in, or nulls.
struct SharedInstance {
    ITalvernePlugin* plugin = nullptr;
    PluginHandle handle = 0;
    explicit operator bool() const { return plugin != nullptr; }
};
// Gives both the plug-in and the handle or neither, which is why testing the plug-in pointer alone
// is enough in operator bool.
SharedInstance Shared(EffectType* type) {
    if (type == nullptr || type->GetPlugin() == nullptr)
        return {};
    EffectInst* instance = type->GetInstance(nullptr, 0, 0, nullptr, nullptr);
    return instance != nullptr ? SharedInstance{type->GetPlugin(), instance->handle} : SharedInstance{};
}

// The plug-in writes into locals and the record is filled only after success, so a failed call
// leaves the record as it was. The current value starts out as the plug-in's default.
bool Describe(const SharedInstance& shared, int index, ControlDataRecord& record) {
    char name[kPluginTextSize] = {}, group[kPluginTextSize] = {}, description[kPluginTextSize] = {};
    int kind = -1, flags = 0;
    COleVariant minimum, maximum, fallback, step;
    if (FAILED(shared.plugin->GetParameterInfo(shared.handle, index, kUserLocale, name, group, &kind, &minimum,
                                               &maximum, &fallback, &step, description, &flags)))
        return false;
    record.minimum = minimum;
    record.maximum = maximum;
    record.fallback = fallback;
    record.step = step;
    record.current = fallback;
    return true;
}

void Suspend() { SuspendBackgroundWork(true); }

void Resume() { SuspendBackgroundWork(false); }

}  // namespace

EffectToolHelper::~EffectToolHelper() = default;

void EffectToolHelper::ClearRecords() {
    _records.clear();
}

// The table gets its size before anything can fail, so indexes below `count` are valid even after
// false. A negative count gives an empty table.
bool EffectToolHelper::InitEffect(EffectType* type, int count) {
    ClearRecords();
    _records.assign(size_t(std::max(0, count)), ControlDataRecord{});
    if (type == nullptr)
        return false;
    _effect_type = type;
    const SharedInstance shared = Shared(type);
    if (!shared)
        return false;
    // True means that an instance was found, not that each record was filled. With a count of 5
    // and a plug-in that describes 3 parameters, the call for index 3 fails, records 3 and 4 stay
    // zeroed and the answer is still true.
    for (int i = 0; i < count; ++i)
        if (!Describe(shared, i, _records[size_t(i)]))
            break;
    return true;
}

void EffectToolHelper::RebuildRecord(int index) {
    const SharedInstance shared = Shared(_effect_type);
    _records[size_t(index)] = ControlDataRecord{};
    if (shared)
        Describe(shared, index, _records[size_t(index)]);
}

// With `stored` false nothing is compared and each record the plug-in describes is rebuilt. For a
// kept table the return value says whether the plug-in described all records; for a rebuilt one,
// whether fresh current values could be read.
bool EffectToolHelper::VerifyControlData(bool stored, int* valid) {
    int ok = stored ? 1 : 0;
    const SharedInstance shared = Shared(_effect_type);
    // Without an instance there is nothing to compare with, so `valid` just repeats `stored` and
    // the table is left alone.
    if (!shared) {
        if (valid != nullptr)
            *valid = ok;
        return false;
    }
    bool last_call = true;
    for (int i = 0; i < int(_records.size()); ++i) {
        ControlDataRecord plugin{};
        last_call = Describe(shared, i, plugin);
        if (!last_call)
            break;
        ControlDataRecord& record = _records[size_t(i)];
        if (ok != 0) {
            // A stored table holds numbers only: any other tag, or a value from elsewhere, fails it.
            const bool numeric = IsNumericControlValue(record.minimum) && IsNumericControlValue(record.maximum) &&
                                 IsNumericControlValue(record.fallback) && IsNumericControlValue(record.step) &&
                                 IsNumericControlValue(record.current);
            // The current value is the user's own, so it has to lie within the plug-in's limits
            // rather than equal anything. Both ends count as inside: for limits of 0 and 100, 100
            // passes and 101 fails the table.
            const double current = ControlStepToDouble(record.current);
            if (!numeric || !EffectParam::ValuesEqual(record.minimum, plugin.minimum) ||
                !EffectParam::ValuesEqual(record.maximum, plugin.maximum) ||
                !EffectParam::ValuesEqual(record.fallback, plugin.fallback) ||
                current < ControlValueToDouble(plugin.minimum) || current > ControlValueToDouble(plugin.maximum))
                ok = 0;
        }
        if (ok == 0)
            record = plugin;
    }
    if (valid != nullptr)
        *valid = ok;
    if (ok != 0)
        return last_call;
    // Fresh current values: those of a new use, which starts from the plug-in's first preset.
    char preset[kPluginTextSize] = {};
    // Preset 0 is applied to the shared instance itself, and this has to come before the new use
    // is created.
    if (FAILED(shared.plugin->GetPresetName(shared.handle, 0, preset, 0, 0)) ||
        FAILED(shared.plugin->ApplyPreset(shared.handle, preset)))
        return false;
    RefPtr<EffectUse> use = new EffectUse(_effect_type);
    // The use and its list are temporary and are released on return; the table keeps its own
    // COleVariant copies of the values.
    RefPtr<EffectList> list = new EffectList;
    int placed = -1;
    if (!list->Insert(use.Get(), 0, &placed) || placed < 0)
        return false;
    // The shorter of table and key frame ends the loop, and records past the frame's parameters
    // keep the current value they had.
    EffectKeyFrame* frame = use->GetFirstKeyFrame();
    for (int i = 0; frame != nullptr && i < int(_records.size()) && i < frame->GetCount(); ++i)
        _records[size_t(i)].current = COleVariant(*frame->GetParam(i)->GetVariant());
    return true;
}

// Asks for the texts only, with null for each value it does not want. On failure `name` and
// `group` are left untouched.
bool EffectToolHelper::GetParamLabel(int index, std::string& name, std::string* group) {
    const SharedInstance shared = Shared(_effect_type);
    if (!shared)
        return false;
    char name_text[kPluginTextSize] = {}, group_text[kPluginTextSize] = {};
    if (FAILED(shared.plugin->GetParameterInfo(shared.handle, index, kUserLocale, name_text, group_text, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)))
        return false;
    // Ends the text inside the buffer even if the plug-in filled it to the last byte.
    name_text[kPluginTextSize - 1] = group_text[kPluginTextSize - 1] = '\0';
    name = Translate(name_text);
    if (group != nullptr)
        *group = group_text;
    return true;
}

void EffectToolHelper::FillPresetList() {
    _preset_names.clear();
    _preset_texts.clear();
    _preset_selection = -1;
    if (_preset_combo != nullptr && _preset_combo->m_hWnd)
        _preset_combo->ResetContent();
    const SharedInstance shared = Shared(_effect_type);
    if (!shared)
        return;
    // The number of presets is not asked for: the first index that the plug-in refuses ends the
    // list.
    for (int index = 0;; ++index) {
        char name[kPluginTextSize] = {};
        if (FAILED(shared.plugin->GetPresetName(shared.handle, index, name, 0, 0)))
            break;
        name[kPluginTextSize - 1] = '\0';
        // The two lists run in parallel: the plug-in's own name identifies a preset to the
        // command, the translated text is for showing. The combo box must not sort its entries,
        // because its row number is used as an index into both.
        _preset_names.emplace_back(name);
        _preset_texts.push_back(Translate(name));
        if (_preset_combo != nullptr && _preset_combo->m_hWnd)
            _preset_combo->AddString(_preset_texts.back());
    }
    _preset_count = int(_preset_names.size());
}

// A live combo box has the last word, since the user's pick changes its row without passing
// through _preset_selection.
int EffectToolHelper::GetPresetSelection() const {
    if (_preset_combo != nullptr && _preset_combo->m_hWnd)
        return _preset_combo->GetCurSel();
    return _preset_selection;
}

// An index outside the list becomes -1, which also clears the selection in the combo box.
void EffectToolHelper::SetPresetSelection(int index) {
    _preset_selection = index >= 0 && index < int(_preset_texts.size()) ? index : -1;
    if (_preset_combo != nullptr && _preset_combo->m_hWnd)
        _preset_combo->SetCurSel(_preset_selection);
}

// Compares translated texts, so of two presets that translate alike the first is selected. A use
// without a preset name, or no use, selects nothing.
void EffectToolHelper::SelectCurrentPreset() {
    const std::string wanted = _current_use ? _current_use->GetPresetName() : std::string();
    int found = -1;
    if (!wanted.empty()) {
        const std::string shown = Translate(wanted);
        for (int i = 0; i < int(_preset_texts.size()) && found < 0; ++i)
            if (_preset_texts[size_t(i)] == shown)
                found = i;
    }
    SetPresetSelection(found);
}

void EffectToolHelper::RefreshFromClip() {
    if (_accept_changes == 0)
        return;
    _effect_list = _clip ? _clip->GetEffectList() : nullptr;
    _current_use = _effect_list != nullptr && _effect_type != nullptr ? _effect_list->Find(_effect_type) : nullptr;
    // Dropped and cloned again, so that the next drag starts from the clip's values and not from
    // those of an earlier drag. Without a use on the clip the table keeps its values, and a later
    // Commit adds the effect with them.
    _working_use = nullptr;
    if (_current_use) {
        EffectKeyFrame* frame = _current_use->GetFirstKeyFrame();
        for (int i = 0; frame != nullptr && i < int(_records.size()) && i < frame->GetCount(); ++i)
            _records[size_t(i)].current = COleVariant(*_current_use->GetParamAt(i)->GetVariant());
        _working_use = _current_use->Clone();
    }
    _modified = 0;
}

// Only stores the clip; the table and the current use still belong to the previous one until
// RefreshFromClip runs.
void EffectToolHelper::SetClip(Clip* clip) {
    _clip = clip;
    _accept_changes = 1;
}

Clip* EffectToolHelper::FindTargetClip() {
    Movie* movie = Movie::GetCurrent();
    ClipList* list = Movie::GetCurrentClipList();
    if (movie == nullptr || list == nullptr)
        return nullptr;
    const Timecode position = movie->GetPosition();
    Clip* clip = list->FindClipAt(position, track::kVideo2, asset_kind::kNotTransition, selection::kSelectedOrDrawn, 0);
    if (clip == nullptr)
        clip = list->FindClipAt(position, track::kAnyVideo, asset_kind::kNotTransition, selection::kSelectedOrDrawn, 0);
    return clip;
}

// Switching on adds a missing use with the table's values, or enables a disabled one and keeps its
// parameters. Switching off removes the use altogether. _current_use changes only in
// RefreshFromClip, not here.
void EffectToolHelper::SetEffectEnabled(bool on) {
    if (on) {
        if (!_current_use) {
            std::vector<COleVariant> values;
            for (const ControlDataRecord& record : _records)
                values.emplace_back(record.current);
            AddEffectWithParamsCommand(_effect_type, values.data(), int32_t(values.size()), track::kAnyVideo)
                .Execute(true, false);
        } else if (!_current_use->IsEnabled()) {
            ModifyEffectCommand(_effect_type, 0, 0, kEnableId, EnableValue()).Execute(true, false);
        }
    } else {
        RemoveEffectCommand(_effect_type).Execute(true, false);
    }
    _modified = 1;
    ShowOverlayTrack(on);
}

void EffectToolHelper::SetParam(int index, const VARIANT& value, bool live) {
    const ParamChange change{value, index};
    ApplyChanges(&change, 1, live);
}

// A drag is a run of live calls closed by one that is not live, which also resumes the background
// work. The closing call ignores `changes` and commits the table, so the caller must have put the
// final values into its records first.
void EffectToolHelper::ApplyChanges(const ParamChange* changes, int count, bool live) {
    if (live) {
        Suspend();
        if (!_working_use && _current_use)
            _working_use = _current_use->Clone();
        // Keeps a refresh that the preview sets off from reloading the table and replacing the
        // working copy in mid-drag.
        _accept_changes = 0;
        ViewState& view = GetViewState();
        for (int i = 0; i < count; ++i) {
            if (_working_use) {
                EffectKeyFrame* frame = _working_use->GetFirstKeyFrame();
                // The low byte picks the parameter within the key frame, so 0x0103 sets parameter
                // 3, while the preview below gets the full index.
                const int index = changes[i].index & 0xFF;
                if (frame != nullptr && index < frame->GetCount())
                    frame->GetParam(index)->SetValue(changes[i].value);
            }
            view.SetPreviewEffectParameter(_clip.Get(), _effect_type, changes[i].index, changes[i].value);
        }
        if (!view.IsPlaying())
            view.RequestPlayerUpdate(false);
        _accept_changes = 1;
    } else {
        Commit(false, track::kAnyVideo);
        Resume();
    }
    _modified = 1;
}

// Sends all current values each time, not just the changed one. A disabled use is enabled by a
// command of its own before its values are modified.
void EffectToolHelper::Commit(bool force_add, int32_t track_filter) {
    std::vector<COleVariant> values;
    for (const ControlDataRecord& record : _records)
        values.emplace_back(record.current);
    if (force_add || !_current_use) {
        AddEffectWithParamsCommand(_effect_type, values.data(), int32_t(values.size()), track_filter)
            .Execute(true, false);
        ShowOverlayTrack(true);
        return;
    }
    if (!_current_use->IsEnabled())
        ModifyEffectCommand(_effect_type, 0, 0, kEnableId, EnableValue()).Execute(true, false);
    ModifyEffectWithParamsCommand(_effect_type, values.data(), int32_t(values.size()), track_filter)
        .Execute(true, false);
}

void EffectToolHelper::OnPresetChosen() {
    if (!_clip)
        return;
    // Refreshes are held off while the use is added or enabled, and let in again before the preset
    // is applied, so that the preset's values can reach the table.
    _accept_changes = 0;
    if (!_current_use) {
        AddEffectCommand(_effect_type).Execute(true, false);
        ShowOverlayTrack(true);
    } else if (!_current_use->IsEnabled()) {
        ModifyEffectCommand(_effect_type, 0, 0, kEnableId, EnableValue()).Execute(true, false);
    }
    _accept_changes = 1;
    const int chosen = GetPresetSelection();
    if (chosen >= 0 && chosen < _preset_count)
        ApplyEffectPresetCommand(_effect_type, 0, _preset_names[size_t(chosen)]).Execute(true, false);
}

void EffectToolHelper::ShowOverlayTrack(bool on) {
    Settings* settings = GetSettings();
    // Any non-zero setting counts as shown, so a call that would change nothing neither writes the
    // setting nor redraws.
    if (settings == nullptr || on == (settings->GetShowOverlayTrack() != 0))
        return;
    if (!on) {
        ClipList* list = Movie::GetCurrentClipList();
        if (list != nullptr && list->FindFirstClip(track::kOverlay, 0, 0) != nullptr)
            return;
    }
    settings->SetShowOverlayTrack(on ? kOverlayShown : 0);
    GetViewState().RedrawMovieWindow(1);
}

}  // namespace fw

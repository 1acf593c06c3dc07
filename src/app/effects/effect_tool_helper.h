#pragma once

// The effect machinery of the fixed-layout effect panels (chroma key, picture in picture): for one
// effect type it keeps a table of the plug-in's parameter descriptions with their current values,
// the clip under edit and that clip's use of the type, fills the preset list, and turns control
// changes into live preview values while a control is dragged and into one undoable command when
// it is let go. It has no window of its own; the panel that mixes it in owns the controls.
//
// UI thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "app/effects/effect_control_values.h"
#include "platform/object/ref_ptr.h"

class CComboBox;

namespace fw {

class Clip;
class EffectList;
class EffectType;
class EffectUse;

class EffectToolHelper {
public:
    EffectToolHelper() = default;
    virtual ~EffectToolHelper();
    EffectToolHelper(const EffectToolHelper&) = delete;
    EffectToolHelper& operator=(const EffectToolHelper&) = delete;

    // The panel's full refresh: RefreshFromClip, UpdateControls, then its own steps.
    virtual void Refresh() = 0;
    // The panel shows the table's current values.
    virtual void UpdateControls() = 0;
    // The overlay clip under the play position, else the video clip there; null when none.
    virtual Clip* FindTargetClip();
    virtual void SetClip(Clip* clip);

    // A zeroed table of `count` records filled from the plug-in; false without a type, plug-in or
    // instance (the table then stays zeroed).
    bool InitEffect(EffectType* type, int count);
    // Checks a table read back from storage (`stored`) against the plug-in: from the first record
    // that does not match on, records are rebuilt, and then every current value is reset from a
    // fresh use of the type. `valid` says whether the stored table was kept.
    bool VerifyControlData(bool stored, int* valid);
    // The parameter's translated name and, when asked, its untranslated group.
    bool GetParamLabel(int index, std::string& name, std::string* group = nullptr);
    void FillPresetList();
    void SelectCurrentPreset();
    // Reads the clip's use of the type into the table (not while a live change is running).
    void RefreshFromClip();

    void SetEffectEnabled(bool on);
    void SetParam(int index, const VARIANT& value, bool live);
    void ApplyChanges(const ParamChange* changes, int count, bool live);
    void Commit(bool force_add, int32_t track_filter);
    void OnPresetChosen();
    // Shows or hides the overlay tracks; hiding is refused while a clip lies on them.
    void ShowOverlayTrack(bool on);

    // ---- State the panels read ------------------------------------------------------------------
    Clip* GetClip() const { return _clip.Get(); }
    EffectType* GetEffectType() const { return _effect_type; }
    EffectUse* GetCurrentUse() const { return _current_use.Get(); }
    EffectUse* GetWorkingUse() const { return _working_use.Get(); }
    int GetRecordCount() const { return int(_records.size()); }
    ControlDataRecord& Record(int index) { return _records[size_t(index)]; }
    std::vector<ControlDataRecord>& Records() { return _records; }
    bool IsModified() const { return _modified != 0; }
    bool AcceptsChanges() const { return _accept_changes != 0; }
    // The preset list: shown names (translated) and the selection; the combo box, when the panel
    // gave one, shows the same.
    void SetPresetCombo(CComboBox* combo) { _preset_combo = combo; }
    const std::vector<std::string>& PresetNames() const { return _preset_names; }
    const std::vector<std::string>& PresetTexts() const { return _preset_texts; }
    int GetPresetSelection() const;
    void SetPresetSelection(int index);

private:
    void ClearRecords();
    void RebuildRecord(int index);

    RefPtr<Clip> _clip;
    int _accept_changes = 1;
    EffectList* _effect_list = nullptr;
    EffectType* _effect_type = nullptr;
    RefPtr<EffectUse> _current_use;
    RefPtr<EffectUse> _working_use;
    std::vector<ControlDataRecord> _records;
    int _modified = 0;
    CComboBox* _preset_combo = nullptr;
    std::vector<std::string> _preset_names;
    std::vector<std::string> _preset_texts;
    int _preset_count = 0;
    int _preset_selection = -1;
};

}  // namespace fw

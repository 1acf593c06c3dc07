#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/model/clip_list_command.h"
#include "app/model/effect_list.h"
#include "platform/object/variant.h"

namespace fw {

class EffectType;
class EffectUse;

// The undoable edits of the effects that clips carry. Each acts on the effect lists of the
// selected clips of the movie and records, clip by clip, exactly the values it changes; the base
// adds the snapshot of the selection and the view. None is recorded in macros or merges.
//
// A checkpoint names its effect type by the type's identifier: checkpoints live in memory for one
// run, in which the type stays registered.
class EffectCommand : public ClipListCommand {
    DECLARE_SERIAL(EffectCommand)

public:
    explicit EffectCommand(EffectType* type = nullptr) : _effect_type(type) {}

    void BeginLog() override;
    void EndLog(CArchive& ar) override;
    EffectType* GetEffectType() const { return _effect_type; }

protected:
    // The common last step of every Do and Undo: redraws, marks the movie modified, and refreshes
    // the preview when the change needs a new graph.
    void RefreshAfterChange(bool flagged_effect_follows, bool graph_lacks_effect);
    void SerializeType(CArchive& ar);
    bool IsAudioType() const;
    // The selected clips the command acts on: not transitions, on a track of the effect's kind (or
    // of `track_filter` when it is not 0), and with an effect list unless `create_lists`.
    std::vector<Clip*> TargetClips(bool check_track, int32_t track_filter, bool create_lists) const;
    // What setting values did: the preset name went, a flagged effect changed, the preview's
    // graph lacks the effect.
    struct ValueChanges {
        bool preset_cleared = false;
        bool flagged = false;
        bool lacks = false;
    };
    // Sets one value by id and hands it to the preview, noting what that did in `changes`.
    void SetAndForward(Clip& clip, EffectUse& use, int32_t id, const VARIANT& value, ValueChanges& changes);
    // The last step of a command that set values: the refresh they need, and the effect tool's
    // new preset selection when a preset name went.
    void FinishValueChanges(const ValueChanges& changes);
    // Calls `visit(clip, use, index)` for each target clip on a track of `track_filter` (0: the
    // effect's kind) whose list holds the effect, with the use and its place in the list.
    template <class Visit>
    void ForEachTargetUse(int32_t track_filter, Visit visit);
    void ReleaseInstances();
    // The undo of an add: reads the (clip, place) records and takes those uses out again, then
    // puts the selection back.
    void RemoveAddedUses(CArchive& ar);

    EffectType* _effect_type = nullptr;
    int32_t _changed = 0;
};

class AddEffectCommand : public EffectCommand {
    DECLARE_SERIAL(AddEffectCommand)

public:
    explicit AddEffectCommand(EffectType* type = nullptr) : EffectCommand(type) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;
};

class RemoveEffectCommand : public EffectCommand {
    DECLARE_SERIAL(RemoveEffectCommand)

public:
    explicit RemoveEffectCommand(EffectType* type = nullptr) : EffectCommand(type), _refresh(type != nullptr) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;

protected:
    int32_t _refresh = 0;
};

class MoveEffectCommand : public EffectCommand {
    DECLARE_SERIAL(MoveEffectCommand)

public:
    explicit MoveEffectCommand(EffectType* type = nullptr, int32_t delta = 0) : EffectCommand(type), _delta(delta) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;

private:
    int32_t _delta;
};

// Changes one value of the effect's use: the enabled switch (negative id), an ease (0x40000000,
// 0x20000000), a parameter's eased flag (0x10000000 | n) or parameter n.
class ModifyEffectCommand : public EffectCommand {
    DECLARE_SERIAL(ModifyEffectCommand)

public:
    ModifyEffectCommand() = default;
    ModifyEffectCommand(EffectType* type, int32_t key_frame, int32_t nest_level, int32_t param_id, const VARIANT& value)
        : EffectCommand(type), _nest_level(nest_level), _key_frame(key_frame), _param_id(param_id), _value(value),
          _value_blob(EffectParam::HoldBlob(value)) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    bool PausesPlayer() const override { return false; }
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;

private:
    int32_t _nest_level = 0;
    int32_t _key_frame = 0;
    int32_t _param_id = 0;
    COleVariant _value;
    // Keeps the block of a blob value while the step lives.
    RefPtr<EffectParamOpaqueValue> _value_blob;
};

// Puts every value of the effect's uses back to the plug-in's defaults, and the eases to 0.
class ResetEffectCommand : public EffectCommand {
    DECLARE_SERIAL(ResetEffectCommand)

public:
    explicit ResetEffectCommand(EffectType* type = nullptr, int32_t key_frame = 0)
        : EffectCommand(type), _key_frame(key_frame) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    bool PausesPlayer() const override { return false; }
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;

protected:
    // Walks each target clip's use and its chained uses while their plug-ins have instances, and
    // has `change(use, type, set)` call `set(id, value)` for each value to change; `set` records
    // the old value and sets the new. `after(top)` follows each clip's walk.
    template <class Change, class After>
    void ChangeChains(CArchive& ar, ValueChanges& changes, Change change, After after);
    // Reads the per-value records and sets the old values back.
    void UndoValues(CArchive& ar, ValueChanges& changes);

    int32_t _key_frame;
};

class ApplyEffectPresetCommand : public ResetEffectCommand {
    DECLARE_SERIAL(ApplyEffectPresetCommand)

public:
    explicit ApplyEffectPresetCommand(EffectType* type = nullptr, int32_t key_frame = 0, std::string preset = {})
        : ResetEffectCommand(type, key_frame), _preset_name(std::move(preset)) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;

private:
    std::string _preset_name;
};

// Adds the effect with all its values to the selected clips of `track_filter` that lack it.
class AddEffectWithParamsCommand : public EffectCommand {
    DECLARE_SERIAL(AddEffectWithParamsCommand)

public:
    AddEffectWithParamsCommand() = default;
    AddEffectWithParamsCommand(EffectType* type, const VARIANT* values, int32_t count, int32_t track_filter);
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;

protected:
    int32_t _track_filter = track::kAnyVideo;
    int32_t _key_frame = 0;
    std::vector<COleVariant> _values;
    // Keeps the blocks of blob values, one for each value.
    std::vector<RefPtr<EffectParamOpaqueValue>> _blobs;
    int32_t _refresh = 0;
};

// Sets all values of the effect on the selected clips of `track_filter` that hold it.
class ModifyEffectWithParamsCommand : public EffectCommand {
    DECLARE_SERIAL(ModifyEffectWithParamsCommand)

public:
    ModifyEffectWithParamsCommand() = default;
    ModifyEffectWithParamsCommand(EffectType* type, const VARIANT* values, int32_t count, int32_t track_filter);
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;

private:
    int32_t _track_filter = track::kAnyVideo;
    int32_t _key_frame = 0;
    std::vector<COleVariant> _values;
    std::vector<RefPtr<EffectParamOpaqueValue>> _blobs;
};

// The two photo-tool steps between a still's own pan and zoom and the pan-and-zoom effect.
class ModifyGraphicMotionPanZoomCommand : public AddEffectWithParamsCommand {
    DECLARE_SERIAL(ModifyGraphicMotionPanZoomCommand)

public:
    ModifyGraphicMotionPanZoomCommand();
    int GetNameId() const override;
    void Do(CArchive& ar) override;
};

class ModifyGraphicStaticPanZoomCommand : public RemoveEffectCommand {
    DECLARE_SERIAL(ModifyGraphicStaticPanZoomCommand)

public:
    explicit ModifyGraphicStaticPanZoomCommand(double offset_x = 0, double offset_y = 0, double scale = 0);
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;

private:
    double _offset_x, _offset_y, _scale;
};

}  // namespace fw

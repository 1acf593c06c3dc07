#pragma once

#include <cstdint>

#include "app/model/clip_list_command.h"
#include "app/model/pan_list.h"

namespace fw {

// The edits of a track's volume and balance envelopes. They work on the track-wide list that the
// track's volume changer keeps for the kind, and EndLog hands the result back to the clips. They
// leave a playing player playing, so that the change is heard at once, and have no XML form.
//
// A run of drags merges into one undo step only while it edits the same track, kind and key frame.
class PanCommand : public ClipListCommand {
    DECLARE_SERIAL(PanCommand)

public:
    PanCommand() = default;
    PanCommand(int32_t track, int32_t index, int32_t kind, PanSetting setting)
        : _track(track), _index(index), _kind(kind), _setting(setting) {}

    // The key frame, then track, index and kind.
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    bool PausesPlayer() const override { return false; }
    bool MergesWith(const Command& older) const override;
    void BeginLog() override;
    void EndLog(CArchive& ar) override;
    void Undo(CArchive& ar) override;

    int32_t GetTrack() const { return _track; }
    int32_t GetKind() const { return _kind; }

protected:
    // The volume changer's list of the command's track and kind.
    PanList* TrackList() const;
    void DistributeAndUndo(CArchive& ar);

    int32_t _track = -1;
    int32_t _index = -1;
    int32_t _kind = 0;
    PanSetting _setting;
};

class AddPanSettingCommand : public PanCommand {
    DECLARE_SERIAL(AddPanSettingCommand)

public:
    AddPanSettingCommand() = default;
    AddPanSettingCommand(int32_t track, PanSetting setting, int32_t kind) : PanCommand(track, -1, kind, setting) {}
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;
};

class DeletePanSettingCommand : public PanCommand {
    DECLARE_SERIAL(DeletePanSettingCommand)

public:
    DeletePanSettingCommand() = default;
    DeletePanSettingCommand(int32_t track, int32_t index, int32_t kind) : PanCommand(track, index, kind, {}) {}
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;
};

// Moves a key frame; it may pass its neighbours, and undo finds it where it went.
class ChangePanSettingCommand : public PanCommand {
    DECLARE_SERIAL(ChangePanSettingCommand)

public:
    ChangePanSettingCommand() = default;
    ChangePanSettingCommand(int32_t track, int32_t index, PanSetting setting, int32_t kind)
        : PanCommand(track, index, kind, setting) {}
    int GetNameId() const override;
    bool CanMerge() const override { return true; }
    bool MergesWith(const Command& older) const override;
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;
};

// The commands whose undo puts back the whole list as it was.
class PanListCommand : public PanCommand {
    DECLARE_SERIAL(PanListCommand)

public:
    using PanCommand::PanCommand;
    void Undo(CArchive& ar) override;

protected:
    void RecordList(CArchive& ar);
};

class SlidePanCommand : public PanListCommand {
    DECLARE_SERIAL(SlidePanCommand)

public:
    SlidePanCommand() = default;
    SlidePanCommand(int32_t track, PanSetting setting, Timecode start, int32_t kind)
        : PanListCommand(track, -1, kind, setting), _start(start) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;

private:
    Timecode _start = 0;
};

class FadePanCommand : public PanListCommand {
    DECLARE_SERIAL(FadePanCommand)

public:
    FadePanCommand() = default;
    FadePanCommand(int32_t track, Timecode position, Timecode length, bool fade_in)
        : PanListCommand(track, -1, pan_kind::kVolume, {}), _position(position), _length(length),
          _fade_in(fade_in ? 1 : 0) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    bool CanMerge() const override { return true; }
    void Do(CArchive& ar) override;

private:
    Timecode _position = 0;
    Timecode _length = 0;
    int32_t _fade_in = 0;
};

class RemovePanSettingsCommand : public PanListCommand {
    DECLARE_SERIAL(RemovePanSettingsCommand)

public:
    RemovePanSettingsCommand() = default;
    RemovePanSettingsCommand(int32_t track, Timecode start, Timecode length, int32_t kind)
        : PanListCommand(track, -1, kind, {}), _start(start), _length(length) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    bool CanMerge() const override { return true; }
    // Not on a muted track.
    bool IsEnabled() const override;
    void Do(CArchive& ar) override;

private:
    Timecode _start = 0;
    Timecode _length = 0;
};

// A track's gain; undone through the track attributes of the base record.
class TrackPanCommand : public PanCommand {
    DECLARE_SERIAL(TrackPanCommand)

public:
    TrackPanCommand() = default;
    TrackPanCommand(int32_t track, float gain) : PanCommand(track, -1, 0, {}), _gain(gain) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;

private:
    float _gain = 0;
};

class TrackMuteCommand : public PanCommand {
    DECLARE_SERIAL(TrackMuteCommand)

public:
    TrackMuteCommand() = default;
    TrackMuteCommand(int32_t track, bool mute) : PanCommand(track, -1, 0, {}), _mute(mute ? 1 : 0) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;

private:
    int32_t _mute = 0;
};

// Which envelope a track shows.
class SelectKeyframeListCommand : public PanCommand {
    DECLARE_SERIAL(SelectKeyframeListCommand)

public:
    SelectKeyframeListCommand() = default;
    SelectKeyframeListCommand(int32_t track, int32_t kind) : PanCommand(track, -1, kind, {}) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;
};

}  // namespace fw

#pragma once

#include <cstdint>

#include "app/model/clip_list_command.h"

namespace fw {

// The common parameters of the edge drags: where the edge was when the drag began, how far it
// moves, which clip (its index over all tracks) and whether the other trim mode is wanted.
class TrimCommand : public ClipListCommand {
    DECLARE_SERIAL(TrimCommand)

public:
    TrimCommand() = default;
    TrimCommand(Timecode old_time, Timecode delta, int32_t index, bool alternate)
        : _old_time(old_time), _delta(delta), _index(index), _alternate_trim(alternate ? 1 : 0) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void EndLog(CArchive& ar) override;
    void Undo(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;

protected:
    int TrimMode() const { return _alternate_trim ? 1 : 0; }

    Timecode _old_time = 0;
    Timecode _delta = 0;
    int32_t _index = 0;
    int32_t _alternate_trim = 0;
};

class TrimStartCommand : public TrimCommand {
    DECLARE_SERIAL(TrimStartCommand)

public:
    using TrimCommand::TrimCommand;
    int GetNameId() const override;
    bool IsEnabled() const override;
    void Do(CArchive& ar) override;
};

class TrimEndCommand : public TrimCommand {
    DECLARE_SERIAL(TrimEndCommand)

public:
    using TrimCommand::TrimCommand;
    int GetNameId() const override;
    bool IsEnabled() const override;
    void Do(CArchive& ar) override;
};

// Moves the cut between two overlapping clips.
class OverlapTrimCommand : public TrimCommand {
    DECLARE_SERIAL(OverlapTrimCommand)

public:
    OverlapTrimCommand() = default;
    OverlapTrimCommand(Timecode old_time, Timecode delta, int32_t index) : TrimCommand(old_time, delta, index, false) {}
    int GetNameId() const override;
    void Do(CArchive& ar) override;
};

// Makes the transition at the index longer or shorter; the player then shows its first or last frame.
class TransitionDurationCommand : public TrimCommand {
    DECLARE_SERIAL(TransitionDurationCommand)

public:
    TransitionDurationCommand() = default;
    TransitionDurationCommand(Timecode old_time, Timecode delta, int32_t index, bool show_end)
        : TrimCommand(old_time, delta, index, false), _show_end(show_end ? 1 : 0) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;

private:
    int32_t _show_end = 0;
};

// Gives every selected clip that is not a transition one duration, limited by its source.
class ChangeDurationCommand : public ClipListCommand {
    DECLARE_SERIAL(ChangeDurationCommand)

public:
    explicit ChangeDurationCommand(Timecode duration = 0) : _duration(duration) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;

private:
    Timecode _duration = 0;
};

// Plays the selected scenes under the play position at a speed, clamped to [0.1, 5.0] when applied.
class SetSpeedCommand : public ClipListCommand {
    DECLARE_SERIAL(SetSpeedCommand)

public:
    static constexpr float kMinimumSpeed = 0.1f;
    static constexpr float kMaximumSpeed = 5.0f;

    explicit SetSpeedCommand(float speed = 1.0f) : _speed(speed) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;

private:
    float _speed = 1.0f;
};

}  // namespace fw

#pragma once

#include <cstdint>
#include <string>

#include "app/model/clip_list_command.h"

namespace fw {

class Asset;

// Splits the selected clips (or the clip of the index) that span the position into two halves.
class SplitClipCommand : public ClipListCommand {
    DECLARE_SERIAL(SplitClipCommand)

public:
    explicit SplitClipCommand(Timecode position = 0, int32_t index = -1) : _position(position), _index(index) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    // Not inside a transition, nor inside the part of a clip that its next transition covers.
    bool IsEnabled() const override;
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;

private:
    Timecode _position = 0;
    int32_t _index = -1;
};

// Joins selected clips that continue each other into one.
class CombineClipsCommand : public ClipListCommand {
    DECLARE_SERIAL(CombineClipsCommand)

public:
    int GetNameId() const override;
    bool IsEnabled() const override;
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }

    // `second` continues `first`, and their partners continue each other or lie on a locked track.
    static bool CanCombine(const Clip& first, const Clip& second, const ClipList& list);
};

// Sets the first selected clip's comment.
class CommentClipCommand : public ClipListCommand {
    DECLARE_SERIAL(CommentClipCommand)

public:
    explicit CommentClipCommand(std::string comment = {}) : _comment(std::move(comment)) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;

private:
    std::string _comment;
};

// Locks or unlocks a track; locking deselects its clips.
class LockTrackCommand : public ClipListCommand {
    DECLARE_SERIAL(LockTrackCommand)

public:
    explicit LockTrackCommand(int32_t track = 0, bool locked = false) : _track(track), _locked(locked ? 1 : 0) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;

private:
    int32_t _track = 0;
    int32_t _locked = 0;
};

// Makes the frame at the play position the thumbnail of the selected scene there and its partner.
class SetThumbnailCommand : public ClipListCommand {
    DECLARE_SERIAL(SetThumbnailCommand)

public:
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
};

// Copies the first selected clip's transition to the other selected clips that have none.
class RippleTransitionCommand : public ClipListCommand {
    DECLARE_SERIAL(RippleTransitionCommand)

public:
    int GetNameId() const override;
    bool IsEnabled() const override;
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
};

class RemoveTransitionsCommand : public ClipListCommand {
    DECLARE_SERIAL(RemoveTransitionsCommand)

public:
    int GetNameId() const override;
    bool IsEnabled() const override;
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
};

// Gives the transition at a clip index another effect. Its macro step is written but never
// replayed: reading one back answers false, and the macro reader skips that step.
class EditTransitionCommand : public ClipListCommand {
    DECLARE_SERIAL(EditTransitionCommand)

public:
    EditTransitionCommand();
    EditTransitionCommand(int32_t clip_index, Asset* transition);
    ~EditTransitionCommand() override;

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    bool IsEnabled() const override;
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
    bool IsReplayable() const override { return false; }
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;

private:
    int32_t _clip_index = 0;
    RefPtr<Asset> _transition;
};

// Sets the direction of the selected transition under the play position.
class ReverseTransitionCommand : public ClipListCommand {
    DECLARE_SERIAL(ReverseTransitionCommand)

public:
    explicit ReverseTransitionCommand(bool reverse = true) : _reverse(reverse ? 1 : 0) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;

private:
    int32_t _reverse = 1;
};

}  // namespace fw

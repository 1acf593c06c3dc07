#pragma once

#include <cstdint>
#include <vector>

#include "app/model/clip_list_command.h"

namespace fw {

// Deletes the selected clips; alternate delete swaps closing the gap and leaving it.
class DeleteClipsCommand : public ClipListCommand {
    DECLARE_SERIAL(DeleteClipsCommand)

public:
    explicit DeleteClipsCommand(bool alternate_delete = false) : _alternate_delete(alternate_delete ? 1 : 0) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    // Some selected clip may go: not a chapter at the very end of a scene-index menu, not a jump
    // under an auto-return menu.
    bool IsEnabled() const override;
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;

private:
    int32_t _alternate_delete = 0;
};

// Moves the clips at the recorded indexes to a destination on a track (a drag in the movie).
class MoveClipsCommand : public ClipListCommand {
    DECLARE_SERIAL(MoveClipsCommand)

public:
    MoveClipsCommand() = default;
    MoveClipsCommand(Timecode destination, int32_t track, std::vector<uint32_t> indexes)
        : _destination(destination), _track(track), _indexes(std::move(indexes)) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;

protected:
    Timecode _destination = 0;
    int32_t _track = -1;
    std::vector<uint32_t> _indexes;
};

// Copies the selected clips to a destination; the indexes are not archived, so a redo copies what
// the undo reselected.
class CopyClipsCommand : public MoveClipsCommand {
    DECLARE_SERIAL(CopyClipsCommand)

public:
    CopyClipsCommand() = default;
    CopyClipsCommand(Timecode destination, int32_t track, std::vector<uint32_t> indexes)
        : MoveClipsCommand(destination, track, std::move(indexes)) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;
};

// Puts the selected clips on the clipboard and deletes them.
class CutClipsCommand : public ClipListCommand {
    DECLARE_SERIAL(CutClipsCommand)

public:
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
};

// Drops a list of clips (an album selection, a dragged clip list) into the movie at a position.
// Track -1: each clip goes to the track of its kind. Do records the movie's aspect and always
// holds the clips it inserts in its insert list, so that a redo inserts the same ones.
class InsertClipsCommand : public ClipListCommand {
    DECLARE_SERIAL(InsertClipsCommand)

public:
    InsertClipsCommand();
    InsertClipsCommand(const ClipList& source, Timecode position, int32_t track, bool from_album);
    InsertClipsCommand(Timecode position, int32_t track, bool from_album);

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    // The insert check: whether the list may go in at the position; the reason reaches the status
    // line unless disabled.
    bool IsEnabled() const override;
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;

    void DisableStatusMessage() { _disable_status_message = 1; }

protected:
    bool CheckInsert() const;
    // Fills the insert list from where the command takes its clips; false when it cannot.
    virtual bool LoadInsertList() const { return true; }

    mutable RefPtr<ClipList> _insert_list;
    // The insert list holds the clips to insert: read from the archive, the XML form or, once,
    // from the clipboard.
    mutable bool _loaded = false;
    Timecode _position = 0;
    int32_t _track = -1;
    int32_t _from_album = 0;
    mutable int32_t _create_audio_clips = 0;
    int32_t _disable_status_message = 0;
};

// Pastes the movie clipboard's clips. The clipboard is read the first time the command is asked
// and the clips are kept: a redo pastes what was pasted, whatever the clipboard holds by then.
class PasteClipsCommand : public InsertClipsCommand {
    DECLARE_SERIAL(PasteClipsCommand)

public:
    PasteClipsCommand() : InsertClipsCommand(0, -1, false) {}
    // At a movie position, on a track or (-1) on the tracks the clips came from.
    PasteClipsCommand(Timecode position, int32_t track) : InsertClipsCommand(position, track, false) {}
    int GetNameId() const override;

protected:
    bool LoadInsertList() const override;
};

// Pastes clips copied in an album; each takes the track of its kind.
class PasteAlbumClipsCommand : public InsertClipsCommand {
    DECLARE_SERIAL(PasteAlbumClipsCommand)

public:
    PasteAlbumClipsCommand() : InsertClipsCommand(0, -1, true) {}
    PasteAlbumClipsCommand(Timecode position, int32_t track) : InsertClipsCommand(position, track, true) {}
    int GetNameId() const override;

protected:
    bool LoadInsertList() const override;
};

}  // namespace fw

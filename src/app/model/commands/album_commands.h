/*
 * Declares the library's commands in three families that differ in how they are undone. The first
 * rests on ClipListCommand, the second records the player and the path an album showed, and the
 * third records the whole scene list. In the last two the base class owns Do and Undo, and a
 * subclass fills in small hooks: AlbumType and CurrentPath, or Edit. Undo runs on an object read
 * back from an archive, so each class can be built without arguments and then takes its parameters
 * from Serialize.
 */
#pragma once

#include <cstdint>
#include <string>

#include "app/model/clip_list_command.h"
#include "app/model/player_state.h"
#include "platform/object/gdi_types.h"

namespace fw {

// ---- Steps in the library, undone through the view snapshot of the clip-list command base -------

// Shows another album (0 captured scenes, 1 transitions, 2 titles, 3 sound effects, 4 photos,
// 5 disc menus).
class SetAlbumTypeCommand : public ClipListCommand {
    DECLARE_SERIAL(SetAlbumTypeCommand)

public:
    // The default argument also makes this the default constructor that the serial macros need.
    explicit SetAlbumTypeCommand(int32_t album_type = 0) : _album_type(album_type) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    // Changing the view is no edit of the movie, so undo and redo run on past this step.
    bool IsMinorStep() const override { return true; }
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;

private:
    int32_t _album_type;
};

// Moves one page on from the page shown when Do runs. It has no parameters, so it adds neither a
// Serialize nor an XML state of its own.
class AlbumNextPageCommand : public ClipListCommand {
    DECLARE_SERIAL(AlbumNextPageCommand)

public:
    int GetNameId() const override;
    bool IsMinorStep() const override { return true; }
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
};

class AlbumPrevPageCommand : public ClipListCommand {
    DECLARE_SERIAL(AlbumPrevPageCommand)

public:
    int GetNameId() const override;
    bool IsMinorStep() const override { return true; }
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
};

// Selects album items by a key stroke. What is kept is the key and the shift state, not the
// resulting items, so a replay depends on the selection present at that time.
class AlbumSelectViaKeyboardCommand : public ClipListCommand {
    DECLARE_SERIAL(AlbumSelectViaKeyboardCommand)

public:
    AlbumSelectViaKeyboardCommand(int32_t key = 4, int32_t shift = 0) : _key(key), _shift(shift) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    bool IsMinorStep() const override { return true; }
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;

private:
    int32_t _key;
    int32_t _shift;
};

// Selects album items by a click, kept as the index of the item and the flags that go with it.
class AlbumSelectViaMouseCommand : public ClipListCommand {
    DECLARE_SERIAL(AlbumSelectViaMouseCommand)

public:
    AlbumSelectViaMouseCommand(int32_t item_index = 0, int32_t flags = 0) : _item_index(item_index), _flags(flags) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    bool IsMinorStep() const override { return true; }
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;

private:
    int32_t _item_index;
    int32_t _flags;
};

// Selects the album items caught by a rubber band. If it catches none, Do may choose the scene
// under the movie's play position.
class AlbumSelectViaTrackerRectCommand : public ClipListCommand {
    DECLARE_SERIAL(AlbumSelectViaTrackerRectCommand)

public:
    AlbumSelectViaTrackerRectCommand() = default;
    AlbumSelectViaTrackerRectCommand(const RECT& rect, int32_t flags) : _rect(rect), _flags(flags) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    bool IsMinorStep() const override { return true; }
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;

private:
    // Zero-initialised, so an object made for loading starts with an empty rectangle at the
    // origin.
    RECT _rect{};
    int32_t _flags = 0;
};

// Shows in the scene album the scene that a movie clip comes from, opening its tape file.
class FindSceneInAlbumCommand : public ClipListCommand {
    DECLARE_SERIAL(FindSceneInAlbumCommand)

public:
    FindSceneInAlbumCommand() = default;
    FindSceneInAlbumCommand(std::string name, Timecode position) : _name(std::move(name)), _position(position) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    // This class does not override IsMinorStep, unlike the paging and selection commands above.
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;

private:
    // Compared with the tape name of the album to decide whether a file has to be opened.
    std::string _name;
    // A time within the tape, not within the movie.
    Timecode _position = 0;
};

// Selects the movie clips that use a stretch [start, end) of an album scene.
class FindSceneInProjectCommand : public ClipListCommand {
    DECLARE_SERIAL(FindSceneInProjectCommand)

public:
    FindSceneInProjectCommand() = default;
    FindSceneInProjectCommand(std::string name, Timecode start, Timecode end)
        : _name(std::move(name)), _start(start), _end(end) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    // False when no movie clip uses the stretch, which also makes Do return without touching the
    // selection.
    bool IsEnabled() const override;
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;

    bool Matches(const Clip& clip) const;

private:
    std::string _name;
    // Source times, compared with the clips' mark-in and mark-out. The end is exclusive: a clip
    // marked in exactly at the end does not match.
    Timecode _start = 0;
    Timecode _end = 0;
};

// ---- Opening a file or folder into an album ---------------------------------------------------

// Records the player; each kind also records and reopens what its album showed before.
class AlbumOpenCommand : public Command {
    DECLARE_SERIAL(AlbumOpenCommand)

public:
    AlbumOpenCommand() = default;
    explicit AlbumOpenCommand(std::string path) : _path(std::move(path)) {}

    void Serialize(CArchive& ar) override;
    // The resource 50325 and the file title in double quotes.
    std::string GetName() const override;
    bool IsMinorStep() const override { return true; }
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;

protected:
    // The album this kind opens into (-1: none), and the setting that names what it shows.
    virtual int AlbumType() const { return -1; }
    // Asked for only when AlbumType is 0 or more, and before the new path is opened.
    virtual std::string CurrentPath() const { return {}; }

    // Protected and passed through the inherited constructors, so the album kinds below add no
    // data and need no Serialize of their own.
    std::string _path;
};

// Opens a captured video into the scene album; Undo reopens the file that the settings named
// before.
class TapeAlbumOpenCommand : public AlbumOpenCommand {
    DECLARE_SERIAL(TapeAlbumOpenCommand)

public:
    using AlbumOpenCommand::AlbumOpenCommand;

protected:
    // These numbers must stay in step with the album types of SetAlbumTypeCommand, since both go
    // to the same view.
    int AlbumType() const override { return 0; }
    std::string CurrentPath() const override;
};

// Opens into the sound effects album, type 3.
class AudioAlbumOpenCommand : public AlbumOpenCommand {
    DECLARE_SERIAL(AudioAlbumOpenCommand)

public:
    using AlbumOpenCommand::AlbumOpenCommand;

protected:
    int AlbumType() const override { return 3; }
    std::string CurrentPath() const override;
};

// Opens into the titles album, type 2; the setting for it is the title path.
class GraphicAlbumOpenCommand : public AlbumOpenCommand {
    DECLARE_SERIAL(GraphicAlbumOpenCommand)

public:
    using AlbumOpenCommand::AlbumOpenCommand;

protected:
    int AlbumType() const override { return 2; }
    std::string CurrentPath() const override;
};

// Opens into the photos album, type 4; the setting for it is the grabber path.
class PhotoAlbumOpenCommand : public AlbumOpenCommand {
    DECLARE_SERIAL(PhotoAlbumOpenCommand)

public:
    using AlbumOpenCommand::AlbumOpenCommand;

protected:
    int AlbumType() const override { return 4; }
    std::string CurrentPath() const override;
};

// Opens into the disc menus album, type 5.
class DiscMenuAlbumOpenCommand : public AlbumOpenCommand {
    DECLARE_SERIAL(DiscMenuAlbumOpenCommand)

public:
    using AlbumOpenCommand::AlbumOpenCommand;

protected:
    int AlbumType() const override { return 5; }
    std::string CurrentPath() const override;
};

// ---- Edits of the captured-scenes album ----------------------------------------------------------

// Records the album's page and whole scene list, then lets the album do its operation; undo puts
// the list back.
class AlbumCommand : public Command {
    DECLARE_SERIAL(AlbumCommand)

public:
    bool IsMinorStep() const override { return true; }
    // Subclasses override Edit and not this, so that the page and the scene list are recorded
    // before the change.
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;

protected:
    // Called by Do once the undo state is written. It gets no archive, so an edit cannot add to
    // that state; whatever it changes outside the scene list is not put back by Undo.
    virtual void Edit() {}
};

// Cuts scenes at a given interval; an interval of zero or less leaves the list alone.
class SubdivideScenesCommand : public AlbumCommand {
    DECLARE_SERIAL(SubdivideScenesCommand)

public:
    explicit SubdivideScenesCommand(Timecode interval = 0) : _interval(interval) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;

protected:
    void Edit() override;

private:
    Timecode _interval;
};

// Has no parameters: which scenes are combined is left to the view when Edit runs.
class CombineScenesCommand : public AlbumCommand {
    DECLARE_SERIAL(CombineScenesCommand)

public:
    int GetNameId() const override;

protected:
    void Edit() override;
};

class SplitSceneCommand : public AlbumCommand {
    DECLARE_SERIAL(SplitSceneCommand)

public:
    int GetNameId() const override;
    bool IsEnabled() const override;

protected:
    void Edit() override;
};

// Runs scene detection in the mode given, which is archived so that a redo uses the same one.
class DetectScenesCommand : public AlbumCommand {
    DECLARE_SERIAL(DetectScenesCommand)

public:
    explicit DetectScenesCommand(int32_t mode = 0) : _mode(mode) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;

protected:
    void Edit() override;

private:
    int32_t _mode;
};

class SetAlbumThumbnailCommand : public AlbumCommand {
    DECLARE_SERIAL(SetAlbumThumbnailCommand)

public:
    int GetNameId() const override;

protected:
    void Edit() override;
};

// Sets the comment of one scene by its number, with a flag that says whether the text is appended.
class CommentAlbumCommand : public AlbumCommand {
    DECLARE_SERIAL(CommentAlbumCommand)

public:
    CommentAlbumCommand(int32_t scene_number = 0, std::string comment = {}, bool append = false)
        : _scene_number(scene_number), _comment(std::move(comment)), _append(append ? 1 : 0) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;

protected:
    void Edit() override;

private:
    int32_t _scene_number;
    std::string _comment;
    // An int32_t holding 0 or 1 and not a bool, because SerializeLong takes a reference to a
    // 32-bit value.
    int32_t _append;
};

// Only the text is archived: a copy read back searches with the default options.
class CommentAlbumFindCommand : public AlbumCommand {
    DECLARE_SERIAL(CommentAlbumFindCommand)

public:
    CommentAlbumFindCommand(std::string text = {}, int32_t option1 = 1, int32_t option2 = 0)
        : _text(std::move(text)), _option1(option1), _option2(option2) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;

protected:
    void Edit() override;

private:
    std::string _text;
    // Handed to the view's search together with the text. The constructor defaults are 1 and 0.
    int32_t _option1;
    int32_t _option2;
};

}  // namespace fw

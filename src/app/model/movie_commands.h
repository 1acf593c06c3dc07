/*
 * Declares the undoable steps that act on the movie as a whole: replacing or saving the project,
 * setting one project-wide value, and moving the selection or the view. Steps on the clip list
 * derive from ClipListCommand, while the single values share ValueCommand, whose subclasses supply
 * how a value is read and applied. Parameters enter through a constructor or are read back through
 * Serialize and ReadXmlState, and Do then acts on them. A command with a result keeps it in a
 * member, so the object has to outlive its execution for the caller to read it.
 */
#pragma once

#include <cstdint>
#include <string>

#include "app/model/clip_list_command.h"
#include "app/model/command.h"
#include "platform/object/gdi_types.h"

namespace fw {

// Empties the movie; undo brings back the whole previous movie from the checkpoint.
class NewMovieCommand : public ClipListCommand {
    DECLARE_SERIAL(NewMovieCommand)

public:
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
};

// Opens a project file in place of the movie; undo brings back the movie that was open before.
class MovieOpenCommand : public ClipListCommand {
    DECLARE_SERIAL(MovieOpenCommand)

public:
    // DECLARE_SERIAL creates objects through a constructor without arguments, so this one has to
    // stay. The file name is empty until the state is read in.
    MovieOpenCommand() = default;
    explicit MovieOpenCommand(std::string file_name) : _file_name(std::move(file_name)) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
    // Works as a pair with ReadXmlState: whatever one writes for a macro, the other has to read
    // back.
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;
    // Whether the file was opened; read by the caller after Execute.
    bool GetResult() const { return _result; }

private:
    std::string _file_name;
    // Starts false, so a command whose Do has not run yet reports failure.
    bool _result = false;
};

// Saves the movie and its render preserve lists. A minor step: undo leaves the file written.
class MovieSaveCommand : public ClipListCommand {
    DECLARE_SERIAL(MovieSaveCommand)

public:
    MovieSaveCommand() = default;
    explicit MovieSaveCommand(std::string file_name) : _file_name(std::move(file_name)) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    bool IsMinorStep() const override { return true; }
    // No Undo is declared beside it, so undoing this step runs the one inherited from
    // ClipListCommand.
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;
    bool GetResult() const { return _result; }

private:
    std::string _file_name;
    bool _result = false;
};

// The commands that set one project-wide value: Do records the present value, Undo sets it back.
class ValueCommand : public Command {
public:
    // The value has no default here because the class is abstract and is never created by itself.
    // Each subclass gives its own default and thereby gains the constructor without arguments that
    // DECLARE_SERIAL needs.
    explicit ValueCommand(int32_t value) : _value(value) {}
    void Serialize(CArchive& ar) override;
    // The subclasses below leave Serialize, Do and Undo alone; a new project-wide value is added
    // by supplying Present and Apply.
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;
    int32_t GetValue() const { return _value; }

protected:
    // Has to be read before Apply runs, or the old value would be gone and Undo would have nothing
    // to return to.
    virtual int32_t Present() const = 0;
    virtual void Apply(int32_t value) = 0;

    int32_t _value;
};

// 1 storyboard, 2 timeline, 3 text list.
class SetMovieViewCommand : public ValueCommand {
    DECLARE_SERIAL(SetMovieViewCommand)

public:
    explicit SetMovieViewCommand(int32_t view = 1) : ValueCommand(view) {}
    int GetNameId() const override;

protected:
    int32_t Present() const override;
    void Apply(int32_t value) override;
};

// The make-movie output type, 1 to 8.
class SetConformerTypeCommand : public ValueCommand {
    DECLARE_SERIAL(SetConformerTypeCommand)

public:
    explicit SetConformerTypeCommand(int32_t type = 1) : ValueCommand(type) {}
    int GetNameId() const override;

protected:
    int32_t Present() const override;
    void Apply(int32_t value) override;
};

// Declares no name id of its own, unlike the other value commands here, and so uses the inherited
// one.
class SetPanningModeCommand : public ValueCommand {
    DECLARE_SERIAL(SetPanningModeCommand)

public:
    explicit SetPanningModeCommand(int32_t mode = 0) : ValueCommand(mode) {}

protected:
    int32_t Present() const override;
    void Apply(int32_t value) override;
};

// 1 = 16:9, otherwise 4:3.
class VideoAspectCommand : public ValueCommand {
    DECLARE_SERIAL(VideoAspectCommand)

public:
    explicit VideoAspectCommand(int32_t aspect = 0) : ValueCommand(aspect) {}
    int GetNameId() const override;

protected:
    int32_t Present() const override;
    void Apply(int32_t value) override;
};

// ---- Navigation of the movie views -----------------------------------------------------------
// Selections and scrolling in the current movie view; their undo is the base's, which puts the
// selection and the view back.

class MovieSelectViaKeyboardCommand : public ClipListCommand {
    DECLARE_SERIAL(MovieSelectViaKeyboardCommand)

public:
    MovieSelectViaKeyboardCommand(int32_t key = 4, int32_t shift = 0) : _key(key), _shift(shift) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    // The three selection commands are both mergeable and minor; the paging and scrolling commands
    // further down override neither.
    bool CanMerge() const override { return true; }
    bool IsMinorStep() const override { return true; }
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;

private:
    int32_t _key;
    int32_t _shift;
};

// The click is held as an index, flags and a time, with no pointer to a clip, so it can be written
// to an archive and replayed.
class MovieSelectViaMouseCommand : public ClipListCommand {
    DECLARE_SERIAL(MovieSelectViaMouseCommand)

public:
    MovieSelectViaMouseCommand(int32_t index = 0, int32_t flags = 0, Timecode position = 0)
        : _index(index), _flags(flags), _position(position) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    bool CanMerge() const override { return true; }
    bool IsMinorStep() const override { return true; }
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;

private:
    int32_t _index;
    int32_t _flags;
    Timecode _position;
};

class MovieSelectViaTrackerRectCommand : public ClipListCommand {
    DECLARE_SERIAL(MovieSelectViaTrackerRectCommand)

public:
    // Both members have initialisers, so a command created this way starts with an all-zero
    // rectangle and no flags.
    MovieSelectViaTrackerRectCommand() = default;
    MovieSelectViaTrackerRectCommand(const RECT& rect, int32_t flags) : _rect(rect), _flags(flags) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    bool CanMerge() const override { return true; }
    bool IsMinorStep() const override { return true; }
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;

private:
    RECT _rect{};
    int32_t _flags = 0;
};

// Has no fields, so neither Serialize nor the XML pair is overridden. Where Do goes can depend
// only on the state it finds when it runs.
class MovieNextPageCommand : public ClipListCommand {
    DECLARE_SERIAL(MovieNextPageCommand)

public:
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
};

class MoviePrevPageCommand : public ClipListCommand {
    DECLARE_SERIAL(MoviePrevPageCommand)

public:
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
};

// Unlike the two paging commands it stores its target, an index, and therefore has to be
// serialized and written to XML.
class MovieScrollCommand : public ClipListCommand {
    DECLARE_SERIAL(MovieScrollCommand)

public:
    explicit MovieScrollCommand(int32_t first_index = 0) : _first_index(first_index) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    bool IsMacroRecordable() const override { return true; }
    bool AppendXmlState(XmlElement& element) override;
    bool ReadXmlState(XmlElement& element) override;

private:
    int32_t _first_index;
};

}  // namespace fw

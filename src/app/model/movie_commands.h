#pragma once

#include <cstdint>
#include <string>

#include "app/model/command.h"

namespace fw {

// What a document command finds before it runs and puts back when it is undone: whether the movie
// was modified and under which path it stood.
struct DocumentRecord {
    int32_t modified = 0;
    std::string path;

    static DocumentRecord Take();
    void Write(CArchive& ar) const;
    void Read(CArchive& ar);
    void Restore() const;
};

// Empties the movie; undo brings back the whole previous movie from the checkpoint.
class NewMovieCommand : public Command {
    DECLARE_SERIAL(NewMovieCommand)

public:
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;
};

// Opens a project file in place of the movie; undo brings back the movie that was open before.
class MovieOpenCommand : public Command {
    DECLARE_SERIAL(MovieOpenCommand)

public:
    MovieOpenCommand() = default;
    explicit MovieOpenCommand(std::string file_name) : _file_name(std::move(file_name)) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;
    // Whether the file was opened; read by the caller after Execute.
    bool GetResult() const { return _result; }

private:
    std::string _file_name;
    bool _result = false;
};

// Saves the movie and its render preserve lists. A minor step: undo leaves the file written.
class MovieSaveCommand : public Command {
    DECLARE_SERIAL(MovieSaveCommand)

public:
    MovieSaveCommand() = default;
    explicit MovieSaveCommand(std::string file_name) : _file_name(std::move(file_name)) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    bool IsMinorStep() const override { return true; }
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;
    bool GetResult() const { return _result; }

private:
    std::string _file_name;
    bool _result = false;
};

// The commands that set one project-wide value: Do records the present value, Undo sets it back.
class ValueCommand : public Command {
public:
    explicit ValueCommand(int32_t value) : _value(value) {}
    void Serialize(CArchive& ar) override;
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;
    int32_t GetValue() const { return _value; }

protected:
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

}  // namespace fw

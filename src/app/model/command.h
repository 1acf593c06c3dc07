#pragma once

#include <memory>
#include <string>

#include "app/foundation/ref_object.h"
#include "platform/archive/object.h"

class CArchive;

namespace fw {

class XMemFile;
class XmlElement;

// A user's action on the movie, the albums, the tools or the player. The caller fills a command
// with its parameters and calls Execute, which writes the command into a new Checkpoint, lets Do
// record there what it is about to change, and hands the checkpoint to the Undoer. Undo and Redo
// always run on a fresh object read back from the checkpoint, never on the one the caller made:
// whatever Do, Undo and Redo need must be written by Serialize.
//
// Subclasses: Do first asks IsEnabled and returns at once when it is false; Undo reads exactly
// what Do wrote, in the same order. Exceptions are not caught here: an archive, file or memory
// exception from Serialize or Do reaches the caller, and nothing reaches the Undoer or the macro
// recorder then. UI thread only.
class Command : public CObject {
    DECLARE_SERIAL(Command)

public:
    Command() = default;
    ~Command() override = default;

    // The command's parameters.
    void Serialize(CArchive& ar) override;

    // Runs the command. `push`: hand the checkpoint to the Undoer (when IsUndoable); `keep_focus`:
    // leave the keyboard focus where it is. Does nothing while the application shuts down.
    void Execute(bool push = true, bool keep_focus = false);

    // Display name (menus, logs, macro traces): the string of GetNameId, or the class name before
    // "Command" split into words at capitals ("SetMovieViewCommand" reads "Set Movie View").
    virtual std::string GetName() const;
    // String id of the display name; 0 derives it from the class name.
    virtual int GetNameId() const { return 0; }
    // True: a checkpoint of this command merges with the next one of the same class.
    virtual bool CanMerge() const { return false; }
    // Asked of a newer command of the same mergeable class: whether it continues `older`'s edit
    // (the same object of the model), so that one undo step may cover both.
    virtual bool MergesWith(const Command& older) const {
        (void)older;
        return true;
    }
    virtual bool IsEnabled() const { return true; }
    // False: Execute never hands the checkpoint to the Undoer.
    virtual bool IsUndoable() const { return true; }
    // True: not an edit of the movie; undo and redo run on past it and the menus skip it.
    virtual bool IsMinorStep() const { return false; }
    // False: the command writes a macro step but never reads one back (the reader skips it).
    virtual bool IsReplayable() const { return true; }
    // The command's XML form under `parent`, for macros; false when it has none.
    virtual bool SerializeToXml(XmlElement& parent);
    virtual bool SerializeFromXml(XmlElement& element);
    // Takes the movie lock; held until EndLog, so that Do runs under it.
    virtual void BeginLog();
    // Releases the movie lock taken by BeginLog and refreshes the command states.
    virtual void EndLog(CArchive& ar);
    // The work: records the undo state into `ar` (storing), then changes the model.
    virtual void Do(CArchive& ar);
    // Reads what Do recorded (loading) and restores it.
    virtual void Undo(CArchive& ar);
    // Does the work again between BeginLog and EndLog, recording a fresh undo state.
    virtual void Redo(CArchive& ar);

    // The display name that the class name gives, without a trace.
    static std::string NameFromClassName(const std::string& class_name);

    // Releases every movie lock that this object's BeginLog calls took and no EndLog released:
    // a command that fails inside Do must not leave the movie locked.
    void ReleaseOpenLogs();

private:
    void ReleaseOneLog();

    int _locks_held = 0;
};

// One executed command and the undo state its Do recorded, in one growable memory file: the
// command as written by CArchive::WriteObject, directly followed by that state. Held by RefPtr;
// it lives in the Undoer's stacks after Execute.
class Checkpoint : public RefObject {
    DECLARE_SERIAL(Checkpoint)

public:
    explicit Checkpoint(bool minor = false);
    ~Checkpoint() override;

    // Never stored itself.
    void Serialize(CArchive& ar) override;

    // The memory file, positioned at its start.
    XMemFile* GetFile();
    XMemFile* GetMemFile() { return _file.get(); }
    bool IsMinorStep() const { return _minor; }
    // The command's display name, read from the file on the first call and cached.
    std::string GetName();
    // The bytes the Undoer counts against its limit: file length + name length + 28.
    int32_t GetSize();

    // A new command object read from the start of the file; the caller owns it.
    std::unique_ptr<Command> ReadCommand();

private:
    std::string _name;
    std::unique_ptr<XMemFile> _file;
    int32_t _minor = 0;
};

}  // namespace fw

#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "app/model/command.h"
#include "platform/object/ref_ptr.h"
#include "platform/ui/command.h"
#include "resources/command_ids.h"

namespace fw {

// The undo and redo history of the program: two stacks of checkpoints, the most recent first.
// It bounds what the undo stack holds to kByteLimit, merges runs of commands that ask for it into
// one step, and answers the Undo (37000) and Redo (37001) commands. One for the application,
// reached through GetUndoer. UI thread only; the commands take the movie lock themselves.
//
// A checkpoint too large to keep cannot be dropped alone: the older ones would then replay their
// recorded states on a movie that no longer matches them, so the whole undo history goes with it.
class Undoer : public CCmdTarget {
public:
    static constexpr int32_t kByteLimit = 500000;
    static constexpr UINT kUndoCommand = ids::kCommandUndo;
    static constexpr UINT kRedoCommand = ids::kCommandRedo;

    Undoer();
    ~Undoer() override;

    void Push(RefPtr<Checkpoint> checkpoint);
    void ClearRedo();
    // Empties both stacks.
    void Clear();
    // A checkpoint that is not minor is on the stack; `name` receives the first one's name.
    bool CanUndo(std::string* name = nullptr);
    bool CanRedo(std::string* name = nullptr);
    // Undoes (redoes) the top checkpoint; its minor flag, false when the stack was empty.
    bool UndoOneCommand();
    bool RedoOneCommand();

    // Stops the player, then undoes the minor steps on top together with the first non-minor one.
    void OnUndo();
    void OnRedo();
    void OnUpdateUndo(CCmdUI* ui);
    void OnUpdateRedo(CCmdUI* ui);

    int32_t GetUndoBytes() const { return _undo_bytes; }
    size_t GetUndoCount() const { return _undo.size(); }

private:
    using Stack = std::list<RefPtr<Checkpoint>>;

    // Gives `fresh` top's recorded state when both hold the same mergeable class.
    bool MergeWithTop(Checkpoint& fresh);
    static bool CanNameStep(Stack& stack, std::string* name);

    Stack _undo;
    Stack _redo;
    int32_t _undo_bytes = 0;
    int32_t _redo_bytes = 0;
};

// The application's undoer; made on first use, so that a test has one too.
Undoer& GetUndoer();

}  // namespace fw

#pragma once

// The editor's one undo history. While a checkpoint is open, code that changes state files
// checkpoint items into it, each of which can put one piece of state back. A closed checkpoint
// is written as an archive image to the end of an in-memory log of two halves (the older half
// is dropped once the newer passes 2,097,152 bytes). Undo reads the newest checkpoint back,
// restores its items newest first and cuts the log; redo runs the undone step's command text
// again. UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "titler/klang/host_commands.h"
#include "titler/klang/kobj.h"
#include "titler/model/title_archive.h"

namespace fw::titler {

class DNODE;
class FOLIO_DOC;
class KGEN_DOC;
class STYLE_DOC;

// 32-bit values in an undo item: the count as a 32-bit value, then each value. A record that
// ends early raises the archive's end-of-file exception.
class UINT_ARRAY : public CObject {
    DECLARE_SERIAL(UINT_ARRAY)
public:
    void Serialize(CArchive& ar) override;
    std::vector<DWORD> values;
};

class CHECKPOINT_ITEM : public KOBJ {
    DECLARE_SERIAL(CHECKPOINT_ITEM)
    KOBJ_DECLARE_REGISTRATION
public:
    CHECKPOINT_ITEM();
    explicit CHECKPOINT_ITEM(KREGISTRATION* registration) : KOBJ(registration) {}
    virtual void Restore() {}
    // Called once before the item is filed.
    virtual void Finish() {}
};

// The preset that was selected in the presets document; undo selects it again. Nothing in the
// editor records one: it is a kind that a stored undo step may hold.
class PRESET_SELECT_CHECKPOINT_ITEM : public CHECKPOINT_ITEM {
    DECLARE_SERIAL(PRESET_SELECT_CHECKPOINT_ITEM)
    KOBJ_DECLARE_REGISTRATION
public:
    PRESET_SELECT_CHECKPOINT_ITEM();
    void Serialize(CArchive& ar) override;
    void Restore() override;
    std::int32_t index = 0;
};

class CHECKPOINT : public KOBJ {
    DECLARE_SERIAL(CHECKPOINT)
    KOBJ_DECLARE_REGISTRATION
public:
    CHECKPOINT();
    void Serialize(CArchive& ar) override;
    // Files the item at the head (it restores first).
    void AddItem(CHECKPOINT_ITEM* item);
    void Restore();
    bool IsEmpty() const { return items.IsEmpty(); }

    std::string command_text;
    std::string previous_description;
    std::int32_t chained = 0;
    std::int32_t flag = 0;
    KOBLIST items;
    std::unordered_map<const FOLIO_DOC*, std::uint16_t> touched, saved;
};

class UNDOER : public CObject, public UndoStore {
public:
    UNDOER();
    ~UNDOER() override;

    void Reset();
    // 1 when already enabled (nothing changes), else 0.
    int Enable();
    // The previous state; empties the log.
    int Disable();
    bool IsEnabled() const { return _enabled; }
    bool CanUndo() const;
    bool CanRedo() const;
    // 0 when recording cannot start or a checkpoint is already open.
    int BeginCheckpoint(bool chained, int flag);
    void SetCommandText(const std::string& text);
    void SetDescription(const std::string& text) { _explicit_description = text; }
    void EndCheckpoint();
    void AbortCheckpoint();
    // 0 exactly once per document and open checkpoint.
    int MarkDocTouched(const FOLIO_DOC* document);
    int MarkDocSaved(const FOLIO_DOC* document);
    void SaveNode(DNODE* node);
    void SaveDeletedNode(DNODE* node, bool embed_pictures);
    void FlushChangedNodes();
    void FlushDeletedNodes();
    CHECKPOINT* OpenCheckpointObject() const { return _open.get(); }
    bool IsRestoring() const { return _restoring; }
    bool IsRedoing() const { return _redoing; }
    const std::string& UndoDescription() const { return _undo_description; }
    const std::string& RedoDescription() const { return _redo_description; }
    // The bytes the log holds in both halves.
    std::uint64_t LogSize() const { return _log[0].GetLength() + _log[1].GetLength(); }
    void SetShuttingDown(bool on) { _shutting_down = on; }
    bool IsShuttingDown() const { return _shutting_down; }

    // Puts back the state before the newest step and forgets the step, keeping nothing to redo
    // and leaving the status line alone: a control that keeps adjusting what it just did (a
    // slider being dragged) replaces its own step instead of adding one. False when there was
    // no step to take back, or a step is being recorded.
    bool RevertNewest();

    // The interpreter's view of the manager.
    void Undo() override;
    void Redo() override;
    bool CheckpointsEnabled() const override;
    void OpenCheckpoint(bool for_frame, bool undo_command) override;
    void NameCheckpoint(const std::string& name, const std::string& text) override;
    bool NamesByStatementText() const override { return false; }
    void CloseCheckpoint() override;
    void AbandonCheckpoint() override;

    static constexpr std::uint64_t kHalfLimit = 2097152;

private:
    struct PendingNodes;
    KPTR<CHECKPOINT> PopCheckpoint();
    // Restores the newest step (with the run it chains to); `for_redo` keeps it to redo and tells
    // the status line. False when the log could not be read back.
    bool StepBack(bool for_redo);
    void WriteCheckpoint(CHECKPOINT* checkpoint);
    bool Active() const;

    bool _enabled = false;
    bool _shutting_down = false;
    bool _restoring = false;
    bool _redoing = false;
    // How deep OpenCheckpoint calls nest, and whether the outermost opened one.
    int _open_depth = 0;
    bool _opened_outer = false;
    // The program frame whose run the last checkpoint belonged to: its later commands chain on.
    const void* _run_frame = nullptr;
    std::uint32_t _run_frame_serial = 0;
    CMemFile _log[2]{CMemFile(1024), CMemFile(1024)};
    int _current = 0;
    std::vector<std::string> _redo;
    std::string _command_text;
    KPTR<CHECKPOINT> _open;
    KPTR<KOBJ> _pending_changed, _pending_deleted;
    std::string _explicit_description, _undo_description, _redo_description;
};

// The manager, or none before the editor made it.
UNDOER* GetUndoer();
void SetUndoer(UNDOER* undoer);
// The manager exists, is enabled, a checkpoint is open and the editor is not shutting down.
bool IsRecordingUndo();
// Calls the item's Finish, then files it into the open checkpoint when recording.
void AddCheckpointItem(CHECKPOINT_ITEM* item);

// Recorders of document-level state.
// The document that is active before another window becomes active.
void RecordActiveDoc(FOLIO_DOC* document);
// A document that closes with a frame, under its old window number: undo opens it again where
// its frame lay.
void RecordClosedDoc(FOLIO_DOC* document, int number);
// Program and preview documents exchanged roles.
void RecordSwap();
void RecordDocModified(FOLIO_DOC* document);
// A document just opened: undo closes it again.
void RecordDocToClose(FOLIO_DOC* document);
void RecordCursor();
void RecordSelection();
void RecordInsertedNode(DNODE* node);
void SaveDocForUndo(FOLIO_DOC* document);
void RecordGraphicData();
void SaveBackgroundShaderForUndo(KGEN_DOC* document);
void SaveLayersForUndo(KGEN_DOC* document);
// The style document's style for new text, before it is replaced.
void RecordLetterStyle(STYLE_DOC* style);

// Gives undo_enable and undo_disable their handlers.
void InstallUndoHandlers();

}  // namespace fw::titler

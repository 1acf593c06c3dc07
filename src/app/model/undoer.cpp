/*
 * Undo and redo pass checkpoints between two stacks, each with a byte total kept in step with its
 * list. A checkpoint's file holds a command followed by the state it recorded: an undo reads both
 * and moves the checkpoint to the redo stack, while a redo rewrites both and goes back through
 * Push. Push therefore leaves the redo stack alone, and a caller with a new command has to call
 * ClearRedo itself.
 */
#include "app/model/undoer.h"

#include <vector>

#include "app/model/movie.h"
#include "app/model/view_state.h"
#include "app/foundation/astring.h"
#include "app/foundation/x_mem_file.h"
#include "platform/archive/archive.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr int kArchiveBuffer = 4096;

// "Undo NAME\tCtrl+Z": the resource word, one blank, the step's name.
std::string EntryText(UINT word, const std::string& name, const char* key) {
    std::string text = AString::LoadResourceString(word);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!name.empty()) text += " " + name;
    return text + key;
}

}  // namespace

Undoer::Undoer() {
    Commands().On(kUndoCommand, [this] { OnUndo(); }).Update([this](CCmdUI* ui) { OnUpdateUndo(ui); });
    Commands().On(kRedoCommand, [this] { OnRedo(); }).Update([this](CCmdUI* ui) { OnUpdateRedo(ui); });
}

Undoer::~Undoer() {
    Clear();
}

Undoer& GetUndoer() {
    static Undoer undoer;
    return undoer;
}

void Undoer::Clear() {
    _undo.clear();
    _undo_bytes = 0;
    ClearRedo();
}

void Undoer::ClearRedo() {
    _redo.clear();
    _redo_bytes = 0;
}

// Needs a non-empty undo stack, which Push checks. Every refusal comes before the first write, so
// false leaves the contents of `fresh` as they were. If top recorded the value 10 and `fresh` 20,
// the merged step records 10, and one undo goes back across both.
bool Undoer::MergeWithTop(Checkpoint& fresh) {
    Checkpoint& top = *_undo.front();
    XMemFile* top_file = top.GetFile();
    CArchive top_archive(top_file, CArchive::load, kArchiveBuffer);
    std::unique_ptr<Command> a(static_cast<Command*>(top_archive.ReadObject(RUNTIME_CLASS(Command))));
    if (!a || !a->CanMerge()) return false;

    XMemFile* fresh_file = fresh.GetFile();
    CArchive fresh_archive(fresh_file, CArchive::load, kArchiveBuffer);
    std::unique_ptr<Command> b(static_cast<Command*>(fresh_archive.ReadObject(RUNTIME_CLASS(Command))));
    if (!b || a->GetRuntimeClass() != b->GetRuntimeClass() || !b->MergesWith(*a)) return false;
    // Closing a loading archive moves its file back from the read-ahead to the logical position,
    // so each file now stands just behind its command.
    top_archive.Close();
    fresh_archive.Close();

    // The merged step keeps its own command and the state from before the whole run.
    const uint64_t start = top_file->GetPosition();
    std::vector<uint8_t> state(static_cast<size_t>(top_file->GetLength() - start));
    if (!state.empty()) top_file->Read(state.data(), static_cast<uint32_t>(state.size()));
    const uint64_t cut = fresh_file->GetPosition();
    // With a 40-byte command, 100 bytes of its own state and 80 from top, the file ends at 120
    // bytes; without the cut, 20 old bytes would trail.
    fresh_file->SetLength(cut);
    fresh_file->Seek(static_cast<int64_t>(cut), CFile::begin);
    if (!state.empty()) fresh_file->Write(state.data(), static_cast<uint32_t>(state.size()));
    fresh_file->Trim();
    return true;
}

void Undoer::Push(RefPtr<Checkpoint> checkpoint) {
    if (!checkpoint) return;
    if (!_undo.empty() && MergeWithTop(*checkpoint)) {
        _undo_bytes -= _undo.front()->GetSize();
        _undo.pop_front();
    }
    // Measured after the merge, which may have changed the file's length.
    const int32_t size = checkpoint->GetSize();
    // A step too large to keep is not kept; the history below it stays, and undoing the step below
    // it goes back to the state that step recorded.
    if (size >= kByteLimit) return;
    _undo.push_front(checkpoint);
    _undo_bytes += size;
    // The new step is below the limit by itself, so it survives the loop. Steps of 200000 and
    // 250000 bytes and a new one of 100000 make 550000; dropping the oldest, 250000, leaves
    // 300000.
    while (_undo_bytes > kByteLimit && !_undo.empty()) {
        _undo_bytes -= _undo.back()->GetSize();
        _undo.pop_back();
    }
}

// Minor steps are skipped because OnUndo and OnRedo run through them to the step named here. A
// stack of minor steps alone gives false and leaves `name` as it was.
bool Undoer::CanNameStep(Stack& stack, std::string* name) {
    for (auto& checkpoint : stack) {
        if (checkpoint->IsMinorStep()) continue;
        if (name) *name = checkpoint->GetName();
        return true;
    }
    return false;
}

bool Undoer::CanUndo(std::string* name) {
    return CanNameStep(_undo, name);
}

bool Undoer::CanRedo(std::string* name) {
    return CanNameStep(_redo, name);
}

bool Undoer::UndoOneCommand() {
    if (_undo.empty()) return false;
    RefPtr<Checkpoint> checkpoint = _undo.front();
    _undo.pop_front();
    _undo_bytes -= checkpoint->GetSize();
    {
        CArchive ar(checkpoint->GetFile(), CArchive::load, kArchiveBuffer);
        std::unique_ptr<Command> command(static_cast<Command*>(ar.ReadObject(RUNTIME_CLASS(Command))));
        // Undo changes the model as Do does, so it holds the movie lock as Do does.
        MovieLock lock;
        if (command) command->Undo(ar);
        ar.Close();
    }
    _redo.push_front(checkpoint);
    _redo_bytes += checkpoint->GetSize();
    return checkpoint->IsMinorStep();
}

bool Undoer::RedoOneCommand() {
    if (_redo.empty()) return false;
    RefPtr<Checkpoint> checkpoint = _redo.front();
    _redo.pop_front();
    _redo_bytes -= checkpoint->GetSize();
    // The command has to be read out before SetLength(0) discards the bytes it is stored in.
    std::unique_ptr<Command> command = checkpoint->ReadCommand();
    if (command) {
        XMemFile* file = checkpoint->GetFile();
        file->SetLength(0);
        CArchive ar(file, CArchive::store, kArchiveBuffer);
        ar.WriteObject(command.get());
        command->Redo(ar);
        // Closing writes out the buffered bytes, so that Trim and the size taken in Push cover the
        // whole file.
        ar.Close();
        file->Trim();
    }
    Push(checkpoint);
    return checkpoint->IsMinorStep();
}

void Undoer::OnUndo() {
    GetViewState().StopPlayer();
    // True means that the step was minor: two minor steps above a normal one make three passes. An
    // empty stack ends the loop too.
    while (UndoOneCommand()) {
    }
    GetViewState().UpdateCommandStates();
}

void Undoer::OnRedo() {
    GetViewState().StopPlayer();
    while (RedoOneCommand()) {
    }
    GetViewState().UpdateCommandStates();
}

void Undoer::OnUpdateUndo(CCmdUI* ui) {
    std::string name;
    const bool can = CanUndo(&name);
    ui->Enable(can);
    ui->SetText(can ? EntryText(ids::kTopBarUndoTip, name, "\tCtrl+Z")
                    : EntryText(ids::kNothingToUndoMenuText, {}, "\tCtrl+Z"));
}

void Undoer::OnUpdateRedo(CCmdUI* ui) {
    std::string name;
    const bool can = CanRedo(&name);
    ui->Enable(can);
    ui->SetText(can ? EntryText(ids::kTopBarRedoTip, name, "\tCtrl+Y")
                    : EntryText(ids::kNothingToRedoMenuText, {}, "\tCtrl+Y"));
}

}  // namespace fw

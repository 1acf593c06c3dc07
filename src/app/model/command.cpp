/*
 * Runs commands and keeps the memory files from which they are undone and redone. Execute writes
 * the command object at the start of a new Checkpoint, lets Do append its undo state under the
 * movie lock, and then hands the checkpoint to the Undoer and a step to the macro recorder. A
 * count of held locks ties BeginLog, EndLog and the exception guard together, so a lock is given
 * back once however Do ends. Checkpoint reads a command back by rewinding its file, which moves
 * the shared file position.
 */
#include "app/model/command.h"

#include <cctype>

#include "app/model/macro.h"
#include "app/model/movie.h"
#include "app/model/undoer.h"
#include "app/model/view_state.h"
#include "app/foundation/astring.h"
#include "app/foundation/trace_log.h"
#include "app/foundation/x_mem_file.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"

namespace fw {

// ReadObject creates commands by class name through this registration, which needs a default
// constructor and a class that is not abstract.
IMPLEMENT_SERIAL(Command, CObject, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(Checkpoint, RefObject, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr int kArchiveBuffer = 4096;
constexpr uint32_t kCheckpointGrowth = 1024;

// Closes whatever BeginLog a command opened and an exception left open, so that a failed command
// never leaves the movie locked.
class OpenLogGuard {
public:
    explicit OpenLogGuard(Command& command) : _command(command) {}
    // After a normal EndLog the count is already back at its earlier value, so this finds nothing
    // to release.
    ~OpenLogGuard() { _command.ReleaseOpenLogs(); }

private:
    Command& _command;
};

}  // namespace

void Command::Serialize(CArchive& /*ar*/) {}

// Cuts at the first "Command" and puts a space before each later capital, so adjacent capitals are
// split too: "ABCommand" gives "A B". A class named just "Command" gives an empty name.
std::string Command::NameFromClassName(const std::string& class_name) {
    const auto cut = class_name.find("Command");
    const std::string stem = cut == std::string::npos ? class_name : class_name.substr(0, cut);
    std::string name;
    name.reserve(stem.size() * 2 + 1);
    for (char c : stem) {
        if (std::isupper(static_cast<unsigned char>(c)) && !name.empty()) name += ' ';
        name += c;
    }
    return name;
}

std::string Command::GetName() const {
    if (const int id = GetNameId(); id != 0) return AString::LoadResourceString(static_cast<UINT>(id));
    const std::string name = NameFromClassName(GetRuntimeClass()->m_lpszClassName);
    TracePrintf("%s: using default name\n", name.c_str());
    return name;
}

bool Command::SerializeToXml(XmlElement& /*parent*/) {
    return false;
}

bool Command::SerializeFromXml(XmlElement& /*element*/) {
    return false;
}

// The count rises after the lock is taken, so a lock call that throws is not counted. With no
// current movie nothing is locked or counted.
void Command::BeginLog() {
    if (Movie* movie = Movie::GetCurrent()) {
        movie->GetLock().lock();
        ++_locks_held;
    }
    TraceTimedEvent(("+ " + GetName()).c_str(), 1, 0);
}

void Command::EndLog(CArchive& /*ar*/) {
    ReleaseOneLog();
    GetViewState().UpdateCommandStates();
    TraceTimedEvent(("- " + GetName()).c_str(), 1, 0);
}

// Does nothing at zero, so an EndLog whose BeginLog found no movie unlocks nothing.
void Command::ReleaseOneLog() {
    if (_locks_held == 0) return;
    --_locks_held;
    if (Movie* movie = Movie::GetCurrent()) movie->GetLock().unlock();
}

void Command::ReleaseOpenLogs() {
    while (_locks_held > 0) ReleaseOneLog();
}

void Command::Do(CArchive& /*ar*/) {}

void Command::Undo(CArchive& /*ar*/) {}

void Command::Redo(CArchive& ar) {
    OpenLogGuard guard(*this);
    BeginLog();
    Do(ar);
    EndLog(ar);
}

void Command::Execute(bool push, bool keep_focus) {
    ViewState& view = GetViewState();
    if (view.IsShuttingDown()) return;
    if (push && !keep_focus) view.SettleFocusForCommand(keep_focus);
    view.SetLastCommandTime(timeGetTime());
    view.NoteEditActivity();

    RefPtr<Checkpoint> checkpoint = new Checkpoint(IsMinorStep());
    {
        CArchive ar(checkpoint->GetFile(), CArchive::store, kArchiveBuffer);
        // Must come before Do: ReadCommand expects the object at the start of the file, and Undo
        // reads the state that follows it.
        ar.WriteObject(this);
        // Declared after the archive, so when Do throws the locks are released before the archive
        // is destroyed.
        OpenLogGuard guard(*this);
        BeginLog();
        Do(ar);
        EndLog(ar);
        // Flushes the archive's buffer into the memory file; trimming or measuring the file
        // earlier would miss those bytes.
        ar.Close();
    }

    if (push && IsUndoable()) {
        checkpoint->GetMemFile()->Trim();
        Undoer& undoer = GetUndoer();
        undoer.Push(checkpoint);
        undoer.ClearRedo();
        // EndLog refreshed the buttons before this step was on the stack: the first edit would
        // leave Undo grey.
        view.UpdateCommandStates();
    }

    // Reached even when the checkpoint was not pushed, but not when Do threw. A null step means
    // nothing is to be recorded.
    MacroRecorder& recorder = MacroRecorder::Get();
    if (std::unique_ptr<MacroStep> step = recorder.CreateMacroStep()) {
        step->SetCommand(*this);
        recorder.AddMacroStep(std::move(step));
    }
}

// ---- Checkpoint --------------------------------------------------------------------------------

Checkpoint::Checkpoint(bool minor) : _file(std::make_unique<XMemFile>(kCheckpointGrowth)), _minor(minor ? 1 : 0) {}

Checkpoint::~Checkpoint() = default;

void Checkpoint::Serialize(CArchive& /*ar*/) {}

// Rewinds on each call; use GetMemFile where the position must stay.
XMemFile* Checkpoint::GetFile() {
    _file->SeekToBegin();
    return _file.get();
}

std::unique_ptr<Command> Checkpoint::ReadCommand() {
    CArchive ar(GetFile(), CArchive::load, kArchiveBuffer);
    std::unique_ptr<Command> command(static_cast<Command*>(ar.ReadObject(RUNTIME_CLASS(Command))));
    ar.Close();
    return command;
}

std::string Checkpoint::GetName() {
    if (_name.empty()) {
        if (std::unique_ptr<Command> command = ReadCommand()) _name = command->GetName();
    }
    return _name;
}

// Calls GetName, so the first call may read the command back and move the file position. A file of
// 1000 bytes with the name "Set Movie View" counts 1000 + 14 + 28 = 1042.
int32_t Checkpoint::GetSize() {
    const std::string name = GetName();
    return static_cast<int32_t>(_file->GetLength() + name.size() + 28);
}

}  // namespace fw

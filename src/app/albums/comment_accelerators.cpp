/*
 * Manages the keys and texts of the comment commands inside one accelerator table. The table
 * starts with the program's own rows, counted by _program_entries, and the comment rows follow;
 * every change must keep that boundary right. Load fills the table from the program's rows and
 * then from the file or the default keys, Assign changes one command, and Save writes one record
 * per command in the layout Load reads. Bind is the step that keeps a key from serving two
 * commands.
 */
#include "app/albums/comment_accelerators.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include "platform/archive/archive.h"
#include "platform/system/atomic_file.h"
#include "platform/system/file.h"
#include "platform/system/paths.h"
#include "platform/system/user_folders.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"

namespace fw {

namespace {

// Bind adds these bits to both sides of a comparison, so rows that differ only in them count as
// the same key.
constexpr BYTE kPlainKey = FVIRTKEY | FNOINVERT;
constexpr WORD kDefaultFunctionKeys[] = {VK_F3, VK_F4, VK_F5, VK_F7, VK_F8, VK_F9, VK_F10, VK_F11, VK_F12};
constexpr int kFunctionKeyCount = static_cast<int>(std::size(kDefaultFunctionKeys));

}  // namespace

std::string CommentAccelerators::DefaultPath() {
    return JoinPath(GetUserFolder(UserFolder::kState, true), kFileName);
}

CommentAccelerators::CommentAccelerators() {
    ResetCommands();
}

void CommentAccelerators::ResetCommands() {
    _commands.clear();
    for (int i = 0; i < kCommandCount; ++i)
        _commands.push_back({kFirstCommand + uint32_t(i), {}});
}

// The nine function keys come first, without F6: index 0 is F3 and index 8 is F12. From index 9 on
// it is Alt with a letter, 9 giving Alt+A and 34 Alt+Z, so the scheme covers 35 commands.
ACCEL CommentAccelerators::DefaultKey(int index) {
    ACCEL accel;
    accel.cmd = static_cast<WORD>(kFirstCommand + uint32_t(index));
    if (index < kFunctionKeyCount) {
        accel.flags = kPlainKey;
        accel.key = kDefaultFunctionKeys[index];
    } else {
        accel.flags = kPlainKey | FALT;
        accel.key = static_cast<WORD>('A' + (index - kFunctionKeyCount));
    }
    return accel;
}

void CommentAccelerators::Load(const std::vector<ACCEL>& program_table, const std::string& path) {
    _table = program_table;
    _program_entries = _table.size();

    CFile file;
    CFileException error(CFileException::none, 0, path);
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error)) {
        // Default keys are for a missing file only. If the file exists but cannot be opened, or
        // its header is refused below, the table keeps just the program's rows.
        if (error.m_cause == CFileException::fileNotFound) {
            for (int i = 0; i < kCommandCount; ++i)
                _table.push_back(DefaultKey(i));
        }
        return;
    }
    try {
        CArchive ar(&file, CArchive::load);
        DWORD magic = 0, version = 0, count = 0;
        ar >> magic >> version >> count;
        // Only our own file, and only comment commands: anything else could rebind any command.
        if (magic != kFileMagic || version != kFileVersion) return;
        for (DWORD i = 0; i < count; ++i) {
            WORD has_key = 0, key = 0, command = 0;
            BYTE flags = 0;
            std::string text;
            ar >> has_key >> flags >> key >> command >> text;
            // The test comes after the whole record has been read, so skipping an unknown command
            // leaves the archive at the start of the next record.
            const int index = FindCommandById(command);
            if (index < 0) continue;
            if (has_key) Bind(flags, key, command);
            _commands[size_t(index)].text = text;
        }
    } catch (const std::exception&) {
        // A short file keeps what was read before it ended.
    }
}

void CommentAccelerators::Bind(BYTE flags, WORD key, uint32_t command) {
    const BYTE wanted = static_cast<BYTE>(flags | kPlainKey);
    // The command lets go of the key it had before, unless that key is one of the program's own.
    for (size_t i = _table.size(); i-- > _program_entries;) {
        if (_table[i].cmd == command && !(_table[i].key == key && (_table[i].flags | kPlainKey) == wanted))
            _table.erase(_table.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // A key in use changes hands in place. If F5 belongs to another command, that row now names
    // this one and the other command loses F5. This can happen to a program row too; the row count
    // and the boundary stay as they were.
    for (ACCEL& entry : _table) {
        if (entry.key == key && static_cast<BYTE>(entry.flags | kPlainKey) == wanted) {
            entry.flags = flags;
            entry.cmd = static_cast<WORD>(command);
            return;
        }
    }
    _table.push_back(ACCEL{flags, key, static_cast<WORD>(command)});
}

// The low byte of `hot_key` is the key and the high byte the modifiers: 0x0274 is Control with F5
// (0x74). One modifier is kept, Alt before Control before Shift. A key of 0 leaves the binding
// alone and changes only the text.
bool CommentAccelerators::Assign(int index, uint16_t hot_key, const std::string& text) {
    if (index < 0 || index >= static_cast<int>(_commands.size())) return false;
    AccelCommand& command = _commands[size_t(index)];
    const WORD key = hot_key & 0xFF;
    const WORD modifiers = hot_key >> 8;
    if (key != 0) {
        BYTE flags = kPlainKey;
        if (modifiers & HOTKEYF_ALT)
            flags |= FALT;
        else if (modifiers & HOTKEYF_CONTROL)
            flags |= FCONTROL;
        else if (modifiers & HOTKEYF_SHIFT)
            flags |= FSHIFT;
        Bind(flags, key, command.id);
    }
    command.text = text;
    return true;
}

bool CommentAccelerators::RemoveEntry(int index) {
    if (index < 0 || index >= static_cast<int>(_table.size())) return false;
    _table.erase(_table.begin() + index);
    // With 20 program rows, removing row 5 leaves 19. Without this, Bind would take the first
    // comment row for a program row and never release its key.
    if (size_t(index) < _program_entries) --_program_entries;
    return true;
}

// The new content takes effect only through Commit, after everything has been written. `error` is
// set on failure and left untouched on success.
bool CommentAccelerators::Save(const std::string& path, std::string& error) const {
    AtomicFile file(path);
    if (!file.IsReady()) {
        error = std::strerror(errno);
        return false;
    }
    try {
        CArchive ar(&file, CArchive::store);
        ar << DWORD(kFileMagic) << DWORD(kFileVersion) << DWORD(_commands.size());
        for (const AccelCommand& command : _commands) {
            const int found = FindAccelByCommand(command.id);
            if (found >= 0) {
                const ACCEL& accel = _table[size_t(found)];
                ar << WORD(1) << BYTE(accel.flags) << WORD(accel.key) << WORD(accel.cmd);
            } else {
                // A command without a key still gets a record, because its text has to be kept;
                // the leading 0 tells Load not to bind anything.
                ar << WORD(0) << BYTE(0) << WORD(0) << WORD(command.id);
            }
            ar << command.text;
        }
        // Closing flushes the archive's buffer into the file, so it must come before Commit, and
        // inside the try so that a failed last write also discards the file.
        ar.Close();
    } catch (const std::exception& failure) {
        file.Discard();
        error = failure.what();
        return false;
    }
    if (!file.Commit()) {
        error = file.LastError();
        return false;
    }
    return true;
}

// Searches from the front, so a program row that was given to the command is found before a
// comment row.
int CommentAccelerators::FindAccelByCommand(uint32_t id) const {
    for (size_t i = 0; i < _table.size(); ++i) {
        if (_table[i].cmd == id) return static_cast<int>(i);
    }
    return -1;
}

int CommentAccelerators::FindCommandById(uint32_t id) const {
    for (size_t i = 0; i < _commands.size(); ++i) {
        if (_commands[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

bool CommentAccelerators::GetCommentText(uint32_t id, std::string& text) const {
    const int index = FindCommandById(id);
    if (index < 0) return false;
    text = _commands[size_t(index)].text;
    return true;
}

// Names one modifier at most, in the same order of preference as Assign.
std::string CommentAccelerators::MakeKeyName(const ACCEL& accel) {
    std::string name;
    if (accel.flags & FALT)
        name = GetKeyName(VK_MENU) + "+";
    else if (accel.flags & FCONTROL)
        name = GetKeyName(VK_CONTROL) + "+";
    else if (accel.flags & FSHIFT)
        name = GetKeyName(VK_SHIFT) + "+";
    return name + GetKeyName(accel.key);
}

}  // namespace fw

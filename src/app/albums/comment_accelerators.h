#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/menu.h"
#include "resources/command_ids.h"

namespace fw {

// One scene-comment command: a command id and the comment text it stands for.
struct AccelCommand {
    uint32_t id = 0;
    std::string text;
};

// The keys that put a comment on the selected scenes: 25 comment commands (ids 33117-33141), the
// keys bound to them merged into the main window's accelerators, and the file that keeps both.
//
// The file, little-endian: "TFCK" as one 32-bit word, version 1, the entry count, then per command
// a 16-bit has-key word, the key's flags byte, its 16-bit key, the 16-bit command id and the text as
// a counted string. A file of another kind, of another version, or naming commands that are not
// comment commands changes nothing beyond what it may; a short file keeps what was read before it
// ended.
//
// UI thread only.
class CommentAccelerators {
public:
    static constexpr uint32_t kFirstCommand = ids::kCommandComment1;
    static constexpr int kCommandCount = 25;
    static constexpr uint32_t kFileMagic = 0x4B434654;  // "TFCK"
    static constexpr uint32_t kFileVersion = 1;
    static constexpr const char* kFileName = "framewelllk.dat";

    // The file in the program's state folder.
    static std::string DefaultPath();

    CommentAccelerators();

    // Resets the commands to the 25 ids with empty texts.
    void ResetCommands();
    // Builds the working table: the program's own accelerators first, then the keys and texts of the
    // file at `path`, or the default keys when there is no such file.
    void Load(const std::vector<ACCEL>& program_table, const std::string& path);
    // Binds `hot_key` (low byte the key, high byte HOTKEYF_SHIFT 1, HOTKEYF_CONTROL 2, HOTKEYF_ALT 4;
    // 0 for none) to command number `index`, which takes `text`. A key already bound moves to the
    // command; the command's earlier key is let go of. False for an index out of range.
    bool Assign(int index, uint16_t hot_key, const std::string& text);
    // Removes working-table entry `index`; false when there is none.
    bool RemoveEntry(int index);
    // Writes the file; false with `error` holding why.
    bool Save(const std::string& path, std::string& error) const;

    const std::vector<ACCEL>& GetTable() const { return _table; }
    const std::vector<AccelCommand>& GetCommands() const { return _commands; }
    int FindAccelByCommand(uint32_t id) const;
    int FindCommandById(uint32_t id) const;
    bool GetCommentText(uint32_t id, std::string& text) const;

    // "Alt+F5": one modifier's name (Alt before Ctrl before Shift), "+", and the key's name.
    static std::string MakeKeyName(const ACCEL& accel);
    // The default key of command number `index`: F3-F12 without F6, then Alt+A to Alt+P.
    static ACCEL DefaultKey(int index);

private:
    // Binds (flags, key) to `command`, replacing the entry that has the same key and modifiers.
    void Bind(BYTE flags, WORD key, uint32_t command);

    std::vector<AccelCommand> _commands;
    std::vector<ACCEL> _table;
    // How many entries at the front are the program's own.
    size_t _program_entries = 0;
};

}  // namespace fw

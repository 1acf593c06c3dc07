/*
 * Checks the keys that put a stored comment on a scene: the default table, its merge with the
 * program's own accelerators, the step from a hotkey word to an ACCEL entry, and the file that
 * keeps keys and texts. Load builds a table from the program's entries and a file; Assign and
 * RemoveEntry change it, and Save writes it for a later Load. The fixture can also write such a
 * file by hand with any magic number, version or entries, to show what Load refuses.
 */
#include "app/albums/comment_accelerators.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/archive/archive.h"
#include "platform/system/file.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"
#include "resources/command_ids.h"
#include "support/file_bytes.h"
#include "support/test_home.h"

namespace fw::test {
namespace {

class CommentAcceleratorsTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name = "keys.dat") { return (_home.Root() / name).string(); }

    // A file of our layout with the given entries (has-key, flags, key, command, text).
    struct Entry {
        // Written field by field, so padding between the members does not reach the file. An entry
        // takes 2 + 1 + 2 + 2 = 7 bytes and then its text, which for a short string is one length
        // byte and the characters.
        WORD has_key;
        BYTE flags;
        WORD key;
        WORD command;
        std::string text;
    };
    std::string WriteFile(const std::vector<Entry>& entries, DWORD magic = CommentAccelerators::kFileMagic,
                          DWORD version = 1) {
        const std::string path = Path("made.dat");
        CFile file;
        EXPECT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite));
        CArchive ar(&file, CArchive::store);
        ar << magic << version << DWORD(entries.size());
        for (const Entry& e : entries)
            ar << e.has_key << e.flags << e.key << e.command << e.text;
        // Flushes what the archive still buffers into the file. The file itself closes when it
        // goes out of scope, before the caller reads the path.
        ar.Close();
        return path;
    }

    TestHome _home;
    // Two keys of the program's own, with commands of this test's that no comment uses.
    static constexpr WORD kProgramSave = 100, kProgramRefresh = 200;
    const std::vector<ACCEL> _program{{FVIRTKEY | FCONTROL, 'S', kProgramSave},
                                      {FVIRTKEY | FNOINVERT, VK_F5, kProgramRefresh}};
};

TEST_F(CommentAcceleratorsTest, WithoutAFileTheDefaultKeysFollowTheProgramsOwn) {
    CommentAccelerators keys;
    keys.Load(_program, Path("missing.dat"));
    const auto& table = keys.GetTable();
    // The program's two entries, then nine function keys and the sixteen letters A to P.
    ASSERT_EQ(table.size(), 2u + 25u);
    EXPECT_EQ(table[0].cmd, kProgramSave);
    const WORD function_keys[] = {VK_F3, VK_F4, VK_F5, VK_F7, VK_F8, VK_F9, VK_F10, VK_F11, VK_F12};
    for (int i = 0; i < 25; ++i) {
        const ACCEL& entry = table[size_t(2 + i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(entry.cmd, ids::kCommandComment1 + i);
        // The letters start at index 9 with A; index 24 gives 'A' + 15, which is P.
        EXPECT_EQ(entry.key, i < 9 ? function_keys[i] : WORD('A' + i - 9));
        // 0x03 is FVIRTKEY with FNOINVERT; 0x13 adds FALT, so the letters work together with Alt.
        EXPECT_EQ(entry.flags, i < 9 ? 0x03 : 0x13);
    }
    // F5 is the program's own and keeps its meaning: its entry comes first.
    EXPECT_EQ(keys.FindAccelByCommand(kProgramRefresh), 1);
}

TEST_F(CommentAcceleratorsTest, EmptyTextsWithoutKeysMakeA212ByteFile) {
    CommentAccelerators keys;
    keys.Load({}, Path("none.dat"));
    // Removing index 0 moves the rest down, so the loop takes out all the default entries one by
    // one.
    while (!keys.GetTable().empty())
        keys.RemoveEntry(0);
    std::string error;
    ASSERT_TRUE(keys.Save(Path(), error)) << error;
    const std::string bytes = ReadFileBytes(Path());
    // A header of 12 bytes and 25 entries of 8 bytes each: 7 for the fields and one length byte
    // for the empty text.
    ASSERT_EQ(bytes.size(), 212u);
    // The length is passed because the literal holds zero bytes, at which a string made from the
    // bare pointer would end. 0x19 is the count, 25.
    EXPECT_EQ(bytes.substr(0, 12), std::string("TFCK\x01\0\0\0\x19\0\0\0", 12));
    // The first entry: no key, the command's own id 33117 (0x815D), an empty text.
    EXPECT_EQ(bytes.substr(12, 8), std::string("\0\0\0\0\0\x5D\x81\0", 8));
}

TEST_F(CommentAcceleratorsTest, KeysAndTextsComeBackFromTheFile) {
    CommentAccelerators keys;
    keys.Load(_program, Path("none.dat"));
    // Ctrl+Alt+X is kept as Alt+X; Ctrl+S moves from the program's save to the comment.
    ASSERT_TRUE(keys.Assign(0, ('X' | ((HOTKEYF_CONTROL | HOTKEYF_ALT) << 8)), "beach"));
    ASSERT_TRUE(keys.Assign(1, ('S' | (HOTKEYF_CONTROL << 8)), "party"));
    ASSERT_TRUE(keys.Assign(2, 0, "no key here"));
    keys.RemoveEntry(keys.FindAccelByCommand(ids::kCommandComment1 + 2));
    EXPECT_EQ(keys.FindAccelByCommand(kProgramSave), -1);
    std::string error;
    ASSERT_TRUE(keys.Save(Path(), error)) << error;

    CommentAccelerators read;
    read.Load(_program, Path());
    const ACCEL& first = read.GetTable()[size_t(read.FindAccelByCommand(ids::kCommandComment1))];
    EXPECT_EQ(first.key, 'X');
    EXPECT_EQ(first.flags, 0x13);
    EXPECT_EQ(CommentAccelerators::MakeKeyName(first), GetKeyName(VK_MENU) + "+X");
    EXPECT_EQ(read.GetTable()[size_t(read.FindAccelByCommand(ids::kCommandComment2))].key, 'S');
    EXPECT_EQ(read.FindAccelByCommand(ids::kCommandComment1 + 2), -1);
    std::string text;
    // The text outlives its key: this command has no entry in the table any more, but its comment
    // was saved and is read back.
    ASSERT_TRUE(read.GetCommentText(ids::kCommandComment1 + 2, text));
    EXPECT_EQ(text, "no key here");
    ASSERT_TRUE(read.GetCommentText(ids::kCommandComment2, text));
    EXPECT_EQ(text, "party");
}

TEST_F(CommentAcceleratorsTest, ANewKeyReplacesTheCommandsOldOne) {
    CommentAccelerators keys;
    keys.Load({}, Path("none.dat"));
    ASSERT_TRUE(keys.Assign(0, 'Q' | (HOTKEYF_SHIFT << 8), "first"));
    int bound = 0;
    for (const ACCEL& entry : keys.GetTable())
        bound += entry.cmd == ids::kCommandComment1 ? 1 : 0;
    EXPECT_EQ(bound, 1);
    // Shift adds FSHIFT, 0x04, to the usual 0x03.
    EXPECT_EQ(keys.GetTable()[size_t(keys.FindAccelByCommand(ids::kCommandComment1))].flags, 0x07);
}

TEST_F(CommentAcceleratorsTest, ForeignOrShortFilesCannotRebindOtherCommands) {
    // The first entry asks for a command of the program, the second for a comment command. The
    // second must still be taken after the first is refused.
    const std::vector<Entry> hostile{{1, 0x03, VK_F5, kProgramRefresh, "x"},
                                     {1, 0x03, 'Z', ids::kCommandComment1 + 3, "zed"}};
    {
        CommentAccelerators keys;
        keys.Load(_program, WriteFile(hostile));
        EXPECT_EQ(keys.GetTable()[1].cmd, kProgramRefresh) << "only comment commands may be bound";
        EXPECT_EQ(keys.GetTable()[size_t(keys.FindAccelByCommand(ids::kCommandComment1 + 3))].key, 'Z');
    }
    for (const auto& [magic, version] : {std::pair<DWORD, DWORD>{0x12345678, 1}, {CommentAccelerators::kFileMagic, 2}}) {
        CommentAccelerators keys;
        keys.Load(_program, WriteFile(hostile, magic, version));
        // A file with a wrong magic number or version leaves the program's entries alone; unlike a
        // missing file, it does not bring in the 25 defaults.
        EXPECT_EQ(keys.GetTable().size(), _program.size());
    }
    // A file cut inside its second entry keeps the first.
    const std::string path = WriteFile(
        {{1, 0x03, 'Y', ids::kCommandComment1, "why"}, {1, 0x03, 'Z', ids::kCommandComment2, "zed"}});
    // The header takes 12 bytes and the first entry 7 + 1 + 3 = 11 with its text "why". The four
    // bytes left of the second entry end in the middle of its key.
    std::filesystem::resize_file(path, 12 + 11 + 4);
    CommentAccelerators keys;
    keys.Load(_program, path);
    EXPECT_GE(keys.FindAccelByCommand(ids::kCommandComment1), 0);
    EXPECT_EQ(keys.FindAccelByCommand(ids::kCommandComment2), -1);
}

TEST_F(CommentAcceleratorsTest, AFailedWriteSaysWhy) {
    CommentAccelerators keys;
    std::string error;
    EXPECT_FALSE(keys.Save(Path("no/such/folder/keys.dat"), error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace fw::test

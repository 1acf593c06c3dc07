/*
 * Looks up keys in the shipped accelerator tables, so that undo and redo keep their shortcuts in
 * both the main window and the title editor.
 */
#include <gtest/gtest.h>

#include <vector>

#include "../uikit/skinned_ui_fixture.h"
#include "platform/ui/menu.h"
#include "resources/accelerator_ids.h"
#include "resources/command_ids.h"

namespace fw {
namespace {

class AcceleratorsTest : public test::SkinnedUiTest {};

// The command a table sends for a key with exactly these modifiers, or 0.
int CommandOf(UINT table_id, BYTE modifiers, WORD key) {
    HACCEL table = ::LoadAccelerators(table_id);
    // A table that fails to load gives -1, so it is not mistaken for a key without a command.
    if (!table) return -1;
    // Without a buffer the call only returns the number of entries, which sizes the vector for the
    // copy.
    std::vector<ACCEL> keys(size_t(CopyAcceleratorTable(table, nullptr, 0)));
    CopyAcceleratorTable(table, keys.data(), static_cast<int>(keys.size()));
    for (const ACCEL& entry : keys)
        if ((entry.flags & FVIRTKEY) && (entry.flags & (FCONTROL | FSHIFT | FALT)) == modifiers && entry.key == key)
            return entry.cmd;
    return 0;
}

TEST_F(AcceleratorsTest, RedoAnswersTheKeyItsMenuEntryShowsAndTheUsualOne) {
    for (const UINT table : {ids::kAcceleratorsMain, ids::kAcceleratorsTitleEditor}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(CommandOf(table, FCONTROL, 'Z'), int(ids::kCommandUndo));
        EXPECT_EQ(CommandOf(table, FCONTROL, 'Y'), int(ids::kCommandRedo)) << "the menu entry says Ctrl+Y";
        EXPECT_EQ(CommandOf(table, FCONTROL | FSHIFT, 'Z'), int(ids::kCommandRedo));
    }
}

}  // namespace
}  // namespace fw

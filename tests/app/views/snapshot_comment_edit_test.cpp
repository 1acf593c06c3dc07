/*
 * Drives the comment editor with key presses and a loss of focus and records how each edit ended.
 * The editor reports its end through a callback that destroys it, so _edit is null after an ending
 * key and the next edit needs a new Open.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/uikit/resource_modules.h"
#include "app/views/snapshot_comment_edit.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui_test.h"

namespace fw {
namespace {

class CommentEditTest : public ::testing::Test {
protected:
    CommentEditTest() {
        test::StartTestUi();
        _modules.SetScreenSizeForTest(SIZE{1024, 768});
        EXPECT_TRUE(_modules.Load());
        EXPECT_TRUE(_cell.CreateEx(0, WC_DEFAULT, "cell", WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr, 0));
    }

    // Opens the editor; the owner records the outcome and destroys the editor, as a cell does.
    void Open() {
        // The editor is destroyed while one of its own handlers is still running, so that handler
        // may not touch its members after the callback. A second call would add another entry to
        // ends and break the comparisons.
        _edit = std::make_unique<SnapshotCommentEdit>(&_cell, RECT{5, 5, 195, 60}, nullptr, [this](bool commit) {
            ends.push_back(commit);
            _edit.reset();
        });
        ASSERT_TRUE(_edit->m_hWnd);
    }

    bool Press(WPARAM key) {
        MSG msg{};
        msg.hwnd = _edit->m_hWnd;
        msg.message = WM_KEYDOWN;
        msg.wParam = key;
        return _edit->PreTranslateMessage(&msg) != FALSE;
    }

    ResourceModules _modules;
    CWnd _cell;
    std::unique_ptr<SnapshotCommentEdit> _edit;
    std::vector<bool> ends;
};

TEST_F(CommentEditTest, EnterKeepsEscapeDropsAndLeavingKeeps) {
    Open();
    EXPECT_EQ(_edit->SendMessage(WM_GETDLGCODE), DLGC_WANTALLKEYS);
    EXPECT_FALSE(Press('A')) << "other keys go to the field";
    EXPECT_TRUE(Press(13));
    EXPECT_EQ(ends, std::vector<bool>{true});
    EXPECT_EQ(_edit, nullptr) << "the owner destroyed it, and nothing ended twice";

    Open();
    EXPECT_TRUE(Press(27));
    EXPECT_EQ(ends, (std::vector<bool>{true, false}));

    Open();
    _edit->SendMessage(WM_KILLFOCUS);
    EXPECT_EQ(ends, (std::vector<bool>{true, false, true}));
}

}  // namespace
}  // namespace fw

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/klang/perform.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look_table.h"
#include "titler/model/style_doc.h"
#include "titler/model/text_edit.h"
#include "titler/model/undoer.h"
#include "titler/render/fbuf.h"
#include "titler/render/renderer.h"

namespace fw::titler {
namespace {

constexpr RECT kFrame{0, 0, 720, 576};

std::vector<std::uint32_t> Pixels(const FBUF& buffer) {
    std::vector<std::uint32_t> all;
    for (int y = 0; y < buffer.Height(); ++y)
        all.insert(all.end(), buffer.Row(y), buffer.Row(y) + buffer.Width());
    return all;
}

// The left- and rightmost columns that hold any drawn pixel in rows [top, bottom).
std::pair<int, int> InkColumns(const FBUF& buffer, int top, int bottom) {
    int left = buffer.Width(), right = -1;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < buffer.Width(); ++x)
            if (buffer.Row(y)[x] >> 24)
                left = std::min(left, x), right = std::max(right, x);
    return {left, right};
}

// Two typed rows, justified and edited as a user would, rendered after each step.
struct EditedText : ::testing::Test {
    void SetUp() override {
        k_register_builtins();
        InstallGeometryHandlers();
        InstallModelCommands();
        InstallStyleCommands();
        InstallLookHandler();
        SetScreenBox(576, 4.0 / 3.0);
        SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
        SetRenderIdleSlice(0);
        SetUndoer(&undoer);
        undoer.Enable();
        document.OnNewDocument();
        SetActiveGraphicDoc(&document);
    }
    void TearDown() override {
        SetActiveGraphicDoc(nullptr);
        SetUndoer(nullptr);
        SetRenderIdleSlice(50);
    }
    void User(const std::string& text) { ASSERT_NO_THROW(k_execute_learned(text.c_str())) << text; }
    void Type(const char* text) {
        for (const char* c = text; *c; ++c)
            TypeCharacter(std::uint16_t(*c));
    }
    KPTR<FBUF> Render() {
        if (FIELD* field = document.GetTextField(0))
            field->LayoutIfNeeded();
        const ScreenBox& s = GetScreenBox();
        return RenderToBuffer(&document, DBOX{s.left, s.top, s.right, s.bottom}, kFrame, 2, kRenderFull);
    }

    UNDOER undoer;
    KGEN_DOC document;
};

TEST_F(EditedText, EachChangeShowsAndUndoPutsThePixelsBack) {
    Type("TOP ROW");
    User("newline");
    Type("LOW");
    FIELD* field = document.GetTextField(0);
    ASSERT_TRUE(field);
    field->SetFbox(new FBOX(-300, 150, 300, -150));
    field->auto_size = kAutoSizeOff;
    User("justify_text left top");
    const KPTR<FBUF> left = Render();
    // The second row, shorter than the first, moves to the right edge when justified right.
    const int rows_split = 576 / 2;
    const auto [left_low_start, left_low_end] = InkColumns(*left, rows_split, 576);
    ASSERT_LT(left_low_start, left_low_end) << "the second row is drawn";
    User("justify_text right unchanged");
    const KPTR<FBUF> right = Render();
    const auto [right_low_start, right_low_end] = InkColumns(*right, rows_split, 576);
    EXPECT_GT(right_low_start, left_low_start + 50);
    EXPECT_GT(right_low_end, left_low_end + 50);

    // A word replaced: the first row is drawn anew, wider.
    User("text_cursor home");
    User("text_find ROW");
    User("text_replace ROWS");
    const KPTR<FBUF> replaced = Render();
    EXPECT_NE(Pixels(*replaced), Pixels(*right));

    // Undo goes back step by step, to the very pixels of each state.
    undoer.Undo();
    EXPECT_EQ(Pixels(*Render()), Pixels(*right));
    for (int i = 0; i < 3; ++i)
        undoer.Undo();
    EXPECT_EQ(Pixels(*Render()), Pixels(*left));
}

}  // namespace
}  // namespace fw::titler

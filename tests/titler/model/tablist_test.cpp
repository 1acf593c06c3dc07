#include <gtest/gtest.h>

#include <string>

#include "platform/object/utf.h"
#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/style_doc.h"
#include "titler/model/tablist.h"
#include "titler/model/text_edit.h"
#include "titler/model/undoer.h"

#include "edited_document.h"

namespace fw::titler {
namespace {

struct Tabs : ::testing::Test {
    void SetUp() override {
        k_register_builtins();
        InstallGeometryHandlers();
        InstallModelCommands();
        testing::OpenEditedDocument(undoer, document);
    }
    void TearDown() override {
        testing::CloseEditedDocument();
        SetCurrentTablist(nullptr);
    }
    TABLIST* Made(const char* text) {
        KVAL made = k_execute(text);
        return dynamic_cast<TABLIST*>(k_object_or_null(&made));
    }
    UNDOER undoer;
    KGEN_DOC document;
};

TEST_F(Tabs, KindNamesApplyToTheFollowingPositionsAndStopsSort) {
    KPTR<TABLIST> list(Made("tablist center 40 20 r 90"));
    ASSERT_TRUE(list);
    ASSERT_EQ(3, list->GetCount());
    EXPECT_EQ(kTabKindCenter, list->GetStop(0).kind);
    EXPECT_DOUBLE_EQ(20, list->GetStop(0).position);
    EXPECT_DOUBLE_EQ(40, list->GetStop(1).position);
    EXPECT_EQ(kTabKindRight, list->GetStop(2).kind);
    KPTR<TABLIST> empty(Made("tablist"));
    EXPECT_EQ(0, empty->GetCount());
    EXPECT_EQ(std::uint32_t('.'), empty->DecimalChar());
}

TEST_F(Tabs, AListStoresAndReadsBackEqual) {
    KPTR<TABLIST> list(Made("tablist 10 decimal 50 decimal_tab=\",\""));
    CMemFile file(256);
    {
        CArchive ar(&file, CArchive::store);
        list->Serialize(ar);
    }
    file.SeekToBegin();
    KPTR<TABLIST> back(new TABLIST);
    {
        CArchive ar(&file, CArchive::load);
        back->Serialize(ar);
    }
    EXPECT_TRUE(back->IsEqual(list.get()));
    EXPECT_EQ(std::uint32_t(','), back->DecimalChar());
}

TEST_F(Tabs, APlainTabGoesToItsStopAndTabToAddsMissingTabs) {
    TypeCharacter('a');
    FIELD* field = document.GetTextField(0);
    field->SetFbox(new FBOX(-100, 50, 100, -50));
    field->auto_size = kAutoSizeOff;
    k_execute_learned("@tablist = (tablist 50)");
    field = document.GetTextField(0);
    ASSERT_TRUE(dynamic_cast<TABLIST*>(field->GetTablist()));
    k_execute_learned("text_cursor home");
    document.TabTo(2);
    int tabs = 0;
    for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter())
        tabs += letter->Code() == 9;
    EXPECT_EQ(2, tabs);
    TypeCharacter('b');
    field->LayoutIfNeeded();
    LETTER* b = field->LastLetter()->PrevLetter();
    ASSERT_EQ('b', b->Code());
    LETTER* first_tab = field->FirstLetter()->NextLetter();
    EXPECT_EQ(1, first_tab->TabIndex());
    EXPECT_EQ(kTabKindLeft, first_tab->TabKind());
    // The first tab's stop is half-way across the 200-unit box.
    EXPECT_NEAR(0, first_tab->NextLetter()->layout_x, 1e-6);
}

}  // namespace
}  // namespace fw::titler

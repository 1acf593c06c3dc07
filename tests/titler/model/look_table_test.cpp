#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/look_table.h"
#include "titler/model/ramp.h"
#include "titler/model/texture.h"

namespace fw::titler {
namespace {

struct Looks : ::testing::Test {
    void SetUp() override {
        k_register_builtins();
        InstallGeometryHandlers();
        InstallModelCommands();
        InstallLookHandler();
    }
};

TEST_F(Looks, CommandCopiesDetailsAndNormalisesPriorities) {
    KVAL made = k_execute("look (face priority=10.) (edge priority=5.) (shadow priority=5.)");
    auto* look = dynamic_cast<LOOK*>(k_object_or_null(&made));
    ASSERT_TRUE(look);
    ASSERT_EQ(look->GetDetailCount(), 3);
    EXPECT_EQ(look->GetDetail(0)->priority, 10);
    EXPECT_EQ(look->GetDetail(1)->priority, 11);
    EXPECT_EQ(look->GetDetail(2)->priority, 12);
    for (const char* bad : {"look 3", "look (rgb 1 2 3)"}) {
        std::string error;
        k_execute_safe(bad, error);
        EXPECT_NE(error.find("Not a detail"), std::string::npos) << bad << ": " << error;
    }
}

TEST_F(Looks, TableHasFortyPagesOfDistinctLooks) {
    LOOK_TABLE& table = GetLookTable();
    EXPECT_EQ(table.GetCount(), 320);
    EXPECT_EQ(table.GetPageCount(), 40);
    EXPECT_EQ(table.GetLook(320), nullptr);
    EXPECT_EQ(table.GetLook(-1), nullptr);
    std::set<std::string> texts, names;
    std::map<int, int> by_count;
    for (int i = 0; i < table.GetCount(); ++i) {
        texts.insert(LOOK_TABLE::EntryText(i));
        names.insert(table.GetName(i));
        if (LOOK* look = table.GetLook(i))
            ++by_count[look->GetDetailCount()];
    }
    EXPECT_EQ(texts.size(), 320u) << "no two entries alike";
    EXPECT_EQ(names.size(), 320u);
    EXPECT_GE(by_count.size(), 6u) << "many recipes, not recolourings of one";
    // Every entry builds, those with pictures too; a ramp page carries ramps.
    for (int i = 0; i < table.GetCount(); ++i)
        EXPECT_TRUE(table.GetLook(i)) << i << ": " << LOOK_TABLE::EntryText(i);
    LOOK* brick = table.GetLook(280);
    ASSERT_TRUE(brick);
    auto* texture = dynamic_cast<TEXTURE*>(brick->GetDetail(0)->shader.get());
    ASSERT_TRUE(texture);
    EXPECT_EQ("brick.jpg", std::filesystem::path(texture->Name()).filename().string());
    EXPECT_EQ(kGroupRow, texture->Group());
    LOOK* ramp_look = table.GetLook(6 * 8);
    ASSERT_TRUE(ramp_look);
    EXPECT_TRUE(dynamic_cast<RAMP*>(ramp_look->GetDetail(0)->shader.get()));
    EXPECT_EQ(LOOK_TABLE::EntryText(200).rfind("look (face (hsv 198.5 79.4 .9))", 0), 0u);
    EXPECT_NE(LOOK_TABLE::EntryText(280).find("brick.jpg"), std::string::npos);
    EXPECT_EQ(table.IndexOfName(table.GetName(17)), 17);
}

}  // namespace
}  // namespace fw::titler

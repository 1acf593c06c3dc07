#include <gtest/gtest.h>

#include <string>

#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/title_archive.h"
#include "titler/render/glyph.h"
#include "titler/render/render_commands.h"

namespace fw::titler {
namespace {

struct StatusLine : MessageServices {
    std::vector<std::string> shown;
    void ShowMessage(const std::string& text, bool) override { shown.push_back(text); }
    void ShowFatal(const std::string& text) override { shown.push_back(text); }
};

struct RenderCommands : ::testing::Test {
    void SetUp() override {
        k_register_builtins();
        InstallGeometryHandlers();
        InstallRenderCommands();
        SetMessageServices(&status);
        SetScreenBox(1000, 4.0 / 3.0);
        SetCurrentFrameFormat(FRAME_FORMAT{0, 0, 720, 576, 4.0 / 3.0});
    }
    void TearDown() override { SetMessageServices(nullptr); }
    StatusLine status;
};

TEST_F(RenderCommands, FboxTakesTheScreenAndRefusesAnUpsideDownBox) {
    KVAL whole = k_execute("fbox");
    auto* box = dynamic_cast<FBOX*>(k_object_or_null(&whole));
    ASSERT_TRUE(box);
    EXPECT_DOUBLE_EQ(box->box.top, 500);
    EXPECT_DOUBLE_EQ(box->box.left, -1000 * 4.0 / 3.0 / 2);
    std::string error;
    k_execute_safe("fbox top=1 bottom=2", error);
    EXPECT_NE(error.find("top must be greater than bottom"), std::string::npos) << error;
    k_execute_safe("fbox left=5 right=2", error);
    EXPECT_NE(error.find("right must be greater than left"), std::string::npos) << error;
}

TEST_F(RenderCommands, ConvertsBetweenWorldUnitsAndPixels) {
    KVAL dot = k_execute("dot2world dot=360");
    EXPECT_DOUBLE_EQ(k_number(&dot), 0);
    KVAL left = k_execute("world2dot worlddot=-666.6666666666666");
    EXPECT_EQ(k_int(&left), 0);
    KVAL line = k_execute("world2line worldline=0");
    EXPECT_EQ(k_int(&line), 288);
    std::string error;
    k_execute_safe("dot2world dot=0", error);
    EXPECT_FALSE(error.empty());
    KVAL round = k_execute("fbox2box fbox=(box2fbox box=(box top=10 bottom=100 left=20 right=200))");
    auto* back = dynamic_cast<KBOX*>(k_object_or_null(&round));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->top, 10);
    EXPECT_EQ(back->right, 200);
}

TEST_F(RenderCommands, CacheClearEmptiesTheCacheAndSaysSo) {
    k_execute("cacheclear");
    KVAL used = k_execute("@glyph_cache_used");
    EXPECT_EQ(k_int(&used), 0);
    EXPECT_EQ(status.shown.size(), 2u);
    KVAL limit = k_execute("@glyph_cache_max");
    EXPECT_GE(k_int(&limit), 5242880);
}

}  // namespace
}  // namespace fw::titler

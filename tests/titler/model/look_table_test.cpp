/*
 * These tests cover looks, which are lists of details (faces, edges, shadows, frames) ordered by
 * priority, and the table of 320 built-in ones. Looks are mostly made by running command text,
 * then checked for the order of their details, their flags, their overall colour and the effect of
 * edits by kind. The table's entries are such texts too, and its names come from the editor's
 * string library by number.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/strings.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/look_table.h"
#include "titler/model/ramp.h"
#include "titler/model/texture.h"

namespace fw::titler {
namespace {

// The commands must be installed before any text is run, and the table tests need them as well
// because its entries are built from text. SetUp runs once for each test, so the installers are
// called repeatedly in one process.
struct Looks : ::testing::Test {
    void SetUp() override {
        k_register_builtins();
        InstallGeometryHandlers();
        InstallModelCommands();
        InstallLookHandler();
    }
};

TEST_F(Looks, CommandCopiesDetailsAndNormalisesPriorities) {
    // A detail that does not rank above the one before it is raised to that one's priority plus 1.
    // The edge's 5 becomes 11 after the face's 10, and the shadow's 5 then becomes 12.
    KVAL made = k_execute("look (face priority=10.) (edge priority=5.) (shadow priority=5.)");
    auto* look = dynamic_cast<LOOK*>(k_object_or_null(&made));
    ASSERT_TRUE(look);
    ASSERT_EQ(look->GetDetailCount(), 3);
    EXPECT_EQ(look->GetDetail(0)->priority, 10);
    EXPECT_EQ(look->GetDetail(1)->priority, 11);
    EXPECT_EQ(look->GetDetail(2)->priority, 12);
    // One argument is a plain number and the other an object of the wrong kind; both must end in
    // the same error.
    for (const char* bad : {"look 3", "look (rgb 1 2 3)"}) {
        std::string error;
        k_execute_safe(bad, error);
        EXPECT_NE(error.find("Not a detail"), std::string::npos) << bad << ": " << error;
    }
}

// The static pointer holds only the latest look, so a result may be gone after the next call.
// Finish with one look before making another. Null comes back when the text does not make a LOOK.
LOOK* Made(const char* text) {
    static KPTR<LOOK> keep;
    KVAL made = k_execute(text);
    keep = dynamic_cast<LOOK*>(k_object_or_null(&made));
    return keep.get();
}

TEST_F(Looks, AnalysisMarksTexturesAndRampsAndFindsTheColour) {
    // Red over blue averages to 0xFF7F007F; opaque, so the window colour does not show through.
    LOOK* ramp = Made("look (face (ramp (rgb 100. 0. 0.) (rgb 100. 0. 0.) (rgb 0. 0. 100.) (rgb 0. 0. 100.))) "
                      "(edge (rgb 0. 100. 0.))");
    ASSERT_TRUE(ramp);
    EXPECT_EQ(kLookHasRamp, ramp->Flags() & (kLookHasRamp | kLookHasTexture));
    // Two of the four colours are red and two are blue, so each channel averages 50 percent: 127.5
    // of 255, cut to 0x7F.
    EXPECT_EQ(0xFF7F007Fu, ramp->Colour());

    // A hidden detail gives no colour but keeps its flag; the first visible one answers.
    LOOK* hidden = Made("look (face (ramp) -hide) (edge (rgb 0. 100. 0.))");
    EXPECT_EQ(kLookHasRamp, hidden->Flags() & kLookHasRamp);
    EXPECT_EQ(0xFF00FF00u, hidden->Colour());
    // With no visible detail to ask, the colour is opaque white.
    EXPECT_EQ(0xFFFFFFFFu, Made("look (face (ramp) -hide)")->Colour());

    LOOK* texture = Made("look (face (texture brick.jpg)) (frame (rgb 100. 0. 0.))");
    EXPECT_EQ(kLookHasTexture | kLookHasFrame, texture->Flags() & (kLookHasTexture | kLookHasRamp | kLookHasFrame));
    // The textured face is the first visible detail, so it decides the colour and gives white; the
    // red of the frame behind it is not used.
    EXPECT_EQ(0xFFFFFFFFu, texture->Colour());
}

TEST_F(Looks, KindShadersInsertByPriorityReplaceAndRemove) {
    LOOK* look = Made("look (face (rgb 100. 100. 100.)) (shadow)");
    KPTR<KCOLOR> red(new KCOLOR(0xFFFF0000u));
    // A null shader means removal. With no detail of that kind there is nothing to return and the
    // look stays as it was.
    EXPECT_EQ(nullptr, look->SetKindShader(KTag("ulin"), nullptr)) << "no underline to remove";
    EXPECT_EQ(2, look->GetDetailCount());

    // The tags used here are four characters long, so the blank in "edg " is part of the tag.
    DETAIL* edge = look->SetKindShader(KTag("edg "), red.get());
    ASSERT_TRUE(dynamic_cast<EDGE*>(edge));
    EXPECT_EQ(1, look->DetailIndex(edge)) << "edges (30) go between the face (10) and the shadow (40)";
    EXPECT_TRUE(edge->shader->IsEqual(red.get()));

    edge->hide = 1;
    EXPECT_EQ(edge, look->SetKindShader(KTag("edg "), red.get()));
    EXPECT_EQ(0, edge->hide) << "giving a hidden detail a shader shows it";

    DETAIL* underline = look->InsertDefault(KTag("ulin"));
    ASSERT_TRUE(underline);
    // The underline goes in directly after the face, which moves the edge from index 1 to index 2.
    EXPECT_EQ(1, look->DetailIndex(underline));
    EXPECT_TRUE(look->Flags() & kLookHasUnderline);
    // Priorities must rise strictly, by at least 1 from each detail to the next, whatever was
    // inserted between them.
    for (int i = 1; i < look->GetDetailCount(); ++i)
        EXPECT_GE(look->GetDetail(i)->priority, look->GetDetail(i - 1)->priority + 1);

    KVAL made = k_execute("face (rgb 0. 0. 100.)");
    // The cast is unchecked and relies on the command text above making a face. The new face takes
    // the old one's place, so the count stays at 1.
    look->ReplaceKind(static_cast<DETAIL*>(k_object_or_null(&made)));
    EXPECT_EQ(1, look->CountKind(KTag("face")));
    // The pointers are compared, not the colours: the underline shares the face's shader object.
    EXPECT_EQ(look->FindDetail(KTag("face"))->shader.get(), look->FindDetail(KTag("ulin"))->shader.get())
        << "the underline follows a new face";

    look->SetKindShader(KTag("edg "), nullptr);
    EXPECT_EQ(0, look->CountKind(KTag("edg ")));
}

TEST_F(Looks, TableHasFortyPagesOfDistinctLooks) {
    LOOK_TABLE& table = GetLookTable();
    EXPECT_EQ(table.GetCount(), 320);
    // A page holds eight looks, 320 / 8 = 40, so entry i is on page i / 8. Valid indexes run from
    // 0 to 319, and GetLook answers null on either side of them.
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
    // Only the last part of the path is compared, because the folder depends on where the pictures
    // are found.
    EXPECT_EQ("brick.jpg", std::filesystem::path(texture->Name()).filename().string());
    EXPECT_EQ(kGroupRow, texture->Group());
    // 6 * 8 = 48 is the first entry of page 6, counting pages from 0.
    LOOK* ramp_look = table.GetLook(6 * 8);
    ASSERT_TRUE(ramp_look);
    EXPECT_TRUE(dynamic_cast<RAMP*>(ramp_look->GetDetail(0)->shader.get()));
    // rfind with position 0 can match only at the very start, so this asks whether the text begins
    // with the given words.
    EXPECT_EQ(LOOK_TABLE::EntryText(200).rfind("look (face (hsv 198.5 79.4 .9))", 0), 0u);
    EXPECT_NE(LOOK_TABLE::EntryText(280).find("brick.jpg"), std::string::npos);
    EXPECT_EQ(table.IndexOfName(table.GetName(17)), 17);
}

TEST_F(Looks, NamesAreTheLanguageLibrarysStringsFrom4001) {
    LOOK_TABLE& table = GetLookTable();
    for (int i = 0; i < table.GetCount(); ++i) {
        // Entry 0 has string 4001 and entry 319 has string 4320. The ASSERT must come before the
        // uses of *text, which needs a value.
        const std::optional<std::string> text = FindEditorString(unsigned(4001 + i));
        ASSERT_TRUE(text) << "string " << 4001 + i;
        EXPECT_FALSE(text->empty());
        EXPECT_EQ(*text, table.GetName(i)) << i;
    }
    EXPECT_EQ("Crisp Red", table.GetName(0));
    EXPECT_EQ("Brick Red", table.GetName(240));
    EXPECT_EQ("Mosaic Slate", table.GetName(319));
    EXPECT_EQ("", table.GetName(320));
    EXPECT_EQ(240, table.IndexOfName("Brick Red"));
    EXPECT_EQ(-1, table.IndexOfName("brick red")) << "names are found exactly";
}

TEST_F(Looks, NoBuiltInDetailIsPushedBehindAFrame) {
    // Priorities only rise along a look, so a face, edge or shadow written after a frame lands
    // behind it, where an opaque frame hides it (and neutral colourings of two pages then look
    // alike). Only the page of entry 200 puts an edge between its two frames on purpose.
    LOOK_TABLE& table = GetLookTable();
    for (int i = 0; i < table.GetCount(); ++i) {
        // Page 25 is entries 200 to 207.
        if (i / 8 == 25)
            continue;
        LOOK* look = table.GetLook(i);
        ASSERT_TRUE(look) << i;
        bool framed = false;
        for (int d = 0; d < look->GetDetailCount(); ++d) {
            const bool frame = dynamic_cast<FRAME*>(look->GetDetail(d)) != nullptr;
            // Once a frame has been seen, each later detail must be a frame too. Face, edge,
            // frame, frame passes, while face, frame, edge fails at the edge.
            EXPECT_TRUE(frame || !framed) << i << ": " << LOOK_TABLE::EntryText(i);
            framed = framed || frame;
        }
    }
}

}  // namespace
}  // namespace fw::titler

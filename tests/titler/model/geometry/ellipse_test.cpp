/*
 * Tests ELLIPSE on three levels: the InsideEllipse check on plain boxes, nodes built by hand for
 * hit testing and outlines, and nodes made by running the ellipse command as text. The command
 * tests register the builtins and the geometry handlers before they run a command. The last test
 * also works on shared state: it sets the active graphic document and the current look of the
 * style document, runs the command against them and clears both documents at its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "titler/klang/eval.h"
#include "titler/klang/frame.h"
#include "titler/klang/host_commands.h"
#include "titler/model/geometry/ellipse.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"
#include "titler/model/style_doc.h"
#include "titler/model/texture.h"

namespace fw::titler {
namespace {

TEST(Ellipses, HitByTheirFoci) {
    const DBOX wide{0, 50, 100, 0};  // 100 wide, 50 high: foci at +-43.3 from the centre
    // The distances to the two foci are compared with the long axis, and the outline itself counts
    // as inside: here 93.3 + 6.7 = 100, exactly the width.
    EXPECT_TRUE(InsideEllipse(wide, {100, 25}));
    EXPECT_FALSE(InsideEllipse(wide, {100.1, 25}));
    EXPECT_TRUE(InsideEllipse(wide, {50 + std::sqrt(2500.0 - 625.0), 25}));
    // Inside the box but outside the curve: (40/50)^2 + (20/25)^2 = 1.28, which is more than 1.
    EXPECT_FALSE(InsideEllipse(wide, {90, 45}));
    const DBOX square{0, 10, 10, 0};
    // On a square box the foci meet at the centre, so this is a circle of radius 5. The point lies
    // on its diagonal, pulled in by 1e-9 against rounding.
    EXPECT_TRUE(InsideEllipse(square, {5 + 5 / std::sqrt(2.0) - 1e-9, 5 + 5 / std::sqrt(2.0) - 1e-9}));
    EXPECT_FALSE(InsideEllipse(square, {9.9, 9.9}));
    const DBOX tall{0, 100, 50, 0};
    EXPECT_TRUE(InsideEllipse(tall, {25, 100}));
    EXPECT_FALSE(InsideEllipse(tall, {50, 100}));
}

TEST(Ellipses, ATurnedEllipseIsHitInsideItsTurnedOutline) {
    // Origin at the centre, a quarter turn.
    const double values[19] = {50, 25, 0, 1, 1, 1, 1, 0, 0, 90, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    KPTR<ELLIPSE> node(new ELLIPSE(new FBOX(0, 50, 100, 0), nullptr, new TFORM(values, false), 0, 1, 0, nullptr));
    double distance = -1;
    // Turned a quarter about its centre, the long axis stands upright.
    EXPECT_TRUE(node->HitTest({50, 70}, &distance));
    // The distance is measured from the centre: 70 - 25 = 45, within the upright half axis of 50.
    // The next point is also 45 away, but sideways, where the half axis is 25.
    EXPECT_NEAR(distance, 45, 1e-9);
    EXPECT_FALSE(node->HitTest({95, 25}, &distance));
}

TEST(Ellipses, TheCommandMakesAFreeNodeWhenNotAttached) {
    k_register_builtins();
    InstallGeometryHandlers();
    std::string error;
    KVAL value = k_execute_safe("ellipse -noattach", error);
    ASSERT_EQ(error, "");
    // A value of another kind and an object of another class both end up as null, so the one
    // assertion below covers both.
    auto* node = value.kind == kObject ? dynamic_cast<ELLIPSE*>(k_object_or_null(&value)) : nullptr;
    ASSERT_TRUE(node);
    EXPECT_EQ(node->Parent(), nullptr);
    KPTR<ELLIPSE> copy(static_cast<ELLIPSE*>(node->Duplicate()));
    EXPECT_TRUE(copy->IsEqual(node));
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST(Ellipses, OutlineIsFourArcsInTheUnitBox) {
    KPTR<ELLIPSE> node(new ELLIPSE(new FBOX(0, 50, 100, 0), nullptr, nullptr, 0, 1, 0, nullptr));
    const TracedOutline outline = node->BuildOutline();
    // One start point and three more for each of the four arcs: 1 + 4 * 3 = 13. Arcs therefore end
    // at indices 3, 6, 9 and 12.
    ASSERT_EQ(outline.size(), 13u);
    EXPECT_EQ(outline[0].flag, 6);
    // The unit box is the box's height tall: 2 wide, 1 high, in 2048 units.
    EXPECT_EQ(outline[3].x, 2048);
    EXPECT_EQ(outline[3].y, 2048);
    EXPECT_EQ(outline[6].x, 4096);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

// Puts the shader in detail 0, the place from which the test reads it back.
KPTR<LOOK> FaceLook(SHADER* shader) {
    KPTR<LOOK> look(new LOOK);
    look->InsertDetail(new FACE(shader, 0, 0, 0, 0), 0);
    return look;
}

TEST(Ellipses, AVideoShaderTheGraphicDoesNotAllowIsPaintedBlackInTheNewLayersOwnLook) {
    k_register_builtins();
    InstallGeometryHandlers();
    InstallModelCommands();
    KGEN_DOC document;
    document.OnNewDocument();
    SetActiveGraphicDoc(&document);
    // A layer already fills with the live clip, which keeps every other layer from video.
    KPTR<LOOK> clip = FaceLook(new CLIP_SHDR);
    document.GetRoot()->Attach(new RECTANGLE(new FBOX(0, 10, 10, 0), clip.get(), new TFORM, 0, 1, 0, nullptr),
                               kAttachLastChild);
    KPTR<LOOK> video = FaceLook(new VIDEO_SHDR);
    // The ellipse command is given no look, so the node takes its look from the style document.
    GetStyleDoc()->SetLook(video.get());
    std::string error;
    KVAL made = k_execute_safe("ellipse", error);
    ASSERT_EQ(error, "");
    auto* node = dynamic_cast<ELLIPSE*>(k_object_or_null(&made));
    ASSERT_TRUE(node && node->GetLook(false));
    auto* black = dynamic_cast<KCOLOR*>(node->GetLook(false)->GetDetail(0)->shader.get());
    ASSERT_TRUE(black) << "the video shader gave way";
    EXPECT_EQ(0xFF000000u, black->Packed());
    // The black must go into the node's own look; a change to the shared one would take the video
    // from later nodes too.
    EXPECT_TRUE(dynamic_cast<VIDEO_SHDR*>(GetStyleDoc()->GetLook()->GetDetail(0)->shader.get()))
        << "the current look keeps its video";
    // Where nothing stands in the way the shader stays.
    document.GetRoot()->LastChild()->Detach();
    // The first call takes off the ellipse just made, the second the rectangle with the clip.
    document.GetRoot()->LastChild()->Detach();
    KVAL free = k_execute_safe("ellipse", error);
    auto* own = dynamic_cast<ELLIPSE*>(k_object_or_null(&free));
    ASSERT_TRUE(own && own->GetLook(false));
    EXPECT_TRUE(dynamic_cast<VIDEO_SHDR*>(own->GetLook(false)->GetDetail(0)->shader.get()));
    // The document is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    SetActiveGraphicDoc(nullptr);
    SetStyleDoc(nullptr);
}

}  // namespace
}  // namespace fw::titler

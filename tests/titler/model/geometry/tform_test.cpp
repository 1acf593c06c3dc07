/*
 * Checks transforms made by the xform command, by direct edits and by loading stored bytes. Xform
 * runs a command and hands back the resulting TFORM, whose parameters, matrix, written-back
 * command text or serialized bytes the tests then compare. The stored record holds parameters and
 * matrix side by side, so a change to the format of either breaks the byte layouts used here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "geometry_test_support.h"
#include "titler/klang/eval.h"
#include "titler/klang/frame.h"
#include "titler/klang/host_commands.h"
#include "titler/klang/kerror.h"
#include "titler/klang/perform.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/geometry/tform.h"

namespace fw::titler {
namespace {

using testing::LoadBytes;
using testing::StoredBytes;

// Keeps just the latest message, so a test sees the last one when a command sends several.
struct StatusLine : MessageServices {
    std::string text;
    void ShowMessage(const std::string& t, bool) override { text = t; }
    void ShowFatal(const std::string& t) override { text = t; }
};

KPTR<TFORM> Xform(const char* text) {
    k_register_builtins();
    InstallGeometryHandlers();
    std::string error;
    KVAL value = k_execute_safe(text, error);
    EXPECT_EQ(error, "") << text;
    // Null when the script yields something other than a TFORM.
    return KPTR<TFORM>(value.kind == kObject ? dynamic_cast<TFORM*>(k_object_or_null(&value)) : nullptr);
}

TEST(Transforms, AnIdentityStoresOnlyItsMasks) {
    KPTR<TFORM> identity = Xform("xform");
    ASSERT_TRUE(identity);
    EXPECT_TRUE(identity->Matrix().IsIdentity());
    const auto bytes = StoredBytes([&](CArchive& ar) { identity->Serialize(ar); });
    // schema, params schema, empty mask, matrix masks, local, two-dimensional
    const std::vector<std::uint8_t> expected{1, 0, 2, 0, 0, 0, 0, 0, 0xDE, 0x7B, 0x21, 0x84, 0, 1};
    EXPECT_EQ(bytes, expected);
}

TEST(Transforms, ScalesFoldIntoTheAxesAndWriteBack) {
    KPTR<TFORM> t = Xform("xform s=2 sx=3");
    ASSERT_TRUE(t);
    // The uniform scale multiplies into each axis: sx is 2 x 3 = 6, and sy, which was not given,
    // is 2 x 1 = 2.
    EXPECT_EQ(t->Param(kSx), 6);
    EXPECT_EQ(t->Param(kSy), 2);
    KPTR<ACTION> action(t->MakeAction());
    const std::string text = k_command_text(0, action.get());
    KPTR<TFORM> again = Xform(text.c_str());
    ASSERT_TRUE(again) << text;
    EXPECT_TRUE(again->IsEqual(t.get())) << text;

    KPTR<TFORM> uniform = Xform("xform s=2 tx=5 rz=30");
    KPTR<ACTION> uniform_action(uniform->MakeAction());
    const std::string uniform_text = k_command_text(0, uniform_action.get());
    KPTR<TFORM> uniform_again = Xform(uniform_text.c_str());
    EXPECT_TRUE(uniform_again->IsEqual(uniform.get())) << uniform_text;

    DPOINT p{1, 0};
    // The point goes to 1 + 5 = 6, then to 6 x 2 = 12 from the origin, and the turn spreads that
    // over x and y.
    p.TransformBy(uniform->Matrix());
    // Moved first, then scaled and turned about the origin.
    EXPECT_NEAR(p.x, 12 * std::cos(30 * kDegreesToRadians), 1e-12);
    EXPECT_NEAR(p.y, 12 * std::sin(30 * kDegreesToRadians), 1e-12);
}

TEST(Transforms, StayTwoDimensionalAndSayWhatWasDropped) {
    StatusLine status;
    SetMessageServices(&status);
    KPTR<TFORM> t = Xform("xform oz=5 rx=10");
    // The pointer is cleared before the local StatusLine goes out of scope.
    SetMessageServices(nullptr);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Param(kOz), 0);
    EXPECT_EQ(t->Param(kRx), 0);
    EXPECT_EQ(status.text, "Only two-dimensional XFORMs permitted -- no X rotate!");

    StatusLine quiet;
    SetMessageServices(&quiet);
    KPTR<TFORM> skewed = Xform("xform kxy=10 kzy=4");
    SetMessageServices(nullptr);
    // kxy skews within the plane and stays; kzy involves z and is dropped.
    EXPECT_EQ(skewed->Param(kKxy), 10);
    EXPECT_EQ(skewed->Param(kKzy), 0);
}

TEST(Transforms, EditsSnapClampAndTurn) {
    KPTR<TFORM> t(new TFORM);
    // kNoValue leaves a parameter as it is, and the negative scale is held at 0.
    t->SetScale(kNoValue, -2, kNoValue, kNoValue, false);
    EXPECT_EQ(t->Param(kSx), 0);
    t->SetRotation(kNoValue, kNoValue, 30, true);
    // With the last argument true the angle adds to the current one: 30 + 15 = 45.
    t->SetRotation(kNoValue, kNoValue, 15, true);
    EXPECT_EQ(t->Param(kRz), 45);
    t->SetOrigin(1e-17, 3, kNoValue, false);
    EXPECT_EQ(t->Param(kOx), 0);
    EXPECT_EQ(t->Param(kOy), 3);

    double angles[3] = {30, 0, 0};
    AddRotationToAngles(angles, 2, 20);
    // The left factor acts first, so the new 20 degree turn goes before the existing 30 degree
    // one. Matrices are compared because different angle triples can describe the same rotation.
    const MAT4 expected = EulerMatrix(20, 0, 0) * EulerMatrix(0, 30, 0);
    EXPECT_TRUE(EulerMatrix(angles[2], angles[0], angles[1]).NearlyEqual(expected, 1e-12));
}

TEST(Transforms, AnOldParamsRecordWithoutMaskLoads) {
    // Both schema numbers are 1 here; parameters of that schema are 18 plain doubles with no mask
    // in front.
    std::vector<std::uint8_t> bytes{1, 0, 1, 0};
    const double params[18] = {0, 0, 0, 2, 2, 1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0};
    for (double value : params) {
        std::uint8_t raw[8];
        std::memcpy(raw, &value, 8);
        bytes.insert(bytes.end(), raw, raw + 8);
    }
    MAT4 m = MAT4::Scaling(2, 2, 1);
    m[12] = 7;
    const auto matrix = StoredBytes([&](CArchive& ar) { m.Serialize(ar); });
    bytes.insert(bytes.end(), matrix.begin(), matrix.end());
    bytes.push_back(0), bytes.push_back(1);
    KPTR<TFORM> t(new TFORM);
    LoadBytes(bytes, [&](CArchive& ar) { t->Serialize(ar); });
    EXPECT_EQ(t->Param(kSx), 2);
    EXPECT_EQ(t->Param(kTx), 7);
    // m[12] is 7, not the 14 that moving first and then doubling would give, so the match shows
    // that the stored matrix is kept.
    EXPECT_EQ(t->Matrix(), m);
}

}  // namespace
}  // namespace fw::titler

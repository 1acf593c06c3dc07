/*
 * Checks two rules of shaders with GoogleTest: Duplicate yields an object of the same runtime
 * class and group, and EditInPlace takes settings from another shader, even of a different class,
 * but refuses null or a box.
 */
#include <gtest/gtest.h>

#include "titler/model/geometry/kcolor.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/texture.h"

namespace fw::titler {
namespace {

TEST(Shaders, CopiesKeepTheirGroupAndClass) {
    KPTR<KCOLOR> colour(new KCOLOR(0xFF102030u));
    EXPECT_EQ(kGroupLetter, colour->Group()) << "a group of 0 is letter";
    // Moved off the starting group before copying, since a copy that merely fell back to the
    // default would otherwise pass.
    colour->SetGroup(kGroupWord);
    KPTR<KOBJ> copy(colour->Duplicate());
    auto* copied = dynamic_cast<KCOLOR*>(copy.get());
    ASSERT_NE(nullptr, copied);
    EXPECT_EQ(kGroupWord, copied->Group());
    EXPECT_EQ(nullptr, copied->PrepareForRenderer(nullptr)) << "a colour needs no prepared picture";

    KPTR<SHADER> video(new VIDEO_SHDR), clip(new CLIP_SHDR), keyhole(new KEYHOLE);
    for (SHADER* shader : {video.get(), clip.get(), keyhole.get()}) {
        shader->SetGroup(kGroupRow);
        KPTR<KOBJ> twin(shader->Duplicate());
        auto* same = dynamic_cast<SHADER*>(twin.get());
        ASSERT_NE(nullptr, same);
        EXPECT_EQ(shader->GetRuntimeClass(), same->GetRuntimeClass());
        EXPECT_EQ(kGroupRow, same->Group()) << shader->GetRuntimeClass()->m_lpszClassName;
    }
}

TEST(Shaders, TakeOnlyAnotherShadersSettings) {
    KPTR<VIDEO_SHDR> video(new VIDEO_SHDR);
    video->SetGroup(kGroupPage);
    KPTR<FBOX> box(new FBOX(0, 1, 1, 0));
    EXPECT_EQ(0, video->EditInPlace(nullptr));
    EXPECT_EQ(0, video->EditInPlace(box.get()));
    EXPECT_EQ(kGroupPage, video->Group());
    KPTR<KEYHOLE> other(new KEYHOLE);
    // The group differs from the page group set above, so the return of 1 is backed by a visible
    // change.
    other->SetGroup(kGroupWord);
    EXPECT_EQ(1, video->EditInPlace(other.get()));
    EXPECT_EQ(kGroupWord, video->Group());
}

}  // namespace
}  // namespace fw::titler

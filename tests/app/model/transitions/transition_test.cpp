/*
 * Checks the built-in transitions pixel by pixel on small pictures, then their XML and archive
 * forms. Flat pictures make a blend a single number that can be worked out by hand, and pictures
 * with numbered columns show which part of which input landed where. Mix draws one picture at one
 * progress, while RenderFrame gives the two fields of a frame their own. Destinations start with a
 * value that neither input has wherever the test must tell drawn pixels from untouched ones.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/model/clip.h"
#include "app/model/transitions/transition.h"
#include "app/foundation/x_mem_file.h"
#include "common/xml/xml_document.h"
#include "platform/archive/archive.h"

namespace fw::test {

namespace {

RefPtr<Dib> Solid(int width, int height, int bits, BYTE value) {
    RefPtr<Dib> dib(new Dib(width, height, bits));
    std::memset(dib->Bits(), value, dib->ImageSize());
    return dib;
}

BYTE At(const Dib& dib, int x, int y, int channel = 0) {
    // The solid and numbered pictures hold the same value in all the channels of a pixel, so the
    // default channel is enough.
    return dib.PixelAddress(x, y)[channel];
}

RefPtr<Clip> ClipOf(Transition* transition, uint32_t extra_flags = 0) {
    RefPtr<Clip> clip(new Clip(transition, 0, 0));
    clip->SetDuration(50, false);
    // The extra flags are added to those the clip already has, so what its constructor set is
    // kept.
    clip->SetFlags(clip->GetFlags() | extra_flags);
    return clip;
}

}  // namespace

TEST(TransitionDissolve, ThresholdsAndBlend) {
    RefPtr<Transition> dissolve(new Transition(Transition::kDissolve, 0));
    auto from = Solid(8, 4, 24, 200), to = Solid(8, 4, 24, 0);
    struct Case {
        double progress;
        BYTE expected;
    };
    // 200 toward 0 by trunc(255 x (1 - p)): the from picture dissolves over the copy of `to`.
    for (const Case c : {Case{0.0, 200}, Case{0.5, 0 + ((200 * 127) >> 8)}, Case{1.0 - 1.0 / 512, 0}, Case{1.0, 0}}) {
        SCOPED_TRACE(c.progress);
        auto dest = Solid(8, 4, 24, 77);
        // At 0.5 the weight is trunc(127.5) = 127, and 200 x 127 >> 8 gives 99, not 100. At 1 -
        // 1/512 the weight has already dropped to 0, so only `to` is left. The 77 in the
        // destination must not show in any case.
        dissolve->Mix(nullptr, dest.Get(), from.Get(), to.Get(), 0, c.progress, 2, 2);
        EXPECT_EQ(At(*dest, 3, 2), c.expected);
    }
    // Straight into the outgoing picture: below 1/256 nothing changes, from 255/256 the copy is exact.
    auto in_place = Solid(8, 4, 24, 200);
    // Here the first picture is blended into the second, which is both input and result. The
    // second call works only because this one leaves the 200 untouched.
    Transition::DibDissolve(to.Get(), in_place.Get(), 0, 1.0 / 300);
    EXPECT_EQ(At(*in_place, 0, 0), 200);
    Transition::DibDissolve(to.Get(), in_place.Get(), 0, 255.0 / 256);
    EXPECT_EQ(At(*in_place, 0, 0), 0);
}

TEST(TransitionFadeBlack, MiddleIsBlackAndNoInputsAreBlack) {
    RefPtr<Transition> fade(new Transition(Transition::kFadeBlack, 0));
    RefPtr<Transition> dissolve(new Transition(Transition::kDissolve, 0));
    EXPECT_TRUE(fade->IsFadeBlack());
    auto from = Solid(6, 4, 24, 180), to = Solid(6, 4, 24, 90);
    // The blend used for 0.25 below would still give 7 at 0.48, from a weight of trunc(255 x 0.04)
    // = 10. The zeros therefore show a black stretch around the middle and not just one black
    // moment.
    for (double p : {0.48, 0.49, 0.51, 0.52}) {
        auto dest = Solid(6, 4, 24, 33);
        fade->Mix(nullptr, dest.Get(), from.Get(), to.Get(), 0, p, 2, 2);
        EXPECT_EQ(At(*dest, 2, 2), 0) << p;
    }
    auto early = Solid(6, 4, 24, 33);
    fade->Mix(nullptr, early.Get(), from.Get(), to.Get(), 0, 0.25, 2, 2);
    // Each half of the fade runs over the whole range, so 0.25 is halfway to black: the weight is
    // 127 and 180 x 127 >> 8 gives 89.
    EXPECT_EQ(At(*early, 1, 1), (180 * 127) >> 8);
    for (Transition* t : {fade.Get(), dissolve.Get()}) {
        auto dest = Solid(6, 4, 24, 33);
        // With both inputs null the destination is still written, and its 33 turns black.
        t->Mix(nullptr, dest.Get(), nullptr, nullptr, 0, 0.3, 2, 2);
        EXPECT_EQ(At(*dest, 5, 3), 0) << t->GetTypeName();
    }
}

TEST(TransitionFields, EachFieldHasItsOwnProgress) {
    RefPtr<Transition> dissolve(new Transition(Transition::kDissolve, 0));
    auto from = Solid(4, 8, 24, 0), to = Solid(4, 8, 24, 255);
    auto dest = Solid(4, 8, 24, 0);
    // Field order 1 gives the even rows the first progress and the odd rows the second; order 2,
    // used further down, turns this round.
    dissolve->RenderFrame(nullptr, dest.Get(), from.Get(), to.Get(), 1, 0.25, 0.75, 2, 2);
    // Dissolving `from` over `to` at 1 - p: 255 + ((0 - 255) * trunc(255 (1 - p)) >> 8).
    const BYTE even = static_cast<BYTE>(255 + ((-255 * 191) >> 8));
    // The weights are trunc(191.25) = 191 and trunc(63.75) = 63. Shifting a negative number rounds
    // down, so -48705 >> 8 is -191 and the even rows become 64; -16065 >> 8 is -63 and the odd
    // rows become 192. A division would round towards zero and be off by one.
    const BYTE odd = static_cast<BYTE>(255 + ((-255 * 63) >> 8));
    for (int y = 0; y < 8; ++y) EXPECT_EQ(At(*dest, 1, y), (y % 2 == 0) ? even : odd) << y;
    auto swapped = Solid(4, 8, 24, 0);
    dissolve->RenderFrame(nullptr, swapped.Get(), from.Get(), to.Get(), 2, 0.25, 0.75, 2, 2);
    EXPECT_EQ(At(*swapped, 0, 1), even);
    EXPECT_EQ(At(*swapped, 0, 0), odd);
}

TEST(TransitionGeometry, SwappedInputsMirrorTheKind) {
    // Columns numbered in the from picture, 100 + column in the to picture.
    auto numbered = [](int base) {
        RefPtr<Dib> dib(new Dib(10, 4, 24));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 10; ++x) std::memset(dib->PixelAddress(x, y), base + x, 3);
        return dib;
    };
    auto from = numbered(0), to = numbered(100);
    RefPtr<Transition> slide_left(new Transition(Transition::kSlideLeft, 0));
    auto dest = Solid(10, 4, 24, 0);
    slide_left->Mix(nullptr, dest.Get(), from.Get(), to.Get(), 0, 0.3, 2, 2);
    // X' = 7: from stays in columns 0-6, the incoming picture slides in from the right.
    EXPECT_EQ(At(*dest, 6, 0), 6);
    // The incoming picture enters with its own left edge first: column 7 shows its column 0, and
    // column 9 its column 2, which is 102.
    EXPECT_EQ(At(*dest, 7, 0), 100);
    EXPECT_EQ(At(*dest, 9, 3), 102);

    // With the open end flag on the clip the inputs change places and the slide is mirrored. A
    // left slide at 0.3 must then match, byte for byte, a right slide from `to` to `from` at 1 -
    // 0.3 = 0.7.
    RefPtr<Clip> swapped = ClipOf(slide_left.Get(), Clip::kOpenEnd);
    auto mirrored = Solid(10, 4, 24, 0);
    slide_left->Mix(swapped.Get(), mirrored.Get(), from.Get(), to.Get(), 0, 0.3, 2, 2);
    RefPtr<Transition> slide_right(new Transition(Transition::kSlideRight, 0));
    auto direct = Solid(10, 4, 24, 0);
    slide_right->Mix(nullptr, direct.Get(), to.Get(), from.Get(), 0, 0.7, 2, 2);
    EXPECT_EQ(std::memcmp(mirrored->Bits(), direct->Bits(), direct->ImageSize()), 0);

    // A slide rendered field by field starts its areas on even rows.
    RefPtr<Transition> slide_up(new Transition(Transition::kSlideUp, 0));
    auto field = Solid(10, 4, 24, 50);
    slide_up->Mix(nullptr, field.Get(), from.Get(), to.Get(), 1, 0.3, 2, 2);  // Y' = 2
    // Column 0 holds 0 in the outgoing picture and 100 in the incoming one, so rows 0 and 2 tell
    // which picture was drawn on each side of the edge.
    EXPECT_EQ(At(*field, 0, 0), 0);
    EXPECT_EQ(At(*field, 0, 2), 100);
    EXPECT_EQ(At(*field, 0, 1), 50) << "odd rows are not drawn";
}

TEST(TransitionKinds, NamedKindsWithoutRendererDrawNothing) {
    for (int kind = 20; kind <= 34; ++kind) {
        RefPtr<Transition> t(new Transition(kind, 0));
        auto dest = Solid(4, 4, 24, 9);
        // The two source pictures are temporaries that live until the end of this statement, which
        // is long enough for the call. The 9 must stay: an unsupported kind leaves the destination
        // as it was and does not blacken it.
        t->Mix(nullptr, dest.Get(), Solid(4, 4, 24, 1).Get(), Solid(4, 4, 24, 2).Get(), 0, 0.5, 2, 2);
        EXPECT_EQ(At(*dest, 1, 1), 9) << kind;
    }
}

TEST(TransitionXml, TypeNamesAndUnknownNames) {
    XmlDocument document;
    ASSERT_TRUE(document.LoadXml("<Transition/>"));
    RefPtr<Transition> dissolve(new Transition(Transition::kDissolve, 0));
    ASSERT_TRUE(dissolve->WriteToXml(document.root));
    RefPtr<XmlElement> type;
    ASSERT_TRUE(document.FindElement("/Transition/Type", type));
    std::string text, base;
    type->GetText(text);
    type->GetAttribute("Base", base);
    EXPECT_EQ(text, "Dissolve");
    EXPECT_EQ(base, "Transition");

    RefPtr<Transition> read(new Transition);
    ASSERT_TRUE(read->ReadFromXml(document.root));
    EXPECT_EQ(read->GetKind(), Transition::kDissolve);
    // The XML holds only the type's name, so the name id was worked out from the kind while
    // reading.
    EXPECT_EQ(read->GetNameId(), 6301);

    XmlDocument unknown;
    ASSERT_TRUE(unknown.LoadXml("<Transition><Type>Swirl</Type></Transition>"));
    RefPtr<Transition> other(new Transition(Transition::kPushUp, 0));
    EXPECT_FALSE(other->ReadFromXml(unknown.root));
    // A failed read is not free of effects: the name id is reset to 0 while the kind stays as it
    // was. Callers have to look at the return value, as the kind alone still seems valid.
    EXPECT_EQ(other->GetNameId(), 0);
    EXPECT_EQ(other->GetKind(), Transition::kPushUp);
}

TEST(TransitionArchive, KindAndNameRoundTrip) {
    RefPtr<Transition> push(new Transition(Transition::kPushDown, 0));
    XMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        // Storing through a CObject pointer writes the class along with the data. That lets the
        // load below create an object of the right class without being told which.
        ar << static_cast<CObject*>(push.Get());
        ar.Close();
    }
    std::vector<uint8_t> stored(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    // The second file reads from `stored`, which therefore has to stay alive and unchanged until
    // loading is done.
    XMemFile in(stored.data(), static_cast<uint32_t>(stored.size()));
    CArchive ar(&in, CArchive::load);
    CObject* object = nullptr;
    ar >> object;
    // An object of another class would make the cast null, and the ASSERT below stops before it is
    // used.
    RefPtr<Transition> back(dynamic_cast<Transition*>(object));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->IsEqual(push.Get()));
    EXPECT_EQ(back->GetNameId(), 6330);
}

}  // namespace fw::test

/*
 * Checks which capture sizes DeriveCardCaptureSize leaves to choose for each kind of card,
 * multiplex, encoding and constraint. Each case builds a parameter set, makes its choices in it,
 * and then derives a separate size parameter from that set under one of the card rules. The list,
 * the default and in some cases the current value are read back. A second test covers the
 * combination in which no size is left.
 */
#include "capture/framework/card_capture.h"

#include <gtest/gtest.h>

#include <vector>

#include "capture/framework/framework_param_set.h"

namespace fw::capture {
namespace {

using testing::FrameworkParamSet;
using testing::UnpackingHost;

constexpr LONG R(LONG width, LONG height) {
    return PackResolution(width, height);
}

// The capture sizes each card family offers under PAL, and the default it then has: the USB chip offers
// no 704 wide for a DVD, the receiver offers it in every MPEG list. Where one size is left it is also
// the default, as the value snaps to it.
TEST(CardCaptureSizes, EachFamilyOffersItsSizesAndDefault) {
    struct Row {
        const char* name;
        LONG mux, constraint;
        LONG encoding;  // an AVI's; an MPEG multiplex brings its own
        CardSizeRule rule;
        // The order is part of what is compared: the DVD rows run from the largest size down, the
        // MPEG-2 rows from the smallest up.
        std::vector<LONG> sizes;
        LONG default_value;
    };
    // clang-format off
    const Row rows[] = {
        {"card VCD", kMuxMpeg1System, kConstraintVcd, 0, CardSizeRule::kCard, {R(352, 288)}, R(352, 288)},
        {"chip VCD", kMuxMpeg1System, kConstraintVcd, 0, CardSizeRule::kUsbChip, {R(352, 288)}, R(352, 288)},
        {"receiver VCD", kMuxMpeg1System, kConstraintVcd, 0, CardSizeRule::kReceiver, {R(352, 288)}, R(352, 288)},
        {"card elementary VCD", kMuxMpegElementary, kConstraintVcd, 0, CardSizeRule::kCard, {R(352, 288)},
         R(352, 288)},
        {"card MPEG-1", kMuxMpeg1System, kConstraintNone, 0, CardSizeRule::kCard, {R(352, 288)},
         R(352, 288)},
        {"card DVD", kMuxMpeg2Program, kConstraintDvd, 0, CardSizeRule::kCard,
         {R(720, 576), R(704, 576), R(352, 576), R(352, 288)}, R(720, 576)},
        {"chip DVD", kMuxMpeg2Program, kConstraintDvd, 0, CardSizeRule::kUsbChip,
         {R(720, 576), R(352, 576), R(352, 288)}, R(720, 576)},
        {"card SVCD", kMuxMpeg2Program, kConstraintSvcd, 0, CardSizeRule::kCard, {R(480, 576)}, R(480, 576)},
        {"card MPEG-2", kMuxMpeg2Program, kConstraintNone, 0, CardSizeRule::kCard,
         {R(352, 288), R(352, 576), R(480, 576), R(720, 576)}, R(720, 576)},
        {"receiver MPEG-2", kMuxMpeg2Program, kConstraintNone, 0, CardSizeRule::kReceiver,
         {R(352, 288), R(352, 576), R(480, 576), R(704, 576), R(720, 576)}, R(720, 576)},
        {"chip DV", kMuxAvi, kConstraintNone, kVideoDv, CardSizeRule::kUsbChip, {R(720, 576)}, R(720, 576)},
        {"card DivX", kMuxAvi, kConstraintNone, kVideoDivx, CardSizeRule::kCard,
         {R(720, 576), R(352, 288), R(480, 576)}, R(720, 576)},
        {"card portable DivX", kMuxAvi, kConstraintPortable, kVideoDivx, CardSizeRule::kCard, {R(352, 288)},
         R(352, 288)},
        {"card MJPEG", kMuxAvi, kConstraintNone, kVideoMjpeg, CardSizeRule::kCard,
         {R(352, 288), R(352, 576), R(480, 576), R(720, 576)}, R(720, 576)},
    };
    // clang-format on
    UnpackingHost host;
    // This is set before any parameter set is built over the host, so that the DivX rows have that
    // encoding to choose.
    host.divx = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a new set, so no choice made for one row can colour the next.
        FrameworkParamSet set(&host);
        ASSERT_EQ(set.VideoStandard()->SetValue(kPal, true), S_OK);
        // Every choice has to be accepted on top of the ones before it: standard, multiplex,
        // encoding, then constraint. A refusal ends the whole test, since the sizes would
        // otherwise be measured for a combination the row doesn't name.
        ASSERT_EQ(set.MuxFormat()->SetValue(row.mux, true), S_OK);
        if (row.mux == kMuxAvi) {
            ASSERT_EQ(set.VideoEncodingFormat()->SetValue(row.encoding, true), S_OK);
        }
        ASSERT_EQ(set.FormatConstraint()->SetValue(row.constraint, true), S_OK);
        CCaptureSizeParam size(&set, R(720, 480));
        // 720x480 is in none of the expected lists, whose heights are all 576 or 288. The default
        // read back can therefore only be right if the derivation replaced this one.
        size.SetDefault(R(720, 480));
        DeriveCardCaptureSize(size, set, row.rule);
        std::vector<LONG> sizes;
        ASSERT_EQ(size.GetValidValues(sizes), S_OK);
        EXPECT_EQ(sizes, row.sizes);
        EXPECT_EQ(size.Default(), row.default_value);
        // With a single size, the current value has to move as well: under a VCD it goes from
        // 720x480 to 352x288. For longer lists the current value is left unchecked.
        if (row.sizes.size() == 1) {
            EXPECT_EQ(size.Value(), row.sizes.front());
        }
    }
}

// A DivX constraint for a small player leaves no size to capture.
TEST(CardCaptureSizes, AHandheldDivxLeavesTheSizeUnavailable) {
    UnpackingHost host;
    host.divx = true;
    FrameworkParamSet set(&host);
    // The multiplex stays at the set's own default, under which DivX is accepted.
    ASSERT_EQ(set.VideoEncodingFormat()->SetValue(kVideoDivx, true), S_OK);
    ASSERT_EQ(set.FormatConstraint()->SetValue(kConstraintHandheld, true), S_OK);
    CCaptureSizeParam size(&set, R(720, 480));
    DeriveCardCaptureSize(size, set, CardSizeRule::kCard);
    // The portable constraint still leaves 352x288, but this one leaves nothing, and the parameter
    // then reports itself as unavailable.
    EXPECT_FALSE(size.IsAvailable());
}

}  // namespace
}  // namespace fw::capture

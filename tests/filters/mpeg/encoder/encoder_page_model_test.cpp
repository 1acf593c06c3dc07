/*
 * Drives EncoderPageModel without a window, giving it the control ids and values a user's choices
 * would produce. Constrain and Change return the status text and adjust the record's other fields
 * to fit, so the tests check both the message and the fields that moved along. The last test
 * connects the model to a real filter and reads the written parameters back.
 */
#include <gtest/gtest.h>

#include "common/interfaces/mpeg_codec.h"
#include "common/interfaces/video_encode_engine.h"
#include "filters/mpeg/encoder/encoder_page_model.h"
#include "filters/mpeg/encoder/mpeg_encoder_filter.h"
#include "platform/graph/uuids.h"
#include "encoder_fixtures.h"

namespace fw::mpeg {
namespace {

// The input is set before MakeConsistent runs. The rates start at a peak of 9800000 and an average
// of 8000000, and the tests below rely on both.
EncoderPageModel Model(LONG width, LONG height, double rate) {
    EncoderPageModel model;
    model.SetInput(width, height, rate);
    EncoderRecord r;
    r.peak = 9800000;
    r.average = 8000000;
    r.vbr = true;
    r.interlace = 2;
    model.MakeConsistent(&r);
    model.SetRecord(r);
    return model;
}

TEST(EncoderPageModel, DvdOnPalGivesTheDiscSettings) {
    EncoderPageModel model = Model(720, 576, 25.0);
    EXPECT_EQ(model.Constrain("dvd"), "");
    const EncoderRecord& r = model.Record();
    EXPECT_EQ(r.mpeg, 2);
    EXPECT_EQ(r.profile, kProfileMain);
    EXPECT_EQ(r.level, kLevelMain);
    EXPECT_EQ(r.gop, 12);
    EXPECT_EQ(r.p_distance, 3);
    EXPECT_EQ(r.vbv_size, 112);
    EXPECT_EQ(r.dc, 8);
    // Lowered from the starting 9800000 to fit the disc.
    EXPECT_EQ(r.peak, 8500000);
    EXPECT_EQ(r.constraint, Constraint::kDvd);
    // Raising the GOP beyond the disc's limit drops the constraint.
    EXPECT_EQ(model.Change(kGopList, 20), " ");
    // The change itself is accepted; it is the constraint that gives way.
    EXPECT_EQ(model.Record().constraint, Constraint::kOff);
}

TEST(EncoderPageModel, VcdRefusesAPalFrameAndChangesNothing) {
    EncoderPageModel model = Model(720, 576, 25.0);
    // Kept as a copy, so it still holds the old state when the refused call returns.
    const EncoderRecord before = model.Record();
    EXPECT_EQ(model.Constrain("vcd"), "Resolution/Frame Rate not within VCD specifications");
    EXPECT_EQ(model.Record(), before);
    EXPECT_FALSE(model.changed);
}

TEST(EncoderPageModel, VcdOnSifGivesConstantRateAndItsBuffer) {
    EncoderPageModel model = Model(352, 288, 25.0);
    EXPECT_EQ(model.Constrain("vcd"), "");
    const EncoderRecord& r = model.Record();
    EXPECT_EQ(r.mpeg, 1);
    EXPECT_EQ(r.peak, 1150000);
    EXPECT_FALSE(r.vbr);
    EXPECT_EQ(r.vbv_size, 20);
    EXPECT_EQ(r.gop, 12);
    EXPECT_EQ(r.constraint, Constraint::kVcd);
}

TEST(EncoderPageModel, RatesAreKeptWithinTheVersionAndEachOther) {
    EncoderPageModel model = Model(720, 576, 25.0);
    // The version goes first, since the limits checked next are those of MPEG 1. A value beyond a
    // limit is cut down to it and reported: 150000000 becomes 104000000.
    model.Change(kMpeg1Button, 1);
    EXPECT_EQ(model.Change(kPeakEdit, 150000000), "Max Bit Rate is 104000000 with MPEG 1");
    EXPECT_EQ(model.Record().peak, 104000000);
    EXPECT_EQ(model.Change(kSearchList, 20), "Maximum Search is 10 with MPEG 1");
    EXPECT_EQ(model.Change(kAspectList, 3), "No 2.21:1 DAR with MPEG 1");

    // A fresh model, because the first is now held to MPEG 1. Its average starts at 8000000, so a
    // peak of 5000000 pulls it down, and an average of 7000000 then pushes that peak up again.
    EncoderPageModel two = Model(720, 576, 25.0);
    two.Change(kPeakEdit, 5000000);
    EXPECT_EQ(two.Record().average, 5000000);  // a peak below the average lowers it
    two.Change(kAverageEdit, 7000000);
    EXPECT_EQ(two.Record().peak, 7000000);  // an average above the peak raises it
    EXPECT_EQ(two.Change(kPeakEdit, 90000000), "Bit Rate exceeds High Level limit");
    EXPECT_EQ(two.Record().level, kLevelHigh);
}

TEST(EncoderPageModel, GopAndReferenceDistanceFollowEachOther) {
    EncoderPageModel model = Model(720, 576, 25.0);
    model.Change(kGopList, 1);
    EXPECT_TRUE(model.Record().closed_gop);
    EXPECT_EQ(model.Record().p_distance, 1);
    // Opening the GOP needs more than one picture, so both length and distance rise from 1 to 2.
    model.Change(kOpenGopButton, 1);
    EXPECT_EQ(model.Record().gop, 2);
    EXPECT_EQ(model.Record().p_distance, 2);
    model.Change(kClosedGopButton, 1);
    // A distance of 3 does not fit the short GOP left by the steps above, which ends up at 4.
    model.Change(kPDistanceList, 3);
    EXPECT_EQ(model.Record().gop, 4);
}

TEST(EncoderPageModel, WritesTheDvdConstraintCodeToTheFilter) {
    ComPtr<IBaseFilter> filter = test::NewEncoder(CLSID_TalverneMpeg2Encoder);
    ComPtr<IGetSetParam> params;
    ASSERT_EQ(filter->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress()), S_OK);
    // No pin is connected to supply a picture size, so ids 6 and 7 set it before the model reads
    // the filter.
    ASSERT_EQ(params->SetParam(6, 720), S_OK);
    ASSERT_EQ(params->SetParam(7, 576), S_OK);
    EncoderPageModel model(params.Get());
    EXPECT_EQ(model.Constrain("dvd"), "");
    ASSERT_EQ(model.Write(), S_OK);
    LONG code = 0, value = 0, gop = 0, buffer = 0;
    params->GetParam(249, &code);
    params->GetParam(248, &value);
    params->GetParam(229, &gop);
    params->GetParam(243, &buffer);
    EXPECT_EQ(code, 401);
    EXPECT_EQ(value, 3920000);
    EXPECT_EQ(gop, 12);
    EXPECT_EQ(buffer, 112);
    // Read back, the record is the one written.
    EncoderPageModel again(params.Get());
    EXPECT_EQ(again.Record(), model.Record());
}

}  // namespace
}  // namespace fw::mpeg

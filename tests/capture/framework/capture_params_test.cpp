/*
 * Checks how the capture parameters depend on each other, with no device or graph. Each test
 * builds a parameter set on a host object, changes one parameter and reads the values, valid
 * lists, ranges and availability of others. A change can move, narrow or hide other parameters, so
 * the order of the calls within a test is part of what it checks. The host is declared before the
 * set that is given its address, so it also outlives it.
 */
#include "capture/framework/capture_params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "capture/framework/framework_param_set.h"
#include "platform/object/memory.h"

namespace fw::capture {
namespace {

using testing::FrameworkParamSet;
using testing::UnpackingHost;

// The list is returned in the parameter's own order, so comparisons with it check the order as
// well as the contents.
std::vector<LONG> Values(const CParamBase* parameter) {
    std::vector<LONG> values;
    EXPECT_EQ(parameter->GetValidValues(values), S_OK);
    return values;
}

// Returns the identifiers of the parameters that the change touched. The array is the caller's to
// free, so it is copied first; with no entries the result is empty, and freeing a null pointer
// does nothing.
std::vector<GUID> SetAndCollect(CParamBase* parameter, LONG value) {
    GUID* ids = nullptr;
    ULONG count = 0;
    EXPECT_EQ(parameter->SetValueAndCollect(value, &ids, &count), S_OK);
    std::vector<GUID> result(ids, ids + count);
    CoTaskMemFree(ids);
    return result;
}

bool Has(const std::vector<GUID>& ids, const GUID& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

TEST(CaptureParams, AFreshSetCapturesMjpegWithPcm) {
    UnpackingHost host;
    FrameworkParamSet set(&host);
    EXPECT_EQ(set.VideoEncodingFormat()->Value(), kVideoMjpeg);
    EXPECT_EQ(Values(set.VideoEncodingFormat()), (std::vector<LONG>{kVideoDv, kVideoMjpeg}));
    LONG minimum = 0, maximum = 0, step = -1;
    ASSERT_EQ(set.EncodingQuality()->GetRange(&minimum, &maximum, &step), S_OK);
    EXPECT_EQ(set.EncodingQuality()->Value(), 16);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 20);
    EXPECT_EQ(set.AudioEncodingFormat()->Value(), kAudioPcm);
    // 1536000 is 48000 samples a second x 16 bits x 2 channels.
    EXPECT_EQ(set.AudioBitrate()->Value(), 1536000);
    // Motion-JPEG is steered by quality and has no groups of pictures, and PCM has no channel
    // coding, so the parameters for these are hidden rather than merely fixed.
    for (const CParamBase* hidden : {set.MuxBitrate(), set.RateControl(), set.PeakBitrate(), set.VideoBitrate(),
                                     set.GopIPDistance(), set.ClosedGop(), set.GopLength(), set.AudioChannelCoding(),
                                     set.ColorFormat()})
        EXPECT_FALSE(hidden->IsAvailable()) << GuidToString(hidden->Id());
    EXPECT_TRUE(set.Resolution()->IsAvailable());
    EXPECT_EQ(set.Resolution()->Value(), PackResolution(720, 480));
    EXPECT_EQ(set.FrameFormat()->Value(), 0);
    host.divx = true;
    // A second set is built after the host's flag has changed; DivX then joins the end of the
    // list.
    FrameworkParamSet with_divx(&host);
    EXPECT_EQ(Values(with_divx.VideoEncodingFormat()), (std::vector<LONG>{kVideoDv, kVideoMjpeg, kVideoDivx}));
}

TEST(CaptureParams, AnMpegMultiplexBringsTheMpegParameters) {
    UnpackingHost host;
    FrameworkParamSet set(&host);
    const auto changed = SetAndCollect(set.MuxFormat(), kMuxMpeg2Program);
    // The parameter that was set comes first in the list, and a dependent one is named once even
    // if several rules touch it.
    EXPECT_EQ(changed.front(), PRMID_MuxFormat);
    EXPECT_EQ(std::count(changed.begin(), changed.end(), PRMID_VideoEncodingFormat), 1);
    for (const GUID& id : {PRMID_VideoBitrate, PRMID_MuxBitrate, PRMID_GopLength, PRMID_AudioBitrate})
        EXPECT_TRUE(Has(changed, id)) << GuidToString(id);
    EXPECT_EQ(set.VideoEncodingFormat()->Value(), kVideoMpeg2);
    for (const CParamBase* shown :
         {set.RateControl(), set.MuxBitrate(), set.VideoBitrate(), set.GopIPDistance(), set.ClosedGop(), set.GopLength()})
        EXPECT_TRUE(shown->IsAvailable()) << GuidToString(shown->Id());
    LONG minimum = 0, maximum = 0, step = 0;
    set.EncodingQuality()->GetRange(&minimum, &maximum, &step);
    // The quality scale depends on the format: 1 to 20 with the value 16 under Motion-JPEG becomes
    // a maximum of 5 with the value 0 here.
    EXPECT_EQ(maximum, 5);
    EXPECT_EQ(set.EncodingQuality()->Value(), 0);
}

TEST(CaptureParams, DvdUnderPalNarrowsSizesRatesAndGroups) {
    UnpackingHost host;
    FrameworkParamSet set(&host);
    // The standard is set first, then the multiplex and then the constraint, each narrowing what
    // the one before left: the sizes below are PAL's and the single sample rate is DVD's.
    ASSERT_EQ(set.VideoStandard()->SetValue(kPal, true), S_OK);
    ASSERT_EQ(set.MuxFormat()->SetValue(kMuxMpeg2Program, true), S_OK);
    ASSERT_EQ(set.FormatConstraint()->SetValue(kConstraintDvd, true), S_OK);
    EXPECT_EQ(Values(set.Resolution()), (std::vector<LONG>{PackResolution(720, 576), PackResolution(704, 576),
                                                          PackResolution(352, 576), PackResolution(352, 288)}));
    EXPECT_EQ(Values(set.AudioSampleRate()), std::vector<LONG>{48000});
    EXPECT_EQ(Values(set.AudioEncodingFormat()), (std::vector<LONG>{kAudioPcm, kAudioMp2}));
    EXPECT_EQ(set.AudioEncodingFormat()->Value(), kAudioPcm);
    // Each length is one more than a multiple of 3, and the longest is the one in force.
    EXPECT_EQ(Values(set.GopLength()), (std::vector<LONG>{4, 7, 10, 13}));
    EXPECT_EQ(set.GopLength()->Value(), 13);
    EXPECT_EQ(set.FrameRate()->Value(), 2);  // "25"

    ASSERT_EQ(set.AudioEncodingFormat()->SetValue(kAudioMp2, true), S_OK);
    EXPECT_EQ(Values(set.AudioChannelCoding()), (std::vector<LONG>{kCodingStereo, kCodingJoint}));
    // A distance of 1 means no B pictures, so no picture can refer across a group's border. The
    // group is then closed in any case, and the choice is fixed at 1.
    ASSERT_EQ(set.GopIPDistance()->SetValue(1, true), S_OK);
    EXPECT_EQ(Values(set.ClosedGop()), std::vector<LONG>{1});
    EXPECT_FALSE(set.ClosedGop()->IsAdjustable());
}

TEST(CaptureParams, BitRatesFollowEachOther) {
    UnpackingHost host;
    FrameworkParamSet set(&host);
    ASSERT_EQ(set.MuxFormat()->SetValue(kMuxMpeg2Program, true), S_OK);
    ASSERT_EQ(set.AudioEncodingFormat()->SetValue(kAudioMp2, true), S_OK);
    // The PCM rate snapped to the nearest layer-2 rate; pick the usual one.
    EXPECT_EQ(set.AudioBitrate()->Value(), 384000);
    ASSERT_EQ(set.AudioBitrate()->SetValue(224000, true), S_OK);

    // The multiplex keeps 5 percent for itself: 7000000 x 95 / 100 is 6650000, and taking off
    // 224000 for the sound leaves 6426000 for the video.
    const auto changed = SetAndCollect(set.MuxBitrate(), 7000000);
    EXPECT_EQ(set.VideoBitrate()->Value(), 6426000);
    EXPECT_TRUE(Has(changed, PRMID_MuxBitrate));
    EXPECT_TRUE(Has(changed, PRMID_VideoBitrate));

    // The peak rate takes part only under a variable rate; it starts at the top of its range.
    ASSERT_EQ(set.RateControl()->SetValue(kVbr, true), S_OK);
    LONG minimum = 0, maximum = 0, step = 0;
    set.PeakBitrate()->GetRange(&minimum, &maximum, &step);
    EXPECT_EQ(minimum, 2000000);
    EXPECT_EQ(maximum, 10000000);
    EXPECT_EQ(set.PeakBitrate()->Value(), 10000000);

    ASSERT_EQ(set.VideoBitrate()->SetValue(6000000, true), S_OK);
    // The video rate may not exceed the peak, so lowering the peak to 5000000 pulls the video down
    // from 6000000. The multiplex follows by the reverse sum: 5224000 x 100 / 95, cut to 5498947.
    ASSERT_EQ(set.PeakBitrate()->SetValue(5000000, true), S_OK);
    EXPECT_EQ(set.VideoBitrate()->Value(), 5000000);
    EXPECT_EQ(set.MuxBitrate()->Value(), (5000000 + 224000) * 100 / 95);
}

TEST(CaptureParams, HandheldDivxHidesTheSizeUntilAnotherConstraint) {
    UnpackingHost host;
    // Set before the set is built, so that DivX is among its formats and can be chosen below.
    host.divx = true;
    FrameworkParamSet set(&host);
    ASSERT_EQ(set.VideoEncodingFormat()->SetValue(kVideoDivx, true), S_OK);
    ASSERT_EQ(set.FormatConstraint()->SetValue(kConstraintHandheld, true), S_OK);
    EXPECT_FALSE(set.Resolution()->IsAvailable());
    // The size returns with a single valid value, and the current size moves to it, so the value
    // never lies outside its own list.
    ASSERT_EQ(set.FormatConstraint()->SetValue(kConstraintPortable, true), S_OK);
    EXPECT_TRUE(set.Resolution()->IsAvailable());
    EXPECT_EQ(Values(set.Resolution()), std::vector<LONG>{PackResolution(352, 240)});
    EXPECT_EQ(set.Resolution()->Value(), PackResolution(352, 240));
}

TEST(CaptureParams, ASizeReadsAsWidthByHeight) {
    UnpackingHost host;
    FrameworkParamSet set(&host);
    ASSERT_EQ(set.Resolution()->GetValueText(), "720x480");
    // Setting the size by text applies the same dependent rules as setting it by number, as the
    // change of frame format shows.
    EXPECT_EQ(set.Resolution()->SetValueText("352x240"), S_OK);
    EXPECT_EQ(set.Resolution()->Value(), PackResolution(352, 240));
    EXPECT_EQ(set.FrameFormat()->Value(), 1);  // 240 lines: progressive only
    // The text must be a complete width and height with nothing after it, and must also name a
    // size on the valid list: "352x241" is well formed but not offered.
    for (const char* refused : {"352x241", "352", "x240", "352x240 ", "0x0"})
        EXPECT_EQ(set.Resolution()->SetValueText(refused), E_FAIL) << refused;
}

}  // namespace
}  // namespace fw::capture

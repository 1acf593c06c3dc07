/*
 * Restricts the framework's capture parameters to what the card's encoder accepts and assembles
 * them into one set with its starting values. Two questions steer the bit rates: whether the
 * device has the full range, and whether the video is MPEG-2. OwnRule joins them, and where it is
 * false the framework's own limits apply. The parameters find each other through the set, so the
 * average bit rate can follow the peak, and the peak the rate control.
 */
#include "capture/devices/tivrel/tivrel_library.h"

#include <algorithm>

namespace fw::capture {
namespace {

// The cast is unchecked, so the parameters that call this must belong to a CTivrelParamSet. With
// MPEG-1, or with a device of full range, the result is false.
bool OwnRule(const CCaptureParamSet& set) {
    return !static_cast<const CTivrelParamSet&>(set).FullRange() &&
           ValueOf(set.VideoEncodingFormat()) == kVideoMpeg2;
}

}  // namespace

CTivrelMuxFormatParam::CTivrelMuxFormatParam(CCaptureParamSet* set, LONG value)
    : CMuxFormatParam(set, value) {
    SetValidValues({kMuxMpeg1System, kMuxMpeg2Program, kMuxMpegElementary});
}

CTivrelFormatConstraintParam::CTivrelFormatConstraintParam(CCaptureParamSet* set, LONG value)
    : CFormatConstraintParam(set, value) {
    SetValidValues({kConstraintNone, kConstraintVcd, kConstraintSvcd, kConstraintDvd});
}

CTivrelVideoEncodingFormatParam::CTivrelVideoEncodingFormatParam(CCaptureParamSet* set, LONG value)
    : CVideoEncodingFormatParam(set, value) {
    SetValidValues({kVideoMpeg1, kVideoMpeg2});
}

// MPEG-2 on the card's narrower encoder: 2300000 to 4200000, and at VBR never above the peak, which
// the card's driver refuses.
void CTivrelVideoBitrateParam::Revalidate() {
    if (!OwnRule(Set())) {
        CVideoBitrateParam::Revalidate();
        return;
    }
    constexpr LONG kLowest = 2300000, kHighest = 4200000;
    LONG highest = kHighest;
    // The peak counts only at VBR and while it is available. A peak of 3000000 lowers the ceiling
    // to 3000000, one of 6000000 leaves it at 4200000, and one of 1000000 is raised to 2300000, so
    // that the maximum never falls below the minimum.
    if (ValueOf(Set().RateControl()) == kVbr && Set().PeakBitrate() && Set().PeakBitrate()->IsAvailable())
        highest = std::clamp(ValueOf(Set().PeakBitrate()), kLowest, kHighest);
    SetAvailable(true);
    SetMinimum(kLowest);
    SetMaximum(highest);
    SetDefault(highest);
    // Each revalidation under this rule moves the value to the ceiling, replacing a lower one set
    // before.
    SetValue(highest, true);
}

void CTivrelPeakVideoBitrateParam::AttachDependencies() {
    CPeakVideoBitrateParam::AttachDependencies();
    // OwnRule depends on the encoding format, so a change between MPEG-1 and MPEG-2 has to reach
    // the peak as well.
    if (Set().VideoEncodingFormat())
        Set().VideoEncodingFormat()->AddDependent(this);
}

void CTivrelPeakVideoBitrateParam::Revalidate() {
    if (!OwnRule(Set())) {
        CPeakVideoBitrateParam::Revalidate();
        return;
    }
    // Without VBR there is no peak to keep. Marking it unavailable also tells the average bit
    // rate's Revalidate to ignore it.
    if (ValueOf(Set().RateControl()) != kVbr) {
        SetAvailable(false);
        return;
    }
    SetAvailable(true);
    SetMinimum(2300000);
    SetMaximum(6000000);
    SetDefault(6000000);
    // This starting peak lies above the average's limit of 4200000, so it restricts the average
    // only once it is set below that figure.
    SetValue(6000000, true);
}

CTivrelVcrInputParam::CTivrelVcrInputParam(CCaptureParamSet* set, LONG value) : CVcrInputParam(set, value) {
    SetAvailable(false);
}

CTivrelAudioEncodingFormatParam::CTivrelAudioEncodingFormatParam(CCaptureParamSet* set, LONG value)
    : CAudioEncodingFormatParam(set, value) {
    SetValidValues({kAudioMp2});
}

// Restores MPEG layer II as the single choice, default and value each time, without calling the
// base class, whose rule might offer other formats.
void CTivrelAudioEncodingFormatParam::Revalidate() {
    SetValidValues({kAudioMp2});
    SetDefault(kAudioMp2);
    SetValue(kAudioMp2, true);
}

CTivrelSceneDetectMethodParam::CTivrelSceneDetectMethodParam(CCaptureParamSet* set, LONG value)
    : CSceneDetectMethodParam(set, value) {
    // The value 1 is left out of the choices; 0 is the default here and also the starting value in
    // the set.
    SetValidValues({0, 2, 3, 4});
    SetDefault(0);
}

// The device pointer is stored before the first parameter is created, so FullRange already works
// for a parameter that asks during construction. The starting values belong together: NTSC with
// 720 by 480 pictures, an MPEG-2 program stream at a constant rate, and 16-bit stereo sound at
// 48000 samples a second.
CTivrelParamSet::CTivrelParamSet(CaptureParamHost* host, TivrelRangeSource* device)
    : CCaptureParamSet(host), _device(device) {
    AddParameter(Install(kVideoStandard, std::make_unique<CVideoStandardParam>(this, kNtsc)));
    AddParameter(Install(kMuxFormat, std::make_unique<CTivrelMuxFormatParam>(this, kMuxMpeg2Program)));
    AddParameter(
        Install(kFormatConstraint, std::make_unique<CTivrelFormatConstraintParam>(this, kConstraintNone)));
    AddParameter(Install(kMuxBitrate, std::make_unique<CMuxBitrateParam>(this, 6500000, 1000000, 10000000)));
    AddParameter(
        Install(kVideoEncodingFormat, std::make_unique<CTivrelVideoEncodingFormatParam>(this, kVideoMpeg2)));
    AddParameter(Install(kFrameRate, std::make_unique<CFramerateParam>(this, 3)));
    AddParameter(Install(kRateControl, std::make_unique<CRateControlModeParam>(this, kCbr)));
    AddParameter(Install(kEncodingQuality, std::make_unique<CVideoEncodingQualityParam>(this, 80, 1, 100)));
    AddParameter(Install(kResolution, std::make_unique<CCaptureSizeParam>(this, PackResolution(720, 480))));
    AddParameter(Install(kColorFormat, std::make_unique<CColorFormatParam>(this, 2)));
    AddParameter(Install(kFrameFormat, std::make_unique<CFrameFormatParam>(this, 0)));
    AddParameter(Install(kAspectRatio, std::make_unique<CAspectRatioParam>(this, 0)));
    AddParameter(
        Install(kVideoBitrate, std::make_unique<CTivrelVideoBitrateParam>(this, 6000000, 1000000, 10000000)));
    AddParameter(Install(kPeakBitrate,
                         std::make_unique<CTivrelPeakVideoBitrateParam>(this, 5000000, 800000, 8000000)));
    AddParameter(Install(kGopIPDistance, std::make_unique<CGopIPDistanceParam>(this, 3)));
    AddParameter(Install(kClosedGop, std::make_unique<CCloseGopParam>(this, 1)));
    AddParameter(Install(kGopLength, std::make_unique<CGopLengthParam>(this, 13)));
    AddParameter(Install(kPrefilter, std::make_unique<CPrefilterParam>(this, 0)));
    AddParameter(Install(kVcrInput, std::make_unique<CTivrelVcrInputParam>(this, 0)));
    AddParameter(
        Install(kAudioEncodingFormat, std::make_unique<CTivrelAudioEncodingFormatParam>(this, kAudioMp2)));
    AddParameter(Install(kAudioChannels, std::make_unique<CAudioChannelParam>(this, 2)));
    AddParameter(Install(kAudioSampleSize, std::make_unique<CAudioSampleSizeParam>(this, 16)));
    AddParameter(Install(kAudioChannelCoding, std::make_unique<CAudioCodingModeParam>(this, kCodingStereo)));
    AddParameter(Install(kAudioSampleRate, std::make_unique<CAudioSampleRateParam>(this, 48000)));
    AddParameter(Install(kAudioBitrate, std::make_unique<CAudioBitrateParam>(this, 224000)));
    AddParameter(Install(kTunerModeMask, std::make_unique<CTVTunerModeTypeParam>(this, 0)));
    AddParameter(Install(kSceneDetection, std::make_unique<CTivrelSceneDetectMethodParam>(this, 0)));
    AddParameter(Install(kOutputType, std::make_unique<COutputTypeParam>(this, 0)));
    // Comes after the last Install, because parameters look up others through the set and would
    // miss one added later.
    FinishConstruction();
}

}  // namespace fw::capture

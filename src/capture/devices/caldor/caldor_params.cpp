// The TV receiver's parameter set and its own parameter classes.

#include "capture/devices/caldor/caldor_library.h"
#include "capture/framework/card_capture.h"

namespace fw::capture {
namespace {

// Shortens the size lists below; constexpr lets the packing be done at compile time.
constexpr LONG R(LONG width, LONG height) {
    return PackResolution(width, height);
}

}  // namespace

CCaldorCaptureSizeParam::CCaldorCaptureSizeParam(CCaptureParamSet* set, LONG value)
    : CCaptureSizeParam(set, value) {
    // The first five sizes have 288 or 576 lines and the last five 240 or 480, for the two
    // families of video standards. The base class has already been given value, but it is set
    // again once this device's own list is in place.
    SetValidValues({R(352, 288), R(352, 576), R(480, 576), R(704, 576), R(720, 576), R(352, 240), R(352, 480),
                    R(480, 480), R(704, 480), R(720, 480)});
    SetValue(value, false);
}

void CCaldorCaptureSizeParam::Revalidate() {
    // The rule is shared with other cards; kReceiver selects the variant for this device.
    DeriveCardCaptureSize(*this, Set(), CardSizeRule::kReceiver);
}

CCaldorColorFormatParam::CCaldorColorFormatParam(CCaptureParamSet* set, LONG value)
    : CColorFormatParam(set, value) {
    SetValidValues({6});
    SetValue(value, false);
}

void CCaldorColorFormatParam::Revalidate() {
    // The list has one entry, so the only value left to snap to is 6, whatever was stored before.
    SetValidValues({6});
    SnapToValidValue();
}

CCaldorAudioEncodingFormatParam::CCaldorAudioEncodingFormatParam(CCaptureParamSet* set, LONG value)
    : CAudioEncodingFormatParam(set, value) {
    // The set's starting value, MP2, must stay in this list.
    SetValidValues({kAudioPcm, kAudioMp2, kAudioMp3});
    SetValue(value, false);
}

void CCaldorAudioEncodingFormatParam::Revalidate() {
    DeriveCardAudioFormats(*this, Set());
}

CCaldorSceneDetectMethodParam::CCaldorSceneDetectMethodParam(CCaptureParamSet* set, LONG value)
    : CSceneDetectMethodParam(set, value) {
    // The value 1 is left out on purpose of the list, and the default is 2. The parameter set
    // passes 0 as the starting value, so the start and the default differ.
    SetValidValues({0, 2, 3, 4});
    SetDefault(2);
    SetValue(value, false);
}

CCaptureCaldorParamSet::CCaptureCaldorParamSet(CaptureParamHost* host) : CCaptureParamSet(host) {
    // The starting values fit together: NTSC goes with the 720 by 480 size below. AVI with DV
    // encoding leads BuildCaptureGraph to PrepareDvAviCapture as long as no format constraint
    // applies.
    AddParameter(Install(kVideoStandard, std::make_unique<CVideoStandardParam>(this, kNtsc)));
    AddParameter(Install(kMuxFormat, std::make_unique<CMuxFormatParam>(this, kMuxAvi)));
    AddParameter(Install(kFormatConstraint, std::make_unique<CFormatConstraintParam>(this, kConstraintNone)));
    // The three numbers are the starting value, the minimum and the maximum. Video at 6000000 plus
    // sound at 224000 makes 6224000, which stays under this total of 6500000. Keep that in mind
    // when changing one of them.
    AddParameter(Install(kMuxBitrate, std::make_unique<CMuxBitrateParam>(this, 6500000, 1000000, 10000000)));
    AddParameter(Install(kVideoEncodingFormat, std::make_unique<CVideoEncodingFormatParam>(this, kVideoDv)));
    AddParameter(Install(kFrameRate, std::make_unique<CFramerateParam>(this, 3)));
    AddParameter(Install(kRateControl, std::make_unique<CRateControlModeParam>(this, kCbr)));
    // The peak starts above the video bitrate of 6000000 and has the same limits.
    AddParameter(
        Install(kPeakBitrate, std::make_unique<CPeakVideoBitrateParam>(this, 8200000, 1000000, 10000000)));
    AddParameter(
        Install(kVideoBitrate, std::make_unique<CVideoBitrateParam>(this, 6000000, 1000000, 10000000)));
    AddParameter(Install(kEncodingQuality, std::make_unique<CVideoEncodingQualityParam>(this, 80, 1, 100)));
    AddParameter(Install(kResolution, std::make_unique<CCaldorCaptureSizeParam>(this, R(720, 480))));
    AddParameter(Install(kColorFormat, std::make_unique<CCaldorColorFormatParam>(this, 6)));
    AddParameter(Install(kFrameFormat, std::make_unique<CFrameFormatParam>(this, 0)));
    AddParameter(Install(kAspectRatio, std::make_unique<CAspectRatioParam>(this, 0)));
    AddParameter(Install(kGopLength, std::make_unique<CGopLengthParam>(this, 13)));
    AddParameter(Install(kGopIPDistance, std::make_unique<CGopIPDistanceParam>(this, 3)));
    AddParameter(Install(kClosedGop, std::make_unique<CCloseGopParam>(this, 1)));
    AddParameter(
        Install(kAudioEncodingFormat, std::make_unique<CCaldorAudioEncodingFormatParam>(this, kAudioMp2)));
    AddParameter(Install(kAudioChannels, std::make_unique<CAudioChannelParam>(this, 2)));
    AddParameter(Install(kAudioSampleSize, std::make_unique<CAudioSampleSizeParam>(this, 16)));
    AddParameter(Install(kAudioChannelCoding, std::make_unique<CAudioCodingModeParam>(this, kCodingStereo)));
    // The receiver delivers 32000, so this starting value makes SetAudioSampleRate turn the
    // resampler on.
    AddParameter(Install(kAudioSampleRate, std::make_unique<CAudioSampleRateParam>(this, 48000)));
    AddParameter(Install(kAudioBitrate, std::make_unique<CAudioBitrateParam>(this, 224000)));
    AddParameter(Install(kTunerModeMask, std::make_unique<CTVTunerModeTypeParam>(this, 0)));
    AddParameter(Install(kSceneDetection, std::make_unique<CCaldorSceneDetectMethodParam>(this, 0)));
    AddParameter(Install(kOutputType, std::make_unique<COutputTypeParam>(this, 0)));
    // Comes last, when all parameters are in the set.
    FinishConstruction();
}

}  // namespace fw::capture

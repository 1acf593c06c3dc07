#include "capture/devices/zoran/zoran_library.h"

namespace fw::capture {

CZoranMuxFormatParam::CZoranMuxFormatParam(CCaptureParamSet* set, LONG value) : CMuxFormatParam(set, value) {
    SetValidValues({kMuxAvi});
}

CZoranFormatConstraintParam::CZoranFormatConstraintParam(CCaptureParamSet* set, LONG value)
    : CFormatConstraintParam(set, value) {
    SetValidValues({kConstraintNone});
}

CZoranVideoEncodingFormatParam::CZoranVideoEncodingFormatParam(CCaptureParamSet* set, LONG value)
    : CVideoEncodingFormatParam(set, value) {
    SetValidValues({kVideoMjpeg});
}

void CZoranVideoEncodingFormatParam::Revalidate() {
    SetValidValues({kVideoMjpeg});
    SetDefault(kVideoMjpeg);
    SnapToValidValue();
}

CZoranCaptureSizeParam::CZoranCaptureSizeParam(CCaptureParamSet* set, LONG value)
    : CCaptureSizeParam(set, value) {
    SetValidValues({PackResolution(240, 180), PackResolution(352, 240), PackResolution(352, 288)});
}

void CZoranCaptureSizeParam::AttachDependencies() {
    if (Set().VideoStandard())
        Set().VideoStandard()->AddDependent(this);
}

// 240x180 and the standard's larger size; the value moves to the nearest valid one (the earlier on a
// tie), and the default stays while it is still valid.
void CZoranCaptureSizeParam::Revalidate() {
    const std::vector<LONG> sizes = {PackResolution(240, 180), ValueOf(Set().VideoStandard()) == kNtsc
                                                                   ? PackResolution(320, 240)
                                                                   : PackResolution(352, 288)};
    const LONG current = Value();
    LONG nearest = sizes.front();
    for (LONG size : sizes)
        if (std::llabs(static_cast<long long>(size) - current) <
            std::llabs(static_cast<long long>(nearest) - current))
            nearest = size;
    const bool default_valid = std::find(sizes.begin(), sizes.end(), Default()) != sizes.end();
    SetValidValues(sizes);
    SetValue(nearest, true);
    if (!default_valid)
        SetDefault(nearest);
}

void CZoranVideoEncodingQualityParam::AttachDependencies() {
    if (Set().Resolution())
        Set().Resolution()->AddDependent(this);
}

void CZoranVideoEncodingQualityParam::Revalidate() {
    const bool large = ResolutionHeight(ValueOf(Set().Resolution())) > 180;
    SetAvailable(true);
    SetMinimum(0);
    SetMaximum(large ? 100 : 60);
    SetDefault(large ? 95 : 60);
    SetValue(Default(), true);
    ClampToRange();
}

CZoranAudioSampleRateParam::CZoranAudioSampleRateParam(CCaptureParamSet* set, LONG value)
    : CAudioSampleRateParam(set, value) {
    SetValidValues({44100});
    SetDefault(44100);
}

CZoranSceneDetectMethodParam::CZoranSceneDetectMethodParam(CCaptureParamSet* set, LONG value)
    : CSceneDetectMethodParam(set, value) {
    SetValidValues({0, 2, 3, 4});
    SetDefault(0);
}

CZoranOutputTypeParam::CZoranOutputTypeParam(CCaptureParamSet* set, LONG value)
    : COutputTypeParam(set, value) {
    SetValidValues({0});
    SetDefault(0);
}

CCaptureZoranParamSet::CCaptureZoranParamSet(CaptureParamHost* host) : CCaptureParamSet(host) {
    AddParameter(Install(kVideoStandard, std::make_unique<CVideoStandardParam>(this, kNtsc)));
    AddParameter(Install(kMuxFormat, std::make_unique<CZoranMuxFormatParam>(this, kMuxAvi)));
    AddParameter(
        Install(kFormatConstraint, std::make_unique<CZoranFormatConstraintParam>(this, kConstraintNone)));
    AddParameter(Install(kMuxBitrate, std::make_unique<CMuxBitrateParam>(this, 6500000, 1000000, 10000000)));
    AddParameter(
        Install(kVideoEncodingFormat, std::make_unique<CZoranVideoEncodingFormatParam>(this, kVideoMjpeg)));
    AddParameter(Install(kFrameRate, std::make_unique<CFramerateParam>(this, 3)));
    AddParameter(Install(kRateControl, std::make_unique<CRateControlModeParam>(this, kCbr)));
    AddParameter(
        Install(kEncodingQuality, std::make_unique<CZoranVideoEncodingQualityParam>(this, 60, 0, 100)));
    AddParameter(
        Install(kPeakBitrate, std::make_unique<CPeakVideoBitrateParam>(this, 8200000, 1000000, 10000000)));
    AddParameter(
        Install(kVideoBitrate, std::make_unique<CVideoBitrateParam>(this, 6000000, 1000000, 10000000)));
    AddParameter(
        Install(kResolution, std::make_unique<CZoranCaptureSizeParam>(this, PackResolution(240, 180))));
    AddParameter(Install(kColorFormat, std::make_unique<CColorFormatParam>(this, 2)));
    AddParameter(Install(kFrameFormat, std::make_unique<CFrameFormatParam>(this, 0)));
    AddParameter(Install(kAspectRatio, std::make_unique<CAspectRatioParam>(this, 0)));
    AddParameter(Install(kGopLength, std::make_unique<CGopLengthParam>(this, 13)));
    AddParameter(Install(kGopIPDistance, std::make_unique<CGopIPDistanceParam>(this, 3)));
    AddParameter(Install(kClosedGop, std::make_unique<CCloseGopParam>(this, 1)));
    AddParameter(Install(kAudioEncodingFormat, std::make_unique<CAudioEncodingFormatParam>(this, kAudioPcm)));
    AddParameter(Install(kAudioChannels, std::make_unique<CAudioChannelParam>(this, 2)));
    AddParameter(Install(kAudioSampleSize, std::make_unique<CAudioSampleSizeParam>(this, 16)));
    AddParameter(Install(kAudioChannelCoding, std::make_unique<CAudioCodingModeParam>(this, kCodingStereo)));
    AddParameter(Install(kAudioSampleRate, std::make_unique<CZoranAudioSampleRateParam>(this, 44100)));
    AddParameter(Install(kAudioBitrate, std::make_unique<CAudioBitrateParam>(this, 224000)));
    AddParameter(Install(kSceneDetection, std::make_unique<CZoranSceneDetectMethodParam>(this, 0)));
    AddParameter(Install(kOutputType, std::make_unique<CZoranOutputTypeParam>(this, 0)));
    FinishConstruction();
}

}  // namespace fw::capture

// The Lumo TV card's parameter set: the framework's parameters with the lists the card starts from.

#include "capture/devices/lumo/lumo_library.h"

namespace fw::capture {
namespace {

// Builds the Lumo card's parameter set by giving the framework's parameter classes the value lists
// the card starts from. A constructor with its own list installs that list and then sets its
// starting value, and the set's constructor creates the parameters, installs them in their slots
// and adds them one by one. FinishConstruction runs last, when all of them are in place. The
// helper packs a width and height into the single LONG in which sizes are stored.
constexpr LONG R(LONG width, LONG height) {
    return PackResolution(width, height);
}

}  // namespace

CLumoMuxFormatParam::CLumoMuxFormatParam(CCaptureParamSet* set, LONG value) : CMuxFormatParam(set, value) {
    SetValidValues({kMuxAvi, kMuxMpeg1System, kMuxMpeg2Program});
    // The base constructor got the value before this list was installed, so it is set again
    // against the new list. The other list classes here follow the same order.
    SetValue(value, false);
}

CLumoFormatConstraintParam::CLumoFormatConstraintParam(CCaptureParamSet* set, LONG value)
    : CFormatConstraintParam(set, value) {
    SetValidValues({kConstraintNone, kConstraintVcd, kConstraintSvcd, kConstraintDvd});
    SetValue(value, false);
}

CLumoVideoEncodingFormatParam::CLumoVideoEncodingFormatParam(CCaptureParamSet* set, LONG value)
    : CVideoEncodingFormatParam(set, value) {
    SetValidValues({kVideoMjpeg, kVideoDv, kVideoMpeg1, kVideoMpeg2});
    SetValue(value, false);
}

CLumoCaptureSizeParam::CLumoCaptureSizeParam(CCaptureParamSet* set, LONG value)
    : CCaptureSizeParam(set, value) {
    // Four pairs of sizes, each with an NTSC and a PAL height: 240 and 288 lines, or 480 and 576.
    // A size added for one standard needs its partner for the other.
    SetValidValues({R(352, 240), R(352, 288), R(352, 480), R(352, 576), R(480, 480), R(480, 576), R(720, 480),
                    R(720, 576)});
    SetValue(value, false);
}

CLumoColorFormatParam::CLumoColorFormatParam(CCaptureParamSet* set, LONG value)
    : CColorFormatParam(set, value) {
    // The set starts this parameter at 6, so 6 has to stay in the list.
    SetValidValues({0, 2, 6, 7, 4, 8});
    SetValue(value, false);
}

CLumoSceneDetectMethodParam::CLumoSceneDetectMethodParam(CCaptureParamSet* set, LONG value)
    : CSceneDetectMethodParam(set, value) {
    SetValidValues({0, 2, 3, 4});
    // The default is fixed at 0 and does not follow the value passed in.
    SetDefault(0);
    SetValue(value, false);
}

CCaptureLumoParamSet::CCaptureLumoParamSet(CaptureParamHost* host) : CCaptureParamSet(host) {
    // Each parameter gets `this` while the set is still being filled, so its constructor cannot
    // count on parameters added further down. The unique_ptr hands ownership to Install.
    AddParameter(Install(kVideoStandard, std::make_unique<CLumoVideoStandardParam>(this, kNtsc)));
    AddParameter(Install(kMuxFormat, std::make_unique<CLumoMuxFormatParam>(this, kMuxMpeg2Program)));
    AddParameter(
        Install(kFormatConstraint, std::make_unique<CLumoFormatConstraintParam>(this, kConstraintNone)));
    // The numbers are the start, the lowest and the highest value. The starting video rate of
    // 6000000 plus the sound bitrate of 224000 makes 6224000, which fits below this 6500000.
    AddParameter(Install(kMuxBitrate, std::make_unique<CMuxBitrateParam>(this, 6500000, 1000000, 10000000)));
    AddParameter(
        Install(kVideoEncodingFormat, std::make_unique<CLumoVideoEncodingFormatParam>(this, kVideoMjpeg)));
    AddParameter(Install(kFrameRate, std::make_unique<CFramerateParam>(this, 3)));
    AddParameter(Install(kRateControl, std::make_unique<CRateControlModeParam>(this, kCbr)));
    AddParameter(
        Install(kPeakBitrate, std::make_unique<CPeakVideoBitrateParam>(this, 8200000, 1000000, 10000000)));
    AddParameter(
        Install(kVideoBitrate, std::make_unique<CVideoBitrateParam>(this, 6000000, 1000000, 10000000)));
    AddParameter(Install(kEncodingQuality, std::make_unique<CVideoEncodingQualityParam>(this, 80, 1, 100)));
    AddParameter(Install(kResolution, std::make_unique<CLumoCaptureSizeParam>(this, R(720, 480))));
    AddParameter(Install(kColorFormat, std::make_unique<CLumoColorFormatParam>(this, 6)));
    AddParameter(Install(kFrameFormat, std::make_unique<CFrameFormatParam>(this, 0)));
    AddParameter(Install(kAspectRatio, std::make_unique<CAspectRatioParam>(this, 0)));
    // With a length of 13 and a distance of 3, the reference frames fall at 0, 3, 6, 9 and 12. The
    // group thus ends on a reference frame, which suits the closed groups chosen below.
    AddParameter(Install(kGopLength, std::make_unique<CGopLengthParam>(this, 13)));
    AddParameter(Install(kGopIPDistance, std::make_unique<CGopIPDistanceParam>(this, 3)));
    AddParameter(Install(kClosedGop, std::make_unique<CCloseGopParam>(this, 1)));
    AddParameter(Install(kAudioEncodingFormat, std::make_unique<CAudioEncodingFormatParam>(this, kAudioPcm)));
    AddParameter(Install(kAudioChannels, std::make_unique<CAudioChannelParam>(this, 2)));
    AddParameter(Install(kAudioSampleSize, std::make_unique<CAudioSampleSizeParam>(this, 16)));
    AddParameter(Install(kAudioChannelCoding, std::make_unique<CAudioCodingModeParam>(this, kCodingStereo)));
    AddParameter(Install(kAudioSampleRate, std::make_unique<CAudioSampleRateParam>(this, 48000)));
    AddParameter(Install(kAudioBitrate, std::make_unique<CAudioBitrateParam>(this, 224000)));
    AddParameter(Install(kTunerModeMask, std::make_unique<CTVTunerModeTypeParam>(this, 0)));
    AddParameter(Install(kSceneDetection, std::make_unique<CLumoSceneDetectMethodParam>(this, 0)));
    AddParameter(Install(kOutputType, std::make_unique<COutputTypeParam>(this, 0)));
    FinishConstruction();
}

}  // namespace fw::capture

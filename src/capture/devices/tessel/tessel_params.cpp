// The Tessel devices' parameter set: the quality scales by processor, the capture sizes of the family.

#include "capture/devices/tessel/tessel_library.h"
#include "capture/framework/card_capture.h"
#include "capture/framework/cpu_probe.h"

namespace fw::capture {
namespace {

// Packs both sides of a picture into the one LONG that the size parameter stores; constexpr lets
// the lists below be built from constants.
constexpr LONG R(LONG width, LONG height) {
    return PackResolution(width, height);
}

}  // namespace

// Works out the scale anew from the current encoding and the processor. Each encoding has its own
// steps, so a value chosen under one means nothing under another and is replaced by the new
// default.
void CTesselVideoEncodingQualityParam::Revalidate() {
    const int vendor = CapturerCpuProbe::VendorClass();
    const LONGLONG clock = CapturerCpuProbe::ClockMhz();
    // Whole numbers make "above 2799" the same as the "at least 2800" in ProfileResourceIds, and
    // the two should change together. Class 0 at 2500 is fast for DV but not for MPEG-2, giving
    // maxima of 43 and 1.
    const bool fast_dv = (vendor == 1 && clock > 2799) || vendor == 2 || (vendor == 0 && clock > 2399);
    const bool fast_mpeg2 = (vendor == 1 && clock > 2799) || vendor == 2 || (vendor == 0 && clock > 2599);
    const bool slow_mjpeg = vendor == 1 && clock < 1800;
    LONG minimum = 0, maximum = 0, default_value = 0;
    switch (ValueOf(Set().VideoEncodingFormat())) {
        // The one scale that starts at 1. Class 1 at 1700 gets 1 to 16 with default 10; at 1800 it
        // already gets 1 to 20 with default 16.
        case kVideoMjpeg:
            minimum = 1;
            maximum = slow_mjpeg ? 16 : 20;
            default_value = slow_mjpeg ? 10 : 16;
            break;
        case kVideoDv:
            maximum = fast_dv ? 43 : 30;
            default_value = fast_dv ? 25 : 20;
            break;
        case kVideoMpeg1:
            maximum = 7;
            default_value = 2;
            break;
        // Minimum and default keep their initial 0, so only the top of the scale depends on the
        // processor.
        case kVideoMpeg2:
            maximum = fast_mpeg2 ? 5 : 1;
            break;
        // Other encodings have no quality scale. The parameter is switched off, and its value
        // returns to the default of the range it last had.
        default:
            SetAvailable(false);
            SetValue(Default(), true);
            ClampToRange();
            return;
    }
    SetAvailable(true);
    // The limits and the default go in before the value, so that the value is judged against the
    // new range and not the previous encoding's.
    SetMaximum(maximum);
    SetMinimum(minimum);
    SetDefault(default_value);
    SetValue(Default(), true);
    ClampToRange();
}

CTesselCaptureSizeParam::CTesselCaptureSizeParam(CCaptureParamSet* set, LONG value)
    : CCaptureSizeParam(set, value) {
    // The value is set again after the list, because the base constructor received it before these
    // sizes were known.
    SetValidValues({R(320, 240), R(352, 288), R(352, 240), R(640, 480), R(720, 480), R(720, 576)});
    SetValue(value, false);
}

void CTesselCaptureSizeParam::Revalidate() {
    DeriveCardCaptureSize(*this, Set(), CardSizeRule::kUsbChip);
}

CTesselColorFormatParam::CTesselColorFormatParam(CCaptureParamSet* set, LONG value)
    : CColorFormatParam(set, value) {
    SetValidValues({5, 6});
    SetDefault(6);
    SetValue(value, false);
}

CTesselSceneDetectMethodParam::CTesselSceneDetectMethodParam(CCaptureParamSet* set, LONG value)
    : CSceneDetectMethodParam(set, value) {
    // The list leaves out 1. The set below starts this parameter at 0, although its default is 2.
    SetValidValues({0, 2, 3, 4});
    SetDefault(2);
    SetValue(value, false);
}

// Each parameter is built with a pointer to the set, installed in its slot and then added.
// Parameters look one another up through the set, as the quality scale does with the encoding.
CCaptureTesselParamSet::CCaptureTesselParamSet(CaptureParamHost* host) : CCaptureParamSet(host) {
    AddParameter(Install(kVideoStandard, std::make_unique<CVideoStandardParam>(this, kNtsc)));
    AddParameter(Install(kMuxFormat, std::make_unique<CMuxFormatParam>(this, kMuxAvi)));
    AddParameter(Install(kFormatConstraint, std::make_unique<CFormatConstraintParam>(this, kConstraintNone)));
    // Leaves room for the starting streams: 6000000 for video and 224000 for audio make 6224000,
    // below the 6500000 here.
    AddParameter(Install(kMuxBitrate, std::make_unique<CMuxBitrateParam>(this, 6500000, 1000000, 10000000)));
    AddParameter(Install(kVideoEncodingFormat, std::make_unique<CVideoEncodingFormatParam>(this, kVideoDv)));
    AddParameter(Install(kFrameRate, std::make_unique<CFramerateParam>(this, 3)));
    AddParameter(Install(kRateControl, std::make_unique<CRateControlModeParam>(this, kCbr)));
    AddParameter(
        Install(kPeakBitrate, std::make_unique<CPeakVideoBitrateParam>(this, 8200000, 1000000, 10000000)));
    AddParameter(
        Install(kVideoBitrate, std::make_unique<CVideoBitrateParam>(this, 6000000, 1000000, 10000000)));
    // The zeros only hold the place: Revalidate fills in the scale, which for the initial DV
    // encoding means a default of 25 or 20.
    AddParameter(
        Install(kEncodingQuality, std::make_unique<CTesselVideoEncodingQualityParam>(this, 0, 0, 0)));
    AddParameter(Install(kResolution, std::make_unique<CTesselCaptureSizeParam>(this, R(640, 480))));
    AddParameter(Install(kColorFormat, std::make_unique<CTesselColorFormatParam>(this, 6)));
    AddParameter(Install(kFrameFormat, std::make_unique<CFrameFormatParam>(this, 0)));
    AddParameter(Install(kAspectRatio, std::make_unique<CAspectRatioParam>(this, 0)));
    AddParameter(Install(kGopLength, std::make_unique<CGopLengthParam>(this, 13)));
    AddParameter(Install(kGopIPDistance, std::make_unique<CGopIPDistanceParam>(this, 3)));
    AddParameter(Install(kClosedGop, std::make_unique<CCloseGopParam>(this, 1)));
    AddParameter(Install(kAudioEncodingFormat, std::make_unique<CAudioEncodingFormatParam>(this, kAudioPcm)));
    AddParameter(Install(kAudioChannels, std::make_unique<CAudioChannelParam>(this, 2)));
    AddParameter(Install(kAudioSampleSize, std::make_unique<CAudioSampleSizeParam>(this, 16)));
    AddParameter(Install(kAudioChannelCoding, std::make_unique<CAudioCodingModeParam>(this, kCodingStereo)));
    // 48000 is also the one rate that SetAudioSampleRate programs into the device.
    AddParameter(Install(kAudioSampleRate, std::make_unique<CAudioSampleRateParam>(this, 48000)));
    AddParameter(Install(kAudioBitrate, std::make_unique<CAudioBitrateParam>(this, 224000)));
    AddParameter(Install(kSceneDetection, std::make_unique<CTesselSceneDetectMethodParam>(this, 0)));
    AddParameter(Install(kOutputType, std::make_unique<COutputTypeParam>(this, 0)));
    // Comes last, since a parameter that depends on another needs the whole set in place.
    FinishConstruction();
}

}  // namespace fw::capture

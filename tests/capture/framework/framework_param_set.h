/*
 * Lets tests build a complete capture parameter set without a capture device. The set's
 * constructor creates each parameter with a start value, installs it under its key, adds it to the
 * list and then closes the construction. The host answers what the set asks of its surroundings.
 * The set gets a raw pointer to that host, so a test declares the host first and lets it outlive
 * the set.
 */
#pragma once

// A capture set built as the framework's catalogue constructs it, in its registration order, with a
// host whose resolutions unpack as the capturer's do.

#include <memory>

#include "capture/framework/capture_params.h"
#include "common/interfaces/capture.h"

namespace fw::capture::testing {

class UnpackingHost : public CaptureParamHost {
public:
    // False unless a test sets it, so a set on a fresh host is told that there is no DivX capture.
    bool divx = false;
    bool IsDivxCaptureAvailable() override { return divx; }
    // The value packed as PackResolution(720, 480) below comes back as width 720 and height 480.
    void GetResolutionValues(LONG value, LONG* width, LONG* height) override {
        *width = ResolutionWidth(value);
        *height = ResolutionHeight(value);
    }
    // Clears the list instead of leaving it alone, so entries the caller already had do not
    // survive.
    void LookUpSizeFormats(LONG, std::vector<LONG>& formats) override { formats.clear(); }
    void FilterBySizeFormats(std::vector<LONG>& sizes) override { sizes.clear(); }
};

class FrameworkParamSet : public CCaptureParamSet {
public:
    // Install takes ownership through the unique_ptr, and its result is what joins the list. The
    // order of these calls is the order of the list. Start values need not last: the set is built
    // with kVideoDv for an AVI file, yet a fresh set writes MJPEG, because the parameters adjust
    // to one another.
    explicit FrameworkParamSet(CaptureParamHost* host) : CCaptureParamSet(host) {
        AddParameter(Install(kVideoStandard, std::make_unique<CVideoStandardParam>(this, kNtsc)));
        AddParameter(Install(kMuxFormat, std::make_unique<CMuxFormatParam>(this, kMuxAvi)));
        AddParameter(Install(kFormatConstraint, std::make_unique<CFormatConstraintParam>(this, kConstraintNone)));
        AddParameter(Install(kMuxBitrate, std::make_unique<CMuxBitrateParam>(this, 6500000, 1000000, 10000000)));
        AddParameter(Install(kVideoEncodingFormat, std::make_unique<CVideoEncodingFormatParam>(this, kVideoDv)));
        AddParameter(Install(kFrameRate, std::make_unique<CFramerateParam>(this, 3)));
        AddParameter(Install(kRateControl, std::make_unique<CRateControlModeParam>(this, kCbr)));
        AddParameter(Install(kPeakBitrate, std::make_unique<CPeakVideoBitrateParam>(this, 8200000, 1000000, 10000000)));
        AddParameter(Install(kVideoBitrate, std::make_unique<CVideoBitrateParam>(this, 6000000, 1000000, 10000000)));
        AddParameter(Install(kEncodingQuality, std::make_unique<CVideoEncodingQualityParam>(this, 80, 1, 100)));
        AddParameter(Install(kResolution, std::make_unique<CCaptureSizeParam>(this, PackResolution(720, 480))));
        AddParameter(Install(kColorFormat, std::make_unique<CColorFormatParam>(this, 6)));
        AddParameter(Install(kFrameFormat, std::make_unique<CFrameFormatParam>(this, 0)));
        AddParameter(Install(kAspectRatio, std::make_unique<CAspectRatioParam>(this, 0)));
        AddParameter(Install(kGopLength, std::make_unique<CGopLengthParam>(this, 13)));
        AddParameter(Install(kGopIPDistance, std::make_unique<CGopIPDistanceParam>(this, 3)));
        AddParameter(Install(kClosedGop, std::make_unique<CCloseGopParam>(this, 1)));
        AddParameter(Install(kAudioEncodingFormat, std::make_unique<CAudioEncodingFormatParam>(this, kAudioMp2)));
        AddParameter(Install(kAudioChannels, std::make_unique<CAudioChannelParam>(this, 2)));
        AddParameter(Install(kAudioSampleSize, std::make_unique<CAudioSampleSizeParam>(this, 16)));
        AddParameter(Install(kAudioChannelCoding, std::make_unique<CAudioCodingModeParam>(this, kCodingStereo)));
        AddParameter(Install(kAudioSampleRate, std::make_unique<CAudioSampleRateParam>(this, 48000)));
        AddParameter(Install(kAudioBitrate, std::make_unique<CAudioBitrateParam>(this, 224000)));
        AddParameter(Install(kTunerModeMask, std::make_unique<CTVTunerModeTypeParam>(this, 0)));
        AddParameter(Install(kSceneDetection, std::make_unique<CSceneDetectMethodParam>(this, 0)));
        AddParameter(Install(kOutputType, std::make_unique<COutputTypeParam>(this, 0)));
        // Has to come last, when the parameters that depend on one another are all in the list.
        FinishConstruction();
    }
};

}  // namespace fw::capture::testing

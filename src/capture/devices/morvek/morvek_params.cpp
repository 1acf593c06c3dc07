/*
 * Keeps the capture settings within what the box's encoder takes. The parameter set creates one
 * object per setting, and several of them narrow their values in Revalidate from the current
 * values of others: format constraint, multiplex format, video standard and, for the video bit
 * rates, the box model. The limits are set first, and the current value is then clamped or snapped
 * to them. The capturer later turns the results into the box's encoder record.
 */
#include "capture/devices/morvek/morvek_library.h"

namespace fw::capture {
namespace {

// The sizes the box has a picture size code for. 704 wide has none: it is never offered.
const std::vector<LONG> kBoxSizes = {
    PackResolution(352, 240), PackResolution(352, 288), PackResolution(352, 480), PackResolution(352, 576),
    PackResolution(480, 480), PackResolution(480, 576), PackResolution(720, 480), PackResolution(720, 576)};

struct Range {
    LONG minimum, maximum, default_value;
};

// The video bit rate's range by format constraint, multiplex format and box model.
Range VideoRange(LONG constraint, LONG mux, LONG model) {
    // A Video CD or SVCD constraint decides the range alone, whatever the multiplex format and
    // model.
    switch (constraint) {
        // The Video CD's own rate, 1150000, lies inside its range.
        case kConstraintVcd:
            return {1150000, 1500000, 1150000};
        case kConstraintSvcd:
            return {2300000, 3000000, 2800000};
        default:
            break;
    }
    // An MPEG-1 system stream has its own limits, and a DVD constraint lowers the ceiling from
    // 4000000 to 2300000. The model plays no part here.
    if (mux == kMuxMpeg1System)
        return constraint == kConstraintDvd ? Range{1280000, 2300000, 2000000}
                                            : Range{1280000, 4000000, 1500000};
    // Model 0 also stands for a box that could not be asked, so the lower ceiling applies until a
    // model code is known.
    return model != 0 ? Range{2300000, 9800000, 6550000} : Range{2300000, 4500000, 4500000};
}

// The cast is unchecked: these parameters may only be created in a CCaptureMorvekParamSet. The
// call reaches the capturer, which may create its graph to ask the box.
LONG ModelOf(const CCaptureParamSet& set) {
    return static_cast<const CCaptureMorvekParamSet&>(set).ModelCode();
}

}  // namespace

CMorvekMuxFormatParam::CMorvekMuxFormatParam(CCaptureParamSet* set, LONG value)
    : CMuxFormatParam(set, value) {
    SetValidValues({kMuxMpeg1System, kMuxMpeg2Program, kMuxMpegElementary});
}

CMorvekVideoEncodingFormatParam::CMorvekVideoEncodingFormatParam(CCaptureParamSet* set, LONG value)
    : CVideoEncodingFormatParam(set, value) {
    SetValidValues({kVideoMpeg1, kVideoMpeg2});
}

void CMorvekVideoBitrateParam::Revalidate() {
    const Range range =
        VideoRange(ValueOf(Set().FormatConstraint()), ValueOf(Set().MuxFormat()), ModelOf(Set()));
    // The limits must be in place before the clamp. With no constraint, an MPEG-2 program stream
    // and model 0, the initial 5000000 lies above the maximum and comes down to 4500000.
    SetMinimum(range.minimum);
    SetMaximum(range.maximum);
    SetDefault(range.default_value);
    ClampToRange();
}

void CMorvekPeakVideoBitrateParam::Revalidate() {
    const LONG constraint = ValueOf(Set().FormatConstraint());
    if (constraint == kConstraintVcd) {
        // A Video CD has no separate peak rate. The early return leaves the old range in place,
        // and the next revalidation under another constraint makes the parameter available again
        // and sets a new one.
        SetAvailable(false);
        return;
    }
    SetAvailable(true);
    const Range range = VideoRange(constraint, ValueOf(Set().MuxFormat()), ModelOf(Set()));
    SetMinimum(range.minimum);
    SetMaximum(range.maximum);
    SetDefault(range.default_value);
    ClampToRange();
}

CMorvekCaptureSizeParam::CMorvekCaptureSizeParam(CCaptureParamSet* set, LONG value)
    : CCaptureSizeParam(set, value) {
    // The starting list holds both line standards; Revalidate narrows it to the current one.
    SetValidValues(kBoxSizes);
}

void CMorvekCaptureSizeParam::Revalidate() {
    const bool lines525 = Is525Line(ValueOf(Set().VideoStandard()));
    // For a 525-line standard this gives 480 lines and a half height of 240, otherwise 576 and
    // 288.
    const LONG lines = lines525 ? 480 : 576;
    const LONG half = lines / 2;
    const LONG constraint = ValueOf(Set().FormatConstraint());
    const bool mpeg1 = ValueOf(Set().MuxFormat()) == kMuxMpeg1System;
    // An SVCD keeps its pictures whatever the multiplex format.
    if (constraint == kConstraintVcd || (mpeg1 && constraint != kConstraintSvcd)) {
        // One size is left, 352x240 or 352x288. A DVD constraint with an MPEG-1 system stream also
        // ends here, because this test comes before the DVD one.
        SetValidValues({PackResolution(352, half)});
    } else if (constraint == kConstraintSvcd) {
        SetValidValues({PackResolution(480, lines)});
    } else if (constraint == kConstraintDvd) {
        SetValidValues({PackResolution(352, lines), PackResolution(720, lines)});
        SetDefault(PackResolution(720, lines));
    } else {
        SetValidValues({PackResolution(352, half), PackResolution(352, lines), PackResolution(480, lines),
                        PackResolution(720, lines)});
        SetDefault(PackResolution(720, lines));
    }
    // Needed because the old value may have left the list: after a change from 525 to 625 lines,
    // 720x480 is no longer valid.
    SnapToValidValue();
}

CMorvekAudioEncodingFormatParam::CMorvekAudioEncodingFormatParam(CCaptureParamSet* set, LONG value)
    : CAudioEncodingFormatParam(set, value) {
    SetValidValues({kAudioMp2});
}

CMorvekAudioBitrateParam::CMorvekAudioBitrateParam(CCaptureParamSet* set, LONG value)
    : CAudioBitrateParam(set, value) {
    // Each of these rates has an index in the capturer's AudioBitrateIndex; a rate without one
    // makes the encoder setup fail.
    SetValidValues({192000, 224000, 256000, 320000, 384000});
}

void CMorvekAudioBitrateParam::Revalidate() {
    const LONG format = ValueOf(Set().AudioEncodingFormat());
    if (format == kAudioMp2) {
        if (ValueOf(Set().FormatConstraint()) == kConstraintVcd) {
            // The Video CD standard fixes its audio at 224000 bits per second.
            SetValidValues({224000});
        } else {
            SetValidValues({192000, 224000, 256000, 320000, 384000});
            SetDefault(224000);
        }
    } else if (format == kAudioLpcm) {
        // Uncompressed sound has exactly one rate, the product of its format: 2 channels of 16
        // bits at 48000 Hz give 1536000.
        SetValidValues({ValueOf(Set().AudioChannels()) * ValueOf(Set().AudioSampleSize()) *
                        ValueOf(Set().AudioSampleRate())});
    }
    SnapToValidValue();
}

CMorvekSceneDetectMethodParam::CMorvekSceneDetectMethodParam(CCaptureParamSet* set, LONG value)
    : CSceneDetectMethodParam(set, value) {
    SetValidValues({0, 2, 3, 4});
    SetDefault(0);
}

CMorvekOutputTypeParam::CMorvekOutputTypeParam(CCaptureParamSet* set, LONG value)
    : COutputTypeParam(set, value) {
    // BuildCaptureGraph takes 1 as streaming and anything else as recording to a file.
    SetValidValues({0, 1});
    SetDefault(0);
}

// The model source is stored before the body runs, so a revalidation started from there can
// already ask for the model code. ModelCode answers 0 when there is no source.
CCaptureMorvekParamSet::CCaptureMorvekParamSet(CaptureParamHost* host, MorvekModelSource* model)
    : CCaptureParamSet(host), _model(model) {
    // Install takes ownership of each parameter; the pointers kept here only serve to list them
    // below.
    auto* standard = Install(kVideoStandard, std::make_unique<CVideoStandardParam>(this, kNtsc));
    auto* mux = Install(kMuxFormat, std::make_unique<CMorvekMuxFormatParam>(this, kMuxMpeg2Program));
    auto* constraint =
        Install(kFormatConstraint, std::make_unique<CFormatConstraintParam>(this, kConstraintNone));
    auto* mux_rate =
        Install(kMuxBitrate, std::make_unique<CMuxBitrateParam>(this, 6500000, 1000000, 10000000));
    auto* encoding =
        Install(kVideoEncodingFormat, std::make_unique<CMorvekVideoEncodingFormatParam>(this, kVideoMpeg2));
    auto* frame_rate = Install(kFrameRate, std::make_unique<CFramerateParam>(this, 3));
    auto* bitrate =
        Install(kVideoBitrate, std::make_unique<CMorvekVideoBitrateParam>(this, 5000000, 800000, 8000000));
    auto* peak =
        Install(kPeakBitrate, std::make_unique<CMorvekPeakVideoBitrateParam>(this, 5000000, 800000, 8000000));
    auto* rate_control = Install(kRateControl, std::make_unique<CRateControlModeParam>(this, kCbr));
    auto* quality = Install(kEncodingQuality, std::make_unique<CVideoEncodingQualityParam>(this, 80, 1, 100));
    auto* size =
        Install(kResolution, std::make_unique<CMorvekCaptureSizeParam>(this, PackResolution(720, 480)));
    auto* colour = Install(kColorFormat, std::make_unique<CColorFormatParam>(this, 2));
    // Held but not listed: the capturer neither answers nor stores the frame format.
    Install(kFrameFormat, std::make_unique<CFrameFormatParam>(this, 0));
    auto* aspect = Install(kAspectRatio, std::make_unique<CAspectRatioParam>(this, 0));
    auto* gop = Install(kGopLength, std::make_unique<CGopLengthParam>(this, 13));
    auto* distance = Install(kGopIPDistance, std::make_unique<CGopIPDistanceParam>(this, 3));
    auto* closed = Install(kClosedGop, std::make_unique<CCloseGopParam>(this, 1));
    auto* audio =
        Install(kAudioEncodingFormat, std::make_unique<CMorvekAudioEncodingFormatParam>(this, kAudioMp2));
    auto* channels = Install(kAudioChannels, std::make_unique<CAudioChannelParam>(this, 2));
    auto* sample_size = Install(kAudioSampleSize, std::make_unique<CAudioSampleSizeParam>(this, 16));
    auto* coding = Install(kAudioChannelCoding, std::make_unique<CAudioCodingModeParam>(this, kCodingStereo));
    auto* sample_rate = Install(kAudioSampleRate, std::make_unique<CAudioSampleRateParam>(this, 48000));
    auto* audio_rate = Install(kAudioBitrate, std::make_unique<CMorvekAudioBitrateParam>(this, 224000));
    auto* scenes = Install(kSceneDetection, std::make_unique<CMorvekSceneDetectMethodParam>(this, 0));
    auto* output = Install(kOutputType, std::make_unique<CMorvekOutputTypeParam>(this, 0));
    // The listing order is separate from the order of installation: the peak rate comes before the
    // average here, though it is installed after it.
    for (CParamBase* parameter : std::initializer_list<CParamBase*>{
             standard,     mux,      constraint,  mux_rate, encoding,    peak,       bitrate,  frame_rate,
             rate_control, quality,  size,        colour,   aspect,      gop,        distance, closed,
             audio,        channels, sample_size, coding,   sample_rate, audio_rate, scenes,   output})
        AddParameter(parameter);
    // Comes last, when every parameter is installed and listed, since parameters look up one
    // another through the set.
    FinishConstruction();
}

}  // namespace fw::capture

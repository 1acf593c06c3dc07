/*
 * Defines the encoder settings that a capture on these boxes offers, and keeps their permitted
 * values consistent with one another. The constructor at the end fills the set with one parameter
 * object per setting, each with a starting value. AttachDependencies links a parameter to the ones
 * its limits derive from, and Revalidate recomputes those limits from their current values, read
 * through the shared set. The format constraint is the main input, followed by the multiplex
 * format, the video standard and the device mode that the driver reported.
 */
#include "capture/devices/cirrus/cirrus_library.h"

namespace fw::capture {
namespace {

// A source that the set does not hold arrives as null and is skipped, so the dependent then simply
// has no link to it.
void DependOn(CParamBase* dependent, std::initializer_list<CParamBase*> sources) {
    for (CParamBase* source : sources)
        if (source)
            source->AddDependent(dependent);
}

struct Range {
    LONG minimum, maximum, default_value;
};

// The clamp comes last so that it works on the new bounds and not on those of the previous
// constraint.
void Apply(CLinearRangeParam& parameter, const Range& range) {
    parameter.SetAvailable(true);
    parameter.SetMinimum(range.minimum);
    parameter.SetMaximum(range.maximum);
    parameter.SetDefault(range.default_value);
    parameter.ClampToRange();
}

class CCirrus2VideoStandardParam : public CVideoStandardParam {
public:
    CCirrus2VideoStandardParam(CCaptureParamSet* set, LONG value, bool secam)
        : CVideoStandardParam(set, value) {
        // SECAM is offered only when the creator of the set asks for it; the starting value, NTSC,
        // is in both lists.
        SetValidValues(secam ? std::vector<LONG>{kNtsc, kPal, kSecam} : std::vector<LONG>{kNtsc, kPal});
    }
};

class CCirrus2MuxFormatParam : public CMuxFormatParam {
public:
    CCirrus2MuxFormatParam(CCaptureParamSet* set, LONG value) : CMuxFormatParam(set, value) {
        SetValidValues({kMuxMpeg1System, kMuxMpeg2Program});
    }
};

class CCirrus2FormatConstraintParam : public CFormatConstraintParam {
public:
    CCirrus2FormatConstraintParam(CCaptureParamSet* set, LONG value) : CFormatConstraintParam(set, value) {
        SetValidValues({kConstraintNone, kConstraintVcd, kConstraintSvcd, kConstraintDvd});
    }
    // The constraint follows no other parameter. Others derive their limits from it, so a
    // dependency added here could close a circle.
    void AttachDependencies() override {}
    void Revalidate() override { SnapToValidValue(); }
};

class CCirrus2MuxBitrateParam : public CMuxBitrateParam {
public:
    using CMuxBitrateParam::CMuxBitrateParam;
    void AttachDependencies() override { DependOn(this, {Set().MuxFormat(), Set().FormatConstraint()}); }
    void Revalidate() override {
        // VCD and SVCD fix the range before the multiplex format is looked at. A DVD constraint
        // matters only for an MPEG-1 system stream, where it lowers the maximum from 4000000 to
        // 2300000; with an MPEG-2 program stream, DVD and no constraint share a range whose top is
        // 4500000 in device mode 1 and 9800000 otherwise.
        const LONG constraint = ValueOf(Set().FormatConstraint());
        if (constraint == kConstraintVcd)
            Apply(*this, {1280000, 1500000, 1450000});
        else if (constraint == kConstraintSvcd)
            Apply(*this, {2300000, 3000000, 2800000});
        else if (ValueOf(Set().MuxFormat()) == kMuxMpeg1System)
            Apply(*this, constraint == kConstraintDvd ? Range{1280000, 2300000, 2000000}
                                                      : Range{1280000, 4000000, 1500000});
        else if (CirrusDeviceMode() == 1)
            Apply(*this, {2300000, 4500000, 4500000});
        else
            Apply(*this, {2300000, 9800000, 6550000});
    }
};

class CCirrus2VideoEncodingFormatParam : public CVideoEncodingFormatParam {
public:
    CCirrus2VideoEncodingFormatParam(CCaptureParamSet* set, LONG value)
        : CVideoEncodingFormatParam(set, value) {
        SetValidValues({kVideoMpeg1, kVideoMpeg2});
    }
    // Both codings stay selectable under every constraint, so there is nothing to follow.
    void AttachDependencies() override {}
    void Revalidate() override { SnapToValidValue(); }
};

class CCirrus2VideoBitrateParam : public CVideoBitrateParam {
public:
    using CVideoBitrateParam::CVideoBitrateParam;
    void AttachDependencies() override {
        DependOn(this, {Set().FormatConstraint(), Set().VideoEncodingFormat()});
    }
    void Revalidate() override {
        const LONG constraint = ValueOf(Set().FormatConstraint());
        // This range goes by the video coding, whereas the multiplex bitrate and the picture size
        // go by the multiplex format. VCD and SVCD ignore the coding, and device mode 1 narrows
        // only MPEG-2: without a constraint it offers 2000000 to 4000000, where other modes reach
        // 9000000.
        const bool mpeg1 = ValueOf(Set().VideoEncodingFormat()) == kVideoMpeg1;
        const bool narrow = CirrusDeviceMode() == 1;
        if (constraint == kConstraintVcd)
            Apply(*this, {1000000, 1200000, 1200000});
        else if (constraint == kConstraintSvcd)
            Apply(*this, {2200000, 2500000, 2400000});
        else if (constraint == kConstraintDvd)
            Apply(*this, mpeg1    ? Range{1000000, 1856000, 1856000}
                         : narrow ? Range{2000000, 4000000, 4000000}
                                  : Range{2000000, 8000000, 6000000});
        else
            Apply(*this, mpeg1    ? Range{1000000, 4000000, 4000000}
                         : narrow ? Range{2000000, 4000000, 4000000}
                                  : Range{2000000, 9000000, 6000000});
    }
    // A changed video bitrate sets off nothing further here, because this empty override replaces
    // the base class's handling.
    void OnValueChanged() override {}
};

class CCirrus2RateControlModeParam : public CRateControlModeParam {
public:
    CCirrus2RateControlModeParam(CCaptureParamSet* set, LONG value) : CRateControlModeParam(set, value) {
        SetValidValues({kVbr, kCbr});
        SetDefault(kVbr);
    }
    // An SVCD is coded at a constant rate.
    void Revalidate() override {
        // The early return keeps the base class's own revalidation from running after the single
        // permitted mode has been set.
        if (ValueOf(Set().FormatConstraint()) == kConstraintSvcd) {
            SetAvailable(true);
            SetValidValues({kCbr});
            SetDefault(kCbr);
            SnapToValidValue();
            return;
        }
        CRateControlModeParam::Revalidate();
    }
};

class CCirrus2CaptureSizeParam : public CCaptureSizeParam {
public:
    CCirrus2CaptureSizeParam(CCaptureParamSet* set, LONG value) : CCaptureSizeParam(set, value) {
        // These are the sizes of both line standards together; Revalidate cuts them down to those
        // of the selected standard.
        SetValidValues({PackResolution(352, 240), PackResolution(352, 288), PackResolution(352, 480),
                        PackResolution(352, 576), PackResolution(480, 480), PackResolution(480, 576),
                        PackResolution(704, 480), PackResolution(704, 576), PackResolution(720, 480),
                        PackResolution(720, 576)});
    }
    void AttachDependencies() override {
        DependOn(this, {Set().VideoStandard(), Set().MuxFormat(), Set().FormatConstraint()});
    }
    void Revalidate() override {
        // The standard sets the full height and half of it gives the low one. For PAL under DVD
        // with an MPEG-2 program stream, that offers 352x288, 352x576, 704x576 and 720x576, with
        // 720x576 as the default.
        const LONG lines = Is525Line(ValueOf(Set().VideoStandard())) ? 480 : 576;
        const LONG half = lines / 2;
        const LONG constraint = ValueOf(Set().FormatConstraint());
        const bool mpeg1 = ValueOf(Set().MuxFormat()) == kMuxMpeg1System;
        // An SVCD keeps its pictures whatever the multiplex format.
        if (constraint == kConstraintVcd || (mpeg1 && constraint != kConstraintSvcd)) {
            SetValidValues({PackResolution(352, half)});
        } else if (constraint == kConstraintSvcd) {
            SetValidValues({PackResolution(480, lines)});
        } else if (constraint == kConstraintDvd) {
            SetValidValues({PackResolution(352, half), PackResolution(352, lines), PackResolution(704, lines),
                            PackResolution(720, lines)});
            SetDefault(PackResolution(720, lines));
        } else {
            SetValidValues({PackResolution(352, half), PackResolution(352, lines), PackResolution(480, lines),
                            PackResolution(704, lines), PackResolution(720, lines)});
            SetDefault(PackResolution(720, lines));
        }
        // The snap follows the new list and default, so a size left over from another standard or
        // constraint is checked against the current choices.
        SnapToValidValue();
    }
};

class CCirrus2AudioEncodingFormatParam : public CAudioEncodingFormatParam {
public:
    CCirrus2AudioEncodingFormatParam(CCaptureParamSet* set, LONG value)
        : CAudioEncodingFormatParam(set, value) {
        SetValidValues({kAudioLpcm, kAudioMp2});
    }
    void AttachDependencies() override { DependOn(this, {Set().FormatConstraint()}); }
    void Revalidate() override {
        const LONG constraint = ValueOf(Set().FormatConstraint());
        // VCD and SVCD leave MP2 as the only choice. Elsewhere LPCM is offered too, with MP2 as
        // the default.
        if (constraint == kConstraintVcd || constraint == kConstraintSvcd) {
            SetValidValues({kAudioMp2});
        } else {
            SetValidValues({kAudioLpcm, kAudioMp2});
            SetDefault(kAudioMp2);
        }
        SnapToValidValue();
    }
};

class CCirrus2AudioBitrateParam : public CAudioBitrateParam {
public:
    using CAudioBitrateParam::CAudioBitrateParam;
    void Revalidate() override {
        const LONG format = ValueOf(Set().AudioEncodingFormat());
        if (format == kAudioLpcm) {
            // Uncompressed audio has exactly one possible rate, the product of its format: 2
            // channels * 16 bits * 48000 samples = 1536000.
            SetValidValues({ValueOf(Set().AudioChannels()) * ValueOf(Set().AudioSampleSize()) *
                            ValueOf(Set().AudioSampleRate())});
        } else if (ValueOf(Set().FormatConstraint()) == kConstraintVcd) {
            SetValidValues({224000});
        } else {
            // These five rates are the layer II bitrate indexes 10 to 14, the range that the
            // driver's SetAudioBitrateIndex takes.
            SetValidValues({192000, 224000, 256000, 320000, 384000});
            SetDefault(224000);
        }
        SnapToValidValue();
    }
};

class CCirrus2SceneDetectMethodParam : public CSceneDetectMethodParam {
public:
    CCirrus2SceneDetectMethodParam(CCaptureParamSet* set, LONG value) : CSceneDetectMethodParam(set, value) {
        // The value 1 is not accepted by this family, so the list has a gap.
        SetValidValues({0, 2, 3, 4});
        SetDefault(0);
    }
};

class CCirrus2OutputTypeParam : public COutputTypeParam {
public:
    CCirrus2OutputTypeParam(CCaptureParamSet* set, LONG value) : COutputTypeParam(set, value) {
        SetValidValues({0, 1});
        SetDefault(0);
    }
};

}  // namespace

// Each parameter receives the set while it is still being filled, so a parameter's constructor may
// set up only its own values; reading its siblings belongs in Revalidate. The starting values
// agree with each other: NTSC with 720x480, and MP2 at 224000.
CCaptureCirrus2ParamSet::CCaptureCirrus2ParamSet(CaptureParamHost* host, bool secam)
    : CCaptureParamSet(host) {
    AddParameter(Install(kVideoStandard, std::make_unique<CCirrus2VideoStandardParam>(this, kNtsc, secam)));
    AddParameter(Install(kMuxFormat, std::make_unique<CCirrus2MuxFormatParam>(this, kMuxMpeg2Program)));
    AddParameter(
        Install(kFormatConstraint, std::make_unique<CCirrus2FormatConstraintParam>(this, kConstraintNone)));
    // The bounds given here are only initial ones. Revalidate replaces them through Apply: with no
    // constraint, an MPEG-2 program stream and a device mode other than 1, they become 2300000 to
    // 9800000.
    AddParameter(
        Install(kMuxBitrate, std::make_unique<CCirrus2MuxBitrateParam>(this, 6000000, 1200000, 8200000)));
    AddParameter(
        Install(kVideoEncodingFormat, std::make_unique<CCirrus2VideoEncodingFormatParam>(this, kVideoMpeg2)));
    AddParameter(Install(kFrameRate, std::make_unique<CFramerateParam>(this, 3)));
    AddParameter(Install(kRateControl, std::make_unique<CCirrus2RateControlModeParam>(this, kVbr)));
    AddParameter(
        Install(kVideoBitrate, std::make_unique<CCirrus2VideoBitrateParam>(this, 6000000, 1000000, 8000000)));
    AddParameter(
        Install(kResolution, std::make_unique<CCirrus2CaptureSizeParam>(this, PackResolution(720, 480))));
    AddParameter(
        Install(kAudioEncodingFormat, std::make_unique<CCirrus2AudioEncodingFormatParam>(this, kAudioMp2)));
    AddParameter(Install(kAudioChannels, std::make_unique<CAudioChannelParam>(this, 2)));
    AddParameter(Install(kAudioSampleSize, std::make_unique<CAudioSampleSizeParam>(this, 16)));
    AddParameter(Install(kAudioSampleRate, std::make_unique<CAudioSampleRateParam>(this, 48000)));
    AddParameter(Install(kAudioBitrate, std::make_unique<CCirrus2AudioBitrateParam>(this, 224000)));
    AddParameter(Install(kSceneDetection, std::make_unique<CCirrus2SceneDetectMethodParam>(this, 0)));
    AddParameter(Install(kOutputType, std::make_unique<CCirrus2OutputTypeParam>(this, 0)));
    AddParameter(Install(kAspectRatio, std::make_unique<CAspectRatioParam>(this, 0)));
    // This stays last, when all parameters are installed and can find one another through the set.
    FinishConstruction();
}

}  // namespace fw::capture

/*
 * Keeps the encoder's settings consistent with one another by recomputing what each may hold when
 * a setting it depends on changes. Constructors give a parameter its starting choices,
 * AttachDependencies registers it with the parameters it follows, and Revalidate derives new
 * choices from their current values. The two bit rates share one range table, which also depends
 * on the bit-rate class that the parameter set asks of the device. The set's constructor creates
 * the parameters, adds them in a separate order and then finishes construction.
 */
#include "capture/devices/ferrox/ferrox_library.h"

namespace fw::capture {
namespace {

const std::vector<LONG> kSizes = {
    PackResolution(352, 240), PackResolution(352, 288), PackResolution(352, 480), PackResolution(352, 576),
    PackResolution(480, 480), PackResolution(480, 576), PackResolution(704, 480), PackResolution(704, 576),
    PackResolution(720, 480), PackResolution(720, 576)};

struct Range {
    LONG minimum, default_value, maximum;
};

// Gives the limits and default for a video bit rate in bits per second. VCD and SVCD have fixed
// ranges whatever the encoding or class; the class matters only for MPEG-2 under DVD or no
// constraint. For example, DVD with MPEG-2 allows 2000000 to 4000000 in class 1, but up to 8000000
// with a default of 6000000 in any other class.
Range VideoRange(LONG constraint, LONG encoding, LONG bitrate_class) {
    const bool mpeg1 = encoding == kVideoMpeg1;
    switch (constraint) {
        case kConstraintVcd:
            return {1000000, 1200000, 1200000};
        case kConstraintSvcd:
            return {2200000, 2456000, 2456000};
        case kConstraintDvd:
            if (mpeg1)
                return {1000000, 1856000, 1856000};
            return bitrate_class == 1 ? Range{2000000, 4000000, 4000000} : Range{2000000, 6000000, 8000000};
        default:
            if (mpeg1)
                return {1000000, 4000000, 4000000};
            if (bitrate_class == 1)
                return {2000000, 4000000, 4000000};
            // Every class other than 1 and 2 lands in the widest range, so an unexpected value
            // from the device raises the limit to 15000000 instead of lowering it.
            return bitrate_class == 2 ? Range{2000000, 6000000, 9000000} : Range{2000000, 6000000, 15000000};
    }
}

// The cast is unchecked, so the parameters that call this may only be installed in a
// CFerroxParamSet. The class is asked afresh on each call and not cached here.
LONG ClassOf(const CCaptureParamSet& set) {
    return static_cast<const CFerroxParamSet&>(set).BitrateClass();
}

// Null sources are skipped, so a parameter missing from the set simply adds no dependency.
void DependOn(CParamBase* dependent, std::initializer_list<CParamBase*> sources) {
    for (CParamBase* source : sources)
        if (source)
            source->AddDependent(dependent);
}

}  // namespace

CFerroxMuxFormatParam::CFerroxMuxFormatParam(CCaptureParamSet* set, LONG value)
    : CMuxFormatParam(set, value) {
    SetValidValues({kMuxMpeg1System, kMuxMpeg2Program, kMuxMpegElementary});
}

CFerroxFormatConstraintParam::CFerroxFormatConstraintParam(CCaptureParamSet* set, LONG value)
    : CFormatConstraintParam(set, value) {
    SetValidValues({kConstraintNone, kConstraintVcd, kConstraintSvcd, kConstraintDvd});
}

CFerroxVideoEncodingFormatParam::CFerroxVideoEncodingFormatParam(CCaptureParamSet* set, LONG value)
    : CVideoEncodingFormatParam(set, value) {
    SetValidValues({kVideoMpeg1, kVideoMpeg2});
}

void CFerroxVideoBitrateParam::AttachDependencies() {
    DependOn(this, {Set().FormatConstraint(), Set().VideoEncodingFormat()});
}

// Every revalidation resets the bit rate to its new default.
void CFerroxVideoBitrateParam::Revalidate() {
    // With no constraint, MPEG-2 and class 2, this yields 2000000 to 9000000 and a value of
    // 6000000.
    const Range range =
        VideoRange(ValueOf(Set().FormatConstraint()), ValueOf(Set().VideoEncodingFormat()), ClassOf(Set()));
    SetAvailable(true);
    SetMinimum(range.minimum);
    SetMaximum(range.maximum);
    SetDefault(range.default_value);
    SetValue(range.default_value, true);
    ClampToRange();
}

void CFerroxPeakVideoBitrateParam::AttachDependencies() {
    DependOn(this, {Set().MuxFormat(), Set().FormatConstraint(), Set().RateControl()});
}

// Starts from the same table as the average bit rate, so outside VCD both get identical limits and
// defaults. A peak chosen earlier is likewise replaced by the default.
void CFerroxPeakVideoBitrateParam::Revalidate() {
    const LONG constraint = ValueOf(Set().FormatConstraint());
    Range range = VideoRange(constraint, ValueOf(Set().VideoEncodingFormat()), ClassOf(Set()));
    if (constraint == kConstraintVcd)
        range.default_value = range.maximum = 1150000;
    SetAvailable(true);
    SetMinimum(range.minimum);
    SetMaximum(range.maximum);
    SetDefault(range.default_value);
    SetValue(range.default_value, true);
    ClampToRange();
}

CFerroxRateControlModeParam::CFerroxRateControlModeParam(CCaptureParamSet* set, LONG value)
    : CRateControlModeParam(set, value) {
    SetValidValues({kVbr, kCbr});
    SetDefault(kVbr);
}

void CFerroxRateControlModeParam::AttachDependencies() {
    DependOn(this, {Set().MuxFormat(), Set().FormatConstraint()});
}

// Although the constructor lists both modes, each pass with a known stream format leaves just one:
// constant for VCD, variable for everything else.
void CFerroxRateControlModeParam::Revalidate() {
    const LONG mux = ValueOf(Set().MuxFormat());
    // The test relies on the stream format constants being consecutive numbers. Outside them the
    // parameter becomes unavailable and its list and value stay as they were.
    if (mux < kMuxMpeg1System || mux > kMuxMpegElementary) {
        SetAvailable(false);
        return;
    }
    SetAvailable(true);
    if (ValueOf(Set().FormatConstraint()) == kConstraintVcd) {
        SetValidValues({kCbr});
    } else {
        SetValidValues({kVbr});
        SetDefault(kVbr);
    }
    // Snapping comes after the list is replaced, so that a mode left over from the previous
    // constraint is checked against the new list.
    SnapToValidValue();
}

CFerroxCaptureSizeParam::CFerroxCaptureSizeParam(CCaptureParamSet* set, LONG value)
    : CCaptureSizeParam(set, value) {
    SetValidValues(kSizes);
}

void CFerroxCaptureSizeParam::AttachDependencies() {
    DependOn(this, {Set().VideoStandard(), Set().MuxFormat(), Set().FormatConstraint()});
}

// The video standard fixes the height and the constraint the widths. For a 525-line standard,
// lines is 480 and half is 240, so DVD in a program stream offers 352x240, 352x480, 704x480 and
// 720x480, with 720x480 as default. Other standards use 576 and 288 in the same places.
void CFerroxCaptureSizeParam::Revalidate() {
    const LONG lines = Is525Line(ValueOf(Set().VideoStandard())) ? 480 : 576;
    const LONG half = lines / 2;
    const LONG constraint = ValueOf(Set().FormatConstraint());
    // It is the stream format, not the video encoding, that counts as MPEG-1 here.
    const bool mpeg1 = ValueOf(Set().MuxFormat()) == kMuxMpeg1System;
    // This has to be tested before the DVD branch, because DVD in an MPEG-1 system stream is held
    // to the single half-height size. SVCD is left out of the test and keeps 480 by full height
    // even in such a stream.
    if (constraint == kConstraintVcd ||
        (mpeg1 && (constraint == kConstraintDvd || constraint == kConstraintNone))) {
        SetValidValues({PackResolution(352, half)});
    } else if (constraint == kConstraintSvcd) {
        SetValidValues({PackResolution(480, lines)});
    } else if (constraint == kConstraintDvd) {
        SetValidValues({PackResolution(352, half), PackResolution(352, lines), PackResolution(704, lines),
                        PackResolution(720, lines)});
        SetDefault(PackResolution(720, lines));
    } else {
        // Without a constraint the list is the DVD one plus the 480-wide size.
        SetValidValues({PackResolution(352, half), PackResolution(352, lines), PackResolution(480, lines),
                        PackResolution(704, lines), PackResolution(720, lines)});
        SetDefault(PackResolution(720, lines));
    }
    SnapToValidValue();
}

CFerroxCloseGopParam::CFerroxCloseGopParam(CCaptureParamSet* set, LONG value) : CCloseGopParam(set, value) {
    SetValidValues({1});
}

void CFerroxCloseGopParam::AttachDependencies() {
    DependOn(this, {Set().VideoEncodingFormat()});
}

// Closed GOPs are the only choice for both encodings, so a revalidation can change availability
// but never offers an alternative; the value is forced back to 1.
void CFerroxCloseGopParam::Revalidate() {
    const LONG encoding = ValueOf(Set().VideoEncodingFormat());
    if (encoding != kVideoMpeg1 && encoding != kVideoMpeg2) {
        SetAvailable(false);
        return;
    }
    SetAvailable(true);
    SetValidValues({1});
    SetDefault(1);
    SetValue(1, true);
}

CFerroxAudioEncodingFormatParam::CFerroxAudioEncodingFormatParam(CCaptureParamSet* set, LONG value)
    : CAudioEncodingFormatParam(set, value) {
    SetValidValues({kAudioMp2});
}

void CFerroxAudioEncodingFormatParam::AttachDependencies() {
    DependOn(this, {Set().FormatConstraint()});
}

// The list is the same for every constraint; a change of constraint only brings the value back to
// MP2.
void CFerroxAudioEncodingFormatParam::Revalidate() {
    SetValidValues({kAudioMp2});
    SnapToValidValue();
}

CFerroxSceneDetectMethodParam::CFerroxSceneDetectMethodParam(CCaptureParamSet* set, LONG value)
    : CSceneDetectMethodParam(set, value) {
    // The accepted values are not contiguous: 1 is left out, so a range check from 0 to 4 would
    // not be equivalent.
    SetValidValues({0, 2, 3, 4});
    SetDefault(0);
}

CFerroxOutputTypeParam::CFerroxOutputTypeParam(CCaptureParamSet* set, LONG value)
    : COutputTypeParam(set, value) {
    SetValidValues({0, 1});
    SetDefault(0);
}

// The device pointer is stored before the body runs, so a class query made while parameters are
// being built already reaches it. A null device counts as class 1.
CFerroxParamSet::CFerroxParamSet(CaptureParamHost* host, FerroxBitrateClassSource* device)
    : CCaptureParamSet(host), _device(device) {
    auto* standard = Install(kVideoStandard, std::make_unique<CVideoStandardParam>(this, kNtsc));
    auto* mux = Install(kMuxFormat, std::make_unique<CFerroxMuxFormatParam>(this, kMuxMpeg2Program));
    auto* constraint =
        Install(kFormatConstraint, std::make_unique<CFerroxFormatConstraintParam>(this, kConstraintNone));
    auto* mux_rate =
        Install(kMuxBitrate, std::make_unique<CMuxBitrateParam>(this, 6500000, 1000000, 10000000));
    auto* encoding =
        Install(kVideoEncodingFormat, std::make_unique<CFerroxVideoEncodingFormatParam>(this, kVideoMpeg2));
    auto* frame_rate = Install(kFrameRate, std::make_unique<CFramerateParam>(this, 3));
    // These starting limits are wider than most rows of VideoRange and hold only until the first
    // revalidation. With the initial MPEG-2, no constraint and class 1, that brings 6000000 down
    // to 4000000.
    auto* bitrate =
        Install(kVideoBitrate, std::make_unique<CFerroxVideoBitrateParam>(this, 6000000, 1000000, 15000000));
    auto* peak = Install(kPeakBitrate,
                         std::make_unique<CFerroxPeakVideoBitrateParam>(this, 6000000, 1000000, 15000000));
    auto* rate_control = Install(kRateControl, std::make_unique<CFerroxRateControlModeParam>(this, kVbr));
    auto* quality = Install(kEncodingQuality, std::make_unique<CVideoEncodingQualityParam>(this, 80, 1, 100));
    auto* size =
        Install(kResolution, std::make_unique<CFerroxCaptureSizeParam>(this, PackResolution(720, 480)));
    auto* colour = Install(kColorFormat, std::make_unique<CColorFormatParam>(this, 2));
    auto* frame = Install(kFrameFormat, std::make_unique<CFrameFormatParam>(this, 0));
    auto* aspect = Install(kAspectRatio, std::make_unique<CAspectRatioParam>(this, 0));
    auto* vcr = Install(kVcrInput, std::make_unique<CVcrInputParam>(this, 0));
    auto* gop = Install(kGopLength, std::make_unique<CGopLengthParam>(this, 13));
    auto* distance = Install(kGopIPDistance, std::make_unique<CGopIPDistanceParam>(this, 3));
    auto* closed = Install(kClosedGop, std::make_unique<CFerroxCloseGopParam>(this, 1));
    auto* audio =
        Install(kAudioEncodingFormat, std::make_unique<CFerroxAudioEncodingFormatParam>(this, kAudioMp2));
    auto* channels = Install(kAudioChannels, std::make_unique<CAudioChannelParam>(this, 2));
    auto* sample_size = Install(kAudioSampleSize, std::make_unique<CAudioSampleSizeParam>(this, 16));
    auto* coding = Install(kAudioChannelCoding, std::make_unique<CAudioCodingModeParam>(this, kCodingStereo));
    auto* sample_rate = Install(kAudioSampleRate, std::make_unique<CAudioSampleRateParam>(this, 48000));
    auto* audio_rate = Install(kAudioBitrate, std::make_unique<CAudioBitrateParam>(this, 224000));
    auto* scenes = Install(kSceneDetection, std::make_unique<CFerroxSceneDetectMethodParam>(this, 0));
    auto* output = Install(kOutputType, std::make_unique<CFerroxOutputTypeParam>(this, 0));
    // Parameters are added in this order, which differs from the order of creation above: the peak
    // rate, for instance, goes before the average one. A new parameter needs both an Install call
    // and a place in this list, ahead of FinishConstruction.
    for (CParamBase* parameter : std::initializer_list<CParamBase*>{
             standard,    mux,          constraint,  mux_rate,   encoding, peak,  bitrate,
             frame_rate,  rate_control, quality,     size,       colour,   frame, aspect,
             gop,         distance,     closed,      output,     vcr,      audio, channels,
             sample_size, coding,       sample_rate, audio_rate, scenes})
        AddParameter(parameter);
    FinishConstruction();
}

}  // namespace fw::capture

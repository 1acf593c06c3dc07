// The DV capturers' parameters: DV or MJPEG in AVI as they come from the tape, or MPEG encoded from
// the decoded pictures, with the rules by which the choices follow the multiplex.

#include "capture/devices/dv/dv_library.h"

namespace fw::capture {
namespace {

// Builds a set of linked capture settings in which a change to one narrows what others accept.
// AttachDependencies signs a parameter up with its sources through DependOn, which passes over
// null sources. Revalidate then reads those sources through Set() and renews the valid list, the
// default and in some cases the value. The influence runs from the multiplex to the video and
// audio encodings, and from the video encoding on to frame format, channels, sample size and
// sample rate. CCaptureDVParamSet creates the parameters and hands each one to the set.
void DependOn(CParamBase* self, std::initializer_list<CParamBase*> sources) {
    for (CParamBase* source : sources)
        if (source)
            source->AddDependent(self);
}

}  // namespace

CCaptureDVVideoStandardParam::CCaptureDVVideoStandardParam(CCaptureParamSet* set, LONG value)
    : CVideoStandardParam(set, value) {
    SetValidValues({kNtsc, kPal});
}

CCaptureDVMuxFormatParam::CCaptureDVMuxFormatParam(CCaptureParamSet* set, LONG value)
    : CMuxFormatParam(set, value) {
    // Transport streams are not offered here, although the video encoding's Revalidate has a case
    // for them.
    SetValidValues({kMuxAvi, kMuxMpeg1System, kMuxMpeg2Program, kMuxMpegElementary});
    SetDefault(kMuxAvi);
}

CCaptureDVFormatConstraintParam::CCaptureDVFormatConstraintParam(CCaptureParamSet* set, LONG value)
    : CFormatConstraintParam(set, value) {
    SetValidValues({kConstraintNone, kConstraintVcd, kConstraintSvcd, kConstraintDvd});
    SetDefault(kConstraintNone);
}

CCaptureDVVideoEncodingFormatParam::CCaptureDVVideoEncodingFormatParam(CCaptureParamSet* set, LONG value)
    : CVideoEncodingFormatParam(set, value) {
    SetValidValues({kVideoDv, kVideoMjpeg, kVideoMpeg1, kVideoMpeg2});
    SetDefault(kVideoDv);
}

// Maps the multiplex to the video formats it can hold. An MPEG-1 system stream leaves MPEG-1
// alone, while an elementary stream allows MPEG-1 and MPEG-2 and prefers MPEG-2.
void CCaptureDVVideoEncodingFormatParam::Revalidate() {
    std::vector<LONG> list;
    LONG default_value = Default();
    switch (ValueOf(Set().MuxFormat())) {
        case kMuxAvi:
            list = {kVideoDv, kVideoMjpeg};
            break;
        case kMuxMpeg1System:
            list = {kVideoMpeg1};
            default_value = kVideoMpeg1;
            break;
        case kMuxMpeg2Program:
        case kMuxMpeg2Transport:
            list = {kVideoMpeg2};
            default_value = kVideoMpeg2;
            break;
        case kMuxMpegElementary:
            list = {kVideoMpeg1, kVideoMpeg2};
            default_value = kVideoMpeg2;
            break;
        default:
            break;
    }
    // For a multiplex not handled above the list is empty. It is still set, so that no format
    // counts as valid, but the default and the value are left alone because there is nothing to
    // choose from.
    SetValidValues(list);
    if (list.empty())
        return;
    SetDefault(default_value);
    // The value goes back to the default on each pass that has a list, even if the earlier choice
    // is still valid. An MPEG-1 choice for an elementary stream therefore becomes MPEG-2 when this
    // runs again.
    SetValue(Default(), true);
}

// For the two MPEG formats quality shrinks to a choice of 0 or 1, set to 1. Other formats keep the
// base class's rules, which is why the base is called on that path alone.
void CDVVideoEncodingQualityParam::Revalidate() {
    const LONG format = ValueOf(Set().VideoEncodingFormat());
    if (format != kVideoMpeg1 && format != kVideoMpeg2) {
        CVideoEncodingQualityParam::Revalidate();
        return;
    }
    SetAvailable(true);
    SetMaximum(1);
    SetMinimum(0);
    SetDefault(1);
    SetValue(Default(), true);
}

CDVFrameFormatParam::CDVFrameFormatParam(CCaptureParamSet* set, LONG value) : CFrameFormatParam(set, value) {
    SetValidValues({3});
    SetDefault(3);
}

void CDVFrameFormatParam::AttachDependencies() {
    DependOn(this, {Set().VideoEncodingFormat()});
}

// MPEG-1 codes progressive pictures only, so it gets the single value 1, and other formats get 3.
// With one valid value in either case, the list and the default must change together.
void CDVFrameFormatParam::Revalidate() {
    const bool progressive = ValueOf(Set().VideoEncodingFormat()) == kVideoMpeg1;
    SetValidValues({progressive ? 1 : 3});
    SetDefault(progressive ? 1 : 3);
}

CCaptureDVAudioEncodingFormatParam::CCaptureDVAudioEncodingFormatParam(CCaptureParamSet* set, LONG value)
    : CAudioEncodingFormatParam(set, value) {
    SetValidValues({kAudioPcm, kAudioMp1});
}

void CCaptureDVAudioEncodingFormatParam::AttachDependencies() {
    DependOn(this, {Set().MuxFormat()});
}

// AVI takes PCM alone. The MPEG-1 system and MPEG-2 program streams take PCM or MP2, with MP2 as
// the default.
void CCaptureDVAudioEncodingFormatParam::Revalidate() {
    switch (ValueOf(Set().MuxFormat())) {
        case kMuxAvi:
            SetValidValues({kAudioPcm});
            SetDefault(kAudioPcm);
            break;
        case kMuxMpeg1System:
        case kMuxMpeg2Program:
            SetValidValues({kAudioPcm, kAudioMp2});
            SetDefault(kAudioMp2);
            break;
        default:
            // Other multiplexes, the elementary stream among them, get no audio format. The early
            // return keeps the steps below from picking a value out of an empty list.
            SetValidValues({});
            return;
    }
    SnapToValidValue();
    // The default is applied after the snap, so a change from AVI to a program stream ends at MP2
    // although PCM would still be valid there.
    SetValue(Default(), true);
}

namespace {

// MJPEG is the one video format with which the sound may differ from 2 channels of 16 bits. The
// channel, sample size and sample rate parameters share this test, so they widen and narrow
// together.
bool ConvertsSound(CCaptureParamSet& set) {
    return ValueOf(set.VideoEncodingFormat()) == kVideoMjpeg;
}

}  // namespace

void CCaptureDVAudioChannelParam::AttachDependencies() {
    DependOn(this, {Set().VideoEncodingFormat()});
}

void CCaptureDVAudioChannelParam::Revalidate() {
    // Mono is open to MJPEG alone, as the low quality proxy profiles need. When the format changes
    // back, the snap brings a value of 1 to one that the shorter list holds.
    SetValidValues(ConvertsSound(Set()) ? std::vector<LONG>{1, 2} : std::vector<LONG>{2});
    SnapToValidValue();
}

void CCaptureDVAudioSampleSizeParam::AttachDependencies() {
    DependOn(this, {Set().VideoEncodingFormat()});
}

void CCaptureDVAudioSampleSizeParam::Revalidate() {
    // Works like the channel count: 8 bits is on offer with MJPEG, and the snap moves a leftover 8
    // once the list holds 16 alone.
    SetValidValues(ConvertsSound(Set()) ? std::vector<LONG>{8, 16} : std::vector<LONG>{16});
    SnapToValidValue();
}

void CCaptureDVAudioSampleRateParam::AttachDependencies() {
    // The base class's own sources are attached first and the video format is added to them.
    // Without this call the rules inherited for the other formats could miss changes they depend
    // on.
    CAudioSampleRateParam::AttachDependencies();
    DependOn(this, {Set().VideoEncodingFormat()});
}

// With MJPEG the rates run from 11025 to 48000, and a rate in the list survives: 22050 stays
// 22050. With other formats the base class decides.
void CCaptureDVAudioSampleRateParam::Revalidate() {
    if (!ConvertsSound(Set())) {
        CAudioSampleRateParam::Revalidate();
        return;
    }
    SetValidValues({11025, 22050, 32000, 44100, 48000});
    SetDefault(48000);
    SnapToValidValue();
}

CCaptureDVSceneDetectMethodParam::CCaptureDVSceneDetectMethodParam(CCaptureParamSet* set, LONG value,
                                                                   DvSceneHost* capturer)
    : CSceneDetectMethodParam(set, value), _capturer(capturer) {
    SetDefault(0);
}

void CCaptureDVSceneDetectMethodParam::Revalidate() {
    // Method 1 is on offer only if a capturer was given and says that it allows timestamp
    // detection. A null capturer is accepted and gets the shorter list. The default is 0 either
    // way.
    if (_capturer && _capturer->AllowsTimestampSceneDetection())
        SetValidValues({1, 2, 0, 3, 4});
    else
        SetValidValues({0, 2, 3, 4});
    SetDefault(0);
}

// The starting values fit together: NTSC at 720x480, DV in AVI, and PCM sound with 2 channels of
// 16 bits at 48000. A change to one of them should keep to the rules in the Revalidate methods
// above.
CCaptureDVParamSet::CCaptureDVParamSet(CaptureParamHost* host, DvSceneHost* capturer)
    : CCaptureParamSet(host) {
    AddParameter(Install(kVideoStandard, std::make_unique<CCaptureDVVideoStandardParam>(this, kNtsc)));
    AddParameter(Install(kMuxFormat, std::make_unique<CCaptureDVMuxFormatParam>(this, kMuxAvi)));
    AddParameter(
        Install(kFormatConstraint, std::make_unique<CCaptureDVFormatConstraintParam>(this, kConstraintNone)));
    AddParameter(
        Install(kMuxBitrate, std::make_unique<CMuxBitrateParam>(this, 25000000, 10000000, 29000000)));
    AddParameter(
        Install(kVideoEncodingFormat, std::make_unique<CCaptureDVVideoEncodingFormatParam>(this, kVideoDv)));
    AddParameter(
        Install(kPeakBitrate, std::make_unique<CPeakVideoBitrateParam>(this, 8200000, 1000000, 10000000)));
    AddParameter(
        Install(kVideoBitrate, std::make_unique<CVideoBitrateParam>(this, 6000000, 1000000, 10000000)));
    AddParameter(Install(kFrameRate, std::make_unique<CFramerateParam>(this, 3)));
    AddParameter(Install(kRateControl, std::make_unique<CRateControlModeParam>(this, kCbr)));
    AddParameter(Install(kEncodingQuality, std::make_unique<CDVVideoEncodingQualityParam>(this, 0, 0, 43)));
    AddParameter(Install(kResolution, std::make_unique<CCaptureSizeParam>(this, PackResolution(720, 480))));
    AddParameter(Install(kColorFormat, std::make_unique<CColorFormatParam>(this, 2)));
    AddParameter(Install(kFrameFormat, std::make_unique<CDVFrameFormatParam>(this, 3)));
    AddParameter(Install(kAspectRatio, std::make_unique<CAspectRatioParam>(this, 0)));
    AddParameter(Install(kGopLength, std::make_unique<CGopLengthParam>(this, 13)));
    AddParameter(Install(kGopIPDistance, std::make_unique<CGopIPDistanceParam>(this, 3)));
    AddParameter(Install(kClosedGop, std::make_unique<CCloseGopParam>(this, 1)));
    AddParameter(
        Install(kAudioEncodingFormat, std::make_unique<CCaptureDVAudioEncodingFormatParam>(this, kAudioPcm)));
    AddParameter(Install(kAudioChannels, std::make_unique<CCaptureDVAudioChannelParam>(this, 2)));
    AddParameter(Install(kAudioSampleSize, std::make_unique<CCaptureDVAudioSampleSizeParam>(this, 16)));
    AddParameter(Install(kAudioChannelCoding, std::make_unique<CAudioCodingModeParam>(this, kCodingStereo)));
    AddParameter(Install(kAudioSampleRate, std::make_unique<CCaptureDVAudioSampleRateParam>(this, 48000)));
    AddParameter(Install(kAudioBitrate, std::make_unique<CAudioBitrateParam>(this, 224000)));
    // The capturer is handed on as a plain pointer and kept by the parameter, so it must stay
    // alive as long as the parameter may be revalidated.
    AddParameter(
        Install(kSceneDetection, std::make_unique<CCaptureDVSceneDetectMethodParam>(this, 0, capturer)));
    AddParameter(Install(kOutputType, std::make_unique<CDVOutputTypeParam>(this, 0)));
    // This stays last because the parameters look each other up through the set, and one that was
    // not yet installed could not be found.
    FinishConstruction();
}

}  // namespace fw::capture

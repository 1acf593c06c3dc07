// The box's parameter set and its own parameter classes, which derive as the TV receiver's do.

#include "capture/devices/quillon/quillon_library.h"
#include "capture/framework/card_capture.h"

namespace fw::capture {
namespace {

// Builds the parameter set that a Quillon capturer works from. The parameter classes give
// framework parameters the box's own lists of values, and those that depend on other settings work
// their list out again in Revalidate through the set they belong to. The set's constructor creates
// and installs the parameters with their starting values, then adds them in a separate order.
// Sizes are packed into one LONG, so a list can hold them like any other value.
constexpr LONG R(LONG width, LONG height) {
    return PackResolution(width, height);
}

}  // namespace

CQuillonCaptureSizeParam::CQuillonCaptureSizeParam(CCaptureParamSet* set, LONG value)
    : CCaptureSizeParam(set, value) {
    // Sizes of both line systems are allowed at first, 288 and 576 lines as well as 240 and 480,
    // because the list is made without looking at the standard.
    SetValidValues({R(352, 288), R(352, 576), R(480, 576), R(704, 576), R(720, 576), R(352, 240), R(352, 480),
                    R(480, 480), R(704, 480), R(720, 480)});
    // The base constructor took the value before this list was in place, so it is set once more
    // against it.
    SetValue(value, false);
}

void CQuillonCaptureSizeParam::Revalidate() {
    // The sizes depend on the set's other parameters, so the derivation gets the whole set and not
    // just this parameter.
    DeriveCardCaptureSize(*this, Set(), CardSizeRule::kReceiver);
}

CQuillonColorFormatParam::CQuillonColorFormatParam(CCaptureParamSet* set, LONG value)
    : CColorFormatParam(set, value) {
    SetValidValues({6});
    SetValue(value, false);
}

void CQuillonColorFormatParam::Revalidate() {
    // With a single entry in the list, snapping can only end at 6, whatever the value was before.
    SetValidValues({6});
    SnapToValidValue();
}

CQuillonAudioEncodingFormatParam::CQuillonAudioEncodingFormatParam(CCaptureParamSet* set, LONG value)
    : CAudioEncodingFormatParam(set, value) {
    SetValidValues({kAudioPcm, kAudioMp2, kAudioMp3});
    SetValue(value, false);
}

void CQuillonAudioEncodingFormatParam::Revalidate() {
    // The three formats from the constructor are only the starting list; this derives it from the
    // set's current state.
    DeriveCardAudioFormats(*this, Set());
}

CQuillonSceneDetectMethodParam::CQuillonSceneDetectMethodParam(CCaptureParamSet* set, LONG value)
    : CSceneDetectMethodParam(set, value) {
    SetValidValues({0, 2, 3, 4});
    // The default and the starting value differ: the parameter set creates this one with 0. Both
    // are in the list, which leaves out 1.
    SetDefault(2);
    SetValue(value, false);
}

CCaptureQuillonParamSet::CCaptureQuillonParamSet(CaptureParamHost* host) : CCaptureParamSet(host) {
    // Created in list order but for the recorder input, made right after the encoding, and the video
    // rate, made before the peak.
    auto* standard = Install(kVideoStandard, std::make_unique<CVideoStandardParam>(this, kNtsc));
    auto* mux = Install(kMuxFormat, std::make_unique<CMuxFormatParam>(this, kMuxAvi));
    auto* constraint =
        Install(kFormatConstraint, std::make_unique<CFormatConstraintParam>(this, kConstraintNone));
    auto* mux_rate =
        Install(kMuxBitrate, std::make_unique<CMuxBitrateParam>(this, 6500000, 1000000, 10000000));
    auto* encoding =
        Install(kVideoEncodingFormat, std::make_unique<CVideoEncodingFormatParam>(this, kVideoDv));
    auto* vcr = Install(kVcrInput, std::make_unique<CVcrInputParam>(this, 0));
    auto* frame_rate = Install(kFrameRate, std::make_unique<CFramerateParam>(this, 3));
    auto* rate_control = Install(kRateControl, std::make_unique<CRateControlModeParam>(this, kCbr));
    // The numbers are start, lower and upper bound. The rate starts at 6000000 and the peak at
    // 8200000, so the peak begins above the rate, and both share the same bounds.
    auto* video_rate =
        Install(kVideoBitrate, std::make_unique<CVideoBitrateParam>(this, 6000000, 1000000, 10000000));
    auto* peak =
        Install(kPeakBitrate, std::make_unique<CPeakVideoBitrateParam>(this, 8200000, 1000000, 10000000));
    auto* quality = Install(kEncodingQuality, std::make_unique<CVideoEncodingQualityParam>(this, 80, 1, 100));
    // 720x480 fits the NTSC standard set as the start above; a change of one starting value calls
    // for a look at the other.
    auto* size = Install(kResolution, std::make_unique<CQuillonCaptureSizeParam>(this, R(720, 480)));
    auto* colour = Install(kColorFormat, std::make_unique<CQuillonColorFormatParam>(this, 6));
    auto* frame_format = Install(kFrameFormat, std::make_unique<CFrameFormatParam>(this, 0));
    auto* aspect = Install(kAspectRatio, std::make_unique<CAspectRatioParam>(this, 0));
    auto* gop = Install(kGopLength, std::make_unique<CGopLengthParam>(this, 13));
    auto* distance = Install(kGopIPDistance, std::make_unique<CGopIPDistanceParam>(this, 3));
    auto* closed = Install(kClosedGop, std::make_unique<CCloseGopParam>(this, 1));
    auto* audio =
        Install(kAudioEncodingFormat, std::make_unique<CQuillonAudioEncodingFormatParam>(this, kAudioMp2));
    auto* channels = Install(kAudioChannels, std::make_unique<CAudioChannelParam>(this, 2));
    auto* sample_size = Install(kAudioSampleSize, std::make_unique<CAudioSampleSizeParam>(this, 16));
    auto* coding = Install(kAudioChannelCoding, std::make_unique<CAudioCodingModeParam>(this, kCodingStereo));
    auto* rate = Install(kAudioSampleRate, std::make_unique<CAudioSampleRateParam>(this, 48000));
    auto* audio_rate = Install(kAudioBitrate, std::make_unique<CAudioBitrateParam>(this, 224000));
    auto* scene = Install(kSceneDetection, std::make_unique<CQuillonSceneDetectMethodParam>(this, 0));
    auto* output = Install(kOutputType, std::make_unique<COutputTypeParam>(this, 0));
    // This list fixes the order of the AddParameter calls, apart from creation: the peak goes
    // before the video rate, and the recorder input after the closed GOP. A new parameter needs an
    // entry here as well as its Install.
    for (CParamBase* parameter : std::initializer_list<CParamBase*>{
             standard, mux,        constraint, mux_rate, encoding, frame_rate,   rate_control,
             peak,     video_rate, quality,    size,     colour,   frame_format, aspect,
             gop,      distance,   closed,     vcr,      audio,    channels,     sample_size,
             coding,   rate,       audio_rate, scene,    output})
        AddParameter(parameter);
    // Comes last, once all parameters are installed and added.
    FinishConstruction();
}

}  // namespace fw::capture

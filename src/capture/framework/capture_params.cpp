/*
 * Works out which values each capture parameter may take from the parameters it depends on.
 * Constructors give a parameter its settings path and a starting list or range; AttachDependencies
 * registers it with its sources, and Revalidate reads those sources again to replace the list,
 * range, default and often the value. All parameters reach one another through the set they share,
 * so the sources must be in the set before AttachDependencies runs. Choices flow from the mux
 * format and video standard down to sizes, GOP and audio. The bit rates also act sideways: the set
 * recomputes the multiplex rate from video and audio, and the video rate from the multiplex.
 */
#include "capture/framework/capture_params.h"

#include <algorithm>
#include <cstdio>

#include "common/interfaces/capture.h"

namespace fw::capture {
namespace {

const std::vector<std::string> kStandardNames{"NTSC", "PAL", "SECAM", "PAL-M", "PAL-N"};
const std::vector<std::string> kMuxNames{"AVI", "MPEG1 SS", "MPEG2 PS", "MPEG2 TS", "MPEG ES", "ASF", "Quicktime"};
const std::vector<std::string> kConstraintNames{"None",     "VCD",      "SVCD",        "DVD",
                                                "HANDHELD", "PORTABLE", "HOMETHEATER", "DIVXHD"};
const std::vector<std::string> kVideoEncodingNames{"YUV", "DV",      "MJPEG", "MPEG1", "MPEG2", "MPEG4", "WMV",
                                                   "RM",  "ROZ1",    "VRMJPEG", "ZL",  "INDEO", "H263",  "DIVX"};
// Parameter values are positions in these name lists, so reordering one renames existing values.
// CFramerateParam, for example, uses 3 for 525-line standards, which is 29.97 here, and 2 for the
// others, which is 25.
const std::vector<std::string> kFrameRateNames{"23.97", "24", "25", "29.97", "30", "50", "59.94", "60"};
const std::vector<std::string> kRateControlNames{"CBR", "VBR"};
const std::vector<std::string> kColorNames{"RGB555", "RGB565", "RGB24", "RGB32", "UYVY", "I420",
                                           "YUY2",   "YV12",   "YVU9",  "422P",  "Y8"};
const std::vector<std::string> kFrameFormatNames{"Interlaced", "Progressive", "TopFieldFirst", "BottomFieldFirst"};
const std::vector<std::string> kAspectNames{"4x3", "16x9"};
const std::vector<std::string> kBooleanNames{"false", "true"};
const std::vector<std::string> kAudioEncodingNames{"PCM", "LPCM", "MP1", "MP2", "MP3", "AC3", "WMA"};
const std::vector<std::string> kCodingNames{"Mono", "Stereo", "Dual", "Joint"};
const std::vector<std::string> kSceneNames{"None", "Timestamp", "Video", "Interval", "Manual"};
const std::vector<std::string> kOutputNames{"File", "Stream"};

constexpr LONG R(LONG width, LONG height) { return PackResolution(width, height); }

// Sizes of both line systems together, in force until the first Revalidate replaces them with the
// list for the current standard. Every size that Revalidate can offer is also present here.
const std::vector<LONG> kConstructionResolutions{
    R(176, 120), R(176, 144), R(240, 180), R(320, 240), R(320, 480), R(352, 240), R(352, 288), R(352, 480),
    R(352, 576), R(384, 240), R(384, 288), R(384, 480), R(384, 576), R(480, 480), R(480, 576), R(640, 480),
    R(704, 480), R(704, 576), R(720, 240), R(720, 288), R(720, 480), R(720, 576), R(304, 464), R(304, 540),
    R(608, 464), R(720, 540), R(180, 120), R(180, 144), R(360, 240), R(360, 288)};

const std::vector<LONG> kMpeg525{R(176, 120), R(240, 180), R(320, 240), R(352, 240), R(352, 480), R(384, 240),
                                 R(384, 480), R(480, 480), R(640, 480), R(704, 480), R(720, 240), R(720, 480)};
const std::vector<LONG> kMpeg625{R(176, 144), R(352, 288), R(352, 576), R(384, 288), R(384, 576),
                                 R(480, 576), R(704, 576), R(720, 288), R(720, 576)};
// The MPEG list for 525 lines plus four more sizes: 304x464, 608x464, 180x120 and 360x240. A size
// added to the MPEG list does not appear here by itself.
const std::vector<LONG> kRaw525{R(176, 120), R(240, 180), R(320, 240), R(352, 240), R(352, 480), R(384, 240),
                                R(384, 480), R(480, 480), R(640, 480), R(704, 480), R(720, 240), R(720, 480),
                                R(304, 464), R(608, 464), R(180, 120), R(360, 240)};
// Likewise the 625-line MPEG list plus 304x540, 720x540, 180x144 and 360x288.
const std::vector<LONG> kRaw625{R(176, 144), R(352, 288), R(352, 576), R(384, 288), R(384, 576),
                                R(480, 576), R(704, 576), R(720, 288), R(720, 576), R(304, 540),
                                R(720, 540), R(180, 144), R(360, 288)};

const std::vector<LONG> kStereoMpegRates{64000,  96000,  112000, 128000, 160000,
                                         192000, 224000, 256000, 320000, 384000};
// Mono ends at 192000 and reaches down to 32000, while the stereo list starts at 64000 and runs to
// 384000. A switch of channel coding can therefore make the current rate invalid.
const std::vector<LONG> kMonoMpegRates{32000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000};
// Layer 1 rates are the multiples of 32000 up to 448000.
const std::vector<LONG> kLayer1Rates{32000,  64000,  96000,  128000, 160000, 192000, 224000,
                                     256000, 288000, 320000, 352000, 384000, 416000, 448000};

// Relies on the mux constants being consecutive, from the MPEG-1 system stream to the elementary
// streams. The multiplex rate code uses a shorter range that stops at the transport stream,
// because elementary streams have no multiplex to give a rate to.
bool IsMpegMux(LONG mux) { return mux >= kMuxMpeg1System && mux <= kMuxMpegElementary; }
bool IsDiscConstraint(LONG constraint) {
    return constraint == kConstraintVcd || constraint == kConstraintSvcd || constraint == kConstraintDvd;
}
// MPEG-4 is left out on purpose of the callers' rules: the GOP parameters switch themselves off
// for it.
bool IsMpegVideo(LONG encoding) { return encoding == kVideoMpeg1 || encoding == kVideoMpeg2; }

// Makes `self` a dependent of each source that exists. A null source is skipped without a sign, so
// a parameter added to the set too late would simply never be listened to. Nothing is derived
// here; that is left to Revalidate.
void Attach(CParamBase* self, std::initializer_list<CParamBase*> sources) {
    for (CParamBase* source : sources)
        if (source)
            source->AddDependent(self);
}

}  // namespace

// ---- parameters without sources

CVideoStandardParam::CVideoStandardParam(CCaptureParamSet* set, LONG value)
    : CaptureListParam(set, PRMID_VideoStandard, value) {
    SetValueNames("/*/VideoStandard", kStandardNames);
    SetValidValues({kNtsc, kPal, kPalM, kPalN, kSecam});
}

CMuxFormatParam::CMuxFormatParam(CCaptureParamSet* set, LONG value) : CaptureListParam(set, PRMID_MuxFormat, value) {
    SetValueNames("/*/MuxFormat", kMuxNames);
    // Four of the seven named formats can be chosen. The derivations below nevertheless have
    // branches for the transport stream, ASF and Quicktime, so extending this list brings those
    // into play.
    SetValidValues({kMuxAvi, kMuxMpeg1System, kMuxMpeg2Program, kMuxMpegElementary});
}

CPrefilterParam::CPrefilterParam(CCaptureParamSet* set, LONG value) : CaptureListParam(set, PRMID_Prefilter, value) {
    SetValueNames("/*/Video/Prefilter", kBooleanNames);
    SetValidValues({0, 1});
}

CVcrInputParam::CVcrInputParam(CCaptureParamSet* set, LONG value) : CaptureListParam(set, PRMID_VcrInput, value) {
    SetValueNames("/*/Video/VcrInput", kBooleanNames);
    SetValidValues({0, 1});
}

CAudioChannelParam::CAudioChannelParam(CCaptureParamSet* set, LONG value)
    : CaptureListParam(set, PRMID_AudioChannel, value) {
    SetPath("/*/Audio/Channels");
    // The channel count and the sample size below are factors of the PCM bit rate in
    // CAudioBitrateParam, so a new value here changes that result too.
    SetValidValues({2});
}

CAudioSampleSizeParam::CAudioSampleSizeParam(CCaptureParamSet* set, LONG value)
    : CaptureListParam(set, PRMID_AudioSampleSize, value) {
    SetPath("/*/Audio/SampleSize");
    SetValidValues({16});
}

CTVTunerModeTypeParam::CTVTunerModeTypeParam(CCaptureParamSet* set, LONG value)
    : CaptureListParam(set, PRMID_TVTunerModeType, value) {
    SetPath("/*/Tuner/ModeMask");
    // Zero or a single bit: combinations of modes are not valid values.
    SetValidValues({0, 1, 2, 4, 8});
}

CSceneDetectMethodParam::CSceneDetectMethodParam(CCaptureParamSet* set, LONG value)
    : CaptureListParam(set, PRMID_SceneDetectMethod, value) {
    SetValueNames("/*/Video/SceneDetection", kSceneNames);
    SetValidValues({0, 1, 2, 3, 4});
}

COutputTypeParam::COutputTypeParam(CCaptureParamSet* set, LONG value)
    : CaptureListParam(set, PRMID_OutputType, value) {
    SetValueNames("/*/OutputType", kOutputNames);
    SetValidValues({0, 1});
    SetDefault(0);
}

// ---- format constraint

CFormatConstraintParam::CFormatConstraintParam(CCaptureParamSet* set, LONG value)
    : CaptureListParam(set, PRMID_FormatConstraint, value) {
    SetValueNames("/*/FormatConstraint", kConstraintNames);
    // Only the unconstrained choice holds until Revalidate has seen the mux format and the
    // encoding.
    SetValidValues({kConstraintNone});
}

void CFormatConstraintParam::AttachDependencies() { Attach(this, {Set().MuxFormat(), Set().VideoEncodingFormat()}); }

// "None" is always offered, and the mux format decides what joins it. The elementary streams
// accept all three disc constraints, since either MPEG video kind can be inside them. The DivX
// profiles are reached only when the mux is none of the three MPEG formats tested first.
void CFormatConstraintParam::Revalidate() {
    const LONG mux = ValueOf(Set().MuxFormat());
    std::vector<LONG> list{kConstraintNone};
    if (mux == kMuxMpeg1System)
        list.push_back(kConstraintVcd);
    else if (mux == kMuxMpeg2Program)
        list.insert(list.end(), {kConstraintSvcd, kConstraintDvd});
    else if (mux == kMuxMpegElementary)
        list.insert(list.end(), {kConstraintVcd, kConstraintSvcd, kConstraintDvd});
    else if (ValueOf(Set().VideoEncodingFormat()) == kVideoDivx)
        list.insert(list.end(), {kConstraintHandheld, kConstraintPortable, kConstraintHomeTheater});
    SetValidValues(list);
}

// ---- multiplex bit rate

CMuxBitrateParam::CMuxBitrateParam(CCaptureParamSet* set, LONG value, LONG minimum, LONG maximum)
    : CaptureRangeParam(set, PRMID_MuxBitrate, value, minimum, maximum) {
    SetPath("/*/MuxBitrate");
}

void CMuxBitrateParam::AttachDependencies() { Attach(this, {Set().MuxFormat(), Set().FormatConstraint()}); }

// Sets the range from the constraint and, for DVD and the unconstrained case, from whether the mux
// is MPEG-1. For a VCD the range is 1280000 to 1500000 with a default of 1450000.
void CMuxBitrateParam::Revalidate() {
    const LONG mux = ValueOf(Set().MuxFormat());
    // AVI, elementary streams, ASF and Quicktime fall outside this span and have no multiplex
    // rate. The same bounds guard both update methods of the set and must change together with
    // these.
    if (mux < kMuxMpeg1System || mux > kMuxMpeg2Transport) {
        SetAvailable(false);
        return;
    }
    SetAvailable(true);
    const LONG constraint = ValueOf(Set().FormatConstraint());
    LONG minimum = 1280000;
    LONG maximum = 0;
    LONG default_value = 0;
    if (constraint == kConstraintVcd) {
        maximum = 1500000;
        default_value = 1450000;
    } else if (constraint == kConstraintSvcd) {
        minimum = 2300000;
        maximum = 3000000;
        default_value = 2800000;
    } else if (constraint == kConstraintDvd) {
        maximum = mux == kMuxMpeg1System ? 2300000 : 9800000;
        default_value = mux == kMuxMpeg1System ? 2300000 : 6550000;
    } else {
        maximum = mux == kMuxMpeg1System ? 4000000 : 10000000;
        default_value = mux == kMuxMpeg1System ? 1500000 : 6550000;
    }
    SetMinimum(minimum);
    SetMaximum(maximum);
    SetDefault(default_value);
    // The current rate is fitted to the new range instead of being set to the default, so a choice
    // that is still allowed is not deliberately thrown away.
    ClampToRange();
}

// A new total leads to a new video rate; the sound's rate is taken as fixed.
void CMuxBitrateParam::OnValueChanged() { Set().UpdateVideoBitrate(); }

// ---- video encoding format

CVideoEncodingFormatParam::CVideoEncodingFormatParam(CCaptureParamSet* set, LONG value)
    : CaptureListParam(set, PRMID_VideoEncodingFormat, value) {
    SetValueNames("/*/Video/EncodingFormat", kVideoEncodingNames);
    // A starting list only. Revalidate replaces it with the encodings that fit the mux format.
    SetValidValues({kVideoYuv, kVideoDv, kVideoMjpeg, kVideoRoz1, kVideoIndeo, kVideoDivx});
}

void CVideoEncodingFormatParam::AttachDependencies() { Attach(this, {Set().MuxFormat()}); }

// The mux format alone decides the list. The value is set to the default on each run, so a change
// of mux drops an earlier choice of encoding even where the new list would still hold it.
void CVideoEncodingFormatParam::Revalidate() {
    std::vector<LONG> list;
    LONG default_value = Default();
    switch (ValueOf(Set().MuxFormat())) {
    case kMuxAvi:
        list = {kVideoDv, kVideoMjpeg};
        // DivX is offered only when there is a host and it reports that DivX capture is available.
        if (Set().Host() && Set().Host()->IsDivxCaptureAvailable())
            list.push_back(kVideoDivx);
        default_value = kVideoMjpeg;
        break;
    case kMuxMpeg1System: list = {kVideoMpeg1}; default_value = kVideoMpeg1; break;
    case kMuxMpeg2Program:
    case kMuxMpeg2Transport: list = {kVideoMpeg2}; default_value = kVideoMpeg2; break;
    case kMuxMpegElementary: list = {kVideoMpeg1, kVideoMpeg2, kVideoMpeg4}; default_value = kVideoMpeg2; break;
    case kMuxAsf: list = {kVideoMpeg4, kVideoWmv}; default_value = kVideoWmv; break;
    case kMuxQuicktime: list = {kVideoMpeg4}; default_value = kVideoMpeg4; break;
    default: break;
    }
    SetValidValues(list);
    // An unknown mux format leaves the list empty, and then there is no default that could be set.
    if (list.empty())
        return;
    SetDefault(default_value);
    SetValue(Default(), true);
}

// ---- frame rate

CFramerateParam::CFramerateParam(CCaptureParamSet* set, LONG value) : CaptureListParam(set, PRMID_Framerate, value) {
    SetValueNames("/*/Video/FrameRate", kFrameRateNames);
    SetValidValues({2, 3});
}

void CFramerateParam::AttachDependencies() { Attach(this, {Set().VideoStandard()}); }

void CFramerateParam::Revalidate() {
    // One value remains, so the frame rate follows the video standard and is not a free choice.
    SetValidValues({Is525Line(ValueOf(Set().VideoStandard())) ? LONG{3} : LONG{2}});
    SnapToValidValue();
}

// ---- rate control

CRateControlModeParam::CRateControlModeParam(CCaptureParamSet* set, LONG value)
    : CaptureListParam(set, PRMID_RateControlMode, value) {
    SetValueNames("/*/Video/RateControl", kRateControlNames);
    SetValidValues({kCbr});
}

void CRateControlModeParam::AttachDependencies() { Attach(this, {Set().MuxFormat(), Set().FormatConstraint()}); }

// Outside the MPEG formats rate control is switched off but its value is left as it was. Readers
// must therefore test IsAvailable before trusting a VBR value, as the peak and video rates do.
void CRateControlModeParam::Revalidate() {
    if (!IsMpegMux(ValueOf(Set().MuxFormat()))) {
        SetAvailable(false);
        return;
    }
    // A VCD takes constant rate only. SetAvailable(true) is not called because a non-empty list
    // makes a list parameter available again.
    if (ValueOf(Set().FormatConstraint()) == kConstraintVcd) {
        SetValidValues({kCbr});
    } else {
        SetValidValues({kCbr, kVbr});
        SetDefault(kCbr);
    }
    SnapToValidValue();
}

// ---- encoding quality

CVideoEncodingQualityParam::CVideoEncodingQualityParam(CCaptureParamSet* set, LONG value, LONG minimum,
                                                       LONG maximum)
    : CaptureRangeParam(set, PRMID_VideoEncodingQuality, value, minimum, maximum) {
    SetPath("/*/Video/EncodingQuality");
}

void CVideoEncodingQualityParam::AttachDependencies() { Attach(this, {Set().VideoEncodingFormat()}); }

void CVideoEncodingQualityParam::Revalidate() {
    struct Range { LONG format, minimum, maximum, default_value; };
    // One scale per encoding, as format, minimum, maximum and default. MJPEG, for example, runs
    // from 1 to 20 and starts at 16.
    static constexpr Range kRanges[] = {
        {kVideoDv, 0, 43, 25}, {kVideoMjpeg, 1, 20, 16}, {kVideoMpeg1, 0, 7, 2}, {kVideoMpeg2, 0, 5, 0},
        {kVideoDivx, 1, 63, 3}};
    const LONG format = ValueOf(Set().VideoEncodingFormat());
    for (const Range& range : kRanges) {
        if (range.format != format)
            continue;
        SetAvailable(true);
        SetMaximum(range.maximum);
        SetMinimum(range.minimum);
        SetDefault(range.default_value);
        // The level is reset and not fitted to the new range, because a number means something
        // different on each scale: 25 is DV's default but lies beyond MJPEG's top of 20.
        SetValue(Default(), true);
        return;
    }
    // An encoding missing from the table has no quality setting. The value falls back to whatever
    // default was last in force.
    SetAvailable(false);
    SetValue(Default(), true);
}

// ---- capture size

CCaptureSizeParam::CCaptureSizeParam(CCaptureParamSet* set, LONG value)
    : CaptureListParam(set, PRMID_CaptureSize, value) {
    SetPath("/*/Video/Resolution");
    SetValidValues(kConstructionResolutions);
}

// Gives the packed size as text, such as "720x480", in the form that SetValueText reads back.
std::string CCaptureSizeParam::GetValueText() const {
    char text[32];
    std::snprintf(text, sizeof text, "%dx%d", static_cast<int>(ResolutionWidth(Value())),
                  static_cast<int>(ResolutionHeight(Value())));
    return text;
}

HRESULT CCaptureSizeParam::SetValueText(const std::string& text) {
    int width = 0;
    int height = 0;
    char rest = 0;
    // The %c catches trailing text: "720x480" fills two fields and passes, while "720x480i" fills
    // three and is refused. Each side must be positive and fit in 16 bits before the two are
    // packed into one LONG.
    if (std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &rest) != 2 || width <= 0 || height <= 0 ||
        width > 0xFFFF || height > 0xFFFF)
        return E_FAIL;
    const LONG value = PackResolution(width, height);
    // Being well formed is not enough; the size must also be in the list that the last derivation
    // allowed.
    if (!IsValidValue(value))
        return E_FAIL;
    // Setting the size it already has succeeds without storing anything.
    if (value != Value())
        StoreValue(value, true);
    return S_OK;
}

void CCaptureSizeParam::AttachDependencies() {
    Attach(this, {Set().VideoStandard(), Set().MuxFormat(), Set().FormatConstraint(), Set().VideoEncodingFormat()});
}

// Picks the list in order of strictness: MPEG formats by constraint first, then DV, DivX and the
// remaining encodings. Where default_value stays 0, the first entry becomes the default, so the
// order within the short lists matters.
void CCaptureSizeParam::Revalidate() {
    const bool lines525 = Is525Line(ValueOf(Set().VideoStandard()));
    const LONG mux = ValueOf(Set().MuxFormat());
    const LONG constraint = ValueOf(Set().FormatConstraint());
    const LONG encoding = ValueOf(Set().VideoEncodingFormat());
    const LONG vcd = lines525 ? R(352, 240) : R(352, 288);
    std::vector<LONG> list;
    LONG default_value = 0;
    if (IsMpegMux(mux)) {
        if (constraint == kConstraintVcd || (constraint == kConstraintDvd && mux == kMuxMpeg1System)) {
            list = {vcd};
        } else if (constraint == kConstraintSvcd) {
            list = {lines525 ? R(480, 480) : R(480, 576)};
        } else if (constraint == kConstraintDvd) {
            // The full size stands first because it becomes the default: 720x480 for 525 lines and
            // 720x576 for 625.
            list = lines525 ? std::vector<LONG>{R(720, 480), R(704, 480), R(352, 480), R(352, 240)}
                            : std::vector<LONG>{R(720, 576), R(704, 576), R(352, 576), R(352, 288)};
        } else if (mux == kMuxMpeg1System) {
            list = lines525 ? std::vector<LONG>{R(176, 120), R(240, 180), R(320, 240), R(352, 240)}
                            : std::vector<LONG>{R(176, 144), R(352, 288)};
            // Named outright because the first entry is the smallest, 176x120 or 176x144, and
            // would otherwise become the default.
            default_value = vcd;
        } else {
            list = lines525 ? kMpeg525 : kMpeg625;
            default_value = lines525 ? R(720, 480) : R(720, 576);
        }
    } else if (encoding == kVideoDv) {
        list = {lines525 ? R(720, 480) : R(720, 576)};
    } else if (encoding == kVideoDivx) {
        // The handheld profile matches neither branch and leaves the list empty, in which case no
        // default is set below.
        if (constraint == kConstraintNone || constraint == kConstraintHomeTheater) {
            list = lines525 ? std::vector<LONG>{R(720, 480), R(352, 240), R(480, 480)}
                            : std::vector<LONG>{R(720, 576), R(352, 288), R(480, 576)};
        } else if (constraint == kConstraintPortable) {
            list = {vcd};
        }
    } else {
        // Reached by every other encoding in a non-MPEG format, MJPEG in AVI among them.
        list = lines525 ? kRaw525 : kRaw625;
        default_value = lines525 ? R(720, 480) : R(720, 576);
    }
    if (default_value == 0 && !list.empty())
        default_value = list.front();
    // A non-empty list makes the size available again, even after a derivation that left none.
    SetValidValues(list);
    if (!list.empty())
        SetDefault(default_value);
    SnapToValidValue();
}

// ---- colour and frame format, aspect ratio

CColorFormatParam::CColorFormatParam(CCaptureParamSet* set, LONG value)
    : CaptureListParam(set, PRMID_ColorFormat, value) {
    SetValueNames("/*/Video/ColorFormat", kColorNames);
    SetValidValues({0, 1, 2, 3, 6, 7, 4, 5, 8, 9, 10});
}

void CColorFormatParam::AttachDependencies() { Attach(this, {Set().Resolution()}); }

// Colour format is switched off on every derivation, whatever the resolution, so the constructor's
// list does not come back by this route.
void CColorFormatParam::Revalidate() { SetAvailable(false); }

CFrameFormatParam::CFrameFormatParam(CCaptureParamSet* set, LONG value)
    : CaptureListParam(set, PRMID_FrameFormat, value) {
    SetValueNames("/*/Video/FrameFormat", kFrameFormatNames);
    SetValidValues({0, 1, 2, 3});
    SetDefault(0);
}

void CFrameFormatParam::AttachDependencies() { Attach(this, {Set().Resolution()}); }

// Height decides: above 288 lines all four formats are open, at 288 or fewer only progressive,
// value 1. So 352x480 gets four choices and 352x288 gets one. Without a host or a resolution the
// height stays 0 and progressive is all that is left.
void CFrameFormatParam::Revalidate() {
    LONG width = 0;
    LONG height = 0;
    if (Set().Host() && Set().Resolution())
        Set().Host()->GetResolutionValues(Set().Resolution()->Value(), &width, &height);
    if (height > 288) {
        SetValidValues({0, 1, 2, 3});
        SetDefault(0);
    } else {
        SetValidValues({1});
    }
}

CAspectRatioParam::CAspectRatioParam(CCaptureParamSet* set, LONG value)
    : CaptureListParam(set, PRMID_AspectRatio, value) {
    SetValueNames("/*/Video/AspectRatio", kAspectNames);
    SetValidValues({0, 1});
}

void CAspectRatioParam::AttachDependencies() {
    Attach(this, {Set().FormatConstraint(), Set().VideoEncodingFormat(), Set().Resolution()});
}

// The same two ratios whatever the sources say; 0, which is 4x3, is the default.
void CAspectRatioParam::Revalidate() {
    SetValidValues({1, 0});
    SetDefault(0);
    SnapToValidValue();
}

// ---- bit rates

CPeakVideoBitrateParam::CPeakVideoBitrateParam(CCaptureParamSet* set, LONG value, LONG minimum, LONG maximum)
    : CaptureRangeParam(set, PRMID_PeakVideoBitrate, value, minimum, maximum) {
    SetPath("/*/Video/PeakBitrate");
}

void CPeakVideoBitrateParam::AttachDependencies() {
    Attach(this, {Set().MuxFormat(), Set().FormatConstraint(), Set().RateControl()});
}

void CPeakVideoBitrateParam::Revalidate() {
    // Clears the range along with the availability, so that no limits from an earlier
    // variable-rate setup remain.
    const auto unavailable = [this] {
        SetAvailable(false);
        SetMaximum(0);
        SetMinimum(0);
        SetDefault(0);
    };
    const CParamBase* rate_control = Set().RateControl();
    // A peak has a meaning for variable rate alone. The availability test is needed because a
    // switched-off rate control can still hold the VBR value.
    if (!rate_control || !rate_control->IsAvailable() || rate_control->Value() != kVbr) {
        unavailable();
        return;
    }
    const LONG mux = ValueOf(Set().MuxFormat());
    const LONG constraint = ValueOf(Set().FormatConstraint());
    LONG minimum = 1000000;
    LONG maximum = 0;
    if (constraint == kConstraintSvcd) {
        maximum = 3000000;
    } else if (constraint == kConstraintDvd) {
        maximum = mux == kMuxMpeg1System ? 2000000 : 9800000;
    } else if (mux == kMuxMpeg1System) {
        maximum = 4000000;
    } else if (mux >= kMuxMpeg2Program && mux <= kMuxMpegElementary) {
        minimum = 2000000;
        maximum = 10000000;
    } else {
        unavailable();
        return;
    }
    SetAvailable(true);
    SetMaximum(maximum);
    SetMinimum(minimum);
    // The peak starts at its highest allowed value, so it holds the video rate back no more than
    // the limits do. For DVD in a program stream that is 9800000.
    SetDefault(Maximum());
    SetValue(Default(), true);
}

void CPeakVideoBitrateParam::OnValueChanged() {
    // Keeps the average rate from exceeding the peak: when the peak drops below the video rate,
    // the video rate follows it down.
    CParamBase* video = Set().VideoBitrate();
    if (video && video->Value() > Value())
        video->SetValue(Value(), true);
}

CVideoBitrateParam::CVideoBitrateParam(CCaptureParamSet* set, LONG value, LONG minimum, LONG maximum)
    : CaptureRangeParam(set, PRMID_VideoBitrate, value, minimum, maximum) {
    SetPath("/*/Video/Bitrate");
}

void CVideoBitrateParam::AttachDependencies() {
    Attach(this, {Set().MuxFormat(), Set().FormatConstraint(), Set().VideoEncodingFormat(), Set().RateControl(),
                  Set().PeakBitrate()});
}

// Two cases have a video rate: DivX in AVI, with fixed ranges per profile, and the MPEG formats,
// where the peak rate also sets a ceiling. Anything else is switched off.
void CVideoBitrateParam::Revalidate() {
    const LONG mux = ValueOf(Set().MuxFormat());
    const LONG constraint = ValueOf(Set().FormatConstraint());
    const LONG encoding = ValueOf(Set().VideoEncodingFormat());
    LONG minimum = 0;
    LONG maximum = 0;
    LONG default_value = 0;
    if (mux == kMuxAvi && encoding == kVideoDivx) {
        switch (constraint) {
        case kConstraintNone: minimum = 100000; maximum = 16000000; default_value = 100000; break;
        case kConstraintHandheld: minimum = 100000; maximum = 128000; default_value = 128000; break;
        case kConstraintPortable: minimum = 500000; maximum = 768000; default_value = 768000; break;
        case kConstraintHomeTheater: minimum = 768000; maximum = 4000000; default_value = 1000000; break;
        default: break;
        }
    } else if (IsMpegMux(mux)) {
        const CParamBase* rate_control = Set().RateControl();
        const bool vbr = rate_control && rate_control->IsAvailable() && rate_control->Value() == kVbr;
        // Without variable rate the peak is taken as 10000000. That equals the largest cap below,
        // so it drops out of the two minimum calculations.
        const LONG peak = vbr ? ValueOf(Set().PeakBitrate(), 10000000) : 10000000;
        LONG default_cap = 0;
        LONG maximum_cap = 0;
        if (constraint == kConstraintVcd) {
            minimum = 1000000; default_cap = 1150000; maximum_cap = 1200000;
        } else if (constraint == kConstraintSvcd) {
            minimum = 2000000; default_cap = 2400000; maximum_cap = 2500000;
        } else if (encoding == kVideoMpeg1) {
            minimum = 1000000;
            default_cap = maximum_cap = constraint == kConstraintDvd ? 1856000 : 4000000;
        } else {
            minimum = constraint == kConstraintDvd ? 1000000 : 2000000;
            default_cap = 6000000;
            maximum_cap = constraint == kConstraintDvd ? 9800000 : 10000000;
        }
        // An example: MPEG-2 on DVD with a peak of 4000000 gives a default of min(4000000,
        // 6000000) and a maximum of min(4000000, 9800000), both 4000000. At constant rate the same
        // case gives 6000000 and 9800000.
        default_value = std::min(peak, default_cap);
        maximum = std::min(peak, maximum_cap);
    } else {
        SetAvailable(false);
        return;
    }
    SetAvailable(true);
    SetMinimum(minimum);
    SetMaximum(maximum);
    SetDefault(default_value);
    ClampToRange();
}

// The multiplex rate follows the video rate; CMuxBitrateParam does the reverse.
void CVideoBitrateParam::OnValueChanged() { Set().UpdateMuxBitrate(); }

// ---- GOP

CGopIPDistanceParam::CGopIPDistanceParam(CCaptureParamSet* set, LONG value)
    : CaptureListParam(set, PRMID_GopIPDistance, value) {
    SetPath("/*/Video/GopDetails/IPDistance");
}

void CGopIPDistanceParam::AttachDependencies() {
    Attach(this, {Set().FormatConstraint(), Set().VideoEncodingFormat()});
}

void CGopIPDistanceParam::Revalidate() {
    if (!IsMpegVideo(ValueOf(Set().VideoEncodingFormat()))) {
        SetAvailable(false);
        return;
    }
    // The disc constraints allow a distance of up to 3, other MPEG video up to 5. The default of
    // 3, which leaves two B frames between reference frames, is in both lists.
    SetValidValues(IsDiscConstraint(ValueOf(Set().FormatConstraint())) ? std::vector<LONG>{1, 2, 3}
                                                                         : std::vector<LONG>{1, 2, 3, 4, 5});
    SetDefault(3);
    SetValue(Default(), true);
}

CCloseGopParam::CCloseGopParam(CCaptureParamSet* set, LONG value) : CaptureListParam(set, PRMID_CloseGop, value) {
    SetValueNames("/*/Video/GopDetails/ClosedGop", kBooleanNames);
    SetValidValues({1, 0});
}

void CCloseGopParam::AttachDependencies() {
    Attach(this, {Set().FormatConstraint(), Set().VideoEncodingFormat(), Set().GopIPDistance()});
}

void CCloseGopParam::Revalidate() {
    if (!IsMpegVideo(ValueOf(Set().VideoEncodingFormat()))) {
        SetAvailable(false);
        return;
    }
    // At a distance of 1 there are no B frames that could refer across a GOP boundary, so an open
    // GOP is not offered. The disc constraints require closed ones in any case.
    if (IsDiscConstraint(ValueOf(Set().FormatConstraint())) || ValueOf(Set().GopIPDistance()) == 1)
        SetValidValues({1});
    else
        SetValidValues({1, 0});
    SetDefault(1);
    SetValue(Default(), true);
}

CGopLengthParam::CGopLengthParam(CCaptureParamSet* set, LONG value) : CaptureListParam(set, PRMID_GopLength, value) {
    SetPath("/*/Video/GopDetails/Length");
}

void CGopLengthParam::AttachDependencies() {
    Attach(this, {Set().FormatConstraint(), Set().VideoEncodingFormat(), Set().VideoStandard(), Set().GopIPDistance(),
                  Set().ClosedGop()});
}

// Builds the lengths that fit the reference distance and the closing frame. NTSC DVD with distance
// 3 and closed GOPs has a limit of 18 and gives 4, 7, 10, 13 and 16; for PAL the limit is 15 and
// the list ends at 13.
void CGopLengthParam::Revalidate() {
    if (!IsMpegVideo(ValueOf(Set().VideoEncodingFormat()))) {
        SetAvailable(false);
        return;
    }
    const LONG standard = ValueOf(Set().VideoStandard());
    const LONG limit = IsDiscConstraint(ValueOf(Set().FormatConstraint())) ? (standard == kNtsc ? 18 : 15) : 30;
    // The floor of 1 also keeps the loop below finite: with a distance of 0 the length would never
    // grow past the limit.
    const LONG distance = std::max<LONG>(1, ValueOf(Set().GopIPDistance(), 1));
    const bool closed = ValueOf(Set().ClosedGop(), 1) != 0;
    std::vector<LONG> list;
    for (LONG n = 1;; ++n) {
        const LONG length = distance * n + (closed ? 1 : 0);
        if (length > limit)
            break;
        list.push_back(length);
    }
    SetValidValues(list);
    if (list.empty())
        return;
    // Counting from zero, this picks 16 for NTSC and 13 for PAL at the default distance of 3 with
    // closed GOPs. If the list is too short for the position, the shortest length is used.
    const size_t position = Is525Line(standard) ? 4 : 3;
    SetDefault(position < list.size() ? list[position] : list.front());
    SetValue(Default(), true);
}

// ---- audio

CAudioEncodingFormatParam::CAudioEncodingFormatParam(CCaptureParamSet* set, LONG value)
    : CaptureListParam(set, PRMID_AudioEncodingFormat, value) {
    SetValueNames("/*/Audio/EncodingFormat", kAudioEncodingNames);
    SetValidValues({kAudioPcm, kAudioLpcm, kAudioMp1, kAudioMp2, kAudioMp3});
}

void CAudioEncodingFormatParam::AttachDependencies() {
    Attach(this, {Set().MuxFormat(), Set().FormatConstraint(), Set().VideoEncodingFormat()});
}

// The constraint decides within the MPEG formats and the video encoding outside them. The value is
// set to the default on each run, so an earlier choice does not survive a change of its sources.
void CAudioEncodingFormatParam::Revalidate() {
    const LONG constraint = ValueOf(Set().FormatConstraint());
    if (IsMpegMux(ValueOf(Set().MuxFormat()))) {
        if (constraint == kConstraintVcd || constraint == kConstraintSvcd) {
            SetValidValues({kAudioMp2});
            SetDefault(kAudioMp2);
        } else if (constraint == kConstraintDvd) {
            SetValidValues({kAudioPcm, kAudioMp2});
            SetDefault(kAudioPcm);
        } else {
            SetValidValues({kAudioPcm, kAudioMp1, kAudioMp2});
            SetDefault(kAudioMp2);
        }
    } else if (ValueOf(Set().VideoEncodingFormat()) == kVideoDivx) {
        SetValidValues({kAudioMp3, kAudioMp2});
    } else {
        // Uncompressed sound only, which suits the MJPEG and DV graphs: they pass audio to the AVI
        // muxer without an encoder.
        SetValidValues({kAudioPcm});
    }
    SetValue(Default(), true);
}

CAudioCodingModeParam::CAudioCodingModeParam(CCaptureParamSet* set, LONG value)
    : CaptureListParam(set, PRMID_AudioCodingMode, value) {
    SetValueNames("/*/Audio/ChannelCoding", kCodingNames);
    SetValidValues({kCodingMono, kCodingStereo, kCodingDual, kCodingJoint});
}

void CAudioCodingModeParam::AttachDependencies() {
    Attach(this, {Set().FormatConstraint(), Set().AudioEncodingFormat(), Set().AudioChannels()});
}

void CAudioCodingModeParam::Revalidate() {
    const LONG format = ValueOf(Set().AudioEncodingFormat());
    // Channel coding applies to layers 1 and 2; for PCM and MP3 it is switched off here.
    if (format != kAudioMp1 && format != kAudioMp2) {
        SetAvailable(false);
        return;
    }
    const LONG constraint = ValueOf(Set().FormatConstraint());
    const LONG channels = ValueOf(Set().AudioChannels());
    std::vector<LONG> list;
    // VCD is tested before the channel count and never offers mono. In the other cases mono needs
    // a single channel, and DVD also leaves out dual.
    if (constraint == kConstraintVcd)
        list = {kCodingStereo, kCodingDual, kCodingJoint};
    else if (constraint == kConstraintDvd && channels == 1)
        list = {kCodingMono, kCodingStereo, kCodingJoint};
    else if (constraint == kConstraintDvd && channels == 2)
        list = {kCodingStereo, kCodingJoint};
    else if (channels == 1)
        list = {kCodingMono, kCodingStereo, kCodingDual, kCodingJoint};
    else if (channels == 2)
        list = {kCodingStereo, kCodingDual, kCodingJoint};
    SetValidValues(list);
    if (list.empty())
        return;
    // Joint stereo appears in every list above, so this default is valid whichever was chosen.
    SetDefault(kCodingJoint);
    SetValue(Default(), true);
}

CAudioSampleRateParam::CAudioSampleRateParam(CCaptureParamSet* set, LONG value)
    : CaptureListParam(set, PRMID_AudioSampleRate, value) {
    SetPath("/*/Audio/SampleRate");
    SetValidValues({32000, 44100, 48000});
}

void CAudioSampleRateParam::AttachDependencies() { Attach(this, {Set().FormatConstraint()}); }

// The disc constraints fix the rate, 44100 for VCD and SVCD and 48000 for DVD; otherwise all three
// are open.
void CAudioSampleRateParam::Revalidate() {
    const LONG constraint = ValueOf(Set().FormatConstraint());
    if (constraint == kConstraintVcd || constraint == kConstraintSvcd) {
        SetValidValues({44100});
    } else if (constraint == kConstraintDvd) {
        SetValidValues({48000});
    } else {
        SetValidValues({32000, 44100, 48000});
        SetDefault(48000);
    }
    SnapToValidValue();
}

CAudioBitrateParam::CAudioBitrateParam(CCaptureParamSet* set, LONG value)
    : CaptureListParam(set, PRMID_AudioBitrate, value) {
    SetPath("/*/Audio/Bitrate");
    SetValidValues({32000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000,
                    288000, 320000, 352000, 384000, 416000, 448000});
}

// Registers with many sources because PCM needs the channel count, sample size and sample rate,
// while the compressed formats need the coding mode, the constraint and the video encoding.
void CAudioBitrateParam::AttachDependencies() {
    Attach(this, {Set().FormatConstraint(), Set().VideoEncodingFormat(), Set().AudioEncodingFormat(),
                  Set().AudioChannelCoding(), Set().AudioChannels(), Set().AudioSampleSize(),
                  Set().AudioSampleRate()});
}

void CAudioBitrateParam::Revalidate() {
    const LONG format = ValueOf(Set().AudioEncodingFormat());
    const LONG constraint = ValueOf(Set().FormatConstraint());
    const bool mono = ValueOf(Set().AudioChannelCoding()) == kCodingMono;
    if (format == kAudioPcm || format == kAudioLpcm) {
        // PCM has exactly one possible rate, the product of its three sources: 2 channels at 48000
        // Hz and 16 bits make 1536000. A missing source counts as 0.
        SetValidValues({ValueOf(Set().AudioChannels(), 0) * ValueOf(Set().AudioSampleRate(), 0) *
                        ValueOf(Set().AudioSampleSize(), 0)});
    } else if (format == kAudioMp1 || format == kAudioMp2 || format == kAudioMp3) {
        const bool limited = constraint == kConstraintSvcd || constraint == kConstraintDvd ||
                             constraint == kConstraintHandheld || constraint == kConstraintPortable ||
                             constraint == kConstraintHomeTheater;
        if (constraint == kConstraintVcd) {
            SetValidValues({224000});
        } else if (mono && (limited || format != kAudioMp1)) {
            SetValidValues(kMonoMpegRates);
            SetDefault(192000);
        } else if (limited) {
            SetValidValues(kStereoMpegRates);
            SetDefault(224000);
        } else if (format == kAudioMp1) {
            SetValidValues(kLayer1Rates);
            SetDefault(224000);
        } else {
            std::vector<LONG> list{64000, 96000, 112000, 128000, 160000, 192000, 224000};
            // With DivX video the list ends at 224000, which is also the default; elsewhere it
            // goes on to 384000.
            if (ValueOf(Set().VideoEncodingFormat()) != kVideoDivx)
                list.insert(list.end(), {256000, 320000, 384000});
            SetValidValues(list);
            SetDefault(224000);
        }
    }
    SnapToValidValue();
}

// Sound counts towards the total, so a new audio rate changes the multiplex rate and not the video
// rate.
void CAudioBitrateParam::OnValueChanged() { Set().UpdateMuxBitrate(); }

// ---- the set's coupling of bit rates

void CCaptureParamSet::UpdateMuxBitrate() {
    CParamBase* mux_rate = MuxBitrate();
    CParamBase* video = VideoBitrate();
    CParamBase* audio = AudioBitrate();
    CParamBase* mux = MuxFormat();
    // Formats without a multiplex rate, and sets that lack one of the parameters, are left alone.
    if (!mux_rate || !video || !audio || !mux || mux->Value() < kMuxMpeg1System || mux->Value() > kMuxMpeg2Transport)
        return;
    // Video and audio take 95 per cent of the multiplex and the rest is overhead: 1150000 plus
    // 224000 gives 1446315. The wider type is needed because a sum above about 21.4 million,
    // multiplied by 100, would overflow a 32-bit LONG.
    const LONG total = static_cast<LONG>((static_cast<long long>(video->Value()) + audio->Value()) * 100 / 95);
    // Both update methods pass false to SetValue where the other calls in these parameters pass
    // true. Each is the other's inverse and is called from the other's change handler, so treat
    // the two flags as a pair.
    mux_rate->SetValue(total, false);
}

void CCaptureParamSet::UpdateVideoBitrate() {
    CParamBase* mux_rate = MuxBitrate();
    CParamBase* video = VideoBitrate();
    CParamBase* audio = AudioBitrate();
    CParamBase* mux = MuxFormat();
    if (!mux_rate || !video || !audio || !mux || mux->Value() < kMuxMpeg1System || mux->Value() > kMuxMpeg2Transport)
        return;
    // The reverse of the sum above, rounded down again: 1446315 gives 1373999, less 224000 for the
    // sound, which is 1149999. One round trip thus loses a bit per second, and repeated ones would
    // creep downwards.
    const LONG available = static_cast<LONG>(static_cast<long long>(mux_rate->Value()) * 95 / 100 - audio->Value());
    CParamBase* rate_control = RateControl();
    CParamBase* peak = PeakBitrate();
    // The peak is raised before the video rate is set, because the video rate's maximum is derived
    // from the peak. Done the other way round, the new rate could lie above the ceiling still in
    // force. The peak is never lowered here.
    if (rate_control && rate_control->Value() == kVbr && peak && peak->Value() < available)
        peak->SetValue(available, false);
    video->SetValue(available, false);
}

}  // namespace fw::capture

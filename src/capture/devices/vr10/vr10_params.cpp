// The VR10 cards' parameter set, their own parameter classes and their six profile documents.

#include "capture/devices/vr10/vr10_library.h"

namespace fw::capture {
namespace {

// Width and height travel as one packed LONG, the form in which sizes are stored and compared in
// the valid-value lists below.
constexpr LONG R(LONG width, LONG height) {
    return PackResolution(width, height);
}

}  // namespace

CVR10MuxFormatParam::CVR10MuxFormatParam(CCaptureParamSet* set, LONG value) : CMuxFormatParam(set, value) {
    SetValidValues({kMuxAvi});
}

// There is one valid value, and Revalidate goes back to the default, so a constraint brought in by
// a profile or a caller does not outlast the next revalidation. The header leaves
// AttachDependencies empty because the result depends on no other parameter.
CVR10FormatConstraintParam::CVR10FormatConstraintParam(CCaptureParamSet* set, LONG value)
    : CFormatConstraintParam(set, value) {
    SetValidValues({kConstraintNone});
    SetDefault(kConstraintNone);
}

void CVR10FormatConstraintParam::Revalidate() {
    SetValue(Default(), true);
}

CVR10VideoEncodingFormatParam::CVR10VideoEncodingFormatParam(CCaptureParamSet* set, LONG value)
    : CVideoEncodingFormatParam(set, value) {
    SetValidValues({kVideoVrMjpeg});
    SetDefault(kVideoVrMjpeg);
    // The starting value is set again here because the base constructor received it before this
    // class had set its list and default.
    SetValue(value, false);
}

void CVR10VideoEncodingFormatParam::Revalidate() {
    SetValue(Default(), true);
}

// Registers the bitrate with the two parameters that its default depends on. A source the set does
// not hold yet is skipped silently, so this has to run after the resolution and the standard are
// installed, or the link is missing.
void CVR10VideoBitrateParam::AttachDependencies() {
    for (CParamBase* source : {Set().Resolution(), Set().VideoStandard()})
        if (source)
            source->AddDependent(this);
}

// Derives the default from the picture size and then replaces the range given at construction. For
// example, 320x240 gives 6400000, 320x480 gives 24000000 and 304x464 gives 14400000.
void CVR10VideoBitrateParam::Revalidate() {
    SetAvailable(true);
    LONG width = 0, height = 0;
    // Without a host the size stays 0 by 0, which matches neither width below and leaves the
    // default at 24000000.
    if (Set().Host())
        Set().Host()->GetResolutionValues(ValueOf(Set().Resolution(), 0), &width, &height);
    LONG default_value = 24000000;
    if (width == 304)
        default_value = height <= 540 ? 14400000 : 24000000;
    else if (width == 320)
        default_value = height > 288 ? 24000000 : 6400000;
    SetMinimum(6400000);
    SetMaximum(48000000);
    SetDefault(default_value);
    // Clamping must follow the new limits: the set creates this parameter with 6000000, which lies
    // below the minimum of 6400000 just set.
    ClampToRange();
}

CVR10CaptureSizeParam::CVR10CaptureSizeParam(CCaptureParamSet* set, LONG value)
    : CCaptureSizeParam(set, value) {
    // Both standards' sizes are accepted at construction, because the list is narrowed to one
    // standard only in Revalidate.
    SetValidValues({R(320, 240), R(320, 480), R(640, 480), R(640, 240), R(304, 464), R(608, 464), R(384, 288),
                    R(384, 576), R(768, 576), R(768, 288), R(360, 540), R(720, 540)});
    SetValue(value, false);
}

void CVR10CaptureSizeParam::AttachDependencies() {
    if (Set().VideoStandard())
        Set().VideoStandard()->AddDependent(this);
}

void CVR10CaptureSizeParam::Revalidate() {
    // Standard 0 against all others: PAL-M takes the 625-line list.
    if (ValueOf(Set().VideoStandard()) == kNtsc)
        SetValidValues({R(320, 240), R(320, 480), R(640, 480), R(640, 240), R(304, 464), R(608, 464)});
    else
        SetValidValues({R(384, 288), R(384, 576), R(768, 576), R(768, 288), R(360, 540), R(720, 540)});
    // After a change of standard the old size is usually missing from the new list: 640x480 is
    // valid for NTSC but not in the other list, so it has to be moved to a valid size here.
    SnapToValidValue();
}

CVR10AudioChannelParam::CVR10AudioChannelParam(CCaptureParamSet* set, LONG value)
    : CAudioChannelParam(set, value) {
    SetValidValues({1, 2});
    SetValue(value, false);
}

CVR10SceneDetectMethodParam::CVR10SceneDetectMethodParam(CCaptureParamSet* set, LONG value)
    : CSceneDetectMethodParam(set, value) {
    // Method 1 is left out of the list, so the values are not a continuous range and must not be
    // treated as one.
    SetValidValues({0, 2, 3, 4});
    SetDefault(0);
    SetValue(value, false);
}

// Each parameter is first installed under its own key, which is how Resolution and VideoStandard
// can be found, and then added to the list in a separately chosen order. A new parameter needs
// both steps. The values given here are the starting state before a profile is applied.
CCaptureVR10ParamSet::CCaptureVR10ParamSet(CaptureParamHost* host) : CCaptureParamSet(host) {
    auto* standard = Install(kVideoStandard, std::make_unique<CVideoStandardParam>(this, kNtsc));
    auto* mux = Install(kMuxFormat, std::make_unique<CVR10MuxFormatParam>(this, kMuxAvi));
    auto* constraint =
        Install(kFormatConstraint, std::make_unique<CVR10FormatConstraintParam>(this, kConstraintNone));
    auto* mux_rate =
        Install(kMuxBitrate, std::make_unique<CMuxBitrateParam>(this, 6500000, 1000000, 10000000));
    auto* encoding =
        Install(kVideoEncodingFormat, std::make_unique<CVR10VideoEncodingFormatParam>(this, kVideoVrMjpeg));
    auto* frame_rate = Install(kFrameRate, std::make_unique<CFramerateParam>(this, 3));
    auto* video_rate =
        Install(kVideoBitrate, std::make_unique<CVR10VideoBitrateParam>(this, 6000000, 1000000, 15000000));
    auto* peak =
        Install(kPeakBitrate, std::make_unique<CPeakVideoBitrateParam>(this, 8200000, 1000000, 10000000));
    auto* rate_control = Install(kRateControl, std::make_unique<CRateControlModeParam>(this, kCbr));
    auto* quality = Install(kEncodingQuality, std::make_unique<CVideoEncodingQualityParam>(this, 80, 1, 100));
    auto* size = Install(kResolution, std::make_unique<CVR10CaptureSizeParam>(this, R(640, 480)));
    auto* colour = Install(kColorFormat, std::make_unique<CColorFormatParam>(this, 2));
    auto* frame_format = Install(kFrameFormat, std::make_unique<CFrameFormatParam>(this, 0));
    auto* aspect = Install(kAspectRatio, std::make_unique<CAspectRatioParam>(this, 0));
    auto* gop = Install(kGopLength, std::make_unique<CGopLengthParam>(this, 13));
    auto* distance = Install(kGopIPDistance, std::make_unique<CGopIPDistanceParam>(this, 3));
    auto* closed = Install(kClosedGop, std::make_unique<CCloseGopParam>(this, 1));
    auto* audio = Install(kAudioEncodingFormat, std::make_unique<CAudioEncodingFormatParam>(this, kAudioPcm));
    auto* channels = Install(kAudioChannels, std::make_unique<CVR10AudioChannelParam>(this, 2));
    auto* sample_size = Install(kAudioSampleSize, std::make_unique<CAudioSampleSizeParam>(this, 16));
    auto* coding = Install(kAudioChannelCoding, std::make_unique<CAudioCodingModeParam>(this, kCodingStereo));
    auto* rate = Install(kAudioSampleRate, std::make_unique<CAudioSampleRateParam>(this, 48000));
    auto* audio_rate = Install(kAudioBitrate, std::make_unique<CAudioBitrateParam>(this, 224000));
    auto* scene = Install(kSceneDetection, std::make_unique<CVR10SceneDetectMethodParam>(this, 0));
    auto* output = Install(kOutputType, std::make_unique<COutputTypeParam>(this, 0));
    for (CParamBase* parameter : std::initializer_list<CParamBase*>{
             standard,   mux,          constraint, mux_rate, encoding, peak,         video_rate,
             frame_rate, rate_control, quality,    size,     colour,   frame_format, aspect,
             gop,        distance,     closed,     output,   audio,    channels,     sample_size,
             coding,     rate,         audio_rate, scene})
        AddParameter(parameter);
    // Stays last, once every parameter is installed and listed; the bitrate and size parameters
    // look up others in the set and pass over those that are absent.
    FinishConstruction();
}

namespace {

using Elements = std::vector<std::pair<std::string_view, std::string_view>>;

// The pairs are views and do not copy the text, so the arguments must outlive the result; the
// string literals passed below do.
Elements Video(std::string_view size, std::string_view rate, std::string_view bitrate) {
    return {{"EncodingFormat", "VRMJPEG"}, {"Resolution", size}, {"FrameRate", rate}, {"Bitrate", bitrate}};
}
// Shared by all six documents and read while kDocuments is being built, so it must be defined
// before that table. The profiles ask for 44100 Hz, while a fresh parameter set starts at 48000.
const Elements kAudio{
    {"EncodingFormat", "PCM"}, {"Channels", "2"}, {"SampleRate", "44100"}, {"SampleSize", "16"}};

// Three NTSC documents and then three PAL ones. Each size has to be in the list that
// CVR10CaptureSizeParam keeps for that standard, and each bitrate within 6400000 to 48000000, or
// revalidation would change what the profile asks for. For example, 384x288 is valid for PAL only.
const std::vector<ProfileDocument> kDocuments{
    {104, "AVI", "Best", "S-VHS Video", 3, "{603DEA1A-FBB9-4bbe-B2AB-B71C0E9A77E2}", "NTSC", "AVI", "None",
     Video("608x464", "29.97", "24000000"), kAudio, false},
    {105, "AVI", "Good", "Video CD", 1, "{EFCA9B76-F099-44a8-A4AC-CA006FD0A14A}", "NTSC", "AVI", "None",
     Video("320x240", "29.97", "6400000"), kAudio, true},
    {106, "AVI", "Better", "VHS Video", 2, "{AB44AA4B-465B-4f29-82C2-6059FCEFD912}", "NTSC", "AVI", "None",
     Video("304x464", "29.97", "14400000"), kAudio, true},
    {107, "AVI", "Best", "S-VHS Video", 3, "{CD8FB4F2-C629-448e-92D0-FF7307D36E33}", "PAL", "AVI", "None",
     Video("720x540", "25", "24000000"), kAudio, true},
    {108, "AVI", "Good", "Video CD", 1, "{969DFE14-F985-4794-8086-DE600C773E1C}", "PAL", "AVI", "None",
     Video("384x288", "25", "6400000"), kAudio, true},
    {109, "AVI", "Better", "VHS Video", 2, "{642DB235-1E43-457e-A292-1A9693CDEC83}", "PAL", "AVI", "None",
     Video("360x540", "25", "14400000"), kAudio, true},
};

}  // namespace

const ProfileResources& Vr10Profiles() {
    // The table is built on the first call and then shared, so callers may keep the reference for
    // as long as the program runs.
    static const ProfileTable table(kDocuments);
    return table;
}

}  // namespace fw::capture

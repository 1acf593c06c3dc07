// The MicroMV capturer's parameters and profiles: the camcorder's stream is what it is, so every
// parameter but the standard and the multiplex holds the one value the stream has.

#include "capture/devices/micromv/micromv_library.h"

namespace fw::capture {
namespace {

// A parameter of one choice: its only value and default, taken again on every revalidation.
void HoldOnly(CValidValuesParam& parameter, LONG value) {
    // The list goes first, so the default and the value set after it are already among the
    // permitted choices.
    parameter.SetValidValues({value});
    parameter.SetDefault(value);
    parameter.SetValue(value, true);
}

// The counterpart of HoldOnly for a parameter with limits. Equal minimum and maximum shrink the
// range to a single point, 13500000 for the multiplex rate.
void HoldRange(CLinearRangeParam& parameter, LONG value) {
    parameter.SetAvailable(true);
    parameter.SetMinimum(value);
    parameter.SetMaximum(value);
    parameter.SetDefault(value);
    // The clamp works on the limits set above, so it has to come last.
    parameter.ClampToRange();
}

}  // namespace

// Has no Revalidate, unlike the parameters held to one value, so the choice between the two
// standards stays open. The starting value comes from the parameter set.
CMicroMVVideoStandardParam::CMicroMVVideoStandardParam(CCaptureParamSet* set, LONG value)
    : CVideoStandardParam(set, value) {
    SetValidValues({kNtsc, kPal});
}

// Also without a Revalidate: both multiplexes stay selectable, and the program stream is only the
// default.
CMicroMVMuxFormatParam::CMicroMVMuxFormatParam(CCaptureParamSet* set, LONG value)
    : CMuxFormatParam(set, value) {
    SetValidValues({kMuxMpeg2Program, kMuxMpeg2Transport});
    SetDefault(kMuxMpeg2Program);
}

CMicroMVFormatConstraintParam::CMicroMVFormatConstraintParam(CCaptureParamSet* set, LONG value)
    : CFormatConstraintParam(set, value) {
    SetValidValues({kConstraintNone});
    SetDefault(kConstraintNone);
}
void CMicroMVFormatConstraintParam::Revalidate() {
    HoldOnly(*this, kConstraintNone);
}

// Both limits handed to the base are equal, so the range is one point from construction on. The
// figure covers what MicroMvMuxRate gives for this stream: 12000000 video plus 256000 sound is
// 12256000, and one tenth more makes 13481600.
CMicroMVMuxBitrateParam::CMicroMVMuxBitrateParam(CCaptureParamSet* set, LONG value)
    : CMuxBitrateParam(set, value, 13500000, 13500000) {}
void CMicroMVMuxBitrateParam::Revalidate() {
    HoldRange(*this, 13500000);
}

CMicroMVVideoEncodingFormatParam::CMicroMVVideoEncodingFormatParam(CCaptureParamSet* set, LONG value)
    : CVideoEncodingFormatParam(set, value) {
    SetValidValues({kVideoMpeg2});
    SetDefault(kVideoMpeg2);
}
void CMicroMVVideoEncodingFormatParam::Revalidate() {
    HoldOnly(*this, kVideoMpeg2);
}

CMicroMVRateControlModeParam::CMicroMVRateControlModeParam(CCaptureParamSet* set, LONG value)
    : CRateControlModeParam(set, value) {
    SetValidValues({kCbr});
    SetDefault(kCbr);
}
void CMicroMVRateControlModeParam::Revalidate() {
    HoldOnly(*this, kCbr);
}

CMicroMVVideoBitrateParam::CMicroMVVideoBitrateParam(CCaptureParamSet* set, LONG value)
    : CVideoBitrateParam(set, value, 12000000, 12000000) {}
void CMicroMVVideoBitrateParam::Revalidate() {
    HoldRange(*this, 12000000);
}

// Both sizes are allowed at first because the constructor does not consult the standard.
// Revalidate later narrows the list to one.
CMicroMVCaptureSizeParam::CMicroMVCaptureSizeParam(CCaptureParamSet* set, LONG value)
    : CCaptureSizeParam(set, value) {
    SetValidValues({PackResolution(720, 480), PackResolution(720, 576)});
}
// The size is derived from the video standard, so it registers as a dependent of it. A set that
// holds no standard is tolerated and leaves the size unattached.
void CMicroMVCaptureSizeParam::AttachDependencies() {
    if (Set().VideoStandard())
        Set().VideoStandard()->AddDependent(this);
}
// PAL selects 720x576 and every other value of the standard selects 720x480. If 720x480 is held
// when the standard becomes PAL, the list shrinks to 720x576 alone and the held size is no longer
// in it.
void CMicroMVCaptureSizeParam::Revalidate() {
    SetValidValues(
        {ValueOf(Set().VideoStandard()) == kPal ? PackResolution(720, 576) : PackResolution(720, 480)});
    // Needed after the list changes, since the held size may belong to the other standard.
    SnapToValidValue();
}

CMicroMVAudioEncodingFormatParam::CMicroMVAudioEncodingFormatParam(CCaptureParamSet* set, LONG value)
    : CAudioEncodingFormatParam(set, value) {
    SetValidValues({kAudioMp2});
    SetDefault(kAudioMp2);
}
void CMicroMVAudioEncodingFormatParam::Revalidate() {
    HoldOnly(*this, kAudioMp2);
}

CMicroMVAudioSampleRateParam::CMicroMVAudioSampleRateParam(CCaptureParamSet* set, LONG value)
    : CAudioSampleRateParam(set, value) {
    SetValidValues({48000});
    SetDefault(48000);
}
void CMicroMVAudioSampleRateParam::Revalidate() {
    HoldOnly(*this, 48000);
}

CMicroMVAudioBitrateParam::CMicroMVAudioBitrateParam(CCaptureParamSet* set, LONG value)
    : CAudioBitrateParam(set, value) {
    SetValidValues({256000});
    SetDefault(256000);
}
void CMicroMVAudioBitrateParam::Revalidate() {
    HoldOnly(*this, 256000);
}

CMicroMVSceneDetectMethodParam::CMicroMVSceneDetectMethodParam(CCaptureParamSet* set, LONG value)
    : CSceneDetectMethodParam(set, value) {
    SetValidValues({2});
    SetDefault(2);
}
void CMicroMVSceneDetectMethodParam::Revalidate() {
    HoldOnly(*this, 2);
}

// Each parameter is installed under its key and then added to the set. The size parameter finds
// the standard through the set, so the standard must be installed before dependencies are
// attached. Starting values agree with one another: NTSC goes with 720x480.
CCaptureMicroMVParamSet::CCaptureMicroMVParamSet(CaptureParamHost* host) : CCaptureParamSet(host) {
    AddParameter(Install(kVideoStandard, std::make_unique<CMicroMVVideoStandardParam>(this, kNtsc)));
    AddParameter(Install(kMuxFormat, std::make_unique<CMicroMVMuxFormatParam>(this, kMuxMpeg2Program)));
    AddParameter(
        Install(kFormatConstraint, std::make_unique<CMicroMVFormatConstraintParam>(this, kConstraintNone)));
    AddParameter(Install(kMuxBitrate, std::make_unique<CMicroMVMuxBitrateParam>(this, 13500000)));
    AddParameter(
        Install(kVideoEncodingFormat, std::make_unique<CMicroMVVideoEncodingFormatParam>(this, kVideoMpeg2)));
    AddParameter(Install(kRateControl, std::make_unique<CMicroMVRateControlModeParam>(this, kCbr)));
    AddParameter(
        Install(kPeakBitrate, std::make_unique<CPeakVideoBitrateParam>(this, 8200000, 1000000, 10000000)));
    AddParameter(Install(kVideoBitrate, std::make_unique<CMicroMVVideoBitrateParam>(this, 12000000)));
    AddParameter(Install(kFrameRate, std::make_unique<CFramerateParam>(this, 3)));
    AddParameter(
        Install(kResolution, std::make_unique<CMicroMVCaptureSizeParam>(this, PackResolution(720, 480))));
    AddParameter(Install(kAspectRatio, std::make_unique<CAspectRatioParam>(this, 0)));
    AddParameter(
        Install(kAudioEncodingFormat, std::make_unique<CMicroMVAudioEncodingFormatParam>(this, kAudioMp2)));
    AddParameter(Install(kAudioSampleSize, std::make_unique<CAudioSampleSizeParam>(this, 16)));
    AddParameter(Install(kAudioSampleRate, std::make_unique<CMicroMVAudioSampleRateParam>(this, 48000)));
    AddParameter(Install(kAudioBitrate, std::make_unique<CMicroMVAudioBitrateParam>(this, 256000)));
    AddParameter(Install(kSceneDetection, std::make_unique<CMicroMVSceneDetectMethodParam>(this, 2)));
    // Comes after the last parameter, so that the set is complete when construction is finished.
    FinishConstruction();
}

namespace {

using Elements = std::vector<std::pair<std::string_view, std::string_view>>;

// Only size and frame rate differ between the two profiles. The elements are string views that
// copy no text, so the arguments must outlive the returned list; the literals passed below do.
Elements MicroMvVideo(std::string_view size, std::string_view rate) {
    return {{"EncodingFormat", "MPEG2"},   {"Resolution", size},        {"FrameRate", rate},
            {"RateControl", "CBR"},        {"PeakBitrate", "12000000"}, {"Bitrate", "12000000"},
            {"FrameFormat", "Interlaced"}, {"AspectRatio", "4x3"}};
}

// Shared by both profiles. It must stay defined above kDocuments, which copies it during
// initialisation: globals of one source file are initialised in the order they are defined.
const Elements kMicroMvAudio{{"EncodingFormat", "MP2"}, {"Bitrate", "256000"},       {"Channels", "2"},
                             {"SampleRate", "48000"},   {"ChannelCoding", "Stereo"}, {"SampleSize", "16"}};

// One profile for each standard, alike except for number, GUID, standard, size and frame rate.
// Both name the program stream, so a transport stream is reached through the multiplex parameter
// and not through a profile.
const std::vector<ProfileDocument> kDocuments{
    {104, "MPEG", "MicroMV Format", "MicroMV Camcorder Compatible", 3,
     "{C7C02914-446E-40cb-B6B7-E96B0A5AA28D}", "NTSC", "MPEG2 PS", "None", MicroMvVideo("720x480", "29.97"),
     kMicroMvAudio},
    {105, "MPEG", "MicroMV Format", "MicroMV Camcorder Compatible", 3,
     "{1295EFFA-265F-469a-B852-1349F97369DA}", "PAL", "MPEG2 PS", "None", MicroMvVideo("720x576", "25"),
     kMicroMvAudio},
};

}  // namespace

// The table is built once, on the first call, and later calls return the same object. As it is
// built from kDocuments, the first call must come after this file's globals are initialised.
const ProfileResources& MicroMvProfiles() {
    static const ProfileTable table(kDocuments);
    return table;
}

}  // namespace fw::capture

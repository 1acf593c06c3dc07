/*
 * Sets up the encoding settings a generic capture device starts with and the profile documents it
 * can offer. The parameter set's constructor installs each parameter under its key and closes the
 * set once they are in. The quality parameter later reads the video encoding format back through
 * that set to choose its range. The profiles stand apart from this: the standard documents are
 * renumbered once, on first use, and a separate list names the ids on offer in that new numbering.
 */
#include "capture/devices/generic/generic_library.h"

namespace fw::capture {

// Looks up the set's current video encoding format and takes over that row's limits. The value
// goes back to the default on each call, even if the format is unchanged, so a quality chosen
// earlier does not survive. For MPEG-1 this gives 0 to 5 with the value at 2.
void CGenericYUVVideoEncodingQualityParam::Revalidate() {
    // The maximum stands before the minimum, so the MJPEG row means 1 to 20 with 16 as default.
    struct Range { LONG format, maximum, minimum, default_value; };
    static constexpr Range kRanges[] = {
        {kVideoDv, 43, 0, 25}, {kVideoMjpeg, 20, 1, 16}, {kVideoMpeg1, 5, 0, 2}, {kVideoMpeg2, 2, 0, 0}};
    const LONG format = ValueOf(Set().VideoEncodingFormat());
    for (const Range& range : kRanges) {
        if (range.format != format)
            continue;
        SetAvailable(true);
        SetMaximum(range.maximum);
        SetMinimum(range.minimum);
        SetDefault(range.default_value);
        SetValue(Default(), true);
        return;
    }
    // A format without a row has no quality setting here. The limits stay as they were and the
    // value returns to the default in force.
    SetAvailable(false);
    SetValue(Default(), true);
}

CGenericYUVSceneDetectMethodParam::CGenericYUVSceneDetectMethodParam(CCaptureParamSet* set, LONG value)
    : CSceneDetectMethodParam(set, value) {
    SetValidValues({0, 2, 3, 4});
    SetDefault(2);
    // Set again because the base constructor ran before the list and the default were in place.
    // The parameter set passes 0, so detection starts at 0 although the default is 2.
    SetValue(value, false);
}

CCaptureGenericYUVParamSet::CCaptureGenericYUVParamSet(CaptureParamHost* host) : CCaptureParamSet(host) {
    AddParameter(Install(kVideoStandard, std::make_unique<CVideoStandardParam>(this, kNtsc)));
    AddParameter(Install(kMuxFormat, std::make_unique<CMuxFormatParam>(this, kMuxAvi)));
    AddParameter(Install(kFormatConstraint, std::make_unique<CFormatConstraintParam>(this, kConstraintNone)));
    AddParameter(Install(kMuxBitrate, std::make_unique<CMuxBitrateParam>(this, 6500000, 1000000, 10000000)));
    AddParameter(Install(kVideoEncodingFormat, std::make_unique<CVideoEncodingFormatParam>(this, kVideoDv)));
    AddParameter(Install(kFrameRate, std::make_unique<CFramerateParam>(this, 3)));
    AddParameter(Install(kRateControl, std::make_unique<CRateControlModeParam>(this, kCbr)));
    AddParameter(Install(kPeakBitrate, std::make_unique<CPeakVideoBitrateParam>(this, 8200000, 1000000, 10000000)));
    AddParameter(Install(kVideoBitrate, std::make_unique<CVideoBitrateParam>(this, 6000000, 1000000, 10000000)));
    // Revalidate puts the format's own range in place of these numbers: for DV, the starting
    // format above, 0 to 43 with 25.
    AddParameter(Install(kEncodingQuality, std::make_unique<CGenericYUVVideoEncodingQualityParam>(this, 80, 1, 100)));
    AddParameter(Install(kResolution, std::make_unique<CCaptureSizeParam>(this, PackResolution(720, 480))));
    AddParameter(Install(kColorFormat, std::make_unique<CColorFormatParam>(this, 2)));
    AddParameter(Install(kFrameFormat, std::make_unique<CFrameFormatParam>(this, 0)));
    AddParameter(Install(kAspectRatio, std::make_unique<CAspectRatioParam>(this, 0)));
    AddParameter(Install(kGopLength, std::make_unique<CGopLengthParam>(this, 13)));
    AddParameter(Install(kGopIPDistance, std::make_unique<CGopIPDistanceParam>(this, 3)));
    AddParameter(Install(kClosedGop, std::make_unique<CCloseGopParam>(this, 1)));
    AddParameter(Install(kVcrInput, std::make_unique<CVcrInputParam>(this, 0)));
    AddParameter(Install(kAudioEncodingFormat, std::make_unique<CAudioEncodingFormatParam>(this, kAudioPcm)));
    AddParameter(Install(kAudioChannels, std::make_unique<CAudioChannelParam>(this, 2)));
    AddParameter(Install(kAudioSampleSize, std::make_unique<CAudioSampleSizeParam>(this, 16)));
    AddParameter(Install(kAudioChannelCoding, std::make_unique<CAudioCodingModeParam>(this, kCodingStereo)));
    AddParameter(Install(kAudioSampleRate, std::make_unique<CAudioSampleRateParam>(this, 48000)));
    AddParameter(Install(kAudioBitrate, std::make_unique<CAudioBitrateParam>(this, 224000)));
    AddParameter(Install(kSceneDetection, std::make_unique<CGenericYUVSceneDetectMethodParam>(this, 0)));
    AddParameter(Install(kOutputType, std::make_unique<COutputTypeParam>(this, 0)));
    // Kept last, when each parameter that another may look up through the set is installed.
    FinishConstruction();
}

namespace {

std::vector<ProfileDocument> GenericDocuments() {
    std::vector<ProfileDocument> documents;
    // Each document is a copy, so the renumbering leaves the standard set as it is, and the copy
    // can be moved into the result. Id 105 becomes 104 and 110 becomes 109, while 111 stays.
    for (ProfileDocument document : StandardProfileDocuments()) {
        // The library keeps the MPEG profiles one id lower than the standard numbering.
        if (document.resource >= 105 && document.resource <= 110)
            --document.resource;
        documents.push_back(std::move(document));
    }
    return documents;
}

// These ids are in the library's own numbering. The span includes the closing 0, so it has 13
// elements for 12 profiles.
constexpr ULONG kProfileIds[] = {104, 105, 106, 107, 108, 109, 112, 113, 114, 116, 117, 118, 0};

}  // namespace

const ProfileResources& GenericProfiles() {
    // Built on the first call and shared afterwards. The documents are declared before the table
    // made from them, so they are also destroyed after it.
    static const std::vector<ProfileDocument> documents = GenericDocuments();
    static const ProfileTable table(documents);
    return table;
}

std::span<const ULONG> GenericProfileIds() { return kProfileIds; }

}  // namespace fw::capture

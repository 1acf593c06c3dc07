#pragma once

// The framework's capture parameters and the capture parameter set that every device's set derives
// from. Each class knows its id, XML path, names and the rule by which it derives its allowed
// values, default and value from its sources. A device set creates one object per slot (a device
// subclass where its device differs), registers them in its order and finishes the construction.

#include <array>
#include <memory>
#include <vector>

#include "capture/framework/param_model.h"

namespace fw::capture {

// Value names, by index.
enum VideoStandard : LONG { kNtsc = 0, kPal = 1, kSecam = 2, kPalM = 3, kPalN = 4 };
enum MuxFormat : LONG { kMuxAvi = 0, kMuxMpeg1System = 1, kMuxMpeg2Program = 2, kMuxMpeg2Transport = 3,
                        kMuxMpegElementary = 4, kMuxAsf = 5, kMuxQuicktime = 6 };
enum FormatConstraint : LONG { kConstraintNone = 0, kConstraintVcd = 1, kConstraintSvcd = 2, kConstraintDvd = 3,
                               kConstraintHandheld = 4, kConstraintPortable = 5, kConstraintHomeTheater = 6,
                               kConstraintDivxHd = 7 };
enum VideoEncoding : LONG { kVideoYuv = 0, kVideoDv = 1, kVideoMjpeg = 2, kVideoMpeg1 = 3, kVideoMpeg2 = 4,
                            kVideoMpeg4 = 5, kVideoWmv = 6, kVideoRm = 7, kVideoRoz1 = 8, kVideoVrMjpeg = 9,
                            kVideoZl = 10, kVideoIndeo = 11, kVideoH263 = 12, kVideoDivx = 13 };
enum AudioEncoding : LONG { kAudioPcm = 0, kAudioLpcm = 1, kAudioMp1 = 2, kAudioMp2 = 3, kAudioMp3 = 4,
                            kAudioAc3 = 5, kAudioWma = 6 };
enum ChannelCoding : LONG { kCodingMono = 0, kCodingStereo = 1, kCodingDual = 2, kCodingJoint = 3 };
enum RateControl : LONG { kCbr = 0, kVbr = 1 };

// 525-line standards: "NTSC" and "PAL-M".
constexpr bool Is525Line(LONG standard) { return standard == kNtsc || standard == kPalM; }

// What the parameters ask of their capturer. A set without a capturer answers as a device without
// DivX capture whose resolutions have height 0.
class CaptureParamHost {
public:
    virtual ~CaptureParamHost() = default;
    // The DivX encoder, DivX AVI writer and MP3 encoder modules can all be loaded.
    virtual bool IsDivxCaptureAvailable() = 0;
    virtual void GetResolutionValues(LONG value, LONG* width, LONG* height) = 0;
    // The colour formats that the device offers at a capture size (empty when it names none).
    virtual void LookUpSizeFormats(LONG size, std::vector<LONG>& formats) = 0;
    // Keeps only the sizes for which the device names colour formats.
    virtual void FilterBySizeFormats(std::vector<LONG>& sizes) = 0;
};

class CCaptureParamSet;

// A parameter of a capture set: reaches its siblings through the set.
template <class Base>
class CCaptureParam : public Base {
public:
    using Base::Base;

protected:
    CCaptureParamSet& Set() const { return *static_cast<CCaptureParamSet*>(this->Owner()); }
};
using CaptureListParam = CCaptureParam<CValidValuesParam>;
using CaptureRangeParam = CCaptureParam<CLinearRangeParam>;

class CVideoStandardParam : public CaptureListParam {
public:
    CVideoStandardParam(CCaptureParamSet* set, LONG value);
};

class CMuxFormatParam : public CaptureListParam {
public:
    CMuxFormatParam(CCaptureParamSet* set, LONG value);
};

class CFormatConstraintParam : public CaptureListParam {
public:
    CFormatConstraintParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
};

class CMuxBitrateParam : public CaptureRangeParam {
public:
    CMuxBitrateParam(CCaptureParamSet* set, LONG value, LONG minimum, LONG maximum);
    void AttachDependencies() override;
    void Revalidate() override;
    void OnValueChanged() override;
};

class CVideoEncodingFormatParam : public CaptureListParam {
public:
    CVideoEncodingFormatParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
};

class CFramerateParam : public CaptureListParam {
public:
    CFramerateParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
};

class CVideoBitrateParam : public CaptureRangeParam {
public:
    CVideoBitrateParam(CCaptureParamSet* set, LONG value, LONG minimum, LONG maximum);
    void AttachDependencies() override;
    void Revalidate() override;
    void OnValueChanged() override;
};

class CPeakVideoBitrateParam : public CaptureRangeParam {
public:
    CPeakVideoBitrateParam(CCaptureParamSet* set, LONG value, LONG minimum, LONG maximum);
    void AttachDependencies() override;
    void Revalidate() override;
    void OnValueChanged() override;
};

class CRateControlModeParam : public CaptureListParam {
public:
    CRateControlModeParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
};

class CVideoEncodingQualityParam : public CaptureRangeParam {
public:
    CVideoEncodingQualityParam(CCaptureParamSet* set, LONG value, LONG minimum, LONG maximum);
    void AttachDependencies() override;
    void Revalidate() override;
};

// The capture size; its text form is width "x" height ("720x576").
class CCaptureSizeParam : public CaptureListParam {
public:
    CCaptureSizeParam(CCaptureParamSet* set, LONG value);
    bool HasValueNames() const override { return true; }
    std::string GetValueText() const override;
    HRESULT SetValueText(const std::string& text) override;
    void AttachDependencies() override;
    void Revalidate() override;
};

class CColorFormatParam : public CaptureListParam {
public:
    CColorFormatParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
};

class CFrameFormatParam : public CaptureListParam {
public:
    CFrameFormatParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
};

class CAspectRatioParam : public CaptureListParam {
public:
    CAspectRatioParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
};

// Whether the encoders filter the picture before they code it, "false" or "true"; no sources. The
// encoder-card families and the card families of one driver carry it; what reads it is the device's.
inline constexpr GUID PRMID_Prefilter = fw::MakeGuid("{1A680B94-9E9B-4861-93E1-95E7210DE2FC}");
class CPrefilterParam : public CaptureListParam {
public:
    CPrefilterParam(CCaptureParamSet* set, LONG value);
};

// Whether the video comes from a video recorder; no sources.
class CVcrInputParam : public CaptureListParam {
public:
    CVcrInputParam(CCaptureParamSet* set, LONG value);
};

class CGopLengthParam : public CaptureListParam {
public:
    CGopLengthParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
};

class CGopIPDistanceParam : public CaptureListParam {
public:
    CGopIPDistanceParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
};

class CCloseGopParam : public CaptureListParam {
public:
    CCloseGopParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
};

class CAudioEncodingFormatParam : public CaptureListParam {
public:
    CAudioEncodingFormatParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
};

class CAudioChannelParam : public CaptureListParam {
public:
    CAudioChannelParam(CCaptureParamSet* set, LONG value);
};

class CAudioSampleSizeParam : public CaptureListParam {
public:
    CAudioSampleSizeParam(CCaptureParamSet* set, LONG value);
};

class CAudioCodingModeParam : public CaptureListParam {
public:
    CAudioCodingModeParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
};

class CAudioSampleRateParam : public CaptureListParam {
public:
    CAudioSampleRateParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
};

class CAudioBitrateParam : public CaptureListParam {
public:
    CAudioBitrateParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
    void OnValueChanged() override;
};

class CTVTunerModeTypeParam : public CaptureListParam {
public:
    CTVTunerModeTypeParam(CCaptureParamSet* set, LONG value);
};

class CSceneDetectMethodParam : public CaptureListParam {
public:
    CSceneDetectMethodParam(CCaptureParamSet* set, LONG value);
};

class COutputTypeParam : public CaptureListParam {
public:
    COutputTypeParam(CCaptureParamSet* set, LONG value);
};

// The parameters of a capturer, one per slot; a slot may stay empty.
class CCaptureParamSet : public CParamSet {
public:
    enum Slot : int {
        kVideoStandard, kMuxFormat, kFormatConstraint, kMuxBitrate, kVideoEncodingFormat, kFrameRate,
        kVideoBitrate, kPeakBitrate, kRateControl, kEncodingQuality, kResolution, kColorFormat, kFrameFormat,
        kAspectRatio, kPrefilter, kVcrInput, kGopLength, kGopIPDistance, kClosedGop, kAudioEncodingFormat,
        kAudioChannels, kAudioSampleSize, kAudioChannelCoding, kAudioSampleRate, kAudioBitrate, kTunerModeMask,
        kSceneDetection, kOutputType, kSlotCount
    };

    // `host` may be null; it is not owned.
    explicit CCaptureParamSet(CaptureParamHost* host) : _host(host) {}
    ~CCaptureParamSet() override = default;

    virtual CParamBase* VideoStandard() const { return At(kVideoStandard); }
    virtual CParamBase* MuxFormat() const { return At(kMuxFormat); }
    virtual CParamBase* FormatConstraint() const { return At(kFormatConstraint); }
    virtual CParamBase* MuxBitrate() const { return At(kMuxBitrate); }
    virtual CParamBase* VideoEncodingFormat() const { return At(kVideoEncodingFormat); }
    virtual CParamBase* FrameRate() const { return At(kFrameRate); }
    virtual CParamBase* VideoBitrate() const { return At(kVideoBitrate); }
    virtual CParamBase* PeakBitrate() const { return At(kPeakBitrate); }
    virtual CParamBase* RateControl() const { return At(kRateControl); }
    virtual CParamBase* EncodingQuality() const { return At(kEncodingQuality); }
    virtual CParamBase* Resolution() const { return At(kResolution); }
    virtual CParamBase* ColorFormat() const { return At(kColorFormat); }
    virtual CParamBase* FrameFormat() const { return At(kFrameFormat); }
    virtual CParamBase* AspectRatio() const { return At(kAspectRatio); }
    virtual CParamBase* Prefilter() const { return At(kPrefilter); }
    virtual CParamBase* VcrInput() const { return At(kVcrInput); }
    virtual CParamBase* GopLength() const { return At(kGopLength); }
    virtual CParamBase* GopIPDistance() const { return At(kGopIPDistance); }
    virtual CParamBase* ClosedGop() const { return At(kClosedGop); }
    virtual CParamBase* AudioEncodingFormat() const { return At(kAudioEncodingFormat); }
    virtual CParamBase* AudioChannels() const { return At(kAudioChannels); }
    virtual CParamBase* AudioSampleSize() const { return At(kAudioSampleSize); }
    virtual CParamBase* AudioChannelCoding() const { return At(kAudioChannelCoding); }
    virtual CParamBase* AudioSampleRate() const { return At(kAudioSampleRate); }
    virtual CParamBase* AudioBitrate() const { return At(kAudioBitrate); }
    virtual CParamBase* TunerModeMask() const { return At(kTunerModeMask); }
    virtual CParamBase* SceneDetection() const { return At(kSceneDetection); }
    virtual CParamBase* OutputType() const { return At(kOutputType); }

    // Multiplex rate := (video + audio) x 100 / 95 under the MPEG multiplexes.
    virtual void UpdateMuxBitrate();
    // Video rate := multiplex x 95 / 100 - audio under the MPEG multiplexes (and the peak with it).
    virtual void UpdateVideoBitrate();

    CaptureParamHost* Host() const { return _host; }

protected:
    // Puts a parameter into its slot (the set owns it) and returns it for AddParameter.
    template <class T>
    T* Install(Slot slot, std::unique_ptr<T> parameter) {
        T* raw = parameter.get();
        _slots[slot] = std::move(parameter);
        return raw;
    }
    CParamBase* At(Slot slot) const { return _slots[slot].get(); }

private:
    CaptureParamHost* _host;
    std::array<std::unique_ptr<CParamBase>, kSlotCount> _slots;
};

// A parameter's value, or `fallback` when the parameter is absent.
inline LONG ValueOf(const CParamBase* parameter, LONG fallback = -1) {
    return parameter ? parameter->Value() : fallback;
}

}  // namespace fw::capture

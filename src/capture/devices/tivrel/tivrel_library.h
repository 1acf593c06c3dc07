/*
 * Declares one capturer implementation shared by three devices, the parameter set that goes with
 * it and the factory that picks a capturer for a device. The concrete capturers declare nothing
 * but a constructor, so their differences enter the shared code through the Device record.
 * Capturer and parameters depend on each other in both directions: the capturer creates the set,
 * and the set can ask a TivrelRangeSource, which the capturer implements, which bit-rate rules
 * apply. The parameter classes narrow the framework's choices, some once in the constructor and
 * some again at each Revalidate.
 */
#pragma once

// The MPEG-encoder card library ("IngestTivrel"): the Ravel200 capture station and the Pelko100 and
// Pelko boxes, whose capture filter delivers a program stream coded by the card's encoder. The
// capturers program the encoder through its property set, keep the video as delivered, re-encode
// the sound to MPEG layer II and multiplex both into an MPEG file, or hand the two to the host.

#include "capture/framework/capture_params.h"
#include "capture/framework/capturer.h"
#include "capture/framework/capturer_factory.h"
#include "capture/framework/encoder_settings.h"
#include "capture/framework/video_sources.h"

namespace fw::capture {

inline constexpr CLSID CLSID_CapturerFactoryTivrel = MakeGuid("{2B603496-A061-4A70-B72F-08C6ACD9332B}");
inline constexpr CLSID CLSID_CapturerRavel200 = MakeGuid("{3BBB3A8C-B7BA-4218-9832-6845605D03DC}");
inline constexpr CLSID CLSID_CapturerPelko100 = MakeGuid("{F3CFCE3A-56F0-4450-945A-DE54DDCF5D94}");
inline constexpr CLSID CLSID_CapturerPelko = MakeGuid("{C365BCE2-EE03-4CAA-B4E7-16854A8041B7}");
inline constexpr GUID kTivrelEncoder = MakeGuid("{C662F340-BA96-11D2-B3DB-00104B946F85}");

const ModuleRecord& TivrelCaptureModule();
const CaptureLibraryRegistration& TivrelLibraryRegistration();

// Both methods consult the same table of friendly names, so a device is supported exactly when
// GetDeviceId would give it an id other than GUID_NULL.
class CCapturerFactoryTivrel final : public CCapturerFactory {
public:
    HRESULT GetDeviceId(IMoniker* moniker, GUID* device_id) override;
    HRESULT CanSupportDevice(IMoniker* moniker) override;
};

// Whether the card's encoder takes the full bit-rate range.
class TivrelRangeSource {
public:
    virtual ~TivrelRangeSource() = default;
    virtual bool FullRange() = 0;
};

class CTivrelMuxFormatParam : public CMuxFormatParam {
public:
    CTivrelMuxFormatParam(CCaptureParamSet* set, LONG value);
};
class CTivrelFormatConstraintParam : public CFormatConstraintParam {
public:
    CTivrelFormatConstraintParam(CCaptureParamSet* set, LONG value);
};
class CTivrelVideoEncodingFormatParam : public CVideoEncodingFormatParam {
public:
    CTivrelVideoEncodingFormatParam(CCaptureParamSet* set, LONG value);
};
// Replaces the framework's limits only for MPEG-2 on an encoder without the full range; in the
// other cases the base class decides.
class CTivrelVideoBitrateParam : public CVideoBitrateParam {
public:
    using CVideoBitrateParam::CVideoBitrateParam;
    void Revalidate() override;
};
// Follows the same condition as the video bit rate. It also registers with the video encoding
// format, because that condition changes with the format.
class CTivrelPeakVideoBitrateParam : public CPeakVideoBitrateParam {
public:
    using CPeakVideoBitrateParam::CPeakVideoBitrateParam;
    void AttachDependencies() override;
    void Revalidate() override;
};
class CTivrelVcrInputParam : public CVcrInputParam {
public:
    CTivrelVcrInputParam(CCaptureParamSet* set, LONG value);
    // Leaves out the base class's rule, so a later revalidation cannot make the parameter
    // available again.
    void Revalidate() override { SetAvailable(false); }
};
class CTivrelAudioEncodingFormatParam : public CAudioEncodingFormatParam {
public:
    CTivrelAudioEncodingFormatParam(CCaptureParamSet* set, LONG value);
    void Revalidate() override;
};
class CTivrelSceneDetectMethodParam : public CSceneDetectMethodParam {
public:
    CTivrelSceneDetectMethodParam(CCaptureParamSet* set, LONG value);
};

class CTivrelParamSet : public CCaptureParamSet {
public:
    CTivrelParamSet(CaptureParamHost* host, TivrelRangeSource* device);
    // A set built without a device counts as one without the full range, and so gets the narrower
    // MPEG-2 limits.
    bool FullRange() const { return _device && _device->FullRange(); }

private:
    // Borrowed and possibly null. The set does not delete it, so the device must outlive every
    // call to FullRange.
    TivrelRangeSource* _device;
};

class CCapturerTivrel : public CCapturer, public TivrelRangeSource, public ParamSource {
public:
    // What distinguishes one box from another. The two names are plain pointers that are not
    // copied, so they must stay valid as long as the capturer; string literals do.
    struct Device {
        const char* name;
        const char* crossbar;
        GUID id;
    };
    explicit CCapturerTivrel(const Device& device);
    ~CCapturerTivrel() override;

    HRESULT get_VideoSourceCount(ULONG* count) override;
    HRESULT GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT SetVideoSource(LONG type, LONG type_index) override;
    HRESULT GetOutputPins(IPin** video, IPin** audio) override;
    HRESULT Stop() override;

    bool FullRange() override;
    // Parameter readers get the same values as callers of GetCaptureParameter, with no second copy
    // to keep in step.
    HRESULT ReadParameter(REFGUID id, LONG* value) override { return GetCaptureParameter(id, value); }

protected:
    // Neither counter is offered: both calls fail and leave the caller's variable untouched.
    LONG FramesDropped(LONG*) override { return E_FAIL; }
    LONG FramesCaptured(LONG*) override { return E_FAIL; }
    // The encoding is the hardware's: no processor is too slow for it.
    LONG MinimumClock(LONG, LONG) override { return 0; }
    bool DeviceDeliversOwnAudio() override { return true; }
    std::string QueryName() override { return _device.name; }
    GUID QueryDeviceId() override { return _device.id; }
    std::string CrossbarDeviceName() override { return _device.crossbar; }
    void ReleaseGraph() override { Teardown(); }
    HRESULT BuildPreviewGraph() override;
    HRESULT BuildCaptureGraph() override;
    std::unique_ptr<CCaptureParamSet> CreateParamSet() override;
    std::span<const ULONG> ProfileResourceIds() override;
    const ProfileResources* ProfileLibrary() override;

private:
    HRESULT BindCrossbar();
    void Teardown();
    HRESULT SetStandard();
    HRESULT ProgramEncoder();
    HRESULT PreviewChain(const EPin& video, const EPin& audio, LONG mode);
    HRESULT RecordingChain(const EPin& video, const EPin& audio, bool stream);
    bool Add(EFilter& slot, REFCLSID clsid, const char* name);

    // The capturer's own copy of the record, constant from construction on, so the name, id and
    // crossbar name it reports cannot change during its life.
    const Device _device;
    CrossbarVideoSources _sources;
    std::vector<EFilter> _own;  // this build's filters
    ComPtr<IPin> _stream_video, _stream_audio;
};

class CCapturerRavel200 final : public CCapturerTivrel {
public:
    CCapturerRavel200();
};
class CCapturerPelko100 final : public CCapturerTivrel {
public:
    CCapturerPelko100();
};
class CCapturerPelko final : public CCapturerTivrel {
public:
    CCapturerPelko();
};
const ProfileResources& TivrelProfiles();

}  // namespace fw::capture

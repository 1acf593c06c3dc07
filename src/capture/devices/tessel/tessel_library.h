#pragma once

// The capture library of the two USB devices on one capture chip ("IngestTessel"): the Pelko90 box and
// the Lumo USB2 TV device with its tuner. Each delivers uncompressed YUY2 on its capture filter, its
// sound through a separate audio device and a mixer of the same name; the suite's A/V synchroniser
// sits between the device and the tees.

#include <array>
#include <functional>
#include <memory>

#include "capture/framework/capture_params.h"
#include "capture/framework/capturer_factory.h"
#include "capture/framework/raw_capture.h"
#include "platform/multimedia/mixer_api.h"
#include "platform/object/module.h"

namespace fw::capture {

inline constexpr CLSID CLSID_CapturerFactoryTessel = fw::MakeGuid("{B28AC701-C2B5-4C55-AE4C-DAB7DD44577B}");
inline constexpr CLSID CLSID_CapturerTessel = fw::MakeGuid("{1CB4D7F4-C6F7-42AB-A3CA-BA40095D20BF}");
inline constexpr CLSID CLSID_CapturerGarvel = fw::MakeGuid("{85F3F9D9-8A26-455C-824A-23B7339BBDEB}");
// The mixer's units of one level step (0 .. 100).
inline constexpr LONG kTesselMixerUnits = 655;

const ModuleRecord& TesselCaptureModule();
const CaptureLibraryRegistration& TesselLibraryRegistration();

class CCapturerFactoryTessel final : public CCapturerFactory {
public:
    // The Pelko90 and the Lumo USB2 by their names; any other name leaves the identifier as it was.
    HRESULT GetDeviceId(IMoniker* moniker, GUID* device_id) override;
    HRESULT CanSupportDevice(IMoniker* moniker) override;
};

// The quality scale of each encoding, by the processor's class and clock; a derivation resets it.
class CTesselVideoEncodingQualityParam : public CVideoEncodingQualityParam {
public:
    using CVideoEncodingQualityParam::CVideoEncodingQualityParam;
    void Revalidate() override;
};

class CTesselCaptureSizeParam : public CCaptureSizeParam {
public:
    CTesselCaptureSizeParam(CCaptureParamSet* set, LONG value);
    void Revalidate() override;
};

class CTesselColorFormatParam : public CColorFormatParam {
public:
    CTesselColorFormatParam(CCaptureParamSet* set, LONG value);
};

class CTesselSceneDetectMethodParam : public CSceneDetectMethodParam {
public:
    CTesselSceneDetectMethodParam(CCaptureParamSet* set, LONG value);
};

class CCaptureTesselParamSet : public CCaptureParamSet {
public:
    explicit CCaptureTesselParamSet(CaptureParamHost* host);
};

class CCapturerEmpiaBase : public CRawCapture {
public:
    struct Device {
        GUID clsid;
        const char* friendly_name;
        const char* crossbar_name;
        const char* tuner_name;
        const char* audio_name;  // also the mixer's
        ULONG source_count;
    };
    explicit CCapturerEmpiaBase(const Device& device);
    ~CCapturerEmpiaBase() override;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT get_VideoSourceCount(ULONG* count) override;
    HRESULT GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT SetVideoSource(LONG type, LONG type_index) override;
    HRESULT GetAudioControlParameter(GUID id, LONG* value) override;
    HRESULT PutAudioControlParameter(GUID id, LONG value) override;
    HRESULT GetAudioControlParameterRange(GUID id, LONG* minimum, LONG* maximum) override;
    // Stopping tears the graph down: it is prepared again before the next start.
    HRESULT Stop() override;

protected:
    // The device's sound capture device, whose name its mixer shares.
    virtual std::string AudioDeviceName() { return _device.audio_name; }
    std::string QueryName() override { return _device.friendly_name; }
    GUID QueryDeviceId() override { return _device.clsid; }
    std::string CrossbarDeviceName() override { return _device.crossbar_name; }
    std::string TunerDeviceName() override { return _device.tuner_name; }
    bool DeviceDeliversOwnAudio() override { return true; }
    bool UseOldSynchroniserForMjpeg() override { return false; }
    int PreviewClockChoice() override { return 1; }
    LONG MinimumClock(LONG format, LONG level) override;
    std::unique_ptr<CCaptureParamSet> CreateParamSet() override;
    std::span<const ULONG> ProfileResourceIds() override;
    const ProfileResources* ProfileLibrary() override;
    void ReleaseGraph() override;
    void TeardownGraph() override;
    HRESULT SetCaptureSize(LONG resolution) override;
    HRESULT SetAudioSampleRate(LONG rate) override;
    HRESULT PrepareSourcePins() override;
    HRESULT BuildPreviewGraph() override;
    HRESULT BuildCaptureGraph() override { return PrepareRecordByFormat(); }

private:
    HRESULT LoadCrossbarAndTuner();
    HRESULT PrepareDevice();
    HRESULT ChooseMixer();
    void CloseMixer();

    const Device _device;
    EFilter _crossbar;
    bool _crossbar_loaded = false;
    ComPtr<IAMDroppedFrames> _dropped_frames;
    HMIXER _mixer = nullptr;
    bool _mixer_chosen = false;
    LONG _volume_minimum = 0, _volume_maximum = 0;
    DWORD _volume_control = 0, _mute_control = 0, _volume_items = 0;
    LONG _mix_level = 0;
    std::array<ULONG, 13> _profile_ids{};
};

class CCapturerTessel final : public CCapturerEmpiaBase {
public:
    CCapturerTessel();
};

class CCapturerGarvel final : public CCapturerEmpiaBase {
public:
    CCapturerGarvel();
};

}  // namespace fw::capture

#pragma once

// The USB MPEG box capture library ("IngestMorvek"): the Clipcase USB box, whose capture filter
// delivers the box encoder's multiplexed MPEG stream. Its factory, parameter set and capturer.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "capture/framework/capture_params.h"
#include "capture/framework/capturer.h"
#include "capture/framework/capturer_factory.h"
#include "capture/framework/video_sources.h"
#include "filters/devicefilters/device_filters.h"

namespace fw::capture {

inline constexpr CLSID CLSID_CapturerFactoryMorvek = MakeGuid("{39F18863-AC34-4620-8882-99B9FF611D95}");
inline constexpr CLSID CLSID_CapturerMorvek = MakeGuid("{6BD3B2BD-351E-4909-B33D-7975D6786E92}");
// The box driver's property set.
inline constexpr GUID kMorvekBoxProperties = MakeGuid("{D2185A40-0398-11D3-A53E-00A0C9EF506A}");
enum MorvekBoxItem : ULONG {
    kMorvekBoxCaps = 18,
    kMorvekEncoderRecord = 129,
    kMorvekModelCode = 130,
    kMorvekLevelRecord = 131,
    kMorvekFirmware = 136,
};
inline constexpr size_t kMorvekEncoderRecordBytes = 203;
inline constexpr size_t kMorvekLevelRecordBytes = 52;

const ModuleRecord& MorvekCaptureModule();
// "DeviceNameExpr" "Clipcase USB Device", "CapabilityMask" 0x50003.
const CaptureLibraryRegistration& MorvekLibraryRegistration();

class CCapturerFactoryMorvek final : public CCapturerFactory {
public:
    // Every device the engine hands this factory is the box.
    HRESULT GetDeviceId(IMoniker*, GUID* device_id) override;
    HRESULT CanSupportDevice(IMoniker*) override { return E_NOTIMPL; }
};

// ---- parameters

class CMorvekMuxFormatParam : public CMuxFormatParam {
public:
    CMorvekMuxFormatParam(CCaptureParamSet* set, LONG value);
};
class CMorvekVideoEncodingFormatParam : public CVideoEncodingFormatParam {
public:
    CMorvekVideoEncodingFormatParam(CCaptureParamSet* set, LONG value);
};
class CMorvekVideoBitrateParam : public CVideoBitrateParam {
public:
    using CVideoBitrateParam::CVideoBitrateParam;
    void Revalidate() override;
};
class CMorvekPeakVideoBitrateParam : public CPeakVideoBitrateParam {
public:
    using CPeakVideoBitrateParam::CPeakVideoBitrateParam;
    void Revalidate() override;
};
class CMorvekCaptureSizeParam : public CCaptureSizeParam {
public:
    CMorvekCaptureSizeParam(CCaptureParamSet* set, LONG value);
    void Revalidate() override;
};
class CMorvekAudioEncodingFormatParam : public CAudioEncodingFormatParam {
public:
    CMorvekAudioEncodingFormatParam(CCaptureParamSet* set, LONG value);
};
class CMorvekAudioBitrateParam : public CAudioBitrateParam {
public:
    CMorvekAudioBitrateParam(CCaptureParamSet* set, LONG value);
    void Revalidate() override;
};
class CMorvekSceneDetectMethodParam : public CSceneDetectMethodParam {
public:
    CMorvekSceneDetectMethodParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override {}
    void Revalidate() override { SnapToValidValue(); }
};
class CMorvekOutputTypeParam : public COutputTypeParam {
public:
    CMorvekOutputTypeParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override {}
    void Revalidate() override { SnapToValidValue(); }
};

// Asks the capturer for the box's model code at every revalidation of the bit rates.
class MorvekModelSource {
public:
    virtual ~MorvekModelSource() = default;
    virtual LONG BoxModelCode() = 0;
};

class CCaptureMorvekParamSet : public CCaptureParamSet {
public:
    CCaptureMorvekParamSet(CaptureParamHost* host, MorvekModelSource* model);
    LONG ModelCode() const { return _model ? _model->BoxModelCode() : 0; }

private:
    MorvekModelSource* _model;
};

// The volume and balance of the box's two channel levels, from its level record (minimum, maximum,
// step and nominal level). All arithmetic is 32-bit integer arithmetic truncating toward zero.
struct MorvekLevels {
    LONG minimum = 0, maximum = 0, step = 0, nominal = 0;

    // Channel levels (left, right) for a balance of -100..100 and a level.
    void ChannelLevels(LONG balance, LONG level, LONG* left, LONG* right) const;
    // Balance and level of two channel levels.
    void BalanceAndLevel(LONG left, LONG right, LONG* balance, LONG* level) const;
    // 0..100, 50 the nominal level; E_FAIL for a record that cannot be mapped (its maximum less than
    // 50 above the nominal level, or no step).
    HRESULT Volume(LONG level, LONG* volume) const;
    HRESULT LevelForVolume(LONG volume, LONG* level) const;
};

// ---- the capturer

class CCapturerMorvek final : public CCapturer, public MorvekModelSource {
public:
    CCapturerMorvek();
    ~CCapturerMorvek() override;

    HRESULT QueryInterface(REFIID iid, void** object) override;

    HRESULT Start() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT Prepare(ULONG operation) override;
    HRESULT ReleaseCaptureResources() override;
    HRESULT GetOutputPins(IPin** video, IPin** audio) override;

    HRESULT get_VideoSourceCount(ULONG* count) override;
    HRESULT GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT SetVideoSource(LONG type, LONG type_index) override;

    HRESULT GetAudioControlParameter(GUID id, LONG* value) override;
    HRESULT PutAudioControlParameter(GUID id, LONG value) override;
    HRESULT GetAudioControlParameterRange(GUID id, LONG* minimum, LONG* maximum) override;

    LONG BoxModelCode() override;

    // The watchdog's counters and whether it runs, for tests and the probe.
    bool WatchdogRunning() const { return _watchdog.joinable(); }
    LONG Recoveries() const { return _recoveries.load(); }

    // What one watchdog cycle does; the thread runs it once a second.
    void WatchdogCycle();

protected:
    std::string QueryName() override { return "Talverne Systems Clipcase USB Device"; }
    GUID QueryDeviceId() override { return CLSID_CapturerMorvek; }
    void ReleaseGraph() override;
    std::string CrossbarDeviceName() override { return "Talverne Systems Clipcase USB Crossbar"; }
    HRESULT BuildPreviewGraph() override;
    HRESULT BuildCaptureGraph() override;
    std::unique_ptr<CCaptureParamSet> CreateParamSet() override;
    std::span<const ULONG> ProfileResourceIds() override;
    const ProfileResources* ProfileLibrary() override;

private:
    HRESULT ConfigureEncoder();
    HRESULT FillEncoderRecord(std::vector<BYTE>& record);
    HRESULT PropertySet(IKsPropertySet** properties);
    HRESULT ReadItem(ULONG item, std::vector<BYTE>& buffer);
    void Teardown();
    HRESULT BringInCrossbar();
    HRESULT CreateBoxDemultiplexer();
    HRESULT PreviewChain(const EPin& video, const EPin& audio, LONG mode);
    HRESULT Control(LONG item, LONG value, LONG* out = nullptr);

    HRESULT ReadLevelRecord();
    HRESULT WriteLevels(LONG left, LONG right);
    HRESULT HeldLevels(LONG* left, LONG* right) const;

    void StartWatchdog();
    void StopWatchdog();
    void WatchdogThread();
    // Pause, restart the box's stream and start again, while the capture still runs.
    void Recover(bool twice);
    // Waits, or ends early and says so when the watchdog is to stop.
    bool WaitOrStop(std::chrono::milliseconds wait);

    EFilter _box_demux, _audio_decoder, _audio_renderer, _video_decoder, _video_renderer, _file_writer;
    EFilter _streaming_demux, _info_changer, _scaler, _scene_detector, _tee;
    CrossbarVideoSources _sources{{.no_crossbar = E_FAIL}};
    ComPtr<devicefilters::IBoxDemuxControl> _demux_control;
    ComPtr<IQualProp> _quality;
    std::vector<BYTE> _level_record;
    MorvekLevels _levels;

    // The restart lock: the watchdog's recoveries, the host's stop and start, every graph build
    // and the teardown take it, so a recovery never runs into a stop or a teardown.
    std::recursive_mutex _restart_lock;
    std::thread _watchdog;
    std::mutex _stop_mutex;
    std::condition_variable _stop_event;
    bool _stop_requested = false;
    std::atomic<bool> _watchdog_done{true};
    LONG _no_data = 0, _errors = 0;
    std::atomic<LONG> _recoveries{0};
};

const ProfileResources& MorvekProfiles();

}  // namespace fw::capture

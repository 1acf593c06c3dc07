#pragma once

// The MicroMV capture library ("IngestMicroMv.dll"): camcorders on IEEE 1394 that record an MPEG-2
// transport stream on tape and deliver it as such. Nothing is encoded: the stream is stored as it
// comes, or remultiplexed into a program stream, and a preview decodes it. The tape transport has the
// DV capturers' contract.

#include <memory>
#include <span>

#include "capture/framework/capture_params.h"
#include "capture/framework/capture_profiles.h"
#include "capture/framework/capturer_factory.h"
#include "capture/framework/raw_capture.h"
#include "filters/devicefilters/device_filters.h"
#include "platform/object/module.h"

namespace fw::capture {

inline constexpr CLSID CLSID_CapturerFactoryMicroMV = MakeGuid("{E970A0C1-3BD3-474B-9968-B5FB211BDE5D}");
inline constexpr CLSID CLSID_CapturerMicroMV = MakeGuid("{57414B1F-40C5-4985-BC63-C4634A9CB4AE}");
inline constexpr ULONG kCapabilitiesMicroMv = 0x00250001;

const ModuleRecord& MicroMvCaptureModule();
const CaptureLibraryRegistration& MicroMvLibraryRegistration();

class CCapturerFactoryMicroMV final : public CCapturerFactory {
public:
    HRESULT GetDeviceId(IMoniker* moniker, GUID* device_id) override;
    // S_OK for the AV/C tape subunit devices that deliver a transport stream, E_FAIL for others.
    HRESULT CanSupportDevice(IMoniker* moniker) override;
};

// The time code's frame count as this library reads it: seven bits of frames (all set: none), and the
// whole count negative when the frame byte's top bit is set.
LONG MicroMvTimecodeToFrames(LONG format, DWORD packed);

// The program-stream multiplexer's rate: the video bitrate (12000000 when it reads 0) plus the
// sound's, which is the audio pin's WAVEFORMATEX average bytes per second times 8 (256000 when the
// pin has none or it reads 0), plus one tenth.
LONG MicroMvMuxRate(LONG video_bitrate, const AM_MEDIA_TYPE* audio);

// ---- parameters: all but the standard and the multiplex have one fixed choice

class CMicroMVVideoStandardParam : public CVideoStandardParam {
public:
    CMicroMVVideoStandardParam(CCaptureParamSet* set, LONG value);
};

class CMicroMVMuxFormatParam : public CMuxFormatParam {
public:
    CMicroMVMuxFormatParam(CCaptureParamSet* set, LONG value);
};

class CMicroMVFormatConstraintParam : public CFormatConstraintParam {
public:
    CMicroMVFormatConstraintParam(CCaptureParamSet* set, LONG value);
    void Revalidate() override;
};

class CMicroMVMuxBitrateParam : public CMuxBitrateParam {
public:
    CMicroMVMuxBitrateParam(CCaptureParamSet* set, LONG value);
    void Revalidate() override;
};

class CMicroMVVideoEncodingFormatParam : public CVideoEncodingFormatParam {
public:
    CMicroMVVideoEncodingFormatParam(CCaptureParamSet* set, LONG value);
    void Revalidate() override;
};

class CMicroMVRateControlModeParam : public CRateControlModeParam {
public:
    CMicroMVRateControlModeParam(CCaptureParamSet* set, LONG value);
    void Revalidate() override;
};

class CMicroMVVideoBitrateParam : public CVideoBitrateParam {
public:
    CMicroMVVideoBitrateParam(CCaptureParamSet* set, LONG value);
    void Revalidate() override;
};

class CMicroMVCaptureSizeParam : public CCaptureSizeParam {
public:
    CMicroMVCaptureSizeParam(CCaptureParamSet* set, LONG value);
    void AttachDependencies() override;
    void Revalidate() override;
};

class CMicroMVAudioEncodingFormatParam : public CAudioEncodingFormatParam {
public:
    CMicroMVAudioEncodingFormatParam(CCaptureParamSet* set, LONG value);
    void Revalidate() override;
};

class CMicroMVAudioSampleRateParam : public CAudioSampleRateParam {
public:
    CMicroMVAudioSampleRateParam(CCaptureParamSet* set, LONG value);
    void Revalidate() override;
};

class CMicroMVAudioBitrateParam : public CAudioBitrateParam {
public:
    CMicroMVAudioBitrateParam(CCaptureParamSet* set, LONG value);
    void Revalidate() override;
};

class CMicroMVSceneDetectMethodParam : public CSceneDetectMethodParam {
public:
    CMicroMVSceneDetectMethodParam(CCaptureParamSet* set, LONG value);
    void Revalidate() override;
};

class CCaptureMicroMVParamSet : public CCaptureParamSet {
public:
    explicit CCaptureMicroMVParamSet(CaptureParamHost* host);
};

const ProfileResources& MicroMvProfiles();

// ---- the capturer

class CCapturerMicroMV final : public CRawCapture {
public:
    CCapturerMicroMV();
    ~CCapturerMicroMV() override;

    HRESULT QueryInterface(REFIID iid, void** object) override;

    HRESULT get_VideoSourceCount(ULONG* count) override;
    HRESULT GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) override;
    HRESULT SetVideoSource(LONG, LONG) override { return S_OK; }

    HRESULT get_Mode(LONG* mode) override;
    HRESULT put_Mode(LONG mode) override;
    HRESULT get_MediaState(LONG* state) override;
    HRESULT put_MediaState(LONG state) override;
    HRESULT GetCapability(LONG item, LONG* value) override;
    HRESULT GetStatus(LONG item, LONG* value) override;
    HRESULT GetTimecode(LONG* frame_count, LONG* drop_frame, LONG* frame_rate) override;
    HRESULT GetTransportAudioParameter(LONG param, LONG* value) override;
    HRESULT GetTransportVideoParameter(LONG param, LONG* value) override;
    HRESULT GetTransportBasicParameter(LONG param, LONG* value) override;
    HRESULT SetTransportAudioParameter(LONG param, LONG value) override;
    HRESULT SetTransportVideoParameter(LONG param, LONG value) override;
    HRESULT SetTransportBasicParameter(LONG param, LONG value) override;

    static void ResetLastGoodTimecode();

protected:
    std::string QueryName() override { return "MicroMV Camcorder"; }
    GUID QueryDeviceId() override { return CLSID_CapturerMicroMV; }
    std::unique_ptr<CCaptureParamSet> CreateParamSet() override;
    LONG MinimumClock(LONG, LONG) override { return 0; }
    LONG FramesDropped(LONG*) override { return E_FAIL; }
    LONG FramesCaptured(LONG*) override { return E_FAIL; }
    bool DeviceDeliversOwnAudio() override { return true; }
    bool HasVideoSources() override { return false; }
    std::span<const ULONG> ProfileResourceIds() override;
    const ProfileResources* ProfileLibrary() override { return &MicroMvProfiles(); }
    HRESULT BuildPreviewGraph() override;
    HRESULT BuildCaptureGraph() override;
    void ReleaseGraph() override;

private:
    // Finds the transport interfaces on the device filter once after each graph build.
    bool FindTransport();
    HRESULT PrepareGraph();
    HRESULT BuildPreviewBranch(const EPin& video, const EPin& audio, LONG mode);
    HRESULT BuildTransportStreamGraph();
    HRESULT BuildProgramStreamGraph();
    LONG PreviewMode();
    void ReleaseTransport();

    ComPtr<IAMExtTransport> _transport;
    ComPtr<IAMTimecodeReader> _timecode_reader;
    ComPtr<IAMExtDevice> _ext_device;
    bool _transport_sought = false;
    EFilter _demux;
    EFilter _preview_decoder, _preview_audio_decoder, _preview_audio_renderer, _tee, _suite_demuxer, _repair;
};

}  // namespace fw::capture

#pragma once

// The capturer of devices that deliver uncompressed video and PCM sound and leave all encoding to
// software filters. Behind the device filter it puts tees (output 0 captures, output 1 previews),
// the preview chain, and one capture graph per output type: MJPEG, DV or DivX in AVI, MPEG program
// streams (or the two elementary streams handed to the host), and Windows Media. It also sets the
// device's capture size, video standard and sample rate on its pins.

#include "capture/framework/capturer.h"
#include "capture/framework/encoder_settings.h"
#include "common/interfaces/capture_filters.h"
#include "common/interfaces/divx_encoder.h"
#include "common/interfaces/mpeg_demux.h"

namespace fw::wmruntime {
class ProfileManager;
struct Profile;
}  // namespace fw::wmruntime

namespace fw::capture {

// The outside filters and faces that the capture graphs create by class id.
inline constexpr CLSID CLSID_CaptureVideoRenderer = fw::MakeGuid("{11C012C1-5563-11D3-8D66-00AA00A01893}");
inline constexpr CLSID CLSID_CaptureImageScaler = fw::MakeGuid("{3E43D293-F36C-47DF-B046-E6AB3EBC2927}");
inline constexpr CLSID CLSID_CaptureAudioResampler = fw::MakeGuid("{AC2AD0F4-2211-49F2-9985-43742D5F07D0}");
inline constexpr CLSID CLSID_CaptureSynchroniser = fw::MakeGuid("{D64DB769-32BC-40C4-8ABE-5C2CD64937F4}");
inline constexpr CLSID CLSID_CaptureDvEncoder = fw::MakeGuid("{D51F4DE6-DB67-4C5A-B2EF-4E12606D655E}");
inline constexpr CLSID CLSID_CaptureMpegEncoder = fw::MakeGuid("{DE37B729-3C95-44DC-A0E0-C0A956736FA6}");
inline constexpr CLSID CLSID_CaptureMpaEncoder = fw::MakeGuid("{8928E446-2282-4192-9F10-6E2C563477DA}");
inline constexpr CLSID CLSID_CaptureMpegMuxer = fw::MakeGuid("{D470E182-A585-4E71-9E36-4D710A8DA9A1}");
inline constexpr CLSID CLSID_CaptureMpegFileWriter = fw::MakeGuid("{7C069D00-777A-11D3-AEE3-00600857EED8}");
inline constexpr CLSID CLSID_CaptureAsfWriter = fw::MakeGuid("{7C23220E-55BB-11D3-8B16-00C04FB6BD3D}");
inline constexpr CLSID CLSID_CaptureDivxEncoder = fw::MakeGuid("{3C9FDCE9-C930-46D4-A47F-17D68A0E26C2}");
inline constexpr CLSID CLSID_CaptureAc3Encoder = fw::MakeGuid("{72CB339D-7205-4712-9DC0-E5101CD268B4}");
inline constexpr CLSID CLSID_CaptureColourConverter = fw::MakeGuid("{FFC1DA18-DA45-4B32-B4E6-808FF87AB21D}");
// The system profile that the Windows Media graph adjusts to the capture size.
inline constexpr GUID kRawCaptureWmProfile = fw::MakeGuid("{74D01102-E71A-4820-8F0D-13D2EC1E4872}");

// The frame rate that a video standard's files carry: NTSC and PAL-M, both 525-line, 30000/1001;
// the others 25000/1000.
void FrameRateForStandard(LONG standard, LONG* numerator, LONG* denominator);

// Changes the DivX record as the capture parameters ask (the fields the builder owns).
void FillDivxSettings(divx::Record& record, LONG constraint, LONG bitrate, LONG width, LONG height);

class CRawCapture : public CCapturer, public ParamSource {
public:
    explicit CRawCapture(const FrameworkSettings& settings);
    ~CRawCapture() override;

    HRESULT GetOutputPins(IPin** video, IPin** audio) override;
    // A running capture first ends the device's streams, so that the files keep what was captured.
    HRESULT Stop() override;
    HRESULT ReadParameter(REFGUID id, LONG* value) override { return GetCaptureParameter(id, value); }
    bool MapsEncodingQuality() override { return _settings.map_mpeg_quality; }

    bool ScaleCapture() const { return _scale_capture; }
    bool ResampleAudio() const { return _resample_audio; }
    bool KeepDeviceFormat() const { return _keep_device_format; }
    bool Streaming() const { return _streaming; }

protected:
    // Stops the graph, lets go of the pins and removes every filter behind the device filters.
    virtual void TeardownGraph();
    // A running capture first ends the streams of the video and audio devices (EndDeviceStreams).
    void EndCaptureStreams();
    // The device's video capture pin takes this size (YUY2, 16 bits).
    virtual HRESULT SetCaptureSize(LONG resolution);
    virtual HRESULT SetVideoStandard(LONG standard);
    // Two channels of 16 bits at `rate` on the audio capture pin.
    virtual HRESULT SetAudioSampleRate(LONG rate);
    virtual bool UseOldSynchroniserForMjpeg() { return true; }
    virtual HRESULT SourcePinsHook() { return E_NOTIMPL; }
    virtual int AudioCapturePinIndex() { return _device_filter.FindAudioOutput(); }
    virtual int VideoCapturePinIndex() { return _device_filter.FindVideoOutput(); }
    virtual int AudioPreviewPinIndex() { return AudioCapturePinIndex(); }
    virtual int VideoPreviewPinIndex() { return VideoCapturePinIndex(); }
    virtual CLSID VideoTeeClass() { return CLSID_SmartTee; }
    virtual CLSID AudioTeeClass() { return CLSID_SmartTee; }
    // Sets the four source pins: tees behind the device's pins where one pin serves both uses.
    virtual HRESULT PrepareSourcePins();
    virtual HRESULT PrepareDvAviCapture(LONG preview_mode, LONG dv_value);
    virtual HRESULT PrepareMjpegAviCapture(LONG preview_mode);
    virtual HRESULT PrepareMpegCapture(LONG preview_mode);
    virtual HRESULT PrepareWmCapture(LONG preview_mode);
    virtual HRESULT PrepareDivxAviCapture(LONG preview_mode);
    // The record graph that the constraint, the multiplex and the encoding ask for: the disc
    // constraints and the MPEG system and program multiplexes MPEG; AVI and ASF DV (encoder value 1),
    // MJPEG or DivX; anything else E_NOTIMPL. The preview mode is PreviewDuringCapture (1 unread).
    HRESULT PrepareRecordByFormat();
    virtual HRESULT BuildMjpegAviGraph(EPin video, EPin audio, bool scale, bool resample);
    virtual HRESULT BuildDvAviGraph(EPin video, EPin audio, bool scale, bool resample, LONG dv_value);
    virtual HRESULT BuildMpegGraph(EPin video, EPin audio, bool scale, bool resample);
    virtual HRESULT BuildWmGraph(EPin video, EPin audio, bool scale, bool resample);
    virtual HRESULT BuildDivxAviGraph(EPin video, EPin audio, bool scale, bool resample);
    // Preview mode 0 builds nothing; 2 plays through the system's sound renderer, others the sink.
    virtual HRESULT BuildRawPreviewGraph(LONG mode, EPin video, EPin audio);
    // 1 the sound renderer's clock, 0 no clock, 2 the graph's default, others leave it.
    virtual int PreviewClockChoice() { return 1; }
    virtual bool UseSynchroniserForMpeg() { return false; }
    virtual bool UseSynchroniserForDv() { return false; }
    virtual bool UseSynchroniserForMjpeg() { return false; }

    void ReleaseGraph() override { TeardownGraph(); }

    // The image scaler behind `pin`, whose output then takes the pin's place.
    HRESULT InsertImageScaler(EPin& pin, LONG width, LONG height, bool real_time);
    // The audio resampler at the capture's sample rate behind `pin`, whose output takes its place.
    HRESULT InsertAudioResampler(EPin& pin);
    // The frame-rate converter to the capture's frame rate behind `pin`, whose output takes its place.
    HRESULT InsertFrameRateConverter(EPin& pin);
    // Creates a filter by class id into `slot`; false when it cannot be made.
    bool Create(EFilter& slot, REFCLSID clsid, const char* name, bool throw_on_failure = false);
    LONG HostStreams();

    bool _scale_capture = false;
    bool _resample_audio = false;
    // Set by a device class whose pictures come at another rate than the capture's frame rate: the
    // capture builders then insert the frame-rate converter behind the video capture pin.
    bool _convert_frame_rate = false;
    bool _keep_device_format = false;
    bool _preview_scaler = false;
    bool _preview_first = false;
    bool _streaming = false;
    EPin _video_capture, _video_preview, _audio_capture, _audio_preview;
    ComPtr<IPin> _video_output;
    ComPtr<IPin> _audio_output;
    HMODULE _divx_encoder_module = nullptr;
    HMODULE _divx_writer_module = nullptr;
    // Made on the first Windows Media graph; lives as long as the capturer.
    std::unique_ptr<wmruntime::ProfileManager> _wm_profiles;

    // Filter slots.
    EFilter _file_writer, _video_tee_slot, _audio_tee_slot, _video_renderer, _sound_renderer, _avi_mux;
    EFilter _old_synchroniser, _dv_encoder, _mpeg_encoder, _audio_encoder, _mpeg_mux, _mjpeg_codec;
    EFilter _wm_writer, _audio_resampler, _divx_encoder, _info_changer, _audio_sink, _synchroniser;
    EFilter _spare[3];

private:
    HRESULT PrepareOutput(LONG preview_mode, HRESULT (CRawCapture::*build)(EPin, EPin, bool, bool));
    HRESULT AudioSink(const EPin& audio);
    // The system capture profile with its video stream at the capture size, WMV3 at 2000000 bit/s.
    HRESULT WmProfile(LONG size, wmruntime::Profile* profile);
    void ReleaseSlots();
};

// The analog decoder's TV format for a video standard value ("PAL" is PAL B, any other value NTSC M).
LONG TvFormatFor(LONG standard);

}  // namespace fw::capture

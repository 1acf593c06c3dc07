/*
 * Builds DirectShow graphs that record from a device delivering raw video and audio, with a
 * preview branch beside the recording branch. A Prepare call first tears down the old graph, then
 * obtains a capture and a preview pin for both video and audio, splitting a shared device pin with
 * a tee. The capture pins go to the build step of the chosen output type and the preview pins to
 * BuildRawPreviewGraph. Converters take a pin by reference and replace it with their own output,
 * so later steps connect behind them. Filters kept in member slots stay there until ReleaseSlots,
 * which both the teardown and the destructor call.
 */
#include "capture/framework/raw_capture.h"

#include <cstring>

#include "capture/framework/cpu_probe.h"
#include "capture/framework/frame_rate_filter.h"
#include "components/wmruntime/asf_writer.h"

namespace fw::capture {

// Maps the VideoStandard parameter to a DirectShow analog format. Zero and unknown values fall to
// NTSC_M, so 1 gives PAL_B while 0 and 9 both give NTSC_M.
LONG TvFormatFor(LONG standard) {
    switch (standard) {
    case 1: return AnalogVideo_PAL_B;
    case 2: return AnalogVideo_SECAM_B;
    case 3: return AnalogVideo_PAL_M;
    case 4: return AnalogVideo_PAL_N;
    default: return AnalogVideo_NTSC_M;
    }
}

HRESULT CRawCapture::GetOutputPins(IPin** video, IPin** audio) {
    if (!video || !audio)
        return E_POINTER;
    // E_NOTIMPL tells the caller that the current graph does not stream at all; E_FAIL below means
    // that it streams but lacks one of its two outputs.
    if (!_streaming)
        return E_NOTIMPL;
    // Both outputs are checked before either is copied, so a failure never leaves the caller with
    // just one of the pins.
    if (!_video_output || !_audio_output)
        return E_FAIL;
    _video_output.CopyTo(video);
    _audio_output.CopyTo(audio);
    return S_OK;
}

CRawCapture::CRawCapture(const FrameworkSettings& settings) : CCapturer(settings) {}

// Output pins and pin wrappers are dropped before the slots, so no pin reference held here
// outlasts the filter slot it came from.
CRawCapture::~CRawCapture() {
    _video_output = nullptr;
    _audio_output = nullptr;
    _video_capture = _video_preview = _audio_capture = _audio_preview = EPin();
    ReleaseSlots();
    _wm_profiles.reset();
}

// Releases the slot members listed here. A new EFilter slot must be added to this list, or it
// keeps its filter through a teardown and into the next build.
void CRawCapture::ReleaseSlots() {
    for (EFilter* slot : {&_file_writer, &_video_tee_slot, &_audio_tee_slot, &_video_renderer, &_sound_renderer,
                          &_avi_mux, &_old_synchroniser, &_dv_encoder, &_mpeg_encoder, &_audio_encoder, &_mpeg_mux,
                          &_mjpeg_codec, &_wm_writer, &_audio_resampler, &_divx_encoder, &_info_changer, &_audio_sink,
                          &_synchroniser, &_spare[0], &_spare[1], &_spare[2]})
        slot->Release();
}

// Ends the streams at the device filters while the graph still runs, then lets the base class stop
// it.
HRESULT CRawCapture::Stop() {
    EndCaptureStreams();
    return CCapturer::Stop();
}

void CRawCapture::EndCaptureStreams() {
    EndDeviceStreams({&_device_filter, &_audio_filter});
}

// Brings the object back to its state before a build: pins empty, slots released, codec modules
// unloaded, device filters kept. PrepareSourcePins calls it on every build, so it must also work
// when nothing has been built yet.
void CRawCapture::TeardownGraph() {
    EndCaptureStreams();
    // The core's stop, so that the status tells the graph stopped.
    if (_graph.IsValid())
        CCapturer::Stop();
    _video_capture = _video_preview = _audio_capture = _audio_preview = EPin();
    _video_output = nullptr;
    _audio_output = nullptr;
    // The device filters themselves stay in place for the next build; just what hangs behind them
    // is removed.
    if (_device_filter.IsValid())
        _device_filter.RemoveDownstream();
    if (_audio_filter.IsValid())
        _audio_filter.RemoveDownstream();
    ReleaseSlots();
    // The modules are freed after ReleaseSlots, because a filter whose code lies in a DLL must be
    // released while that DLL is still loaded. Clearing both handles afterwards keeps a second
    // teardown from freeing them again.
    if (_divx_encoder_module)
        FreeLibrary(_divx_encoder_module);
    if (_divx_writer_module)
        FreeLibrary(_divx_writer_module);
    _divx_encoder_module = _divx_writer_module = nullptr;
}

// Creates a filter in the graph and stores it in the slot. With throw_on_failure a ComException
// passes on to the caller; without it, failure comes back as false, which the build steps here
// turn into an HRESULT.
bool CRawCapture::Create(EFilter& slot, REFCLSID clsid, const char* name, bool throw_on_failure) {
    if (throw_on_failure)
        return slot.CoCreateInstance(_graph, clsid, name, 1);
    try {
        return slot.CoCreateInstance(_graph, clsid, name, 0);
    } catch (ComException* error) {
        // ComException is thrown by pointer, so whoever catches it owns it and must delete it.
        delete error;
        return false;
    }
}

LONG CRawCapture::HostStreams() {
    LONG streams = 2;
    // The default is set again after a failure, so the result is 2 whatever the failed call left
    // in the variable.
    if (FAILED(GetCaptureParameter(PRMID_HostLevel, &streams)))
        streams = 2;
    return streams;
}

// ---- the source pins

HRESULT CRawCapture::PrepareSourcePins() {
    // Fills the four capture and preview pins that the build steps work from. The order matters:
    // teardown, hook, pin indexes, device formats, and connections last, so that the tees connect
    // with the format already set.
    if (!_device_filter.IsValid())
        return E_POINTER;
    TeardownGraph();
    SourcePinsHook();
    const int video_capture = VideoCapturePinIndex();
    const int video_preview = VideoPreviewPinIndex();
    // An index of -1 means that the device has no such pin. Both are needed, though they may be
    // the same pin.
    if (video_capture == -1 || video_preview == -1)
        return E_FAIL;
    int audio_capture = -1, audio_preview = -1;
    // With a separate audio filter these indexes stay -1 and are not used, since the audio then
    // comes from output 0 of that filter.
    if (!_audio_filter.IsValid()) {
        audio_capture = AudioCapturePinIndex();
        audio_preview = AudioPreviewPinIndex();
        if (audio_capture == -1 || audio_preview == -1)
            return E_FAIL;
    }
    // With _keep_device_format set, the device keeps its current standard, size and sample rate.
    // Otherwise a failure to set the standard or size ends the build, while for audio only a
    // failure to read the rate does; the result of setting it is not looked at.
    if (!_keep_device_format) {
        LONG standard = 0, size = 0, rate = 0;
        HRESULT hr = GetCaptureParameter(PRMID_VideoStandard, &standard);
        if (SUCCEEDED(hr))
            hr = SetVideoStandard(standard);
        if (FAILED(hr))
            return hr;
        hr = GetCaptureParameter(PRMID_CaptureSize, &size);
        if (SUCCEEDED(hr))
            hr = SetCaptureSize(size);
        if (FAILED(hr))
            return hr;
        hr = GetCaptureParameter(PRMID_AudioSampleRate, &rate);
        if (FAILED(hr))
            return hr;
        SetAudioSampleRate(rate);
    }
    // One device pin has to serve both branches, so a tee splits it: output 0 feeds the capture
    // and output 1 the preview. If the indexes are 0 and 0, the tee is used; with 0 and 1, the two
    // device pins are taken directly.
    if (video_capture == video_preview) {
        if (!Create(_video_tee_slot, VideoTeeClass(), "Video InfTee") ||
            !_graph.Connect(_device_filter.GetOutputPin(video_capture), _video_tee_slot.GetInputPin(0), 0))
            return E_FAIL;
        _video_capture = _video_tee_slot.GetOutputPin(0);
        _video_preview = _video_tee_slot.GetOutputPin(1);
    } else {
        // The teardown emptied these pins, so one that is valid here was set after it, and it
        // takes precedence over the device's own pin.
        if (!_video_capture.IsValid())
            _video_capture = _device_filter.GetOutputPin(video_capture);
        if (!_video_preview.IsValid())
            _video_preview = _device_filter.GetOutputPin(video_preview);
    }
    if (!Create(_audio_tee_slot, AudioTeeClass(), "Audio InfTee"))
        return E_FAIL;
    // The separate audio filter is tested first, because its single source always needs the tee
    // and the two indexes mean nothing then.
    if (_audio_filter.IsValid() || audio_capture == audio_preview) {
        const EPin source = _audio_filter.IsValid() ? _audio_filter.GetOutputPin(0)
                                                    : _device_filter.GetOutputPin(audio_capture);
        if (!_graph.Connect(source, _audio_tee_slot.GetInputPin(0), 0))
            return E_FAIL;
        _audio_capture = _audio_tee_slot.GetOutputPin(0);
        _audio_preview = _audio_tee_slot.GetOutputPin(1);
    } else {
        if (!_audio_capture.IsValid())
            _audio_capture = _device_filter.GetOutputPin(audio_capture);
        if (!_audio_preview.IsValid())
            _audio_preview = _device_filter.GetOutputPin(audio_preview);
    }
    return S_OK;
}

// ---- per output type

HRESULT CRawCapture::PrepareOutput(LONG preview_mode, HRESULT (CRawCapture::*build)(EPin, EPin, bool, bool)) {
    // Shared frame of the output types whose build step takes the two pins and two flags. The
    // caller gets the result of the recording branch alone, so a preview that cannot be built does
    // not stop a recording.
    _streaming = false;
    HRESULT hr = PrepareSourcePins();
    if (FAILED(hr))
        return hr;
    // _preview_first decides just the order in which the two branches are connected; both orders
    // build the same branches from the same pins.
    if (_preview_first) {
        BuildRawPreviewGraph(preview_mode, _video_preview, _audio_preview);
        return (this->*build)(_video_capture, _audio_capture, _scale_capture, _resample_audio);
    }
    hr = (this->*build)(_video_capture, _audio_capture, _scale_capture, _resample_audio);
    BuildRawPreviewGraph(preview_mode, _video_preview, _audio_preview);
    return hr;
}

// Follows the same steps as PrepareOutput, but BuildDvAviGraph takes an extra dv_value and so does
// not fit the member pointer used there.
HRESULT CRawCapture::PrepareDvAviCapture(LONG preview_mode, LONG dv_value) {
    _streaming = false;
    HRESULT hr = PrepareSourcePins();
    if (FAILED(hr))
        return hr;
    if (_preview_first)
        BuildRawPreviewGraph(preview_mode, _video_preview, _audio_preview);
    hr = BuildDvAviGraph(_video_capture, _audio_capture, _scale_capture, _resample_audio, dv_value);
    if (!_preview_first)
        BuildRawPreviewGraph(preview_mode, _video_preview, _audio_preview);
    return hr;
}

HRESULT CRawCapture::PrepareMjpegAviCapture(LONG preview_mode) {
    return PrepareOutput(preview_mode, &CRawCapture::BuildMjpegAviGraph);
}

HRESULT CRawCapture::PrepareMpegCapture(LONG preview_mode) {
    return PrepareOutput(preview_mode, &CRawCapture::BuildMpegGraph);
}

HRESULT CRawCapture::PrepareWmCapture(LONG preview_mode) {
    return PrepareOutput(preview_mode, &CRawCapture::BuildWmGraph);
}

HRESULT CRawCapture::PrepareDivxAviCapture(LONG preview_mode) {
    return PrepareOutput(preview_mode, &CRawCapture::BuildDivxAviGraph);
}

// Picks the output type from the format parameters. Constraint, mux and encoding must all be
// readable, whereas an unreadable preview setting counts as 1, preview on.
HRESULT CRawCapture::PrepareRecordByFormat() {
    LONG constraint = 0, mux = 0, encoding = 0, preview = 1;
    HRESULT hr = GetCaptureParameter(PRMID_FormatConstraint, &constraint);
    if (SUCCEEDED(hr))
        hr = GetCaptureParameter(PRMID_MuxFormat, &mux);
    if (SUCCEEDED(hr))
        hr = GetCaptureParameter(PRMID_VideoEncodingFormat, &encoding);
    if (FAILED(hr))
        return hr;
    if (FAILED(GetPreviewParameter(PRMID_PreviewDuringCapture, &preview)))
        preview = 1;
    // A constraint in this range decides alone: with kConstraintDvd the MPEG graph is built even
    // when the mux parameter says kMuxAvi.
    if ((constraint >= kConstraintVcd && constraint <= kConstraintDvd) || mux == kMuxMpeg1System ||
        mux == kMuxMpeg2Program)
        return PrepareMpegCapture(preview);
    if (mux != kMuxAvi && mux != kMuxAsf)
        return E_NOTIMPL;
    switch (encoding) {
    case kVideoDv: return PrepareDvAviCapture(preview, 1);
    case kVideoMjpeg: return PrepareMjpegAviCapture(preview);
    case kVideoDivx: return PrepareDivxAviCapture(preview);
    default: return E_NOTIMPL;
    }
}

// ---- preview

HRESULT CRawCapture::BuildRawPreviewGraph(LONG mode, EPin video, EPin audio) {
    // Mode 0 means no preview and counts as success. Mode 2 plays the sound through DirectSound;
    // other modes send it to CLSID_AudioSink.
    if (mode == 0)
        return S_OK;
    const CLSID sound_class = mode == 2 ? CLSID_DSoundRender : CLSID_AudioSink;
    // Without a given pin, the second output of the video tee serves instead, but not when the tee
    // is a Smart Tee.
    if (!video.IsValid()) {
        if (VideoTeeClass() == CLSID_SmartTee || !_video_tee_slot.IsValid())
            return E_POINTER;
        video = _video_tee_slot.GetOutputPin(1);
        if (!video.IsValid())
            return E_POINTER;
    }
    if (!Create(_video_renderer, CLSID_CaptureVideoRenderer, "Video Renderer") ||
        !Create(_info_changer, CLSID_InfoChanger, "InfoChanger"))
        return E_FAIL;
    // Pictures of more than 288 lines are reduced for the preview: 576 lines become 352x288, or
    // 352x240 under standard 0. If the scaler cannot be inserted, the pin stays as it was and the
    // preview goes on at full size.
    if (_preview_scaler) {
        LONG size = 0, standard = 0;
        GetCaptureParameter(PRMID_CaptureSize, &size);
        GetCaptureParameter(PRMID_VideoStandard, &standard);
        if (ResolutionHeight(size) > 288)
            InsertImageScaler(video, 352, standard == 0 ? 240 : 288, true);
    }
    _graph.Connect(video, _info_changer.GetInputPin(0), 0);
    ComPtr<IInfoChangerAspect> aspect;
    if (SUCCEEDED(_info_changer.RawQueryInterface(IInfoChangerAspect::kIid, aspect.ReleaseAndGetVoidAddress())) &&
        aspect) {
        LONG ratio = 0;
        GetCaptureParameter(PRMID_AspectRatio, &ratio);
        if (ratio == 0)
            aspect->SetAspect(4, 3);
        else
            aspect->SetAspect(16, 9);
    }
    _graph.Connect(_info_changer.GetOutputPin(0), _video_renderer.GetInputPin(0), 0);
    if (!audio.IsValid()) {
        if (AudioTeeClass() == CLSID_SmartTee || !_audio_tee_slot.IsValid())
            return E_POINTER;
        audio = _audio_tee_slot.GetOutputPin(1);
        if (!audio.IsValid())
            return E_POINTER;
    }
    if (!Create(_sound_renderer, sound_class, "Sound Renderer"))
        return E_POINTER;
    ComPtr<IMediaFilter> media;
    if (FAILED(_graph.RawQueryInterface(IMediaFilter::kIid, media.ReleaseAndGetVoidAddress())) || !media)
        return E_POINTER;
    // Chooses the graph's clock: 1 takes the sound renderer's clock if it offers one, 0 runs
    // without a clock so that samples are not held for their time stamps, 2 lets the graph choose,
    // and other values leave the clock alone.
    switch (PreviewClockChoice()) {
    case 1: {
        ComPtr<IReferenceClock> clock;
        if (SUCCEEDED(_sound_renderer.RawQueryInterface(IReferenceClock::kIid, clock.ReleaseAndGetVoidAddress())) &&
            clock)
            media->SetSyncSource(clock.Get());
        break;
    }
    case 0:
        media->SetSyncSource(nullptr);
        break;
    case 2:
        _graph.Get()->SetDefaultSyncSource();
        break;
    default:
        break;
    }
    return _graph.Connect(audio, _sound_renderer.GetInputPin(0), 0) ? S_OK : E_FAIL;
}

// ---- inserted converters

HRESULT CRawCapture::InsertImageScaler(EPin& pin, LONG width, LONG height, bool real_time) {
    // Puts a scaler behind the pin. The pin is replaced only at the very end, so on failure the
    // caller can still connect the original.
    if (width == 0 || height == 0)
        return E_FAIL;
    EFilter scaler;
    if (!Create(scaler, CLSID_CaptureImageScaler, "Image Scaler"))
        return E_FAIL;
    ComPtr<IGetSetParam> params, input_params;
    HRESULT hr = scaler.RawQueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
    const EPin input = scaler.GetInputPin(0);
    if (SUCCEEDED(hr))
        hr = input.IsValid() ? input.RawQueryInterface(IGetSetParam::kIid, input_params.ReleaseAndGetVoidAddress())
                             : E_FAIL;
    // The scaler is already in the graph, so each failure from here on must take it out again.
    if (FAILED(hr)) {
        scaler.RemoveFromGraph();
        return hr;
    }
    // The output size first, so that the connection is made for it.
    params->SetParam(105, width);
    params->SetParam(106, height);
    if (!_graph.Connect(pin, input, 0)) {
        scaler.RemoveFromGraph();
        return E_FAIL;
    }
    // The input size is known only once the connection has fixed the input format.
    LONG in_width = 0, in_height = 0;
    input_params->GetParam(105, &in_width);
    input_params->GetParam(106, &in_height);
    input_params->SetParam(112, in_height > 288 ? 2 : 0);
    params->SetParam(105, width);
    params->SetParam(106, height);
    params->SetParam(112, height > 288 ? 2 : 0);
    LONG quality = 10;
    // Only real-time use lowers the quality: a 2000 MHz processor gets 5, a faster one 10. Without
    // real_time the clock speed is not even asked for.
    if (real_time && CapturerCpuProbe::ClockMhz() <= 2000)
        quality = 5;
    params->SetParam(1, quality);
    pin = scaler.GetOutputPin(0);
    return S_OK;
}

HRESULT CRawCapture::InsertAudioResampler(EPin& pin) {
    LONG rate = 0;
    GetCaptureParameter(PRMID_AudioSampleRate, &rate);
    if (!Create(_audio_resampler, CLSID_CaptureAudioResampler, "Audio Resampler"))
        return E_FAIL;
    ComPtr<IAudioResamplerControl> settings;
    if (FAILED(_audio_resampler.RawQueryInterface(IAudioResamplerControl::kIid,
                                                  settings.ReleaseAndGetVoidAddress())) ||
        !settings)
        return E_FAIL;
    // The settings, among them the target rate, are made before connecting, so the resampler has
    // them when its input format is agreed.
    settings->SetParameter(5, 1);
    settings->SetParameter(1, rate);
    _graph.Connect(pin, _audio_resampler.GetInputPin(0), 0);
    pin = _audio_resampler.GetOutputPin(0);
    return S_OK;
}

// Puts a converter for the Framerate parameter behind the pin. As with the scaler, the pin changes
// only on success, and a converter that does not connect is removed from the graph.
HRESULT CRawCapture::InsertFrameRateConverter(EPin& pin) {
    LONG rate = 0;
    if (FAILED(GetCaptureParameter(PRMID_Framerate, &rate)))
        return E_FAIL;
    EFilter converter(CreateFrameRateConverter(FrameIntervalOfRate(rate)).Get());
    if (!converter.IsValid())
        return E_FAIL;
    try {
        _graph.AddFilter(converter, "Frame Rate Converter");
    } catch (ComException* error) {
        delete error;
        return E_FAIL;
    }
    if (!_graph.Connect(pin, converter.GetInputPin(0), 0)) {
        converter.RemoveFromGraph();
        return E_FAIL;
    }
    pin = converter.GetOutputPin(0);
    return S_OK;
}

HRESULT CRawCapture::AudioSink(const EPin& audio) {
    if (!Create(_audio_sink, CLSID_AudioSink, "Audio Sink"))
        return E_FAIL;
    return _graph.Connect(audio, _audio_sink.GetInputPin(0), 0) ? S_OK : E_FAIL;
}

// Asks the device's capture pin for YUY2 video in the given resolution, starting from the current
// format.
HRESULT CRawCapture::SetCaptureSize(LONG resolution) {
    if (!_device_filter.IsValid() || !_builder)
        return E_POINTER;
    ComPtr<IAMStreamConfig> config;
    HRESULT hr = _builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, _device_filter.Get(),
                                         IAMStreamConfig::kIid, config.ReleaseAndGetVoidAddress());
    if (FAILED(hr))
        return hr;
    AM_MEDIA_TYPE* mt = nullptr;
    hr = config->GetFormat(&mt);
    // A call that succeeds without handing out a format is turned into E_FAIL, so the code below
    // can rely on mt.
    if (FAILED(hr) || !mt)
        return FAILED(hr) ? hr : E_FAIL;
    const LONG width = ResolutionWidth(resolution);
    const LONG height = ResolutionHeight(resolution);
    VIDEOINFOHEADER info{};
    // The size check keeps the copy within the format block. Fields not overwritten below, such as
    // the frame interval, keep the device's values; with another format type they are zero.
    if (mt->formattype == FORMAT_VideoInfo && mt->pbFormat && mt->cbFormat >= sizeof(VIDEOINFOHEADER))
        std::memcpy(&info, mt->pbFormat, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 16;
    info.bmiHeader.biCompression = MEDIASUBTYPE_YUY2.Data1;
    // YUY2 takes two bytes per pixel, so 720x576 gives 829440 bytes.
    info.bmiHeader.biSizeImage = static_cast<DWORD>(width * height * 2);
    CMediaType wanted;
    wanted.InitMediaType();
    wanted.SetType(&MEDIATYPE_Video);
    wanted.SetSubtype(&MEDIASUBTYPE_YUY2);
    wanted.SetFormatType(&FORMAT_VideoInfo);
    wanted.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
    wanted.SetSampleSize(info.bmiHeader.biSizeImage);
    wanted.SetTemporalCompression(FALSE);
    // The header was copied into info, so the device's format can be freed before SetFormat.
    DeleteMediaType(mt);
    return config->SetFormat(&wanted);
}

// Fails only when the device or its analog decoder interface is missing; the results of the two
// settings are not reported. VCR locking stays untouched when its parameter cannot be read.
HRESULT CRawCapture::SetVideoStandard(LONG standard) {
    if (!_device_filter.IsValid())
        return E_POINTER;
    ComPtr<IAMAnalogVideoDecoder> decoder;
    if (FAILED(_device_filter.RawQueryInterface(IAMAnalogVideoDecoder::kIid, decoder.ReleaseAndGetVoidAddress())))
        return E_FAIL;
    decoder->put_TVFormat(TvFormatFor(standard));
    LONG vcr = 0;
    if (SUCCEEDED(GetCaptureParameter(PRMID_VcrInput, &vcr)))
        decoder->put_VCRHorizontalLocking(vcr);
    return S_OK;
}

HRESULT CRawCapture::SetAudioSampleRate(LONG rate) {
    if (!_device_filter.IsValid() || rate == 0 || !_builder)
        return E_POINTER;
    ComPtr<IAMStreamConfig> config;
    HRESULT hr = E_FAIL;
    // A separate audio filter is looked up through the graph builder; otherwise the device's own
    // audio capture pin is asked directly.
    if (_audio_filter.IsValid()) {
        hr = _builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, _audio_filter.Get(),
                                     IAMStreamConfig::kIid, config.ReleaseAndGetVoidAddress());
    } else {
        EPin pin = _device_filter.GetOutputPin(AudioCapturePinIndex());
        hr = pin.IsValid() ? pin.RawQueryInterface(IAMStreamConfig::kIid, config.ReleaseAndGetVoidAddress()) : E_FAIL;
    }
    if (FAILED(hr))
        return hr;
    AM_MEDIA_TYPE* mt = nullptr;
    hr = config->GetFormat(&mt);
    if (FAILED(hr) || !mt)
        return FAILED(hr) ? hr : E_FAIL;
    // A pin that carries something other than audio is left alone, and the format must be freed on
    // this way out too.
    if (mt->majortype != MEDIATYPE_Audio) {
        DeleteMediaType(mt);
        return E_NOINTERFACE;
    }
    WAVEFORMATEX wave{};
    wave.wFormatTag = 1;
    wave.nChannels = 2;
    wave.nSamplesPerSec = static_cast<DWORD>(rate);
    wave.wBitsPerSample = 16;
    // Two channels of 16 bits make 4 bytes per sample frame, so 48000 Hz gives 192000 bytes per
    // second.
    wave.nBlockAlign = 4;
    wave.nAvgBytesPerSec = static_cast<DWORD>(rate) * 4;
    // The copy is taken before the original is freed, which keeps the device's other media type
    // fields while the format block is replaced with 16-bit stereo PCM.
    CMediaType wanted(*mt);
    DeleteMediaType(mt);
    wanted.SetFormatType(&FORMAT_WaveFormatEx);
    wanted.SetFormat(reinterpret_cast<const BYTE*>(&wave), sizeof wave);
    return config->SetFormat(&wanted);
}

}  // namespace fw::capture

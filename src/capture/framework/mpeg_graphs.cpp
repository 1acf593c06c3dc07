// The MPEG capture graph (a program stream file, or the two elementary streams handed to the host)
// and the Windows Media capture graph.

#include "capture/framework/raw_capture.h"

namespace fw::capture {

HRESULT CRawCapture::BuildMpegGraph(EPin video, EPin audio, bool scale, bool resample) {
    if (!video.IsValid() || !audio.IsValid())
        return E_FAIL;
    LONG output_type = 0;
    _streaming = SUCCEEDED(GetCaptureParameter(PRMID_OutputType, &output_type)) && output_type == 1;

    bool outside_encoder = false;
    if (!Create(_mpeg_encoder, CLSID_CaptureMpegEncoder, "MPEG Boxed Encoder")) {
        if (!Create(_mpeg_encoder, CLSID_FallbackMpegEncoder, "MPEG Encoder"))
            return E_FAIL;
        outside_encoder = true;
    }
    if (Create(_audio_encoder, CLSID_CaptureMpaEncoder, "MPA Boxed Encoder")) {
        ComPtr<IGetSetParam> params;
        _audio_encoder.RawQueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
        const HRESULT hr = ApplyLayer2Settings(*this, params.Get());
        if (FAILED(hr))
            return hr;
    } else {
        if (!Create(_audio_encoder, CLSID_FallbackMpaEncoder, "MPA Encoder"))
            return E_FAIL;
        ComPtr<IFallbackMpaSettings> settings;
        HRESULT hr = _audio_encoder.RawQueryInterface(IFallbackMpaSettings::kIid, settings.ReleaseAndGetVoidAddress());
        if (FAILED(hr) || !settings)
            return FAILED(hr) ? hr : E_NOINTERFACE;
        LONG bitrate = 0, constraint = 0;
        GetCaptureParameter(PRMID_AudioBitrate, &bitrate);
        hr = settings->SetParameter(1, bitrate == 0 ? 48000 : bitrate);
        if (SUCCEEDED(hr) && SUCCEEDED(GetCaptureParameter(PRMID_FormatConstraint, &constraint)) && constraint == 2)
            hr = settings->SetParameter(2, 1);
        if (FAILED(hr))
            return hr;
    }
    ComPtr<IGetSetParam> mux_params;
    if (!_streaming) {
        if (!Create(_mpeg_mux, CLSID_CaptureMpegMuxer, "MPEG Muxer") ||
            FAILED(_mpeg_mux.RawQueryInterface(IGetSetParam::kIid, mux_params.ReleaseAndGetVoidAddress())) ||
            !mux_params || !Create(_file_writer, CLSID_CaptureMpegFileWriter, "File Writer"))
            return E_FAIL;
    }
    if (scale) {
        LONG size = 0;
        GetCaptureParameter(PRMID_CaptureSize, &size);
        const HRESULT hr = InsertImageScaler(video, ResolutionWidth(size), ResolutionHeight(size), false);
        if (FAILED(hr))
            return hr;
    }
    if (resample && FAILED(InsertAudioResampler(audio)))
        return E_FAIL;
    HRESULT hr = E_FAIL;
    if (outside_encoder) {
        ComPtr<IMpegEncoderSettings> settings;
        _mpeg_encoder.RawQueryInterface(IMpegEncoderSettings::kIid, settings.ReleaseAndGetVoidAddress());
        hr = ApplyMpegEncoderSettings(*this, settings.Get());
    } else {
        ComPtr<IGetSetParam> params;
        _mpeg_encoder.RawQueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
        hr = ApplyMpegEncoderSettings(*this, params.Get());
    }
    if (FAILED(hr))
        return hr;
    const bool synchronise = UseSynchroniserForMpeg();
    if (synchronise) {
        if (!Create(_synchroniser, CLSID_CaptureSynchroniser, _settings.synchroniser_name) ||
            !_graph.Connect(video, _synchroniser.GetInputPin(0), 0) ||
            !_graph.Connect(_synchroniser.GetOutputPin(0), _mpeg_encoder.GetInputPin(0), 0))
            return E_FAIL;
    } else if (!_graph.Connect(video, _mpeg_encoder.GetInputPin(0), 0)) {
        return E_FAIL;
    }
    if (!_streaming) {
        if (!_graph.Connect(_mpeg_encoder.GetOutputPin(0), _mpeg_mux.GetInputPin(0), 0))
            return E_FAIL;
        hr = ApplyMuxSettings(*this, mux_params.Get());
        if (FAILED(hr))
            return hr;
    } else {
        _video_output = _mpeg_encoder.GetOutputPin(0).Get();
    }
    const bool audio_in = synchronise ? _synchroniser.IsValid() &&
                                            _graph.Connect(audio, _synchroniser.GetInputPin(1), 0) &&
                                            _graph.Connect(_synchroniser.GetOutputPin(1), _audio_encoder.GetInputPin(0), 0)
                                      : _graph.Connect(audio, _audio_encoder.GetInputPin(0), 0);
    if (!audio_in)
        return E_FAIL;
    if (!_streaming) {
        if (!_graph.Connect(_audio_encoder.GetOutputPin(0), _mpeg_mux.GetInputPin(1), 0) ||
            !_graph.Connect(_mpeg_mux.GetOutputPin(0), _file_writer.GetInputPin(0), 0))
            return E_FAIL;
    } else {
        _audio_output = _audio_encoder.GetOutputPin(0).Get();
    }
    InsertSceneDetector(_graph, video.Filter(), 0);
    InsertAudioGrabber(_graph, audio.Filter(), 0);
    return S_OK;
}

// The Windows Media graph needs the system's Windows Media runtime library, which this platform
// does not have: without it the graph answers E_NOTIMPL, as it does on a system without one.
HRESULT CRawCapture::BuildWmGraph(EPin video, EPin audio, bool, bool) {
    if (!video.IsValid() || !audio.IsValid())
        return E_FAIL;
    if (!_wm_library)
        _wm_library = LoadLibraryA("WMVCORE.DLL");
    if (!_wm_library)
        return E_NOTIMPL;
    if (!GetProcAddress(_wm_library, "WMCreateProfileManager"))
        return E_FAIL;
    return E_NOTIMPL;
}

}  // namespace fw::capture

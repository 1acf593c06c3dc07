// The MPEG capture graph (a program stream file, or the two elementary streams handed to the host)
// and the Windows Media capture graph, which writes through the Windows Media runtime's ASF writer.

#include "capture/framework/raw_capture.h"

#include <memory>

#include "components/wmruntime/asf_writer.h"

namespace fw::capture {

// Builds in a fixed order: create the encoders, set up the audio encoder, add the converters that
// are asked for, set up the video encoder, then connect picture and sound. Most failures return at
// once and leave the filters made so far in the members.
HRESULT CRawCapture::BuildMpegGraph(EPin video, EPin audio, bool scale, bool resample) {
    if (!video.IsValid() || !audio.IsValid())
        return E_FAIL;
    LONG output_type = 0;
    // Only a readable output type of 1 selects streaming; a parameter that cannot be read means a
    // file is written.
    _streaming = SUCCEEDED(GetCaptureParameter(PRMID_OutputType, &output_type)) && output_type == 1;

    bool outside_encoder = false;
    // The suite's own encoder is tried first. The flag remembers which one was made, because the
    // two take their settings through different interfaces.
    if (!Create(_mpeg_encoder, CLSID_CaptureMpegEncoder, "MPEG Boxed Encoder")) {
        if (!Create(_mpeg_encoder, CLSID_FallbackMpegEncoder, "MPEG Encoder"))
            return E_FAIL;
        outside_encoder = true;
    }
    // The audio encoder is chosen independently of the video encoder, so an own encoder may be
    // paired with a fallback one.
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
        // A bit rate of 0, which is also what remains when the parameter cannot be read, is
        // replaced by 48000.
        hr = settings->SetParameter(1, bitrate == 0 ? 48000 : bitrate);
        // The second setting is touched only for a readable constraint of 2; otherwise the encoder
        // keeps what it has.
        if (SUCCEEDED(hr) && SUCCEEDED(GetCaptureParameter(PRMID_FormatConstraint, &constraint)) && constraint == 2)
            hr = settings->SetParameter(2, 1);
        if (FAILED(hr))
            return hr;
    }
    ComPtr<IGetSetParam> mux_params;
    // Multiplexer and file writer exist only when a file is written. The multiplexer's parameter
    // interface is fetched here, so that its absence ends the build before any pins are connected.
    if (!_streaming) {
        if (!Create(_mpeg_mux, CLSID_CaptureMpegMuxer, "MPEG Muxer") ||
            FAILED(_mpeg_mux.RawQueryInterface(IGetSetParam::kIid, mux_params.ReleaseAndGetVoidAddress())) ||
            !mux_params || !Create(_file_writer, CLSID_CaptureMpegFileWriter, "File Writer"))
            return E_FAIL;
    }
    // Scaling and rate conversion come before the encoder is connected, so it is fed pictures of
    // the final size and rate.
    if (scale) {
        LONG size = 0;
        GetCaptureParameter(PRMID_CaptureSize, &size);
        const HRESULT hr = InsertImageScaler(video, ResolutionWidth(size), ResolutionHeight(size), false);
        if (FAILED(hr))
            return hr;
    }
    if (_convert_frame_rate && FAILED(InsertFrameRateConverter(video)))
        return E_FAIL;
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
    // With a synchroniser both streams run through the same filter: the picture uses input and
    // output 0, the sound input and output 1. Without it each source pin goes straight to its
    // encoder.
    const bool synchronise = UseSynchroniserForMpeg();
    if (synchronise) {
        if (!Create(_synchroniser, CLSID_CaptureSynchroniser, _settings.synchroniser_name) ||
            !_graph.Connect(video, _synchroniser.GetInputPin(0), 0) ||
            !_graph.Connect(_synchroniser.GetOutputPin(0), _mpeg_encoder.GetInputPin(0), 0))
            return E_FAIL;
    } else if (!_graph.Connect(video, _mpeg_encoder.GetInputPin(0), 0)) {
        return E_FAIL;
    }
    // The multiplexer takes the picture on input 0 and the sound on input 1. When streaming, the
    // encoders' output pins are stored for the host instead of being connected here.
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
    // The taps come last because each is put into a connection that must already exist. Their
    // results are ignored: a tap that fails is taken out and the old connection restored, so
    // capture works without it.
    InsertSceneDetector(_graph, video.Filter(), 0);
    InsertAudioGrabber(_graph, audio.Filter(), 0);
    return S_OK;
}

// Starts from a stock profile and rewrites its second stream for the wanted size and the capture's
// video standard. The profile manager is made on first use and kept for later calls.
HRESULT CRawCapture::WmProfile(LONG size, wmruntime::Profile* profile) {
    if (!_wm_profiles)
        _wm_profiles = std::make_unique<wmruntime::ProfileManager>();
    HRESULT hr = _wm_profiles->LoadProfileByID(kRawCaptureWmProfile, *profile);
    if (FAILED(hr))
        return hr;
    profile->name = "Raw Capture Custom Profile";
    profile->description = "Custom Profile for Raw Capture WMV Capture";
    // The code below writes to stream 1, so the profile must have at least two streams, with video
    // as the second.
    if (profile->streams.size() < 2 || profile->streams[1].major_type != wmruntime::kVideoStream)
        return E_FAIL;
    LONG standard = 0;
    hr = GetCaptureParameter(PRMID_VideoStandard, &standard);
    if (FAILED(hr))
        return hr;
    wmruntime::StreamConfig& video = profile->streams[1];
    video.compression = MakeFourCC('W', 'M', 'V', '3');
    video.width = ResolutionWidth(size);
    video.height = ResolutionHeight(size);
    video.bit_rate = 2000000;
    // Standards 0 and 3 get 333667, about 29.97 frames a second; the others get 400000, exactly
    // 25.
    video.avg_time_per_frame = (standard == 0 || standard == 3) ? 333667 : 400000;
    return S_OK;
}

// Here the capture size must be readable, unlike in the MPEG graph, because the profile needs it
// even when no scaling is asked for.
HRESULT CRawCapture::BuildWmGraph(EPin video, EPin audio, bool scale, bool resample) {
    if (!video.IsValid() || !audio.IsValid())
        return E_FAIL;
    LONG size = 0;
    HRESULT hr = GetCaptureParameter(PRMID_CaptureSize, &size);
    if (FAILED(hr))
        return hr;
    wmruntime::Profile profile;
    hr = WmProfile(size, &profile);
    if (FAILED(hr))
        return hr;
    Create(_wm_writer, CLSID_CaptureAsfWriter, "ASF Writer", true);
    ComPtr<wmruntime::IConfigAsfWriter> config;
    hr = _wm_writer.RawQueryInterface(wmruntime::IConfigAsfWriter::kIid, config.ReleaseAndGetVoidAddress());
    if (FAILED(hr) || !config)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    // The writer gets its profile before anything is connected, since its inputs follow the
    // profile's streams.
    hr = config->ConfigureFilterUsingProfile(&profile);
    if (FAILED(hr))
        return hr;
    // The scaler uses the same size value as the profile, so the scaled picture has the dimensions
    // the writer was configured for.
    if (scale) {
        hr = InsertImageScaler(video, ResolutionWidth(size), ResolutionHeight(size), false);
        if (FAILED(hr))
            return hr;
    }
    if (_convert_frame_rate && FAILED(InsertFrameRateConverter(video)))
        return E_FAIL;
    if (resample && FAILED(InsertAudioResampler(audio)))
        return E_FAIL;
    // The profile's stream order: the sound is input 0, the picture input 1.
    if (!_graph.Connect(video, _wm_writer.GetInputPin(1), 0) || !_graph.Connect(audio, _wm_writer.GetInputPin(0), 0))
        return E_FAIL;
    // As in the MPEG graph, the taps need finished connections and a failure to insert one does
    // not fail the build.
    InsertSceneDetector(_graph, video.Filter(), 0);
    InsertAudioGrabber(_graph, audio.Filter(), 0);
    return S_OK;
}

}  // namespace fw::capture

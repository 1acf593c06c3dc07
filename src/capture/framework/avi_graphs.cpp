// The capture graphs that write AVI files: MJPEG or DV video with PCM sound, and DivX video with
// MP3, layer-2 or AC-3 sound.

#include <cstring>

#include "capture/framework/raw_capture.h"

namespace fw::capture {
namespace {

// Joins `upstream` to the synchroniser's input `sync_in` with the first type it offers that the codec
// behind the synchroniser takes on `codec_in`: the synchroniser hands its input's type on unchanged,
// so a type the codec refuses (a scaler's VIDEOINFOHEADER2 before the MJPEG codec) would leave its
// output unjoinable. Without such a type, the usual connection.
bool JoinForCodec(EGraphBuilder& graph, const EPin& upstream, const EPin& sync_in, const EPin& codec_in) {
    // The search is skipped when a pin is missing or the enumeration fails, and the result then
    // rests on the graph's usual connection at the end.
    ComPtr<IEnumMediaTypes> types;
    if (upstream.IsValid() && codec_in.IsValid() &&
        SUCCEEDED(upstream.Get()->EnumMediaTypes(types.GetAddressOf())) && types) {
        AM_MEDIA_TYPE* type = nullptr;
        ULONG fetched = 0;
        while (types->Next(1, &type, &fetched) == S_OK && fetched == 1) {
            // S_OK is compared exactly because QueryAccept answers S_FALSE for a refusal, which
            // SUCCEEDED would count as a yes. The codec is merely asked; the link itself runs from
            // upstream to the synchroniser with this very type, and if either step fails the next
            // offered type is tried.
            const bool taken =
                codec_in.Get()->QueryAccept(type) == S_OK && graph.ConnectDirect(upstream, sync_in, type, 0);
            // The enumerator allocates each type for its caller, so it is freed whether or not it
            // was taken. This comes after ConnectDirect, which still reads it, and before the
            // early return, which would otherwise leak it.
            DeleteMediaType(type);
            if (taken)
                return true;
        }
    }
    return graph.Connect(upstream, sync_in, 0);
}

}  // namespace

// The rate is a fraction because 29.97 is not exact: 30000/1001 is 29.97002..., while 25000/1000
// is exactly 25. Any standard other than 0 and 3, unknown numbers included, gets 25. Both pointers
// are written unconditionally and must not be null.
void FrameRateForStandard(LONG standard, LONG* numerator, LONG* denominator) {
    // NTSC and PAL-M are 525-line standards at 29.97 frames a second.
    if (standard == 0 || standard == 3) {
        *numerator = 30000;
        *denominator = 1001;
    } else {
        *numerator = 25000;
        *denominator = 1000;
    }
}

// Overwrites chosen fields of a record that BuildDivxAviGraph has just read from the encoder. A
// field not set here therefore keeps the value the encoder reported, so the record must be filled
// before the call.
void FillDivxSettings(divx::Record& record, LONG constraint, LONG bitrate, LONG width, LONG height) {
    struct Profile {
        int32_t peak, buffer, initial, flags, maximum;
        bool keep_initial_and_flags;
    };
    // These figures serve every constraint without a branch below, including 0. The last number
    // before the flag caps the bit rate.
    Profile profile{6951200, 3145728, 2359296, divx::kInterlaceAllowed, 4000000, false};
    if (constraint == 4)
        profile = {712400, 262144, 196608, 0, 128000, false};
    else if (constraint == 5)
        profile = {3650400, 1048576, 786432, 0, 768000, false};
    else if (constraint == 7)
        profile = {29902800, 6291456, 0, 0, 8000000, true};
    // Fields whose meaning is the encoder's own: the builder sets them as the encoder wants them for
    // a capture.
    for (size_t offset : {8, 20, 84, 92, 96, 100, 236, 260, 288, 312, 316, 404, 408, 424, 436})
        record.SetInt(offset, 0);
    for (size_t offset : {64, 296, 328})
        record.SetDouble(offset, 0.0);
    for (size_t offset : {88, 420, 428, 432})
        record.SetInt(offset, 1);
    // Only the upper end is limited. With constraint 0 a requested 6000000 is written as 4000000,
    // and with constraint 4 a requested 128000 passes unchanged.
    record.SetInt(divx::kBitRate, bitrate > profile.maximum ? profile.maximum : bitrate);
    record.SetInt(divx::kMaxKeyDistance, 300);
    record.SetInt(divx::kMinKeyDistance, 50);
    record.SetInt(divx::kPeakBitRate, profile.peak);
    record.SetInt(divx::kBufferBits, profile.buffer);
    if (!profile.keep_initial_and_flags) {
        record.SetInt(divx::kInitialBufferBits, profile.initial);
        record.SetInt(divx::kProfileFlags, profile.flags);
    }
    record.SetDouble(divx::kRateCompression, 0.5);
    record.SetDouble(divx::kRateBlur, 0.3);
    // A width of 720 alone marks the recording as interlaced and sets the largest picture; for a
    // narrower size such as 352x240 these four fields stay as the encoder gave them.
    if (width == 720) {
        record.SetInt(divx::kInterlaced, 1);
        record.SetInt(divx::kMaxWidth, 720);
        record.SetInt(divx::kMaxHeight, height);
        record.SetInt(divx::kEffort, 3);
    }
}

// Chains video through the optional scaler and rate converter, an optional synchroniser, the codec
// and the muxer to the file writer. A stream count of 2 records both streams, and 0 records video
// while the sound goes to AudioSink. Failures return at once and leave the filters made so far in
// their members.
HRESULT CRawCapture::BuildMjpegAviGraph(EPin video, EPin audio, bool scale, bool resample) {
    if (!video.IsValid() || !audio.IsValid())
        return E_FAIL;
    const LONG streams = HostStreams();
    // This synchroniser takes both streams, so it is used only when both are recorded. The older
    // one, chosen further down, has no such condition and may also stand in a video-only graph.
    const bool new_synchroniser = UseSynchroniserForMjpeg() && streams == 2;
    bool old_synchroniser = false;
    if (!Create(_file_writer, CLSID_FileWriter, "File Writer"))
        return E_FAIL;
    EPin old_audio_input;
    if (streams == 0 || streams == 2) {
        Create(_mjpeg_codec, CLSID_MjpegCodec, "MJPEG Codec", true);
        ComPtr<IMjpegCodecQuality> quality;
        if (FAILED(_mjpeg_codec.RawQueryInterface(IMjpegCodecQuality::kIid, quality.ReleaseAndGetVoidAddress())) ||
            !quality)
            return E_FAIL;
        LONG level = 0;
        // Without a quality level the build stops and hands back the parameter's own error code,
        // not a general E_FAIL.
        HRESULT hr = GetCaptureParameter(PRMID_VideoEncodingQuality, &level);
        if (FAILED(hr))
            return hr;
        // The scaler's target is the capture size parameter, whose single LONG holds width and
        // height together. Scaling comes before the frame rate conversion, and both come before
        // the video pin is joined to a synchroniser or the codec.
        if (scale) {
            LONG size = 0;
            GetCaptureParameter(PRMID_CaptureSize, &size);
            hr = InsertImageScaler(video, ResolutionWidth(size), ResolutionHeight(size), false);
            if (FAILED(hr))
                return hr;
        }
        if (_convert_frame_rate && FAILED(InsertFrameRateConverter(video)))
            return E_FAIL;
        quality->SetQuality(MjpegCodecQuality(level));
        if (!Create(_avi_mux, CLSID_AviDest, "AVI Muxer"))
            return E_FAIL;
        if (new_synchroniser) {
            if (!Create(_synchroniser, CLSID_CaptureSynchroniser, _settings.synchroniser_name) ||
                !JoinForCodec(_graph, video, _synchroniser.GetInputPin(0), _mjpeg_codec.GetInputPin(0)) ||
                !_graph.Connect(_synchroniser.GetOutputPin(0), _mjpeg_codec.GetInputPin(0), 0))
                return E_FAIL;
        } else if (UseOldSynchroniserForMjpeg()) {
            // Remembered for the audio half below, which must route the sound through the same
            // filter that the video took.
            old_synchroniser = true;
            if (!Create(_old_synchroniser, CLSID_AvSynchFilter, "AV Synch Filter"))
                return E_FAIL;
            const EPin video_input = _old_synchroniser.GetPin("Video Input");
            old_audio_input = _old_synchroniser.GetPin("Audio Input");
            if (!video_input.IsValid() || !old_audio_input.IsValid() || !_graph.Connect(video, video_input, 0) ||
                !_graph.Connect(_old_synchroniser.GetOutputPin(0), _mjpeg_codec.GetInputPin(0), 0))
                return E_FAIL;
        } else if (!_graph.Connect(video, _mjpeg_codec.GetInputPin(0), 0)) {
            return E_FAIL;
        }
        // The AVI muxer adds a further input pin as each one is connected, so video must take
        // input 0 before the audio code can ask for input 1.
        if (!_graph.Connect(_mjpeg_codec.GetOutputPin(0), _avi_mux.GetInputPin(0), 0))
            return E_FAIL;
    }
    if (streams == 2) {
        if (resample && FAILED(InsertAudioResampler(audio)))
            return E_FAIL;
        bool routed = false;
        if (new_synchroniser) {
            routed = _synchroniser.IsValid() && _graph.Connect(audio, _synchroniser.GetInputPin(1), 0) &&
                     _graph.Connect(_synchroniser.GetOutputPin(1), _avi_mux.GetInputPin(1), 0);
        } else if (old_synchroniser) {
            routed = _graph.Connect(audio, old_audio_input, 0) &&
                     _graph.Connect(_old_synchroniser.GetOutputPin(1), _avi_mux.GetInputPin(1), 0);
        } else {
            routed = _graph.Connect(audio, _avi_mux.GetInputPin(1), 0);
        }
        if (!routed)
            return E_FAIL;
    } else if (FAILED(AudioSink(audio))) {
        // Sound that is not recorded still gets an end point of its own instead of going to the
        // muxer.
        return E_FAIL;
    }
    // The muxer is created in the video branch above, so this check also ends a build that skipped
    // that branch and has no muxer from elsewhere.
    if (!_avi_mux.IsValid() || !_graph.Connect(_avi_mux.GetOutputPin(0), _file_writer.GetInputPin(0), 0))
        return E_FAIL;
    InsertSceneDetector(_graph, video.Filter(), 0);
    if (streams != 0)
        InsertAudioGrabber(_graph, audio.Filter(), 0);
    return S_OK;
}

// Follows the MJPEG builder's order with a DV encoder in the codec's place. It has no older
// synchroniser, and the video joins the synchroniser by the usual connection without trying types
// against the encoder.
HRESULT CRawCapture::BuildDvAviGraph(EPin video, EPin audio, bool scale, bool resample, LONG dv_value) {
    if (!video.IsValid() || !audio.IsValid())
        return E_FAIL;
    const LONG streams = HostStreams();
    const bool new_synchroniser = UseSynchroniserForDv() && streams == 2;
    if (streams == 0 || streams == 2) {
        if (!Create(_dv_encoder, CLSID_CaptureDvEncoder, "TLVN DV Encoder"))
            return E_FAIL;
        ComPtr<IGetSetParam> params;
        if (FAILED(_dv_encoder.RawQueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress())) || !params)
            return E_FAIL;
        if (!Create(_avi_mux, CLSID_AviDest, "AVI Muxer") || !Create(_file_writer, CLSID_FileWriter, "File Writer"))
            return E_FAIL;
        if (scale) {
            LONG size = 0;
            GetCaptureParameter(PRMID_CaptureSize, &size);
            const HRESULT hr = InsertImageScaler(video, ResolutionWidth(size), ResolutionHeight(size), false);
            if (FAILED(hr))
                return hr;
        }
        if (_convert_frame_rate && FAILED(InsertFrameRateConverter(video)))
            return E_FAIL;
        if (new_synchroniser) {
            if (!Create(_synchroniser, CLSID_CaptureSynchroniser, _settings.synchroniser_name) ||
                !_graph.Connect(video, _synchroniser.GetInputPin(0), 0) ||
                !_graph.Connect(_synchroniser.GetOutputPin(0), _dv_encoder.GetInputPin(0), 0))
                return E_FAIL;
        } else if (!_graph.Connect(video, _dv_encoder.GetInputPin(0), 0)) {
            return E_FAIL;
        }
        // The encoder is set up once its input is joined and before its output is linked to the
        // muxer; dv_value is handed on untouched.
        ApplyDvEncoderSettings(*this, params.Get(), dv_value);
        if (!_graph.Connect(_dv_encoder.GetOutputPin(0), _avi_mux.GetInputPin(0), 0))
            return E_FAIL;
    }
    if (streams == 2) {
        if (resample && FAILED(InsertAudioResampler(audio)))
            return E_FAIL;
        const bool routed = new_synchroniser
                                ? _synchroniser.IsValid() && _graph.Connect(audio, _synchroniser.GetInputPin(1), 0) &&
                                      _graph.Connect(_synchroniser.GetOutputPin(1), _avi_mux.GetInputPin(1), 0)
                                : _graph.Connect(audio, _avi_mux.GetInputPin(1), 0);
        if (!routed)
            return E_FAIL;
    } else if (FAILED(AudioSink(audio))) {
        return E_FAIL;
    }
    if (!_avi_mux.IsValid() || !_graph.Connect(_avi_mux.GetOutputPin(0), _file_writer.GetInputPin(0), 0))
        return E_FAIL;
    // The scene detector is attached at the DV encoder here, whereas the other two builders attach
    // it at the filter that owns the video pin.
    InsertSceneDetector(_graph, _dv_encoder, 0);
    InsertAudioGrabber(_graph, audio.Filter(), 0);
    return S_OK;
}

// The scale and resample flags are ignored: no scaler, converter, resampler or synchroniser is
// inserted. There is no muxer either, as the DivX writer takes video on input 0 and sound on input
// 1 and writes the file itself.
HRESULT CRawCapture::BuildDivxAviGraph(EPin video, EPin audio, bool, bool) {
    if (!video.IsValid() || !audio.IsValid())
        return E_FAIL;
    const LONG streams = HostStreams();
    // Both filters are created straight from these modules. The handles are kept in members
    // because the modules must stay loaded for as long as filters whose code lives in them exist.
    _divx_encoder_module = LoadLibraryA("divxenc.ax");
    _divx_writer_module = LoadLibraryA("DivXaviwriter.ax");
    if (!_divx_encoder_module || !_divx_writer_module)
        return E_FAIL;
    if (!_divx_encoder.CreateInstance(_graph, _divx_encoder_module, CLSID_CaptureDivxEncoder, "DivX Encoder", 0) ||
        !_file_writer.CreateInstance(_graph, _divx_writer_module, CLSID_DivxAviWriter, "File Writer", 0))
        return E_FAIL;
    ComPtr<IDivxAviWriterSettings> writer;
    if (FAILED(_file_writer.RawQueryInterface(IDivxAviWriterSettings::kIid, writer.ReleaseAndGetVoidAddress())) || !writer)
        return E_FAIL;
    LONG standard = 0;
    GetCaptureParameter(PRMID_VideoStandard, &standard);
    LONG numerator = 0, denominator = 0;
    FrameRateForStandard(standard, &numerator, &denominator);
    if (streams == 0 || streams == 2) {
        ComPtr<divx::IDivxEncoderSettings> settings;
        if (FAILED(_divx_encoder.RawQueryInterface(divx::IDivxEncoderSettings::kIid,
                                                   settings.ReleaseAndGetVoidAddress())) ||
            !settings || !_graph.Connect(video, _divx_encoder.GetInputPin(0), 0))
            return E_FAIL;
        divx::Record record;
        // Read, change, write back: the encoder's record is the starting point, so fields that
        // FillDivxSettings leaves alone go back unchanged. If reading fails, the encoder runs on
        // the settings it already has and the build goes on.
        if (SUCCEEDED(settings->GetSettings(record.Bytes(), divx::kRecordBytes))) {
            LONG constraint = 0, bitrate = 0, size = 0;
            GetCaptureParameter(PRMID_FormatConstraint, &constraint);
            GetCaptureParameter(PRMID_VideoBitrate, &bitrate);
            GetCaptureParameter(PRMID_CaptureSize, &size);
            FillDivxSettings(record, constraint, bitrate, ResolutionWidth(size), ResolutionHeight(size));
            settings->SetSettings(record.Bytes(), divx::kRecordBytes);
        }
        if (!_graph.Connect(_divx_encoder.GetOutputPin(0), _file_writer.GetInputPin(0), 0))
            return E_FAIL;
    }
    if (streams == 2) {
        LONG format = 0, bitrate = 0;
        GetCaptureParameter(PRMID_AudioEncodingFormat, &format);
        GetCaptureParameter(PRMID_AudioBitrate, &bitrate);
        if (format == kAudioAc3) {
            if (!Create(_audio_encoder, CLSID_CaptureAc3Encoder, "AC3 Encoder"))
                return E_FAIL;
            ComPtr<IGetSetParam> params;
            // The AC-3 settings are optional, for an encoder without this interface is still
            // connected. The layer-2 and MP3 branches below can end the build over their settings.
            if (SUCCEEDED(_audio_encoder.RawQueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress())) &&
                params) {
                // The leveller stays off (1302, 1303), so that the recording plays at its own level
                // on players that apply the gain words; the overload limit is still written.
                for (const auto& [id, value] :
                     {std::pair<LONG, LONG>{1301, bitrate}, {1302, 0}, {1303, 0}, {1305, 0}, {1304, 0}, {1306, 1}})
                    params->SetParam(id, value);
            }
        } else if (format == kAudioMp2) {
            if (!Create(_audio_encoder, CLSID_CaptureMpaEncoder, "MPA Boxed Encoder"))
                return E_FAIL;
            ComPtr<IGetSetParam> params;
            _audio_encoder.RawQueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
            const HRESULT hr = ApplyLayer2Settings(*this, params.Get());
            if (FAILED(hr))
                return hr;
        } else {
            // MP3 is the fallback for every format that is neither AC-3 nor layer 2, so an
            // unexpected number does not fail.
            if (!Create(_audio_encoder, CLSID_Mp3Encoder, "MP3 Encoder"))
                return E_FAIL;
            ComPtr<IWaveToMP3> mp3;
            const HRESULT hr = _audio_encoder.RawQueryInterface(IWaveToMP3::kIid, mp3.ReleaseAndGetVoidAddress());
            // A query that succeeds but yields no pointer would otherwise return a success code,
            // so it is turned into E_NOINTERFACE.
            if (FAILED(hr) || !mp3)
                return FAILED(hr) ? hr : E_NOINTERFACE;
            // A rate of 0 counts as not set and becomes 224000, the same figure that
            // CAudioBitrateParam uses as its default for stereo MP3.
            mp3->SetParameter(1, bitrate == 0 ? 224000 : bitrate);
        }
        if (!_graph.Connect(audio, _audio_encoder.GetInputPin(0), 0) ||
            !_graph.Connect(_audio_encoder.GetOutputPin(0), _file_writer.GetInputPin(1), 0))
            return E_FAIL;
    } else if (FAILED(AudioSink(audio))) {
        return E_FAIL;
    }
    writer->SetIndexMode(1);
    writer->SetFrameRateNumerator(numerator);
    writer->SetFrameRateDenominator(denominator);
    InsertSceneDetector(_graph, video.Filter(), 0);
    InsertAudioGrabber(_graph, audio.Filter(), 0);
    return S_OK;
}

}  // namespace fw::capture

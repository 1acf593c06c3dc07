// The DV capturers' graphs. The front graph puts the camcorder's interleaved stream (through the
// time-stamp fixer, for capturers that use the transport) into a tee whose capture output feeds one
// DV splitter and whose preview output another. The preview branch decodes and shows the picture and
// plays or sinks the sound; a capture branch writes DV as it comes, or decodes it and encodes MJPEG
// into an AVI file or MPEG into a file or onto output pins.

#include "capture/devices/dv/dv_capturer.h"

#include <algorithm>
#include <cstdlib>

#include "capture/framework/encoder_settings.h"
#include "common/graph/check_hresult.h"
#include "common/interfaces/capture_filters.h"
#include "common/interfaces/dv_codec.h"
#include "common/interfaces/scene_detect.h"
#include "capture/framework/frame_rate_filter.h"
#include "filters/audio/hub/audio_codec.h"

namespace fw::capture {
namespace {

// Takes the preview sound in BuildPreviewBranch when the mode is not 2, so that the splitter's
// sound pin still ends in a connected filter though nothing is heard.
constexpr CLSID CLSID_DumpAudio = MakeGuid("{301BD8E1-1CEB-11D3-A9CA-00AA00C7EF04}");

// These are the values SetDisplayResolution hands to put_IPDisplay, chosen from the width the
// pictures will finally have.
constexpr int kDisplayFull = 1000;
constexpr int kDisplayHalf = 1001;
constexpr int kDisplayQuarter = 1002;

// The size and frame interval of the first picture type a pin offers; false when it offers none.
bool OfferedPicture(const EPin& pin, LONG* width, LONG* height, REFERENCE_TIME* interval) {
    // Just the first offered type is looked at. When it is neither of the two video formats the
    // result is false and the caller's three values stay as they were.
    AM_MEDIA_TYPE mt{};
    if (!pin.FirstMediaType(&mt))
        return false;
    bool found = false;
    // The block's length is checked before the cast, so a format block shorter than its header
    // counts as no picture. A negative height marks top-down rows and is made positive, so that
    // 576 and -576 compare as the same size.
    if (mt.formattype == FORMAT_VideoInfo2 && mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        const auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
        *width = v->bmiHeader.biWidth;
        *height = v->bmiHeader.biHeight < 0 ? -v->bmiHeader.biHeight : v->bmiHeader.biHeight;
        *interval = v->AvgTimePerFrame;
        found = true;
    } else if (mt.formattype == FORMAT_VideoInfo && mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const auto* v = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
        *width = v->bmiHeader.biWidth;
        *height = v->bmiHeader.biHeight < 0 ? -v->bmiHeader.biHeight : v->bmiHeader.biHeight;
        *interval = v->AvgTimePerFrame;
        found = true;
    }
    // Freed after the values are copied out, because v points into this format block. Both
    // outcomes pass through here.
    FreeMediaType(mt);
    return found;
}

}  // namespace

// Brings the decoded pictures to the capture's size and frame rate: the scaler for every size but
// the tape's full width, and for a tape of the other standard too (a 720x480 capture of a 720x576
// tape), and the frame-rate converter where the tape's rate is not the capture's.
HRESULT CCapturerBaseDV::ConformVideo(EPin& video, LONG width, LONG height) {
    LONG given_width = 0, given_height = 0;
    REFERENCE_TIME given = 0;
    // The size and rate are asked of the capture decoder, not of the pin passed in, so the decoder
    // must have been created and fed before this is called, as BuildCaptureBranch does.
    const bool known = OfferedPicture(_capture_decoder.GetOutputPin(0), &given_width, &given_height, &given);
    // A 352-wide capture gets the scaler whatever the decoder offers. A 720x480 capture gets it
    // when the decoder offers 720x576, and goes without when the offer is 720x480 or unknown.
    if ((width != 720 || (known && (given_width != width || given_height != height))) &&
        FAILED(AddScaler(video, width, height)))
        return E_FAIL;
    LONG rate = 0;
    // An unknown rate is not an error: the pictures go on at the tape's own rate.
    if (!known || given <= 0 || FAILED(GetCaptureParameter(PRMID_Framerate, &rate)))
        return S_OK;
    // Both intervals are in 100 ns units. With 400000 wanted and 333667 given, the difference of
    // 66333 times 1000 is far above 400000, so the converter goes in; a difference of 1 would give
    // 1000 and leave the pictures alone. Multiplying instead of dividing keeps the test in whole
    // numbers.
    const REFERENCE_TIME wanted = FrameIntervalOfRate(rate);
    // Within a thousandth the rates are one.
    if (wanted <= 0 || std::llabs(given - wanted) * 1000 <= wanted)
        return S_OK;
    return InsertFrameRateConverter(video);
}

// Connects the capture's sound to the multiplexer: as the hub gives it, 16-bit, or through a
// converter to 8 bits where the capture asks for them.
bool CCapturerBaseDV::ConnectSound(const EPin& audio, const EPin& target) {
    // A size that cannot be read, or one other than 8, takes the direct connection without a
    // converter.
    LONG bits = 16;
    if (FAILED(GetCaptureParameter(PRMID_AudioSampleSize, &bits)) || bits != 8)
        return _graph.Connect(audio, target, 0);
    // The converter's input is connected first because the 8-bit output type below is derived from
    // the type agreed on there.
    if (!Create(_sound_converter, CLSID_ACMWrapper, "ACM Wrapper") ||
        !_graph.Connect(audio, _sound_converter.GetInputPin(0), 0))
        return false;
    AM_MEDIA_TYPE given{};
    if (!_sound_converter.GetInputPin(0).ConnectionMediaType(&given))
        return false;
    const bool pcm =
        given.formattype == FORMAT_WaveFormatEx && given.pbFormat && given.cbFormat >= sizeof(WAVEFORMATEX);
    // The header is copied by value, since the next line frees the block it is read from.
    const WAVEFORMATEX wave = pcm ? *reinterpret_cast<const WAVEFORMATEX*>(given.pbFormat) : WAVEFORMATEX{};
    FreeMediaType(given);
    if (!pcm)
        return false;
    // The rate and the channel count are kept and just the sample size changes: 48000 Hz stereo
    // becomes 8-bit with a block of 2 bytes, or 96000 bytes a second.
    WAVEFORMATEX eight = PcmWaveFormat(wave.nSamplesPerSec, 8, wave.nChannels);
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = MEDIASUBTYPE_PCM;
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = eight.nBlockAlign;
    mt.formattype = FORMAT_WaveFormatEx;
    mt.cbFormat = sizeof(eight);
    // The format block is a local variable, so this media type must not be given to FreeMediaType,
    // and it is good for no longer than this function runs.
    mt.pbFormat = reinterpret_cast<BYTE*>(&eight);
    return _graph.ConnectDirect(_sound_converter.GetOutputPin(0), target, &mt, 0);
}

// Drops the references this class holds into the graph, the capture pin among them. ReleaseGraph
// therefore saves that pin before calling this and puts it back afterwards.
void CCapturerBaseDV::ReleaseDvMembers() {
    _capture_pin = EPin();
    _video_output = nullptr;
    _audio_output = nullptr;
    for (EFilter* filter :
         {&_tee, &_capture_splitter, &_preview_splitter, &_capture_decoder, &_preview_decoder, &_audio_hub,
          &_dv_sink, &_preview_audio, &_image_scaler, &_time_fixer, &_scene_filter, &_sound_converter})
        filter->Release();
}

// The event thread is stopped before the graph it serves is taken down. BuildFrontGraph calls this
// ahead of each build, so it must leave the capture pin usable for the graph that follows.
void CCapturerBaseDV::ReleaseGraph() {
    StopEventThread();
    const EPin capture_pin = _capture_pin;
    CRawCapture::TeardownGraph();
    ReleaseDvMembers();
    // The device's capture pin stays known while the graph lives.
    _capture_pin = capture_pin;
}

// Gives 0 for no preview, 2 for picture and audible sound; BuildPreviewBranch treats other values
// as 1, a picture with the sound sunk. The default is set again after a failed read in case the
// call changed the variable.
LONG CCapturerBaseDV::PreviewMode() {
    LONG mode = 1;
    if (FAILED(GetPreviewParameter(PRMID_PreviewDuringCapture, &mode)))
        mode = 1;
    return mode;
}

void CCapturerBaseDV::TargetSize(LONG* width, LONG* height) {
    LONG size = 0;
    GetCaptureParameter(PRMID_CaptureSize, &size);
    GetCaptureResolutionValues(size, width, height);
}

// Lets the decoder itself produce smaller pictures, which leaves less to decode and scale. A
// decoder without this interface keeps its own setting, and the build goes on.
void CCapturerBaseDV::SetDisplayResolution(EFilter& decoder, LONG width) {
    ComPtr<IIPDVDec> display;
    if (CheckHResult(decoder.RawQueryInterface(IIPDVDec::kIid, display.ReleaseAndGetVoidAddress()),
                     "QueryInterface IIPDVDec") ||
        !display)
        return;
    int current = 0;
    CheckHResult(display->get_IPDisplay(&current), "getIPDisplay");
    // A width of 176 decodes at a quarter, 352 at half, and 480 or 720 in full. ConformVideo then
    // makes up the difference to the exact size.
    const int wanted = width <= 180 ? kDisplayQuarter : width <= 360 ? kDisplayHalf : kDisplayFull;
    CheckHResult(display->put_IPDisplay(wanted), "Set DV resolution");
}

HRESULT CCapturerBaseDV::AddScaler(EPin& video, LONG width, LONG height) {
    const HRESULT hr = InsertImageScaler(video, width, height, false);
    // After a successful insertion the caller's pin is the scaler's output, so the pin's filter is
    // the scaler.
    if (SUCCEEDED(hr))
        _image_scaler = video.Filter();
    return hr;
}

HRESULT CCapturerBaseDV::BuildFrontGraph() {
    // Tested before ReleaseGraph, so a call without a device leaves the present graph standing.
    if (!_device_filter.IsValid() || !_capture_pin.IsValid())
        return E_POINTER;
    ReleaseGraph();
    if (!Create(_tee, CLSID_SmartTee, "Smart Tee"))
        return E_FAIL;
    // The fixer sits ahead of the tee, so the capture and the preview branch both receive the
    // corrected time stamps. If its fixing cannot be switched on, the build fails.
    if (UsesTransportServices()) {
        ComPtr<ITimeStampFixer> fixer;
        if (!Create(_time_fixer, CLSID_TimeStampFixer, "Time fixer2") ||
            !_graph.Connect(_capture_pin, _time_fixer.GetInputPin(0), 0) ||
            !_graph.Connect(_time_fixer.GetOutputPin(0), _tee.GetInputPin(0), 0) ||
            FAILED(_time_fixer.RawQueryInterface(ITimeStampFixer::kIid, fixer.ReleaseAndGetVoidAddress())) ||
            !fixer || FAILED(fixer->SetFixing(1)))
            return E_FAIL;
    } else if (!_graph.Connect(_capture_pin, _tee.GetInputPin(0), 0)) {
        return E_FAIL;
    }
    // Output 0 of the Smart Tee is its capture pin and output 1 its preview pin, which may drop
    // frames to keep the capture going. The stream is still interleaved at the tee, so each branch
    // needs a splitter of its own.
    if (!Create(_capture_splitter, CLSID_DVSplitter, "DV Splitter Capture") ||
        !Create(_preview_splitter, CLSID_DVSplitter, "DV Splitter Preview") ||
        !_graph.Connect(_tee.GetOutputPin(0), _capture_splitter.GetInputPin(0), 0) ||
        !_graph.Connect(_tee.GetOutputPin(1), _preview_splitter.GetInputPin(0), 0))
        return E_FAIL;
    return S_OK;
}

HRESULT CCapturerBaseDV::BuildPreviewBranch(LONG mode) {
    // The preview splitter stays connected to the tee with its outputs open.
    if (mode == 0)
        return S_OK;
    const EPin video = _preview_splitter.GetOutputPin(0);
    const EPin audio = _preview_splitter.GetOutputPin(1);
    // Zero selects the system's renderer and half-size decoding. Any other value selects the
    // capture renderer, full-size pictures and a frame grabber behind the decoder.
    LONG host = 0;
    GetCaptureParameter(PRMID_HostFlag, &host);
    if (!video.IsValid() || !audio.IsValid() ||
        !Create(_preview_decoder, CLSID_DVVideoCodec, "DV Video Decoder") ||
        !Create(_video_renderer, host == 0 ? CLSID_VideoRenderer : CLSID_CaptureVideoRenderer,
                "Video Renderer") ||
        !_graph.Connect(video, _preview_decoder.GetInputPin(0), 0))
        return E_FAIL;
    // RGB rows in the order the bitmap header's sign gives, as the player's decoder writes them: the
    // decoder's own order is top-down, which a renderer shows upside down.
    ComPtr<IGetSetParam> rows;
    // Optional: a decoder without this interface is used as it stands. The setting is made before
    // the decoder's output is connected.
    if (SUCCEEDED(_preview_decoder.RawQueryInterface(IGetSetParam::kIid, rows.ReleaseAndGetVoidAddress())) &&
        rows)
        rows->SetParam(dvparam::Cmd_Bottomup, 1);
    if (host == 0)
        SetDisplayResolution(_preview_decoder, 360);
    if (!_graph.Connect(_preview_decoder.GetOutputPin(0), _video_renderer.GetInputPin(0), 0))
        return E_FAIL;
    const bool plays = mode == 2;
    if (!Create(_preview_audio, plays ? CLSID_DSoundRender : CLSID_DumpAudio,
                plays ? "Audio Renderer" : "Dump Audio") ||
        !_graph.Connect(audio, _preview_audio.GetInputPin(0), 0))
        return E_FAIL;
    // The grabber is inserted at the splitter's sound output once that pin has been connected to
    // its renderer or sink.
    if (FAILED(InsertAudioGrabber(_graph, _preview_splitter, 1)))
        return E_FAIL;
    if (host != 0 && FAILED(InsertFrameGrabber(_graph, _preview_decoder, 0)))
        return E_FAIL;
    return S_OK;
}

// A capturer that always previews its sound gets mode 2 here even where the parameter says 0.
// BuildCaptureGraph makes no such exception and keeps to the parameter.
HRESULT CCapturerBaseDV::BuildPreviewGraph() {
    HRESULT hr = BuildFrontGraph();
    if (FAILED(hr))
        return hr;
    LONG mode = PreviewMode();
    if (AlwaysPreviewsAudio())
        mode = 2;
    return SUCCEEDED(BuildPreviewBranch(mode)) ? S_OK : E_FAIL;
}

// Reads the DV sink's count of refused frames and remembers it. Without a sink, or when the query
// fails, the last count read is returned, so the totals survive the release of the graph.
LONG CCapturerBaseDV::SinkRefusedFrames() {
    if (_dv_sink.IsValid()) {
        ComPtr<IAMDroppedFrames> counts;
        LONG refused = 0;
        if (SUCCEEDED(_dv_sink.RawQueryInterface(IAMDroppedFrames::kIid, counts.ReleaseAndGetVoidAddress())) &&
            counts && SUCCEEDED(counts->GetNumDropped(&refused)))
            _sink_refused = refused;
    }
    return _sink_refused;
}

// Frames the sink refused are added to the base class's drops: 2 there and 3 refused give 5.
// FramesCaptured subtracts the same 3.
LONG CCapturerBaseDV::FramesDropped(LONG* value) {
    const LONG hr = CRawCapture::FramesDropped(value);
    if (SUCCEEDED(hr))
        *value += SinkRefusedFrames();
    return hr;
}

LONG CCapturerBaseDV::FramesCaptured(LONG* value) {
    const LONG hr = CRawCapture::FramesCaptured(value);
    // With 1000 frames counted and 3 refused the result is 997. The floor at 0 covers a moment
    // when the two counts, read one after the other, do not agree.
    if (SUCCEEDED(hr))
        *value = std::max<LONG>(0, *value - SinkRefusedFrames());
    return hr;
}

HRESULT CCapturerBaseDV::BuildCaptureGraph() {
    // Cleared for the new capture, since an MJPEG or MPEG capture has no sink to overwrite the
    // count that an earlier DV capture left behind.
    _sink_refused = 0;
    HRESULT hr = BuildFrontGraph();
    if (FAILED(hr))
        return hr;
    const LONG mode = PreviewMode();
    LONG format = kVideoDv;
    if (FAILED(GetCaptureParameter(PRMID_VideoEncodingFormat, &format)))
        format = kVideoDv;
    // BuildCaptureBranch relies on this range: once it has dealt with DV and MJPEG, it takes
    // whatever is left for MPEG.
    if (format < kVideoDv || format > kVideoMpeg2)
        return E_NOTIMPL;
    // The capture branch is built before the preview, and a preview that cannot be built fails the
    // whole capture.
    hr = BuildCaptureBranch(format);
    if (FAILED(hr))
        return hr;
    return SUCCEEDED(BuildPreviewBranch(mode)) ? S_OK : E_FAIL;
}

HRESULT CCapturerBaseDV::BuildCaptureBranch(LONG format) {
    EPin video = _capture_splitter.GetOutputPin(0);
    EPin audio = _capture_splitter.GetOutputPin(1);
    if (!video.IsValid() || !audio.IsValid())
        return E_FAIL;
    if (InsertsAudioCodec()) {
        // These values stand in when the capture names no rate or channel count.
        LONG rate = 48000, channels = 2;
        GetCaptureParameter(PRMID_AudioSampleRate, &rate);
        GetCaptureParameter(PRMID_AudioChannel, &channels);
        ComPtr<IGetSetParam> hub;
        if (!Create(_audio_hub, audiohub::CLSID_TalverneAudioCodec, "Tonvale Audio Codec") ||
            FAILED(_audio_hub.RawQueryInterface(IGetSetParam::kIid, hub.ReleaseAndGetVoidAddress())) || !hub)
            return E_FAIL;
        hub->SetParam(audiohub::kParamFixOutput, 1);
        hub->SetParam(audiohub::kParamWaveFormat, 1);
        hub->SetParam(audiohub::kParamSampleRate, rate);
        // The tape's two channels, or one where the capture asks for one.
        hub->SetParam(audiohub::kParamChannelCode, LONG(audiohub::CodeFromChannels(channels == 1 ? 1 : 2)));
        if (!_graph.Connect(audio, _audio_hub.GetInputPin(0), 0))
            return E_FAIL;
        // From here on the sound comes from the hub, and the branches below connect it the same
        // way whether or not the hub is present.
        audio = _audio_hub.GetOutputPin(0);
    }
    // Scene detection comes before the formats part, while the video is still DV, so it serves all
    // of them.
    if (!Create(_scene_filter, CLSID_SceneDetectFilter, kSceneDetectorName) ||
        !_graph.Connect(video, _scene_filter.GetInputPin(0), 0))
        return E_FAIL;
    video = _scene_filter.GetOutputPin(0);
    // DV is stored without decoding: the sink takes the pictures on input 0 and the sound on input
    // 1.
    if (format == kVideoDv) {
        if (!Create(_dv_sink, CLSID_DvSink, "VX Sink") ||
            !_graph.Connect(video, _dv_sink.GetInputPin(0), 0) ||
            !_graph.Connect(audio, _dv_sink.GetInputPin(1), 0))
            return E_FAIL;
        return S_OK;
    }
    LONG width = 0, height = 0;
    TargetSize(&width, &height);
    if (!Create(_capture_decoder, CLSID_DVVideoCodec, "DV Decoder") ||
        !_graph.Connect(video, _capture_decoder.GetInputPin(0), 0))
        return E_FAIL;
    // Set before ConformVideo asks the decoder what it offers, and before its output is connected.
    SetDisplayResolution(_capture_decoder, width);
    video = _capture_decoder.GetOutputPin(0);
    if (format != kVideoMjpeg) {
        LONG output_type = 0;
        GetCaptureParameter(PRMID_OutputType, &output_type);
        HRESULT hr = BuildMpegBranch(video, audio, width, height, output_type == 1);
        if (FAILED(hr))
            return hr;
        // The encoders pace themselves; a clock would only hold the decoded pictures back.
        ComPtr<IMediaFilter> timing;
        if (SUCCEEDED(_graph.Get()->QueryInterface(IMediaFilter::kIid, timing.ReleaseAndGetVoidAddress())) &&
            timing)
            timing->SetSyncSource(nullptr);
        return S_OK;
    }
    if (!Create(_file_writer, CLSID_FileWriter, "File Writer") ||
        !Create(_mjpeg_codec, CLSID_MjpegCodec, "MJPEG Codec"))
        return E_FAIL;
    ComPtr<IMjpegCodecQuality> quality;
    LONG level = 0;
    // A quality level that cannot be read fails the build, unlike the sound and preview
    // parameters, which have defaults.
    if (FAILED(
            _mjpeg_codec.RawQueryInterface(IMjpegCodecQuality::kIid, quality.ReleaseAndGetVoidAddress())) ||
        !quality || FAILED(GetCaptureParameter(PRMID_VideoEncodingQuality, &level)))
        return E_FAIL;
    quality->SetQuality(MjpegCodecQuality(level));
    if (!Create(_avi_mux, CLSID_AviDest, "AVI Muxer"))
        return E_FAIL;
    // Moves the video pin past whatever filters it inserts, so it has to come before the codec is
    // connected.
    if (FAILED(ConformVideo(video, width, height)))
        return E_FAIL;
    // The order matters: the AVI multiplexer adds its next input pin when the previous one is
    // connected, so the sound's input 1 exists once the video holds input 0.
    if (!_graph.Connect(video, _mjpeg_codec.GetInputPin(0), 0) ||
        !_graph.Connect(_mjpeg_codec.GetOutputPin(0), _avi_mux.GetInputPin(0), 0) ||
        !ConnectSound(audio, _avi_mux.GetInputPin(1)) ||
        !_graph.Connect(_avi_mux.GetOutputPin(0), _file_writer.GetInputPin(0), 0))
        return E_FAIL;
    return S_OK;
}

HRESULT CCapturerBaseDV::BuildMpegBranch(EPin video, EPin audio, LONG width, LONG height, bool stream) {
    // The boxed encoder is tried first and the fallback when it cannot be created. The flag is
    // kept because the two take their settings through different interfaces. Video and sound
    // decide separately, so a boxed encoder may work beside a fallback one.
    const bool boxed_video = Create(_mpeg_encoder, CLSID_CaptureMpegEncoder, "MPEG Boxed Encoder");
    if (!boxed_video && !Create(_mpeg_encoder, CLSID_FallbackMpegEncoder, "MPEG Encoder"))
        return E_FAIL;
    const bool boxed_audio = Create(_audio_encoder, CLSID_CaptureMpaEncoder, "MPA Boxed Encoder");
    if (!boxed_audio && !Create(_audio_encoder, CLSID_FallbackMpaEncoder, "MPA Encoder"))
        return E_FAIL;
    if (!_graph.Connect(audio, _audio_encoder.GetInputPin(0), 0))
        return E_FAIL;
    LONG bitrate = 0;
    GetCaptureParameter(PRMID_AudioBitrate, &bitrate);
    // A bit rate of 0, read or left by a failed read, means 224000.
    if (bitrate == 0)
        bitrate = 224000;
    LONG constraint = kConstraintNone;
    GetCaptureParameter(PRMID_FormatConstraint, &constraint);
    if (boxed_audio) {
        ComPtr<IGetSetParam> settings;
        if (FAILED(
                _audio_encoder.RawQueryInterface(IGetSetParam::kIid, settings.ReleaseAndGetVoidAddress())) ||
            !settings)
            return E_FAIL;
        settings->SetParam(1201, bitrate);
        if (constraint == kConstraintSvcd)
            settings->SetParam(1202, 1);
        settings->SetParam(1203, 0);
        settings->SetParam(1204, 2);
    } else {
        // The fallback encoder gets the same bit rate and SVCD switch as the boxed one, under its
        // own parameter numbers.
        ComPtr<IFallbackMpaSettings> settings;
        if (FAILED(_audio_encoder.RawQueryInterface(IFallbackMpaSettings::kIid,
                                                    settings.ReleaseAndGetVoidAddress())) ||
            !settings)
            return E_FAIL;
        settings->SetParameter(1, bitrate);
        if (constraint == kConstraintSvcd)
            settings->SetParameter(2, 1);
    }
    ComPtr<IGetSetParam> mux_settings;
    // Streaming creates neither multiplexer nor file writer, since the encoders' outputs are
    // handed out as they are.
    if (!stream) {
        if (!Create(_mpeg_mux, CLSID_CaptureMpegMuxer, "MPEG Muxer"))
            return E_FAIL;
        // The result is not tested here; a multiplexer without this interface leaves the pointer
        // null, and its settings are then skipped further down.
        _mpeg_mux.RawQueryInterface(IGetSetParam::kIid, mux_settings.ReleaseAndGetVoidAddress());
        if (!Create(_file_writer, CLSID_CaptureMpegFileWriter, "File Writer"))
            return E_FAIL;
    }
    if (FAILED(ConformVideo(video, width, height)))
        return E_FAIL;
    // The encoder is configured before its input is connected, and a refusal from the settings is
    // returned with its own code.
    if (boxed_video) {
        ComPtr<IGetSetParam> settings;
        if (FAILED(
                _mpeg_encoder.RawQueryInterface(IGetSetParam::kIid, settings.ReleaseAndGetVoidAddress())) ||
            !settings)
            return E_FAIL;
        const HRESULT hr = ApplyMpegEncoderSettings(*this, settings.Get());
        if (FAILED(hr))
            return hr;
        settings->SetParam(240, 1);
    } else {
        ComPtr<IMpegEncoderSettings> settings;
        if (FAILED(_mpeg_encoder.RawQueryInterface(IMpegEncoderSettings::kIid,
                                                   settings.ReleaseAndGetVoidAddress())) ||
            !settings)
            return E_FAIL;
        const HRESULT hr = ApplyMpegEncoderSettings(*this, settings.Get());
        if (FAILED(hr))
            return hr;
    }
    if (!_graph.Connect(video, _mpeg_encoder.GetInputPin(0), 0))
        return E_FAIL;
    // The encoders' output pins are left unconnected and recorded for the streaming side;
    // ReleaseDvMembers clears them with the graph.
    if (stream) {
        _video_output = _mpeg_encoder.GetOutputPin(0).Get();
        _audio_output = _audio_encoder.GetOutputPin(0).Get();
        return S_OK;
    }
    if (mux_settings) {
        const HRESULT hr = ApplyMuxSettings(*this, mux_settings.Get());
        if (FAILED(hr))
            return hr;
    }
    // Video enters the multiplexer on input 0 and sound on input 1, and the file writer is
    // attached last, when both inputs have their types.
    if (!_graph.Connect(_mpeg_encoder.GetOutputPin(0), _mpeg_mux.GetInputPin(0), 0) ||
        !_graph.Connect(_audio_encoder.GetOutputPin(0), _mpeg_mux.GetInputPin(1), 0) ||
        !_graph.Connect(_mpeg_mux.GetOutputPin(0), _file_writer.GetInputPin(0), 0))
        return E_FAIL;
    return S_OK;
}

}  // namespace fw::capture

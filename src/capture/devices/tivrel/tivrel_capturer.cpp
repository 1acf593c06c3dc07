/*
 * Builds the graphs for cards that deliver a finished MPEG stream. The device's output is split by
 * a demultiplexer: preview decodes the two streams, while recording keeps the picture as it is and
 * encodes the sound again. A recording ends in a file, or in two open pins that GetOutputPins
 * hands out. Each build starts with Teardown and sets the standard, and a recording also programs
 * the card's encoder before anything is connected. Filters the builds add are listed in _own,
 * which is how the next Teardown finds them.
 */
#include <cstring>

#include "capture/devices/tivrel/tivrel_library.h"
#include "capture/framework/raw_capture.h"
#include "capture/framework/stream_preview.h"
#include "common/codec/params.h"

namespace fw::capture {
namespace {

constexpr CLSID CLSID_SuiteMpaEncoder = MakeGuid("{8928E446-2282-4192-9F10-6E2C563477DA}");
constexpr CLSID CLSID_SuiteMultiplexer = MakeGuid("{D470E182-A585-4E71-9E36-4D710A8DA9A1}");

// Copies bytes, so the record needs no alignment. The offset is not checked: in a 48-byte record
// 44 is the last that fits.
void Put32(BYTE* record, size_t offset, LONG value) {
    std::memcpy(record + offset, &value, 4);
}

}  // namespace

CCapturerTivrel::CCapturerTivrel(const Device& device) : CCapturer(FrameworkSettings{}), _device(device) {
    _capabilities = 0x50003;
    // The levels are fixed here rather than asked of the card. Brightness runs from 0 to 255
    // around 128, whereas sharpness starts at 1.
    PresetVideoRange(VideoProcAmp_Brightness, 0, 255, 128, 128);
    PresetVideoRange(VideoProcAmp_Contrast, 0, 127, 68, 68);
    PresetVideoRange(VideoProcAmp_Hue, 0, 127, 0, 0);
    PresetVideoRange(VideoProcAmp_Saturation, 0, 127, 64, 64);
    PresetVideoRange(VideoProcAmp_Sharpness, 1, 15, 7, 7);
}

CCapturerTivrel::~CCapturerTivrel() {
    // Has to run here and not in the base destructor, because it works on _own and the stream
    // pins, which are gone by then.
    Teardown();
}

CCapturerRavel200::CCapturerRavel200()
    : CCapturerTivrel({"Ravel 200", "Ravel200 Crossbar", CLSID_CapturerRavel200}) {}
CCapturerPelko100::CCapturerPelko100()
    : CCapturerTivrel({"Pelko 100", "Pelko100 Crossbar", CLSID_CapturerPelko100}) {}
CCapturerPelko::CCapturerPelko()
    : CCapturerTivrel({"Brisca Pelko", "Brisca Pelko Crossbar", CLSID_CapturerPelko}) {}

std::unique_ptr<CCaptureParamSet> CCapturerTivrel::CreateParamSet() {
    return std::make_unique<CTivrelParamSet>(this, this);
}

std::span<const ULONG> CCapturerTivrel::ProfileResourceIds() {
    // Static storage keeps the returned span valid after the call; the final 0 belongs to it.
    static constexpr ULONG kIds[] = {106, 107, 108, 109, 110, 111, 0};
    return kIds;
}

const ProfileResources* CCapturerTivrel::ProfileLibrary() {
    return &TivrelProfiles();
}

// Asks the card itself which variant it is. Each failure on the way answers false, so a card that
// cannot be asked is treated as the limited one.
bool CCapturerTivrel::FullRange() {
    // CreateGraph comes first so that the question can be put before any preview or recording was
    // built.
    if (FAILED(CreateGraph()) || !_device_filter.IsValid())
        return false;
    ComPtr<IKsPropertySet> properties;
    if (FAILED(
            _device_filter.RawQueryInterface(IKsPropertySet::kIid, properties.ReleaseAndGetVoidAddress())) ||
        !properties)
        return false;
    BYTE buffer[32] = {};
    DWORD returned = 0;
    if (FAILED(properties->Get(kTivrelEncoder, 21, buffer, sizeof buffer, buffer, sizeof buffer, &returned)))
        return false;
    LONG variant = 0;
    // The answer lies at byte 24, the same place where ProgramEncoder's record begins its values.
    std::memcpy(&variant, buffer + 24, 4);
    return variant == 2;
}

// ---- video sources: the crossbar stays unconnected

HRESULT CCapturerTivrel::BindCrossbar() {
    // Every source call that reads or changes the route comes through here, so the graph and the
    // device filter exist before the crossbar is bound. A crossbar of the same name already in the
    // graph is replaced.
    const HRESULT hr = CreateGraph();
    return FAILED(hr) ? hr
                      : _sources.Bind(_graph, CrossbarDeviceName(), _device_filter,
                                      {.connect = false, .replace_same_name = true});
}

HRESULT CCapturerTivrel::get_VideoSourceCount(ULONG* count) {
    if (!count)
        return E_POINTER;
    *count = 2;
    return S_OK;
}

HRESULT CCapturerTivrel::GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) {
    return CrossbarVideoSources::Info(index, name, type, type_index);
}

HRESULT CCapturerTivrel::GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) {
    // Checked before the binding, so that a bad call does not create a graph.
    if (!name || !type || !type_index)
        return E_POINTER;
    const HRESULT hr = BindCrossbar();
    return FAILED(hr) ? hr : _sources.Current(name, type, type_index);
}

HRESULT CCapturerTivrel::SetVideoSource(LONG type, LONG) {
    const HRESULT hr = BindCrossbar();
    return FAILED(hr) ? hr : _sources.Select(type, S_OK);
}

HRESULT CCapturerTivrel::GetOutputPins(IPin** video, IPin** audio) {
    if (!video || !audio)
        return E_POINTER;
    *video = *audio = nullptr;
    // The pins are there only after RecordingChain has built a stream recording; a preview or a
    // file recording ends here with a failure. Each pin handed out carries a reference that the
    // caller has to release.
    if (!_stream_video || !_stream_audio)
        return E_FAIL;
    *video = _stream_video.Get();
    (*video)->AddRef();
    *audio = _stream_audio.Get();
    (*audio)->AddRef();
    return S_OK;
}

// A recording's multiplexer holds what it has not yet handed to the file: the card's stream is
// ended first, so that the file keeps all of it.
HRESULT CCapturerTivrel::Stop() {
    EndDeviceStreams({&_device_filter});
    return CCapturer::Stop();
}

// ---- graphs

bool CCapturerTivrel::Add(EFilter& slot, REFCLSID clsid, const char* name) {
    if (!CreateFilter(_graph, slot, clsid, name))
        return false;
    // Only a filter that was really created is listed, so Teardown removes what is there and
    // nothing else.
    _own.push_back(slot);
    return true;
}

void CCapturerTivrel::Teardown() {
    // Names the base class's Stop on purpose: the override above would also end the device's
    // streams. Stopping comes first because filters of a running graph should not be disconnected.
    if (_graph.IsValid())
        CCapturer::Stop();
    if (_device_filter.IsValid()) {
        // GetPin counts through inputs and outputs together, so the loop needs the sum of both.
        const int pins = _device_filter.CountPins(PINDIR_INPUT) + _device_filter.CountPins(PINDIR_OUTPUT);
        for (int i = 0; i < pins; ++i) {
            EPin pin = _device_filter.GetPin(i);
            // The device filter stays in the graph between builds, so its connections have to be
            // undone one by one.
            if (pin.IsValid() && pin.IsConnected())
                pin.Disconnect();
        }
    }
    _stream_video = nullptr;
    _stream_audio = nullptr;
    for (EFilter& filter : _own) {
        // One filter that will not leave must not keep the others in the graph, so the error is
        // deleted and the loop goes on.
        try {
            filter.RemoveFromGraph();
        } catch (ComException* error) {
            delete error;
        }
    }
    _own.clear();
    ComPtr<IBaseFilter> scenes;
    // Looks by name for a scene detector that _own does not list; one added by PreviewChain has
    // already gone with the loop above.
    if (_graph.IsValid() && SUCCEEDED(_graph.FindFilterByName(kSceneDetectorName, scenes.GetAddressOf())) &&
        scenes) {
        EFilter tap(scenes.Get());
        _graph.RemoveFilter(tap);
    }
}

HRESULT CCapturerTivrel::SetStandard() {
    if (!_device_filter.IsValid())
        return E_POINTER;
    ComPtr<IAMAnalogVideoDecoder> decoder;
    HRESULT hr =
        _device_filter.RawQueryInterface(IAMAnalogVideoDecoder::kIid, decoder.ReleaseAndGetVoidAddress());
    if (FAILED(hr) || !decoder)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    LONG standard = 0;
    GetCaptureParameter(PRMID_VideoStandard, &standard);
    // Each standard of the parameter set maps to one broadcast variant, such as PAL to PAL-B.
    switch (standard) {
        case kNtsc:
            return decoder->put_TVFormat(AnalogVideo_NTSC_M);
        case kPal:
            return decoder->put_TVFormat(AnalogVideo_PAL_B);
        case kSecam:
            return decoder->put_TVFormat(AnalogVideo_SECAM_L);
        default:
            return E_NOTIMPL;  // the encoder codes neither PAL-M nor PAL-N
    }
}

HRESULT CCapturerTivrel::ProgramEncoder() {
    ComPtr<IKsPropertySet> properties;
    HRESULT hr =
        _device_filter.RawQueryInterface(IKsPropertySet::kIid, properties.ReleaseAndGetVoidAddress());
    if (FAILED(hr) || !properties)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    LONG encoding = 0, rate_control = 0, bitrate = 0, peak = 0, resolution = 0;
    GetCaptureParameter(PRMID_VideoEncodingFormat, &encoding);
    GetCaptureParameter(PRMID_RateControlMode, &rate_control);
    GetCaptureParameter(PRMID_VideoBitrate, &bitrate);
    GetCaptureParameter(PRMID_PeakVideoBitrate, &peak);
    GetCaptureParameter(PRMID_CaptureSize, &resolution);
    LONG width = 0, height = 0;
    GetCaptureResolutionValues(resolution, &width, &height);
    // Decides both the second rate and the mode field below, so the two cannot contradict each
    // other.
    const bool vbr = rate_control == kVbr;
    // The first 24 bytes stay zero, and the six values after them fill bytes 24 to 47, the whole
    // rest of the record.
    BYTE record[48] = {};
    Put32(record, 24, bitrate);
    // At a constant 6000000 both rates are 6000000 and the mode is 0. With a variable rate and a
    // peak of 8200000 the fields read 6000000, 8200000 and 1.
    Put32(record, 28, vbr ? peak : bitrate);
    Put32(record, 32, vbr ? 1 : 0);
    Put32(record, 36, width);
    Put32(record, 40, height);
    Put32(record, 44, encoding == kVideoMpeg1 ? 1 : 0);
    return properties->Set(kTivrelEncoder, 1, record, sizeof record, record, sizeof record);
}

// Mode 0 shows nothing and succeeds, mode 2 adds the sound, and other modes show the picture
// alone. Filters added before a failure stay in _own until the next Teardown.
HRESULT CCapturerTivrel::PreviewChain(const EPin& video, const EPin& audio, LONG mode) {
    if (mode == 0)
        return S_OK;
    if (!video.IsValid())
        return E_FAIL;
    EFilter decoder, renderer, info, scenes, scaler;
    // The decoder comes from its own helper and not from Add, so it has to be listed in _own by
    // hand.
    if (CreateMpegVideoDecoder(_graph, decoder, "MPEG Video Decompressor"))
        _own.push_back(decoder);
    else
        return E_FAIL;
    if (!Add(renderer, CLSID_CaptureVideoRenderer, "Video renderer") ||
        !Add(info, CLSID_InfoChanger, "Info changer") ||
        !Add(scenes, CLSID_SuiteSceneDetector, kSceneDetectorName) ||
        !Add(scaler, CLSID_CaptureImageScaler, "Scaler"))
        return E_FAIL;
    if (!_graph.Connect(video, decoder.GetInputPin(0), 0))
        return E_FAIL;
    // If the decoder does not shrink the picture, the scaler has to. It is set up before its pins
    // are connected below, since that is when the picture format is agreed.
    if (!DecoderReducesPicture(decoder)) {
        LONG standard = 0;
        GetCaptureParameter(PRMID_VideoStandard, &standard);
        ReduceWithScaler(scaler, standard);
    }
    if (!_graph.Connect(decoder.GetOutputPin(0), scaler.GetInputPin(0), 0) ||
        !_graph.Connect(scaler.GetOutputPin(0), scenes.GetInputPin(0), 0) ||
        !_graph.Connect(scenes.GetOutputPin(0), info.GetInputPin(0), 0) ||
        !_graph.Connect(info.GetOutputPin(0), renderer.GetInputPin(0), 0))
        return E_FAIL;
    LONG aspect = 0;
    GetCaptureParameter(PRMID_AspectRatio, &aspect);
    PassAspect(info, aspect);
    if (mode == 2) {
        EFilter resampler, sound;
        // Sound is required in this mode: without a valid audio pin the preview fails, although
        // the picture is already connected.
        if (!audio.IsValid() || !Add(resampler, CLSID_CaptureAudioResampler, "Audio Resampler") ||
            !Add(sound, CLSID_SystemSoundRenderer, "Sound Renderer") ||
            !_graph.Connect(audio, resampler.GetInputPin(0), 0) ||
            !_graph.Connect(resampler.GetOutputPin(0), sound.GetInputPin(0), 0))
            return E_FAIL;
        ComPtr<IAudioResamplerControl> settings;
        HRESULT hr =
            resampler.RawQueryInterface(IAudioResamplerControl::kIid, settings.ReleaseAndGetVoidAddress());
        // A query that succeeds but yields no pointer is turned into E_NOINTERFACE, so that the
        // test below catches both cases.
        if (SUCCEEDED(hr))
            hr = settings ? settings->SetParameter(5, 1) : E_NOINTERFACE;
        if (FAILED(hr))
            return hr;
        // The graph takes its time from the sound, so that the picture follows what is heard.
        UseRendererClock(_graph, sound);
        InsertAudioGrabber(_graph, resampler, 0);
    }
    // Sits directly behind the decoder, ahead of the scaler, so a host gets the picture before the
    // scaler has touched it.
    if (_host_flag != 0)
        InsertFrameGrabber(_graph, decoder, 0);
    return S_OK;
}

// Sound passes through resampler and encoder in both forms. A file recording then joins it with
// the picture in the multiplexer; a stream recording leaves both ends open for GetOutputPins.
HRESULT CCapturerTivrel::RecordingChain(const EPin& video, const EPin& audio, bool stream) {
    if (!video.IsValid() || !audio.IsValid())
        return E_FAIL;
    EFilter resampler, encoder, mux, writer;
    if (!Add(resampler, CLSID_CaptureAudioResampler, "Audio Resampler"))
        return E_FAIL;
    // Remembered because the two encoders are set through different interfaces further down. The
    // fallback is tried only when the first cannot be created.
    const bool boxed = Add(encoder, CLSID_SuiteMpaEncoder, "Boxed MPA Encoder");
    if (!boxed && !Add(encoder, CLSID_FallbackMpaEncoder, "MPA Encoder"))
        return E_FAIL;
    ComPtr<IAudioResamplerControl> settings;
    HRESULT hr =
        resampler.RawQueryInterface(IAudioResamplerControl::kIid, settings.ReleaseAndGetVoidAddress());
    if (FAILED(hr) || !settings)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    ComPtr<IGetSetParam> mux_params;
    if (!stream) {
        if (!Add(mux, CLSID_SuiteMultiplexer, "MPEG Muxer") ||
            FAILED(mux.RawQueryInterface(IGetSetParam::kIid, mux_params.ReleaseAndGetVoidAddress())) ||
            !mux_params || !Add(writer, CLSID_CaptureMpegFileWriter, "File Writer") ||
            !_graph.Connect(video, mux.GetInputPin(0), 0))
            return E_FAIL;
    } else {
        // Nothing is connected to the picture here; the pin is kept for whoever asks
        // GetOutputPins.
        _stream_video = video.Get();
    }
    if (!_graph.Connect(audio, resampler.GetInputPin(0), 0))
        return E_FAIL;
    // Starting values that stand if a parameter cannot be read.
    LONG rate = 48000, audio_bitrate = 224000, constraint = 0;
    GetCaptureParameter(PRMID_AudioSampleRate, &rate);
    // The rate has to be known before the resampler is joined to the encoder, because that
    // connection settles the sound format.
    settings->SetParameter(1, rate);
    GetCaptureParameter(PRMID_AudioBitrate, &audio_bitrate);
    GetCaptureParameter(PRMID_FormatConstraint, &constraint);
    if (boxed) {
        ComPtr<IGetSetParam> params;
        if (FAILED(encoder.RawQueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress())) ||
            !params)
            return E_FAIL;
        params->SetParam(1201, audio_bitrate);
        if (constraint == kConstraintSvcd)
            params->SetParam(1202, 1);
        params->SetParam(1204, 2);
        params->SetParam(1203, 0);
    } else {
        ComPtr<IFallbackMpaSettings> params;
        if (FAILED(
                encoder.RawQueryInterface(IFallbackMpaSettings::kIid, params.ReleaseAndGetVoidAddress())) ||
            !params)
            return E_FAIL;
        // The fallback encoder is given the bitrate alone; the SVCD setting exists only in the
        // other branch.
        params->SetParameter(1, audio_bitrate);
    }
    if (!_graph.Connect(resampler.GetOutputPin(0), encoder.GetInputPin(0), 0))
        return E_FAIL;
    if (stream) {
        _stream_audio = encoder.GetOutputPin(0).Get();
    } else {
        // The settings go in before the sound and the file writer are joined, and a failure ends
        // the build with the multiplexer's own error.
        hr = ApplyMuxSettings(*this, mux_params.Get());
        if (FAILED(hr))
            return hr;
        if (!_graph.Connect(encoder.GetOutputPin(0), mux.GetInputPin(1), 0) ||
            !_graph.Connect(mux.GetOutputPin(0), writer.GetInputPin(0), 0))
            return E_FAIL;
    }
    settings->SetParameter(5, 1);
    return S_OK;
}

HRESULT CCapturerTivrel::BuildPreviewGraph() {
    if (!_device_filter.IsValid())
        return E_POINTER;
    // Clears the previous build first; the device's output pin must be free before it can be
    // joined to a new demultiplexer.
    Teardown();
    HRESULT hr = SetStandard();
    if (FAILED(hr))
        return hr;
    EFilter demux;
    if (!Add(demux, CLSID_SuiteMpegDemultiplexer, "Demuxer") ||
        !_graph.Connect(_device_filter.GetOutputPin(0), demux.GetInputPin(0), 0))
        return E_FAIL;
    // Demultiplexer output 0 is the picture and output 1 the sound, here and in BuildCaptureGraph.
    const EPin video = demux.GetOutputPin(0), audio = demux.GetOutputPin(1);
    if (!video.IsValid() || !audio.IsValid())
        return E_FAIL;
    return PreviewChain(video, audio, 2);
}

HRESULT CCapturerTivrel::BuildCaptureGraph() {
    if (!_device_filter.IsValid())
        return E_POINTER;
    Teardown();
    HRESULT hr = SetStandard();
    // Programmed while the output pin is still unconnected, so that the stream has the chosen rate
    // and size from the start.
    if (SUCCEEDED(hr))
        hr = ProgramEncoder();
    if (FAILED(hr))
        return hr;
    LONG mode = 2, output_type = 0;
    // Set again because a failed call may have changed the variable; without an answer, a
    // recording is shown with picture and sound.
    if (FAILED(GetPreviewParameter(PRMID_PreviewDuringCapture, &mode)))
        mode = 2;
    // Only a readable output type of 1 asks for open pins. Anything else, a failed read included,
    // records to a file.
    const bool stream = SUCCEEDED(GetCaptureParameter(PRMID_OutputType, &output_type)) && output_type == 1;
    EFilter demux;
    if (!Add(demux, CLSID_SuiteMpegDemultiplexer, "Demuxer") ||
        !_graph.Connect(_device_filter.GetOutputPin(0), demux.GetInputPin(0), 0))
        return E_FAIL;
    // With no preview there is nothing to share, so the demultiplexer feeds the recording directly
    // and the tees are left out.
    if (mode == 0)
        return RecordingChain(demux.GetOutputPin(0), demux.GetOutputPin(1), stream);
    EFilter video_tee, audio_tee;
    if (!Add(video_tee, CLSID_InfTee, "Video Inf Tee") || !Add(audio_tee, CLSID_InfTee, "Audio Inf Tee") ||
        !_graph.Connect(demux.GetOutputPin(0), video_tee.GetInputPin(0), 0) ||
        !_graph.Connect(demux.GetOutputPin(1), audio_tee.GetInputPin(0), 0))
        return E_FAIL;
    // Output 0 of each tee goes to the preview and output 1 to the recording. The preview's result
    // is not used: the caller learns how the recording chain fared.
    PreviewChain(video_tee.GetOutputPin(0), audio_tee.GetOutputPin(0), mode);
    return RecordingChain(video_tee.GetOutputPin(1), audio_tee.GetOutputPin(1), stream);
}

}  // namespace fw::capture

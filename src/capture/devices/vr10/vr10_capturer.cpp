// The VR10 card's capturer: its own preview and AVI graphs around the card's Motion-JPEG pins, the
// device settings, the video sources of its crossbar and the card's capture parameters.

#include <cstring>

#include "capture/devices/vr10/vr10_library.h"
#include "capture/framework/encoder_settings.h"
#include "capture/framework/raw_capture.h"

namespace fw::capture {
namespace {

FrameworkSettings Vr10Settings() {
    FrameworkSettings settings;
    settings.newer_build = true;
    settings.preview_without_video_port = true;
    return settings;
}

// Ties the type and type index that callers use to an input pin of the crossbar. The type index
// counts within one type, so the second composite input is type 0, index 1.
struct Source {
    const char* name;
    LONG type;
    LONG type_index;
    LONG crossbar_input;
};
constexpr Source kSources[] = {
    {"Video Composite", 0, 0, 0}, {"Video SVideo", 1, 0, 1}, {"Video Composite2", 0, 1, 2}};
// The sound input follows the picture inputs 0 to 2 on the same crossbar.
constexpr LONG kSoundInput = 3;

constexpr ULONG kProfileIds[] = {104, 105, 106, 107, 108, 109, 0};

// The caller owns the returned string and frees it with SysFreeString. It is null if the
// allocation fails.
BSTR NewText(const char* text) {
    const std::u16string wide = Utf8ToUtf16(text);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

}  // namespace

CCapturerVR10::CCapturerVR10() : CCapturer(Vr10Settings()) {
    _capabilities = 0x80001;
    _device_mode = 1;
    // All five properties get the same fixed range, without asking the device, and are then marked
    // as read.
    for (int property = 0; property < 5; ++property)
        _ranges[property] = {255, 0, 1, 128, 128, true};
    _ranges_read = true;
}

CCapturerVR10::~CCapturerVR10() {
    // Lets go of the crossbar before the base class is destroyed.
    _crossbar = nullptr;
}

// Refuses the tuner and device control interfaces, whatever the base class would answer. As COM
// requires, the caller's pointer is cleared on refusal.
HRESULT CCapturerVR10::QueryInterface(REFIID iid, void** object) {
    if (iid == ITlvnCaptureTunerControl::kIid || iid == ITlvnCaptureDeviceControl::kIid) {
        if (object)
            *object = nullptr;
        return object ? E_NOINTERFACE : E_POINTER;
    }
    return CCapturer::QueryInterface(iid, object);
}

std::unique_ptr<CCaptureParamSet> CCapturerVR10::CreateParamSet() {
    return std::make_unique<CCaptureVR10ParamSet>(this);
}

std::span<const ULONG> CCapturerVR10::ProfileResourceIds() {
    return kProfileIds;
}
const ProfileResources* CCapturerVR10::ProfileLibrary() {
    return &Vr10Profiles();
}

// Answers the card's two own parameters and passes the rest to the base class. PRMID_CardValue
// writes 0 even though it reports E_NOTIMPL, so the result code must be checked, not the value.
HRESULT CCapturerVR10::GetCaptureParameter(GUID id, LONG* value) {
    if (!value)
        return E_POINTER;
    if (id == PRMID_CardFlag) {
        *value = 1;
        return S_OK;
    }
    if (id == PRMID_CardValue) {
        *value = 0;
        return E_NOTIMPL;
    }
    return CCapturer::GetCaptureParameter(id, value);
}

HRESULT CCapturerVR10::GetAudioControlParameter(GUID id, LONG* value) {
    if (!value)
        return E_POINTER;
    if (id == PRMID_AudioMono) {
        *value = 0;
        return S_OK;
    }
    return CCapturer::GetAudioControlParameter(id, value);
}

// ---- video sources

HRESULT CCapturerVR10::FindCrossbar() {
    // The graph has to exist first, since the search below runs through its builder.
    HRESULT hr = CreateGraph();
    if (FAILED(hr))
        return hr;
    if (!_device_filter.IsValid())
        return E_POINTER;
    // The crossbar is kept between calls until ReleaseDeviceGraph or the destructor drops it.
    if (_crossbar)
        return S_OK;
    if (!_builder)
        return E_POINTER;
    // No pin category or media type narrows the search, which starts from the device filter.
    return _builder->FindInterface(nullptr, nullptr, _device_filter.Get(), IAMCrossbar::kIid,
                                   _crossbar.ReleaseAndGetVoidAddress());
}

HRESULT CCapturerVR10::get_VideoSourceCount(ULONG* count) {
    if (!count)
        return E_POINTER;
    *count = 2;
    return S_OK;
}

HRESULT CCapturerVR10::GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) {
    if (!name || !type || !type_index)
        return E_POINTER;
    if (index >= std::size(kSources))
        return E_FAIL;
    *name = NewText(kSources[index].name);
    *type = kSources[index].type;
    *type_index = kSources[index].type_index;
    return S_OK;
}

HRESULT CCapturerVR10::GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) {
    if (!name || !type || !type_index)
        return E_POINTER;
    const HRESULT hr = FindCrossbar();
    if (FAILED(hr))
        return hr;
    LONG input = 0;
    // If the route cannot be read, input 0 is assumed and the composite source is reported.
    // Otherwise input 2, for example, gives "Video Composite2" with type 0 and index 1.
    if (FAILED(_crossbar->get_IsRoutedTo(0, &input)))
        input = 0;
    for (const Source& source : kSources) {
        if (source.crossbar_input == input) {
            *name = NewText(source.name);
            *type = source.type;
            *type_index = source.type_index;
            return S_OK;
        }
    }
    // The picture output is routed to an input outside the table; the three results are left
    // untouched.
    return E_FAIL;
}

// Type 0 with index 1 routes input 2 to the picture output, and type 1 with index 7 still routes
// input 1.
HRESULT CCapturerVR10::SetVideoSource(LONG type, LONG type_index) {
    const HRESULT hr = FindCrossbar();
    if (FAILED(hr))
        return hr;
    // The card has one S-Video input, whatever type index is asked for; composite has two.
    for (const Source& source : kSources)
        if (source.type == type && (type == 1 || source.type_index == type_index))
            _crossbar->Route(0, source.crossbar_input);
    // Output 1 carries the sound, which is routed anew with each choice of source. The result
    // returned is that of this route.
    return _crossbar->Route(1, kSoundInput);
}

// ---- device settings

HRESULT CCapturerVR10::ApplyVideoStandard(LONG standard) {
    if (!_device_filter.IsValid())
        return E_POINTER;
    ComPtr<IAMAnalogVideoDecoder> decoder;
    if (FAILED(_device_filter.RawQueryInterface(IAMAnalogVideoDecoder::kIid,
                                                decoder.ReleaseAndGetVoidAddress())) ||
        !decoder)
        return E_FAIL;
    LONG format = AnalogVideo_NTSC_M;
    // A standard without a case of its own, NTSC included, keeps NTSC_M.
    switch (standard) {
        case kPal:
            format = AnalogVideo_PAL_B;
            break;
        case kSecam:
            format = AnalogVideo_SECAM_B;
            break;
        case kPalM:
            format = AnalogVideo_PAL_M;
            break;
        case kPalN:
            format = AnalogVideo_PAL_N;
            break;
        default:
            break;
    }
    return decoder->put_TVFormat(format);
}

// Starts from the format the capture pin has now and overwrites size, bit rate and compression, so
// that the remaining header fields keep the driver's values.
HRESULT CCapturerVR10::ApplyResolution(LONG resolution) {
    if (!_device_filter.IsValid() || !_builder)
        return E_POINTER;
    ComPtr<IAMStreamConfig> config;
    HRESULT hr = _builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, _device_filter.Get(),
                                         IAMStreamConfig::kIid, config.ReleaseAndGetVoidAddress());
    if (FAILED(hr))
        return hr;
    AM_MEDIA_TYPE* mt = nullptr;
    hr = config->GetFormat(&mt);
    if (FAILED(hr) || !mt)
        return FAILED(hr) ? hr : E_FAIL;
    LONG width = 0, height = 0, bitrate = 0;
    GetCaptureResolutionValues(resolution, &width, &height);
    if (FAILED(GetCaptureParameter(PRMID_VideoBitrate, &bitrate)))
        bitrate = 0;
    // Stays all zero when the pin's format block is missing or too short, so nothing is read past
    // its end.
    VIDEOINFOHEADER info{};
    if (mt->pbFormat && mt->cbFormat >= sizeof info)
        std::memcpy(&info, mt->pbFormat, sizeof info);
    // The copy must be made before the original is freed on the next line.
    CMediaType wanted(*mt);
    DeleteMediaType(mt);
    info.dwBitRate = static_cast<DWORD>(bitrate);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biBitCount = 24;
    // For subtypes made from a four-character code, the first field of the GUID is that code,
    // which is what the bitmap header expects.
    info.bmiHeader.biCompression = MEDIASUBTYPE_MJPG.Data1;
    // The size of an uncompressed 24-bit picture, as room for one compressed frame: 720 by 480
    // gives 1036800 bytes.
    info.bmiHeader.biSizeImage = static_cast<DWORD>(width * height * 24 / 8);
    // The bit rate goes here a second time, in a field that normally holds the horizontal
    // resolution in pixels per metre.
    info.bmiHeader.biXPelsPerMeter = bitrate;
    wanted.SetType(&MEDIATYPE_Video);
    wanted.SetSubtype(&MEDIASUBTYPE_MJPG);
    wanted.SetFormatType(&FORMAT_VideoInfo);
    wanted.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
    wanted.SetSampleSize(static_cast<ULONG>(width * height * 3));
    // Each Motion-JPEG picture is coded on its own, so every sample is a sync point.
    wanted.SetTemporalCompression(FALSE);
    return config->SetFormat(&wanted);
}

HRESULT CCapturerVR10::ApplyAudioFormat() {
    if (!_device_filter.IsValid() || !_builder)
        return E_POINTER;
    ComPtr<IAMStreamConfig> config;
    // The format belongs to the audio filter, not the device filter; without an audio filter the
    // method fails here.
    HRESULT hr = _audio_filter.IsValid()
                     ? _builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, _audio_filter.Get(),
                                               IAMStreamConfig::kIid, config.ReleaseAndGetVoidAddress())
                     : E_FAIL;
    if (FAILED(hr))
        return hr;
    LONG rate = 48000, channels = 2;
    if (FAILED(GetCaptureParameter(PRMID_AudioSampleRate, &rate)))
        rate = 48000;
    if (FAILED(GetCaptureParameter(PRMID_AudioChannel, &channels)))
        channels = 2;
    AM_MEDIA_TYPE* mt = nullptr;
    hr = config->GetFormat(&mt);
    if (FAILED(hr) || !mt)
        return FAILED(hr) ? hr : E_FAIL;
    // Only a format block at least as large as WAVEFORMATEX may be cast below. This exit has to
    // free the media type too, since GetFormat handed over its ownership.
    if (mt->majortype != MEDIATYPE_Audio || !mt->pbFormat || mt->cbFormat < sizeof(WAVEFORMATEX)) {
        DeleteMediaType(mt);
        return E_NOINTERFACE;
    }
    CMediaType wanted(*mt);
    DeleteMediaType(mt);
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(wanted.pbFormat);
    wave->nChannels = static_cast<WORD>(channels);
    wave->nSamplesPerSec = static_cast<DWORD>(rate);
    // Samples are fixed at 16 bits, hence the factor 2 in the next two fields. Stereo at 48000
    // gives a block of 4 bytes and 192000 bytes a second; the fields must agree with each other.
    wave->wBitsPerSample = 16;
    wave->nBlockAlign = static_cast<WORD>(channels * 2);
    wave->nAvgBytesPerSec = static_cast<DWORD>(channels * 2 * rate);
    return config->SetFormat(&wanted);
}

// A setting the card refuses does not stop the graph from being built: the results are dropped,
// and the resolution is skipped when no size can be read.
void CCapturerVR10::ApplyDeviceSettings() {
    LONG standard = 0, size = 0;
    if (FAILED(GetCaptureParameter(PRMID_VideoStandard, &standard)))
        standard = 0;
    ApplyVideoStandard(standard);
    if (SUCCEEDED(GetCaptureParameter(PRMID_CaptureSize, &size)))
        ApplyResolution(size);
    ApplyAudioFormat();
}

// The file writer stops before the multiplexer, which then could not write the file's index and
// final headers: the card's streams are ended first, so that the multiplexer finishes the file.
HRESULT CCapturerVR10::Stop() {
    EndDeviceStreams({&_device_filter, &_audio_filter});
    return CCapturer::Stop();
}

// ---- graphs

void CCapturerVR10::ReleaseDeviceGraph() {
    // Names the base class's Stop on purpose, which bypasses this class's override and its step of
    // ending the device streams.
    if (_graph.IsValid())
        CCapturer::Stop();
    // Only what hangs behind the two source filters is removed. The sources themselves stay in the
    // graph for the next build.
    if (_device_filter.IsValid())
        _device_filter.RemoveDownstream();
    if (_audio_filter.IsValid())
        _audio_filter.RemoveDownstream();
    for (EFilter* slot : {&_tee, &_mux, &_writer, &_synchroniser, &_video_renderer, &_audio_renderer})
        slot->Release();
    // Makes FindCrossbar search again after a rebuild.
    _crossbar = nullptr;
}

// Turns a failed creation into false, so that the builders can test several filters in one
// condition. The exception is thrown by pointer and must be deleted here.
bool CCapturerVR10::Make(EFilter& slot, REFCLSID clsid, const char* name) {
    try {
        return slot.CoCreateInstance(_graph, clsid, name, 0);
    } catch (ComException* error) {
        delete error;
        return false;
    }
}

HRESULT CCapturerVR10::RenderPreview(const EPin& video, const EPin& audio, LONG kind) {
    if (!video.IsValid())
        return E_POINTER;
    // Kind 0 uses the card's own video renderer, while 1 and 2 use the general one; only kind 2
    // plays the sound through DirectSound. Kind 1 therefore means the general video renderer with
    // the audio sink.
    const CLSID video_class = kind == 0 ? CLSID_Vr10VideoRenderer : CLSID_CaptureVideoRenderer;
    const CLSID audio_class = kind == 2 ? CLSID_DSoundRender : CLSID_AudioSink;
    if (!Make(_video_renderer, video_class, "Video Renderer") ||
        !Make(_audio_renderer, audio_class, "Audio renderer"))
        return E_FAIL;
    // The results of the connections are not part of the return value: S_OK says that both
    // renderers were created.
    _graph.Connect(video, _video_renderer.GetInputPin(0), 0);
    if (audio.IsValid()) {
        _graph.Connect(audio, _audio_renderer.GetInputPin(0), 0);
        InsertAudioGrabber(_graph, audio.Filter(), 0);
    }
    if (_host_flag != 0)
        InsertFrameGrabber(_graph, video.Filter(), 1);
    return S_OK;
}

HRESULT CCapturerVR10::BuildPreviewGraph() {
    if (!_device_filter.IsValid())
        return E_POINTER;
    ReleaseDeviceGraph();
    // A source already chosen is kept. Otherwise the stored one is tried first, then the default;
    // without sound there is no preview.
    if (!_audio_filter.IsValid() && FAILED(SelectStoredAudioSource()))
        SelectDefaultAudioSource();
    if (!_audio_filter.IsValid())
        return E_FAIL;
    // Comes before any pin is connected, because a connection fixes the media type between its two
    // pins.
    ApplyDeviceSettings();
    // Output 1 of the device is the preview pin; output 0 is left for BuildCaptureGraph.
    return RenderPreview(_device_filter.GetOutputPin(1), _audio_filter.GetOutputPin(0), 1);
}

HRESULT CCapturerVR10::BuildCaptureGraph() {
    if (!_device_filter.IsValid())
        return E_POINTER;
    ReleaseDeviceGraph();
    if (!_audio_filter.IsValid())
        SelectDefaultAudioSource();
    if (!_audio_filter.IsValid())
        return E_FAIL;
    ApplyDeviceSettings();
    LONG streams = 2;
    if (FAILED(GetCaptureParameter(PRMID_HostLevel, &streams)))
        streams = 2;
    // Only pictures with sound (2) or pictures alone (0) make a file with a stream in it.
    if (streams != 0 && streams != 2)
        return E_FAIL;
    // The tee is needed because the sound goes both to the file and to the preview.
    if (!Make(_tee, CLSID_InfTee, "Tee") || !Make(_mux, CLSID_AviDest, "Mux") ||
        !Make(_writer, CLSID_FileWriter, "File Writer"))
        return E_FAIL;
    // The tee's input is connected first, since its outputs pass on the media type agreed there.
    if (!_graph.Connect(_audio_filter.GetOutputPin(0), _tee.GetInputPin(0), 0))
        return E_FAIL;
    const EPin capture = _device_filter.GetOutputPin(0);
    const EPin preview = _device_filter.GetOutputPin(1);
    const EPin sound = _tee.GetOutputPin(0);
    // Pictures and sound pass through the synchroniser side by side, pictures on pins 0 and sound
    // on pins 1. The multiplexer offers a further input only when the previous one is connected,
    // so the pictures must be joined to it before the sound.
    if (streams == 2) {
        if (!Make(_synchroniser, CLSID_AvSynchFilter, "AV Synch Filter") ||
            !_graph.Connect(capture, _synchroniser.GetInputPin(0), 0) ||
            !_graph.Connect(sound, _synchroniser.GetInputPin(1), 0) ||
            !_graph.Connect(_synchroniser.GetOutputPin(0), _mux.GetInputPin(0), 0) ||
            !_graph.Connect(_synchroniser.GetOutputPin(1), _mux.GetInputPin(1), 0))
            return E_FAIL;
    } else if (!_graph.Connect(capture, _mux.GetInputPin(0), 0)) {
        return E_FAIL;
    }
    if (!_graph.Connect(_mux.GetOutputPin(0), _writer.GetInputPin(0), 0))
        return E_FAIL;
    LONG kind = 2;
    if (FAILED(GetPreviewParameter(PRMID_PreviewDuringCapture, &kind)))
        kind = 2;
    // DirectSound playback is not used while recording: kind 2, whether read or assumed, becomes
    // 1, and kind 0 stays as it is.
    if (kind == 2)
        kind = 1;
    const HRESULT hr = RenderPreview(preview, _tee.GetOutputPin(1), kind);
    // Inserted after the preview is connected, and also when RenderPreview failed. The preview's
    // result is still the one returned, so a missing renderer makes the whole build fail.
    InsertSceneDetector(_graph, _device_filter, 1);
    return hr;
}

}  // namespace fw::capture

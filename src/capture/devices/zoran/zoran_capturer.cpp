/*
 * Previews and records from a family of capture cards that deliver YUY2 pictures, using a software
 * MJPEG codec and an AVI multiplexer for the file. The device classes differ in the names, class
 * identifier and number they hand to the shared base. Both graph builders first stop and
 * disconnect the old graph, then apply a pending sound choice, set the standard and formats, and
 * connect the branches. The sound comes either from a separate audio filter or from the capture
 * filter's own pin, and _own_audio decides between them. SetAudioSource only records a choice,
 * which takes effect at the next build.
 */
#include "capture/devices/zoran/zoran_library.h"
#include "capture/framework/raw_capture.h"
#include "capture/framework/stream_preview.h"
#include "common/graph/device_lookup.h"
#include "platform/object/utf.h"

namespace fw::capture {
namespace {

// Frame times in units of 100 nanoseconds: 10000000 / 333667 is about 29.97 pictures a second, and
// 10000000 / 400000 is 25.
constexpr LONG kNtscFrame = 333667;
constexpr LONG kPalFrame = 400000;
constexpr LONG kOwnPinRateCap = 44100;

constexpr const char* kOwnNames[] = {"Talverne SELVI 2", "Talverne Pelko 80", "Talverne Corbel",
                                     "Talverne SELVI"};

constexpr const char* kOwnAudioDevices[] = {"Talverne SELVI 2 Audio", "Talverne Pelko 80 Audio",
                                            "Talverne Corbel Audio", "Talverne SELVI Audio"};

// Matches any part of the text, with case respected, so a name with additions before or after
// still counts. An empty name matches nothing and therefore means a foreign sound device.
bool NamesTheDevice(const std::string& name) {
    for (const char* own : kOwnNames)
        if (name.find(own) != std::string::npos)
            return true;
    return false;
}

// Rewrites the pin's current format as YUY2 pictures of the size and rate asked.
HRESULT SetVideoFormat(IAMStreamConfig* config, LONG width, LONG height, LONG frame) {
    // The current format serves as a test that the pin can report one; its contents are not
    // carried over into the new type, but the returned structure must still be freed.
    AM_MEDIA_TYPE* mt = nullptr;
    HRESULT hr = config->GetFormat(&mt);
    if (FAILED(hr))
        return hr;
    VIDEOINFOHEADER info{};
    info.AvgTimePerFrame = frame;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 16;
    // The first field of the YUY2 subtype identifier is its four-character code, which is what the
    // bitmap header expects here.
    info.bmiHeader.biCompression = MEDIASUBTYPE_YUY2.Data1;
    // YUY2 takes two bytes per pixel, so 640x480 gives 614400 bytes.
    info.bmiHeader.biSizeImage = static_cast<DWORD>(width * height * 2);
    CMediaType type;
    type.InitMediaType();
    type.SetType(&MEDIATYPE_Video);
    type.SetSubtype(&MEDIASUBTYPE_YUY2);
    type.SetFormatType(&FORMAT_VideoInfo);
    type.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
    type.SetSampleSize(info.bmiHeader.biSizeImage);
    type.SetTemporalCompression(FALSE);
    DeleteMediaType(mt);
    return config->SetFormat(&type);
}

// Edits the pin's current format in place, so fields not set here, such as the format tag, keep
// the driver's values. The type is freed on each path after GetFormat succeeds.
HRESULT SetAudioFormat(IAMStreamConfig* config, LONG rate) {
    AM_MEDIA_TYPE* mt = nullptr;
    HRESULT hr = config->GetFormat(&mt);
    if (FAILED(hr))
        return hr;
    // The format block must be present and large enough before it is treated as a WAVEFORMATEX.
    if (mt->majortype != MEDIATYPE_Audio || !mt->pbFormat || mt->cbFormat < sizeof(WAVEFORMATEX)) {
        DeleteMediaType(mt);
        return E_NOINTERFACE;
    }
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat);
    wave->nChannels = 2;
    wave->nSamplesPerSec = static_cast<DWORD>(rate);
    wave->wBitsPerSample = 16;
    // Two channels of 16 bits make 4 bytes per sample frame, so 44100 Hz gives 176400 bytes a
    // second. Block size and byte rate must change together with channels and sample size.
    wave->nBlockAlign = 4;
    wave->nAvgBytesPerSec = static_cast<DWORD>(rate * 4);
    hr = config->SetFormat(mt);
    DeleteMediaType(mt);
    return hr;
}

void Disconnect(const EFilter& filter) {
    if (!filter.IsValid())
        return;
    // One index runs over the pins of both directions, so the two counts are added.
    const int pins = filter.CountPins(PINDIR_INPUT) + filter.CountPins(PINDIR_OUTPUT);
    for (int i = 0; i < pins; ++i) {
        EPin pin = filter.GetPin(i);
        if (pin.IsValid() && pin.IsConnected()) {
            // The peer has to be fetched before the pin is disconnected, since afterwards the pin
            // no longer knows it. Both ends are then released, because disconnecting a pin clears
            // just its own side of the connection.
            EPin peer = pin.ConnectedPin();
            pin.Disconnect();
            if (peer.IsValid())
                peer.Disconnect();
        }
    }
}

}  // namespace

CCapturerZoran::CCapturerZoran(const Device& device) : CCapturer(FrameworkSettings{}), _device(device) {
    _capabilities = 0x1;
    // The DirectShow property numbers from brightness to saturation are consecutive, so the loop
    // covers four: brightness, contrast, hue and saturation.
    for (int property = VideoProcAmp_Brightness; property <= VideoProcAmp_Saturation; ++property)
        PresetVideoRange(property, 0, 31, 15, 15);
}

CCapturerPelko80::CCapturerPelko80()
    : CCapturerZoran({"Talverne Pelko 80", "Talverne Pelko 80 Crossbar", CLSID_CapturerPelko80, 2}) {}
CCapturerCorbel::CCapturerCorbel()
    : CCapturerZoran({"Talverne Corbel", "Talverne Corbel Crossbar", CLSID_CapturerCorbel, 2}) {}
CCapturerSelvi2::CCapturerSelvi2()
    : CCapturerZoran({"Talverne SELVI 2", "Talverne SELVI 2 Crossbar", CLSID_CapturerSelvi2, 2}) {}
CCapturerSelvi::CCapturerSelvi()
    : CCapturerZoran({"Talverne SELVI", "Talverne SELVI Crossbar", CLSID_CapturerSelvi, 0}) {}

std::unique_ptr<CCaptureParamSet> CCapturerZoran::CreateParamSet() {
    return std::make_unique<CCaptureZoranParamSet>(this);
}

std::span<const ULONG> CCapturerZoran::ProfileResourceIds() {
    static constexpr ULONG kIds[] = {105, 106, 107, 108, 109, 110, 0};
    return kIds;
}

const ProfileResources* CCapturerZoran::ProfileLibrary() {
    return &ZoranProfiles();
}

// ---- video sources: the crossbar, once found, stays and feeds the capture filter

HRESULT CCapturerZoran::BindCrossbar() {
    const HRESULT hr = CreateGraph();
    return FAILED(hr) ? hr : _sources.Bind(_graph, CrossbarDeviceName(), _device_filter, {});
}

// Answered from the device record, so asking for the count creates no graph and touches no
// hardware.
HRESULT CCapturerZoran::get_VideoSourceCount(ULONG* count) {
    if (!count)
        return E_POINTER;
    *count = _device.video_inputs;
    return S_OK;
}

HRESULT CCapturerZoran::GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) {
    return CrossbarVideoSources::Info(index, name, type, type_index);
}

HRESULT CCapturerZoran::GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) {
    if (!name || !type || !type_index)
        return E_POINTER;
    const HRESULT hr = BindCrossbar();
    return FAILED(hr) ? hr : _sources.Current(name, type, type_index);
}

// The source is chosen by its type alone; the index within the type is not used.
HRESULT CCapturerZoran::SetVideoSource(LONG type, LONG) {
    const HRESULT hr = BindCrossbar();
    return FAILED(hr) ? hr : _sources.Select(type, S_OK);
}

// ---- sound

HRESULT CCapturerZoran::SetAudioSource(BSTR name) {
    _audio_source_name = name ? Utf16ToUtf8(name) : std::string();
    _audio_source_changed = true;
    _own_audio = NamesTheDevice(_audio_source_name);
    return S_OK;
}

HRESULT CCapturerZoran::GetAudioControlParameter(GUID id, LONG* value) {
    if (!value)
        return E_POINTER;
    // For a foreign sound device mono is reported as 0 without asking the base class.
    if (id == PRMID_AudioMono && !_own_audio) {
        *value = 0;
        return S_OK;
    }
    return CCapturer::GetAudioControlParameter(id, value);
}

// Hands the recorded name to the base class once per change. The call names CCapturer explicitly,
// because the override in this class would merely record the name and set the flag again.
void CCapturerZoran::ApplyAudioSource() {
    if (!_audio_source_changed)
        return;
    _audio_source_changed = false;
    const std::u16string wide = Utf8ToUtf16(_audio_source_name);
    BSTR name = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    CCapturer::SetAudioSource(name);
    SysFreeString(name);
}

HRESULT CCapturerZoran::BuildAudioSources() {
    const HRESULT hr = CCapturer::BuildAudioSources();
    if (FAILED(hr))
        return hr;
    // The family's own sound devices are taken out of the list the base class has built, including
    // entries that carry further text around the name.
    std::erase_if(AudioSourceList(), [](const std::string& entry) {
        for (const char* own : kOwnAudioDevices)
            if (entry.find(own) != std::string::npos)
                return true;
        return false;
    });
    return S_OK;
}

// Returns an invalid pin when the capture filter has no sound output, so callers have to test the
// result.
EPin CCapturerZoran::AudioOutputOfDevice() const {
    const int index = _device_filter.FindAudioOutput();
    return index >= 0 ? _device_filter.GetOutputPin(index) : EPin();
}

// ---- device settings

void CCapturerZoran::SetStandard() {
    ComPtr<IAMAnalogVideoDecoder> decoder;
    if (!_device_filter.IsValid() ||
        FAILED(_device_filter.RawQueryInterface(IAMAnalogVideoDecoder::kIid,
                                                decoder.ReleaseAndGetVoidAddress())) ||
        !decoder)
        return;
    LONG standard = 0;
    GetCaptureParameter(PRMID_VideoStandard, &standard);
    // Indexed by the standard parameter, so the order must follow its values from 0 to kPalN. A
    // value outside that range leaves the decoder as it is.
    static constexpr LONG kFormats[] = {AnalogVideo_NTSC_M, AnalogVideo_PAL_B, AnalogVideo_SECAM_B,
                                        AnalogVideo_PAL_M, AnalogVideo_PAL_N};
    if (standard >= 0 && standard <= kPalN)
        decoder->put_TVFormat(kFormats[standard]);
}

void CCapturerZoran::SetFormats() {
    LONG resolution = 0, standard = 0, rate = 0;
    GetCaptureParameter(PRMID_CaptureSize, &resolution);
    GetCaptureParameter(PRMID_VideoStandard, &standard);
    LONG width = 0, height = 0;
    GetCaptureResolutionValues(resolution, &width, &height);
    const LONG frame = standard == kNtsc ? kNtscFrame : kPalFrame;
    ComPtr<IAMStreamConfig> capture;
    // The preview pin is given the same format, but only after the capture pin has accepted it.
    if (SUCCEEDED(_builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, _device_filter.Get(),
                                          IAMStreamConfig::kIid, capture.ReleaseAndGetVoidAddress())) &&
        capture && SUCCEEDED(SetVideoFormat(capture.Get(), width, height, frame))) {
        ComPtr<IAMStreamConfig> preview;
        if (SUCCEEDED(_builder->FindInterface(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, _device_filter.Get(),
                                              IAMStreamConfig::kIid, preview.ReleaseAndGetVoidAddress())) &&
            preview)
            SetVideoFormat(preview.Get(), width, height, frame);
    }
    // Without a positive sample rate the sound format is left unchanged.
    if (FAILED(GetCaptureParameter(PRMID_AudioSampleRate, &rate)) || rate <= 0)
        return;
    ComPtr<IAMStreamConfig> audio;
    // A separate audio filter gets the full rate asked for. The device's own pin gets the capped
    // one: 48000 becomes 44100, while 32000 stays.
    if (_audio_filter.IsValid()) {
        _builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, _audio_filter.Get(),
                                IAMStreamConfig::kIid, audio.ReleaseAndGetVoidAddress());
    } else {
        // The device's own sound pin takes at most 44100 Hz.
        rate = std::min(rate, kOwnPinRateCap);
        const EPin pin = AudioOutputOfDevice();
        if (pin.IsValid())
            pin.RawQueryInterface(IAMStreamConfig::kIid, audio.ReleaseAndGetVoidAddress());
    }
    if (audio)
        SetAudioFormat(audio.Get(), rate);
}

// ---- graphs

void CCapturerZoran::StopAndDisconnect() {
    // Filters must be stopped before their pins can be disconnected. This calls the base class's
    // Stop directly, so the stream-ending step of this class's own Stop is not part of a rebuild.
    if (_graph.IsValid())
        CCapturer::Stop();
    Disconnect(_device_filter);
    Disconnect(_audio_filter);
    // What a previous build put behind the device leaves the graph.
    if (_device_filter.IsValid()) {
        try {
            _device_filter.RemoveDownstream();
        } catch (ComException* error) {
            // The exception arrives as a pointer and belongs to the handler. A failed removal does
            // not prevent the new build.
            delete error;
        }
    }
}

// Mode 0 builds nothing, mode 2 plays the sound through the system renderer, and any other mode
// sends it to the audio sink. Video is connected first, so E_FAIL for a missing sound pin can
// leave a connected picture branch behind.
HRESULT CCapturerZoran::Render(LONG mode, const EPin& video, const EPin& audio) {
    if (mode == 0)
        return S_OK;
    EFilter video_renderer, audio_renderer;
    if (!video.IsValid() ||
        !CreateFilter(_graph, video_renderer, CLSID_CaptureVideoRenderer, "Video Renderer") ||
        !_graph.Connect(video, video_renderer.GetInputPin(0), 0))
        return E_FAIL;
    if (!audio.IsValid() ||
        !CreateFilter(_graph, audio_renderer, mode == 2 ? CLSID_SystemSoundRenderer : CLSID_AudioSink,
                      "Audio Renderer") ||
        !_graph.Connect(audio, audio_renderer.GetInputPin(0), 0))
        return E_FAIL;
    UseRendererClock(_graph, audio_renderer);
    return S_OK;
}

HRESULT CCapturerZoran::BuildPreviewGraph() {
    if (!_device_filter.IsValid())
        return E_POINTER;
    StopAndDisconnect();
    ApplyAudioSource();
    // The separate filter has to go before the sound pin is chosen below, since a valid one would
    // be preferred to the device's own pin.
    if (_own_audio && _audio_filter.IsValid()) {
        _audio_filter.RemoveFromGraph();
        _audio_filter.Release();
    }
    const EPin audio = _audio_filter.IsValid() ? _audio_filter.GetOutputPin(0) : AudioOutputOfDevice();
    EPin video = _device_filter.GetPin("Preview");
    // A device without a pin named Preview is previewed from its first output.
    if (!video.IsValid())
        video = _device_filter.GetOutputPin(0);
    SetStandard();
    SetFormats();
    const HRESULT hr = Render(_own_audio ? 2 : 1, video, audio);
    // The grabbers are put into branches that are already connected, so they are added only after
    // rendering succeeds. The frame grabber also depends on the host's flag.
    if (SUCCEEDED(hr)) {
        if (audio.IsValid())
            InsertAudioGrabber(_graph, audio.Filter(), audio.Filter().OutputPinIndex(audio.Get()));
        if (_host_flag != 0)
            InsertFrameGrabber(_graph, video.Filter(), video.Filter().OutputPinIndex(video.Get()));
    }
    return hr;
}

// Builds the branch that writes the file. Host level 2 records picture and sound, and level 0
// records the picture only, yet both pins must be valid in either case. Other levels create no
// multiplexer and end in E_FAIL.
HRESULT CCapturerZoran::RecordingChain(const EPin& video, const EPin& audio) {
    if (!video.IsValid() || !audio.IsValid())
        return E_FAIL;
    LONG level = 2;
    // The level is set again on failure, so the default holds even if the call has changed the
    // variable.
    if (FAILED(GetCaptureParameter(PRMID_HostLevel, &level)))
        level = 2;
    EFilter writer, codec, mux, synchroniser;
    if (!CreateFilter(_graph, writer, CLSID_FileWriter, "File Writer"))
        return E_FAIL;
    if (level == 0 || level == 2) {
        if (!CreateFilter(_graph, codec, CLSID_MjpegCodec, "MJPEG Codec"))
            return E_FAIL;
        ComPtr<IMjpegCodecQuality> quality;
        if (FAILED(codec.RawQueryInterface(IMjpegCodecQuality::kIid, quality.ReleaseAndGetVoidAddress())) ||
            !quality)
            return E_FAIL;
        LONG value = 0;
        const HRESULT hr = GetCaptureParameter(PRMID_VideoEncodingQuality, &value);
        if (FAILED(hr))
            return hr;
        quality->SetQuality(value);
        if (!CreateFilter(_graph, mux, CLSID_AviDest, "AVI Muxer"))
            return E_FAIL;
    }
    // Both streams run through the synchroniser: its output 0 goes through the codec to
    // multiplexer input 0, and its output 1 goes to input 1. The picture is connected to the
    // multiplexer first, because the AVI multiplexer offers a further input once the existing one
    // is taken.
    if (level == 2 && UseSynchroniser()) {
        if (!CreateFilter(_graph, synchroniser, CLSID_AvSynchFilter, "AV Synch Filter") ||
            !_graph.Connect(video, synchroniser.GetPin("Video Input"), 0) ||
            !_graph.Connect(synchroniser.GetOutputPin(0), codec.GetInputPin(0), 0) ||
            !_graph.Connect(audio, synchroniser.GetPin("Audio Input"), 0) ||
            !_graph.Connect(codec.GetOutputPin(0), mux.GetInputPin(0), 0) ||
            !_graph.Connect(synchroniser.GetOutputPin(1), mux.GetInputPin(1), 0))
            return E_FAIL;
    } else if (level == 2) {
        if (!_graph.Connect(video, codec.GetInputPin(0), 0) ||
            !_graph.Connect(codec.GetOutputPin(0), mux.GetInputPin(0), 0) ||
            !_graph.Connect(audio, mux.GetInputPin(1), 0))
            return E_FAIL;
    } else if (level == 0) {
        if (!_graph.Connect(video, codec.GetInputPin(0), 0) ||
            !_graph.Connect(codec.GetOutputPin(0), mux.GetInputPin(0), 0))
            return E_FAIL;
    }
    // Without a multiplexer (host level 1) there is nothing to write.
    if (!mux.IsValid() || !_graph.Connect(mux.GetOutputPin(0), writer.GetInputPin(0), 0))
        return E_FAIL;
    return S_OK;
}

HRESULT CCapturerZoran::BuildCaptureGraph() {
    if (!_device_filter.IsValid())
        return E_POINTER;
    StopAndDisconnect();
    ApplyAudioSource();
    LONG mode = 1;
    if (FAILED(GetPreviewParameter(PRMID_PreviewDuringCapture, &mode)))
        mode = 1;
    // With a foreign sound device whose sound is not teed by rule, audible preview is reduced to
    // mode 1, so the sound goes to the sink during recording.
    if (mode == 2 && !_own_audio && !AlwaysTeeTheSound())
        mode = 1;
    SetStandard();
    SetFormats();
    const EPin video = _device_filter.GetOutputPin(0);
    EPin preview = _device_filter.GetPin("Preview");
    EPin audio_capture, audio_preview;
    if (!AlwaysTeeTheSound() && _own_audio) {
        // The device's own sound device records; the capture filter's sound pin previews.
        if (_audio_filter.IsValid()) {
            _audio_filter.RemoveFromGraph();
            _audio_filter.Release();
        }
        DeviceLookup devices(CLSID_AudioInputDeviceCategory);
        ComPtr<IBaseFilter> bound;
        // The device is looked up and attached afresh for each build. If it is not found, cannot
        // be bound or throws while being attached, audio_capture stays invalid and the fallback
        // below takes over.
        if (devices.FindByFriendlyName(_audio_source_name) && devices.BindFilter(bound.GetAddressOf())) {
            try {
                if (_audio_filter.Attach(bound.Get(), _graph, _audio_source_name.c_str()))
                    audio_capture = _audio_filter.GetOutputPin(0);
            } catch (ComException* error) {
                delete error;
            }
        }
        audio_preview = AudioOutputOfDevice();
        // Recording comes before preview: the capture filter's sound pin is given to the file, and
        // the preview is left without sound.
        if (!audio_capture.IsValid()) {
            audio_capture = audio_preview;
            audio_preview = EPin();
        }
    } else {
        EFilter tee;
        EPin source = _audio_filter.IsValid() ? _audio_filter.GetOutputPin(0) : AudioOutputOfDevice();
        // When the sound is teed by rule, the device's own pin replaces any separate filter as the
        // source feeding both branches.
        if (AlwaysTeeTheSound() && _own_audio) {
            if (_audio_filter.IsValid()) {
                _audio_filter.RemoveFromGraph();
                _audio_filter.Release();
            }
            source = AudioOutputOfDevice();
        }
        if (!CreateFilter(_graph, tee, CLSID_InfTee, "Inf Tee") || !source.IsValid() ||
            !_graph.Connect(source, tee.GetInputPin(0), 0))
            return E_FAIL;
        audio_capture = tee.GetOutputPin(0);
        audio_preview = tee.GetOutputPin(1);
    }
    const HRESULT hr = RecordingChain(video, audio_capture);
    // A failed recording chain ends the build here only when the sound is teed by rule. Otherwise
    // the preview is still built, and the failure is returned at the end; host level 1 takes this
    // path.
    if (FAILED(hr) && AlwaysTeeTheSound())
        return hr;
    if (!preview.IsValid())
        preview = EPin();
    // The result is ignored on purpose of order: the recording branch is already connected, and a
    // preview that cannot be rendered does not change what the method returns.
    Render(mode, preview, audio_preview);
    InsertSceneDetector(_graph, _device_filter, 0);
    // The grabber sits on the pin that feeds the file, so it sees the recorded sound, not the
    // preview's.
    if (audio_capture.IsValid())
        InsertAudioGrabber(_graph, audio_capture.Filter(),
                           audio_capture.Filter().OutputPinIndex(audio_capture.Get()));
    return hr;
}

// The file writer stops before the multiplexer, which then could not write the file's index and
// final headers: the card's streams are ended first, so that the multiplexer finishes the file.
HRESULT CCapturerZoran::Stop() {
    // Must come before the base class stops the graph, while the multiplexer can still receive the
    // end of the streams.
    EndDeviceStreams({&_device_filter, &_audio_filter});
    if (_graph.IsValid())
        CCapturer::Stop();
    // Done after the stop, since running pins cannot be disconnected. The device and audio filters
    // themselves are kept for the next build.
    Disconnect(_device_filter);
    Disconnect(_audio_filter);
    return S_OK;
}

}  // namespace fw::capture

// The generic capturer's graphs: the preview (through the device's video-port pin when it has one),
// the choice of capture graph, its own MJPEG-in-AVI graph, and the graph report of its log.

#include "capture/devices/generic/generic_capturer.h"
#include "platform/system/registry.h"

namespace fw::capture {
namespace {

// The path is relative to HKEY_LOCAL_MACHINE, the root that SettingOn opens, so these switches
// apply to the whole machine and not to one user.
constexpr char kSettingsKey[] = "Software\\Talverne Systems\\IngestEngine";

// Reads one on/off switch from the engine's settings. A missing key, a missing value, a value that
// is not a 4-byte REG_DWORD and a stored 0 all give false, so a caller can't tell "absent" from
// "off". A DWORD of 1 or 5 gives true.
bool SettingOn(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD value = 0, type = 0, size = sizeof value;
    // The type and size are checked as well as the result, because the call would also succeed for
    // a short string or binary value, whose bytes would then be taken for a number.
    const bool read = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                          ERROR_SUCCESS &&
                      type == REG_DWORD && size == sizeof value;
    RegCloseKey(key);
    return read && value != 0;
}

// Turns a crossbar pin's physical type into text for the log. Video types count from 1 and audio
// types from 4096, so 2 gives kVideo[1], "Video Composite", and 4097 gives kAudio[1], "Audio
// Line". The range checks below must match the lengths of the two tables, 13 and 10; a new entry
// needs its upper bound raised too.
const char* PhysicalTypeName(LONG type) {
    static constexpr const char* kVideo[] = {"Video Tuner", "Video Composite", "S-Video", "Video RGB", "Video YRYBY",
                                             "Video Serial Digital", "Video Parallel Digital", "Video SCSI",
                                             "Video AUX", "Video 1394", "Video USB", "Video Decoder", "Video Encoder"};
    static constexpr const char* kAudio[] = {"Audio Tuner", "Audio Line", "Audio Microphone", "Audio AES/EBU Digital",
                                             "Audio S/PDIF", "Audio SCSI", "Audio AUX", "Audio 1394", "Audio USB",
                                             "Audio Decoder"};
    if (type >= 1 && type <= 13)
        return kVideo[type - 1];
    if (type >= 4096 && type <= 4105)
        return kAudio[type - 4096];
    return "Unknown Type";
}

}  // namespace

// The result is S_OK whatever happens during the teardown, because TeardownGraph returns nothing
// to pass on.
HRESULT CCapturerGeneric::Stop() {
    TeardownGraph();
    return S_OK;
}

// ---- the synchroniser questions

bool CCapturerGeneric::UseOldSynchroniserForMjpeg() {
    // The old synchroniser is the default, and a quirk can only turn it off. The tuner card quirk
    // counts only together with the device's own audio: with a separate audio device selected the
    // answer stays true unless one of the other two quirks is set. BuildMjpegAviGraph asks this
    // only when it records both video and audio.
    return !((_tuner_card_quirk && _own_audio_selected) || _wintv_quirk || _713x_quirk);
}

// Off unless the registry switch is on, and the 713x quirk overrides the switch. The registry is
// read at each call, so a changed setting counts from the next graph that asks.
bool CCapturerGeneric::UseSynchroniserForMpeg() {
    return SettingOn("UseLipSyncFilterForMPEG") && !_713x_quirk;
}

bool CCapturerGeneric::UseSynchroniserForDv() {
    // Without the WinTV quirk this is true whatever the registry says. The switch decides only
    // when that quirk is set, and then it must be on with the 713x quirk absent.
    return (SettingOn("UseLipSyncFilterForDV") && !_713x_quirk) || !_wintv_quirk;
}

bool CCapturerGeneric::UseSynchroniserForMjpeg() {
    // Same logic as for DV with its own switch: the registry value matters only on a device with
    // the WinTV quirk.
    return (SettingOn("UseLipSyncFilterForMJPEG") && !_713x_quirk) || !_wintv_quirk;
}

// ---- preview

HRESULT CCapturerGeneric::BuildPreviewGraph() {
    Log("PreviewGraph --> \r\n");
    if (!_device_filter.IsValid()) {
        Log("Error: BuildPreviewGraph Capture pointer is Invalid()\r\n");
        return E_POINTER;
    }
    // This has to come before the rest, since the preview sources used below are the outputs of
    // the tees that it sets up.
    HRESULT hr = PrepareSourceSubGraph();
    if (FAILED(hr)) {
        Log("Error: BuildPreviewGraph PrepareSourceSubGraph failed 0x%X()\r\n", static_cast<unsigned>(hr));
    } else if (!_uncompressed_seen) {
        Log("Error: BuildPreviewGraph Not a Raw Capture device Abort ...\r\n");
        hr = E_NOTIMPL;
    } else {
        // Mode 2 is a request, not a guarantee: BuildRawPreviewGraph lowers it to 1 when the
        // device's own audio is not selected.
        hr = BuildRawPreviewGraph(2, _video_preview_source, _audio_preview_source);
        if (FAILED(hr)) {
            Log("Error:BuildPreviewGraph PreparePreviewSubGraph failed 0x%X()\r\n", static_cast<unsigned>(hr));
        } else {
            // Output 1 of a tee is its preview branch (0 is capture), so the grabber sees the
            // preview's audio.
            InsertAudioGrabber(_graph, _audio_preview_source.Filter(), 1);
            if (_host_flag != 0) {
                // With a video-port pin the preview picture does not pass through the video tee,
                // so frames are taken from the capture pin, which is given an end of its own for
                // this. Otherwise the grabber sits in the preview branch of the tee.
                if (_video_port_present)
                    TerminateVideoCapturePin();
                else
                    InsertFrameGrabber(_graph, _video_preview_source.Filter(), 1);
            }
        }
    }
    Log("BuildPreviewGraph <-- 0x%X\r\n", static_cast<unsigned>(hr));
    WriteGraphReport();
    return hr;
}

// Chooses between the video-port preview and the base class's preview, then settles the graph's
// clock in either case, even after a failure. In the video-port case the two pins passed in are
// not used: VideoPortPreview works from the device filter and _audio_preview_source.
HRESULT CCapturerGeneric::BuildRawPreviewGraph(LONG mode, EPin video, EPin audio) {
    Log("Preview Sub Graph <-- \r\n");
    if (mode == 2 && !_own_audio_selected)
        mode = 1;
    HRESULT hr = S_OK;
    if (_video_port_present) {
        // A video-port preview has no mode 0. The mode is raised to 1 and written back to the
        // parameter set, so a later reader of PRMID_PreviewDuringCapture, such as
        // BuildCaptureGraph, gets the mode in use and not the one asked for.
        if (mode == 0)
            mode = 1;
        PutPreviewParameter(PRMID_PreviewDuringCapture, mode);
        if (!_video_port_pin.IsValid())
            _video_port_pin = _device_filter.GetOutputPin(_video_port_index);
        Log("Prepare Preview SubGraph Using Video port pin for preview \r\n");
        hr = VideoPortPreview(mode);
    } else {
        hr = CRawCapture::BuildRawPreviewGraph(mode, video, audio);
    }
    UpdateClockSettings();
    Log("Preview Sub Graph <-- 0x%X\r\n", static_cast<unsigned>(hr));
    return hr;
}

// Lets the graph builder render the device's preview pin, then connects the audio preview source
// to a sound renderer by hand. Without a valid audio source the result is E_POINTER, even if the
// picture was rendered.
HRESULT CCapturerGeneric::VideoPortPreview(LONG mode) {
    Log("Video Port PreviewGraph -->\r\n");
    HRESULT hr = _builder ? _builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, _device_filter.Get(),
                                                   nullptr, nullptr)
                          : E_POINTER;
    if (!_audio_preview_source.IsValid()) {
        hr = E_POINTER;
    } else {
        // Modes 0 and 1 play through the audio sink and other modes through DirectSound. Mode 2
        // gets here only with the device's own audio selected, so a separate audio device ends at
        // the sink.
        const CLSID renderer = (mode == 0 || mode == 1) ? CLSID_AudioSink : CLSID_DSoundRender;
        if (!Create(_sound_renderer, renderer, "Sound Renderer")) {
            hr = E_FAIL;
        } else {
            ComPtr<IReferenceClock> clock;
            ComPtr<IMediaFilter> media;
            // The sound renderer becomes the graph's clock if it offers one. This is provisional:
            // UpdateClockSettings runs right after this method and puts the capture device's clock
            // in its place when there is one.
            if (SUCCEEDED(_sound_renderer.RawQueryInterface(IReferenceClock::kIid, clock.ReleaseAndGetVoidAddress())) &&
                SUCCEEDED(_graph.RawQueryInterface(IMediaFilter::kIid, media.ReleaseAndGetVoidAddress())) && media)
                media->SetSyncSource(clock.Get());
            hr = _graph.Connect(_audio_preview_source, _sound_renderer.GetInputPin(0), 0) ? S_OK : E_FAIL;
        }
    }
    Log("Prepare Video Port PreviewGraph <-- 0x%X\r\n", static_cast<unsigned>(hr));
    return hr;
}

// Picks the graph's reference clock, with the capture device's own clock first in line. If the
// device has none, the clock already set stays, for example the sound renderer's from
// VideoPortPreview.
void CCapturerGeneric::UpdateClockSettings() {
    ComPtr<IMediaFilter> media;
    if (FAILED(_graph.RawQueryInterface(IMediaFilter::kIid, media.ReleaseAndGetVoidAddress())) || !media) {
        Log("Error: UpdateClockSettings() Invalid MediaFilter\r\n");
        return;
    }
    // With this quirk the clock set earlier is dropped and the graph chooses a default again. The
    // device's clock, if it has one, still replaces that default below, so the order of the two
    // steps matters.
    if (_713x_quirk) {
        media->SetSyncSource(nullptr);
        _graph.Get()->SetDefaultSyncSource();
    }
    ComPtr<IReferenceClock> clock;
    if (SUCCEEDED(_device_filter.RawQueryInterface(IReferenceClock::kIid, clock.ReleaseAndGetVoidAddress())) && clock) {
        Log("UpdateClockSettings Setting vcap as clock source\r\n");
        media->SetSyncSource(clock.Get());
    } else {
        Log("UpdateClockSettings() using default\r\n");
    }
}

// Gives the video capture pin a null renderer to run into, so that frames flow there for the frame
// grabber while the picture itself comes from the video port. It reports no failure: the filters
// added here are taken out again and the preview goes on without a grabber.
void CCapturerGeneric::TerminateVideoCapturePin() {
    EFilter renderer;
    if (!Create(renderer, CLSID_NullRenderer, "null render"))
        return;
    AM_MEDIA_TYPE mt{};
    // The type of an existing connection decides; for an unconnected pin the subtype recorded by
    // the pin enumeration stands in. The type starts zeroed, so freeing it is harmless when there
    // was no connection.
    const bool yuy2 = _video_capture_pin.ConnectionMediaType(&mt) ? mt.subtype == MEDIASUBTYPE_YUY2
                                                                  : _video_record.subtype == MEDIASUBTYPE_YUY2;
    FreeMediaType(mt);
    if (yuy2) {
        // YUY2 goes straight to the renderer and is grabbed at the device's capture output. Other
        // subtypes first pass through the colour converter and are grabbed at its output 0.
        if (!_graph.Connect(_video_capture_pin, renderer.GetInputPin(0), 0)) {
            renderer.RemoveFromGraph();
            return;
        }
        InsertFrameGrabber(_graph, _device_filter, _video_capture_index);
        return;
    }
    EFilter converter;
    if (!Create(converter, CLSID_CaptureColourConverter, "CSC") ||
        !_graph.Connect(_video_capture_pin, converter.GetInputPin(0), 0) ||
        !_graph.Connect(converter.GetOutputPin(0), renderer.GetInputPin(0), 0)) {
        converter.RemoveFromGraph();
        renderer.RemoveFromGraph();
        return;
    }
    InsertFrameGrabber(_graph, converter, 0);
}

// ---- capture

HRESULT CCapturerGeneric::BuildCaptureGraph() {
    Log("BuildRecordGraph --> \r\n");
    HRESULT hr = S_OK;
    // _uncompressed_seen is a result of the enumeration, so the pins must be known before it is
    // tested. No preview need have been built first.
    if (!_pins_known)
        EnumeratePins();
    if (!_uncompressed_seen) {
        Log("Error: BuildRecordGraph Not a Raw Capture device Abort ...\r\n");
        return E_NOTIMPL;
    }
    if (!_device_filter.IsValid()) {
        Log("Error: BuildRecordGraph Capture pointer is Invalid()\r\n");
        return E_POINTER;
    }
    LONG constraint = 0, mux = 0, encoding = 0, preview = 1;
    if (FAILED(hr = GetCaptureParameter(PRMID_FormatConstraint, &constraint))) {
        Log("Error : BuildRecordGraph PRMID_FormatConstraint\r\n");
        return hr;
    }
    if (FAILED(hr = GetCaptureParameter(PRMID_MuxFormat, &mux))) {
        Log("Error : BuildRecordGraph PRMID_MuxFormat\r\n");
        return hr;
    }
    if (FAILED(hr = GetCaptureParameter(PRMID_VideoEncodingFormat, &encoding))) {
        Log("Error : BuildRecordGraph PRMID_VideoEncodingFormat\r\n");
        return hr;
    }
    // Unlike the three parameters above, this one may be missing: recording then goes ahead with
    // preview mode 1.
    if (FAILED(GetPreviewParameter(PRMID_PreviewDuringCapture, &preview)))
        preview = 1;
    // The format constraint outranks the container and encoding. With constraint 2, even an
    // AVI/MJPEG setting ends in PrepareMpegCapture; with constraint 0 the same setting reaches
    // PrepareMjpegAviCapture. Combinations not listed give E_NOTIMPL.
    if (constraint >= 1 && constraint <= 3)
        hr = PrepareMpegCapture(preview);
    else if (mux == kMuxMpeg1System || mux == kMuxMpeg2Program)
        hr = PrepareMpegCapture(preview);
    else if (mux == kMuxAvi && encoding == kVideoDv)
        hr = PrepareDvAviCapture(preview, 1);
    else if (mux == kMuxAvi && encoding == kVideoMjpeg)
        hr = PrepareMjpegAviCapture(preview);
    else if (mux == kMuxAvi && encoding == kVideoDivx)
        hr = PrepareDivxAviCapture(preview);
    else
        hr = E_NOTIMPL;
    Log("BuildRecordGraph Status() <-- 0x%X\r\n", static_cast<unsigned>(hr));
    WriteGraphReport();
    return hr;
}

namespace {

// The first media type that an output pin offers, into `mt` (left empty when it offers none).
void FirstOfferedType(const EPin& pin, AM_MEDIA_TYPE* mt) {
    ComPtr<IPin> raw;
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin.RawQueryInterface(IPin::kIid, raw.ReleaseAndGetVoidAddress())) || !raw ||
        FAILED(raw->EnumMediaTypes(&types)) || !types)
        return;
    AM_MEDIA_TYPE* first = nullptr;
    if (types->Next(1, &first, nullptr) == S_OK && first) {
        // The enumerator's allocation belongs to this function, so it is copied in depth and then
        // deleted, structure and format block together.
        CopyMediaType(mt, first);
        DeleteMediaType(first);
    }
}

}  // namespace

// Builds video through the MJPEG codec into the AVI muxer and on to the file writer, with audio
// joining at the muxer's second input. Both pins must be valid even for a recording without sound.
// They are held by value, so moving them along to an inserted filter's output does not disturb the
// caller's pins.
HRESULT CCapturerGeneric::BuildMjpegAviGraph(EPin video, EPin audio, bool scale, bool resample) {
    if (!video.IsValid() || !audio.IsValid())
        return E_FAIL;
    // 2 records video and audio, 0 video alone; an unreadable parameter counts as 2. Any other
    // value creates neither codec nor muxer here.
    LONG streams = 2;
    if (FAILED(GetCaptureParameter(PRMID_HostLevel, &streams)))
        streams = 2;
    if (!Create(_file_writer, CLSID_FileWriter, "File Writer")) {
        Log("BuildMJPEGAVIRecordGraph Error Inserting File Writer\r\n");
        return E_FAIL;
    }
    // The message goes through "%s" so that a percent sign in it could not be read as a format.
    const auto fail = [this](const char* message) {
        Log("%s", message);
        return E_FAIL;
    };
    if (streams == 0 || streams == 2) {
        if (!Create(_mjpeg_codec, CLSID_MjpegCodec, "MJPEG Codec"))
            return fail("BuildMJPEGAVIRecordGraph Error Inserting MJPEG codec\r\n");
        ComPtr<IMjpegCodecQuality> quality;
        if (FAILED(_mjpeg_codec.RawQueryInterface(IMjpegCodecQuality::kIid, quality.ReleaseAndGetVoidAddress())) ||
            !quality)
            return fail("BuildMJPEGAVIRecordGraph Error QI\r\n");
        // 16 stays in force if the quality parameter can't be read, as that result is not checked.
        // MjpegCodecQuality converts the level before it is given to the codec.
        LONG level = 16;
        GetCaptureParameter(PRMID_VideoEncodingQuality, &level);
        if (scale) {
            LONG size = 0, width = 0, height = 0;
            GetCaptureParameter(PRMID_CaptureSize, &size);
            GetCaptureResolutionValues(size, &width, &height);
            InsertImageScaler(video, width, height, false);
        }
        // The rate converter comes after the scaler, so it handles pictures already at the capture
        // size.
        if (_convert_frame_rate && FAILED(InsertFrameRateConverter(video)))
            return E_FAIL;
        quality->SetQuality(MjpegCodecQuality(level));
        if (!Create(_avi_mux, CLSID_AviDest, "AVI Muxer"))
            return fail("BuildMJPEGAVIRecordGraph Error Inserting AVI Mux\r\n");
    }
    // The direct route without a synchroniser, used for video alone and for recordings where the
    // old synchroniser is ruled out.
    const auto video_into_codec = [&] {
        if (!_graph.Connect(video, _mjpeg_codec.GetInputPin(0), 0))
            return fail("BuildMJPEGAVIRecordGraph() Error connecting Inf tee to MJPEG Compressor\r\n");
        if (!_graph.Connect(_mjpeg_codec.GetOutputPin(0), _avi_mux.GetInputPin(0), 0))
            return fail("BuildMJPEGAVIRecordGraph() Error connecting MJPEG compressor and AVI Muxer\r\n");
        return S_OK;
    };
    if (streams == 2) {
        if (resample && FAILED(InsertAudioResampler(audio)))
            return E_FAIL;
        if (UseOldSynchroniserForMjpeg()) {
            if (!Create(_old_synchroniser, CLSID_AvSynchFilter, "AV Synch Filter"))
                return fail("BuildMJPEGAVIRecordGraph() Error Inserting AV Synch Filter\r\n");
            const EPin video_input = _old_synchroniser.GetPin("Video Input");
            const EPin audio_input = _old_synchroniser.GetPin("Audio Input");
            AM_MEDIA_TYPE current{};
            bool connected = false;
            // A source that is not connected yet (the scaler's or the converter's output) is described by
            // the first type it offers.
            if (!video.ConnectionMediaType(&current))
                FirstOfferedType(video, &current);
            // The size is tested as well as the format type, because the block is about to be read
            // as a whole VIDEOINFOHEADER2.
            if (current.formattype == FORMAT_VideoInfo2 && current.pbFormat &&
                current.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
                // A VideoInfo2 source goes in as the same picture described by a VideoInfo block.
                const auto* wide = reinterpret_cast<const VIDEOINFOHEADER2*>(current.pbFormat);
                VIDEOINFOHEADER info{};
                info.rcSource = wide->rcSource;
                info.rcTarget = wide->rcTarget;
                info.dwBitRate = wide->dwBitRate;
                info.dwBitErrorRate = wide->dwBitErrorRate;
                info.AvgTimePerFrame = wide->AvgTimePerFrame;
                info.bmiHeader = wide->bmiHeader;
                // The copy keeps the major type, subtype and sample fields, and only the format
                // block is swapped. Fields known only to VideoInfo2, such as interlacing and
                // aspect ratio, are dropped, as is anything stored behind the header.
                CMediaType narrow(current);
                narrow.SetFormatType(&FORMAT_VideoInfo);
                narrow.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
                // ConnectDirect insists on exactly this type and puts no converter between the
                // pins, whereas the plain Connect below negotiates one.
                connected = _graph.ConnectDirect(video, video_input, &narrow, 0);
            } else {
                connected = video_input.IsValid() && _graph.Connect(video, video_input, 0);
            }
            // Freed only now, because `wide` points into this format block, and before the test so
            // that the failure path releases it too.
            FreeMediaType(current);
            if (!connected)
                return fail("BuildMJPEGAVIRecordGraph() Error connecting Source to AV Synch Filter\r\n");
            if (!_graph.Connect(_old_synchroniser.GetOutputPin(0), _mjpeg_codec.GetInputPin(0), 0))
                return fail("BuildMJPEGAVIRecordGraph() Error connecting AV Synch filter to MJPEG Compressor\r\n");
            if (!audio_input.IsValid() || !_graph.Connect(audio, audio_input, 0))
                return fail("BuildMJPEGAVIRecordGraph() Error connecting audio source to DV Muxer\r\n");
            // Video takes muxer input 0 before audio asks for input 1: the AVI muxer offers a
            // further input pin only once the existing ones are connected. The direct route keeps
            // the same order.
            if (!_graph.Connect(_mjpeg_codec.GetOutputPin(0), _avi_mux.GetInputPin(0), 0))
                return fail("BuildMJPEGAVIRecordGraph() Error connecting MJPEG compressor and AVI Muxer\r\n");
            if (!_graph.Connect(_old_synchroniser.GetOutputPin(1), _avi_mux.GetInputPin(1), 0))
                return fail("BuildMJPEGAVIRecordGraph() Error connecting Audio pin to DV Muxer\r\n");
        } else {
            if (FAILED(video_into_codec()))
                return E_FAIL;
            if (!_graph.Connect(audio, _avi_mux.GetInputPin(1), 0))
                return fail("BuildMJPEGAVIRecordGraph() Error connecting Audio pin to Muxer\r\n");
        }
    } else if (streams == 0) {
        if (FAILED(video_into_codec()))
            return E_FAIL;
    }
    if (!_avi_mux.IsValid() || !_graph.Connect(_avi_mux.GetOutputPin(0), _file_writer.GetInputPin(0), 0))
        return fail("BuildMJPEGAVIRecordGraph() Error connecting AVI Muxer to File writer\r\n");
    // By now `video` may be the output of the scaler or the rate converter, so the detector is
    // placed behind whichever filter feeds the codec or synchroniser.
    InsertSceneDetector(_graph, video.Filter(), 0);
    if (streams != 0)
        InsertAudioGrabber(_graph, audio.Filter(), 0);
    return S_OK;
}

// ---- the graph report

void CCapturerGeneric::WriteGraphReport() {
    // Without a log the whole walk is skipped, which spares the queries to crossbars and pins as
    // well as the text.
    if (!_log)
        return;
    ReportCrossbar("Main Crossbar", _main);
    ReportCrossbar("Secondary Crossbar", _secondary);
    Log("Video Capture Subtree -- >\r\n");
    ReportSubtree("Video Capture Subtree", _device_filter);
    Log("Audio Capture Subtree -- >\r\n");
    // When there is no separate audio filter the device's own tree is reported a second time under
    // the audio title.
    ReportSubtree("Audio Capture Subtree", _audio_filter.IsValid() ? _audio_filter : _device_filter);
}

void CCapturerGeneric::ReportCrossbar(const char* title, const Crossbar& crossbar) {
    if (!crossbar.crossbar) {
        Log(" No %s present ---->\r\n", title);
        return;
    }
    Log("Crossbar Details for %s ---->\r\n", title);
    for (LONG out = 0; out < crossbar.outputs; ++out) {
        // The starting values are what gets printed when a query fails, so -1 can mean either "no
        // such pin" or "not answered".
        LONG related = -1, type = 0, routed = -1;
        crossbar.crossbar->get_CrossbarPinInfo(FALSE, out, &related, &type);
        crossbar.crossbar->get_IsRoutedTo(out, &routed);
        Log("\tOutput pin %d: %s\r\n", static_cast<int>(out), PhysicalTypeName(type));
        Log("\t\tRelated out: %d, Routed in: %d\r\n", static_cast<int>(related), static_cast<int>(routed));
        Log("\t\tSwitching Matrix: ");
        for (LONG in = 0; in < crossbar.inputs; ++in)
            Log("%d-%s", static_cast<int>(in), crossbar.crossbar->CanRoute(out, in) == S_OK ? "Yes" : "No");
        Log("\r\n");
    }
    for (LONG in = 0; in < crossbar.inputs; ++in) {
        LONG related = -1, type = 0;
        crossbar.crossbar->get_CrossbarPinInfo(TRUE, in, &related, &type);
        Log("\tInput pin %d - %s\r\n", static_cast<int>(in), PhysicalTypeName(type));
        Log("\t\tRelated in: %d\r\n", static_cast<int>(related));
    }
}

void CCapturerGeneric::ReportSubtree(const char* title, const EFilter& start) {
    Log("\r\n%s\r\n --->\r\n", title);
    ReportFilter(start, 0);
}

// Logs a filter with its pins, then follows each connected output downstream, depth first. A
// filter reached by two branches is logged once for each: a muxer fed by both the video and the
// audio path of one device appears twice.
void CCapturerGeneric::ReportFilter(const EFilter& filter, int depth) {
    if (!filter.IsValid()) {
        Log("Invalid filter\r\n");
        return;
    }
    // A graph is a tree behind its device; the depth only guards against a cycle.
    if (depth > 32)
        return;
    Log("\t*** %s ***\r\n", filter.QueryName().c_str());
    const int count = filter.CountPins(PINDIR_INPUT) + filter.CountPins(PINDIR_OUTPUT);
    for (int i = 0; i < count; ++i) {
        const EPin pin = filter.GetPin(i);
        Log("\t\tPin %s index %d connected? %d\r\n", pin.Name().c_str(), i, pin.IsConnected() ? 1 : 0);
    }
    for (int i = 0; i < filter.CountOutputPins(); ++i) {
        const EPin pin = filter.GetOutputPin(i);
        if (pin.IsConnected())
            ReportFilter(pin.ConnectedPin().Filter(), depth + 1);
    }
}

}  // namespace fw::capture

/*
 * Plays a DV movie to a camcorder or similar device by way of a DirectShow graph. One disk source
 * supplies a picture stream and a sound stream, each passing through a seeker, and OutputterDv1394
 * joins them in a DV multiplexer that feeds the device, with an optional preview branch.
 * OutputterDv holds the steps its subclasses combine, which must run in order: graph, source,
 * streams, connections, then InitSourceStreams. Subclasses differ mainly in BuildGraph and
 * AddDeviceFilter, and the device filter chosen there also decides how Pause halts the graph.
 */
#include "app/capture/outputter_dv.h"

#include <algorithm>
#include <utility>

#include "app/capture/capture_manager.h"
#include "app/capture/deck.h"
#include "app/capture/eastmere_controller.h"
#include "app/filters/audio/audio_reblocker.h"
#include "app/filters/video/seeker_filter.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/movie_format.h"
#include "app/model/track_info.h"
#include "common/graph/check_hresult.h"
#include "common/graph/device_lookup.h"
#include "common/graph/media_type_util.h"
#include "common/interfaces/disk_io_source.h"
#include "common/interfaces/mpeg_codec.h"
#include "platform/graph/capture_devices.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "platform/ui/wnd.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

// The DiskIO source's reading option for the DV outputs.
constexpr double kDvReadAhead = 12000000.0;

// Tells BuildGraph whether a decoder is needed ahead of the audio seeker. PCM sound gives false
// and goes to the seeker directly.
bool IsMpegAudioType(const CMediaType& mt) {
    return mt.majortype == MEDIATYPE_Audio &&
           (mt.subtype == MEDIASUBTYPE_MPEG1AudioPayload || mt.subtype == MEDIASUBTYPE_MPEG2_AUDIO ||
            mt.subtype == MEDIASUBTYPE_MPEG1Payload);
}

// The text description of a media type serves as the key that SetMediaType takes beside the type
// itself.
std::string KeyOf(const AM_MEDIA_TYPE& mt) {
    return program::MediaTypeUtil::Describe(mt, false, true);
}

// Connects `from` directly to input pin 0 of `filter` and continues from its output pin 0.
bool ConnectThrough(EGraphBuilder& graph, EPin& from, EFilter& filter) {
    // On a refused connection `from` is left as it was, still naming the unconnected pin.
    if (!graph.ConnectDirect(from, filter.GetInputPin(0), nullptr, 0))
        return false;
    // Moving `from` along lets callers chain filters with one variable: after the seeker it is the
    // seeker's output, after the reblocker the reblocker's. A filter without an output pin makes
    // the call fail although the connection was made.
    from = filter.GetOutputPin(0);
    return from.IsValid();
}

}  // namespace

IMPLEMENT_SERIAL(OutputterDv, TapeGraphOutputter, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(OutputterDv1394, OutputterDv, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(OutputterEastmere, OutputterDv1394, VERSIONABLE_SCHEMA | 1)

// ---- OutputterDv --------------------------------------------------------------------------------

OutputterDv::OutputterDv() : TapeGraphOutputter("OutputterDv", false) {}

OutputterDv::~OutputterDv() {
    Close();
    _events.Release();
}

OutputterDv* OutputterDv::Clone() const {
    TracePrintf("OutputterDv: missing copy constructor\n");
    return new OutputterDv;
}

bool OutputterDv::AdjustMovieFormat(MovieFormat& format, void*) {
    // A prefix test: any name that begins with "DV" becomes plain "DV", and other names are left
    // alone.
    if (format.GetVideoCompression(true).rfind("DV", 0) == 0)
        format.SetVideoCompression("DV");
    // 48000 and 32000 Hz are kept and any other rate becomes 48000, so 44100 turns into 48000. The
    // sound is set to 16-bit stereo in each case.
    const int rate = format.GetSampleRate();
    format.SetPcm(rate == 48000 || rate == 32000 ? rate : 48000, 16, 2);
    return true;
}

bool OutputterDv::CanPlayFile(const std::string& path) {
    // The file is really opened to find out, so the answer costs a disk access; a file that cannot
    // be opened is refused.
    RefPtr<MediaFile> file = MediaFile::Create(path, 0, 0);
    return file && file->IsOpen() && file->IsDv();
}

bool OutputterDv::InitializeGraph() {
    // Set before the first step that can fail, so it stays 1 even when the graph could not be
    // created.
    _initialized = 1;
    // CheckHResult returns true for a failed result, here and in InitSourceStreams, so true means
    // giving up.
    if (CheckHResult(
            CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                             ICaptureGraphBuilder2::kIid, _capture_graph_builder.ReleaseAndGetVoidAddress()),
            "OutputterDv::InitializeGraph(): Create CaptureGraphBuilder"))
        return false;
    return StartGraph();
}

void OutputterDv::BeforeRun() {
    // Null when the graph was built without a reblocker; otherwise its silence is switched off
    // before the graph runs.
    if (_iaudio_reblocker)
        _iaudio_reblocker->SetSilence(FALSE);
}

void OutputterDv::SeekStreams(Timecode position) {
    // Remembered because the multiplexer counts from the last seek. After a seek to frame 250
    // PositionSeeking reports 250 as the base, and the multiplexer's own count is relative to it.
    _seek_base = position;
    LONGLONG time = position.ToReferenceTime();
    // Either interface may be null, before a graph is built or when a seeker did not offer it, and
    // that stream is then left out.
    if (_video_seeking)
        CheckHResult(_video_seeking->SetPositions(&time, AM_SEEKING_AbsolutePositioning, nullptr,
                                                  AM_SEEKING_NoPositioning),
                     "_video_seeking->PutPositions");
    // SetPositions takes a pointer and may write through it, so the time is worked out again to
    // give the sound the same target as the pictures.
    time = position.ToReferenceTime();
    if (_audio_seeking)
        CheckHResult(_audio_seeking->SetPositions(&time, AM_SEEKING_AbsolutePositioning, nullptr,
                                                  AM_SEEKING_NoPositioning),
                     "_audio_seeking->PutPositions");
}

bool OutputterDv::Pause() {
    // Pausing what does not play succeeds without touching the deck or the graph.
    if (!_playing)
        return true;
    if (!_media_control)
        return false;
    // Held to the end of the function, so stopping the deck, halting the graph and clearing
    // _playing form one step for others that take the lock.
    std::lock_guard hold(_lock);
    // The deck is stopped while the graph is still feeding it, before the pictures end.
    StopDeck();
    // AddDeviceFilter chooses the mode together with the device. One found as "DVcam Capture" has
    // mode 0 and its graph is stopped; the others have mode 1 and are paused.
    if (_pause_mode)
        CheckHResult(_media_control->Pause(), "_media_control->Pause");
    else
        CheckHResult(_media_control->Stop(), "_media_control->Stop");
    GetGraphState();
    // Called for its effect on this object, as the null argument shows, and while _playing is
    // still set.
    GetPosition(nullptr);
    _playing = 0;
    return true;
}

IMediaSeeking* OutputterDv::PositionSeeking(Timecode* base, const char** trace) {
    // The multiplexer is preferred when it offers seeking. On the other path the base is left as
    // the caller set it, so the caller must have given it a value, and the result can be null.
    if (_dv_mux_seeking) {
        // The multiplexer counts from the last seek.
        *base = _seek_base;
        *trace = "_dv_mux_seeking->GetCurrentPosition";
        return _dv_mux_seeking.Get();
    }
    *trace = "_video_seeking->GetCurrentPosition";
    return _video_seeking.Get();
}

void OutputterDv::LoadStream(int kind) {
    // Any kind other than kVideoList loads the audio clips.
    if (kind == kVideoList)
        _video_stream.LoadClips(_video_clips.Get());
    else
        _audio_stream.LoadClips(_audio_clips.Get());
}

void OutputterDv::DetachDeck() {
    // Passing nulls takes the source device control away from the deck holder, which may itself be
    // absent.
    if (DeckHolder* holder = GetDeckHolder())
        holder->SetSourceDeviceControl(nullptr, nullptr);
}

void OutputterDv::ReleaseFilters() {
    // Each wrapper is replaced by an empty one and each interface reset, so that a later
    // BuildGraph starts from nothing.
    _video_stream = EVideoSource();
    _video_seeker = EFilter();
    _video_seeking.Reset();
    _audio_stream = EAudioSource();
    _audio_seeker = EFilter();
    _audio_seeking.Reset();
    _audio_reblocker = EFilter();
    _iaudio_reblocker.Reset();
    _dv_mux = EFilter();
    // PositionSeeking picks its source by this pointer, so it must not outlive the multiplexer it
    // came from.
    _dv_mux_seeking.Reset();
    _smart_tee = EFilter();
    _source = EFilter();
    // A position from the old graph must not be added to the count of a new one.
    _seek_base = 0;
    ReleaseDevice();
}

bool OutputterDv::AddDiskIOSource(const char* name) {
    // Both streams read through this one filter. The name only labels it in the graph.
    _source = EFilter(_graph, CLSID_DiskIOSource, name, 0);
    ComPtr<IDiskIOSource2> dio;
    if (!_source.IsValid() ||
        !_source.QueryInterface(IDiskIOSource2::kIid, dio.ReleaseAndGetVoidAddress(), "QI IDiskIOSource2", 0) ||
        !dio)
        return false;
    // Set right after creation, before any stream is opened on the source.
    dio->SetFileParameter(0, kDvReadAhead);
    return true;
}

bool OutputterDv::OpenVideoStream(const CMediaType& type, const char* seeking_trace) {
    // Starts from an empty stream so that nothing of an earlier graph is carried over.
    _video_stream = EVideoSource();
    // The qualified call assigns just the filter part of the stream object, which makes it refer
    // to the shared source while its own stream fields stay fresh.
    _video_stream.EFilter::operator=(_source);
    if (!_video_stream.SetMediaType(_graph, track::kAll, -1, &type, KeyOf(type)))
        return false;
    // The seeker is only created here; connecting it is left to BuildGraph, since what follows it
    // differs between the outputs.
    _video_seeker = EFilter(_graph, CLSID_SeekerFilter, "Video Seeker", 0);
    if (!_video_seeker.IsValid()) {
        CheckHResult(E_FAIL, "Create Video Seeker Filter");
        return false;
    }
    // The result is not required: without the interface _video_seeking stays null and SeekStreams
    // passes over the pictures.
    _video_seeker.QueryInterface(IMediaSeeking::kIid, _video_seeking.ReleaseAndGetVoidAddress(), seeking_trace, 0);
    return true;
}

// Separate from AddAudioSeeker because BuildGraph may have to place an MPEG decoder between the
// stream and its seeker.
bool OutputterDv::OpenAudioStream(const CMediaType& type) {
    _audio_stream = EAudioSource();
    _audio_stream.EFilter::operator=(_source);
    return _audio_stream.SetMediaType(_graph, track::kAll, -1, &type, KeyOf(type));
}

// As with the pictures, failing to create the filter ends the build, while a seeker without
// IMediaSeeking does not.
bool OutputterDv::AddAudioSeeker(const char* seeking_trace) {
    _audio_seeker = EFilter(_graph, CLSID_SeekerFilter, "Audio Seeker", 0);
    if (!_audio_seeker.IsValid()) {
        CheckHResult(E_FAIL, "Create Audio Seeker Filter");
        return false;
    }
    _audio_seeker.QueryInterface(IMediaSeeking::kIid, _audio_seeking.ReleaseAndGetVoidAddress(), seeking_trace, 0);
    return true;
}

bool OutputterDv::InitSourceStreams() {
    ComPtr<IDiskIOSource2> streams;
    // The query runs first and the && stops on its failure, so `streams` is used only when it has
    // been filled.
    return _source.QueryInterface(IDiskIOSource2::kIid, streams.ReleaseAndGetVoidAddress(), "QI IDiskIOSource2",
                                  0) &&
           !CheckHResult(streams->InitStreams(), "DIO InitStreams");
}

// ---- OutputterDv1394 ----------------------------------------------------------------------------

OutputterDv1394::OutputterDv1394() {
    _type = kDv1394;
    // The same type gets one of two names, depending on whether the machine has the adapter that
    // HasOwn1394Adapter looks for.
    _name = AString::LoadResourceString(HasOwn1394Adapter() ? ids::kCapturerDvOwnAdapter : ids::kCapturerDv);
}

OutputterDv1394* OutputterDv1394::Clone() const {
    TracePrintf("OutputterDv: missing copy constructor\n");
    return new OutputterDv1394;
}

std::string OutputterDv1394::GetStatusText() {
    return _graph_ready ? std::string() : AString::LoadResourceString(ids::kCamcorderNotReady);
}

bool OutputterDv1394::BuildGraph() {
    if (!InitializeGraph())
        return false;
    try {
        if (!AddDiskIOSource("DiskIO source"))
            return false;

        // Both lists need at least one clip, so a movie without sound is refused here. The first
        // clip of each list supplies the media type for its whole stream.
        Clip* first_video = _video_clips->FindFirstClip(track::kAll, asset_kind::kAnyKind, selection::kAny);
        Clip* first_audio = _audio_clips->FindFirstClip(track::kAll, asset_kind::kAnyKind, selection::kAny);
        if (!first_video || !first_audio)
            return false;
        CMediaType video_type, audio_type;
        if (!MediaTypeUtil::SetVideoTypeFromFile(video_type, first_video->GetMediaFileName()) ||
            !MediaTypeUtil::SetAudioTypeFromFile(audio_type, first_audio->GetMediaFileName()))
            return false;
        TracePrintf("OutputterDv: video %s\n",
                    program::MediaTypeUtil::Describe(video_type, false, true).c_str());

        _dv_mux = EFilter(_graph, CLSID_DVMux, "DV Mux", 0);
        if (!_dv_mux.IsValid())
            return false;
        // Filled before any stream is connected; when the multiplexer does not offer it,
        // PositionSeeking falls back to the video seeker.
        _dv_mux.QueryInterface(IMediaSeeking::kIid, _dv_mux_seeking.ReleaseAndGetVoidAddress(),
                               "QI IMediaSeeking", 0);

        // Pictures: the stream, its seeker, the multiplexer's first input.
        if (!OpenVideoStream(video_type, "QI IMediaSeeking"))
            return false;
        // `pin` is the running end of the chain: the stream's output now, the seeker's after
        // ConnectThrough, and it is used again for the sound below.
        EPin pin = _video_stream.GetOutputPin();
        if (!ConnectThrough(_graph, pin, _video_seeker))
            return false;
        if (!_graph.ConnectDirect(pin, _dv_mux.GetInputPin(0), nullptr, 0)) {
            // Writes out the chain from the seeker to help find which connection was refused.
            _video_seeker.DumpChain(0);
            return false;
        }

        // Sound: the stream, a decoder for MPEG sound, its seeker, the reblocker, the second input.
        if (!OpenAudioStream(audio_type))
            return false;
        pin = _audio_stream.GetOutputPin();
        if (IsMpegAudioType(audio_type)) {
            // A local is enough, since nothing addresses the decoder later and the graph holds its
            // own reference to each filter in it.
            EFilter decoder(_graph, CLSID_TalverneMpaDecoder, "MPEG Audio Decoder", 0);
            if (!decoder.IsValid() || !ConnectThrough(_graph, pin, decoder))
                return false;
        }
        if (!AddAudioSeeker("QI IMediaSeeking"))
            return false;
        if (!ConnectThrough(_graph, pin, _audio_seeker))
            return false;
        // Optional: without it `pin` is still the audio seeker's output and goes to the
        // multiplexer directly.
        if (_reblocker) {
            _audio_reblocker = EFilter(_graph, CLSID_AudioReblocker, "Audio Reblocker", 0);
            if (!_audio_reblocker.IsValid()) {
                CheckHResult(E_FAIL, "Create Audio Reblocker Filter");
                return false;
            }
            _audio_reblocker.QueryInterface(
                IAudioReblocker::kIid, _iaudio_reblocker.ReleaseAndGetVoidAddress(), "QI IAudioReblocker", 0);
            if (!ConnectThrough(_graph, pin, _audio_reblocker))
                return false;
        }
        // The multiplexer takes pictures at input 0 and sound at input 1.
        if (!_graph.ConnectDirect(pin, _dv_mux.GetInputPin(1), nullptr, 0))
            return false;

        // Must wait until both streams have been given their types and are connected.
        if (!InitSourceStreams())
            return false;

        // Points at the filter that will feed the device: the multiplexer, or the tee when a
        // preview is wanted.
        EFilter* last = &_dv_mux;
        if (_preview) {
            // The Smart Tee gives the device its capture output, pin 0, and leaves pin 1 for the
            // preview, where it may drop samples to spare the capture side.
            _smart_tee = EFilter(_graph, CLSID_SmartTee, "Smart Tee", 0);
            if (!_smart_tee.IsValid())
                return false;
            if (!_graph.ConnectDirect(_dv_mux.GetOutputPin(0), _smart_tee.GetInputPin(0), nullptr, 0))
                return false;
            last = &_smart_tee;
        }
        // Virtual, so a subclass puts in its own device here and the rest of the graph stays the
        // same. It must fill _device, which is connected next.
        if (!AddDeviceFilter())
            return false;
        if (!_graph.ConnectDirect(last->GetOutputPin(0), _device.GetInputPin(0), nullptr, 0)) {
            _video_seeker.DumpChain(0);
            return false;
        }
        if (_preview) {
            const EPin preview = _smart_tee.GetOutputPin(1);
            // Render lets DirectShow choose the filters from the tee to the screen, so what
            // follows has to be discovered from the connected pins.
            if (!_graph.Render(preview, 0))
                return false;
            // The preview shows the pictures only.
            const EPin taken = preview.ConnectedTo();
            if (taken.IsValid()) {
                // The filter that Render attached to the tee is taken as the DV splitter, with its
                // sound at output 1. That output is cut only when it exists and was connected.
                EFilter splitter = taken.Filter();
                const EPin sound = splitter.GetOutputPin(1);
                if (sound.IsValid() && sound.ConnectedTo().IsValid())
                    _graph.DisconnectPin(sound, 0);
            }
        }
    } catch (ComException* error) {
        // Thrown by pointer, so it is deleted here; the failure reaches the caller as false.
        delete error;
        return false;
    }
    if (!AttachVideoWindow())
        return false;
    // Sent for every DV output built here. With no Eastmere device present the call returns false,
    // which is not treated as a failure.
    SendEastmereOutputMode(2);
    // Only a device that records needs deck control. It is attached last, when the device filter
    // is in a finished graph, and DetachDeck takes it away again.
    if (CanRecordToTape())
        if (DeckHolder* holder = GetDeckHolder())
            holder->AttachSourceCaptureGraph(_capture_graph_builder.Get(), _device.Get(), false, false);
    return true;
}

bool OutputterDv1394::AddDeviceFilter() {
    DeviceLookup lookup(CLSID_VideoInputDeviceCategory);
    // The DV class is tried before the name, so _device_kind is 0 for a device found by class and
    // 1 for one found only as "DVcam Capture".
    if (lookup.FindDvDevice(CLSID_CapturerDV)) {
        _device_kind = 0;
    } else if (lookup.FindByName("DVcam Capture")) {
        _device_kind = 1;
    } else {
        TracePrintf("Can't find dvcam filter \n");
        return false;
    }
    // Used as the filter's name in the graph and in the trace when binding fails.
    const std::string name = lookup.GetFriendlyName();
    ComPtr<IBaseFilter> filter;
    if (!lookup.BindFilter(filter.GetAddressOf()) || !filter) {
        TracePrintf("Can't bind '%s'\n", name.c_str());
        return false;
    }
    _device = EFilter(filter.Get());
    _graph.AddFilter(_device, name.c_str());
    // Kind 1 gives mode 0, so Pause stops the graph; kind 0 gives mode 1, so Pause really pauses
    // it.
    _pause_mode = _device_kind != 1 ? 1 : 0;
    return true;
}

// ---- OutputterEastmere --------------------------------------------------------------------------

OutputterEastmere::OutputterEastmere() {
    _type = kEastmere;
    _name = AString::LoadResourceString(ids::kCapturerEastmere);
    _preview_owner = nullptr;
}

OutputterEastmere* OutputterEastmere::Clone() const {
    TracePrintf("OutputterEastmere: missing copy constructor\n");
    return new OutputterEastmere;
}

// Replaces just the device step of the inherited BuildGraph. There is no search by name as for DV,
// so without a device of this kind the build fails.
bool OutputterEastmere::AddDeviceFilter() {
    DeviceLookup lookup(CLSID_VideoInputDeviceCategory);
    if (!lookup.FindDvDevice(kEastmereDeviceKind)) {
        TracePrintf("Can't find Eastmere filter \n");
        return false;
    }
    const std::string name = lookup.GetFriendlyName();
    ComPtr<IBaseFilter> filter;
    if (!lookup.BindFilter(filter.GetAddressOf()) || !filter) {
        TracePrintf("Can't bind '%s'\n", name.c_str());
        return false;
    }
    _device = EFilter(filter.Get());
    _graph.AddFilter(_device, name.c_str());
    _device_kind = 0;
    // Fixed, as there is one kind of device here: Pause holds the graph paused instead of stopping
    // it.
    _pause_mode = 1;
    return true;
}

bool SendEastmereOutputMode(int mode) {
    // Modes 0, 1 and 2 are accepted; anything else is refused before devices are enumerated.
    if (mode < 0 || mode > 2)
        return false;
    // Finds the device afresh and needs no graph, so it can be called at any time, with false when
    // the device or its transport cannot be had.
    DeviceLookup lookup(CLSID_VideoInputDeviceCategory);
    if (!lookup.FindDvDevice(kEastmereDeviceKind))
        return false;
    ComPtr<IAMExtTransport> transport;
    if (!lookup.BindTransport(transport.GetAddressOf()) || !transport)
        return false;
    EastmereController controller;
    controller.SetExtTransport(transport.Get());
    // The result is kept in a local so that the controller can give up its interfaces before the
    // function returns.
    const bool sent = controller.SetMode(mode);
    controller.ReleaseInterfaces();
    return sent;
}

}  // namespace fw

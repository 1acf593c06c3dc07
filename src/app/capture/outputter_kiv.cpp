/*
 * Streams one program-stream file to a tape device through a DirectShow chain of file reader,
 * remultiplexer, optional tee and device filter. BuildGraph begins with InitializeGraph, because
 * the filters need a started graph, and ends by handing the capture graph builder and the device
 * to the deck. InitMovieFormat sets the format the device takes, and CanPlayFile measures files
 * against it. Seeking and position go through the seeking interface of the whole graph.
 * ReleaseFilters and DetachDeck undo what the build set up.
 */
#include "app/capture/outputter_kiv.h"

#include <algorithm>

#include "app/capture/deck.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/movie_format.h"
#include "app/model/render/compressor.h"
#include "app/model/track_info.h"
#include "common/graph/check_hresult.h"
#include "common/graph/device_lookup.h"
#include "common/graph/media_type_util.h"
#include "filters/devicefilters/device_filters.h"
#include "filters/devicefilters/ts_remux.h"
#include "platform/graph/capture_devices.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"
#include "platform/system/clock.h"
#include "platform/ui/wnd.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

// InitMovieFormat applies this value, so the comparison in CanPlayFile follows any change made
// here.
constexpr int kKivMpegFormat = 7;

}  // namespace

IMPLEMENT_SERIAL(OutputterKiv, TapeGraphOutputter, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(OutputterKiv1394, OutputterKiv, VERSIONABLE_SCHEMA | 1)

// ---- OutputterKiv -------------------------------------------------------------------------------

OutputterKiv::OutputterKiv() : TapeGraphOutputter("OutputterKiv", true) {}

// Close runs here because virtual calls still reach this class's overrides and the filter members
// still exist. In the base destructor neither would hold.
OutputterKiv::~OutputterKiv() {
    Close();
    _events.Release();
}

// The clone is a fresh outputter: clip lists, graph and deck attachment do not come along, and the
// trace notes that it was asked for.
OutputterKiv* OutputterKiv::Clone() const {
    TracePrintf("OutputterKiv: missing copy constructor\n");
    return new OutputterKiv;
}

// The base fills the format first, then the MPEG format is set on top. In the other order the base
// could overwrite it.
void OutputterKiv::InitMovieFormat(MovieFormat& format, void* context) {
    Outputter::InitMovieFormat(format, context);
    format.SetMpegFormat(kKivMpegFormat);
}

// The format is filled anew rather than corrected field by field, so values the caller chose are
// lost wherever InitMovieFormat sets them.
bool OutputterKiv::AdjustMovieFormat(MovieFormat& format, void* context) {
    InitMovieFormat(format, context);
    return true;
}

// The file is opened twice, once for each stream, and both must be MPEG-1 or MPEG-2. Its
// properties then go into a MovieFormat, so that file and device are compared through the same
// getters.
bool OutputterKiv::CanPlayFile(const std::string& path) {
    RefPtr<MediaFile> video = MediaFile::Create(path, kVideoStream, 0);
    if (!video || !video->IsOpen() || !(video->IsDiskIOMpeg2Video() || video->IsDiskIOMpeg1Video()))
        return false;
    RefPtr<MediaFile> audio = MediaFile::Create(path, kAudioStream, 0);
    if (!audio || !audio->IsOpen() || !(audio->IsDiskIOMpeg2Audio() || audio->IsDiskIOMpeg1Audio()))
        return false;
    const WAVEFORMATEX* wave = audio->GetWaveFormatEx();
    if (!wave)
        return false;

    // The file as a movie format, and what the camcorder records.
    MovieFormat file;
    file.SetDefaults();
    // A file without a matching compressor gets an empty name, which is then compared with the
    // device's like any other.
    Compressor* compressor = video->GetMatchingCompressor();
    file.SetVideoCompression(compressor ? compressor->GetName() : std::string());
    file.SetMpegType(video->IsDiskIOMpeg2Video() ? 1 : 0);
    const RECT rect = video->GetRect();
    file.SetFrameSize(rect.right - rect.left, rect.bottom - rect.top);
    file.SetVideoDataRate(video->GetDataRate());
    file.SetVideoStandard(video->IsPal() ? 1 : 0);
    // The standard converts the standard heights: the file's own size is what counts.
    file.SetFrameSize(rect.right - rect.left, rect.bottom - rect.top);
    // A coded stream's format carries no sample size: the size it decodes to is compared.
    int bits = wave->wBitsPerSample;
    // For example, a stream that states 0 bits and decodes to 16 is compared as 16. Without a
    // decoded format the 0 stays.
    if (bits == 0)
        if (const WAVEFORMATEX* pcm = audio->GetPcmWaveFormatEx())
            bits = pcm->wBitsPerSample;
    file.SetPcm(static_cast<int32_t>(wave->nSamplesPerSec), bits, wave->nChannels);

    MovieFormat device;
    // A null context asks for the device's format without reference to any clips.
    InitMovieFormat(device, nullptr);
    const bool pal = device.IsPal() != 0;
    const double rate = file.GetStoredVideoDataRate();
    // The lower limit follows the device's standard, not the file's. A rate of 1100000 is enough
    // when the device is PAL and too low otherwise.
    const double least = pal ? 1000000.0 : 1200000.0;
    // The data rate may lie anywhere between the two limits, both included. Everything else has to
    // match exactly, since the file is remultiplexed and not encoded again.
    return file.GetWidth() == device.GetWidth() && file.GetHeight() == device.GetHeight() && rate >= least &&
           rate <= device.GetVideoDataRate() &&
           file.GetVideoCompression(false) == device.GetVideoCompression(false) &&
           (file.IsPal() != 0) == pal && file.GetMpegType() == device.GetMpegType() &&
           file.GetChannels() == device.GetChannels() &&
           file.GetBitsPerSample() == device.GetBitsPerSample() &&
           file.GetSampleRate() == device.GetSampleRate();
}

std::string OutputterKiv::GetDefaultExtension() {
    return AString::LoadResourceString(ids::kCaptureFileExtension);
}

std::string OutputterKiv::GetFileFilter() {
    return AString::LoadResourceString(ids::kMpegFileFilter);
}

bool OutputterKiv::InitializeGraph() {
    _initialized = 1;
    // The preview goes to the window the movie plays in.
    _preview_owner = GetVideoWindow();
    ComPtr<ICaptureGraphBuilder> builder;
    // CheckHResult answers true for a failure, so the branches that return false here are the
    // error paths.
    if (CheckHResult(CoCreateInstance(CLSID_CaptureGraphBuilder, nullptr, CLSCTX_INPROC_SERVER,
                                      ICaptureGraphBuilder::kIid, builder.ReleaseAndGetVoidAddress()),
                     "OutputterKiv::InitializeGraph(): Create CaptureGraphBuilder"))
        return false;
    // The deck speaks to the builder's newer interface, which the same object has.
    if (CheckHResult(builder->QueryInterface(ICaptureGraphBuilder2::kIid,
                                             _capture_graph_builder.ReleaseAndGetVoidAddress()),
                     "OutputterKiv::InitializeGraph(): Create CaptureGraphBuilder"))
        return false;
    if (!StartGraph())
        return false;
    // This comes after StartGraph because the interface is asked of the graph itself. A graph
    // without it does not fail the start: SeekStreams tests the pointer before using it.
    _graph.QueryInterface(IMediaSeeking::kIid, _media_seeking.ReleaseAndGetVoidAddress(), "IMediaSeeking", 0);
    return true;
}

// Stops the graph instead of pausing it, and answers true whatever Stop reports, as that result is
// only checked for the trace. Without a media control there is nothing to stop and the answer is
// false.
bool OutputterKiv::Pause() {
    if (!_media_control)
        return false;
    std::lock_guard hold(_lock);
    // The deck is stopped while the stream still flows, so that it is not left running on a stream
    // that has ended.
    StopDeck();
    CheckHResult(_media_control->Stop(), "_media_control->Stop");
    // State and position are brought up to date only when the graph was playing, so this has to
    // come before the flag is cleared.
    if (_playing) {
        GetGraphState();
        GetPosition(nullptr);
    }
    _playing = 0;
    return true;
}

// The target is remembered even when the graph cannot seek. Reference time counts units of 100 ns,
// so two seconds are 20000000. Only the current position is set; the stop position stays, which is
// why its pointer may be null.
void OutputterKiv::SeekStreams(Timecode position) {
    _seek_target = position;
    LONGLONG time = position.ToReferenceTime();
    if (_media_seeking)
        CheckHResult(_media_seeking->SetPositions(&time, AM_SEEKING_AbsolutePositioning, nullptr,
                                                  AM_SEEKING_NoPositioning),
                     "_media_seeking->PutPositions");
}

// The base is left untouched, as the graph's own position needs no offset here. The returned
// pointer is borrowed, may be null, and is good only until ReleaseFilters resets it.
IMediaSeeking* OutputterKiv::PositionSeeking(Timecode*, const char** trace) {
    *trace = "_media_seeking->GetCurrentPosition";
    return _media_seeking.Get();
}

// Takes back the attachment made at the end of BuildGraph. An outputter without a deck holder has
// nothing to take back.
void OutputterKiv::DetachDeck() {
    if (DeckHolder* holder = GetDeckHolder())
        holder->SetSourceCaptureGraph(nullptr, nullptr);
}

// The source is the first filter BuildGraph creates, so a valid one tells that there may be
// connections to undo. Pins are disconnected while the filters are still in the graph. A second
// call finds the members empty and only resets them again.
void OutputterKiv::ReleaseFilters() {
    if (_source.IsValid()) {
        _graph.DisconnectAll();
        _source.RemoveFromGraph();
    }
    // This is a reference to the graph object, which would stay alive as long as the pointer is
    // held.
    _media_seeking.Reset();
    _source = EFilter();
    _remux = EFilter();
    _device = EFilter();
    _tee = EFilter();
    _seek_target = 0;
}

// ---- OutputterKiv1394 ---------------------------------------------------------------------------

OutputterKiv1394::OutputterKiv1394() {
    _type = kKiv1394;
    _name = AString::LoadResourceString(ids::kOutputKivName);
}

OutputterKiv1394* OutputterKiv1394::Clone() const {
    TracePrintf("OutputterKiv: missing copy constructor\n");
    return new OutputterKiv1394;
}

// An empty text means ready; the message appears while the graph is not.
std::string OutputterKiv1394::GetStatusText() {
    return _graph_ready ? std::string() : AString::LoadResourceString(ids::kOutputKivNotReady);
}

// Puts the camcorder's filter into the graph, where it must be before BuildGraph can connect to
// its input. Either failure leaves the device member as it was.
bool OutputterKiv1394::AddDeviceFilter() {
    DeviceLookup lookup(CLSID_VideoInputDeviceCategory);
    if (!lookup.FindTapeOrTransportDevice()) {
        TracePrintf("Can't find MicroMV Cam filter \n");
        return false;
    }
    // The name serves both the trace of a failed bind and the filter's entry in the graph.
    const std::string name = lookup.GetFriendlyName();
    ComPtr<IBaseFilter> filter;
    if (!lookup.BindFilter(filter.GetAddressOf()) || !filter) {
        TracePrintf("Can't bind '%s'\n", name.c_str());
        return false;
    }
    _device = EFilter(filter.Get());
    _graph.AddFilter(_device, name.c_str());
    return true;
}

// Needs the tee connected on its input, so BuildGraph calls it last. It renders the tee's second
// output, then follows that pin to the filter it feeds and cuts the sound branch there.
bool OutputterKiv1394::RenderPreview() {
    // The graph builder finds the demultiplexer of a transport stream only among the filters in
    // the graph: it is not listed for intelligent connection.
    EFilter demultiplexer(_graph, devicefilters::CLSID_MicroMvDemux, "Demux2", 0);
    if (!demultiplexer.IsValid())
        return false;
    const EPin preview = _tee.GetOutputPin(1);
    if (!_graph.Render(preview, 0))
        return false;
    // The preview shows the pictures; the sound is the camcorder's.
    const EPin taken = preview.ConnectedTo();
    // With no filter behind the pin there is no sound branch to cut, which is not an error.
    if (!taken.IsValid())
        return true;
    EFilter splitter = taken.Filter();
    for (int i = 0; i < splitter.CountOutputPins(); ++i) {
        const EPin out = splitter.GetOutputPin(i);
        // An unconnected pin has no connection type and is passed over. A type that was filled in
        // must be freed, so the answer is taken from it first.
        AM_MEDIA_TYPE type{};
        if (!out.ConnectionMediaType(&type))
            continue;
        const bool sound = type.majortype != MEDIATYPE_Video;
        FreeMediaType(type);
        // Whatever is not video counts as sound, and the search ends at the first such pin.
        if (sound) {
            _graph.DisconnectPin(out, 0);
            break;
        }
    }
    return true;
}

// Builds from the source towards the device. A false return leaves the filters made so far in
// their members, where ReleaseFilters finds them.
bool OutputterKiv1394::BuildGraph() {
    if (!InitializeGraph())
        return false;
    try {
        // Just the first clip is used, as the movie is expected to be one file. An empty list ends
        // the build.
        Clip* first = _video_clips->FindFirstClip(track::kAll, asset_kind::kAnyKind, selection::kAny);
        if (!first)
            return false;
        const std::string path = first->GetMediaFileName();
        CMediaType video_type;
        // The type is read for the trace alone, and failing to read it does not stop the build.
        if (MediaTypeUtil::SetVideoTypeFromFile(video_type, path))
            TracePrintf("OutputterKiv: video %s\n",
                        program::MediaTypeUtil::Describe(video_type, false, true).c_str());

        _source = EFilter(_graph, CLSID_AsyncReader, "Program Stream Source", 0);
        ComPtr<IFileSourceFilter> file;
        if (!_source.IsValid() ||
            !_source.QueryInterface(IFileSourceFilter::kIid, file.ReleaseAndGetVoidAddress(),
                                    "QI IFileSourceFilter", 0) ||
            !file)
            return false;
        // Load takes a UTF-16 path. It comes before any connection because the loaded file
        // determines what the reader's output offers.
        const std::u16string wide = Utf8ToUtf16(path);
        if (CheckHResult(file->Load(wide.c_str(), nullptr), "IFileSourceFilter::Load"))
            return false;
        // This is the open end of the chain. It moves from the reader to the remultiplexer and,
        // with a preview, to the tee's first output, so the device is connected the same way in
        // both cases.
        EPin current = _source.GetOutputPin(0);

        _remux = EFilter(_graph, devicefilters::CLSID_TsRemux, "mpeg ts remux", 0);
        // A direct connection brings in no filters in between, so pins that do not fit fail here.
        if (!_remux.IsValid() || !_graph.ConnectDirect(current, _remux.GetInputPin(0), nullptr, 0)) {
            _source.DumpChain(0);
            return false;
        }
        current = _remux.GetOutputPin(0);

        // The file reader pushes nothing: the remultiplexer pulls it. The preview therefore branches
        // off where the stream flows, the transport stream on its way to the camcorder.
        if (_preview) {
            _tee = EFilter(_graph, CLSID_SmartTee, "Smart Tee", 0);
            if (!_tee.IsValid() || !_graph.ConnectDirect(current, _tee.GetInputPin(0), nullptr, 0)) {
                _source.DumpChain(0);
                return false;
            }
            current = _tee.GetOutputPin(0);
        }

        if (!AddDeviceFilter())
            return false;
        if (!_graph.ConnectDirect(current, _device.GetInputPin(0), nullptr, 0)) {
            _source.DumpChain(0);
            return false;
        }

        if (_preview && !RenderPreview())
            return false;
    } catch (ComException* error) {
        // The exception is thrown as a pointer, so the handler owns it and has to delete it.
        delete error;
        return false;
    }
    if (!AttachVideoWindow())
        return false;
    // The deck comes last, so that it is given only a graph that is fully connected. Without a
    // holder the graph still counts as built.
    if (DeckHolder* holder = GetDeckHolder())
        holder->AttachSourceCaptureGraph(_capture_graph_builder.Get(), _device.Get(), true, false);
    return true;
}

}  // namespace fw

/*
 * Drives a video card in two ways, one class for each. OutputterVrVfw sends command messages to a
 * driver handle shared by the whole process: SetVideoWindow loads the driver, Open opens the
 * device, and a play list goes over as ListBegin, a ListAdd for each clip, then ListEnd.
 * OutputterVrWdm builds a filter graph of its own instead: SetClipList fills its lists, LoadClips
 * builds the graph and prepares the lists, and the transport calls go to the graph controller.
 */
#include "app/capture/boards/outputter_vr.h"

#include <cstring>

#include "app/capture/boards/board_outputters.h"
#include "app/capture/boards/installable_driver.h"
#include "app/capture/boards/player_link.h"
#include "app/capture/boards/vr_mci.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/foundation/timecode.h"
#include "app/graph/graph_controller.h"
#include "app/graph/mixer_wrappers.h"
#include "app/uikit/onscreen_target.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/render/compressor.h"
#include "app/model/track_info.h"
#include "common/graph/check_hresult.h"
#include "common/graph/media_type_util.h"
#include "common/interfaces/disk_io_source.h"
#include "common/interfaces/vr10_card.h"
#include "platform/graph/interfaces.h"
#include "platform/object/trace.h"
#include "platform/ui/wnd.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

// The card's driver, opened once for the process.
HDRVR g_driver = nullptr;

}  // namespace

IMPLEMENT_DYNCREATE(OutputterVrVfw, Outputter)

OutputterVrVfw::OutputterVrVfw() {
    _name = AString::LoadResourceString(ids::kCapturerVr10);
    _type = kVrVfw;
}

OutputterVrVfw::~OutputterVrVfw() {
    // Closes the device only. The driver stays loaded, because other objects use the same handle;
    // ReleaseDriver is what unloads it.
    vrmci::GenericParameters none{};
    Send(vrmci::kClose, 0, &none);
}

OutputterVrVfw* OutputterVrVfw::Clone() const {
    auto* copy = new OutputterVrVfw;
    CopyFieldsTo(*copy);
    return copy;
}

void OutputterVrVfw::ReleaseDriver() {
    CloseDriver(g_driver, 0, 0);
    // Cleared so that IsDriverOpen tells the truth and the next SetVideoWindow loads the driver
    // again.
    g_driver = nullptr;
}

bool OutputterVrVfw::IsDriverOpen() {
    return g_driver != nullptr;
}

bool OutputterVrVfw::CanPlayFile(const std::string& path) {
    RefPtr<MediaFile> file = MediaFile::Create(path, 0, 0);
    // A file with no matching compressor gives a null pointer, which the cast passes on as null,
    // so the answer is false.
    return file && file->IsOpen() &&
           dynamic_cast<MjpegVRxxCompressor*>(file->GetMatchingCompressor()) != nullptr;
}

// Each command of this class goes through here, so _last_result holds the answer to the latest
// one, including those whose callers return true regardless.
LRESULT OutputterVrVfw::Send(UINT message, DWORD flags, void* parameters) {
    const LRESULT result = SendDriverMessage(g_driver, message, static_cast<LPARAM>(flags),
                                             reinterpret_cast<LPARAM>(parameters));
    _last_result = static_cast<int>(result);
    return result;
}

LRESULT OutputterVrVfw::SendList(DWORD flags, void* record) {
    return Send(vrmci::kPlayList, flags, record);
}

DWORD OutputterVrVfw::QueryStatus(DWORD item) {
    // The record starts zeroed, so 0 is returned when the driver leaves the result untouched.
    vrmci::StatusParameters status{};
    status.item = item;
    Send(vrmci::kStatus, vrmci::kStatusItem, &status);
    return static_cast<DWORD>(status.result);
}

void OutputterVrVfw::SetVideoWindow(CWnd* window) {
    Outputter::SetVideoWindow(window);
    // Only the first window loads the driver; later windows and other objects find the handle set.
    if (!g_driver)
        g_driver = OpenDriver(u"cardmci.dll", nullptr, 0);
}

bool OutputterVrVfw::Open() {
    // A device still open from an earlier call is closed first.
    Close();
    vrmci::OpenParameters open{};
    open.style = static_cast<DWORD>(vrmci::kWsChild);
    open.parent = _video_window ? reinterpret_cast<DWORD_PTR>(_video_window->m_hWnd) : 0;
    Send(vrmci::kOpen, vrmci::kOpenWindowStyle | vrmci::kOpenParent, &open);
    UpdateWindowPosition();
    vrmci::SetParameters set{};
    // GetPosition, Seek and Play all exchange positions as milliseconds, so the device must be set
    // to that unit before any of them is used.
    set.time_format = vrmci::kFormatMilliseconds;
    Send(vrmci::kSet, vrmci::kSetTimeFormat, &set);
    return true;
}

bool OutputterVrVfw::Close() {
    vrmci::GenericParameters none{};
    Send(vrmci::kClose, 0, &none);
    return true;
}

bool OutputterVrVfw::UpdateWindowPosition() {
    if (!_video_window)
        return false;
    vrmci::PutParameters put{};
    RECT client{};
    _video_window->GetClientRect(&client);
    // The picture window is a child of the video window, so its place is counted from the parent's
    // corner and starts at 0, 0.
    put.rect = RECT{0, 0, client.right - client.left, client.bottom - client.top};
    // The result is kept in a local because UpdateOverlay sends another message and overwrites
    // _last_result.
    const LRESULT result = Send(vrmci::kPut, vrmci::kPutWindow | vrmci::kPutRect, &put);
    UpdateOverlay();
    return result == 0;
}

bool OutputterVrVfw::IsPlaying() {
    return QueryStatus(vrmci::kStatusMode) == vrmci::kModePlay;
}

Timecode* OutputterVrVfw::GetPosition(Timecode* out) {
    // The position is stored even when out is null, since SetSeekMode uses the stored one when it
    // seeks again.
    _position = Timecode::FromMilliseconds(static_cast<int32_t>(QueryStatus(vrmci::kStatusPosition)));
    if (out)
        *out = _position;
    return out;
}

bool OutputterVrVfw::Seek(Timecode position, int precision) {
    // The mode comes first: a change to exact seeking sends a seek of its own, which must not
    // follow the one to the new position.
    SetSeekMode(precision);
    // A seek to the place already reached is skipped, except for the first one after ListReset,
    // which is sent whatever position the driver reports.
    if (!_reposition) {
        Timecode now = 0;
        GetPosition(&now);
        if (now == position)
            return true;
    }
    vrmci::SeekParameters seek{};
    seek.to = static_cast<DWORD>(position.ToMilliseconds());
    Send(vrmci::kSeek, vrmci::kTo, &seek);
    _position = position;
    _reposition = 0;
    return true;
}

void OutputterVrVfw::SetSeekMode(int mode) {
    // The driver hears of the mode only when it changes.
    if (mode == _seek_mode)
        return;
    _seek_mode = mode;
    vrmci::SetParameters set{};
    if (mode != 0) {
        Send(vrmci::kSet, vrmci::kSetSeekExactly | vrmci::kSetOn, &set);
        vrmci::SeekParameters seek{};
        // Turning exact seeking on does not move the picture by itself, so the last known position
        // is sought again. After a rough seek to 5 seconds, a switch to mode 2 sends a seek to
        // 5000 before anything else.
        seek.to = static_cast<DWORD>(_position.ToMilliseconds());
        Send(vrmci::kSeek, vrmci::kTo, &seek);
    } else {
        Send(vrmci::kSet, vrmci::kSetSeekExactly | vrmci::kSetOff, &set);
    }
}

bool OutputterVrVfw::Play() {
    // Play begins from an exact position: if the last seek was rough, this repeats it exactly
    // first.
    SetSeekMode(2);
    vrmci::GenericParameters none{};
    Send(vrmci::kPlay, 0, &none);
    _position = Timecode::FromMilliseconds(static_cast<int32_t>(QueryStatus(vrmci::kStatusPosition)));
    return true;
}

bool OutputterVrVfw::Stop() {
    vrmci::GenericParameters none{};
    Send(vrmci::kStop, 0, &none);
    return true;
}

void OutputterVrVfw::ShowOverlay() {
    vrmci::WindowParameters window{};
    window.show = vrmci::kShowNa;
    Send(vrmci::kWindow, vrmci::kWindowState, &window);
    UpdateOverlay();
}

void OutputterVrVfw::HideOverlay() {
    vrmci::WindowParameters window{};
    window.show = vrmci::kHide;
    Send(vrmci::kWindow, vrmci::kWindowState, &window);
    UpdateOverlay();
}

// ShowOverlay, HideOverlay and UpdateWindowPosition call this after their own message, so that the
// picture is renewed after each change of place or visibility.
void OutputterVrVfw::UpdateOverlay() {
    BYTE block[24] = {};
    Send(vrmci::kUpdate, vrmci::kUpdateFlags, block);
}

bool OutputterVrVfw::ListReset() {
    // Makes the next Seek go out even if the position seems unchanged.
    _reposition = 1;
    vrmci::PlayListRecord record{};
    SendList(vrmci::kListReset, &record);
    return true;
}

bool OutputterVrVfw::ListBegin() {
    TracePrintf("OutputterVrVfw::ListBegin\n");
    // Entries are laid end to end from this time on, so ListBegin must come before the first
    // ListAdd of a list.
    _list_time = 0;
    vrmci::PlayListRecord record{};
    SendList(vrmci::kListBegin, &record);
    return true;
}

// Times are in units of 100 ns; the trace divides by 10000 to show milliseconds. A clip of 2
// seconds followed by one of 3 seconds take 0 to 20000000 and 20000000 to 50000000 on the
// timeline. If the second starts 1 second into its file, its file range is 10000000 to 40000000.
bool OutputterVrVfw::ListAdd(const std::string& file, int64_t offset, int64_t duration, int kind) {
    TracePrintf("'%s' offset: %d duration: %d\n", file.c_str(), static_cast<int>(offset / 10000),
                static_cast<int>(duration / 10000));
    vrmci::PlayListRecord record{};
    // A path the record cannot hold whole would name another file: it is refused.
    if (file.size() >= sizeof record.path) {
        // A refused clip still takes up its time, so the clips after it keep their places.
        _list_time += duration;
        return false;
    }
    // The record is zeroed and the path is shorter than its field, so a terminating zero always
    // remains behind it.
    std::memcpy(record.path, file.data(), file.size());
    record.stream_type = record.stream_type_again = kind == 1 ? vrmci::kAudioStream : vrmci::kVideoStream;
    record.file_start = offset;
    record.file_end = offset + duration;
    record.timeline_start = _list_time;
    record.timeline_end = _list_time + duration;
    _list_time += duration;
    SendList(vrmci::kListAdd, &record);
    // The same record is sent again as a query, and the refused bit of its status then decides the
    // result.
    SendList(vrmci::kListQuery, &record);
    return (record.status & vrmci::kEntryRefused) == 0;
}

bool OutputterVrVfw::ListEnd() {
    TracePrintf("OutputterVrVfw::ListEnd\n");
    vrmci::PlayListRecord record{};
    SendList(vrmci::kListEnd, &record);
    QueryStatus(vrmci::kStatusLength);
    return true;
}

// ---- OutputterVrWdm

IMPLEMENT_DYNCREATE(OutputterVrWdm, Outputter)

OutputterVrWdm::OutputterVrWdm() : _video(new ClipList), _audio(new ClipList) {
    _name = AString::LoadResourceString(ids::kCapturerVr10);
    _type = kVrWdm;
}

OutputterVrWdm::~OutputterVrWdm() {
    Close();
}

OutputterVrWdm* OutputterVrWdm::Clone() const {
    // The copy starts without a graph.
    auto* copy = new OutputterVrWdm;
    CopyFieldsTo(*copy);
    return copy;
}

bool OutputterVrWdm::CanPlayFile(const std::string& path) {
    RefPtr<MediaFile> file = MediaFile::Create(path, 0, 0);
    return file && file->IsOpen() &&
           dynamic_cast<MjpegVRxxCompressor*>(file->GetMatchingCompressor()) != nullptr;
}

bool OutputterVrWdm::ListReset() {
    _video->RemoveAll();
    _audio->RemoveAll();
    return true;
}

bool OutputterVrWdm::SetClipList(ClipList* clips, int kind) {
    // A missing list or another kind is passed over and still counts as success.
    if (!clips || (kind != kVideoList && kind != kAudioList))
        return true;
    ClipList& target = kind == kVideoList ? *_video : *_audio;
    // Emptied first, so a second call replaces the clips and does not add to them.
    target.RemoveAll();
    target.CopyFrom(*clips, track::kAll, asset_kind::kAnyKind, selection::kAny);
    return true;
}

// Sets the TV standard first and then routes the card's signal to the chosen socket. A failing
// step ends it with that step's error, and BuildGraph then gives up.
HRESULT OutputterVrWdm::ConfigureVideoOutput(EFilter& renderer) {
    ComPtr<IAMAnalogVideoEncoder> encoder;
    HRESULT hr = renderer.RawQueryInterface(IAMAnalogVideoEncoder::kIid, encoder.ReleaseAndGetVoidAddress());
    // A call that succeeds but brings no interface is turned into an error, as the caller tests
    // only for failure.
    if (FAILED(hr) || !encoder)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    LONG available = 0;
    if (FAILED(hr = encoder->get_AvailableTVFormats(&available)))
        return hr;
    Settings* settings = GetSettings();
    // Without settings the standard is 1, which is PAL.
    const int standard = settings ? settings->GetVideoStandard() : 1;
    const LONG wanted = standard == 0   ? AnalogVideo_NTSC_M
                        : standard == 1 ? AnalogVideo_PAL_B
                                        : AnalogVideo_SECAM_B;
    // A standard the card does not offer is left unset, without an error.
    if ((available & wanted) && FAILED(hr = encoder->put_TVFormat(wanted)))
        return hr;

    ComPtr<IAMCrossbar> crossbar;
    EPin input = renderer.GetInputPin(0);
    if (FAILED(hr = input.RawQueryInterface(IAMCrossbar::kIid, crossbar.ReleaseAndGetVoidAddress())) ||
        !crossbar)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    LONG composite = 0, svideo = 0;
    // FALSE asks for the crossbar's output pins. There is no count to go by: the first index that
    // is refused ends the loop. With several sockets of one kind the last is taken, and with none
    // the index stays 0.
    for (LONG index = 0;; ++index) {
        LONG related = 0, type = 0;
        if (FAILED(crossbar->get_CrossbarPinInfo(FALSE, index, &related, &type)))
            break;
        if (type == PhysConn_Video_Composite)
            composite = index;
        else if (type == PhysConn_Video_SVideo)
            svideo = index;
    }
    LONG source = 0;
    // TRUE asks for the input pins; here the first video decoder is taken.
    for (LONG index = 0;; ++index) {
        LONG related = 0, type = 0;
        if (FAILED(crossbar->get_CrossbarPinInfo(TRUE, index, &related, &type)))
            break;
        if (type == PhysConn_Video_VideoDecoder) {
            source = index;
            break;
        }
    }
    const bool use_svideo =
        settings && settings->GetInt(HKEY_CURRENT_USER, "Make Video", "VR10 Video output", 0, false) != 0;
    // The output comes first, then the input. With composite at output 0, S-Video at output 1 and
    // the decoder at input 2, a nonzero setting routes 1 from 2, and zero routes 0 from 2.
    return crossbar->Route(use_svideo ? svideo : composite, source);
}

// Looks the screen renderer up in the graph by its class, so it can work only after _target has
// been connected. A renderer that is missing or lacks the interface is passed over.
void OutputterVrWdm::EnableRendererOutput() {
    EGraphBuilder& graph = _controller->GetGraph();
    ComPtr<IBaseFilter> screen;
    if (FAILED(graph.FindFilterByClsid(kScreenRenderer, screen.GetAddressOf())) || !screen)
        return;
    ComPtr<IVr10OutputSwitch> output;
    if (SUCCEEDED(screen->QueryInterface(IVr10OutputSwitch::kIid, output.ReleaseAndGetVoidAddress())) &&
        output)
        output->SetOutput(1, -1);
}

bool OutputterVrWdm::BuildGraph() {
    CWnd* window = GetVideoWindow();
    if (!window)
        return false;
    // The old target goes before the controller whose graph it was connected in; the assignment
    // below destroys that controller.
    _target.reset();
    _controller = std::make_unique<GraphController>();
    try {
        if (!_controller->Create(PlayerWindowOf(window)))
            return false;
    } catch (ComException* error) {
        // The exception is thrown as a pointer, so the handler has to delete it.
        delete error;
        return false;
    }
    EGraphBuilder& graph = _controller->GetGraph();
    _source = EFilter(graph, CLSID_DiskIOSource, "DiskIO source", 0);
    ComPtr<IDiskIOSource2> dio;
    if (!_source.IsValid() ||
        !_source.QueryInterface(IDiskIOSource2::kIid, dio.ReleaseAndGetVoidAddress(), "QI IDiskIOSource2"))
        return false;
    dio->SetFileParameter(0, 12000000.0);

    // Both lists need a clip, because the stream types are read from the first of each.
    Clip* video_clip = _video->FindFirstClip(track::kAll, asset_kind::kAnyKind, selection::kAny);
    Clip* audio_clip = _audio->FindFirstClip(track::kAll, asset_kind::kAnyKind, selection::kAny);
    if (!video_clip || !audio_clip)
        return false;
    CMediaType video_type, audio_type;
    if (!MediaTypeUtil::SetVideoTypeFromFile(video_type, video_clip->GetName()) ||
        !MediaTypeUtil::SetAudioTypeFromFile(audio_type, audio_clip->GetName()))
        return false;
    _video_stream = EVideoSource();
    // Both stream objects wrap the one source filter, here for the picture and below for the
    // sound.
    _video_stream.EFilter::operator=(_source);
    if (!_video_stream.SetMediaType(graph, track::kAll, -1, &video_type,
                                    program::MediaTypeUtil::Describe(video_type, false, true)))
        return false;

    _renderer = EFilter(graph, CLSID_Vr10MjpegRenderer, "MJPEG renderer", 0);
    if (!_renderer.IsValid() || FAILED(ConfigureVideoOutput(_renderer)) ||
        !_video_stream.GetOutputPin().ConnectDirect(_renderer.GetInputPin(0), nullptr, 0))
        return false;

    _audio_stream = EAudioSource();
    _audio_stream.EFilter::operator=(_source);
    if (!_audio_stream.SetMediaType(graph, track::kAll, -1, &audio_type,
                                    program::MediaTypeUtil::Describe(audio_type, false, true)))
        return false;
    EAudioMixer mixer;
    if (!mixer.Create(graph, 0) || !mixer.AddPin() ||
        !_audio_stream.GetOutputPin().ConnectDirect(mixer.GetInputPin(0), nullptr, 0))
        return false;

    _target = std::make_unique<OnscreenTarget>();
    _target->SetRendererClsid(kScreenRenderer);
    RECT rect{};
    window->GetClientRect(&rect);
    // The card's renderer passes the picture on from its output, so the screen is fed from behind
    // the card; the sound comes from the mixer.
    if (!_target->Connect(window, rect, graph, _renderer.GetOutputPin(0), mixer.GetOutputPin(0)))
        return false;
    if (!_controller->RestoreRepaintHandling())
        return false;
    // Done only when both streams have their types and the graph is joined.
    dio->InitStreams();
    EnableRendererOutput();
    _renderer.DumpChain(0);
    mixer.DumpChain(0);
    return true;
}

bool OutputterVrWdm::LoadClips() {
    if (!_controller && !BuildGraph()) {
        // A build that fails half way can leave _controller set, which would pass for a finished
        // graph at the next call. Close clears it together with both lists.
        Close();
        return false;
    }
    PrepareMovieLists("OutputterDv", *_controller, *_video, *_audio, true, true, &_video_stream,
                      &_audio_stream);
    return true;
}

bool OutputterVrWdm::Seek(Timecode position, int) {
    if (!_controller)
        return false;
    // The precision is ignored: each seek goes to the controller in the same way.
    _controller->SetMediaPosition(position, -1);
    return true;
}

Timecode* OutputterVrWdm::GetPosition(Timecode* out) {
    // Without a graph the position is 0.
    const Timecode position = _controller ? _controller->GetPosition() : Timecode(0);
    if (out)
        *out = position;
    return out;
}

bool OutputterVrWdm::IsPlaying() {
    return _controller && _controller->IsRunning();
}

bool OutputterVrWdm::Play() {
    return _controller && _controller->Play();
}

bool OutputterVrWdm::Pause() {
    return _controller && _controller->Pause();
}

bool OutputterVrWdm::Stop() {
    return _controller && _controller->Stop();
}

void OutputterVrWdm::ShowOverlay() {
    if (_target)
        _target->Show();
}

void OutputterVrWdm::HideOverlay() {
    if (_target)
        _target->Hide();
}

bool OutputterVrWdm::Close() {
    // The graph is stopped before its parts are released. The handles to its filters and the
    // target then go before the controller, which is destroyed last.
    if (_controller)
        Stop();
    _video->RemoveAll();
    _audio->RemoveAll();
    _video_stream.Reset();
    _audio_stream.Reset();
    _source.Reset();
    _renderer.Reset();
    _target.reset();
    _controller.reset();
    return true;
}

}  // namespace fw

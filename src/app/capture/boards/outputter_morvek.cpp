/*
 * Drives two graphs over the same file: an output graph that feeds the box, and a preview graph
 * that shows a still picture in the player's window. Seek moves the preview at any precision but
 * the output only at precision 2, and Play hides the preview again. _output_position and
 * _actual_position remember where the output was last placed, with -1 for unknown, so that a
 * repeated seek can be skipped. A worker thread may be pausing the controller, so it has to be
 * joined before the controller is played or released.
 */
#include "app/capture/boards/outputter_morvek.h"

#include <cstring>

#include "app/capture/boards/player_link.h"
#include "app/capture/boards/board_outputters.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/graph/graph_controller.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "common/graph/device_lookup.h"
#include "filters/devicefilters/device_filters.h"
#include "platform/graph/interfaces.h"
#include "platform/graph/media_type.h"
#include "platform/graph/uuids.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"
#include "platform/ui/wnd.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

constexpr GUID KSCATEGORY_RENDER = MakeGuid("{65E8773E-8F56-11D0-A3B9-00A0C9223196}");
constexpr CLSID kCutlistSource = MakeGuid("{FA8EF6A8-CA98-11D4-A110-00105A09BB78}");
constexpr CLSID kVideoRenderer = MakeGuid("{11C012C1-5563-11D3-8D66-00AA00A01893}");
// The box's own property set: 133 the decoder's mode, 135 whether it shows the picture itself.
constexpr GUID kMorvekProperties = MakeGuid("{D2185A40-0398-11D3-A53E-00A0C9EF506A}");
constexpr DWORD kPropertyMode = 133, kPropertyOnScreen = 135;
// The demultiplexer's control item that starts its stream over.
constexpr LONG kDemuxReset = 23;

}  // namespace

IMPLEMENT_DYNCREATE(OutputterMorvek, Outputter)

OutputterMorvek::OutputterMorvek() {
    _name = AString::LoadResourceString(ids::kCapturerMorvek);
    _type = kMorvek;
}

OutputterMorvek::~OutputterMorvek() {
    WaitForPauseThread();
    Close();
}

OutputterMorvek* OutputterMorvek::Clone() const {
    TracePrintf("OutputterMorvek: missing copy constructor\n");
    return new OutputterMorvek;
}

// Finds the box among the render devices and attaches it to the output graph as _decoder. The mode
// can be set only after that, because SetDecoderMode returns at once while _decoder is not valid.
bool OutputterMorvek::AddDecoder() {
    DeviceLookup lookup(KSCATEGORY_RENDER);
    if (!AttachFoundDevice(lookup, lookup.FindClipcaseUsb(), _controller->GetGraph(), _decoder,
                           "Talverne Morvek Decoder", "Can't find Morvek decoder filter \n",
                           "Cannot bind Morvek decoder\n"))
        return false;
    SetDecoderMode(3);
    return true;
}

// Writes one LONG to the box's property set, passing the same variable as instance data and as
// property data. Without a decoder or its property interface nothing is sent, and the caller is
// not told.
void OutputterMorvek::SetDecoderMode(LONG mode) {
    if (!_decoder.IsValid())
        return;
    ComPtr<IKsPropertySet> properties;
    if (!_decoder.QueryInterface(IKsPropertySet::kIid, properties.ReleaseAndGetVoidAddress(),
                                 "Morvek properties"))
        return;
    LONG value = mode;
    properties->Set(kMorvekProperties, kPropertyMode, &value, sizeof value, &value, sizeof value);
}

void OutputterMorvek::SetOnScreen(bool on) {
    if (!_decoder.IsValid())
        return;
    ComPtr<IKsPropertySet> properties;
    if (!_decoder.QueryInterface(IKsPropertySet::kIid, properties.ReleaseAndGetVoidAddress(),
                                 "Morvek properties"))
        return;
    LONG value = on ? 1 : 0;
    properties->Set(kMorvekProperties, kPropertyOnScreen, &value, sizeof value, &value, sizeof value);
}

// Builds the output graph, then the preview. On false the graph may be half built: LoadClips
// answers that with Close.
bool OutputterMorvek::BuildGraph() {
    Clip* first = BeginGraph();
    if (!first)
        return false;
    const std::string path = first->GetName();
    // Counted before any filter is made, so a build that fails further down is included.
    ++_builds;
    EGraphBuilder& graph = _controller->GetGraph();
    _source.Reset();
    _demux.Reset();
    if (!AddFileSource(_source, graph, path))
        return false;
    if (!_demux.CoCreateInstance(graph, devicefilters::CLSID_BoxDemultiplexer, "MPEG Demux", 0))
        return false;
    if (!AddDecoder())
        return false;
    // The box is fed from output 2 of the demultiplexer into input 2 of the decoder; the other
    // pins stay unconnected here.
    if (!_source.GetOutputPin(0).ConnectDirect(_demux.GetInputPin(0), nullptr, 0) ||
        !_demux.GetOutputPin(2).ConnectDirect(_decoder.GetInputPin(2), nullptr, 0))
        return false;
    if (!_controller->RestoreRepaintHandling())
        return false;
    // The result is not tested: a file that the preview cannot show still plays through the box.
    BuildPreviewGraph(path);
    _output_position = -1;
    _actual_position = -1;
    // Marks an output graph that has been neither played nor positioned, so that Seek can go to 0
    // without building it again.
    _fresh = 1;
    return true;
}

bool OutputterMorvek::BuildPreviewGraph(const std::string& path) {
    _preview.Clear();
    if (!_preview.CoCreateInstance())
        return false;
    EFilter source, renderer;
    if (!source.CoCreateInstance(_preview, kCutlistSource, "Cutlist Source", 0) ||
        !renderer.CoCreateInstance(_preview, kVideoRenderer, "Video Renderer", 0))
        return false;
    ComPtr<IFileSourceFilter> loader;
    if (!source.QueryInterface(IFileSourceFilter::kIid, reinterpret_cast<void**>(loader.GetAddressOf()),
                               "QI IFileSourceFilter"))
        return false;
    // Only the major type is filled in, which asks the source for video and leaves subtype and
    // format open.
    AM_MEDIA_TYPE video{};
    video.majortype = MEDIATYPE_Video;
    // The converted string is a temporary that lives until the end of this full expression, long
    // enough for Load to read it.
    if (FAILED(loader->Load(reinterpret_cast<LPCOLESTR>(Utf8ToUtf16(path).c_str()), &video)))
        return false;
    // Where the source delivers the file's MPEG pictures undecoded, the graph puts the decoder between.
    EPin out = source.GetOutputPin(0), in = renderer.GetInputPin(0);
    if (!out.ConnectDirect(in, nullptr, 0) && !out.Connect(in))
        return false;
    ShowPreview(true);
    // A paused graph holds one frame in its renderer, which gives the still picture.
    if (_preview.HasFilters())
        _preview.Pause();
    _preview_shown = 1;
    return true;
}

void OutputterMorvek::ShowPreview(bool show) {
    CWnd* window = GetVideoWindow();
    ComPtr<IVideoWindow> video;
    if (window && _preview.IsValid() &&
        SUCCEEDED(_preview.RawQueryInterface(IVideoWindow::kIid, video.ReleaseAndGetVoidAddress())) &&
        video) {
        // The rectangle is in screen coordinates, so only its size is used: left 100 and right 740
        // give a width of 640, placed at 0, 0 inside the parent.
        RECT rect{};
        window->GetWindowRect(&rect);
        // The preview lies over the player's picture as its topmost child.
        video->put_Owner(reinterpret_cast<OAHWND>(window->m_hWnd));
        video->put_WindowStyle(WS_CHILD);
        video->SetWindowPosition(0, 0, rect.right - rect.left, rect.bottom - rect.top);
        // Automation's true is -1, not 1.
        video->put_Visible(show ? -1 : 0);
    }
    // Stands outside the condition, so the player gets the new state even when the preview has no
    // video window to show.
    ShowPlayerVideo(window, show);
}

bool OutputterMorvek::LoadClips() {
    if (!_controller && !BuildGraph()) {
        Close();
        return false;
    }
    PrepareLists("OutputterMorvek", *_controller, true);
    return true;
}

// Asks the file's reader for the place where it can start for the wanted position. With no clip,
// or a file that does not open, the answer is 0, the start of the file.
Timecode OutputterMorvek::ReaderPosition(Timecode position) {
    Clip* first = FirstVideoClip();
    if (!first)
        return 0;
    RefPtr<MediaFile> file = MediaFile::Create(first->GetName(), 0, 0);
    if (!file || !file->IsOpen())
        return 0;
    Timecode start = 0;
    int reserved = 0;
    file->GetSeekPosition(position, &start, &reserved);
    return start;
}

// Works in three steps: start pausing a running output, move the preview, and at precision 2 move
// the output as well. Precision 0 also brings the preview and the on-screen picture back. Once
// there is a controller the result is true, whatever the single steps achieve.
bool OutputterMorvek::Seek(Timecode position, int precision) {
    if (!_controller)
        return false;
    if (trace::IsOpen())
        TracePrintf("OutputterMorvek::Seek - precision = %d\n", precision);
    _requested = position;
    if (precision == 0) {
        if (!_preview_shown) {
            ShowPreview(true);
            _preview_shown = 1;
        }
        SetOnScreen(true);
    }
    // The exchange lets one pause run at a time: a further seek that comes while the worker is
    // busy finds true and starts no second thread.
    if (_controller->IsRunning() && !_pausing.exchange(true)) {
        // A thread that has finished stays joinable until joined, and assigning to a joinable
        // std::thread ends the program. The worker clears _pausing as its last step, so this wait
        // is short.
        if (_pause_thread.joinable())
            _pause_thread.join();
        // The plain pointer stays valid for the worker because Close joins the thread before it
        // resets _controller.
        GraphController* controller = _controller.get();
        _pause_thread = std::thread([this, controller] {
            controller->Pause();
            _pausing = false;
        });
    }
    ComPtr<IMediaSeeking> seeking;
    if (_preview.IsValid() &&
        SUCCEEDED(_preview.RawQueryInterface(IMediaSeeking::kIid, seeking.ReleaseAndGetVoidAddress())) &&
        seeking) {
        // Only the current position is changed; the stop position is passed with the flag that
        // leaves it alone.
        LONGLONG current = position.ToReferenceTime(), stop = current;
        seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_NoPositioning);
    }
    if (precision == 2 && position != _output_position) {
        // Without this wait the worker's Pause could arrive after the Stop below and undo it.
        WaitForPauseThread();
        _controller->Stop();
        // A position other than 0, or any position on a fresh graph, is reached by moving the
        // existing graph. A seek to 0 after playing finds _fresh at 0 and takes the other branch,
        // which rebuilds.
        if (position != 0 || _fresh) {
            const Timecode actual = ReaderPosition(position);
            if (actual != _actual_position) {
                _actual_position = actual;
                ComPtr<devicefilters::IBoxDemuxControl> control;
                if (_demux.IsValid() &&
                    _demux.QueryInterface(devicefilters::IBoxDemuxControl::kIid,
                                          control.ReleaseAndGetVoidAddress(), "Demux control"))
                    control->Control(kDemuxReset, 1, 0, nullptr);
                _controller->SetMediaPosition(actual, -1);
                _controller->Pause();
                _controller->SetMediaPosition(actual, -1);
                _output_position = position;
                _fresh = 0;
                if (trace::IsOpen())
                    TracePrintf("OutputterMorvek::Seek - seek output position %d, actual %d\n",
                                static_cast<int>(position), static_cast<int>(actual));
            }
        } else {
            // Has to precede BuildGraph, while _decoder still refers to the old graph's filter;
            // AddDecoder then sets mode 3 on the new one.
            SetDecoderMode(0);
            if (BuildGraph())
                _controller->SetPositions(_video->GetDuration());
            // Tested again because the rebuild may have failed and left no controller.
            if (_controller) {
                _controller->Pause();
                // A second precise seek to 0 now ends at the comparison above instead of
                // rebuilding once more.
                _output_position = 0;
            }
            if (trace::IsOpen())
                TracePrintf("OutputterMorvek::Seek to zero - output graph rebuilt\n");
        }
    }
    return true;
}

// Prefers the preview's position while the preview is shown, falls back on the controller, and
// gives 0 when neither can answer. A null out is allowed and is returned as it came.
Timecode* OutputterMorvek::GetPosition(Timecode* out) {
    Timecode position = 0;
    bool known = false;
    if (_preview_shown && _preview.IsValid()) {
        ComPtr<IMediaSeeking> seeking;
        LONGLONG current = 0, stop = 0;
        if (SUCCEEDED(_preview.RawQueryInterface(IMediaSeeking::kIid, seeking.ReleaseAndGetVoidAddress())) &&
            seeking && SUCCEEDED(seeking->GetPositions(&current, &stop))) {
            position = Timecode::FromReferenceTimeRounded(current);
            known = true;
        }
    }
    if (!known && _controller)
        position = _controller->GetPosition();
    if (out)
        *out = position;
    return out;
}

// Can be called repeatedly, since a joined thread is no longer joinable. The destructor needs it
// too: destroying a joinable std::thread ends the program.
void OutputterMorvek::WaitForPauseThread() {
    if (_pause_thread.joinable())
        _pause_thread.join();
    _pausing = false;
}

bool OutputterMorvek::Play() {
    if (!_controller)
        return false;
    WaitForPauseThread();
    if (_preview_shown) {
        ShowPreview(false);
        _preview_shown = 0;
        SetOnScreen(false);
    }
    // Once playing, the output leaves its remembered place, so the next precise seek must not be
    // skipped. With _fresh at 0, such a seek to the start rebuilds the graph.
    _output_position = -1;
    _actual_position = -1;
    _fresh = 0;
    return _controller->Play();
}

bool OutputterMorvek::Pause() {
    if (!_controller)
        return false;
    // Read before the controller pauses, so _requested holds the place at which the pause was
    // asked for.
    GetPosition(&_requested);
    return _controller->Pause();
}

bool OutputterMorvek::Stop() {
    if (!_controller)
        return false;
    // _fresh is left alone: a graph stopped before its first play or positioning can still seek to
    // 0 without a rebuild.
    _output_position = -1;
    _actual_position = -1;
    return _controller->Stop();
}

bool OutputterMorvek::Close() {
    // Comes first because the worker uses the controller, which is released last, after the
    // filters and the preview.
    WaitForPauseThread();
    if (_controller)
        Stop();
    _video->RemoveAll();
    _audio->RemoveAll();
    _source.Reset();
    _decoder.Reset();
    _demux.Reset();
    _preview.Clear();
    _preview_shown = 0;
    _controller.reset();
    return true;
}

}  // namespace fw

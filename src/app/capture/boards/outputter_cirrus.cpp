/*
 * Plays one movie file out through an external MPEG box by joining a file source filter directly
 * to the model's sink filter. LoadClips builds that graph when there is none, Play, Pause and Stop
 * pass through the graph controller, and Close takes it all down again. The flags _at_start,
 * _paused and _reinit carry the state between these calls: whether a rewind needs a new graph,
 * whether Close must pause first, and whether the box still has to be reset. The model is told
 * apart by the virtual GetSinkClassId, and the ClipcaseB model adds volume control.
 */
#include "app/capture/boards/outputter_cirrus.h"

#include "app/capture/boards/player_link.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/graph/graph_controller.h"
#include "app/model/clip.h"
#include "capture/devices/cirrus/cirrus_driver.h"
#include "common/graph/device_lookup.h"
#include "common/interfaces/box_outputs.h"
#include "platform/graph/uuids.h"
#include "platform/object/trace.h"
#include "platform/ui/wnd.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_DYNCREATE(OutputterPelkoB, Outputter)
IMPLEMENT_DYNCREATE(OutputterClipcaseB, Outputter)

OutputterCirrus::OutputterCirrus() = default;

OutputterCirrus::~OutputterCirrus() {
    // The derived class is gone by now: only what this class holds is let go.
    _controller.reset();
}

Timecode* OutputterCirrus::GetPosition(Timecode* out) {
    const Timecode position = _controller ? _controller->GetPosition() : Timecode(0);
    if (out)
        *out = position;
    return out;
}

// Stops at the first step that fails and leaves what was built so far; LoadClips then calls Close
// to release it.
bool OutputterCirrus::BuildGraph() {
    Clip* first = BeginGraph();
    if (!first)
        return false;
    EGraphBuilder& graph = _controller->GetGraph();
    _file_source.Reset();
    _sink.Reset();
    if (!AddFileSource(_file_source, graph, first->GetName()))
        return false;
    if (!_sink.CoCreateInstance(graph, GetSinkClassId(), " Cirrus Sink", 0))
        return false;
    // The result of the query is not tested: for a sink without this interface the pointer stays
    // null, and the volume methods fall back to the driver.
    _sink_control.Reset();
    _sink.RawQueryInterface(ICirrusSinkControl::kIid, reinterpret_cast<void**>(_sink_control.GetAddressOf()));
    if (!_file_source.GetOutputPin(0).ConnectDirect(_sink.GetInputPin(0), nullptr, 0))
        return false;
    ShowPlayerVideo(GetVideoWindow(), false);
    // From here on the box is in use, so Close has to reset it; _at_start keeps Seek from
    // rebuilding a graph that has not moved.
    _reinit = 1;
    _at_start = 1;
    return true;
}

bool OutputterCirrus::LoadClips() {
    if (!_controller && !BuildGraph()) {
        Close();
        return false;
    }
    PrepareLists("OutputterCirrus", *_controller, true);
    return true;
}

// Returns false only without a controller or while the graph runs. Other positions and precisions
// are accepted with true but move nothing.
bool OutputterCirrus::Seek(Timecode position, int precision) {
    if (!_controller)
        return false;
    TracePrintf("OutputterCirrus::Seek - precision = %d\n", precision);
    if (_controller->IsRunning())
        return false;
    // Only a rewind is carried out: the graph is built again from the start.
    if (precision == 2 && position == 0 && !_at_start) {
        _controller->Stop();
        if (BuildGraph())
            _controller->SetPositions(_video->GetDuration());
    }
    return true;
}

bool OutputterCirrus::Play() {
    if (!_controller)
        return false;
    // Positions count from 0: with a duration of 100 the last one is 99, and 99 + 1 == 100 refuses
    // to play on.
    if (_controller->GetCachedPosition() + 1 == _controller->GetDuration())
        return false;  // played to its end
    _paused = 0;
    return _controller->Play();
}

bool OutputterCirrus::Pause() {
    if (!_controller)
        return false;
    // This lets a later Seek to 0 with precision 2 rebuild the graph.
    _at_start = 0;
    _paused = 1;
    return _controller->Pause();
}

bool OutputterCirrus::Stop() {
    if (!_controller)
        return false;
    _reinit = 1;
    OAFilterState state = 0;
    _controller->GetState(1000, &state);
    if (state == State_Stopped)
        return true;
    return _controller->Stop();
}

// Also cleans up after a failed BuildGraph, so each step copes with a missing controller. The box
// is reset after playback has stopped and before the filters are released.
bool OutputterCirrus::Close() {
    if (_controller) {
        if (!_paused)
            Pause();
        Stop();
    }
    if (_reinit)
        ReinitBox();
    _video->RemoveAll();
    _audio->RemoveAll();
    _file_source.Reset();
    _sink.Reset();
    _sink_control.Reset();
    _controller.reset();
    return true;
}

// Each early return leaves _reinit set, so the next Close tries again. The driver interface is
// kept afterwards, and the ClipcaseB volume methods use it when there is no sink.
void OutputterCirrus::ReinitBox() {
    DeviceLookup lookup(CLSID_LegacyAmFilterCategory);
    const bool clipcase = GetSinkClassId() == CLSID_ClipcaseBSink;
    if (!(clipcase ? lookup.FindClipcaseUsbSource() : lookup.FindPelkoSource())) {
        TracePrintf(clipcase ? "Can't find Pelko ClipcaseB filter \n" : "Can't find PelkoB filter \n");
        return;
    }
    _device_filter.Reset();
    if (!lookup.BindFilter(_device_filter.GetAddressOf()) || !_device_filter)
        return;
    _device_control.Reset();
    if (FAILED(_device_filter->QueryInterface(capture::ICirrusDriver::kIid,
                                              reinterpret_cast<void**>(_device_control.GetAddressOf()))) ||
        !_device_control)
        return;
    _device_control->ResetFirst();
    _device_control->ResetSecond();
    _device_control->Apply();
    _device_control->ResumeCapture(0);
    _reinit = 0;
}

const GUID& OutputterCirrus::GetSinkClassId() const {
    return CLSID_PelkoBSink;
}

OutputterPelkoB::OutputterPelkoB() {
    _name = AString::LoadResourceString(ids::kCapturerPelkoB);
    _type = kPelkoB;
}

OutputterClipcaseB::OutputterClipcaseB() {
    _name = AString::LoadResourceString(ids::kCapturerClipcaseB);
    _type = kClipcaseB;
}

const GUID& OutputterClipcaseB::GetSinkClassId() const {
    return CLSID_ClipcaseBSink;
}

// 25 gives 25 * 129 / 50 = 64, 75 gives 25 * 123 / 50 + 129 = 190, and 100 gives 252. The
// percentage is not clamped, so callers keep it within 0 to 100.
int OutputterClipcaseB::ToBoxVolume(int percent) {
    return percent <= 50 ? percent * 129 / 50 : (percent - 50) * 123 / 50 + 129;
}

// The 6450 is 129 * 50, the start of the upper piece. Both directions round down, so a round trip
// can lose one: 75 becomes 190 and comes back as 74.
int OutputterClipcaseB::FromBoxVolume(unsigned value) {
    return value <= 129 ? static_cast<int>(value * 50 / 129)
                        : static_cast<int>((value * 50 - 6450) / 123 + 50);
}

// The sink is preferred while a graph exists; otherwise the value goes to the driver as its
// initial gains. With neither the call fails.
bool OutputterClipcaseB::SetAudioVolume(int percent) {
    const LONG value = ToBoxVolume(percent);
    HRESULT hr = E_FAIL;
    if (_sink_control)
        hr = _sink_control->SetVolume(value, value);
    else if (_device_control)
        hr = _device_control->SetInitialGains(value, value);
    else
        return false;
    return SUCCEEDED(hr);
}

bool OutputterClipcaseB::GetAudioVolume(int* percent) {
    LONG left = 0, right = 0;
    HRESULT hr = E_FAIL;
    if (_sink_control)
        hr = _sink_control->GetVolume(&left, &right);
    else if (_device_control)
        hr = _device_control->GetInitialGains(&left, &right);
    else
        return false;
    if (FAILED(hr))
        return false;
    // The box may hold two different channel values; the louder one is reported.
    if (percent)
        *percent = FromBoxVolume(static_cast<unsigned>(std::max(left, right)));
    return true;
}

}  // namespace fw

/*
 * Plays one MPEG file on a hardware box through a filter graph. LoadClips builds the graph when
 * there is none; Play runs it and marks it used, so that the following Play builds another. Start,
 * stop and sound level do not travel through the graph: they are properties set on the bound
 * device filter. Play, Pause, Stop and Close take one lock, which has to be recursive because
 * Close calls Stop and a failing Play calls Close.
 */
#include "app/capture/boards/outputter_pelko.h"

#include <algorithm>
#include <cstring>

#include "app/capture/boards/board_outputters.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/graph/graph_controller.h"
#include "app/model/clip.h"
#include "common/graph/device_lookup.h"
#include "common/interfaces/mpeg_codec.h"
#include "common/interfaces/mpeg_demux.h"
#include "platform/graph/interfaces.h"
#include "platform/graph/media_type.h"
#include "platform/graph/uuids.h"
#include "platform/object/trace.h"
#include "platform/ui/wnd.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

constexpr GUID KSCATEGORY_CAPTURE = MakeGuid("{65E8773D-8F56-11D0-A3B9-00A0C9223196}");
constexpr DWORD kPropertyAudioLevel = 2, kPropertyStop = 8, kPropertyStart = 20;
// The box's requests are 32-byte blocks, used as instance and property data at once; the value
// lies at byte 24.
constexpr DWORD kBlockSize = 32, kValueOffset = 24;

int NameFor(const GUID& model) {
    if (model == OutputterPelko::kPelko100Model)
        return ids::kCapturerPelko100;
    if (model == OutputterPelko::kRavel200Model)
        return ids::kCapturerRavel200;
    return ids::kCapturerPelko;
}

}  // namespace

IMPLEMENT_DYNCREATE(OutputterPelko, Outputter)

OutputterPelko::OutputterPelko() : OutputterPelko(kPelkoModel) {}

OutputterPelko::OutputterPelko(const GUID& model) : _model(model) {
    if (model != GUID{})
        _name = AString::LoadResourceString(NameFor(model));
    _type = kPelko;
}

OutputterPelko::~OutputterPelko() {
    Close();
}

bool OutputterPelko::AddDevice() {
    DeviceLookup lookup(KSCATEGORY_CAPTURE);
    return AttachFoundDevice(lookup, lookup.FindPelkoBox(), _controller->GetGraph(), _device, "Talverne Pelko",
                             nullptr, "Cannot bind Pelko decoder\n");
}

// With a value the whole block is sent and the number fills bytes 24 to 27. With null both lengths
// are 0 and the id alone is the request, as for the stop in Close. Without a bound device nothing
// is sent.
bool OutputterPelko::SetProperty(DWORD id, const LONG* value, const char* query) {
    ComPtr<IKsPropertySet> properties;
    if (!_device.IsValid() ||
        !_device.QueryInterface(IKsPropertySet::kIid, properties.ReleaseAndGetVoidAddress(), query))
        return false;
    BYTE block[kBlockSize] = {};
    if (value)
        std::memcpy(block + kValueOffset, value, sizeof *value);
    return SUCCEEDED(properties->Set(kPropertySet, id, block, value ? kBlockSize : 0, value ? block : nullptr,
                                     value ? kBlockSize : 0));
}

bool OutputterPelko::BuildGraph() {
    Clip* first = BeginGraph();
    if (!first)
        return false;
    EGraphBuilder& graph = _controller->GetGraph();
    _graph = graph;
    // Handles left from the graph before are let go before the new graph is filled.
    for (EFilter* filter :
         {&_source, &_demux, &_audio_decoder, &_transformer, &_multiplexer, &_device, &_acm})
        filter->Reset();
    if (!AddFileSource(_source, graph, first->GetName()))
        return false;
    if (!_demux.CoCreateInstance(graph, CLSID_TalverneMpegDemuxer, "MPEG Demux", 0) ||
        !_audio_decoder.CoCreateInstance(graph, CLSID_TalverneMpaDecoder, "MPEG Audio Decoder", 0) ||
        !_transformer.CoCreateInstance(graph, kTransformerClsid, "XFormDeadCafe", 0) ||
        !_multiplexer.CoCreateInstance(graph, kMultiplexerClsid, "Morvek Muxer", 0) ||
        !_acm.CoCreateInstance(graph, CLSID_ACMWrapper, "ACM Wrapper", 0))
        return false;
    if (!AddDevice())
        return false;
    // Output 1 of the demultiplexer carries the sound. It is joined before the picture because the
    // connected pin tells the sound format that decides the rest of the chain.
    if (!_source.GetOutputPin(0).ConnectDirect(_demux.GetInputPin(0), nullptr, 0) ||
        !_demux.GetOutputPin(1).ConnectDirect(_audio_decoder.GetInputPin(0), nullptr, 0))
        return false;
    // The sound as the demultiplexer delivers it: anything but 48 kHz 16-bit is converted first.
    CMediaType delivered;
    _audio_decoder.GetInputPin(0).ConnectionMediaType(&delivered);
    // The format block is read as WAVEFORMATEX only when its type says so and it is long enough.
    // Otherwise wave is null and the sound passes unconverted.
    const auto* wave =
        delivered.formattype == FORMAT_WaveFormatEx && delivered.cbFormat >= sizeof(WAVEFORMATEX)
            ? reinterpret_cast<const WAVEFORMATEX*>(delivered.pbFormat)
            : nullptr;
    // 44100 Hz 16-bit gives true, 48000 Hz 16-bit false; the channel count plays no part.
    _converts = wave && !(wave->nSamplesPerSec == 48000 && wave->wBitsPerSample == 16);
    if (!_converts) {
        if (!_audio_decoder.GetOutputPin(0).ConnectDirect(_transformer.GetInputPin(0), nullptr, 0))
            return false;
    } else if (!_audio_decoder.GetOutputPin(0).ConnectDirect(_acm.GetInputPin(0), nullptr, 0) ||
               !_acm.GetOutputPin(0).ConnectDirect(_transformer.GetInputPin(0), nullptr, 0)) {
        return false;
    }
    // The picture enters the transformer at input 1, beside the sound at input 0. The outputs then
    // cross over: 0 goes to multiplexer input 1, and 1 to input 0.
    if (!_demux.GetOutputPin(0).ConnectDirect(_transformer.GetInputPin(1), nullptr, 0) ||
        !_transformer.GetOutputPin(0).ConnectDirect(_multiplexer.GetInputPin(1), nullptr, 0) ||
        !_transformer.GetOutputPin(1).ConnectDirect(_multiplexer.GetInputPin(0), nullptr, 0) ||
        !_multiplexer.GetOutputPin(0).ConnectDirect(_device.GetInputPin(0), nullptr, 0))
        return false;
    if (!_controller->RestoreRepaintHandling())
        return false;
    // The start is sent once the chain is joined up to the device. Its result is not looked at, so
    // a refusal does not fail the build.
    const LONG start = 1;
    SetProperty(kPropertyStart, &start, "Pelko properties");
    _rebuild = 0;
    return true;
}

bool OutputterPelko::LoadClips() {
    if (!_controller && !BuildGraph()) {
        // A failed build can leave _controller set, and the next call would take it for a finished
        // graph. Close removes it, and empties both clip lists as well.
        Close();
        return false;
    }
    // The graph plays the file itself; a difference of the lists' lengths is no matter.
    PrepareLists("OutputterPelko", *_controller, false);
    return true;
}

bool OutputterPelko::Play() {
    std::lock_guard hold(_lock);
    if (!_controller)
        return false;
    if (_rebuild) {
        // A stopped or finished stream starts over from a new graph.
        if (!BuildGraph()) {
            Close();
            return false;
        }
        // LoadClips does not run again for the new graph, so its controller gets the length here.
        _controller->SetPositions(_video->GetDuration());
    }
    // Set before the run and not at its end, so a stream that finishes without a call of Stop also
    // counts as used.
    _rebuild = 1;
    return _controller->Play();
}

bool OutputterPelko::Pause() {
    std::lock_guard hold(_lock);
    return _controller && _controller->Pause();
}

bool OutputterPelko::Stop() {
    std::lock_guard hold(_lock);
    if (!_controller)
        return false;
    _rebuild = 1;
    return _controller->Stop();
}

bool OutputterPelko::Close() {
    std::lock_guard hold(_lock);
    if (_controller) {
        Stop();
        // This must come before the filters are reset, since SetProperty reaches the box through
        // _device.
        SetProperty(kPropertyStop, nullptr, "Pelko properties");
    }
    _video->RemoveAll();
    _audio->RemoveAll();
    for (EFilter* filter :
         {&_source, &_demux, &_audio_decoder, &_transformer, &_multiplexer, &_device, &_acm})
        filter->Reset();
    _graph.Clear();
    _controller.reset();
    return true;
}

bool OutputterPelko::SetAudioVolume(int percent) {
    if (!_device.IsValid())
        return false;
    // Maps 0 to 100 percent onto -50 to 0: 0 gives -50, 75 gives 37 - 50 = -13, 100 gives 0.
    const LONG value = std::clamp(percent, 0, 100) / 2 - 50;
    SetProperty(kPropertyAudioLevel, &value, "Pelko Set Audio");  // a refused level is not reported
    return true;
}

bool OutputterPelko::GetAudioVolume(int* percent) {
    ComPtr<IKsPropertySet> properties;
    if (!_device.IsValid())
        return false;
    // Stays 0 when the query or the read fails, which is then reported as 100 percent.
    LONG value = 0;
    if (_device.QueryInterface(IKsPropertySet::kIid, properties.ReleaseAndGetVoidAddress(),
                               "Pelko Get Audio Volume")) {
        BYTE block[kBlockSize] = {};
        DWORD returned = 0;
        if (SUCCEEDED(properties->Get(kPropertySet, kPropertyAudioLevel, block, kBlockSize, block, kBlockSize,
                                      &returned)))
            std::memcpy(&value, block + kValueOffset, sizeof value);
    }
    // Reverses SetAudioVolume. The halving there drops the odd percent, so 75 comes back as -13 *
    // 2 + 100 = 74.
    if (percent)
        *percent = value * 2 + 100;
    return true;
}

}  // namespace fw

/*
 * Plays a movie's first clip through a decoder board: BuildGraph links a file source, a proxy
 * filter and the decoder, and the controller then runs that graph. LoadClips must succeed first,
 * because Play, Pause and Stop only return false without a controller. Close empties the clip
 * lists and drops the filters and the controller, so the next LoadClips builds from nothing.
 */
#include "app/capture/boards/outputter_lsi.h"

#include "app/capture/boards/board_outputters.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/graph/graph_controller.h"
#include "app/model/clip.h"
#include "common/graph/device_lookup.h"
#include "platform/graph/interfaces.h"
#include "platform/object/trace.h"
#include "platform/ui/wnd.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

constexpr GUID AM_KSCATEGORY_CAPTURE = MakeGuid("{65E8773D-8F56-11D0-A3B9-00A0C9223196}");

}  // namespace

IMPLEMENT_DYNCREATE(OutputterLSIWendal, Outputter)

OutputterLSIWendal::OutputterLSIWendal() {
    _name = AString::LoadResourceString(ids::kCapturerWendal);
    _type = kLsiWendal;
}

OutputterLSIWendal::~OutputterLSIWendal() {
    // Virtual calls made during destruction stay in this class, so Close, and the Stop inside it,
    // are the ones defined below.
    Close();
}

bool OutputterLSIWendal::BuildGraph() {
    Clip* first = BeginGraph();
    if (!first)
        return false;
    EGraphBuilder& graph = _controller->GetGraph();
    _source.Reset();
    _decoder.Reset();
    _proxy.Reset();
    if (!AddFileSource(_source, graph, first->GetName()))
        return false;
    DeviceLookup lookup(AM_KSCATEGORY_CAPTURE);
    if (!AttachFoundDevice(lookup, lookup.FindLsiCodec(), graph, _decoder, "LSI Logic 8100",
                           "Can't find Wendal filter \n", "Cannot bind Wendal decoder\n"))
        return false;
    if (!_proxy.CoCreateInstance(graph, kProxyClsid, "LSI Proxy Filter", 0))
        return false;
    // The decoder takes the proxy's stream on input 1, not 0. The second link is tried only when
    // the first one holds.
    return _source.GetOutputPin(0).ConnectDirect(_proxy.GetInputPin(0), nullptr, 0) &&
           _proxy.GetOutputPin(0).ConnectDirect(_decoder.GetInputPin(1), nullptr, 0);
}

bool OutputterLSIWendal::LoadClips() {
    // A failed build can leave some filters in place; Close clears them before the failure is
    // reported.
    if (!_controller && !BuildGraph()) {
        Close();
        return false;
    }
    PrepareLists("OutputterLSIWendal", *_controller, true);
    return true;
}

bool OutputterLSIWendal::Play() {
    return _controller && _controller->Play();
}

bool OutputterLSIWendal::Pause() {
    return _controller && _controller->Pause();
}

bool OutputterLSIWendal::Stop() {
    return _controller && _controller->Stop();
}

bool OutputterLSIWendal::Close() {
    if (_controller)
        Stop();
    _video->RemoveAll();
    _audio->RemoveAll();
    _source.Reset();
    _decoder.Reset();
    _proxy.Reset();
    _controller.reset();
    return true;
}

}  // namespace fw

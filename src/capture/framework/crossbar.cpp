/*
 * Finds the paths from analog connectors through chained crossbars to a capture pin and presents
 * them as a numbered list of inputs. The constructor walks upstream recursively and stores each
 * complete path as a route; the other methods only read that list, so a graph rewired later needs
 * a new object. Naming and lookup look at a route's first hop, the one at the connector, while
 * SetInputIndex switches each hop in turn.
 */
#include "capture/framework/crossbar.h"

#include <algorithm>

namespace fw::capture {
namespace {

// A success code, so that FAILED does not catch it: it tells the caller one level down that its
// input has no crossbar behind it and is therefore a connector.
constexpr HRESULT kRouteEnds = 1;
constexpr LONG kLastVideoConnector = 15;

struct Connector {
    LONG type;
    const char* name;
};
constexpr Connector kConnectors[] = {
    {1, "Video Tuner"},       {2, "Video Composite"},    {3, "Video SVideo"},      {4, "Video RGB"},
    {5, "Video YRYBY"},       {6, "Video SerialDigital"}, {7, "Video ParallelDigital"},
    {8, "Video SCSI"},        {9, "Video AUX"},          {10, "Video 1394"},       {11, "Video USB"},
    {12, "Video Decoder"},    {13, "Video Encoder"},     {4096, "Audio Tuner"},    {4097, "Audio Line"},
    {4098, "Audio Mic"},      {4099, "Audio AESDigital"}, {4100, "Audio SPDIFDigital"},
    {4101, "Audio SCSI"},     {4102, "Audio AUX"},       {4103, "Audio 1394"},     {4104, "Audio USB"},
    {4105, "Audio Decoder"}};

// Keeps the filter's enumeration order, which Build relies on to turn a pin's position into a
// crossbar index. A null filter or a failed enumeration gives an empty list.
std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter) {
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> enumerator;
    if (!filter || FAILED(filter->EnumPins(&enumerator)) || !enumerator)
        return pins;
    for (;;) {
        IPin* pin = nullptr;
        ULONG fetched = 0;
        if (enumerator->Next(1, &pin, &fetched) != S_OK || fetched == 0)
            break;
        // Next hands over a reference with the pin; Attach takes it without adding another.
        pins.emplace_back().Attach(pin);
    }
    return pins;
}

}  // namespace

const char* CCrossbar::ConnectorName(LONG physical_type) {
    for (const Connector& connector : kConnectors)
        if (connector.type == physical_type)
            return connector.name;
    return "Unknown";
}

CCrossbar::CCrossbar(IPin* start, HRESULT* result, bool start_is_crossbar_output, bool route_related_pins)
    : _route_related_pins(route_related_pins) {
    std::vector<Element> chain;
    const HRESULT hr = Build(start, start_is_crossbar_output, chain, 0);
    if (result)
        *result = hr;
}

// Works depth first. `chain` holds the hops from the device up to the current crossbar, and each
// call removes what it added before it returns.
HRESULT CCrossbar::Build(IPin* start, bool start_is_output, std::vector<Element>& chain, LONG depth) {
    ComPtr<IPin> output;
    if (start_is_output)
        output = start;
    else if (start)
        start->ConnectedTo(&output);
    ComPtr<IAMCrossbar> crossbar;
    ComPtr<IBaseFilter> filter;
    if (output) {
        PIN_INFO info{};
        if (SUCCEEDED(output->QueryPinInfo(&info)) && info.pFilter) {
            // QueryPinInfo returns the filter with a reference the caller must release, so it is
            // attached, not assigned.
            filter.Attach(info.pFilter);
            filter->QueryInterface(IAMCrossbar::kIid, crossbar.ReleaseAndGetVoidAddress());
        }
    }
    // At depth 0 there is no crossbar at all, which is an error; farther up, it is the normal end
    // of a route.
    if (!crossbar)
        return depth == 0 ? E_FAIL : kRouteEnds;

    LONG outputs = 0, inputs = 0;
    HRESULT hr = crossbar->get_PinCounts(&outputs, &inputs);
    if (FAILED(hr))
        return hr;
    const auto pins = PinsOf(filter.Get());
    const auto at = std::find_if(pins.begin(), pins.end(), [&](const ComPtr<IPin>& pin) { return pin == output; });
    // Counts on the filter listing its input pins before its outputs: with 7 inputs, the pin at
    // position 7 is output 0.
    const LONG output_index = static_cast<LONG>(at - pins.begin()) - inputs;
    LONG output_related = -1, output_type = 0;
    hr = crossbar->get_CrossbarPinInfo(FALSE, output_index, &output_related, &output_type);
    if (FAILED(hr))
        return hr;
    std::vector<ComPtr<IPin>> input_pins;
    for (const ComPtr<IPin>& pin : pins) {
        PIN_DIRECTION direction = PINDIR_OUTPUT;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_INPUT)
            input_pins.push_back(pin);
    }
    for (LONG i = 0; i < inputs; ++i) {
        LONG input_related = -1, input_type = 0;
        hr = crossbar->get_CrossbarPinInfo(TRUE, i, &input_related, &input_type);
        if (FAILED(hr))
            return hr;
        // Audio inputs form no routes of their own; they come along as the related pin of a video
        // input. CanRoute answers a refusal with S_FALSE, itself a success code, hence the
        // comparison with S_OK.
        if (input_type >= PhysConn_Audio_Tuner || crossbar->CanRoute(output_index, i) != S_OK)
            continue;
        if (static_cast<size_t>(i) >= input_pins.size())
            return E_FAIL;
        Element element;
        element.crossbar = crossbar;
        element.video_input = i;
        element.video_output = output_index;
        element.audio_input = input_related;
        element.audio_output = output_related;
        element.input_type = input_type;
        element.output_type = output_type;
        element.depth = depth;
        chain.push_back(element);
        const HRESULT upstream = Build(input_pins[static_cast<size_t>(i)].Get(), false, chain, depth + 1);
        // If the device is fed by crossbar A and A by crossbar B, the chain is A, B and the stored
        // route B, A. On S_OK the deeper call has already stored its own routes, so nothing is
        // added here.
        if (upstream == kRouteEnds) {
            // The chain holds the hops from the device upstream; a route lists them the other way.
            _routes.emplace_back(chain.rbegin(), chain.rend());
        } else if (FAILED(upstream)) {
            chain.pop_back();
            return upstream;
        }
        chain.pop_back();
    }
    return S_OK;
}

HRESULT CCrossbar::GetInputCount(LONG* count) const {
    if (!count)
        return E_POINTER;
    *count = static_cast<LONG>(_routes.size());
    return S_OK;
}

HRESULT CCrossbar::GetInputType(LONG index, LONG* type) const {
    if (!type)
        return E_POINTER;
    if (index < 0 || static_cast<size_t>(index) >= _routes.size())
        return E_FAIL;
    *type = _routes[static_cast<size_t>(index)].front().input_type;
    return S_OK;
}

HRESULT CCrossbar::GetInputName(LONG index, std::string* name) const {
    if (!name)
        return E_POINTER;
    if (static_cast<size_t>(std::max<LONG>(index, 0)) >= _routes.size())
        return E_FAIL;
    // A negative index names the first route, whereas GetInputType refuses it.
    const LONG chosen = std::max<LONG>(index, 0);
    const LONG type = _routes[static_cast<size_t>(chosen)].front().input_type;
    *name = ConnectorName(type);
    if (type > kLastVideoConnector)
        return S_OK;
    // The number counts routes of the same type up to the chosen one. With types 2, 3, 2, index 2
    // becomes "Video Composite 2", while index 1 stays "Video SVideo" because it is the only one.
    LONG same = 0, ordinal = 0;
    for (size_t i = 0; i < _routes.size(); ++i) {
        if (_routes[i].front().input_type != type)
            continue;
        ++same;
        if (static_cast<LONG>(i) <= chosen)
            ordinal = same;
    }
    if (same > 1) {
        *name += ' ';
        *name += std::to_string(ordinal);
    }
    return S_OK;
}

HRESULT CCrossbar::SetInputIndex(LONG index) {
    if (index < 0 || static_cast<size_t>(index) >= _routes.size())
        return E_FAIL;
    HRESULT hr = S_OK;
    for (const Element& element : _routes[static_cast<size_t>(index)]) {
        // A hop that cannot be routed leaves the input where it was.
        hr = element.crossbar->Route(element.video_output, element.video_input);
        if (FAILED(hr))
            return hr;
        // Audio follows the picture only where both sides of the hop have a related pin.
        if (_route_related_pins && element.audio_input != -1 && element.audio_output != -1) {
            hr = element.crossbar->Route(element.audio_output, element.audio_input);
            if (FAILED(hr))
                return hr;
        }
    }
    // Reached only after each hop has been routed. GetInputIndex reports this value without asking
    // the crossbars, and it is 0 before the first choice.
    _current = index;
    return hr;
}

HRESULT CCrossbar::GetInputIndex(LONG* index) const {
    if (!index)
        return E_POINTER;
    *index = _current;
    return S_OK;
}

LONG CCrossbar::FindInputIndexRelatedToName(const std::string& name) const {
    for (LONG i = 0; i < static_cast<LONG>(_routes.size()); ++i) {
        std::string text;
        if (FAILED(GetInputName(i, &text)))
            return -1;
        // The whole name has to match, number included: with two composite inputs, plain "Video
        // Composite" finds nothing.
        if (text == name)
            return i;
    }
    return -1;
}

}  // namespace fw::capture

#pragma once

// The ways an analog input reaches a capture device's pin through one or more chained crossbars, as
// the device's video inputs: each route is named after its connector ("Video Composite 1"), and
// choosing one routes every crossbar on the way.

#include <string>
#include <vector>

#include "platform/graph/capture_devices.h"
#include "platform/object/com_ptr.h"

struct IPin;

namespace fw::capture {

class CCrossbar {
public:
    // One crossbar hop of a route.
    struct Element {
        LONG video_input = -1;
        LONG video_output = -1;
        LONG audio_input = -1;   // the related pins, -1 when none
        LONG audio_output = -1;
        ComPtr<IAMCrossbar> crossbar;
        LONG input_type = 0;
        LONG output_type = 0;
        LONG depth = 0;
    };
    // First element farthest upstream (its input is the connector), last next to the starting pin.
    using Route = std::vector<Element>;

    // Builds the routes that end at `start`: the capture device's analog input pin, or with
    // `start_is_crossbar_output` a crossbar's output pin. `result` gets the build's outcome; the
    // routes found before a failure stay.
    CCrossbar(IPin* start, HRESULT* result, bool start_is_crossbar_output = false, bool route_related_pins = true);
    virtual ~CCrossbar() = default;

    virtual HRESULT GetInputCount(LONG* count) const;
    virtual HRESULT GetInputType(LONG index, LONG* type) const;
    virtual HRESULT GetInputName(LONG index, std::string* name) const;
    // Routes every hop; the first failure is returned and the current input stays as it was.
    virtual HRESULT SetInputIndex(LONG index);
    virtual HRESULT GetInputIndex(LONG* index) const;
    // -1 when no route has that name.
    virtual LONG FindInputIndexRelatedToName(const std::string& name) const;

    const std::vector<Route>& Routes() const { return _routes; }

    // The connector names by physical type ("Video Composite"), "Unknown" for other types.
    static const char* ConnectorName(LONG physical_type);

private:
    HRESULT Build(IPin* start, bool start_is_output, std::vector<Element>& chain, LONG depth);

    std::vector<Route> _routes;
    bool _route_related_pins;
    LONG _current = 0;
};

}  // namespace fw::capture

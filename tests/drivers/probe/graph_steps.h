#pragma once

#include <string>

#include "platform/graph/graph.h"
#include "platform/object/com_ptr.h"
#include "support/graph_pins.h"

namespace fw::probe {

// Throws a ProbeError "WHAT failed: TEXT" with the result's text when `hr` is a failure.
void Check(HRESULT hr, const std::string& what);

using test::FirstPin;

// Runs `graph` without a clock, as fast as its filters go, until it completes or `timeout_ms`
// passes, and stops it. Throws "DOING failed: TEXT" when the wait fails and "DOING did not
// complete (event N)" when something else ended it.
void RunToTheEnd(IGraphBuilder* graph, LONG timeout_ms, const std::string& doing);

}  // namespace fw::probe

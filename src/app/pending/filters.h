#pragma once

#include "platform/graph/graph.h"
#include "platform/object/com_ptr.h"

// The program's own filters that the graph wrappers make directly have not all arrived yet; until
// one does, making it answers none.
namespace fw::pending {

enum class OwnFilter { kDibSource, kVideoProcess };

// A new filter of that kind for track `track` (the effect and volume filters), or none.
ComPtr<IBaseFilter> MakeOwnFilter(OwnFilter kind, int track);

}  // namespace fw::pending

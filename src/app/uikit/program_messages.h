#pragma once

#include "platform/object/types.h"

namespace fw {

// The message the system sends to ask whether AutoPlay may start; registered by name at start-up,
// answered by the main frame.
inline constexpr char kQueryCancelAutoPlayName[] = "QueryCancelAutoPlay";
UINT QueryCancelAutoPlayMessage();

}  // namespace fw

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/timecode.h"

class CWnd;

namespace fw {
class Clip;
class Dib;
}

// The title editor has not arrived yet. Until it does these answer "none" or "failed".
namespace fw::pending {

// Turns a full-screen title clip into an overlay title with a transparent background; false while
// there is no titler host.
bool MakeOverlayTitle(fw::Clip& clip);

}  // namespace fw::pending

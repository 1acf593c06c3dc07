#pragma once

#include <memory>

class CWnd;

namespace fw {
class Tool;
}

// The disc-menu tool and the music generator have not arrived yet. Until they do neither can be
// made: the toolbox shows nothing for their ids.
namespace fw::pending {

// Each makes its tool and creates its window in `toolbox` at x, y; null while there is none.
std::unique_ptr<Tool> CreateMenuTool(CWnd* toolbox, int x, int y);

}  // namespace fw::pending

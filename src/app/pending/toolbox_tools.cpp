/*
 * Makes no tool: the factory ignores its arguments and returns null.
 */
#include "app/pending/toolbox_tools.h"

#include "app/tools/tool.h"

namespace fw::pending {

std::unique_ptr<Tool> CreateMenuTool(CWnd*, int, int) { return nullptr; }

}  // namespace fw::pending

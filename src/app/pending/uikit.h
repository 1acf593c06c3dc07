#pragma once

#include <string>

#include "platform/object/types.h"

namespace fw {

// The program's skinned message box: the text and caption with the product token replaced, an
// empty caption showing the product name; answers the button pressed (IDYES 6, IDNO 7). None can
// be shown yet: it answers IDCANCEL without showing anything.
int ShowMessageBox(const std::string& text, const std::string& caption, UINT style, int help_id, int flags);

}  // namespace fw

#pragma once

#include <string>

#include "platform/object/types.h"

namespace fw {

// The program's message box: shows the text modally and answers the button pressed (IDYES 6,
// IDNO 7, IDCANCEL 2 when it is closed or nothing can be shown). Every "PRODUCT_TOKEN" in the
// text and the caption becomes the product name, and an empty caption shows the product name.
// `style` takes the system message box's button and icon values (0x24: Yes and No with the
// question icon). The skinned look comes with the user interface's own box; until then the
// window layer's box shows it.
int ShowMessageBox(const std::string& text, const std::string& caption, UINT style, int help_id, int flags);

}  // namespace fw

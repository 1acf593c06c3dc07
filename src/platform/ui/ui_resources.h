#pragma once

// The dialogs, menus and accelerator tables of compiled resource libraries. The program's
// resource chain is searched by the layer itself; a library read here can also be added on its own.

#include <memory>
#include <string>

#include "platform/text/resource_library.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"

namespace fw {

// The library's interface resources, checked as a whole: null with `error` (when given) saying
// what is wrong when any record is damaged.
std::shared_ptr<const UiResourceSource> ReadUiResources(const ResourceLibrary& library, std::string* error = nullptr);

}  // namespace fw

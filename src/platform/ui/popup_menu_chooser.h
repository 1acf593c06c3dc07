#pragma once

#include <functional>

#include "platform/ui/win_types.h"

class CMenu;

namespace fw {

// Chooses the entry of a popup menu in place of the user, as a script driver does: given the menu
// once its entries are up to date, it answers the command chosen, or 0 for none. While one is set,
// TrackPopupMenu shows nothing and treats the answer as the user's choice. UI thread.
using PopupMenuChooser = std::function<UINT(CMenu& menu)>;
void SetPopupMenuChooser(PopupMenuChooser chooser);

}  // namespace fw

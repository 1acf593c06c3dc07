#pragma once

// What the editor's panels read of the control that hosts the editor: its picture aspect and
// whether the host lets the user edit menus. The editor frame names the control when it attaches.

namespace fw::titler {

class KiroCtrl;

void SetPanelControl(KiroCtrl* control);
KiroCtrl* PanelControl();
// 1 for a 16:9 host, else 0.
int PanelAspectMode();
bool MenuEditingEnabled();

}  // namespace fw::titler

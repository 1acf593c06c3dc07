/*
 * Keeps one pointer to the hosting control and answers the panels' questions from it, with 0 or
 * false when none is set.
 */
#include "titler/ui/panels/panel_host.h"

#include "titler/control/kiro_ctrl.h"

namespace fw::titler {
namespace {
KiroCtrl* g_control = nullptr;
}

void SetPanelControl(KiroCtrl* control) { g_control = control; }
KiroCtrl* PanelControl() { return g_control; }

int PanelAspectMode() {
    LONG mode = 0;
    return g_control && g_control->GetAspect(&mode) && mode == 1 ? 1 : 0;
}

bool MenuEditingEnabled() { return g_control && g_control->MenuEditingEnabled(); }

}  // namespace fw::titler

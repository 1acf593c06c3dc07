#include "titler/control/debug_options.h"

#include "titler/render/renderer.h"

namespace fw::titler {

int DEBUG_OPTIONS::IdleSlice() const { return RenderIdleSlice(); }

void DEBUG_OPTIONS::SetIdleSlice(int milliseconds) { SetRenderIdleSlice(milliseconds); }

DEBUG_OPTIONS& DEBUG_OPTIONS::Get() {
    static DEBUG_OPTIONS options;
    return options;
}

}  // namespace fw::titler

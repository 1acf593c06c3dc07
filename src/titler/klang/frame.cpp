/*
 * Holds the interpreter's current frame pointer, with a lasting base frame standing in whenever
 * that pointer is null.
 */
#include "titler/klang/frame.h"

#include "titler/klang/kerror.h"

namespace fw::titler {
namespace {

KFRAME* g_current = nullptr;

}  // namespace

KOBJ_IMPLEMENT_REGISTRATION(KFRAME, "fram")
IMPLEMENT_SERIAL(KFRAME, KNODE, 1)

KFRAME::KFRAME() : KNODE(&KFRAME::registration) {}

KFRAME::~KFRAME() {
    k_delete_vals(stack);
    // Without this reset k_current_frame would hand out a destroyed frame; null makes it fall back
    // to the base frame.
    if (g_current == this)
        g_current = nullptr;
}

KFRAME* k_base_frame() {
    static KFRAME* base = [] {
        auto* frame = new KFRAME;
        frame->AddRef();
        return frame;
    }();
    return base;
}

KFRAME* k_current_frame() { return g_current ? g_current : k_base_frame(); }
void k_set_current_frame(KFRAME* frame) { g_current = frame; }

VAR* k_numbered_argument(int n) {
    KFRAME* frame = k_current_frame();
    KCOMMAND* command = frame->command.get();
    // For a command with two children, 1 and 2 pass, while 0 and 3 raise the error.
    if (!frame->params || !command || n < 1 || n > command->ChildCount())
        k_error("Missing parameter variable");
    return frame->params[n - 1];
}

}  // namespace fw::titler

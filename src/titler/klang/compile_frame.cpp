/*
 * Holds the one current compile frame that the compiler and the control statements share. A null
 * pointer stands for the base frame, which is built on first use and where no program is being
 * compiled.
 */
#include "titler/klang/compiler.h"

namespace fw::titler {
namespace {

CPLFRAME* g_current = nullptr;

}  // namespace

KOBJ_IMPLEMENT_REGISTRATION(CPLFRAME, "cpl")
IMPLEMENT_SERIAL(CPLFRAME, KNODE, 1)

CPLFRAME::CPLFRAME() : KNODE(&CPLFRAME::registration) {}

CPLFRAME::~CPLFRAME() {
    k_delete_vals(tokens);
    k_delete_vals(expression);
    if (g_current == this)
        g_current = nullptr;
}

CPLFRAME* k_base_compile_frame() {
    static CPLFRAME* base = [] {
        auto* frame = new CPLFRAME;
        // This reference is never given back, so leaving the chain cannot delete the root.
        frame->AddRef();
        return frame;
    }();
    return base;
}

CPLFRAME* k_current_compile_frame() { return g_current ? g_current : k_base_compile_frame(); }
void k_set_current_compile_frame(CPLFRAME* frame) { g_current = frame; }

PGM* k_compiling_program() {
    CPLFRAME* frame = k_current_compile_frame();
    return frame == k_base_compile_frame() ? nullptr : frame->program.get();
}

}  // namespace fw::titler

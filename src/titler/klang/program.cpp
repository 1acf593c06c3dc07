#include "titler/klang/program.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(PGM, "pgm")
IMPLEMENT_SERIAL(PGM, KNODE, 1)

PGM::PGM() : KNODE(&PGM::registration), commands(new KNODE), symbols(new KNODE), code(new KNODE) {}

PGM::~PGM() {
    // The lists hold cross references among their children: break them up.
    for (KNODE* list : {commands.get(), symbols.get(), code.get()})
        if (list)
            list->DetachChildren();
}

}  // namespace fw::titler

#pragma once

// Arranging the selected layers of a graphic relative to the current layer: aligning an edge or
// centre line, spacing them evenly between the outermost two, and giving them its width or
// height. Layers of one menu-button group move and count as one. The dry runs tell the menus
// whether a command would change anything.

#include <vector>

#include "titler/model/geometry/dbox.h"

namespace fw::titler {

class DNODE;
class KGEN_DOC;
class KOBJ;
class LAYER;

enum : int { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2, kAlignTop = 3, kAlignMiddle = 4, kAlignBottom = 5 };
enum : int { kSpaceAcross = 0, kSpaceDown = 1 };
enum : int { kSameWidth = 0, kSameHeight = 1, kSameSize = 2 };

class ALIGNER {
public:
    explicit ALIGNER(KGEN_DOC* document) : _document(document) {}

    // 1 when a layer moved (or would move).
    int Align(int part, bool apply);
    int WouldAlign(int part) { return Align(part, false); }
    // 1 when at least three groups were found.
    int EvenSpace(int direction, bool apply);
    int WouldEvenSpace(int direction);
    // 1 when a layer changed (or would change).
    int MakeSame(int dimension, bool apply);
    int WouldMakeSame(int dimension) { return MakeSame(dimension, false); }

private:
    // A selected layer, or a field one of whose letters is current or selected.
    bool IsEligible(LAYER* layer) const;
    LAYER* First();
    LAYER* Next();
    LAYER* Reference() const;
    // The box of the layer's menu-button group when its record was numbered, else its own.
    DBOX WorkingBox(LAYER* layer) const;
    // What groups layers: the shared menu-button record, else the layer itself.
    static const KOBJ* GroupKey(LAYER* layer);

    KGEN_DOC* _document;
    LAYER* _at = nullptr;
};

// Gives `align`, `even_space` and `make_same` their handlers.
void InstallAlignCommands();

}  // namespace fw::titler

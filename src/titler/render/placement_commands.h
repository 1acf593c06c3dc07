#pragma once

// The commands that move, size, turn and slant the nodes of the current graphic: each applies
// one node placement operation to the nodes that its `what` names (the selection by default).
// Beside them, the commands that walk the node tree and attach and detach its nodes.

namespace fw::titler {

// Gives origin, translate, move, position, scale, size, width, height, rotate and skew their
// handlers, and tree, attach and detach.
void InstallPlacementCommands();

}  // namespace fw::titler

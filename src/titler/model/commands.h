#pragma once

// The title model's commands of the command language: `node` and the five look details
// (`face`, `underline`, `frame`, `edge`, `shadow`), and the undo switches.

namespace fw::titler {

class DNODE;
class FIELD;

// Gives the model's commands their handlers; safe to call more than once.
void InstallModelCommands();

// The text field that the innermost open "{" entered, while the active document's current node
// still lies in it: letters made there are its children, in order.
FIELD* EnteredField();

}  // namespace fw::titler

#pragma once

// The title model's commands of the command language: `node` and the five look details
// (`face`, `underline`, `frame`, `edge`, `shadow`), and the undo switches.

namespace fw::titler {

// Gives the model's commands their handlers; safe to call more than once.
void InstallModelCommands();

}  // namespace fw::titler

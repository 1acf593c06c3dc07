#pragma once

// A movie file is made under a hidden name beside its output and takes the output's name only once
// it is whole: a make that fails or is stopped never touches an older file of that name, and
// leaves no part of itself behind.

#include <string>

namespace fw {

// The hidden name beside `output` that a make writes: "dir/.name.making.ext".
std::string MakingFileNameFor(const std::string& output);
// Puts the made file `working` in the place of `output`; false when nothing was written there or
// it cannot be moved, and then `output` is as it was.
bool ReplaceWithMadeFile(const std::string& working, const std::string& output);
// Removes what a make left under `working`; only a plain file is removed.
void RemoveMadeFile(const std::string& working);

}  // namespace fw

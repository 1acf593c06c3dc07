#pragma once

// A movie file is made under a hidden name of its own beside its output and takes the output's name
// only once it is whole: a make that fails or is stopped never touches an older file of that name,
// and leaves no part of itself behind. The working file is a WorkingFile, so two makes into one
// output never write one file.

#include "platform/system/atomic_file.h"

namespace fw {

// Puts the made file `working` in the place of its target; false when nothing was written there or
// it cannot be moved, and then the target is as it was and the working file is gone.
bool ReplaceWithMadeFile(WorkingFile& working);

}  // namespace fw

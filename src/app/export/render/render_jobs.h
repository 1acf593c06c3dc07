#pragma once

// The rendering workers as the make-movie panels poll them.

#include <memory>

#include "app/export/make_workers.h"

namespace fw {

// A file maker of its own that renders the make list into the output file in one run.
std::unique_ptr<FileJob> CreateFileMakerJob();

}  // namespace fw

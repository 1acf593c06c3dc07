#pragma once

// The rendering workers as the make-movie panels poll them.

#include <memory>

#include "app/export/make_workers.h"

namespace fw {

// A file maker of its own that renders the make list into the output file in one run.
std::unique_ptr<FileJob> CreateFileMakerJob();
// A segment concatenator of its own that joins copied pieces and rendered segments into the file.
std::unique_ptr<FileJob> CreateConcatenatorJob();
// The current movie's segment maker.
SegmentJob* MovieSegmentMaker();

}  // namespace fw

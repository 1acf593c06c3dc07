#pragma once

#include <optional>
#include <string>

#include "app/foundation/ref_object.h"
#include "platform/object/ref_ptr.h"

// The albums' source tapes have not arrived yet. Until they do no tape is made for a video file,
// and these answer "none".
namespace fw::pending {

// A new source tape for a file, with no owner; none until tapes exist.
RefPtr<RefObject> MakeSourceTape(const std::string& path);
// The tape's 16:9 state: the stored one (`stored` true) or its video file's; none without a tape.
std::optional<bool> IsSourceTapeWidescreen(RefObject* tape, bool* stored);
// Lets the tape close its media files; false without a tape.
bool ReleaseSourceTapeMedia(RefObject* tape);

}  // namespace fw::pending

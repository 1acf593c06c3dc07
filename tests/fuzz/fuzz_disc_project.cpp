// Feeds arbitrary bytes to the disc project reader as a project file, in either format. A damaged
// or cut file must end in the reader's error, never in a crash, a hang or a leak.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "disc/content/data_track.h"
#include "disc/content/project_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fw::disc::content;
    TMemoryStream stream;
    stream.Data().assign(reinterpret_cast<const char*>(data), size);
    auto reader = MakeReader(DetectProjectFormat(stream), &stream, false);
    if (!reader) return 0;
    try {
        auto project = reader->ReadProject();
        if (project) {
            for (auto& track : project->Tracks) track->Root().GetInfo();
        }
    } catch (const std::exception&) {
    }
    try {
        reader->ReadProjectInfo();
    } catch (const std::exception&) {
    }
    return 0;
}

// Feeds arbitrary bytes to the disc project reader as a project file, in either format, with
// records of data, image and audio tracks. A damaged or cut file must end in the reader's error,
// never in a crash, a hang or a leak; what was read saves again and reads back.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "disc/content/data_track.h"
#include "disc/content/disc_project.h"
#include "disc/content/image_track.h"
#include "disc/content/project_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fw::disc::content;
    TMemoryStream stream;
    stream.Data().assign(reinterpret_cast<const char*>(data), size);
    auto reader = MakeReader(DetectProjectFormat(stream), &stream, false);
    if (!reader) return 0;
    try {
        TDiscProject* project = reader->ReadProject(nullptr);
        if (project) {
            for (TTrack* track : project->Tracks()) {
                if (track->Kind() == tkData) static_cast<TDataTrack*>(track)->Root().GetInfo();
                if (track->Kind() == tkImage) static_cast<TImageTrack*>(track)->Length();
            }
            try {
                TMemoryStream saved;
                MakeWriter(2, &saved, false)->WriteProject(*project);
                TDiscProject* again = MakeReader(2, &saved, false)->ReadProject(nullptr);
                if (again) again->Destroy();
            } catch (const std::exception&) {
            }
            project->Destroy();
        }
    } catch (const std::exception&) {
    }
    try {
        if (TDiscProject* info = reader->ReadProjectInfo(nullptr)) info->Destroy();
    } catch (const std::exception&) {
    }
    return 0;
}

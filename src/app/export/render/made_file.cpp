#include "app/export/render/made_file.h"

#include <sys/stat.h>

#include "platform/object/trace.h"

namespace fw {

bool ReplaceWithMadeFile(WorkingFile& working) {
    struct stat st {};
    if (!working.IsReady() || ::stat(working.Path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        TracePrintf("ReplaceWithMadeFile - no result in %s\n", working.Path().c_str());
        working.Drop();
        return false;
    }
    // Synced before the rename, so that the new name never stands for data still in flight.
    if (!working.Commit()) {
        TracePrintf("ReplaceWithMadeFile - %s\n", working.LastError().c_str());
        return false;
    }
    return true;
}

}  // namespace fw

#include "app/export/render/made_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/object/trace.h"
#include "platform/system/atomic_file.h"
#include "platform/system/name_fit.h"
#include "platform/system/paths.h"

namespace fw {

std::string MakingFileNameFor(const std::string& output) {
    if (output.empty()) return output;
    const std::string_view name = FileNameOf(output);
    const std::string_view ext = ExtensionOf(name);
    const std::string stem(name.substr(0, name.size() - ext.size()));
    // Room is left for the encoder's own working name beside this one.
    return JoinPath(ParentOf(output), "." + FitName(stem, 1 + 7 + ext.size() + 5) + ".making" + std::string(ext));
}

bool ReplaceWithMadeFile(const std::string& working, const std::string& output) {
    struct stat st {};
    if (::stat(working.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        TracePrintf("ReplaceWithMadeFile - no result in %s\n", working.c_str());
        RemoveMadeFile(working);
        return false;
    }
    // Synced before the rename, so that the new name never stands for data still in flight.
    std::string error;
    if (!CommitTemporary(working, output, &error)) {
        TracePrintf("ReplaceWithMadeFile - %s\n", error.c_str());
        RemoveMadeFile(working);
        return false;
    }
    return true;
}

void RemoveMadeFile(const std::string& working) {
    struct stat st {};
    if (!working.empty() && ::lstat(working.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(working.c_str());
}

}  // namespace fw

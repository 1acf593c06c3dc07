#include "app/export/render/made_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/object/trace.h"
#include "platform/system/paths.h"

namespace fw {

std::string MakingFileNameFor(const std::string& output) {
    if (output.empty()) return output;
    const std::string_view name = FileNameOf(output);
    const std::string_view ext = ExtensionOf(name);
    const std::string stem(name.substr(0, name.size() - ext.size()));
    return JoinPath(ParentOf(output), "." + stem + ".making" + std::string(ext));
}

bool ReplaceWithMadeFile(const std::string& working, const std::string& output) {
    struct stat st {};
    if (::stat(working.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        TracePrintf("ReplaceWithMadeFile - no result in %s\n", working.c_str());
        RemoveMadeFile(working);
        return false;
    }
    if (::rename(working.c_str(), output.c_str()) != 0) {
        TracePrintf("ReplaceWithMadeFile - can't replace %s: %s\n", output.c_str(), std::strerror(errno));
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

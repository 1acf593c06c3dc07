#include "disc/author/menu/work_file.h"

#include "platform/system/atomic_file.h"

namespace fw::discmenu {

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    AtomicFile file(path);
    if (!file.IsReady()) {
        *error = "Cannot create " + path + ": " + file.LastError();
        return false;
    }
    try {
        file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    } catch (const CFileException&) {
        file.Discard();
        *error = "Cannot write " + path + ": " + file.LastError();
        return false;
    }
    if (!file.Commit()) {
        *error = "Cannot write " + path + ": " + file.LastError();
        return false;
    }
    return true;
}

}  // namespace fw::discmenu

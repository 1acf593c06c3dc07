#include "disc/author/project.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "disc/author/error_log.h"
#include "platform/system/user_folders.h"

namespace fw {

int64_t CDiscAuth_CellRef::GetStartFrameNumber() const { return static_cast<int64_t>(std::floor(start * 30 + 0.5)); }

int64_t CDiscAuth_CellRef::GetEndFrameNumber() const {
    if (duration < 0) {
        return -1;
    }
    return static_cast<int64_t>(std::floor((start + duration) * 30 + 0.5));
}

uint32_t CDiscAuth_VOB::GetCellIndex(uint32_t cell_id) const {
    for (size_t i = 0; i < cell_refs.size(); ++i) {
        if (cell_refs[i].cell_id == cell_id) {
            return static_cast<uint32_t>(i + 1);
        }
    }
    return 0;
}

std::string CDiscAuth_Project::LogRoot() const {
    if (root_path.empty()) {
        return GetUserFolder(UserFolder::kState, true);
    }
    std::string root = root_path;
    if (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root;
}

bool CDiscAuth_Project::Error(int32_t code, const char* text, int32_t value1, int32_t value2, bool log) {
    if (log) {
        const MuxLogTarget target{LogRoot(), this};
        if (text != nullptr) {
            MuxErrorReport(target, "CDiscAuth_Project::Error called, error = %d, path = %s", code, text);
        } else {
            MuxErrorReport(target, "CDiscAuth_Project::Error called, error = %d.", code);
        }
    }
    if (stop != 0) {
        return false;
    }
    if (_errors.size() >= kMaxErrors) {
        stop = 1;
        return false;
    }
    CDiscAuth_ErrorRecord record;
    record.code = code;
    record.has_text = text != nullptr;
    if (text != nullptr) {
        record.text = text;
    }
    record.value1 = value1;
    record.value2 = value2;
    _errors.push_back(std::move(record));
    return true;
}

int32_t CDiscAuth_Project::SetProgress(int32_t status, int32_t total, int32_t done, const char* file) {
    if (stop != 0) {
        return 0;
    }
    progress_status = status;
    progress_total = total;
    progress_done = done;
    progress_file = file != nullptr ? file : "";
    if (status == 6) {
        progress_step = "Muxing...";
        progress_percent = total != 0 ? done * 25 / total : 0;
    } else if (status == 3) {
        progress_percent = total != 0 ? done * 50 / total + 50 : 50;
    }
    return 1;
}

const CDiscAuth_ErrorRecord* CDiscAuth_Project::GetError(size_t index) const {
    if (index == 0 || index > _errors.size()) {
        return nullptr;
    }
    return &_errors[index - 1];
}

CDiscAuth_VOB* CDiscAuth_Project::ProjGetVOB(uint32_t vob_id, uint32_t* number) const {
    auto search = [&](const std::vector<std::unique_ptr<CDiscAuth_VOB>>& list) -> CDiscAuth_VOB* {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i] && list[i]->id == vob_id) {
                if (number != nullptr) {
                    *number = static_cast<uint32_t>(i + 1);
                }
                return list[i].get();
            }
        }
        return nullptr;
    };
    if (CDiscAuth_VOB* vob = search(vmg.menu_vobs)) {
        return vob;
    }
    for (const auto& set : vts) {
        if (!set) {
            continue;
        }
        if (CDiscAuth_VOB* vob = search(set->menu_vobs)) {
            return vob;
        }
        uint32_t position = 0;
        for (const auto& title_vob : set->title_vobs) {
            for (const auto& vob : title_vob.vobs) {
                ++position;
                if (vob && vob->id == vob_id) {
                    if (number != nullptr) {
                        *number = position;
                    }
                    return vob.get();
                }
            }
        }
    }
    if (number != nullptr) {
        *number = 0;
    }
    return nullptr;
}

uint32_t CDiscAuth_Project::GetCellIndex(uint32_t vob_id, uint32_t cell_id, uint32_t* number) const {
    const CDiscAuth_VOB* vob = ProjGetVOB(vob_id, number);
    return vob != nullptr ? vob->GetCellIndex(cell_id) : 0;
}

uint32_t FramesToBcdTime(uint32_t frames, uint32_t rate_code) {
    const uint32_t rate = rate_code == 3 ? 30 : 25;
    const uint32_t seconds = frames / rate;
    auto bcd = [](uint32_t value) { return (value / 10) << 4 | (value % 10); };
    const uint32_t hours = (seconds / 3600) & 0xFF;
    const uint32_t minutes = seconds / 60 % 60;
    const uint32_t secs = seconds % 60;
    const uint32_t frame = frames % rate;
    return PackBytes(hours, bcd(minutes), bcd(secs), (rate_code & 3) << 6 | bcd(frame));
}

bool RemoveFolderTree(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (error || !std::filesystem::is_directory(status)) {
        return false;
    }
    std::filesystem::remove_all(path, error);
    return !error;
}

}  // namespace fw

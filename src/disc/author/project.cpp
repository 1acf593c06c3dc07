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

namespace {

std::string WithoutTrailingSeparator(std::string folder) {
    if (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

}  // namespace

std::string CDiscAuth_Project::RootFolder() const {
    return root_path.empty() ? GetUserFolder(UserFolder::kState, true) : WithoutTrailingSeparator(root_path);
}

std::string CDiscAuth_Project::LogRoot() const {
    return log_root.empty() ? RootFolder() : WithoutTrailingSeparator(log_root);
}

bool CDiscAuth_Project::Error(int32_t code, const char* text, int32_t value1, int32_t value2, bool log) {
    if (log) {
        const MuxLogTarget target{LogRoot(), this};
        _logging_error = true;
        if (text != nullptr) {
            MuxErrorReport(target, "CDiscAuth_Project::Error called, error = %d, path = %s", code, text);
        } else {
            MuxErrorReport(target, "CDiscAuth_Project::Error called, error = %d.", code);
        }
        _logging_error = false;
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

void CDiscAuth_Project::NoteLogLine(const std::string& line) {
    if (_logging_error || (!_errors.empty() && !_errors.back().reason.empty()) ||
        (_errors.empty() && !_first_line.empty())) {
        return;
    }
    std::string reason;
    for (const char c : line) {
        // One line: the log's own breaks and tabs become single spaces.
        const bool space = c == '\n' || c == '\t' || c == '\r' || c == ' ';
        if (space) {
            if (!reason.empty() && reason.back() != ' ') {
                reason += ' ';
            }
        } else {
            reason += c;
        }
    }
    while (!reason.empty() && reason.back() == ' ') {
        reason.pop_back();
    }
    (_errors.empty() ? _first_line : _errors.back().reason) = reason;
}

namespace {

// What each engine code says failed.
const char* CodeMeaning(int32_t code) {
    struct Meaning {
        int32_t code;
        const char* text;
    };
    static constexpr Meaning kMeanings[] = {
        {4, "the project lacks an object the disc needs"},
        {53, "the multiplexer's own structures are missing or empty"},
        {54, "a folder cannot be made"},
        {55, "a file cannot be made"},
        {56, "a file cannot be opened"},
        {57, "a file cannot be read, written or positioned"},
        {58, "the video is no MPEG video that the disc takes"},
        {59, "the sound is of a kind, rate or header that the disc does not take"},
        {61, "the build was stopped"},
        {62, "the video's bit rate exceeds 9.8 Mbit/s"},
        {63, "too many pictures lie between two sequence headers"},
        {64, "a picture is of a coding type other than I, P or B"},
        {65, "the video's pictures are out of order or cut short"},
        {66, "a work file is missing or damaged"},
        {67, "an information file cannot be written"},
        {68, "the navigation cannot be made"},
        {69, "the menu VOBs cannot be joined"},
        {70, "the project cannot be authored as it stands"},
    };
    for (const Meaning& meaning : kMeanings) {
        if (meaning.code == code) {
            return meaning.text;
        }
    }
    return "the disc cannot be made";
}

}  // namespace

std::string CDiscAuth_Project::DescribeFirstError() const {
    if (_errors.empty()) {
        return _first_line;
    }
    const CDiscAuth_ErrorRecord& first = _errors.front();
    std::string text = CodeMeaning(first.code);
    if (first.has_text && !first.text.empty() && first.reason.find(first.text) == std::string::npos) {
        text += ": " + first.text;
    }
    if (!first.reason.empty() && first.code != kAuthErrProject) {
        text += ": " + first.reason;
    } else if (first.code == kAuthErrProject) {
        text = first.has_text ? first.text : text;
    }
    return text;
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

#include "disc/author/error_log.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "disc/author/project.h"

namespace fw {

std::string FormatTextV(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed <= 0) {
        return {};
    }
    std::string text(static_cast<size_t>(needed), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}

int MuxErrorReportV(const MuxLogTarget& target, const char* format, va_list args) {
    // The engine keeps the line as the reason of its last error, also when no log can be written.
    const std::string text = FormatTextV(format, args);
    if (target.engine != nullptr) {
        target.engine->NoteLogLine(text);
    }
    const std::string folder = target.root + "/DVDTmp";
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, error))) {
        if (!std::filesystem::create_directory(folder, error) || error) {
            // The engine's recorder logs through this writer: its report of this failure must not
            // come back here.
            if (target.engine != nullptr) {
                target.engine->Error(54, folder.c_str(), 0, 0, false);
            }
            return 0;
        }
    }
    const std::string line = text + "\n";
    std::FILE* file = std::fopen((folder + "/muxerrorlog.txt").c_str(), "a");
    if (file == nullptr) {
        return 0;
    }
    const size_t written = std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
    return written == line.size() ? static_cast<int>(written) : 0;
}

int MuxErrorReport(const MuxLogTarget& target, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = MuxErrorReportV(target, format, args);
    va_end(args);
    return written;
}

}  // namespace fw

#pragma once

// The mux error log: "DVDTmp/muxerrorlog.txt" under the build's root folder, one line per report,
// opened for appending and closed again for every line, so it grows over successive builds.

#include <cstdarg>
#include <string>

namespace fw {

class CDiscAuth_Project;

// Where a report goes: the log's root folder, and the engine that receives an error when the log
// folder cannot be made (none: the report is only dropped).
struct MuxLogTarget {
    std::string root;
    CDiscAuth_Project* engine = nullptr;
};

// Appends the printf-formatted message and a newline; returns the bytes written, 0 when the log
// cannot be written (the folder's failure is filed as error 54 with the engine, not logged).
int MuxErrorReport(const MuxLogTarget& target, const char* format, ...) __attribute__((format(printf, 2, 3)));
int MuxErrorReportV(const MuxLogTarget& target, const char* format, va_list args);

// The printf-formatted text, of any length.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);

}  // namespace fw

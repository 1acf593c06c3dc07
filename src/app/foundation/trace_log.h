#pragma once

#include <string>

#include "platform/object/trace.h"

namespace fw {

class Settings;

// How the memory log is shaped, from the settings' "Debug\Memory Log" sections, and the language
// the header names.
struct TraceLogSettings {
    int memory_log_level = 0;  // 0: no memory log; n records every event of level n or lower
    std::string log_file_name = "Memory.csv";  // only its file name is used
    bool show_thread_id = false;
    bool show_level = false;
    bool show_available_memory = true;
    bool show_available_physical_memory = false;
    std::string language = "US";  // the "Language" setting, named in the header

    // The values the settings hold (writing back the defaults that are missing).
    static TraceLogSettings From(Settings& settings);
};

// The trace log: "Message.log", made anew at each start and headed by a description of the
// machine, and the optional memory log, a comma-separated table of timed events with the
// process's memory use. Both files stay open until the process ends, so lines written after the
// TraceLog is gone still arrive.
class TraceLog {
public:
    // Opens the files and writes the header; when "Message.log" cannot be made, every trace line
    // of the run is dropped. The first form reads the application's settings (the defaults before
    // there are any).
    explicit TraceLog(const std::string& path);
    TraceLog(const std::string& path, const TraceLogSettings& settings);
    ~TraceLog();
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    // Where the log lies: "Message.log" in the program's state folder, never beside the program.
    static std::string DefaultPath();

    // The operating system's line of the header; records the operating-system kind.
    static void DescribeWindows(std::string& text);

    // What the header found out, for other parts of the program: the kind of operating system
    // (0 for every system that is not one of the seven old kinds the program tells apart, and
    // until the header has been written) and the processor's speed in MHz.
    static int OperatingSystemKind();
    static int ProcessorSpeed();

private:
    std::string _path;
};

// Adds a line to the memory log: the time, the process's memory use and `text`, when the memory
// use moved by at least `threshold` megabytes since the last event and `level` is within the
// memory log level. Returns 1.
int TraceTimedEvent(const char* text, int level, float threshold);

}  // namespace fw

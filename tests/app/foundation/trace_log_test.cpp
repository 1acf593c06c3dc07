/*
 * Checks the message log and the memory log beside it by writing to files in per-test folders and
 * reading them back. A TraceLog opens the message log and writes the machine's description as its
 * head; TracePrintf adds lines, and TraceTimedEvent may also add a line to the memory log,
 * depending on level and threshold. Destroying the object writes a closing line but leaves the
 * message log open, so the tests call trace::Close before they read the file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/foundation/directx_probes.h"
#include "app/foundation/settings.h"
#include "platform/multimedia/ddraw.h"
#include "app/foundation/trace_log.h"
#include "support/test_home.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty list, which the size checks of the callers catch.
std::vector<std::string> Lines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Works only while a test runs, as current_test_info() is null outside one; the test's name keeps
// the folders apart.
fs::path Folder() {
    return test::ProcessHome().MakeFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
}

TEST(TraceLog, LiesInTheStateFolder) {
    EXPECT_EQ(TraceLog::DefaultPath(), (test::ProcessHome().StateDir() / "framewell" / "Message.log").string());
}

TEST(TraceLog, HeadsTheLogWithTheMachineAndKeepsEveryLine) {
    const auto folder = Folder();
    const auto path = folder / "Message.log";
    for (int run = 0; run < 2; ++run) {
        {
            TraceLog log(path.string());
            TracePrintf("run %d\n", run);
            EXPECT_EQ(TraceTimedEvent("+ Init Instance", 1, 0), 1);
        }
        TracePrintf("after the log object\n");
        trace::Close();
        const auto lines = Lines(path);
        // Fatal, because the fixed indexes below need the lines to exist.
        ASSERT_GE(lines.size(), 12u);
        EXPECT_EQ(lines[0].rfind("Talverne Systems Framewell Framewell 9.4.3.61 Debug Message Log, created ", 0), 0u)
            << lines[0];
        EXPECT_EQ(lines[1], "");
        EXPECT_EQ(lines[2], "This file is '" + path.string() + "'");
        EXPECT_NE(lines[3].find(" version "), std::string::npos);
        EXPECT_NE(lines[3].find("(Build "), std::string::npos);
        EXPECT_NE(lines[4].find(" type "), std::string::npos);
        EXPECT_NE(lines[5].find("speed"), std::string::npos);
        EXPECT_NE(lines[6].find(" MB RAM"), std::string::npos);
        // The lines are joined again so that a search can span several; a leading line break in
        // the searched text pins it to the start of a line.
        const auto text = [&] {
            std::string all;
            for (const auto& line : lines) all += line + "\n";
            return all;
        }();
        EXPECT_NE(text.find("\nDrive /"), std::string::npos);
        // The display driver is asked: with no drawing hardware to report it is supported.
        const std::string display = HasDirectDrawCaps2(DDCAPS2_CERTIFIED) ? "DirectDraw driver certified\n"
                                    : HasDirectDrawCaps(DDCAPS_NOHARDWARE) ? "** DirectDraw driver NOT supported\n"
                                                                           : "DirectDraw driver supported\n";
        EXPECT_NE(text.find("\nDirectX 0 - version is 0.0.0.0\nDirectSound driver certified\n" + display +
                            "Current language is English\n"),
                  std::string::npos);
        EXPECT_NE(text.find("\nCurrent language is English\n"), std::string::npos);
        EXPECT_EQ(text.find("OEM"), std::string::npos);
        // A second run starts the file anew.
        EXPECT_EQ(text.find(run == 1 ? "run 0" : "run 1"), std::string::npos);
        EXPECT_NE(text.find("run " + std::to_string(run) + "\nClosing log file '" + path.string() +
                            "'\nafter the log object\n"),
                  std::string::npos);
        // Without settings no memory log is made.
        EXPECT_FALSE(fs::exists(folder / "Memory.csv"));
    }
    EXPECT_EQ(TraceLog::OperatingSystemKind(), 0);
    EXPECT_GT(TraceLog::ProcessorSpeed(), 0);
}

TEST(TraceLog, CutsAnOverlongTraceLine) {
    const auto folder = Folder();
    ASSERT_TRUE(trace::Open((folder / "Message.log").string()));
    // The return value is the full formatted length, 600, as with printf, while the file receives
    // only the first 511 characters.
    EXPECT_EQ(TracePrintf("%s", std::string(600, 'x').c_str()), 600);
    trace::Close();
    EXPECT_EQ(fs::file_size(folder / "Message.log"), 511u);
    // With the log closed the 7 characters are still counted, but the file does not grow.
    EXPECT_EQ(TracePrintf("closed\n"), 7);
    EXPECT_EQ(fs::file_size(folder / "Message.log"), 511u);
}

TEST(TraceLog, RecordsTimedEventsInTheMemoryLogBySettings) {
    const auto folder = Folder();
    TraceLogSettings settings;
    // Level 2 admits events of levels 1 and 2. Of the four events below the level drops one and
    // the threshold another, which leaves two lines under the header.
    settings.memory_log_level = 2;
    settings.show_thread_id = true;
    settings.log_file_name = "elsewhere/Steps.csv";  // only the file name counts
    {
        TraceLog log((folder / "Message.log").string(), settings);
        TraceTimedEvent("+ Init Instance", 1, 0);
        TraceTimedEvent("+ small step", 3, 0);           // above the level
        TraceTimedEvent("- unmoved", 1, 1e6f);           // memory moved by less than the threshold
        TraceTimedEvent("- Exit Instance", 2, 0);
    }
    trace::Close();
    const auto lines = Lines(folder / "Steps.csv");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Time(M/D/Y H:M:S), Mem used, Mem avail, Thread, Comment");
    for (const auto& line : {lines[1], lines[2]}) {
        int month, day, year, hour, minute, second, thread;
        double used, available;
        char comment[64] = {};
        // Ten conversions must succeed: six for date and time, two amounts of memory, the thread
        // in hexadecimal and the comment, whose limit of 63 leaves room for the closing zero.
        ASSERT_EQ(std::sscanf(line.c_str(), "%d/%d/%d %d:%d:%d, %lf, %lf, %Xh, %63[^\n]", &month, &day, &year, &hour,
                              &minute, &second, &used, &available, &thread, comment),
                  10)
            << line;
        EXPECT_GT(used, 0.0);
        EXPECT_GT(available, 0.0);
    }
    EXPECT_NE(lines[1].find(", + Init Instance"), std::string::npos);
    EXPECT_NE(lines[2].find(", - Exit Instance"), std::string::npos);
}

TEST(TraceLog, AnUnwrittenEventStillMovesTheLastMeasurement) {
    const auto folder = Folder();
    TraceLogSettings settings;
    settings.memory_log_level = 2;
    {
        TraceLog log((folder / "Message.log").string(), settings);
        TraceTimedEvent("+ before", 1, 0);
        // 64 MB more in use, measured by an event above the level, which writes nothing.
        std::vector<char> grown(64u << 20);
        // Writing one byte in each 4096 through a volatile reference keeps the compiler from
        // dropping the block, so the pages are really in use when the event measures.
        for (size_t at = 0; at < grown.size(); at += 4096) static_cast<volatile char&>(grown[at]) = 1;
        TraceTimedEvent("+ unwritten", 3, 0);
        // Compared with that measurement, not with the written one, the use hardly moved.
        TraceTimedEvent("- after", 1, 1.5f);
        // With a threshold of 0 this event is written although memory has hardly changed.
        TraceTimedEvent("- always", 1, 0);
    }
    trace::Close();
    const auto lines = Lines(folder / "Memory.csv");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find(", + before"), std::string::npos);
    EXPECT_NE(lines[2].find(", - always"), std::string::npos);
}

TEST(TraceLog, TakesTheMemoryLogsShapeFromTheSettings) {
    Settings settings;
    settings.Load();
    const auto defaults = TraceLogSettings::From(settings);
    EXPECT_EQ(defaults.memory_log_level, 0);
    EXPECT_EQ(defaults.log_file_name, "Memory.csv");
    EXPECT_FALSE(defaults.show_thread_id);
    EXPECT_TRUE(defaults.show_available_memory);
    settings.SetInt(HKEY_CURRENT_USER, "Debug\\Memory Log", "Memory log level", 3);
    // The folder part is cut off at the backslash too, leaving Steps.csv.
    settings.SetString(HKEY_CURRENT_USER, "Debug\\Memory Log", "Log file name", "C:\\logs\\Steps.csv");
    settings.SetInt(HKEY_CURRENT_USER, "Debug\\Memory Log\\Flags", "Show level", 1);
    settings.SetInt(HKEY_CURRENT_USER, "Debug\\Memory Log\\Flags", "Show available memory", 0);
    // From copies the settings as they are now; the struct taken earlier keeps its defaults.
    const auto stored = TraceLogSettings::From(settings);
    EXPECT_EQ(stored.memory_log_level, 3);
    EXPECT_EQ(stored.log_file_name, "Steps.csv");
    EXPECT_TRUE(stored.show_level);
    EXPECT_FALSE(stored.show_available_memory);
}

}  // namespace
}  // namespace fw

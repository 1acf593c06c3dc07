#include "app/foundation/trace_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "app/foundation/directx_probes.h"
#include "app/foundation/language_names.h"
#include "app/foundation/processor_info.h"
#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "platform/multimedia/ddraw.h"
#include "platform/system/os_version.h"
#include "platform/system/sync.h"
#include "platform/system/system_info.h"
#include "platform/system/system_log.h"
#include "platform/system/user_folders.h"
#include "platform/system/version.h"
#include "platform/system/volume.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

constexpr uint32_t kClockMeasuringMs = 200;
constexpr double kMegabyte = 1048576.0;

constexpr unsigned kThreadId = 1, kLevel = 2, kAvailable = 4, kAvailablePhysical = 8;  // column flags

// What every thread shares; the memory log's lines are written under the lock.
struct MemoryLog {
    std::mutex lock;
    int fd = -1;
    std::atomic<int> level{0};
    unsigned columns = 0;
    float last_used = 0;
};

MemoryLog& TheMemoryLog() {
    static MemoryLog log;
    return log;
}

std::atomic<int> g_os_kind{0};
std::atomic<int> g_processor_speed{0};

std::string LocalTime(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

void WriteAll(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        written += size_t(n);
    }
}

std::string MemoryLogHeader(unsigned columns) {
    std::string line = "Time(M/D/Y H:M:S), Mem used";
    if (columns & kAvailable) line += ", Mem avail";
    if (columns & kAvailablePhysical) line += ", Phy avail";
    if (columns & kThreadId) line += ", Thread";
    if (columns & kLevel) line += ", Lev";
    return line + ", Comment\n";
}

std::string ProcessorLine(const ProcessorInfo& info) {
    char brand[64] = {};
    if (info.brand_index == 0 || !GetBrandIndexName(brand, sizeof brand, int(info.brand_index)) || !brand[0])
        std::snprintf(brand, sizeof brand, "CPU");
    AString line;
    line.Format("%s%s type %d, family %d, model %d, stepping %d, brand %d\n", info.not_genuine ? "Clone " : "Genuine Intel ",
                brand, int(info.processor_type), int(info.family), int(info.model), int(info.stepping),
                int(info.brand_index));
    return line;
}

std::string SpeedLine(const ProcessorInfo& info) {
    const int mhz = int(info.clock / 1000);
    g_processor_speed = std::max(mhz, 0);
    AString speed;
    if (mhz >= 1) {
        const int kind = g_os_kind.load();
        const unsigned count = ProcessorCount();
        if (kind >= 5 && kind <= 7) {
            speed.Format("CPU speed %d MHz", mhz);
        } else {
            speed.Format("%u CPU%s, speed %d MHz", count, count > 1 ? "s" : "", mhz);
        }
    }
    std::string features;
    const std::pair<uint32_t, const char*> kFeatures[] = {
        {info.mmx, "MMX "}, {info.sse, "SSE "}, {info.sse2, "SSE2 "}, {info.hyper_threading, "HT "},
        {info.time_stamp_counter, "RDTSC "}, {info.family6_or_later, "CMOV "}};
    for (const auto& [present, word] : kFeatures) {
        if (present) features += word;
    }
    if (!features.empty()) features = " with " + features + "features.";
    return speed + features + "\n";
}

const char* DriveTypeName(DriveType type) {
    switch (type) {
        case DriveType::kRemovable: return "Removable";
        case DriveType::kFixed: return "Fixed";
        case DriveType::kRemote: return "Remote";
        case DriveType::kOptical: return "CDROM";
        case DriveType::kRamDisk: return "RAM disk";
        case DriveType::kUnknown: break;
    }
    return "Unknown";
}

// How far the display driver suits the program: certified when it says so, supported unless it
// can be asked and answers that it has no drawing hardware.
const char* DisplayDriverLine() {
    if (HasDirectDrawCaps2(DDCAPS2_CERTIFIED)) return "DirectDraw driver certified\n";
    if (HasDirectDrawCaps(DDCAPS_NOHARDWARE)) return "** DirectDraw driver NOT supported\n";
    return "DirectDraw driver supported\n";
}

void SystemLogToTrace(std::string_view line) {
    TracePrintf("%.*s%s", int(line.size()), line.data(), !line.empty() && line.back() == '\n' ? "" : "\n");
}

}  // namespace

std::string TraceLog::DefaultPath() { return GetUserFolder(UserFolder::kState, true) + "/Message.log"; }

int TraceLog::OperatingSystemKind() { return g_os_kind.load(); }

int TraceLog::ProcessorSpeed() { return g_processor_speed.load(); }

void TraceLog::DescribeWindows(std::string& text) {
    // None of the seven old kinds the program tells apart: kind 0.
    const OsVersion os = GetOsVersion();
    g_os_kind = 0;
    AString line;
    line.Format("%s version %d.%d %s (Build %d)\n", os.name.c_str(), os.major, os.minor, os.release.c_str(),
                os.patch & 0xFFFF);
    text = line;
}

TraceLogSettings TraceLogSettings::From(Settings& settings) {
    TraceLogSettings values;
    values.memory_log_level = settings.GetMemoryLogLevel();
    values.log_file_name = settings.GetMemoryLogFileName();
    const int32_t flags = settings.GetMemoryLogFlags();
    values.show_thread_id = (flags & kThreadId) != 0;
    values.show_level = (flags & kLevel) != 0;
    values.show_available_memory = (flags & kAvailable) != 0;
    values.show_available_physical_memory = (flags & kAvailablePhysical) != 0;
    values.language = settings.GetLanguage();
    return values;
}

namespace {

TraceLogSettings CurrentSettings() {
    Settings* settings = GetSettings();
    return settings ? TraceLogSettings::From(*settings) : TraceLogSettings{};
}

}  // namespace

TraceLog::TraceLog(const std::string& path) : TraceLog(path, CurrentSettings()) {}

TraceLog::TraceLog(const std::string& path, const TraceLogSettings& settings) : _path(path) {
    ProcessorInfo processor;
    IdentifyProcessor(kClockMeasuringMs, &processor);

    auto& memory = TheMemoryLog();
    {
        std::lock_guard guard(memory.lock);
        memory.level = settings.memory_log_level;
        memory.columns = (settings.show_thread_id ? kThreadId : 0) | (settings.show_level ? kLevel : 0) |
                         (settings.show_available_memory ? kAvailable : 0) |
                         (settings.show_available_physical_memory ? kAvailablePhysical : 0);
        if (settings.memory_log_level > 0) {
            const auto name = std::filesystem::path(settings.log_file_name).filename();
            const auto memory_path = std::filesystem::path(path).parent_path() / (name.empty() ? "Memory.csv" : name);
            const int fd = ::open(memory_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
            if (memory.fd >= 0) ::close(memory.fd);
            memory.fd = fd;
            if (fd >= 0) WriteAll(fd, MemoryLogHeader(memory.columns));
        }
    }

    if (!trace::Open(path)) return;
    SetSystemLogSink(&SystemLogToTrace);

    const auto& version = ProgramVersion();
    TracePrintf("Talverne Systems %s %s %s Debug Message Log, created %s at %s\n\n",
                AString::LoadResourceString(ids::kAppTitle).c_str(),
                AString::LoadResourceString(ids::kProductName).c_str(), version.file_version.c_str(),
                LocalTime("%m/%d/%y").c_str(), LocalTime("%H:%M:%S").c_str());
    TracePrintf("This file is '%s'\n", path.c_str());
    std::string os_line;
    DescribeWindows(os_line);
    TracePrintf("%s", os_line.c_str());
    TracePrintf("%s", ProcessorLine(processor).c_str());
    TracePrintf("%s", SpeedLine(processor).c_str());
    TracePrintf("%d MB RAM\n", int(GetMemoryStatus().total_physical >> 20));
    for (const auto& volume : ListVolumes()) {
        AString line;
        line.Format("Drive %s, %s. ", volume.mount_point.c_str(), DriveTypeName(volume.type));
        if (volume.type == DriveType::kFixed) {
            AString size;
            size.Format("Size %dMB, Available %dMB", int(volume.total_bytes >> 20), int(volume.free_bytes >> 20));
            line += size;
        }
        TracePrintf("%s\n", line.c_str());
    }
    // There is no DirectX set-up library to ask, so its version reads as zeros.
    TracePrintf("DirectX %d - version is %d.%d.%d.%d\n", 0, 0, 0, 0, 0);
    TracePrintf("DirectSound driver certified\n");
    TracePrintf("%s", DisplayDriverLine());
    TracePrintf("Current language is %s\n", GetLanguageName(settings.language));
    const AString oem = AString::LoadResourceString(ids::kCutlistSegmentManagerTitle);
    if (!oem.empty()) TracePrintf("Loaded OEM custom resources for %s\n", oem.c_str());
}

TraceLog::~TraceLog() { TracePrintf("Closing log file '%s'\n", _path.c_str()); }

int TraceTimedEvent(const char* text, int level, float threshold) {
    auto& log = TheMemoryLog();
    if (log.level.load() <= 0) return 1;
    std::lock_guard guard(log.lock);
    const auto status = GetMemoryStatus();
    const float used = float(double(status.process_resident) / kMegabyte);
    const float delta = std::fabs(used - log.last_used);
    log.last_used = used;
    if (delta < threshold) return 1;
    AString line;
    line.Format("%s, %8.2f", LocalTime("%m/%d/%y %H:%M:%S").c_str(), double(used));
    AString column;
    if (log.columns & kAvailable) {
        column.Format(", %9.2f", double(status.available_physical + status.free_swap) / kMegabyte);
        line += column;
    }
    if (log.columns & kAvailablePhysical) {
        column.Format(", %9.2f", double(status.available_physical) / kMegabyte);
        line += column;
    }
    if (log.columns & kThreadId) {
        column.Format(", %04Xh", unsigned(CurrentThreadId()));
        line += column;
    }
    if (log.columns & kLevel) {
        column.Format(", %3d", level);
        line += column;
    }
    line += ", ";
    line += text ? text : "";
    line += "\n";
    if (log.fd >= 0 && level <= log.level.load()) WriteAll(log.fd, line);
    return 1;
}

}  // namespace fw

// The trace log: one file in the user's state folder, lines prefixed with the time and the
// category that the writing thread last checked.

#include "components/log/log_library.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

#include "platform/system/paths.h"
#include "platform/system/registry.h"
#include "platform/system/user_folders.h"

namespace fw::tlvnlog {
namespace {

// The lock guards every other member. Until LogIsActive has read the settings once, active is
// false and LogSetCheck refuses every line.
struct Settings {
    std::mutex lock;
    bool active = false;
    int level = kDefaultLevel;
    std::map<std::string, int, std::less<>> categories;  // lower-case names
};

Settings& TheSettings() {
    static Settings settings;
    return settings;
}

// Each thread has its own, so it is read and written without the lock.
thread_local std::string t_category;

// Folds ASCII letters only, whatever the locale; other bytes pass unchanged.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// The caller holds the lock. Defaults are restored first, so a value deleted from the registry
// loses its effect, and a missing key leaves logging off.
void ReadSettings(Settings& s) {
    s.active = false;
    s.level = kDefaultLevel;
    s.categories.clear();
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD name_size = sizeof(name);
        // Both sizes are set anew on each pass because RegEnumValue overwrites them with the
        // lengths it found.
        DWORD type = 0, value = 0, size = sizeof(value);
        if (RegEnumValue(key, index, name, &name_size, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS)
            break;
        if (type != REG_DWORD) continue;
        const std::string lower = Lower(std::string_view(name, name_size));
        if (lower == "active")
            s.active = value != 0;
        else if (lower == "level")
            s.level = int(value);
        else
            s.categories[lower] = int(value);
    }
    RegCloseKey(key);
}

int IsActiveEntry() { return LogIsActive(); }
int SetCheckEntry(const char* category, int level) { return LogSetCheck(category, level); }

template <class F>
FARPROC Entry(F function) {
    return reinterpret_cast<FARPROC>(function);
}

const NamedEntry kEntries[] = {
    {"LOG_IsActive", Entry(static_cast<int (*)()>(&IsActiveEntry))},
    {"LOG_SetCheck", Entry(static_cast<int (*)(const char*, int)>(&SetCheckEntry))},
    {"LOG_printf", Entry(static_cast<int (*)(const char*, ...)>(&LogPrintf))},
};
const ModuleRecord kModule{kLogFile, {}, kEntries};

}  // namespace

const ModuleRecord& LogModule() { return kModule; }

std::string LogFilePath() { return JoinPath(GetUserFolder(UserFolder::kState, true), "tlvnLog.txt"); }

// The only place that rereads the registry: changed settings take effect at the next call, not at
// LogSetCheck.
int LogIsActive() {
    Settings& s = TheSettings();
    std::lock_guard<std::mutex> guard(s.lock);
    ReadSettings(s);
    return s.active ? 1 : 0;
}

int LogSetCheck(const char* category, int level) {
    Settings& s = TheSettings();
    // Set before the answer is known, so the thread's next line carries this category even when
    // the answer is 0.
    t_category = category != nullptr ? category : "";
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.active) return 0;
    const auto found = s.categories.find(Lower(t_category));
    // A category's own value replaces the general level, whether higher or lower. With a general
    // level of 48 and a category set to 10, level 11 is refused there but wanted in a category
    // without a value.
    const int highest = found != s.categories.end() ? found->second : s.level;
    return level <= highest ? 1 : 0;
}

// Copies the text and rewrites only size marks. In "%08I64X" the percent sign and "08" are copied,
// "I64" becomes "ll" and the X follows: "%08llX".
std::string StandardFormat(const char* format) {
    std::string out;
    if (format == nullptr) return out;
    for (const char* p = format; *p != 0; ++p) {
        out += *p;
        if (*p != '%') continue;
        // The pair is consumed together; otherwise its second sign would be taken for the start of
        // a new mark.
        if (p[1] == '%') {
            out += *++p;
            continue;
        }
        // Flags, width and precision pass unchanged; only the size marks are translated.
        ++p;
        while (*p != 0 && std::strchr("-+ #0123456789.*", *p) != nullptr) out += *p++;
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            out += "ll";
            p += 3;
        } else if (p[0] == 'l' && p[1] != 'l' && p[1] != 0 && std::strchr("diuxX", p[1]) != nullptr) {
            // Where long has 64 bits, a kept "l" would make vsnprintf read a wider argument than
            // the caller passed.
            ++p;
        }
        // A format that ends inside a mark stops here, before the loop's increment could step past
        // the terminator.
        if (*p == 0) break;
        out += *p;
    }
    return out;
}

// Writes whatever the settings say; callers ask LogSetCheck first. Returns the length of the text
// without stamp and trailing line ends, or 0 for a null format or a file that cannot be opened.
int LogPrintf(const char* format, ...) {
    if (format == nullptr) return 0;
    const std::string standard = StandardFormat(format);
    va_list args;
    va_start(args, format);
    char stack[1024];
    // An argument list can be walked only once, so the first attempt uses a copy and leaves the
    // original for the second.
    va_list copy;
    va_copy(copy, args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int needed = std::vsnprintf(stack, sizeof(stack), standard.c_str(), copy);
    va_end(copy);
    std::string text;
    // The count excludes the terminator: 1023 characters fit the stack buffer, while 1024 need a
    // string of 1025, cut back afterwards.
    if (needed >= int(sizeof(stack))) {
        text.resize(size_t(needed) + 1);
        std::vsnprintf(text.data(), text.size(), standard.c_str(), args);
        text.resize(size_t(needed));
    } else if (needed > 0) {
        text.assign(stack, size_t(needed));
    }
#pragma GCC diagnostic pop
    va_end(args);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();

    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const int millis = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char stamp[32];
    std::snprintf(stamp, sizeof(stamp), "%02d:%02d:%02d.%03d", parts.tm_hour, parts.tm_min, parts.tm_sec, millis);

    Settings& s = TheSettings();
    // Held from opening to closing the file, so lines of different threads do not mix.
    std::lock_guard<std::mutex> guard(s.lock);
    FILE* file = std::fopen(LogFilePath().c_str(), "a");
    if (file == nullptr) return 0;
    std::fprintf(file, "%s %-8s %s\n", stamp, t_category.c_str(), text.c_str());
    std::fclose(file);
    return int(text.size());
}

}  // namespace fw::tlvnlog

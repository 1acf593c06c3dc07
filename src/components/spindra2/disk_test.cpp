/*
 * Keeps a list of mounted volumes with a cursor into it, and times a test file written to and read
 * back from the volume under the cursor. SelectFirstDrive has to run first: it reads the list, and
 * until then nothing is selected, so a test does nothing and the path and free space come back
 * empty or 0. SelectNextDrive moves the cursor, and TestDrive leaves its speeds in the one shared
 * State, where ReadSpeed and WriteSpeed find them. The lock is released while the test file or the
 * free space is being accessed.
 */
#include "components/spindra2/disk_test.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/registry.h"

namespace fw::spindra2 {
namespace {

// The kernel's own file systems, which hold no files a user captures to.
const std::set<std::string> kPseudoFileSystems = {
    "proc",     "sysfs",      "devpts",  "cgroup",    "cgroup2",   "mqueue",  "debugfs",     "securityfs",
    "pstore",   "bpf",        "tracefs", "hugetlbfs", "configfs",  "fusectl", "binfmt_misc", "autofs",
    "devtmpfs", "rpc_pipefs", "nsfs",    "efivarfs",  "selinuxfs", "ramfs"};

// Mount points are written with octal escapes for blanks and the like.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash counts as an escape only if three octal digits follow it: "\040" becomes
        // character 32, a blank. Otherwise it is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string digits = text.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Returns mount points in the order of the mount table, or an empty list if the table cannot be
// opened.
std::vector<std::string> ReadDrives() {
    std::vector<std::string> drives;
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string source, mount_point, file_system;
        if (!(fields >> source >> mount_point >> file_system))
            continue;
        if (kPseudoFileSystems.count(file_system))
            continue;
        // Decoding has to wait until the line is split, or a blank inside a mount point would end
        // the field early. It also comes before the search, so that decoded names are compared and
        // a point mounted over twice is listed once.
        mount_point = Unescape(mount_point);
        if (std::find(drives.begin(), drives.end(), mount_point) == drives.end())
            drives.push_back(mount_point);
    }
    return drives;
}

// `selected` runs from 0 to drives.size(); the top value means that no drive is selected, which is
// also the state before the first listing.
struct State {
    std::mutex lock;
    std::vector<std::string> drives;
    size_t selected = 0;
    int read_speed = 0;
    int write_speed = 0;

    // Takes no lock itself, so callers must hold `lock`. Past the end of the list it gives an
    // empty string, which callers treat as no drive.
    std::string Selected() const { return selected < drives.size() ? drives[selected] : std::string(); }
};

State& GetState() {
    static State state;
    return state;
}

// kSpeedKey ends in a backslash, so the subkey name is appended directly. If the key cannot be
// opened or created, the speed is silently not recorded.
void StoreSpeed(const std::string& subkey, const std::string& drive, int speed) {
    HKEY key = nullptr;
    const std::string path = std::string(kSpeedKey) + subkey;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                       nullptr) != ERROR_SUCCESS)
        return;
    const DWORD value = static_cast<DWORD>(std::max(speed, 0));
    RegSetValueEx(key, drive.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// The floor of a microsecond prevents a division by zero, and the cap keeps the conversion to int
// in range. For example, 4 MiB in half a second gives 4096 / 0.5 = 8192.
int KilobytesPerSecond(uint64_t bytes, std::chrono::steady_clock::duration elapsed) {
    const double seconds = std::max(std::chrono::duration<double>(elapsed).count(), 1e-6);
    const double rate = static_cast<double>(bytes) / 1024.0 / seconds;
    return static_cast<int>(std::min(rate, static_cast<double>(INT_MAX)));
}

// Writes up to `limit` bytes in whole blocks, stopping early once `budget` has passed, and makes them
// reach the drive; then drops them from the cache and reads them back.
bool Measure(const std::string& path, uint64_t limit, int& write_speed, int& read_speed) {
    using Clock = std::chrono::steady_clock;
    constexpr size_t kBlock = 1 << 20;
    constexpr auto kBudget = std::chrono::milliseconds(300);
    // O_EXCL makes an existing name fail here, before anything is written, so the unlink at the
    // end only concerns a file created by this call.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::vector<char> block(kBlock);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>((i * 131u) ^ (i >> 9));
    uint64_t written = 0;
    bool ok = true;
    const Clock::time_point start = Clock::now();
    while (written < limit) {
        // The last chunk may be shorter: a limit of 1500 KB is written as 1024 KB and then 476 KB.
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(kBlock, limit - written));
        const ssize_t done = ::write(fd, block.data(), chunk);
        if (done <= 0) {
            ok = false;
            break;
        }
        written += static_cast<uint64_t>(done);
        // Checked after a write, so even a very slow drive gets one chunk written and has a speed
        // to report.
        if (Clock::now() - start >= kBudget)
            break;
    }
    // The flush belongs inside the timed span; without it the figure would mostly show the speed
    // of copying into the page cache. It also has to precede the cache drop, which does not
    // discard pages still waiting to be written.
    ok = ok && ::fsync(fd) == 0;
    const Clock::duration write_time = Clock::now() - start;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    if (ok && written > 0) {
        write_speed = KilobytesPerSecond(written, write_time);
        const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (in >= 0) {
            ::posix_fadvise(in, 0, 0, POSIX_FADV_DONTNEED);
            uint64_t read = 0;
            const Clock::time_point read_start = Clock::now();
            ssize_t got = 0;
            while ((got = ::read(in, block.data(), block.size())) > 0)
                read += static_cast<uint64_t>(got);
            const Clock::duration read_time = Clock::now() - read_start;
            ::close(in);
            // The read counts only if it ended at the end of the file, not on an error, and
            // returned as many bytes as were written. The contents are not compared.
            ok = got == 0 && read == written;
            if (ok)
                read_speed = KilobytesPerSecond(read, read_time);
        } else {
            ok = false;
        }
    }
    ::unlink(path.c_str());
    return ok && written > 0;
}

int ReadSpeed() {
    State& state = GetState();
    std::lock_guard guard(state.lock);
    return state.read_speed;
}

int WriteSpeed() {
    State& state = GetState();
    std::lock_guard guard(state.lock);
    return state.write_speed;
}

int FreeKBytes() {
    State& state = GetState();
    std::string drive;
    {
        // The drive name is copied under the lock and the volume is queried after its release, so
        // a slow volume does not hold up other callers.
        std::lock_guard guard(state.lock);
        drive = state.Selected();
    }
    struct statvfs info {};
    if (drive.empty() || ::statvfs(drive.c_str(), &info) != 0)
        return 0;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1,000,000 blocks of
    // 4096 bytes give 4,000,000 KB. The result is capped at INT_MAX, about 2 TB.
    const uint64_t free_kb = static_cast<uint64_t>(info.f_bavail) * info.f_frsize / 1024;
    return static_cast<int>(std::min<uint64_t>(free_kb, INT_MAX));
}

void TestDrive(const char* test_file, int size, int /*reserved1*/, int /*reserved2*/) {
    State& state = GetState();
    std::string drive;
    {
        std::lock_guard guard(state.lock);
        drive = state.Selected();
        // Cleared before the test, so that the previous result is not taken for this one while the
        // test runs or if it returns early.
        state.read_speed = 0;
        state.write_speed = 0;
    }
    if (drive.empty() || !test_file || !*test_file)
        return;
    std::string path = test_file;
    // The root folder already ends in a slash, so "t.bin" becomes "/t.bin" there and "/home/t.bin"
    // on "/home". A name that starts with a slash is used unchanged.
    if (path.front() != '/')
        path = (drive == "/" ? drive : drive + "/") + path;
    constexpr uint64_t kShortTest = 4ull << 20;
    const uint64_t limit = size > 0 ? static_cast<uint64_t>(size) * 1024 : kShortTest;
    int write_speed = 0;
    int read_speed = 0;
    // Measure may have set the write speed before its read failed, so both are cleared; the zeros
    // are then stored in the registry too.
    if (!Measure(path, limit, write_speed, read_speed))
        write_speed = read_speed = 0;
    {
        std::lock_guard guard(state.lock);
        state.read_speed = read_speed;
        state.write_speed = write_speed;
    }
    StoreSpeed("ReadSpeed", drive, read_speed);
    StoreSpeed("WriteSpeed", drive, write_speed);
}

void DrivePath(char* buffer, int size) {
    if (!buffer || size <= 0)
        return;
    State& state = GetState();
    std::lock_guard guard(state.lock);
    const std::string drive = state.Selected();
    // Leaves room for the terminator: with a size of 4, "/home" is cut to "/ho".
    const size_t n = std::min(drive.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, drive.data(), n);
    buffer[n] = '\0';
}

int SelectFirstDrive() {
    State& state = GetState();
    std::lock_guard guard(state.lock);
    // Reads the mount table afresh, so volumes mounted since the last listing appear only after
    // this call.
    state.drives = ReadDrives();
    state.selected = 0;
    return state.drives.empty() ? 0 : 1;
}

int SelectNextDrive() {
    State& state = GetState();
    std::lock_guard guard(state.lock);
    // Stops one past the last drive, so further calls keep returning 0 until SelectFirstDrive
    // starts again.
    if (state.selected < state.drives.size())
        ++state.selected;
    return state.selected < state.drives.size() ? 1 : 0;
}

// The names follow the 32-bit stdcall pattern, in which the number after @ is the size of the
// arguments in bytes: four of 4 bytes for TestDrive, two for DrivePath.
const NamedEntry kEntries[] = {
    {"_ReadSpeed@0", reinterpret_cast<FARPROC>(&ReadSpeed)},
    {"_WriteSpeed@0", reinterpret_cast<FARPROC>(&WriteSpeed)},
    {"_FreekBytes@0", reinterpret_cast<FARPROC>(&FreeKBytes)},
    {"_TestDrive@16", reinterpret_cast<FARPROC>(&TestDrive)},
    {"_DrivePath@8", reinterpret_cast<FARPROC>(&DrivePath)},
    {"_SelectFirstDrive@0", reinterpret_cast<FARPROC>(&SelectFirstDrive)},
    {"_SelectNextDrive@0", reinterpret_cast<FARPROC>(&SelectNextDrive)},
};
const ModuleRecord kModule{kModuleName, {}, kEntries};
// Must stay below kModule, because objects in one source file are initialized from top to bottom.
const ModuleRegistration kRegistration{kModule};

}  // namespace

const ModuleRecord& DiskTestModule() {
    return kModule;
}

}  // namespace fw::spindra2

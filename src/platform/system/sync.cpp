/*
 * Waits in this process share one state lock: a waiter tries to take an object, registers itself
 * on the ones it wants and sleeps until a state change wakes it to try again. Events, semaphores
 * and thread mutexes differ in what taking does to their state, and a pulse releases a sleeper
 * directly without setting anything. Mutexes shared between processes stand apart from this: they
 * are byte locks on a file in the runtime folder, so a timed wait has to poll. The critical
 * section wraps a timed standard mutex, and a scoped lock releases what it took when it goes out
 * of scope.
 */
#include "platform/system/sync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/system/clock.h"
#include "platform/system/user_folders.h"

namespace fw {

// One thread's wait: the condition it sleeps on, and the object that released it by a pulse.
struct Waiter {
    // Lives on the stack of the waiting thread and is read and written under StateLock().
    std::condition_variable wake;
    Waitable* pulsed_by = nullptr;
};

// One lock serves all objects, so a wait on several can test them and register on them as a single
// step.
std::mutex& Waitable::StateLock() {
    static std::mutex lock;
    return lock;
}

// No wait on the object may still be running here, because its clean-up would touch `_waiters`
// afterwards.
Waitable::~Waitable() = default;

// The caller holds StateLock(). A set wakes every waiter and lets them compete through
// TryTakeLocked(); losers sleep on. A pulse marks the waiter instead, and one already marked is
// passed over, so two quick single pulses release two different waiters.
void Waitable::WakeLocked(bool pulse, bool only_one) {
    for (Waiter* waiter : _waiters) {
        if (pulse && !waiter->pulsed_by) {
            waiter->pulsed_by = this;
            waiter->wake.notify_one();
            if (only_one) {
                return;
            }
        } else if (!pulse) {
            waiter->wake.notify_one();
        }
    }
}

DWORD WaitForAny(std::span<Waitable* const> objects, DWORD timeout_ms) {
    if (objects.empty()) {
        return WAIT_FAILED;
    }
    std::unique_lock lock(Waitable::StateLock());
    auto take_one = [&]() -> DWORD {
        // The lowest index wins when several objects are ready: with objects 1 and 2 both set, the
        // result is WAIT_OBJECT_0 + 1 and object 2 is left untouched.
        for (size_t i = 0; i < objects.size(); ++i) {
            if (objects[i]->TryTakeLocked()) {
                return static_cast<DWORD>(WAIT_OBJECT_0 + i);
            }
        }
        return WAIT_TIMEOUT;
    };
    if (const DWORD taken = take_one(); taken != WAIT_TIMEOUT || timeout_ms == 0) {
        return taken;
    }
    // For INFINITE the deadline is a placeholder that is not read. The lock stays held from the
    // failed try until the wait releases it, so a Set() in between cannot be missed.
    const auto deadline = Clock::RealDeadline(timeout_ms == INFINITE ? 0 : timeout_ms);
    Waiter waiter;
    for (Waitable* object : objects) {
        object->_waiters.push_back(&waiter);
    }
    DWORD result = WAIT_TIMEOUT;
    while (true) {
        bool timed_out = false;
        if (timeout_ms == INFINITE) {
            waiter.wake.wait(lock);
        } else {
            timed_out = waiter.wake.wait_until(lock, deadline) == std::cv_status::timeout;
        }
        // A pulse counts even when it came with the time-out: it released this wait.
        if (waiter.pulsed_by) {
            const auto at = std::find(objects.begin(), objects.end(), waiter.pulsed_by);
            result = static_cast<DWORD>(WAIT_OBJECT_0 + (at - objects.begin()));
            break;
        }
        // Wake-ups may be spurious or lost to another thread, hence the loop. After a time-out the
        // objects are tried one last time before WAIT_TIMEOUT is returned.
        if (result = take_one(); result != WAIT_TIMEOUT || timed_out) {
            break;
        }
    }
    // Must run on every way out of the loop, since `waiter` dies with this call. An object listed
    // twice was registered twice, and the erase drops both entries.
    for (Waitable* object : objects) {
        auto& list = object->_waiters;
        list.erase(std::remove(list.begin(), list.end(), &waiter), list.end());
    }
    return result;
}

DWORD WaitForAny(std::initializer_list<Waitable*> objects, DWORD timeout_ms) {
    return WaitForAny(std::span<Waitable* const>(objects.begin(), objects.size()), timeout_ms);
}

DWORD WaitFor(Waitable& object, DWORD timeout_ms) {
    Waitable* one[] = {&object};
    return WaitForAny(std::span<Waitable* const>(one), timeout_ms);
}

// ---------------------------------------------------------------------------------------------------

Event::Event(Reset reset, bool initially_set) : _manual(reset == Reset::kManual), _set(initially_set) {}

void Event::Set() {
    std::lock_guard lock(StateLock());
    _set = true;
    WakeLocked();
}

void Event::ResetEvent() {
    std::lock_guard lock(StateLock());
    _set = false;
}

// Leaves the event unset, so a thread that starts waiting later is not released. A manual event
// releases all present waiters, an automatic one a single waiter.
void Event::Pulse() {
    std::lock_guard lock(StateLock());
    _set = false;
    WakeLocked(true, !_manual);
}

bool Event::IsSet() const {
    std::lock_guard lock(StateLock());
    return _set;
}

bool Event::TryTakeLocked() {
    if (!_set) {
        return false;
    }
    if (!_manual) {
        _set = false;
    }
    return true;
}

// Out-of-range arguments are clamped: an initial count of 5 with a maximum of 0 gives a maximum of
// 1 and a count of 1.
Semaphore::Semaphore(LONG initial_count, LONG maximum_count)
    : _count(std::clamp<LONG>(initial_count, 0, std::max<LONG>(maximum_count, 1))),
      _maximum(std::max<LONG>(maximum_count, 1)) {}

bool Semaphore::Release(LONG count, LONG* previous_count) {
    std::lock_guard lock(StateLock());
    if (previous_count) {
        *previous_count = _count;
    }
    // Subtracting avoids the overflow that `_count + count` could cause. It is all or nothing: at
    // 8 of 10, releasing 3 fails and adds none, though the previous count has been reported.
    if (count <= 0 || count > _maximum - _count) {
        return false;
    }
    _count += count;
    WakeLocked();
    return true;
}

bool Semaphore::TryTakeLocked() {
    if (_count <= 0) {
        return false;
    }
    --_count;
    return true;
}

Mutex::Mutex(bool initially_owned) {
    if (initially_owned) {
        _owner = CurrentThreadId();
        _depth = 1;
    }
}

bool Mutex::Release() {
    std::lock_guard lock(StateLock());
    if (_depth == 0 || _owner != CurrentThreadId()) {
        return false;
    }
    if (--_depth == 0) {
        _owner = 0;
        WakeLocked();
    }
    return true;
}

// The owner may take it again, and each take needs its own Release() before another thread can get
// in.
bool Mutex::TryTakeLocked() {
    const uint64_t self = CurrentThreadId();
    if (_depth != 0 && _owner != self) {
        return false;
    }
    _owner = self;
    ++_depth;
    return true;
}

uint64_t CurrentThreadId() {
    thread_local const uint64_t id = static_cast<uint64_t>(::syscall(SYS_gettid));
    return id;
}

// ---------------------------------------------------------------------------------------------------

namespace {

// Bytes of the lock file: the owner holds byte 0 exclusively, every open holds byte 1 shared, and
// byte 2 serialises the check for others with the taking of byte 1.
enum NamedByte : off_t { kOwner = 0, kPresent = 1, kGate = 2 };

// These locks belong to the open file, not the process, so two opens within one process also
// exclude each other. The zeroed `lock` matters: these commands require `l_pid` to be 0.
bool LockByte(int fd, off_t which, short type, bool wait) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = which;
    lock.l_len = 1;
    while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Probing for an exclusive lock conflicts with shared and exclusive holders alike. Locks held
// through `fd` itself are not reported.
bool OthersHoldByte(int fd, off_t which) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = which;
    probe.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

// Different names give different files, as "%" is itself escaped: "a/b" becomes "a%2fb.lock", "%"
// becomes "%25.lock" and an empty name "%.lock".
std::string LockFileName(const std::string& name) {
    // Any text may name a mutex; only the characters that are safe in a file name pass as they are.
    // A name that is empty or starts with a dot (a hidden file, or "." and "..") is led by a "%".
    std::string file = name.empty() || name[0] == '.' ? "%" : "";
    for (const unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == ' ') {
            file += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789abcdef";
            file += '%';
            file += kHex[c >> 4];
            file += kHex[c & 15];
        }
    }
    return file + ".lock";
}

}  // namespace

NamedMutex::NamedMutex(const std::string& name, bool initially_owned) {
    std::string folder = GetUserFolder(UserFolder::kRuntime, true);
    if (folder.empty()) {
        return;
    }
    std::string path = folder;
    path += '/';
    path += LockFileName(name);
    // Shared locks need read access and exclusive ones write access. Close-on-exec keeps a started
    // program from inheriting the open, which would keep its locks alive.
    _fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (_fd < 0) {
        return;
    }
    if (!LockByte(_fd, kGate, F_WRLCK, true)) {
        ::close(_fd);
        _fd = -1;
        return;
    }
    // Existence is judged by a held lock, not by the file, which stays on disk. Without the gate
    // two processes starting together could both look before either holds byte 1, and both think
    // themselves first.
    _existed = OthersHoldByte(_fd, kPresent);
    LockByte(_fd, kPresent, F_RDLCK, false);
    LockByte(_fd, kGate, F_UNLCK, false);
    if (initially_owned) {
        Lock(0);
    }
}

NamedMutex::~NamedMutex() {
    if (_fd >= 0) {
        ::close(_fd);  // drops every lock of this open
    }
}

// Ownership is not counted, unlike Mutex: a second Lock() succeeds at once and a single Release()
// gives it up. A time-out of 0 makes one attempt.
bool NamedMutex::Lock(DWORD timeout_ms) {
    if (_fd < 0) {
        return false;
    }
    if (_owned) {
        return true;
    }
    if (timeout_ms == INFINITE) {
        _owned = LockByte(_fd, kOwner, F_WRLCK, true);
        return _owned;
    }
    // File locks have no timed wait: poll on the program's clock.
    const uint64_t until = Clock::TickMs64() + timeout_ms;
    while (!(_owned = LockByte(_fd, kOwner, F_WRLCK, false))) {
        if (Clock::TickMs64() >= until) {
            return false;
        }
        Clock::SleepMs(5);
    }
    return true;
}

bool NamedMutex::Release() {
    if (_fd < 0 || !_owned) {
        return false;
    }
    _owned = false;
    return LockByte(_fd, kOwner, F_UNLCK, false);
}

}  // namespace fw

// ---------------------------------------------------------------------------------------------------

BOOL CCriticalSection::Lock(DWORD timeout_ms) {
    if (timeout_ms == INFINITE) {
        _mutex.lock();
        return TRUE;
    }
    // Against the system clock: its timed lock is the one that race checkers understand.
    const auto remaining = fw::Clock::RealDeadline(timeout_ms) - std::chrono::steady_clock::now();
    const auto deadline = std::chrono::system_clock::now() +
                          std::chrono::duration_cast<std::chrono::system_clock::duration>(remaining);
    return _mutex.try_lock_until(deadline) ? TRUE : FALSE;
}

BOOL CCriticalSection::Unlock() {
    _mutex.unlock();
    return TRUE;
}

CSingleLock::CSingleLock(CSyncObject* object, BOOL initial_lock) : _object(object) {
    if (initial_lock) {
        Lock();
    }
}

CSingleLock::~CSingleLock() {
    if (_locked) {
        Unlock();
    }
}

// Returns FALSE without an object. When already locked it returns TRUE without locking again, so
// one Unlock() suffices.
BOOL CSingleLock::Lock(DWORD timeout_ms) {
    if (!_object || _locked) {
        return _locked;
    }
    _locked = _object->Lock(timeout_ms);
    return _locked;
}

BOOL CSingleLock::Unlock() {
    if (!_object || !_locked) {
        return FALSE;
    }
    // Cleared first, so the destructor does not unlock a second time.
    _locked = FALSE;
    return _object->Unlock();
}

#pragma once

// Things a thread waits for: events, semaphores, mutexes, threads, processes and timers. A wait
// takes one or several objects and a time-out in milliseconds of the program's clock.

#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/object/types.h"

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_ABANDONED_0 = 0x80;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
// The exit code of a thread or process that still runs.
inline constexpr DWORD STILL_ACTIVE = 259;

namespace fw {

struct Waiter;

// Something that can be waited for. All waitable state is guarded by one lock of the layer, so a
// wait for several objects sees them consistently and takes at most one of them.
class Waitable {
public:
    Waitable() = default;
    virtual ~Waitable();
    Waitable(const Waitable&) = delete;
    Waitable& operator=(const Waitable&) = delete;

protected:
    friend DWORD WaitForAny(std::span<Waitable* const> objects, DWORD timeout_ms);

    // With the layer's lock held: whether the object is signalled for the calling thread now, and if
    // so takes it (resets an auto-reset event, counts a semaphore down, owns a mutex).
    virtual bool TryTakeLocked() = 0;

    // With the lock held, after the state changed: wakes the threads waiting for this object. With
    // `pulse`, releases the waiting threads (all, or one with `only_one`) even though the object is
    // not signalled when they run.
    void WakeLocked(bool pulse = false, bool only_one = false);

    static std::mutex& StateLock();

private:
    std::vector<Waiter*> _waiters;
};

// WAIT_OBJECT_0 when taken, WAIT_TIMEOUT when the time ran out (0 only checks).
DWORD WaitFor(Waitable& object, DWORD timeout_ms = INFINITE);
// WAIT_OBJECT_0 + the index of the first signalled object, which alone is taken; WAIT_TIMEOUT; or
// WAIT_FAILED for an empty list.
DWORD WaitForAny(std::span<Waitable* const> objects, DWORD timeout_ms = INFINITE);
DWORD WaitForAny(std::initializer_list<Waitable*> objects, DWORD timeout_ms = INFINITE);

// An event: manual reset stays signalled until reset and releases every waiter; auto reset releases
// one waiter and turns itself off.
class Event : public Waitable {
public:
    enum class Reset { kAuto, kManual };
    explicit Event(Reset reset = Reset::kAuto, bool initially_set = false);

    void Set();
    void ResetEvent();
    // Releases the threads waiting now (manual: all, auto: one) and leaves the event off.
    void Pulse();
    bool IsSet() const;
    bool Wait(DWORD timeout_ms = INFINITE) { return WaitFor(*this, timeout_ms) == WAIT_OBJECT_0; }

protected:
    bool TryTakeLocked() override;

private:
    const bool _manual;
    bool _set;
};

// A counting semaphore. Release beyond the maximum changes nothing and answers false.
class Semaphore : public Waitable {
public:
    Semaphore(LONG initial_count, LONG maximum_count);

    bool Release(LONG count = 1, LONG* previous_count = nullptr);
    bool Wait(DWORD timeout_ms = INFINITE) { return WaitFor(*this, timeout_ms) == WAIT_OBJECT_0; }

protected:
    bool TryTakeLocked() override;

private:
    LONG _count;
    const LONG _maximum;
};

// A mutex that a thread owns, may take again (each take needs a release) and may wait for with a
// time-out. Release by a thread that does not own it changes nothing and answers false.
class Mutex : public Waitable {
public:
    explicit Mutex(bool initially_owned = false);

    bool Lock(DWORD timeout_ms = INFINITE) { return WaitFor(*this, timeout_ms) == WAIT_OBJECT_0; }
    bool Release();

protected:
    bool TryTakeLocked() override;

private:
    uint64_t _owner = 0;  // the owning thread's id, 0 when free
    uint32_t _depth = 0;
};

// A recursive lock for short sections, cheaper than a Mutex; not waitable with others.
class CriticalSection {
public:
    void Lock() { _mutex.lock(); }
    bool TryLock() { return _mutex.try_lock(); }
    void Unlock() { _mutex.unlock(); }
    // For std::lock_guard and std::unique_lock.
    void lock() { _mutex.lock(); }
    bool try_lock() { return _mutex.try_lock(); }
    void unlock() { _mutex.unlock(); }

private:
    std::recursive_mutex _mutex;
};

// A mutex shared by every process of this user that names it: "is another instance running". Lives
// as a lock file under $XDG_RUNTIME_DIR/framewell/ (the home's runtime folder), so a new HOME gives
// a new set of names. The lock goes with the process, however it ends.
class NamedMutex {
public:
    // Opens or creates; AlreadyExisted tells whether another NamedMutex of that name was open.
    explicit NamedMutex(const std::string& name, bool initially_owned = false);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    bool IsValid() const { return _fd >= 0; }
    bool AlreadyExisted() const { return _existed; }
    bool Lock(DWORD timeout_ms = INFINITE);
    bool Release();

private:
    int _fd = -1;
    bool _existed = false;
    bool _owned = false;
};

// The id of the calling thread, as the system numbers it.
uint64_t CurrentThreadId();

}  // namespace fw

// The class library's lock objects, as the code written for it uses them.
class CSyncObject {
public:
    virtual ~CSyncObject() = default;
    virtual BOOL Lock(DWORD timeout_ms = INFINITE) = 0;
    virtual BOOL Unlock() = 0;
};

class CCriticalSection : public CSyncObject {
public:
    BOOL Lock(DWORD timeout_ms = INFINITE) override;
    BOOL Unlock() override;

private:
    std::recursive_timed_mutex _mutex;
};

// Holds a lock for a scope; unlocks in the destructor when it holds it.
class CSingleLock {
public:
    explicit CSingleLock(CSyncObject* object, BOOL initial_lock = FALSE);
    ~CSingleLock();
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    BOOL Lock(DWORD timeout_ms = INFINITE);
    BOOL Unlock();
    BOOL IsLocked() const { return _locked; }

private:
    CSyncObject* _object;
    BOOL _locked = FALSE;
};

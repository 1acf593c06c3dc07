#pragma once

// The disc recorder: one object for the process that lists the machine's recorders through the disc
// access layer, tells what medium each holds, its free space and write speeds, opens the tray, and
// writes a compiled disc in the background with progress and stop. Entry 0 of the list stands for
// "no recorder"; the recorders are entries 1 and on, in the order of their device paths.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "disc/access/device_manager.h"

namespace fw {

namespace disc {
class TDiscBuilder;
class TDeviceHelper;
class TDiscCopier;
}  // namespace disc

class TobrinDiscBase;

enum BURNER_MODE : int { BURNER_MODE_CD = 0, BURNER_MODE_DVD = 1 };

// Media kinds: 1-2 CD kinds; 4-9 single-layer and 14-17 double-layer DVD kinds.
enum DiscMediaType : int {
    kMediaUnknown = 0,
    kMediaCDR = 1,
    kMediaCDRW = 2,
    kMediaDVDROM = 4,
    kMediaDVDRAM = 5,
    kMediaDVDRW = 6,
    kMediaDVDR = 7,
    kMediaDVDPRW = 8,
    kMediaDVDPR = 9,
    kMediaDVDRWDL = 14,
    kMediaDVDRDL = 15,
    kMediaDVDPRWDL = 16,
    kMediaDVDPRDL = 17,
};

// What a recorder is doing, as `GetDiscStatus` tells it.
enum EDiscStatus : int {
    kDiscStatusIdle = 0,
    kDiscStatusNoDisc = 1,
    kDiscStatusPreparing = 3,  // the recorder makes ready to write
    kDiscStatusWriting = 4,
    kDiscStatusErasing = 5,    // a used rewritable disc is erased before writing
    kDiscStatusClosing = 8,    // the written disc is closed
    kDiscStatusEjecting = 9,
    kDiscStatusDone = 10,
};

enum FormatStatus : int { kFormatNone = 0, kFormatBackground = 5 };

// The recorder's error codes, as `GetLastError` gives them.
inline constexpr int kRecorderErrNoDisc = -532;        // no disc, or one that cannot be read
inline constexpr int kRecorderErrTooSmall = -551;      // the disc's free space is too small
inline constexpr int kRecorderErrWrite = -552;         // the recorder failed to write
inline constexpr int kRecorderErrStopped = -553;       // writing was stopped
inline constexpr int kRecorderErrMedium = -554;        // the recorder cannot write this medium
inline constexpr int kRecorderErrBusy = -555;          // the recorder writes already
inline constexpr int kRecorderErrNoImage = -556;       // the disc to write has no image
inline constexpr int kRecorderErrErase = -557;         // the disc could not be erased
inline constexpr int kRecorderErrIndex = -567;         // not a recorder of the list

// A snapshot of the medium in a recorder.
struct DiscInfo {
    int media_type = kMediaUnknown;
    int64_t capacity = 0, used = 0;  // 2048-byte sectors
    bool blank = false;
    bool erasable = false;
};

class DiscRecorder {
public:
    // The process's recorder object (made on first use).
    static DiscRecorder* GetDiscRecorder();
    // Releases it at the end of the program.
    static void Shutdown();
    // The device manager the object is made on; the machine's drives when none is given. Takes
    // effect at the next `GetDiscRecorder` after a `Shutdown`.
    static void UseDeviceManager(ComPtr<disc::IDiscMgr> manager);

    ~DiscRecorder();

    void SetBurnerMode(BURNER_MODE mode) { _mode = mode; }
    BURNER_MODE GetBurnerMode() const { return _mode; }

    int GetNumberOfBurners() const { return int(_burners.size()) + 1; }
    // The recorder's name and its device path, cut to `size` with the terminating zero.
    int GetBurnerName(int index, char* buffer, int size) const;
    int GetBurnerPath(int index, char* buffer, int size) const;
    // By name or by device path; negative when unknown.
    int GetBurnerIndexFromName(const std::string& name) const;

    int IsBurnerReady(int index, int reserved);
    // A fresh look at the medium; null when there is none. Owned by the recorder object.
    DiscInfo* GetDiscInfo(int index);
    int GetFreeDiscSpace(int index, int64_t& sectors);
    int GetFreeDiscSpace(const DiscInfo* info, int64_t& sectors) const;
    int GetDiscMediaType(int index);
    int GetDiscMediaType(const DiscInfo* info) const { return info ? info->media_type : kMediaUnknown; }
    int IsMediaTypeSupported(int index, int media_type) const;
    int IsDiscBlank(int index);
    int IsDiscErasable(int index);
    int OpenBurnerTray(int index);

    // The speeds the recorder writes the medium at, in its raw unit; `unit` is the medium's base speed.
    int GetNumberOfBurnSpeeds(int index, int& unit);
    int GetBurnSpeed(int index, int i);

    // Writes `disc` at `speed` times the base speed; `mode` 1 writes the disc at once; `eject`
    // opens the tray after writing. Non-zero: writing runs in the background.
    int BurnDisc(int index, TobrinDiscBase* disc, int speed, int mode, int reserved, int reserved2, int eject);
    // Non-zero once writing has ended; `error` is then 0, or the error code of its failure.
    int IsBurnerIdle(int index, int& error, int reserved);
    int GetProgress(int index) const;
    int GetDiscStatus(int index) const;
    int CanStopBurner(int index) const;
    void StopBurner(int index);
    int GetFormatStatus(int index) const;
    int GetLastError() const { return _error.load(); }

    // Erases the rewritable disc in the recorder (a blank one is left as it is); non-zero once it
    // is blank. A disc that cannot be erased is refused with `kRecorderErrMedium`.
    int EraseDisc(int index);
    // Non-zero when the disc must be formatted before it is written: a new DVD+RW.
    int DiscNeedsFormatting(int index);

private:
    explicit DiscRecorder(ComPtr<disc::IDiscMgr> manager);
    struct Burner;
    Burner* At(int index) const;
    int Fail(int code);

    BURNER_MODE _mode = BURNER_MODE_DVD;
    ComPtr<disc::TDiscBuilder> _builder;
    std::vector<std::unique_ptr<Burner>> _burners;
    std::atomic<int> _error{0};
};

}  // namespace fw

#pragma once

// A twin of an audio CD drive for tests (header only): a drive with a tray that holds a disc image
// (a cue sheet and its bin file), which can be opened, shut and locked, and whose reads can be made
// to fail from a chosen sector on, as a scratched disc does. Installed as the program's only drive
// while the object lives.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/multimedia/cd_drive.h"

namespace fw::test {

class SimulatedCdDrive {
public:
    static constexpr const char* kPath = "/dev/simulated-cd";

    SimulatedCdDrive() : _state(std::make_shared<State>()) { SetCdDriveDriver(std::make_shared<Driver>(_state)); }
    ~SimulatedCdDrive() { SetCdDriveDriver(nullptr); }
    SimulatedCdDrive(const SimulatedCdDrive&) = delete;
    SimulatedCdDrive& operator=(const SimulatedCdDrive&) = delete;

    // Puts a disc image in the tray and shuts it; an empty path leaves the tray empty.
    void Insert(const std::string& cue) {
        std::lock_guard lock(_state->lock);
        _state->cue = cue;
        _state->tray_open = false;
    }
    // Reads of this sector and all after it fail; -1 reads everything.
    void FailReadsFrom(int32_t lba) { _state->fail_from = lba; }
    bool TrayOpen() const {
        std::lock_guard lock(_state->lock);
        return _state->tray_open;
    }
    bool Locked() const { return _state->locked; }
    int SectorsRead() const { return _state->sectors_read; }

private:
    struct State {
        mutable std::mutex lock;
        std::string cue;
        bool tray_open = false;
        std::atomic<bool> locked{false};
        std::atomic<int32_t> fail_from{-1};
        std::atomic<int> sectors_read{0};
    };

    class Drive final : public CdDrive {
    public:
        explicit Drive(std::shared_ptr<State> state) : _state(std::move(state)) {}
        bool HasDisc() override { return Disc() != nullptr; }
        bool ReadToc(CdTableOfContents* toc) override {
            CdDrive* disc = Disc();
            return disc && disc->ReadToc(toc);
        }
        bool ReadAudio(int32_t lba, int count, uint8_t* out) override {
            CdDrive* disc = Disc();
            const int32_t fail_from = _state->fail_from;
            if (!disc || (fail_from >= 0 && lba + count > fail_from))
                return false;
            if (!disc->ReadAudio(lba, count, out))
                return false;
            _state->sectors_read += count;
            return true;
        }
        bool Eject() override {
            std::lock_guard lock(_state->lock);
            if (_state->locked)
                return false;
            _state->tray_open = true;
            return true;
        }
        bool Load() override {
            std::lock_guard lock(_state->lock);
            _state->tray_open = false;
            return true;
        }
        bool LockMedia(bool locked) override {
            _state->locked = locked;
            return true;
        }

    private:
        // The disc now in the drive, opened again when it was changed.
        CdDrive* Disc() {
            std::lock_guard lock(_state->lock);
            if (_state->tray_open || _state->cue.empty()) {
                _disc.reset();
                return nullptr;
            }
            if (!_disc || _cue != _state->cue) {
                _cue = _state->cue;
                _disc = OpenCdImage(_cue);
            }
            return _disc.get();
        }

        std::shared_ptr<State> _state;
        std::string _cue;
        std::unique_ptr<CdDrive> _disc;
    };

    class Driver final : public CdDriveDriver {
    public:
        explicit Driver(std::shared_ptr<State> state) : _state(std::move(state)) {}
        std::vector<CdDriveInfo> Drives() override { return {{"", kPath, "Simulated CD drive"}}; }
        std::unique_ptr<CdDrive> Open(const std::string& path) override {
            if (path != kPath)
                return nullptr;
            return std::make_unique<Drive>(_state);
        }

    private:
        std::shared_ptr<State> _state;
    };

    std::shared_ptr<State> _state;
};

}  // namespace fw::test
